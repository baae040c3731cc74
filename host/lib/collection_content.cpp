// SPDX-License-Identifier: Apache-2.0
// What a file of a collection is, when it is not a presentation: by the
// signature its first bytes carry and, for another program's compound file,
// by the names of its streams and its root class id.
#include <sddconv/collection.h>
#include <sddconv/encoding.h>
#include <sddconv/utf8.h>

#include <algorithm>
#include <cstring>

#include "compound_content.h"
#include "document_class_io.h"
#include "gsf_io.h"

namespace sddhost {
namespace {

uint16_t U16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               (static_cast<unsigned char>(b[at + 1]) << 8));
}

// Signatures at the start of a file, and what they are.
struct Signature {
  std::string_view bytes;
  const char *type;
  const char *words;
};
constexpr Signature kSignatures[] = {
    {"%PDF-", "pdf", "PDF document"},
    {"{\\rtf", "rtf", "RTF document"},
    {"%!PS", "postscript", "PostScript document"},
    {"\x89PNG\r\n\x1A\n", "image", "PNG image"},
    {"\xFF\xD8\xFF", "image", "JPEG image"},
    {"GIF87a", "image", "GIF image"},
    {"GIF89a", "image", "GIF image"},
    {std::string_view("II*\0", 4), "image", "TIFF image"},
    {std::string_view("MM\0*", 4), "image", "TIFF image"},
    {"\x1F\x8B", "archive", "gzip archive"},
    {"BZh", "archive", "bzip2 archive"},
    {std::string_view("\xFD"
                      "7zXZ\0",
                      6),
     "archive", "xz archive"},
    {"7z\xBC\xAF\x27\x1C", "archive", "7-Zip archive"},
    {"Rar!\x1A\x07", "archive", "RAR archive"},
    {"\x7F"
     "ELF",
     "executable", "executable program"},
    {"<?xml", "xml", "XML document"},
};

// Media types an OpenDocument (or its predecessor's) zip names in its first
// member, "mimetype", stored uncompressed.
struct MediaType {
  const char *type;
  const char *words;
};
constexpr MediaType kMediaTypes[] = {
    {"application/vnd.oasis.opendocument.presentation", "OpenDocument presentation"},
    {"application/vnd.oasis.opendocument.graphics", "OpenDocument drawing"},
    {"application/vnd.oasis.opendocument.text", "OpenDocument text"},
    {"application/vnd.oasis.opendocument.spreadsheet", "OpenDocument spreadsheet"},
    {"application/vnd.sun.xml.impress", "XML presentation of a later office suite"},
    {"application/vnd.sun.xml.draw", "XML drawing of a later office suite"},
};

// Local file header of a zip member: signature, then (little-endian) the
// compressed size at 18, the name's length at 26, the extra field's at 28,
// the name at 30.
constexpr size_t kZipNameLengthAt = 26, kZipExtraLengthAt = 28, kZipNameAt = 30;
constexpr size_t kZipSizeAt = 18;
// Longest media type read from a "mimetype" member.
constexpr size_t kMaxMediaType = 100;

std::string ZipWords(std::string_view h) {
  if (h.size() < kZipNameAt) return "zip archive";
  const size_t nameLength = U16(h, kZipNameLengthAt), extra = U16(h, kZipExtraLengthAt);
  if (nameLength > h.size() - kZipNameAt) return "zip archive";
  const std::string_view name = h.substr(kZipNameAt, nameLength);
  if (name == "[Content_Types].xml") return "zip archive (Office Open XML document)";
  if (name != "mimetype") return "zip archive";
  const size_t size = U16(h, kZipSizeAt) | (static_cast<size_t>(U16(h, kZipSizeAt + 2)) << 16);
  const size_t at = kZipNameAt + nameLength + extra;
  if (at > h.size() || size > kMaxMediaType) return "zip archive";
  const std::string_view media = h.substr(at, std::min(size, h.size() - at));
  for (const MediaType &m : kMediaTypes)
    if (media == m.type) return std::string("zip archive (") + m.words + ")";
  return "zip archive (" + std::string(media) + ")";
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Text: no NUL and no control character but the usual white space, in any
// 8-bit encoding or UTF-8.
bool LooksLikeText(std::string_view h) {
  for (const char c : h) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x7F || (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B))
      return false;
  }
  return true;
}

