// SPDX-License-Identifier: Apache-2.0
// Where results go: output names in an output directory and their clashes.
// The scan, the manifest and the files written whole are the collection
// layer's (<sddconv/collection.h>).
#pragma once

#include <sddconv/collection.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sddhost {

/// The output name of an input: `relative` with `suffix` appended, the
/// input's extension kept ("deck.sdd" and ".json": "deck.sdd.json"), so that
/// inputs of distinct names never share an output.
std::string OutputName(const std::string &relative, const std::string &suffix);

/// Two inputs whose outputs would have one name: their indexes in `inputs`,
/// the first such pair in input order, or nullopt. Inputs marked in
/// `passedOver` (when it has their index) write nothing and clash with none.
std::optional<std::pair<size_t, size_t>> FindNameClash(const std::vector<InputFile> &inputs,
                                                       const std::vector<bool> &passedOver = {});

}  // namespace sddhost
