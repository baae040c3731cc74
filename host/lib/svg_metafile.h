// SPDX-License-Identifier: Apache-2.0
// Vector metafiles checked before a library plays them. The reader trusts
// the header and each record's length word: one that runs past the bytes,
// or a header whose words lie, is refused here, so the library never reads
// past the picture nor prints its complaints into our output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sddhost {

/// Bytes of one metafile handed to its reader at most.
inline constexpr size_t kMaxMetafileBytes = size_t{16} << 20;
/// Records of one metafile at most.
inline constexpr uint32_t kMaxMetafileRecords = uint32_t{1} << 18;

/// Why a Windows metafile (with or without its placeable header) is not to
/// be played, in a few words; nullptr when its header and records hold
/// together: the header's size within the bytes, every record of at least
/// three words, no longer than the header's largest, within that size, the
/// point counts of polygons and polylines within their records, and an end
/// record before the end.
const char *WmfFault(std::string_view bytes);

/// The same for an enhanced metafile: its header record whole, its
/// signature, a frame that encloses something, the size it states within
/// the bytes, its description within the header, every record of at least
/// its two words, a multiple of four bytes long, within that size, and an
/// end record before the end.
const char *EmfFault(std::string_view bytes);

}  // namespace sddhost
