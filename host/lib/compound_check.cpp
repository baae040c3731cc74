// SPDX-License-Identifier: Apache-2.0
#include "compound_check.h"

#include <algorithm>

namespace sddhost {
namespace {

// Header fields: sector sizes as powers of two, table counts and the first
// sectors of the chains, then the first 109 allocation-table sector numbers.
constexpr size_t kSectorShiftAt = 0x1E;
constexpr size_t kMiniShiftAt = 0x20;
constexpr size_t kTableCountAt = 0x2C;
constexpr size_t kDirectoryAt = 0x30;
constexpr size_t kMiniCutoffAt = 0x38;
constexpr size_t kMiniTableAt = 0x3C;
constexpr size_t kMiniTableCountAt = 0x40;
constexpr size_t kExtraTableAt = 0x44;
constexpr size_t kExtraTableCountAt = 0x48;
constexpr size_t kHeaderTableAt = 0x4C;
constexpr size_t kHeaderTableEntries = 109;

// Sector numbers above this one are markers.
constexpr uint32_t kLastSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoEntry = 0xFFFFFFFF;

// A directory entry: its name (UTF-16, 64 bytes) and the name's length in
// bytes with its terminator, its type, the tree links, first sector, size.
constexpr size_t kEntryBytes = 128;
constexpr size_t kNameLengthAt = 0x40;
constexpr size_t kTypeAt = 0x42;
constexpr size_t kLeftAt = 0x44;
constexpr size_t kRightAt = 0x48;
constexpr size_t kChildAt = 0x4C;
constexpr size_t kStartAt = 0x74;
constexpr size_t kSizeAt = 0x78;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
constexpr unsigned kMiniShift = 6;

// Words shared with libgsf's own refusals of a file cut short.
constexpr const char *kCutShort = "cut short or overwritten";

uint16_t U16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t U64(const uint8_t *p) { return U32(p) | static_cast<uint64_t>(U32(p + 4)) << 32; }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// One pass over one file; the first damage found ends it.
class Check {
 public:
  Check(uint64_t fileSize, const ReadAt &read) : fileSize_(fileSize), read_(read) {}

  std::optional<std::string> run(const std::vector<std::string_view> &streams) {
    if (!read_(0, header_, sizeof header_)) return kCutShort;
    if (auto d = CompoundHeaderDamage(header_, fileSize_)) return d;
    shift_ = U16(header_ + kSectorShiftAt);
    sectorBytes_ = uint32_t{1} << shift_;
    perTable_ = sectorBytes_ / 4;
    // Whole sectors behind the header (which takes the first sector's room).
    sectors_ = fileSize_ / sectorBytes_ - 1;
    if (!readTableList()) return result_;
    std::vector<uint32_t> directory;
    if (!chain(U32(header_ + kDirectoryAt), sectors_, "the directory", directory)) return result_;
    if (directory.empty()) return std::string("the directory is empty");
    directory_ = std::move(directory);
    entries_ = directory_.size() * (sectorBytes_ / kEntryBytes);

    uint8_t root[kEntryBytes];
    if (!entry(0, root)) return result_;
    if (root[kTypeAt] != kTypeRoot) return std::string("the directory has no root entry");
    if (!miniStream(root)) return result_;
    if (!findStreams(U32(root + kChildAt), streams)) return result_;
    return std::nullopt;
  }

 private:
  bool fail(std::string words) {
    result_ = std::move(words);
    return false;
  }

  // The allocation table's sector numbers: 109 in the header, the rest in
  // the chain of extra table sectors (each ending in the next one's number).
  bool readTableList() {
    const uint32_t count = U32(header_ + kTableCountAt);
    if (count > sectors_) return fail(kCutShort);
    tables_.reserve(count);
    for (size_t i = 0; i < kHeaderTableEntries && tables_.size() < count; ++i)
      tables_.push_back(U32(header_ + kHeaderTableAt + 4 * i));
    uint32_t extra = U32(header_ + kExtraTableAt);
    const uint32_t extraCount = U32(header_ + kExtraTableCountAt);
    std::vector<uint8_t> sector(sectorBytes_);
    std::vector<bool> seen;
    for (uint32_t n = 0; n < extraCount && tables_.size() < count; ++n) {
      if (extra >= sectors_) return fail(kCutShort);
      if (seen.empty()) seen.resize(sectors_);
      if (seen[extra]) return fail("the chain of allocation-table sectors loops");
      seen[extra] = true;
      if (!readSector(extra, sector.data())) return fail(kCutShort);
      for (uint32_t i = 0; i + 1 < perTable_ && tables_.size() < count; ++i)
        tables_.push_back(U32(sector.data() + 4 * i));
      extra = U32(sector.data() + 4 * (perTable_ - 1));
    }
    if (tables_.size() < count) return fail("the allocation table is shorter than its header says");
    for (uint32_t t : tables_)
      if (t >= sectors_) return fail(kCutShort);
    return true;
  }

