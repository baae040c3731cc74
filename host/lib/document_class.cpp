// SPDX-License-Identifier: Apache-2.0
#include <cstdio>
#include <cstring>

#include "document_class_io.h"
#include "gsf_io.h"

namespace sddhost {
namespace {

using Kind = DocumentClass::Kind;

// Class ids of the corpus files, each named beside the CompObj strings that
// the same file stores.
struct KnownClass {
  // Compared as text, so it must be written exactly as FormatClassId prints it: upper case, with
  // hyphens.
  const char *id;
  Kind kind;
  int release;
};
constexpr KnownClass kKnownClasses[] = {
    // "Präsentation" / "Presentation", "StarImpress 5.0"
    {"565C7221-85BC-11D1-89D0-008029E4B0B1", Kind::kPresentation, 5},
    // "Zeichnung" / "Drawing", "StarDraw 5.0"
    {"2E8905A0-85BD-11D1-89D0-008029E4B0B1", Kind::kDrawing, 5},
    // "Präsentation", "StarDrawDocument 4.0"
    {"012D3CC0-4216-11D0-89CB-008029E4B0B1", Kind::kPresentation, 4},
    // "Document", "StarDrawDocument": the one program of release 3
    {"AF10AAE0-B36D-101B-9961-04021C007002", Kind::kDrawing, 3},
};

// Little-endian; the caller makes sure that four bytes are there. The top byte is cast before the
// shift because it would otherwise be shifted as a signed int and could overflow.
uint32_t U32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// One counted string at `at`; moves `at` behind it.
std::optional<std::string> CountedString(const std::vector<uint8_t> &b, size_t &at) {
  if (at + 4 > b.size()) return std::nullopt;
  const uint32_t n = U32(b, at);
  at += 4;
  // Since `at` is within the buffer, the subtraction cannot wrap, whereas adding a huge n to `at`
  // might.
  if (n > kMaxCompObjString || n > b.size() - at) return std::nullopt;
  std::string s(reinterpret_cast<const char *>(b.data() + at), n);
  at += n;
  // The count may include a terminator: a count of 3 over "ab" and a zero byte gives "ab". Only
  // one is removed.
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

bool StartsWith(const std::string &s, const char *prefix) {
  // A string shorter than the prefix compares as different, so no length test is needed.
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

Kind KindFromNames(const CompObjInfo &obj) {
  // the type names as the corpus stores them (Windows-1252: "Pr\xE4sentation")
  for (const char *p : {"Pr\xE4sentation", "Presentation"})
    if (obj.userType == p) return Kind::kPresentation;
  for (const char *d : {"Zeichnung", "Drawing"})
    if (obj.userType == d) return Kind::kDrawing;
  // Reached only when the type name is not a known one. The space at the end of each prefix
  // matters: "StarDrawDocument 4.0" must not pass as "StarDraw ".
  if (StartsWith(obj.formatName, "StarImpress ")) return Kind::kPresentation;
  if (StartsWith(obj.formatName, "StarDraw ")) return Kind::kDrawing;
  return Kind::kUnknown;
}

int ReleaseFromName(const std::string &format) {
  // "StarImpress 5.0", "StarDrawDocument 4.0"
  for (int release : {5, 4}) {
    const std::string tail = " " + std::to_string(release) + ".0";
    // The leading space in the tail keeps "15.0" from counting as 5.0, and the size test asks for
    // a name in front. "StarImpress 5.0" gives 5.
    if (format.size() > tail.size() && format.ends_with(tail)) return release;
  }
  return 0;
}

}  // namespace

std::optional<CompObjInfo> ParseCompObj(const std::vector<uint8_t> &b) {
  // The strings start behind a 28-byte header, of which only the first four bytes are checked.
  if (b.size() < 28 || b[0] != 1 || b[1] != 0 || b[2] != 0xFE || b[3] != 0xFF) return std::nullopt;
  size_t at = 28;
  CompObjInfo info;
  std::optional<std::string> user = CountedString(b, at);
  // Without a readable type name the whole stream counts as unreadable; a bad format name only
  // leaves that field empty.
  if (!user) return std::nullopt;
  info.userType = std::move(*user);
  // the format name is optional: some writers end the stream here
  if (std::optional<std::string> format = CountedString(b, at))
    info.formatName = std::move(*format);
  return info;
}

std::string FormatClassId(const std::array<uint8_t, 16> &id) {
  char out[40];
  // The first three groups are stored little-endian and so print in reverse: bytes 21 72 5C 56 BC
  // 85 become 565C7221-85BC. The remaining bytes print in stored order.
  std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-", id[3], id[2],
                id[1], id[0], id[5], id[4], id[7], id[6], id[8], id[9]);
  std::string s = out;
  for (size_t i = 10; i < 16; ++i) {
    std::snprintf(out, sizeof out, "%02X", id[i]);
    s += out;
  }
  return s;
}

const char *DocumentClass::kindName() const {
  switch (kind) {
    case Kind::kPresentation:
      return "presentation";
    case Kind::kDrawing:
      return "drawing";
    case Kind::kUnknown:
      break;
  }
  return "unknown";
}

std::string DocumentClass::application() const {
  // Takes precedence over the release, which a class id or format name may have set all the same.
  if (laterSuite) return "a later office suite";
  if (release == 0) return "unknown";
  return "StarOffice " + std::to_string(release);
}

DocumentClass ClassifyDocument(const std::string &classId, const std::optional<CompObjInfo> &obj,
                               std::optional<uint16_t> modelVersion) {
  DocumentClass c;
  c.classId = classId;
  c.modelVersion = modelVersion;
  if (obj) {
    c.userType = obj->userType;
    c.formatName = obj->formatName;
  }
  for (const KnownClass &k : kKnownClasses)
    if (classId == k.id) {
      c.kind = k.kind;
      c.release = k.release;
    }
  // The class id has the first say; names only fill in what it left open. Kind and release are
  // filled separately, so one can be known without the other.
  if (obj && c.kind == Kind::kUnknown) c.kind = KindFromNames(*obj);
  if (obj && c.release == 0) c.release = ReleaseFromName(obj->formatName);
  // With no model version this is false, and the release alone decides.
  c.laterSuite = modelVersion && *modelVersion > kLastStarOfficeModelVersion;
  return c;
}

DocumentClass ReadDocumentClass(const CompoundFile &file) {
  std::string classId;
  // Without a class id the string stays empty, matches no table entry, and the names decide.
  if (std::optional<std::array<uint8_t, 16>> id = file.classId()) classId = FormatClassId(*id);
  std::optional<CompObjInfo> obj;
  if (auto bytes = file.readStream("\1CompObj", kCompObjReadLimit)) obj = ParseCompObj(*bytes);
  // Stays unset when the stream is missing, shorter than six bytes or begins with another tag.
  std::optional<uint16_t> modelVersion;
  // the model's own record header: the tag "DrMd", then its version word
  if (auto head = file.readStream("StarDrawDocument3", 6);
      head && head->size() == 6 && std::memcmp(head->data(), "DrMd", 4) == 0)
    modelVersion = static_cast<uint16_t>((*head)[4] | ((*head)[5] << 8));
  return ClassifyDocument(classId, obj, modelVersion);
}

}  // namespace sddhost
