// SPDX-License-Identifier: Apache-2.0
// The writers the JSON renderers write through (private to libsddconv).
// One schema, written once as templates over a writer with RapidJSON's
// interface, goes three ways: RapidJSON's compact Writer (JSON Lines), its
// PrettyWriter (indent 2), and TreeJson, which builds the nlohmann tree the
// library's callers and the Python module take. The text is byte for byte
// what nlohmann's dump() of that tree gives; WriteString says where
// RapidJSON alone would differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Lengths as size_t rather than RapidJSON's 32-bit default: no string is
// cut at 4 GiB.
#define RAPIDJSON_NO_SIZETYPEDEFINE
// the library's vector scan of strings, where the processor has it
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
namespace rapidjson {
using SizeType = std::size_t;
}  // namespace rapidjson
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sddhost {

using JsonBuffer = rapidjson::StringBuffer;

/// RapidJSON's writer with one more way to write a string: one that needs
/// no escape at all is put between its quotes in one copy (the library's
/// own string writer looks up every byte in its escape table), after the
/// same separator and indentation the library writes before any string.
template <class Base>
class PlainStringWriter : public Base {
 public:
  using Base::Base;
  /// `s` holds only printable ASCII, neither a quote nor a backslash.
  void PlainString(const char *s, size_t n) {
    if constexpr (std::is_same_v<Base, rapidjson::PrettyWriter<JsonBuffer>>)
      this->PrettyPrefix(rapidjson::kStringType);
    else
      this->Prefix(rapidjson::kStringType);
    char *p = this->os_->Push(n + 2);
    p[0] = '"';
    std::memcpy(p + 1, s, n);
    p[n + 1] = '"';
    this->EndValue(true);
  }
};

using CompactJson = PlainStringWriter<rapidjson::Writer<JsonBuffer>>;
using PrettyJson = PlainStringWriter<rapidjson::PrettyWriter<JsonBuffer>>;

/// Builds an nlohmann tree from the same calls the text writers take.
class TreeJson {
 public:
  void StartObject() { open(nlohmann::ordered_json::object()); }
  void EndObject() { stack_.pop_back(); }
  void StartArray() { open(nlohmann::ordered_json::array()); }
  void EndArray() { stack_.pop_back(); }
  void Key(std::string_view key) { key_.assign(key); }
  void String(std::string_view s) { slot() = std::string(s); }
  void Int64(int64_t v) { slot() = v; }
  void Uint64(uint64_t v) { slot() = v; }
  void Bool(bool v) { slot() = v; }
  void Null() { slot() = nullptr; }

  nlohmann::ordered_json take() { return std::move(root_); }

 private:
  // Where the next value goes. Only the innermost open container grows,
  // so the pointers to the ones around it stay valid.
  nlohmann::ordered_json &slot() {
    if (stack_.empty()) return root_;
    nlohmann::ordered_json &top = *stack_.back();
    if (top.is_array()) {
      top.push_back(nullptr);
      return top.back();
    }
    return top[key_];
  }
  void open(nlohmann::ordered_json empty) {
    nlohmann::ordered_json &s = slot();
    s = std::move(empty);
    stack_.push_back(&s);
  }

  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json *> stack_;
  std::string key_;
};

/// True when RapidJSON's writer writes `s` as nlohmann's dump() does: the
/// text is well-formed UTF-8 (RapidJSON copies other bytes through, dump()
/// puts U+FFFD for them) and holds no control character that is written as
/// \u00XX (RapidJSON writes its hex digits in capitals, dump() in small
/// letters). \b \t \n \f \r, quotes and backslashes are written alike.
bool WritesAlike(std::string_view s);

/// `s` as dump() writes it, quotes and all, bad bytes replaced.
std::string DumpString(std::string_view s);

/// True when `s` is written as it is between its quotes: printable ASCII
/// with neither a quote nor a backslash, as nearly all of a document's text
/// and every name the program spells are.
inline bool NeedsNoEscape(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
  // a byte of `x` that is zero, as its high bit (exact for "any")
  auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x; };
  const char *p = s.data();
  size_t n = s.size();
  for (uint64_t x; n >= 8; p += 8, n -= 8) {
    std::memcpy(&x, p, 8);
    const uint64_t odd =
        ((x - kOnes * 0x20) & ~x) | zeroByte(x ^ (kOnes * '"')) | zeroByte(x ^ (kOnes * '\\')) | x;
    if ((odd & kHighBits) != 0) return false;
  }
  for (; n != 0; ++p, --n) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

template <class W>
void WriteString(W &w, std::string_view s) {
  if constexpr (std::is_same_v<W, TreeJson>) {
    w.String(s);
  } else if (NeedsNoEscape(s)) {
    w.PlainString(s.data(), s.size());
  } else if (WritesAlike(s)) {
    w.String(s.data(), s.size());
  } else {
    const std::string quoted = DumpString(s);
    w.RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
  }
}

/// A key the program spells itself (a literal): nothing to check.
template <class W, size_t N>
void WriteKey(W &w, const char (&key)[N]) {
  if constexpr (std::is_same_v<W, TreeJson>)
    w.Key(std::string_view(key, N - 1));
  else
    w.PlainString(key, N - 1);
}

template <class W>
void WriteKey(W &w, std::string_view key) {
  if constexpr (std::is_same_v<W, TreeJson>) {
    w.Key(key);
  } else if (NeedsNoEscape(key)) {
    w.PlainString(key.data(), key.size());
  } else if (WritesAlike(key)) {
    w.Key(key.data(), key.size());
  } else {
    // RapidJSON takes a raw string in a key's place as the key
    const std::string quoted = DumpString(key);
    w.RawValue(quoted.data(), quoted.size(), rapidjson::kStringType);
  }
}

// One value, by its C++ type.
template <class W>
void Value(W &w, bool v) {
  w.Bool(v);
}
template <class W, class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) void Value(W &w, T v) {
  if constexpr (std::is_signed_v<T>)
    w.Int64(static_cast<int64_t>(v));
  else
    w.Uint64(static_cast<uint64_t>(v));
}
template <class W>
void Value(W &w, std::string_view s) {
  WriteString(w, s);
}
template <class W>
void Value(W &w, const std::string &s) {
  WriteString(w, s);
}
template <class W>
void Value(W &w, const char *s) {
  WriteString(w, s);
}
template <class W>
void Value(W &w, std::nullptr_t) {
  w.Null();
}
/// A string or null (null for a null pointer).
template <class W>
void NameOrNull(W &w, const char *s) {
  if (s == nullptr)
    w.Null();
  else
    WriteString(w, s);
}
template <class W>
void Value(W &w, const std::vector<std::string> &strings) {
  w.StartArray();
  for (const std::string &s : strings) WriteString(w, s);
  w.EndArray();
}

/// "key": value.
template <class W, class K, class T>
void Member(W &w, const K &key, const T &v) {
  WriteKey(w, key);
  Value(w, v);
}
/// "key": value, only when the value is there.
template <class W, class K, class T>
void Put(W &w, const K &key, const std::optional<T> &v) {
  if (v) Member(w, key, *v);
}

/// [x, y].
template <class W>
void Pair(W &w, int64_t x, int64_t y) {
  w.StartArray();
  w.Int64(x);
  w.Int64(y);
  w.EndArray();
}

/// Writes the same template three ways (for explicit instantiation).
#define SDD_JSON_WRITERS(X) \
  X(CompactJson)            \
  X(PrettyJson)             \
  X(TreeJson)

}  // namespace sddhost