  bool readSector(uint32_t n, void *to) {
    return read_((uint64_t{n} + 1) << shift_, to, sectorBytes_);
  }

  // The allocation table's entry for sector `n` (n < sectors_), or nullopt
  // when its table sector cannot be read. The last table sector read is
  // kept: chains mostly run through one table sector after another.
  std::optional<uint32_t> next(uint32_t n) {
    const uint64_t table = n / perTable_;
    if (table >= tables_.size()) return std::nullopt;
    if (cachedTable_ != table) {
      cached_.resize(sectorBytes_);
      if (!readSector(tables_[table], cached_.data())) return std::nullopt;
      cachedTable_ = table;
    }
    return U32(cached_.data() + 4 * (n % perTable_));
  }

  // Follows the chain from `start` for at most `want` sectors (or to its
  // end), collecting them in `out`; a sector met twice is a loop.
  bool chain(uint32_t start, uint64_t want, const std::string &what, std::vector<uint32_t> &out) {
    out.clear();
    std::vector<bool> seen;
    uint32_t at = start;
    while (at != kEndOfChain && out.size() < want) {
      if (at > kLastSector) return fail("the sector chain of " + what + " is broken");
      if (at >= sectors_) return fail(kCutShort);
      if (seen.empty()) seen.resize(sectors_);
      if (seen[at]) return fail("the sector chain of " + what + " loops");
      seen[at] = true;
      out.push_back(at);
      const std::optional<uint32_t> n = next(at);
      if (!n) return fail(kCutShort);
      at = *n;
    }
    return true;
  }

  bool entry(uint64_t id, uint8_t *to) {
    const uint64_t perSector = sectorBytes_ / kEntryBytes;
    const uint64_t at =
        ((uint64_t{directory_[id / perSector]} + 1) << shift_) + (id % perSector) * kEntryBytes;
    return read_(at, to, kEntryBytes) || fail(kCutShort);
  }

  // A stream's size as the entry stores it; files of 512-byte sectors have
  // only 32 bits of it (older writers left garbage in the upper half).
  uint64_t sizeOf(const uint8_t *e) const {
    const uint64_t size = U64(e + kSizeAt);
    return shift_ == 9 ? size & 0xFFFFFFFFu : size;
  }

  // The mini stream (the root entry's data) and the chain of the mini
  // allocation table.
  bool miniStream(const uint8_t *root) {
    miniCutoff_ = U32(header_ + kMiniCutoffAt);
    if (U16(header_ + kMiniShiftAt) != kMiniShift)
      return fail("its mini sector size is not 64 bytes");
    const uint64_t size = sizeOf(root);
    if (size > fileSize_) return fail("the mini stream claims more bytes than the file holds");
    miniSectors_ = size >> kMiniShift;
    std::vector<uint32_t> sectors;
    const uint64_t want = (size + sectorBytes_ - 1) >> shift_;
    if (!chain(U32(root + kStartAt), want, "the mini stream", sectors)) return false;
    if (sectors.size() < want) return fail("the mini stream is longer than its sector chain");
    const uint32_t count = U32(header_ + kMiniTableCountAt);
    if (count > sectors_) return fail(kCutShort);
    return chain(U32(header_ + kMiniTableAt), count, "the mini allocation table", miniTables_);
  }

  std::optional<uint32_t> miniNext(uint32_t n) {
    const uint64_t table = n / perTable_;
    if (table >= miniTables_.size()) return std::nullopt;
    std::vector<uint8_t> sector(sectorBytes_);
    if (!readSector(miniTables_[table], sector.data())) return std::nullopt;
    return U32(sector.data() + 4 * (n % perTable_));
  }

  // A stream kept in the mini stream: its chain in the mini allocation
  // table, every mini sector inside the mini stream.
  bool miniChain(uint32_t start, uint64_t want, const std::string &what) {
    std::vector<bool> seen(miniSectors_);
    uint32_t at = start;
    for (uint64_t got = 0; got < want; ++got) {
      if (at > kLastSector) return fail("the sector chain of " + what + " is broken");
      if (at >= miniSectors_) return fail(what + " lies outside the mini stream");
      if (seen[at]) return fail("the sector chain of " + what + " loops");
      seen[at] = true;
      const std::optional<uint32_t> n = miniNext(at);
      if (!n) return fail("the sector chain of " + what + " is broken");
      at = *n;
    }
    return true;
  }

