// SPDX-License-Identifier: Apache-2.0
#include <sddconv/fold.h>
#include <sddconv/html.h>
#include <utf8proc.h>

namespace sddhost {
namespace {

// Folds text for comparison without regard to case, accents or compatibility forms. FoldText and
// FoldTextWithOffsets decode UTF-8 one code point at a time and send each through AppendFolded,
// with malformed input folded as the replacement code point. FoldExceptions uses the same
// decomposition to list the code points where plain lower-casing gives another result.
constexpr utf8proc_option_t kFold = static_cast<utf8proc_option_t>(
    UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK);
constexpr utf8proc_option_t kPlain =
    static_cast<utf8proc_option_t>(UTF8PROC_COMPAT | UTF8PROC_DECOMPOSE | UTF8PROC_STRIPMARK);
// Code points one decomposes into at most (the longest is 18).
constexpr utf8proc_ssize_t kMaxDecomposition = 32;

void AppendDecomposed(uint32_t cp, utf8proc_option_t options, std::string &out) {
  utf8proc_int32_t buf[kMaxDecomposition];
  int boundary = 0;
  const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(cp), buf,
                                                     kMaxDecomposition, options, &boundary);
  // A negative count is an error and a larger one means the buffer was too small; either way the
  // code point is kept unfolded. A count of 0, as for a lone combining accent, appends nothing.
  if (n < 0 || n > kMaxDecomposition) {
    AppendUtf8(cp, out);
    return;
  }
  for (utf8proc_ssize_t i = 0; i < n; ++i) AppendUtf8(static_cast<uint32_t>(buf[i]), out);
}

}  // namespace

void AppendFolded(uint32_t cp, std::string &out) {
  // ASCII skips the library: 'A' (65) becomes 'a' (97).
  if (cp < 0x80) {
    out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
    return;
  }
  AppendDecomposed(cp, kFold, out);
}

std::string FoldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    AppendFolded(d.ok ? d.cp : kReplacementCodePoint, out);
    i += d.size;
  }
  return out;
}

void FoldTextWithOffsets(std::string_view text, std::string &folded,
                         std::vector<uint32_t> &offsets) {
  folded.clear();
  offsets.clear();
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    AppendFolded(d.ok ? d.cp : kReplacementCodePoint, folded);
    // Gives every byte just added the source offset of its character: "Aß" folds to "ass" with
    // offsets 0, 1, 1. A character that folds to nothing adds no offset.
    offsets.resize(folded.size(), static_cast<uint32_t>(i));
    i += d.size;
  }
}

const std::vector<std::pair<uint32_t, std::string>> &FoldExceptions() {
  // Built once, on the first call, in ascending code point order.
  static const std::vector<std::pair<uint32_t, std::string>> table = [] {
    std::vector<std::pair<uint32_t, std::string>> t;
    std::string folded, simple, lowered;
    for (uint32_t cp = 0x80; cp < 0x110000; ++cp) {
      // Surrogates are not characters and have no valid UTF-8 form.
      if (cp >= 0xD800 && cp < 0xE000) continue;
      const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(cp));
      if (category == UTF8PROC_CATEGORY_CN || category == UTF8PROC_CATEGORY_CO) continue;
      folded.clear();
      AppendDecomposed(cp, kFold, folded);
      // what the page's script does: decompose, drop marks, lower-case each
      // code point, decompose and drop marks again
      simple.clear();
      AppendDecomposed(cp, kPlain, simple);
      lowered.clear();
      for (size_t i = 0; i < simple.size();) {
        const Utf8Char d = DecodeUtf8(simple, i);
        AppendDecomposed(
            static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(d.cp))), kPlain,
            lowered);
        i += d.size;
      }
      // ß is listed, since it folds to "ss" but lower-cases to itself; É gives "e" both ways and
      // is not.
      if (lowered != folded) t.emplace_back(cp, folded);
    }
    return t;
  }();
  return table;
}

}  // namespace sddhost
