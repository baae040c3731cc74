// SPDX-License-Identifier: Apache-2.0
// Text folded for searching, the one folding of `sddconv grep --fold` and
// the catalogue's search: each code point in compatibility decomposition,
// case folded, with its combining marks removed ("März", "MÄRZ" and
// "Ma\u0308rz" all give "marz", "Straße" gives "strasse", "ﬁ" gives "fi").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sddhost {

/// Appends the folded form of one code point (nothing for a mark).
void AppendFolded(uint32_t cp, std::string &out);

/// `text` folded; bytes that are not UTF-8 fold to U+FFFD.
std::string FoldText(std::string_view text);

/// FoldText, and for each byte of the folded text the offset in `text` of
/// the code point it came from (so that a match in the folded text can be
/// shown in the original).
void FoldTextWithOffsets(std::string_view text, std::string &folded,
                         std::vector<uint32_t> &offsets);

/// The code points whose folded form is not what a script gets by taking
/// the compatibility decomposition, dropping the marks, and lower-casing
/// what is left ("ß" gives "ss", not "ß"): with this table the catalogue's
/// page folds a query exactly as FoldText does. In code-point order.
const std::vector<std::pair<uint32_t, std::string>> &FoldExceptions();

}  // namespace sddhost