  bool checkStream(const uint8_t *e, std::string_view name) {
    const std::string what = "the stream " + Quoted(name);
    const uint64_t size = sizeOf(e);
    const uint32_t start = U32(e + kStartAt);
    if (size > fileSize_) return fail(what + " claims more bytes than the file holds");
    if (size == 0) {
      // A drawing stream is never empty (its header alone takes bytes); a
      // size of 0 in front of sectors is a size overwritten.
      if (name == kDrawingStream)
        return fail(what + (start < sectors_ ? " has sectors but a size of 0" : " is empty"));
      return true;
    }
    if (size < miniCutoff_) return miniChain(start, (size + 63) >> kMiniShift, what);
    const uint64_t want = (size + sectorBytes_ - 1) >> shift_;
    std::vector<uint32_t> sectors;
    if (!chain(start, want, what, sectors)) return false;
    if (sectors.size() < want) return fail(what + " is longer than its sector chain");
    return true;
  }

  // Walks the tree of the root storage's entries (bounded by the number of
  // entries: one met twice is a loop) and checks each stream asked for.
  bool findStreams(uint32_t first, const std::vector<std::string_view> &streams) {
    std::vector<bool> seen(entries_);
    std::vector<uint32_t> todo;
    if (first != kNoEntry) todo.push_back(first);
    uint8_t e[kEntryBytes];
    while (!todo.empty()) {
      const uint32_t id = todo.back();
      todo.pop_back();
      if (id >= entries_) return fail("the directory points outside itself");
      if (seen[id]) return fail("the directory's tree loops");
      seen[id] = true;
      if (!entry(id, e)) return false;
      for (size_t at : {kLeftAt, kRightAt})
        if (const uint32_t link = U32(e + at); link != kNoEntry) todo.push_back(link);
      if (e[kTypeAt] != kTypeStream) continue;
      const std::string name = NameOf(e);
      if (std::find(streams.begin(), streams.end(), name) != streams.end()) {
        if (!checkStream(e, name)) return false;
      } else if (sizeOf(e) > fileSize_) {
        // libgsf drops such an entry with the entries below it in the
        // tree, which may hold the ones the filter reads.
        return fail("the stream " + Quoted(Printable(e)) +
                    " claims more bytes than the file holds");
      }
    }
    return true;
  }

  // The entry's name when it is plain ASCII (every stream the filter reads
  // is), else an empty string.
  static std::string NameOf(const uint8_t *e) {
    const size_t bytes = std::min<size_t>(U16(e + kNameLengthAt), kNameLengthAt);
    std::string name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      const uint16_t c = U16(e + i);
      if (c == 0) break;
      if (c > 0x7F) return {};
      name.push_back(static_cast<char>(c));
    }
    return name;
  }

  // The entry's name for a message: ASCII as it is, control characters
  // (as in "\005SummaryInformation") left out, others as '?'.
  static std::string Printable(const uint8_t *e) {
    const size_t bytes = std::min<size_t>(U16(e + kNameLengthAt), kNameLengthAt);
    std::string name;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      const uint16_t c = U16(e + i);
      if (c == 0) break;
      if (c >= 0x20) name.push_back(c < 0x7F ? static_cast<char>(c) : '?');
    }
    return name;
  }

  static constexpr std::string_view kDrawingStream = "StarDrawDocument3";

  const uint64_t fileSize_;
  const ReadAt &read_;
  uint8_t header_[kCompoundHeaderBytes] = {};
  unsigned shift_ = 9;
  uint32_t sectorBytes_ = 512;
  uint32_t perTable_ = 128;
  uint64_t sectors_ = 0;
  std::vector<uint32_t> tables_;
  std::vector<uint8_t> cached_;
  uint64_t cachedTable_ = UINT64_MAX;
  std::vector<uint32_t> directory_;
  uint64_t entries_ = 0;
  uint32_t miniCutoff_ = 4096;
  uint64_t miniSectors_ = 0;
  std::vector<uint32_t> miniTables_;
  std::optional<std::string> result_;
};

}  // namespace

std::optional<std::string> CompoundHeaderDamage(const uint8_t *header, uint64_t fileSize) {
  const unsigned shift = U16(header + kSectorShiftAt);
  // A sector size the format does not have: a header overwritten.
  if (shift != 9 && shift != 12) return std::string(kCutShort);
  if (shift == 9 && fileSize > kMaxSmallSectorFileBytes)
    return std::string("larger than the 2 GiB a file of 512-byte sectors can be");
  if (shift == 12 && fileSize > (uint64_t{kLastSector} + 1) << 12)
    return std::string("larger than a compound file can be");
  // The header, one allocation-table sector and one directory sector.
  if (fileSize < 3 * (uint64_t{1} << shift)) return std::string(kCutShort);
  return std::nullopt;
}

std::optional<std::string> FindCompoundDamage(uint64_t fileSize, const ReadAt &read,
                                              const std::vector<std::string_view> &streams) {
  return Check(fileSize, read).run(streams);
}

}  // namespace sddhost