Content NotCompound(const char *type, const std::string &words) {
  return {false, type, "not a compound file: " + words};
}

// Streams (or storages) that name the program whose compound file holds them.
struct ForeignStream {
  const char *name;
  const char *words;
};
constexpr ForeignStream kForeignStreams[] = {
    {"WordDocument",
     "word processor 97\xE2\x80\x93"
     "2003"},
    {"Workbook",
     "spreadsheet 97\xE2\x80\x93"
     "2003"},
    {"Book", "spreadsheet 5.0/95"},
    {"PowerPoint Document",
     "presentation program 97\xE2\x80\x93"
     "2003"},
    {"VisioDocument", "diagram editor"},
    {"StarWriterDocument", "StarOffice text document"},
    {"StarCalcDocument", "StarOffice spreadsheet"},
    {"StarChartDocument", "StarOffice chart"},
    {"StarImageDocument", "StarOffice image"},
    {"__properties_version1.0", "mail message"},
};

Content Foreign(std::string words) {
  return {true, "compound file", "another program's compound file" + words, false};
}

}  // namespace

Content DescribeCompound(const CompoundFile &file) {
  for (const ForeignStream &f : kForeignStreams)
    if (file.entry(f.name) != CompoundFile::Entry::kMissing)
      return Foreign(std::string(" (") + f.words + ")");
  const DocumentClass c = ReadDocumentClass(file);
  // the class of a drawing or presentation: this format's file, damaged
  if (c.kind != DocumentClass::Kind::kUnknown)
    return {true, "compound file",
            std::string("damaged compound file (a StarOffice ") + c.kindName() +
                " without its drawing stream)",
            true};
  if (!c.userType.empty()) return Foreign(" (" + ToValidUtf8(c.userType) + ")");
  if (!c.classId.empty()) return Foreign(" (class id " + c.classId + ")");
  return Foreign("");
}

namespace {

Content Unopened(OpenError error, const std::string &detail) {
  return {true, "compound file", Describe(error, detail), true};
}

}  // namespace

Content DescribeHead(std::string_view h) {
  if (h.empty()) return NotCompound("empty", "empty file");
  if (IsCompoundHead(h)) return {true, "compound file", ""};
  if (h.starts_with("PK\x03\x04")) return NotCompound("zip", ZipWords(h));
  for (const Signature &s : kSignatures)
    if (h.starts_with(s.bytes)) return NotCompound(s.type, s.words);
  if (h.starts_with("\xFF\xFE") || h.starts_with("\xFE\xFF"))
    return NotCompound("text", "plain text (UTF-16)");
  std::string_view body = h;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const size_t start = body.find_first_not_of(" \t\r\n");
  const std::string_view lead = start == std::string_view::npos ? "" : body.substr(start);
  if (StartsWithNoCase(lead, "<!doctype html") || StartsWithNoCase(lead, "<html"))
    return NotCompound("html", "HTML document");
  if (LooksLikeText(body)) return NotCompound("text", "plain text");
  return NotCompound("unknown", "unknown content");
}

Content DescribeCompoundFile(const std::string &path) {
  OpenError error = OpenError::kNone;
  std::string detail;
  const std::unique_ptr<CompoundFile> file = CompoundFile::Open(path, error, detail);
  return file ? DescribeCompound(*file) : Unopened(error, detail);
}

Content DescribeCompoundBytes(const void *data, size_t size) {
  OpenError error = OpenError::kNone;
  std::string detail;
  const std::unique_ptr<CompoundFile> file = CompoundFile::OpenMemory(data, size, error, detail);
  return file ? DescribeCompound(*file) : Unopened(error, detail);
}

}  // namespace sddhost
