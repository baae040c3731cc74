// SPDX-License-Identifier: Apache-2.0
// What kind of document a compound file holds and which program wrote it,
// from the root entry's class id, the object-description stream "\1CompObj"
// and the version word of the drawing model's own record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sddhost {

/// "\1CompObj" as this format's writers store it: u16 1, u16 0xFFFE, u32
/// 0x00000A03, u32 0xFFFFFFFF, the 16-byte class id, then counted 8-bit
/// strings (u32 length counting the NUL, the bytes): the object's type name
/// ("Präsentation", "Drawing") and its clipboard format name ("StarImpress
/// 5.0").
struct CompObjInfo {
  std::string userType, formatName;  // without the NUL, 8-bit as stored
};

/// Longest string taken from "\1CompObj"; longer ones are not names.
inline constexpr uint32_t kMaxCompObjString = 256;
/// Bytes of "\1CompObj" read at most (28 of header and three strings).
inline constexpr size_t kCompObjReadLimit = 28 + 3 * (4 + kMaxCompObjString);

/// Reads the two names, or nullopt when the bytes do not have that layout.
std::optional<CompObjInfo> ParseCompObj(const std::vector<uint8_t> &bytes);

/// A class id as the registry writes it: "565C7221-85BC-11D1-89D0-008029E4B0B1"
/// (the first three fields little-endian as stored, the last eight bytes in
/// order).
std::string FormatClassId(const std::array<uint8_t, 16> &id);

struct DocumentClass {
  enum class Kind { kUnknown, kPresentation, kDrawing };
  std::string classId;  // empty: the root entry has none (all zero)
  std::string userType, formatName;
  std::optional<uint16_t> modelVersion;  // version word of the drawing model's record
  Kind kind = Kind::kUnknown;
  int release = 0;          // the StarOffice release whose format this is (3, 4, 5); 0 unknown
  bool laterSuite = false;  // the model is newer than any StarOffice release wrote

  /// "presentation", "drawing" or "unknown".
  const char *kindName() const;
  /// "StarOffice 5", "a later office suite", "unknown".
  std::string application() const;
};

/// Drawing-model versions the StarOffice releases wrote: 3.1 wrote 12, 4.0
/// wrote 13, 5.x wrote 16. A higher one comes from a later suite.
inline constexpr uint16_t kLastStarOfficeModelVersion = 16;

/// Decides kind and release from the pieces (no I/O).
DocumentClass ClassifyDocument(const std::string &classId, const std::optional<CompObjInfo> &obj,
                               std::optional<uint16_t> modelVersion);

}  // namespace sddhost
