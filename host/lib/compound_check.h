// SPDX-License-Identifier: Apache-2.0
// A look at a compound file's own structure before libgsf reads it: the
// allocation tables, the directory, the mini stream and the sector chains
// of the streams the filter reads. libgsf passes over much of this damage
// quietly (a directory cut at a loop, a stream dropped for a size it cannot
// have), which would make a damaged document look like another program's
// file or an empty presentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// Reads `n` bytes at `offset` into `to`; false when they cannot all be read.
using ReadAt = std::function<bool(uint64_t offset, void *to, size_t n)>;

/// Bytes of the header every compound file starts with.
inline constexpr size_t kCompoundHeaderBytes = 512;

/// Largest file of 512-byte sectors the format allows (2 GiB); files of
/// 4096-byte sectors may reach 4096 times the largest sector number.
inline constexpr uint64_t kMaxSmallSectorFileBytes = uint64_t{1} << 31;

/// What is wrong with a file of `fileSize` bytes that begins with `header`
/// (kCompoundHeaderBytes, signature already checked), judged from the header
/// alone: a sector size the format does not have, or a file larger than the
/// format allows for its sector size. nullopt when nothing is. Lets a caller
/// refuse a huge file before reading (or hashing) the rest of it.
std::optional<std::string> CompoundHeaderDamage(const uint8_t *header, uint64_t fileSize);

/// What is wrong with the structure of the compound file of `fileSize` bytes
/// read through `read`, as the words that go between the parentheses of
/// "damaged compound file (...)"; nullopt when the parts that reading
/// `streams` (top-level stream names) needs are sound. Damage elsewhere in
/// the file (another stream's chain, sectors no stream uses) is not looked
/// at: the document may still convert.
///
/// Reads the header, the allocation tables (at most the file's own sectors'
/// worth), the directory and the mini allocation table; every chain walk is
/// bounded by the number of sectors in the file, the directory tree walk by
/// its number of entries.
std::optional<std::string> FindCompoundDamage(uint64_t fileSize, const ReadAt &read,
                                              const std::vector<std::string_view> &streams);

}  // namespace sddhost
