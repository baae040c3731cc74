// SPDX-License-Identifier: Apache-2.0
// libsddconv-paint.so: the SVG pictures sddconv writes, drawn by cairo
// without librsvg. It reads the elements and attributes the SVG renderer
// writes and refuses the picture (the raster module draws it then) at the
// first thing it does not know, so what it draws is drawn as the full
// renderer would draw it.
#include <cairo-ft.h>
#include <cairo.h>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <hb-ot.h>
#include <hb.h>
#include <sddconv/utf8.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "paint_backend.h"
#include "png_write.h"

namespace sddhost {
namespace {

// Thrown where the picture holds something drawn here otherwise than
// librsvg draws it: the whole picture goes to the raster module.
struct Refused {};

[[noreturn]] void Refuse() { throw Refused{}; }

// --- the picture's XML, read into a tree

// Elements nested deeper than this are refused (the renderer's nest five).
constexpr int kMaxDepth = 32;
// Elements and text pieces a picture may have; beyond it is refused.
constexpr size_t kMaxNodes = size_t{1} << 22;

struct Attr {
  std::string_view name, value;  // the value as written, entities not yet resolved
};

struct Node {
  std::string_view name;  // empty for a piece of text
  std::string_view text;  // a text piece's characters, as written
  uint32_t firstAttr = 0, attrs = 0;
  int32_t firstChild = -1, lastChild = -1, next = -1;
};

struct Tree {
  std::vector<Node> nodes;
  std::vector<Attr> attrs;
  int32_t root = -1;

  std::optional<std::string_view> attr(const Node &n, std::string_view name) const {
    for (uint32_t i = 0; i < n.attrs; ++i)
      if (attrs[n.firstAttr + i].name == name) return attrs[n.firstAttr + i].value;
    return std::nullopt;
  }
};

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == ':' || c == '.';
}

std::string Unescape(std::string_view s);

// The document as elements and text; refused when it is not XML of the plain
// kind the renderer writes (no doctype, no character data sections).
Tree Parse(std::string_view s) {
  Tree t;
  std::vector<int32_t> open;  // the elements not yet closed
  size_t i = 0;
  auto append = [&](Node n) {
    if (t.nodes.size() >= kMaxNodes) Refuse();
    // every reference to a character must be one XML knows, used or not
    if (n.text.find('&') != std::string_view::npos) Unescape(n.text);
    const auto id = static_cast<int32_t>(t.nodes.size());
    if (!open.empty()) {
      Node &parent = t.nodes[static_cast<size_t>(open.back())];
      if (parent.lastChild < 0)
        parent.firstChild = id;
      else
        t.nodes[static_cast<size_t>(parent.lastChild)].next = id;
      parent.lastChild = id;
    } else if (!n.name.empty()) {
      if (t.root >= 0) Refuse();  // a second root
      t.root = id;
    }
    t.nodes.push_back(n);
    return id;
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      const size_t end = std::min(s.find('<', i), s.size());
      if (!open.empty()) {
        Node n;
        n.text = s.substr(i, end - i);
        append(n);
      } else if (!std::all_of(s.begin() + i, s.begin() + end, IsSpace)) {
        Refuse();
      }
      i = end;
      continue;
    }
    const std::string_view rest = s.substr(i);
    if (rest.starts_with("<?")) {
      const size_t end = s.find("?>", i);
      if (end == std::string_view::npos || !open.empty()) Refuse();
      i = end + 2;
      continue;
    }
    if (rest.starts_with("<!--")) {
      const size_t end = s.find("-->", i);
      if (end == std::string_view::npos) Refuse();
      i = end + 3;
      continue;
    }
    if (rest.starts_with("<!")) Refuse();
    if (rest.starts_with("</")) {
      size_t j = i + 2;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      const std::string_view name = s.substr(i + 2, j - i - 2);
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (j >= s.size() || s[j] != '>' || open.empty() ||
          t.nodes[static_cast<size_t>(open.back())].name != name)
        Refuse();
      open.pop_back();
      i = j + 1;
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && IsNameChar(s[j])) ++j;
    Node n;
    n.name = s.substr(i + 1, j - i - 1);
    if (n.name.empty()) Refuse();
    n.firstAttr = static_cast<uint32_t>(t.attrs.size());
    bool closed = false;
    for (;;) {
      const size_t before = j;
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (j >= s.size()) Refuse();
      if (s[j] == '>') {
        ++j;
        break;
      }
      if (s[j] == '/') {
        if (j + 1 >= s.size() || s[j + 1] != '>') Refuse();
        j += 2;
        closed = true;
        break;
      }
      if (j == before) Refuse();  // attributes are set apart by white space
      const size_t nameAt = j;
      while (j < s.size() && IsNameChar(s[j])) ++j;
      const std::string_view name = s.substr(nameAt, j - nameAt);
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (name.empty() || j >= s.size() || s[j] != '=') Refuse();
      ++j;
      while (j < s.size() && IsSpace(s[j])) ++j;
      if (j >= s.size() || (s[j] != '"' && s[j] != '\'')) Refuse();
      const size_t end = s.find(s[j], j + 1);
      if (end == std::string_view::npos) Refuse();
      if (t.attrs.size() >= kMaxNodes) Refuse();
      t.attrs.push_back({name, s.substr(j + 1, end - j - 1)});
      if (t.attrs.back().value.find('&') != std::string_view::npos) Unescape(t.attrs.back().value);
      ++n.attrs;
      j = end + 1;
    }
    const int32_t id = append(n);
    if (!closed) {
      if (open.size() >= static_cast<size_t>(kMaxDepth)) Refuse();
      open.push_back(id);
    }
    i = j;
  }
  if (!open.empty() || t.root < 0) Refuse();
  return t;
}

// Appends `c` as UTF-8; a reference to no character is refused.
void AppendReferenced(std::string &out, uint32_t c) {
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) Refuse();
  AppendUtf8(c, out);
}

// The characters an attribute value or text piece stands for.
std::string Unescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t end = s.find(';', i);
    if (end == std::string_view::npos) Refuse();
    const std::string_view e = s.substr(i + 1, end - i - 1);
    if (e == "amp")
      out += '&';
    else if (e == "lt")
      out += '<';
    else if (e == "gt")
      out += '>';
    else if (e == "quot")
      out += '"';
    else if (e == "apos")
      out += '\'';
    else if (e.size() >= 2 && e[0] == '#') {
      const bool hex = e[1] == 'x';
      const std::string_view digits = e.substr(hex ? 2 : 1);
      uint32_t c = 0;
      const auto r =
          std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
      if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) Refuse();
      AppendReferenced(out, c);
    } else {
      Refuse();
    }
    i = end;
  }
  return out;
}

// --- numbers, lists, colours and transforms

// Reads numbers one after another, set apart by white space or commas.
struct Numbers {
  std::string_view s;
  size_t i = 0;
  void skip() {
    while (i < s.size() && (IsSpace(s[i]) || s[i] == ',')) ++i;
  }
  bool done() {
    skip();
    return i >= s.size();
  }
  double next() {
    skip();
    double v = 0;
    const char *from = s.data() + i;
    if (i < s.size() && s[i] == '+') ++from;
    const auto r = std::from_chars(from, s.data() + s.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v)) Refuse();
    i = static_cast<size_t>(r.ptr - s.data());
    return v;
  }
};

double Number(std::string_view s) {
  Numbers n{s};
  const double v = n.next();
  if (!n.done()) Refuse();
  return v;
}

// A length in user units; "mm" only on the outermost element's size.
double Length(std::string_view s, bool mm = false) {
  if (mm && s.ends_with("mm")) return Number(s.substr(0, s.size() - 2)) * 96 / 25.4;
  return Number(s);
}

struct Rgb {
  double r = 0, g = 0, b = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  Refuse();
}

Rgb ColorOf(std::string_view s) {
  if (s == "white") return {1, 1, 1};
  if (s == "black") return {0, 0, 0};
  if (s.size() == 7 && s[0] == '#') {
    auto ch = [&](size_t at) { return (HexDigit(s[at]) * 16 + HexDigit(s[at + 1])) / 255.0; };
    return {ch(1), ch(3), ch(5)};
  }
  if (s.size() == 4 && s[0] == '#') {
    auto ch = [&](size_t at) { return HexDigit(s[at]) * 17 / 255.0; };
    return {ch(1), ch(2), ch(3)};
  }
  Refuse();
}

// The transform list an attribute gives, applied to `m` in its order.
void ApplyTransform(std::string_view s, cairo_matrix_t &m) {
  constexpr double kDegree = 3.14159265358979323846 / 180;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (IsSpace(s[i]) || s[i] == ',')) ++i;
    if (i >= s.size()) return;
    const size_t open = s.find('(', i), close = s.find(')', i);
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) Refuse();
    std::string_view name = s.substr(i, open - i);
    while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
    Numbers n{s.substr(open + 1, close - open - 1)};
    double v[6];
    int count = 0;
    while (!n.done()) {
      if (count == 6) Refuse();
      v[count++] = n.next();
    }
    cairo_matrix_t t;
    if (name == "translate" && (count == 1 || count == 2)) {
      cairo_matrix_init_translate(&t, v[0], count == 2 ? v[1] : 0);
    } else if (name == "scale" && (count == 1 || count == 2)) {
      cairo_matrix_init_scale(&t, v[0], count == 2 ? v[1] : v[0]);
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      const double cx = count == 3 ? v[1] : 0, cy = count == 3 ? v[2] : 0;
      cairo_matrix_init_translate(&t, cx, cy);
      cairo_matrix_rotate(&t, v[0] * kDegree);
      cairo_matrix_translate(&t, -cx, -cy);
    } else if (name == "skewX" && count == 1) {
      cairo_matrix_init(&t, 1, 0, std::tan(v[0] * kDegree), 1, 0, 0);
    } else if (name == "skewY" && count == 1) {
      cairo_matrix_init(&t, 1, std::tan(v[0] * kDegree), 0, 1, 0, 0);
    } else if (name == "matrix" && count == 6) {
      cairo_matrix_init(&t, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else {
      Refuse();
    }
    // m' = m * t: t applies first, to the element's own coordinates
    cairo_matrix_t r;
    cairo_matrix_multiply(&r, &t, &m);
    m = r;
    i = close + 1;
  }
}

// --- fonts

// The font directories and caches fontconfig's own configuration names,
// without its rules: reading those rules (35 files) is most of the cost of
// fontconfig's start, and the pictures' font lists already name, after the
// document's font, the metric-compatible one and the generic family.
constexpr const char *kFontConfig =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<dir>/usr/share/fonts</dir><dir>/usr/local/share/fonts</dir>"
    "<dir prefix=\"xdg\">fonts</dir><dir>~/.fonts</dir>"
    "<cachedir>/var/cache/fontconfig</cachedir><cachedir prefix=\"xdg\">fontconfig</cachedir>"
    "<cachedir>~/.fontconfig</cachedir>"
    "</fontconfig>";

// What the generic families resolve to under Debian's font configuration.
struct Generic {
  const char *name, *family;
};
constexpr Generic kGenerics[] = {
    {"sans-serif", "DejaVu Sans"}, {"serif", "DejaVu Serif"}, {"monospace", "DejaVu Sans Mono"}};

// One face of a family, opened for cairo, with what drawing its text needs.
struct Face {
  cairo_font_face_t *face = nullptr;
  FcCharSet *chars = nullptr;  // the pattern's, which `pattern` owns
  FcPattern *pattern = nullptr;
  hb_font_t *shaper = nullptr;  // HarfBuzz's, in font units
  double unitsPerEm = 1000;
};

class Fonts {
 public:
  ~Fonts() {
    for (auto &[key, face] : faces_)
      if (face) {
        cairo_font_face_destroy(face->face);
        FcPatternDestroy(face->pattern);
        hb_font_destroy(face->shaper);
      }
    if (config_) FcConfigDestroy(config_);
  }

  // The face `families` (a font-family list) names in that weight and
  // posture: the first family of the list that is installed; refused when
  // none is, or when that family lacks the weight or posture (librsvg would
  // have one made up).
  const Face &find(std::string_view families, bool bold, bool italic) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_tuple(std::string(families), bold, italic);
    auto it = faces_.find(key);
    if (it == faces_.end()) it = faces_.emplace(std::move(key), open(families, bold, italic)).first;
    if (!it->second) Refuse();
    return *it->second;
  }

 private:
  FcConfig *config() {
    if (config_ == nullptr) {
      FcConfig *c = FcConfigCreate();
      if (c == nullptr) throw std::bad_alloc();
      if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8 *>(kFontConfig),
                                          FcFalse) ||
          !FcConfigBuildFonts(c)) {
        FcConfigDestroy(c);
        throw std::runtime_error("the font directories cannot be read");
      }
      config_ = c;
    }
    return config_;
  }

  std::unique_ptr<Face> open(std::string_view families, bool bold, bool italic) {
    const std::string list = Unescape(families);
    size_t i = 0;
    while (i < list.size()) {
      size_t end = list.find(',', i);
      if (end == std::string::npos) end = list.size();
      std::string_view name = std::string_view(list).substr(i, end - i);
      i = end + 1;
      while (!name.empty() && IsSpace(name.front())) name.remove_prefix(1);
      while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
      if (name.size() >= 2 && (name.front() == '\'' || name.front() == '"') &&
          name.back() == name.front())
        name = name.substr(1, name.size() - 2);
      if (name.empty()) continue;
      for (const Generic &g : kGenerics)
        if (name == g.name) name = g.family;
      if (auto face = match(std::string(name), bold, italic)) return face;
    }
    return nullptr;
  }

  std::unique_ptr<Face> match(const std::string &family, bool bold, bool italic) {
    FcPattern *want = FcPatternCreate();
    if (want == nullptr) throw std::bad_alloc();
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(want, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(want, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern *got = FcFontMatch(config(), want, &result);
    FcPatternDestroy(want);
    if (got == nullptr) return nullptr;
    bool named = false;
    FcChar8 *name = nullptr;
    for (int k = 0; FcPatternGetString(got, FC_FAMILY, k, &name) == FcResultMatch; ++k)
      named =
          named || FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8 *>(family.c_str())) == 0;
    int weight = 0, slant = 0;
    FcChar8 *file = nullptr;
    FcCharSet *chars = nullptr;
    if (!named || FcPatternGetString(got, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(got, FC_CHARSET, 0, &chars) != FcResultMatch) {
      FcPatternDestroy(got);
      return nullptr;
    }
    FcPatternGetInteger(got, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(got, FC_SLANT, 0, &slant);
    if ((weight >= FC_WEIGHT_DEMIBOLD) != bold || (slant != FC_SLANT_ROMAN) != italic) {
      FcPatternDestroy(got);
      Refuse();  // the family is there, the face would be made up
    }
    auto f = std::make_unique<Face>();
    f->pattern = got;
    f->chars = chars;
    f->face = cairo_ft_font_face_create_for_pattern(got);
    if (cairo_font_face_status(f->face) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(f->face);
      FcPatternDestroy(got);
      throw std::runtime_error("the font " + std::string(reinterpret_cast<char *>(file)) +
                               " cannot be opened");
    }
    // shaped as librsvg's text is, by HarfBuzz: kerning and the font's
    // default features
    int index = 0;
    FcPatternGetInteger(got, FC_INDEX, 0, &index);
    hb_blob_t *blob = hb_blob_create_from_file(reinterpret_cast<const char *>(file));
    hb_face_t *face = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    f->unitsPerEm = hb_face_get_upem(face);
    f->shaper = hb_font_create(face);
    hb_face_destroy(face);
    if (!(f->unitsPerEm > 0) || hb_face_get_glyph_count(hb_font_get_face(f->shaper)) == 0) {
      cairo_font_face_destroy(f->face);
      FcPatternDestroy(got);
      hb_font_destroy(f->shaper);
      throw std::runtime_error("the font " + std::string(reinterpret_cast<char *>(file)) +
                               " cannot be read");
    }
    hb_font_set_scale(f->shaper, static_cast<int>(f->unitsPerEm), static_cast<int>(f->unitsPerEm));
    hb_font_make_immutable(f->shaper);  // shaped from several threads at once
    return f;
  }

  std::mutex mutex_;
  FcConfig *config_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<Face>> faces_;
};

// --- glyphs drawn once

// A glyph's outline filled once for a size and a sixteenth-pixel place and
// kept as a mask: text is most of a slide's drawing, and filling every
// glyph's outline again costs some twenty thousand instructions each where
// a kept mask is laid down for a tenth of that. The masks are the outline
// filled as the text's path would be, a thirty-second of a pixel at most
// from its own place; text turned or stretched one way is filled as a path.
constexpr int kPhases = 16;  // places a pixel, across and down
// Masks kept at most (each a few hundred bytes); past it the cache starts over.
constexpr size_t kMaxMasks = 16384;
// Glyphs larger than this (device pixels) are filled as paths: few repeat.
constexpr double kMaxMaskedSize = 64;

class GlyphMasks {
 public:
  ~GlyphMasks() { clear(); }

  struct Mask {
    cairo_surface_t *surface = nullptr;  // none for a glyph without ink
    int left = 0, top = 0;               // from the glyph's pixel
  };

  // The mask of glyph `index` of `face` at `size` device pixels, `px` and
  // `py` sixteenths of a pixel right of and below its pixel. The same for a
  // key whether kept or made, so a picture's pixels do not depend on what
  // the thread drew before it.
  const Mask &get(cairo_font_face_t *face, const cairo_font_options_t *options, double size,
                  unsigned long index, int px, int py) {
    const Key key{face, size, index, px, py};
    if (auto it = masks_.find(key); it != masks_.end()) return it->second;
    if (masks_.size() >= kMaxMasks) clear();
    cairo_scaled_font_t *font = scaledFont(face, options, size);
    cairo_glyph_t g{index, 0, 0};
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(font, &g, 1, &ext);
    Mask m;
    if (ext.width > 0 && ext.height > 0) {
      m.left = static_cast<int>(std::floor(ext.x_bearing)) - 1;
      m.top = static_cast<int>(std::floor(ext.y_bearing)) - 1;
      const int w = static_cast<int>(std::ceil(ext.width)) + 3;
      const int h = static_cast<int>(std::ceil(ext.height)) + 3;
      m.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
      std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(m.surface), cairo_destroy);
      cairo_set_scaled_font(cr.get(), font);
      g.x = static_cast<double>(px) / kPhases - m.left;
      g.y = static_cast<double>(py) / kPhases - m.top;
      cairo_glyph_path(cr.get(), &g, 1);
      cairo_fill(cr.get());
      cairo_surface_flush(m.surface);
      if (cairo_surface_status(m.surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m.surface);
        throw std::bad_alloc();
      }
    }
    return masks_.emplace(key, m).first->second;
  }

 private:
  struct Key {
    cairo_font_face_t *face;
    double size;
    unsigned long index;
    int px, py;
    auto operator<=>(const Key &) const = default;
  };

  cairo_scaled_font_t *scaledFont(cairo_font_face_t *face, const cairo_font_options_t *options,
                                  double size) {
    const auto key = std::make_pair(face, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    cairo_matrix_t m, identity;
    cairo_matrix_init_scale(&m, size, size);
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t *font = cairo_scaled_font_create(face, &m, &identity, options);
    if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(font);
      Refuse();
    }
    return fonts_.emplace(key, font).first->second;
  }

  void clear() {
    for (auto &[key, m] : masks_)
      if (m.surface) cairo_surface_destroy(m.surface);
    masks_.clear();
    for (auto &[key, f] : fonts_) cairo_scaled_font_destroy(f);
    fonts_.clear();
  }

  std::map<Key, Mask> masks_;
  std::map<std::pair<cairo_font_face_t *, double>, cairo_scaled_font_t *> fonts_;
};

// --- drawing

// Pixels a picture may have (as many as the renderer converts others to).
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 24;

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// gdk-pixbuf, which decodes librsvg's JPEG and GIF pictures, opened on the
// first such picture: it brings GLib and its loaders, which a page without
// them should not pay for at the process's start. Null when it is not there.
struct Pixbuf {
  decltype(&gdk_pixbuf_loader_new_with_type) loaderNew;
  decltype(&gdk_pixbuf_loader_write) write;
  decltype(&gdk_pixbuf_loader_close) close;
  decltype(&gdk_pixbuf_loader_get_pixbuf) pixbuf;
  decltype(&gdk_pixbuf_loader_set_size) setSize;
  decltype(&gdk_pixbuf_get_width) width;
  decltype(&gdk_pixbuf_get_height) height;
  decltype(&gdk_pixbuf_get_n_channels) channels;
  decltype(&gdk_pixbuf_get_has_alpha) hasAlpha;
  decltype(&gdk_pixbuf_get_bits_per_sample) bits;
  decltype(&gdk_pixbuf_get_colorspace) colorspace;
  decltype(&gdk_pixbuf_get_rowstride) rowstride;
  decltype(&gdk_pixbuf_read_pixels) pixels;
  decltype(&g_object_unref) unref;
  decltype(&g_signal_connect_data) connect;
  decltype(&g_error_free) errorFree;

  static const Pixbuf *Get() {
    static const std::optional<Pixbuf> api = []() -> std::optional<Pixbuf> {
      // kept for the process, as the raster module keeps it
      void *lib = dlopen("libgdk_pixbuf-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
      if (lib == nullptr) return std::nullopt;
      Pixbuf p{};
      bool all = true;
      auto get = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
        all = all && fn != nullptr;
      };
      get(p.loaderNew, "gdk_pixbuf_loader_new_with_type");
      get(p.write, "gdk_pixbuf_loader_write");
      get(p.close, "gdk_pixbuf_loader_close");
      get(p.pixbuf, "gdk_pixbuf_loader_get_pixbuf");
      get(p.setSize, "gdk_pixbuf_loader_set_size");
      get(p.width, "gdk_pixbuf_get_width");
      get(p.height, "gdk_pixbuf_get_height");
      get(p.channels, "gdk_pixbuf_get_n_channels");
      get(p.hasAlpha, "gdk_pixbuf_get_has_alpha");
      get(p.bits, "gdk_pixbuf_get_bits_per_sample");
      get(p.colorspace, "gdk_pixbuf_get_colorspace");
      get(p.rowstride, "gdk_pixbuf_get_rowstride");
      get(p.pixels, "gdk_pixbuf_read_pixels");
      // GLib's, found among the libraries gdk-pixbuf brought
      get(p.unref, "g_object_unref");
      get(p.connect, "g_signal_connect_data");
      get(p.errorFree, "g_error_free");
      if (!all) return std::nullopt;
      return p;
    }();
    return api ? &*api : nullptr;
  }
};

// A JPEG stating more than kMaxImagePixels, up to kMaxScaledJpegPixels, is
// decoded at a size near the one it is drawn at instead of whole, so that
// its memory follows the page's pixels, not the stored ones: libjpeg
// decodes an eighth, a quarter or half of each side straight from its
// blocks. The smallest of those at least kScaledJpegMargin times the
// pixels it covers on each side (nearer, colours bleed at edges through
// its chroma's blocks), if that is within kMaxImagePixels. cairo's good
// filter then takes it down as it takes the whole picture down for
// librsvg, through a box of as many stored pixels as a page pixel covers,
// up to kMaxBoxShrink of them: a picture taken down more than that on a
// side librsvg samples, which no smaller picture shows alike, so it is
// left to librsvg, as are those that fit none of these.
constexpr uint64_t kMaxScaledJpegPixels = uint64_t{1} << 26;
constexpr double kScaledJpegMargin = 2;
constexpr double kMaxBoxShrink = 16;

// The size a JPEG of `w` x `h` is decoded at when drawn over `across` x
// `down` pixels: its own, or a half, quarter or eighth of each side
// (rounded up, as libjpeg rounds). Zero when it is to be left to librsvg.
std::pair<uint64_t, uint64_t> JpegDecodedSize(uint64_t w, uint64_t h, double across, double down) {
  if (w == 0 || h == 0) return {0, 0};
  if (w * h <= kMaxImagePixels) return {w, h};
  if (w * h > kMaxScaledJpegPixels || static_cast<double>(w) > kMaxBoxShrink * across ||
      static_cast<double>(h) > kMaxBoxShrink * down)
    return {0, 0};
  for (uint64_t d = 8; d >= 2; d /= 2) {
    const uint64_t sw = (w + d - 1) / d, sh = (h + d - 1) / d;
    if (static_cast<double>(sw) >= kScaledJpegMargin * across &&
        static_cast<double>(sh) >= kScaledJpegMargin * down)
      return sw * sh <= kMaxImagePixels ? std::pair{sw, sh} : std::pair<uint64_t, uint64_t>{0, 0};
  }
  return {0, 0};
}

// A decoded picture and the size its header states.
struct Decoded {
  SurfacePtr surface{nullptr, cairo_surface_destroy};
  uint64_t statedWidth = 0, statedHeight = 0;
};

// A JPEG or GIF picture (`type` "jpeg" or "gif") decoded by gdk-pixbuf as
// librsvg has it decoded, its first frame, as a cairo surface: its pixels
// premultiplied by their alpha. A JPEG larger than kMaxImagePixels is
// decoded at the size JpegDecodedSize gives for `across` x `down` pixels.
// Refused when gdk-pixbuf is not there, the header states more than that
// allows (found before a pixel is decoded), or the bytes do not give every
// pixel it states; librsvg judges those.
Decoded PixbufSurface(std::string_view bytes, const char *type, double across, double down) {
  const Pixbuf *api = Pixbuf::Get();
  if (api == nullptr) Refuse();
  struct Loading {
    const Pixbuf *api;
    GdkPixbufLoader *loader = nullptr;
    bool jpeg = false, closed = false, tooLarge = false;
    double across = 0, down = 0;
    uint64_t statedWidth = 0, statedHeight = 0, pixels = 0, drawn = 0;
    ~Loading() {
      if (loader == nullptr) return;
      if (!closed) api->close(loader, nullptr);
      api->unref(loader);
    }
  } l{api};
  l.jpeg = std::string_view(type) == "jpeg", l.across = across, l.down = down;
  l.loader = api->loaderNew(type, nullptr);
  if (l.loader == nullptr) Refuse();
  using SizeFn = void (*)(GdkPixbufLoader *, gint, gint, gpointer);
  using AreaFn = void (*)(GdkPixbufLoader *, gint, gint, gint, gint, gpointer);
  const SizeFn size = [](GdkPixbufLoader *loader, gint w, gint h, gpointer data) {
    Loading &self = *static_cast<Loading *>(data);
    self.statedWidth = static_cast<uint64_t>(std::max(w, 0));
    self.statedHeight = static_cast<uint64_t>(std::max(h, 0));
    auto [dw, dh] =
        self.jpeg ? JpegDecodedSize(self.statedWidth, self.statedHeight, self.across, self.down)
                  : std::pair{self.statedWidth, self.statedHeight};
    if (dw * dh == 0 || dw * dh > kMaxImagePixels) {
      self.tooLarge = true;
      self.api->setSize(loader, 1, 1);  // decoded into one pixel, then refused
      dw = dh = 1;
    } else if (dw != self.statedWidth || dh != self.statedHeight) {
      // the size libjpeg gives by itself, so the loader need not scale it again
      self.api->setSize(loader, static_cast<gint>(dw), static_cast<gint>(dh));
    }
    self.pixels = dw * dh;
  };
  const AreaFn area = [](GdkPixbufLoader *, gint, gint, gint w, gint h, gpointer data) {
    static_cast<Loading *>(data)->drawn +=
        static_cast<uint64_t>(std::max(w, 0)) * static_cast<uint64_t>(std::max(h, 0));
  };
  api->connect(l.loader, "size-prepared", reinterpret_cast<GCallback>(size), &l, nullptr,
               GConnectFlags{});
  api->connect(l.loader, "area-updated", reinterpret_cast<GCallback>(area), &l, nullptr,
               GConnectFlags{});
  GError *error = nullptr;
  const bool written =
      api->write(l.loader, reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), &error);
  if (error != nullptr) api->errorFree(error), error = nullptr;
  l.closed = true;
  const bool closed = api->close(l.loader, &error);
  if (error != nullptr) api->errorFree(error);
  if (!written || !closed || l.tooLarge || l.drawn < l.pixels) Refuse();
  GdkPixbuf *pb = api->pixbuf(l.loader);  // the loader's
  if (pb == nullptr || api->colorspace(pb) != GDK_COLORSPACE_RGB || api->bits(pb) != 8) Refuse();
  const int w = api->width(pb), h = api->height(pb), channels = api->channels(pb);
  const bool alpha = api->hasAlpha(pb);
  if (w <= 0 || h <= 0 || channels != (alpha ? 4 : 3) ||
      static_cast<uint64_t>(w) * static_cast<uint64_t>(h) != l.pixels)
    Refuse();
  SurfacePtr surface(
      cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h),
      cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
  const guint8 *from = api->pixels(pb);
  const size_t fromStride = static_cast<size_t>(api->rowstride(pb));
  unsigned char *to = cairo_image_surface_get_data(surface.get());
  const size_t toStride = static_cast<size_t>(cairo_image_surface_get_stride(surface.get()));
  for (int y = 0; y < h; ++y) {
    const guint8 *row = from + static_cast<size_t>(y) * fromStride;
    auto *out = reinterpret_cast<uint32_t *>(to + static_cast<size_t>(y) * toStride);
    for (int x = 0; x < w; ++x, row += channels) {
      const uint32_t a = alpha ? row[3] : 0xFF;
      // premultiplied, rounded to the nearest level
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      out[x] = a << 24 | mul(row[0]) << 16 | mul(row[1]) << 8 | mul(row[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return {std::move(surface), l.statedWidth, l.statedHeight};
}

// Pictures decoded once a thread: a deck shows its logo on every page, and
// decoding it again (inflating a PNG, gdk-pixbuf's JPEG) costs more than
// laying it down. Kept by the data URI's whole text, compared whole; at
// most kMaxKeptPictures of them, of kMaxKeptPicturePixels pixels and
// kMaxKeptPictureText bytes of text in all, the oldest going first (a
// larger one is decoded for each use). The same pixels kept or made.
constexpr size_t kMaxKeptPictures = 8;
constexpr uint64_t kMaxKeptPicturePixels = uint64_t{1} << 21;
constexpr size_t kMaxKeptPictureText = size_t{8} << 20;

class DecodedPictures {
 public:
  DecodedPictures() = default;
  DecodedPictures(const DecodedPictures &) = delete;
  DecodedPictures &operator=(const DecodedPictures &) = delete;
  ~DecodedPictures() {
    for (Kept &k : kept_) cairo_surface_destroy(k.surface);
  }

  // The picture of `uri` (a reference of the caller's own) as it is decoded
  // to be drawn over `across` x `down` pixels, or null: a JPEG decoded at
  // another size for another drawing is not it.
  Decoded find(std::string_view uri, double across, double down) const {
    for (const Kept &k : kept_) {
      if (k.uri != uri) continue;
      if (k.statedWidth * k.statedHeight > kMaxImagePixels &&
          JpegDecodedSize(k.statedWidth, k.statedHeight, across, down) !=
              std::pair<uint64_t, uint64_t>(
                  static_cast<uint64_t>(cairo_image_surface_get_width(k.surface)),
                  static_cast<uint64_t>(cairo_image_surface_get_height(k.surface))))
        continue;
      return {SurfacePtr(cairo_surface_reference(k.surface), cairo_surface_destroy), k.statedWidth,
              k.statedHeight};
    }
    return {};
  }

  void keep(std::string_view uri, const Decoded &decoded) {
    cairo_surface_t *surface = decoded.surface.get();
    const uint64_t pixels = static_cast<uint64_t>(cairo_image_surface_get_width(surface)) *
                            static_cast<uint64_t>(cairo_image_surface_get_height(surface));
    if (pixels > kMaxKeptPicturePixels || uri.size() > kMaxKeptPictureText) return;
    while (!kept_.empty() &&
           (kept_.size() >= kMaxKeptPictures || pixels_ + pixels > kMaxKeptPicturePixels ||
            text_ + uri.size() > kMaxKeptPictureText)) {
      pixels_ -= kept_.front().pixels, text_ -= kept_.front().uri.size();
      cairo_surface_destroy(kept_.front().surface);
      kept_.erase(kept_.begin());
    }
    kept_.push_back({std::string(uri), cairo_surface_reference(surface), pixels,
                     decoded.statedWidth, decoded.statedHeight});
    pixels_ += pixels, text_ += uri.size();
  }

 private:
  struct Kept {
    std::string uri;
    cairo_surface_t *surface;
    uint64_t pixels;
    uint64_t statedWidth, statedHeight;
  };
  std::vector<Kept> kept_;  // oldest first
  uint64_t pixels_ = 0;
  size_t text_ = 0;
};

// A PNG picture decoded by cairo; refused when its header states more than
// kMaxImagePixels or it cannot be read whole.
SurfacePtr PngSurface(std::string_view bytes) {
  // the size its header states, before a pixel is decoded
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0)
    Refuse();
  auto big = [&](size_t at) {
    return uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
           uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
           uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
           uint32_t{static_cast<unsigned char>(bytes[at + 3])};
  };
  const uint64_t pw = big(16), ph = big(20);
  if (pw == 0 || ph == 0 || pw * ph > kMaxImagePixels) Refuse();
  struct Reading {
    std::string_view bytes;
    size_t at = 0;
  } reading{bytes};
  SurfacePtr picture(cairo_image_surface_create_from_png_stream(
                         [](void *closure, unsigned char *data, unsigned int length) {
                           auto *r = static_cast<Reading *>(closure);
                           if (length > r->bytes.size() - r->at) return CAIRO_STATUS_READ_ERROR;
                           std::memcpy(data, r->bytes.data() + r->at, length);
                           r->at += length;
                           return CAIRO_STATUS_SUCCESS;
                         },
                         &reading),
                     cairo_surface_destroy);
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) Refuse();
  return picture;
}

// A data URI's base64 as bytes; refused at anything else.
std::string Base64(std::string_view s) {
  std::string out;
  out.reserve(s.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  size_t i = 0;
  for (; i < s.size() && s[i] != '='; ++i) {
    const char c = s[i];
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      Refuse();
    bits = bits << 6 | static_cast<uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16), out += static_cast<char>(bits >> 8),
          out += static_cast<char>(bits);
      bits = 0, count = 0;
    }
  }
  const size_t pad = s.size() - i;
  if (pad > 2 || (count + pad) % 4 != 0 || count == 1 ||
      s.find_first_not_of('=', i) != std::string_view::npos)
    Refuse();
  if (count == 2) out += static_cast<char>(bits >> 4);
  if (count == 3) out += static_cast<char>(bits >> 10), out += static_cast<char>(bits >> 2);
  return out;
}

struct Paint {
  enum class Kind { kNone, kColor, kUrl } kind = Kind::kNone;
  Rgb color;
  std::string_view id;
};

Paint PaintOf(std::string_view s) {
  Paint p;
  if (s == "none") return p;
  if (s.starts_with("url(#") && s.ends_with(")")) {
    p.kind = Paint::Kind::kUrl;
    p.id = s.substr(5, s.size() - 6);
    return p;
  }
  p.kind = Paint::Kind::kColor;
  p.color = ColorOf(s);
  return p;
}

std::string_view UrlOf(std::string_view s) {
  if (s == "none") return {};
  if (!s.starts_with("url(#") || !s.ends_with(")")) Refuse();
  return s.substr(5, s.size() - 6);
}

// The properties an element hands down to those inside it.
struct Style {
  Paint fill{Paint::Kind::kColor, {}, {}};
  Paint stroke;
  double fillOpacity = 1, strokeOpacity = 1, strokeWidth = 1;
  std::vector<double> dashes;
  std::string_view family = "sans-serif";
  double fontSize = 16;
  bool bold = false, italic = false;
  enum class Anchor { kStart, kMiddle, kEnd } anchor = Anchor::kStart;
  bool preserve = false;
  // lines under and through the element's own characters: not handed down
  // (librsvg has a span's decoration from its own attribute alone)
  bool underline = false, strike = false;
  std::string_view markerStart, markerEnd;
};

double Opacity(std::string_view s) { return std::clamp(Number(s), 0.0, 1.0); }

// Where a path's drawing starts and ends and which way it goes there, for
// its arrowheads.
struct Ends {
  bool any = false;
  double x0 = 0, y0 = 0, a0 = 0;  // the first point and the direction leaving it
  double x1 = 0, y1 = 0, a1 = 0;  // the last point and the direction reaching it
};

class Painter {
 public:
  Painter(const Tree &t, cairo_t *cr, Fonts &fonts, GlyphMasks &masks, DecodedPictures &pictures)
      : t_(t), cr_(cr), fonts_(fonts), masks_(masks), pictures_(pictures) {
    for (const Node &n : t.nodes)
      if (!n.name.empty())
        if (auto id = t.attr(n, "id")) ids_.emplace(*id, &n);
  }

  void picture(uint32_t width, uint32_t height) {
    const Node &root = t_.nodes[static_cast<size_t>(t_.root)];
    if (root.name != "svg") Refuse();
    double vx = 0, vy = 0, vw = 0, vh = 0;
    for (uint32_t i = 0; i < root.attrs; ++i) {
      const Attr &a = t_.attrs[root.firstAttr + i];
      if (a.name == "viewBox") {
        Numbers n{a.value};
        vx = n.next(), vy = n.next(), vw = n.next(), vh = n.next();
        if (!n.done()) Refuse();
      } else if (a.name == "width" || a.name == "height") {
        Length(a.value, true);
      } else if (a.name != "xmlns" && a.name != "version") {
        Refuse();
      }
    }
    if (!(vw > 0) || !(vh > 0)) Refuse();  // librsvg's own sizing: not known here
    // the view box fitted into the picture, centred, its proportions kept
    const double s = std::min(width / vw, height / vh);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, (width - vw * s) / 2 - vx * s, (height - vh * s) / 2 - vy * s);
    cairo_matrix_scale(&m, s, s);
    children(root, Style{}, m);
  }

 private:
  void children(const Node &n, const Style &st, const cairo_matrix_t &m) {
    for (int32_t c = n.firstChild; c >= 0; c = t_.nodes[static_cast<size_t>(c)].next) {
      const Node &child = t_.nodes[static_cast<size_t>(c)];
      if (child.name.empty()) continue;  // text outside a text element shows nothing
      element(child, st, m);
    }
  }

  // Applies a presentation attribute to `st`; false when `a` is none.
  bool styleAttr(const Attr &a, Style &st) {
    const std::string_view v = a.value;
    if (a.name == "fill")
      st.fill = PaintOf(v);
    else if (a.name == "stroke")
      st.stroke = PaintOf(v);
    else if (a.name == "fill-opacity")
      st.fillOpacity = Opacity(v);
    else if (a.name == "stroke-opacity")
      st.strokeOpacity = Opacity(v);
    else if (a.name == "stroke-width") {
      st.strokeWidth = Length(v);
      if (st.strokeWidth < 0) Refuse();
    } else if (a.name == "stroke-dasharray") {
      st.dashes.clear();
      if (v != "none") {
        Numbers n{v};
        while (!n.done()) {
          if (st.dashes.size() >= 64) Refuse();
          st.dashes.push_back(n.next());
        }
      }
    } else if (a.name == "font-family")
      st.family = v;
    else if (a.name == "font-size") {
      st.fontSize = Length(v);
      if (!(st.fontSize > 0)) Refuse();
    } else if (a.name == "font-weight") {
      if (v != "bold" && v != "normal") Refuse();
      st.bold = v == "bold";
    } else if (a.name == "font-style") {
      if (v != "italic" && v != "normal") Refuse();
      st.italic = v == "italic";
    } else if (a.name == "text-decoration") {
      st.underline = st.strike = false;
      if (v != "none") {
        for (size_t i = 0; i < v.size();) {
          while (i < v.size() && IsSpace(v[i])) ++i;
          size_t end = i;
          while (end < v.size() && !IsSpace(v[end])) ++end;
          const std::string_view word = v.substr(i, end - i);
          if (word == "underline")
            st.underline = true;
          else if (word == "line-through")
            st.strike = true;
          else if (!word.empty())
            Refuse();  // an overline, or a word it does not know
          i = end;
        }
        if (!st.underline && !st.strike) Refuse();
      }
    } else if (a.name == "text-anchor") {
      if (v == "start")
        st.anchor = Style::Anchor::kStart;
      else if (v == "middle")
        st.anchor = Style::Anchor::kMiddle;
      else if (v == "end")
        st.anchor = Style::Anchor::kEnd;
      else
        Refuse();
    } else if (a.name == "xml:space") {
      st.preserve = v == "preserve";
    } else if (a.name == "marker-start")
      st.markerStart = UrlOf(v);
    else if (a.name == "marker-end")
      st.markerEnd = UrlOf(v);
    else
      return false;
    return true;
  }

  // The attributes every drawn element may have: its style, transform and
  // opacity; those named in `own` are the element's and read by the caller.
  void common(const Node &n, std::initializer_list<std::string_view> own, Style &st,
              cairo_matrix_t &m, double &opacity) {
    for (uint32_t i = 0; i < n.attrs; ++i) {
      const Attr &a = t_.attrs[n.firstAttr + i];
      if (styleAttr(a, st)) continue;
      if (a.name == "transform")
        ApplyTransform(a.value, m);
      else if (a.name == "opacity")
        opacity = Opacity(a.value);
      else if (a.name == "class" || a.name == "id" || a.name.starts_with("data-"))
        continue;
      else if (std::find(own.begin(), own.end(), a.name) == own.end())
        Refuse();
    }
  }

  double num(const Node &n, std::string_view name, double fallback = 0) {
    const auto v = t_.attr(n, name);
    return v ? Length(*v) : fallback;
  }

  void element(const Node &n, const Style &parent, const cairo_matrix_t &pm) {
    const std::string_view name = n.name;
    if (name == "title" || name == "desc" || name == "defs" || name == "marker" ||
        name == "linearGradient" || name == "radialGradient" || name == "pattern")
      return;  // not drawn where they stand
    Style st = parent;
    st.underline = st.strike = false;
    cairo_matrix_t m = pm;
    double opacity = 1;
    if (name == "g") {
      common(n, {}, st, m, opacity);
      group(opacity, [&] { children(n, st, m); });
      return;
    }
    if (name == "image") {
      common(n, {"x", "y", "width", "height", "preserveAspectRatio", "href"}, st, m, opacity);
      group(opacity, [&] { image(n, m); });
      return;
    }
    if (name == "svg") {  // a picture's crop: its frame as a viewport of its own size
      double x = 0, y = 0, w = 0, h = 0, vx = 1, vy = 1, vw = 0, vh = 0;
      for (uint32_t i = 0; i < n.attrs; ++i) {
        const Attr &a = t_.attrs[n.firstAttr + i];
        if (a.name == "x")
          x = Length(a.value);
        else if (a.name == "y")
          y = Length(a.value);
        else if (a.name == "width")
          w = Length(a.value);
        else if (a.name == "height")
          h = Length(a.value);
        else if (a.name == "viewBox") {
          Numbers v{a.value};
          vx = v.next(), vy = v.next(), vw = v.next(), vh = v.next();
          if (!v.done()) Refuse();
        } else {
          Refuse();
        }
      }
      if (vx != 0 || vy != 0 || vw != w || vh != h || !(w > 0) || !(h > 0)) Refuse();
      cairo_save(cr_);
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      cairo_rectangle(cr_, x, y, w, h);
      cairo_clip(cr_);
      cairo_matrix_translate(&m, x, y);
      children(n, st, m);
      cairo_restore(cr_);
      return;
    }
    if (name == "text") {
      common(n, {"x", "y"}, st, m, opacity);
      group(opacity, [&] { text(n, st, m); });
      return;
    }
    Ends ends;
    if (name == "rect") {
      common(n, {"x", "y", "width", "height", "rx", "ry"}, st, m, opacity);
      const double x = num(n, "x"), y = num(n, "y"), w = num(n, "width"), h = num(n, "height");
      const double rx = num(n, "rx"), ry = num(n, "ry");
      if (w < 0 || h < 0 || rx < 0 || ry < 0) Refuse();
      // rounded corners only as the pictures write them: both radii, equal,
      // within half of either side (librsvg's own fitting is not done here)
      if ((rx > 0 || ry > 0) && (rx != ry || rx > w / 2 || ry > h / 2)) Refuse();
      if (w == 0 || h == 0) return;
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      if (rx == 0) {
        cairo_rectangle(cr_, x, y, w, h);
      } else {
        // the outline from the top's start, clockwise, a quarter arc at each
        // corner, as librsvg draws it
        cairo_move_to(cr_, x + rx, y);
        cairo_line_to(cr_, x + w - rx, y);
        arc(x + w - rx, y, rx, ry, 0, false, true, x + w, y + ry);
        cairo_line_to(cr_, x + w, y + h - ry);
        arc(x + w, y + h - ry, rx, ry, 0, false, true, x + w - rx, y + h);
        cairo_line_to(cr_, x + rx, y + h);
        arc(x + rx, y + h, rx, ry, 0, false, true, x, y + h - ry);
        cairo_line_to(cr_, x, y + ry);
        arc(x, y + ry, rx, ry, 0, false, true, x + rx, y);
        cairo_close_path(cr_);
      }
    } else if (name == "ellipse") {
      common(n, {"cx", "cy", "rx", "ry"}, st, m, opacity);
      const double cx = num(n, "cx"), cy = num(n, "cy"), rx = num(n, "rx"), ry = num(n, "ry");
      if (rx < 0 || ry < 0) Refuse();
      if (rx == 0 || ry == 0) return;
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      // four quarter arcs, clockwise from the right, as librsvg draws it
      cairo_move_to(cr_, cx + rx, cy);
      arc(cx + rx, cy, rx, ry, 0, false, true, cx, cy + ry);
      arc(cx, cy + ry, rx, ry, 0, false, true, cx - rx, cy);
      arc(cx - rx, cy, rx, ry, 0, false, true, cx, cy - ry);
      arc(cx, cy - ry, rx, ry, 0, false, true, cx + rx, cy);
      cairo_close_path(cr_);
    } else if (name == "line") {
      common(n, {"x1", "y1", "x2", "y2"}, st, m, opacity);
      const double x1 = num(n, "x1"), y1 = num(n, "y1"), x2 = num(n, "x2"), y2 = num(n, "y2");
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      cairo_move_to(cr_, x1, y1);
      cairo_line_to(cr_, x2, y2);
      ends = {true, x1, y1, std::atan2(y2 - y1, x2 - x1), x2, y2, std::atan2(y2 - y1, x2 - x1)};
    } else if (name == "polyline" || name == "polygon") {
      common(n, {"points"}, st, m, opacity);
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      points(t_.attr(n, "points").value_or(""), name == "polygon", ends);
    } else if (name == "path") {
      common(n, {"d"}, st, m, opacity);
      cairo_set_matrix(cr_, &m);
      cairo_new_path(cr_);
      path(t_.attr(n, "d").value_or(""), ends);
    } else {
      Refuse();  // patterns and the rest
    }
    group(opacity, [&] { paintPath(st, m, ends); });
  }

  // Draws what `draw` draws at `opacity` as a whole.
  template <typename F>
  void group(double opacity, F draw) {
    if (opacity >= 1) return draw();
    cairo_push_group(cr_);
    draw();
    cairo_pop_group_to_source(cr_);
    cairo_identity_matrix(cr_);
    cairo_paint_with_alpha(cr_, opacity);
  }

  void points(std::string_view s, bool closed, Ends &ends) {
    Numbers n{s};
    double px = 0, py = 0;
    size_t count = 0;
    while (!n.done()) {
      const double x = n.next(), y = n.next();
      if (count == 0) {
        cairo_move_to(cr_, x, y);
        ends.x0 = x, ends.y0 = y;
      } else {
        cairo_line_to(cr_, x, y);
        if (count == 1) ends.a0 = std::atan2(y - py, x - px);
        ends.a1 = std::atan2(y - py, x - px);
      }
      px = x, py = y, ++count;
    }
    if (count < 2) {
      cairo_new_path(cr_);  // one point draws nothing
      return;
    }
    if (closed) cairo_close_path(cr_);
    ends.any = true, ends.x1 = px, ends.y1 = py;
  }

  // The SVG arc from the current point to (x, y), as cairo arcs.
  void arc(double x0, double y0, double rx, double ry, double phiDeg, bool large, bool sweep,
           double x, double y) {
    constexpr double kPi = 3.14159265358979323846;
    if (x0 == x && y0 == y) return;
    rx = std::fabs(rx), ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
      cairo_line_to(cr_, x, y);
      return;
    }
    const double phi = phiDeg * kPi / 180, c = std::cos(phi), s = std::sin(phi);
    const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
    const double x1 = c * dx + s * dy, y1 = -s * dx + c * dy;
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    if (lambda > 1) rx *= std::sqrt(lambda), ry *= std::sqrt(lambda);
    const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double k = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
    if (large == sweep) k = -k;
    const double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
    const double cx = c * cx1 - s * cy1 + (x0 + x) / 2, cy = s * cx1 + c * cy1 + (y0 + y) / 2;
    const double t0 = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double dt = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - t0;
    if (sweep && dt < 0) dt += 2 * kPi;
    if (!sweep && dt > 0) dt -= 2 * kPi;
    // cubic curves of at most a quarter turn each, as librsvg divides an arc
    const int parts = static_cast<int>(std::ceil(std::fabs(dt) / (kPi / 2 + 0.001)));
    auto at = [&](double ux, double uy, double &px, double &py) {
      px = cx + rx * c * ux - ry * s * uy;
      py = cy + rx * s * ux + ry * c * uy;
    };
    for (int i = 0; i < parts; ++i) {
      const double a0 = t0 + dt * i / parts, a1 = t0 + dt * (i + 1) / parts;
      const double k = 4.0 / 3 * std::tan((a1 - a0) / 4);
      double p1x, p1y, p2x, p2y, p3x, p3y;
      at(std::cos(a0) - k * std::sin(a0), std::sin(a0) + k * std::cos(a0), p1x, p1y);
      at(std::cos(a1) + k * std::sin(a1), std::sin(a1) - k * std::cos(a1), p2x, p2y);
      at(std::cos(a1), std::sin(a1), p3x, p3y);
      if (i == parts - 1) p3x = x, p3y = y;  // the end exactly where it was asked for
      cairo_curve_to(cr_, p1x, p1y, p2x, p2y, p3x, p3y);
    }
  }

  // Path data of the commands the renderer writes: absolute moves, lines,
  // cubic and quadratic curves, arcs and closes.
  void path(std::string_view d, Ends &ends) {
    Numbers n{d};
    double cx = 0, cy = 0, sx = 0, sy = 0;  // the current point, the subpath's start
    bool started = false, first = true;
    auto direction = [&](double fx, double fy, double tx, double ty, bool leaving) {
      if (fx == tx && fy == ty) return;
      const double a = std::atan2(ty - fy, tx - fx);
      if (leaving && first) ends.a0 = a, first = false;
      if (!leaving) ends.a1 = a;
    };
    while (!n.done()) {
      const char op = d[n.i];
      if (!std::isalpha(static_cast<unsigned char>(op))) Refuse();
      ++n.i;
      if (op != 'M' && op != 'Z' && !started) Refuse();
      switch (op) {
        case 'M':
          cx = sx = n.next(), cy = sy = n.next();
          cairo_move_to(cr_, cx, cy);
          if (!started) ends.x0 = cx, ends.y0 = cy;
          started = true;
          break;
        case 'L': {
          const double x = n.next(), y = n.next();
          direction(cx, cy, x, y, true);
          direction(cx, cy, x, y, false);
          cairo_line_to(cr_, x, y);
          cx = x, cy = y;
          break;
        }
        case 'C': {
          const double x1 = n.next(), y1 = n.next(), x2 = n.next(), y2 = n.next(), x = n.next(),
                       y = n.next();
          direction(cx, cy, x1 != cx || y1 != cy ? x1 : x2, x1 != cx || y1 != cy ? y1 : y2, true);
          direction(x2 != x || y2 != y ? x2 : x1, x2 != x || y2 != y ? y2 : y1, x, y, false);
          cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
          cx = x, cy = y;
          break;
        }
        case 'Q': {
          const double qx = n.next(), qy = n.next(), x = n.next(), y = n.next();
          direction(cx, cy, qx, qy, true);
          direction(qx, qy, x, y, false);
          cairo_curve_to(cr_, cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy),
                         x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
          cx = x, cy = y;
          break;
        }
        case 'A': {
          const double rx = n.next(), ry = n.next(), phi = n.next(), large = n.next(),
                       sweep = n.next(), x = n.next(), y = n.next();
          if ((large != 0 && large != 1) || (sweep != 0 && sweep != 1)) Refuse();
          arc(cx, cy, rx, ry, phi, large != 0, sweep != 0, x, y);
          arcs_ = true;  // arrowheads on arcs are not placed here
          cx = x, cy = y;
          break;
        }
        case 'Z':
          if (started) {
            direction(cx, cy, sx, sy, false);
            cairo_close_path(cr_);
            cx = sx, cy = sy;
          }
          break;
        default:
          Refuse();
      }
    }
    if (started) ends.any = true, ends.x1 = cx, ends.y1 = cy;
  }

  // A picture as the renderer writes it: a data URI of a PNG, JPEG or GIF,
  // stretched over its rectangle. A picture larger than the pixels the
  // renderer converts others to, or one that cannot be read whole, is left
  // to librsvg.
  void image(const Node &n, const cairo_matrix_t &m) {
    if (t_.attr(n, "preserveAspectRatio").value_or("") != "none") Refuse();
    const std::string_view href = t_.attr(n, "href").value_or("");
    constexpr std::string_view kPng = "data:image/png;base64,", kJpeg = "data:image/jpeg;base64,",
                               kGif = "data:image/gif;base64,";
    const double x = num(n, "x"), y = num(n, "y"), w = num(n, "width"), h = num(n, "height");
    if (w < 0 || h < 0) Refuse();
    if (w == 0 || h == 0) return;
    // the pixels its sides cover on the page, turned or not
    const double across = w * std::hypot(m.xx, m.yx), down = h * std::hypot(m.xy, m.yy);
    Decoded decoded = pictures_.find(href, across, down);
    if (!decoded.surface) {
      if (href.starts_with(kPng)) {
        decoded.surface = PngSurface(Base64(href.substr(kPng.size())));
        decoded.statedWidth =
            static_cast<uint64_t>(cairo_image_surface_get_width(decoded.surface.get()));
        decoded.statedHeight =
            static_cast<uint64_t>(cairo_image_surface_get_height(decoded.surface.get()));
      } else if (href.starts_with(kJpeg)) {
        decoded = PixbufSurface(Base64(href.substr(kJpeg.size())), "jpeg", across, down);
      } else if (href.starts_with(kGif)) {
        decoded = PixbufSurface(Base64(href.substr(kGif.size())), "gif", across, down);
      } else {
        Refuse();
      }
      pictures_.keep(href, decoded);
    }
    const SurfacePtr picture = std::move(decoded.surface);
    const uint64_t pw = static_cast<uint64_t>(cairo_image_surface_get_width(picture.get()));
    const uint64_t ph = static_cast<uint64_t>(cairo_image_surface_get_height(picture.get()));
    cairo_save(cr_);
    cairo_set_matrix(cr_, &m);
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, w / static_cast<double>(pw), h / static_cast<double>(ph));
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, static_cast<double>(pw), static_cast<double>(ph));
    cairo_clip(cr_);
    // its edge pixels carried to its border, not faded into what is below,
    // as librsvg draws a picture
    cairo_set_source_surface(cr_, picture.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

  void setSource(const Paint &p, double alpha) {
    if (p.kind == Paint::Kind::kColor) {
      cairo_set_source_rgba(cr_, p.color.r, p.color.g, p.color.b, alpha);
      return;
    }
    const auto it = ids_.find(p.id);
    if (it != ids_.end() && it->second->name == "pattern") return pattern(*it->second, alpha);
    gradient(p.id, alpha);
  }

  // A pattern (the renderer's hatches) as librsvg fills with one: its tile
  // drawn once into a picture of its own, as many pixels a side as the
  // tile's sides measure on the page, cut to whole pixels, its contents
  // scaled to fit them; that picture repeated over the shape through the
  // pattern's transform, sampled with cairo's best filter. `alpha` (the
  // fill's opacity) is the tile's contents'.
  void pattern(const Node &pat, double alpha) {
    if (patternDepth_ > 0) Refuse();  // the tile's own shapes fill with none
    double x = 0, y = 0, w = 0, h = 0;
    bool userSpace = false;
    cairo_matrix_t transform;
    cairo_matrix_init_identity(&transform);
    for (uint32_t i = 0; i < pat.attrs; ++i) {
      const Attr &a = t_.attrs[pat.firstAttr + i];
      if (a.name == "patternUnits") {
        if (a.value != "userSpaceOnUse") Refuse();
        userSpace = true;
      } else if (a.name == "x") {
        x = Length(a.value);
      } else if (a.name == "y") {
        y = Length(a.value);
      } else if (a.name == "width") {
        w = Length(a.value);
      } else if (a.name == "height") {
        h = Length(a.value);
      } else if (a.name == "patternTransform") {
        ApplyTransform(a.value, transform);
      } else if (a.name != "id") {
        Refuse();
      }
    }
    if (!userSpace || !(w > 0) || !(h > 0)) Refuse();
    cairo_matrix_t ctm, onPage;
    cairo_get_matrix(cr_, &ctm);
    cairo_matrix_multiply(&onPage, &transform, &ctm);
    const double across = std::hypot(onPage.xx, onPage.xy) * w;
    const double down = std::hypot(onPage.yx, onPage.yy) * h;
    if (!(across >= 1) || !(down >= 1)) Refuse();  // librsvg draws none
    if (across * down > static_cast<double>(kMaxImagePixels)) Refuse();
    const int pw = static_cast<int>(across), ph = static_cast<int>(down);
    const double sx = pw / w, sy = ph / h;
    SurfacePtr tile(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph), cairo_surface_destroy);
    if (cairo_surface_status(tile.get()) != CAIRO_STATUS_SUCCESS) throw std::bad_alloc();
    {
      std::unique_ptr<cairo_t, decltype(&cairo_destroy)> tcr(cairo_create(tile.get()),
                                                             cairo_destroy);
      cairo_matrix_t contents;
      cairo_matrix_init_scale(&contents, sx, sy);
      cairo_t *page = cr_;
      const bool arcs = arcs_;  // of the shape being filled
      cr_ = tcr.get();
      ++patternDepth_;
      group(alpha, [&] { children(pat, Style{}, contents); });
      --patternDepth_;
      cr_ = page;
      arcs_ = arcs;
      if (cairo_status(tcr.get()) != CAIRO_STATUS_SUCCESS) Refuse();
    }
    cairo_surface_flush(tile.get());
    // tile pixels from user space: the pattern's place and transform, then
    // its scale to whole pixels
    cairo_matrix_t place, coord, scale, toTile;
    cairo_matrix_init_translate(&place, x, y);
    cairo_matrix_multiply(&coord, &place, &transform);
    cairo_matrix_init_scale(&scale, 1 / sx, 1 / sy);
    cairo_matrix_multiply(&toTile, &scale, &coord);
    if (cairo_matrix_invert(&toTile) != CAIRO_STATUS_SUCCESS) Refuse();
    std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> source(
        cairo_pattern_create_for_surface(tile.get()), cairo_pattern_destroy);
    cairo_pattern_set_matrix(source.get(), &toTile);
    cairo_pattern_set_extend(source.get(), CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source.get(), CAIRO_FILTER_BEST);
    cairo_set_source(cr_, source.get());
  }

  // A gradient fill over the path's box (the gradients' default units).
  void gradient(std::string_view id, double alpha) {
    const auto it = ids_.find(id);
    if (it == ids_.end()) Refuse();
    const Node &g = *it->second;
    const bool linear = g.name == "linearGradient";
    if (!linear && g.name != "radialGradient") Refuse();
    double x0, y0, x1, y1;
    cairo_path_extents(cr_, &x0, &y0, &x1, &y1);
    if (!(x1 > x0) || !(y1 > y0)) Refuse();
    auto frac = [&](std::string_view name, double fallback) {
      const auto v = t_.attr(g, name);
      if (!v) return fallback;
      if (v->ends_with("%")) return Number(v->substr(0, v->size() - 1)) / 100;
      return Number(*v);
    };
    for (uint32_t i = 0; i < g.attrs; ++i) {
      const std::string_view a = t_.attrs[g.firstAttr + i].name;
      const bool known = a == "id" || (linear ? a == "x1" || a == "y1" || a == "x2" || a == "y2"
                                              : a == "cx" || a == "cy" || a == "r");
      if (!known) Refuse();
    }
    cairo_pattern_t *pat =
        linear ? cairo_pattern_create_linear(frac("x1", 0), frac("y1", 0), frac("x2", 1),
                                             frac("y2", 0))
               : cairo_pattern_create_radial(frac("cx", 0.5), frac("cy", 0.5), 0, frac("cx", 0.5),
                                             frac("cy", 0.5), frac("r", 0.5));
    std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)> owner(pat,
                                                                             cairo_pattern_destroy);
    double last = 0;
    for (int32_t c = g.firstChild; c >= 0; c = t_.nodes[static_cast<size_t>(c)].next) {
      const Node &stop = t_.nodes[static_cast<size_t>(c)];
      if (stop.name.empty()) continue;
      if (stop.name != "stop" || stop.attrs != 2) Refuse();
      const auto offset = t_.attr(stop, "offset"), color = t_.attr(stop, "stop-color");
      if (!offset || !color) Refuse();
      double o = offset->ends_with("%") ? Number(offset->substr(0, offset->size() - 1)) / 100
                                        : Number(*offset);
      o = std::max(last, std::clamp(o, 0.0, 1.0));  // each stop at or after the one before
      last = o;
      const Rgb rgb = ColorOf(*color);
      cairo_pattern_add_color_stop_rgba(pat, o, rgb.r, rgb.g, rgb.b, alpha);
    }
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    // pattern space is the box's unit square
    cairo_matrix_t box;
    cairo_matrix_init(&box, x1 - x0, 0, 0, y1 - y0, x0, y0);
    if (cairo_matrix_invert(&box) != CAIRO_STATUS_SUCCESS) Refuse();
    cairo_pattern_set_matrix(pat, &box);
    cairo_set_source(cr_, pat);
  }

  void paintPath(const Style &st, const cairo_matrix_t &m, const Ends &ends) {
    const bool markers = !st.markerStart.empty() || !st.markerEnd.empty();
    if (markers && arcs_) Refuse();
    if (st.fill.kind != Paint::Kind::kNone) {
      setSource(st.fill, st.fillOpacity);
      cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
      cairo_fill_preserve(cr_);
    }
    if (st.stroke.kind != Paint::Kind::kNone && st.strokeWidth > 0) {
      if (st.stroke.kind != Paint::Kind::kColor) Refuse();
      setSource(st.stroke, st.strokeOpacity);
      cairo_set_line_width(cr_, st.strokeWidth);
      cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr_, 4);
      double sum = 0;
      bool negative = false;
      for (double d : st.dashes) sum += d, negative = negative || d < 0;
      if (!st.dashes.empty() && sum > 0 && !negative)
        cairo_set_dash(cr_, st.dashes.data(), static_cast<int>(st.dashes.size()), 0);
      else
        cairo_set_dash(cr_, nullptr, 0, 0);
      cairo_stroke_preserve(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
    }
    cairo_new_path(cr_);
    arcs_ = false;
    if (!markers) return;
    if (!ends.any) Refuse();
    if (!st.markerStart.empty()) marker(st.markerStart, ends.x0, ends.y0, ends.a0, m);
    if (!st.markerEnd.empty()) marker(st.markerEnd, ends.x1, ends.y1, ends.a1, m);
  }

  // An arrowhead: the marker's contents laid along the line at its end.
  void marker(std::string_view id, double x, double y, double angle, const cairo_matrix_t &m) {
    const auto it = ids_.find(id);
    if (it == ids_.end()) Refuse();
    const Node &mk = *it->second;
    if (mk.name != "marker") Refuse();
    double refX = 0, refY = 0;
    for (uint32_t i = 0; i < mk.attrs; ++i) {
      const Attr &a = t_.attrs[mk.firstAttr + i];
      if (a.name == "refX")
        refX = Length(a.value);
      else if (a.name == "refY")
        refY = Length(a.value);
      else if (a.name == "markerUnits") {
        if (a.value != "userSpaceOnUse") Refuse();
      } else if (a.name == "orient") {
        if (a.value != "auto") Refuse();
      } else if (a.name == "overflow") {
        if (a.value != "visible") Refuse();
      } else if (a.name != "id" && a.name != "markerWidth" && a.name != "markerHeight") {
        Refuse();
      }
    }
    if (!t_.attr(mk, "overflow")) Refuse();  // clipped to its box otherwise
    cairo_matrix_t at = m;
    cairo_matrix_translate(&at, x, y);
    cairo_matrix_rotate(&at, angle);
    cairo_matrix_translate(&at, -refX, -refY);
    ++markerDepth_;
    if (markerDepth_ > 1) Refuse();  // a marker's own paths carry none
    children(mk, Style{}, at);
    --markerDepth_;
  }

  // --- text

  struct Piece {
    std::string text;
    Style st;
  };
  struct Chunk {
    double x = 0, y = 0;
    Style::Anchor anchor = Style::Anchor::kStart;
    std::vector<Piece> pieces;
  };

  // The text's characters as SVG hands them to layout: line ends and tabs
  // as spaces, and without xml:space="preserve" the spaces run together.
  static std::string Spaces(std::string s, bool preserve, bool &lastSpace) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
      if (c == '\n' || c == '\r') {
        if (preserve) out += ' ';
        continue;
      }
      if (c == '\t') c = ' ';
      if (!preserve && c == ' ') {
        if (lastSpace) continue;
        lastSpace = true;
      } else {
        lastSpace = false;
      }
      out += c;
    }
    return out;
  }

  void text(const Node &n, const Style &st, const cairo_matrix_t &m) {
    std::vector<Chunk> chunks;
    Chunk first;
    first.x = num(n, "x"), first.y = num(n, "y"), first.anchor = st.anchor;
    chunks.push_back(std::move(first));
    bool lastSpace = true;  // leading white space goes when it is not kept
    for (int32_t c = n.firstChild; c >= 0; c = t_.nodes[static_cast<size_t>(c)].next) {
      const Node &child = t_.nodes[static_cast<size_t>(c)];
      if (child.name.empty()) {
        chunks.back().pieces.push_back({Spaces(Unescape(child.text), st.preserve, lastSpace), st});
        continue;
      }
      if (child.name != "tspan") Refuse();
      Style ts = st;
      ts.underline = ts.strike = false;
      std::optional<double> x, y;
      for (uint32_t i = 0; i < child.attrs; ++i) {
        const Attr &a = t_.attrs[child.firstAttr + i];
        if (styleAttr(a, ts)) continue;
        if (a.name == "x")
          x = Length(a.value);
        else if (a.name == "y")
          y = Length(a.value);
        else if (a.name != "class")
          Refuse();
      }
      if (!ts.markerStart.empty() || !ts.markerEnd.empty()) Refuse();
      if (x || y) {
        Chunk k;
        k.x = x.value_or(0), k.y = y.value_or(chunks.back().y), k.anchor = ts.anchor;
        if (!x) Refuse();  // a chunk that goes on from the last one's end
        chunks.push_back(std::move(k));
      }
      for (int32_t g = child.firstChild; g >= 0; g = t_.nodes[static_cast<size_t>(g)].next) {
        const Node &piece = t_.nodes[static_cast<size_t>(g)];
        if (!piece.name.empty()) Refuse();  // tspans within tspans
        chunks.back().pieces.push_back({Spaces(Unescape(piece.text), ts.preserve, lastSpace), ts});
      }
    }
    if (!st.preserve && !chunks.empty()) {
      // trailing white space of the whole text goes too
      for (auto k = chunks.rbegin(); k != chunks.rend(); ++k) {
        bool done = false;
        for (auto p = k->pieces.rbegin(); p != k->pieces.rend() && !done; ++p) {
          while (!p->text.empty() && p->text.back() == ' ') p->text.pop_back();
          done = !p->text.empty();
        }
        if (done) break;
      }
    }
    cairo_set_matrix(cr_, &m);
    for (const Chunk &k : chunks) chunk(k);
  }

  struct Run {
    cairo_scaled_font_t *font = nullptr;  // cairo's, borrowed for the chunk
    const Face *face = nullptr;
    std::vector<cairo_glyph_t> glyphs;
    double x = 0, advance = 0;
  };

  void chunk(const Chunk &k) {
    std::vector<Run> runs;
    double width = 0;
    for (const Piece &p : k.pieces) {
      if (p.text.empty()) continue;
      if (p.st.fill.kind == Paint::Kind::kUrl || p.st.stroke.kind != Paint::Kind::kNone) Refuse();
      const Face &face = fonts_.find(p.st.family, p.st.bold, p.st.italic);
      // every character in the face: librsvg would take a missing one from
      // another font
      for (size_t i = 0; i < p.text.size();) {
        const Utf8Char d = DecodeUtf8(p.text, i);
        if (!d.ok) Refuse();
        const uint32_t cp = d.cp;
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) Refuse();
        if (cp != ' ' && !FcCharSetHasChar(face.chars, cp)) Refuse();
        i += d.size;
      }
      cairo_set_font_face(cr_, face.face);
      cairo_set_font_size(cr_, p.st.fontSize);
      cairo_set_font_options(cr_, options());
      Run r;
      r.font = cairo_get_scaled_font(cr_);
      r.face = &face;
      r.x = width;
      shape(face, p.text, p.st.fontSize, r);
      width += r.advance;
      cairo_scaled_font_reference(r.font);
      runs.push_back(std::move(r));
    }
    const double shift = k.anchor == Style::Anchor::kMiddle ? -width / 2
                         : k.anchor == Style::Anchor::kEnd  ? -width
                                                            : 0;
    size_t i = 0;
    for (const Piece &p : k.pieces) {
      if (p.text.empty()) continue;
      Run &r = runs[i++];
      if (p.st.fill.kind == Paint::Kind::kColor) {
        for (cairo_glyph_t &g : r.glyphs) g.x += k.x + shift, g.y += k.y;
        cairo_set_source_rgba(cr_, p.st.fill.color.r, p.st.fill.color.g, p.st.fill.color.b,
                              p.st.fillOpacity);
        if (p.st.underline || p.st.strike) {
          decorated(r, p.st, k.x + shift + r.x, k.y);
          continue;
        }
        cairo_matrix_t m;
        cairo_get_matrix(cr_, &m);
        const double size = p.st.fontSize * m.xx;
        if (m.xy == 0 && m.yx == 0 && m.xx == m.yy && size > 0 && size <= kMaxMaskedSize) {
          masked(r, m, size);
          continue;
        }
        // as outlines filled, where they fall between pixels, as librsvg
        // draws text (cairo's own glyph drawing puts each on a whole pixel)
        cairo_set_scaled_font(cr_, r.font);
        cairo_new_path(cr_);
        cairo_glyph_path(cr_, r.glyphs.data(), static_cast<int>(r.glyphs.size()));
        cairo_fill(cr_);
      }
    }
    for (Run &r : runs) cairo_scaled_font_destroy(r.font);
  }

  // A run with lines under or through it, as librsvg has Pango lay out a
  // decorated span: the glyphs' outlines and the lines' rectangles in one
  // path, filled by the nonzero rule, so that where a glyph's stroke
  // crosses a line the two cancel out as they do there. The line under
  // spans the run from the nearer left of its ink and its advance, as wide
  // as the wider of the two; the line through spans its ink alone. They lie
  // where the font's metrics say (Pango's defaults where they say nothing),
  // from the run's baseline `y`. `x` is where the run starts.
  void decorated(const Run &r, const Style &st, double x, double y) {
    cairo_set_scaled_font(cr_, r.font);
    cairo_new_path(cr_);
    const int count = static_cast<int>(r.glyphs.size());
    cairo_glyph_path(cr_, r.glyphs.data(), count);
    cairo_text_extents_t ink{};
    cairo_scaled_font_glyph_extents(r.font, r.glyphs.data(), count, &ink);
    const bool inked = ink.width > 0 && ink.height > 0;
    // (the ink's bearing is from the first glyph's origin, the run's start)
    const double left = x + std::min(inked ? ink.x_bearing : 0.0, 0.0);
    const double width = std::max(inked ? ink.width : 0.0, r.advance);
    const double k = st.fontSize / r.face->unitsPerEm;
    auto metric = [&](hb_ot_metrics_tag_t tag, double fallback) {
      hb_position_t v = 0;
      return hb_ot_metrics_get_position(r.face->shaper, tag, &v) && v != 0 ? v * k : fallback;
    };
    if (st.underline) {
      const double position = metric(HB_OT_METRICS_TAG_UNDERLINE_OFFSET, -1);
      cairo_rectangle(cr_, left, y - position, width, metric(HB_OT_METRICS_TAG_UNDERLINE_SIZE, 1));
    }
    if (st.strike && inked) {
      hb_font_extents_t extents{};
      hb_font_get_h_extents(r.face->shaper, &extents);
      const double position = metric(HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, extents.ascender * k / 2);
      cairo_rectangle(cr_, x + ink.x_bearing, y - position, ink.width,
                      metric(HB_OT_METRICS_TAG_STRIKEOUT_SIZE, 1));
    }
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr_);
  }

  // A run's glyphs laid down from their masks, in device space (`m` the
  // user space's matrix, a scale and a shift only).
  void masked(const Run &r, const cairo_matrix_t &m, double size) {
    cairo_identity_matrix(cr_);
    for (const cairo_glyph_t &g : r.glyphs) {
      const double dx = m.xx * g.x + m.x0, dy = m.yy * g.y + m.y0;
      if (!(std::fabs(dx) < 1e6) || !(std::fabs(dy) < 1e6)) continue;  // far off the picture
      double ix = std::floor(dx), iy = std::floor(dy);
      int px = static_cast<int>(std::lround((dx - ix) * kPhases));
      int py = static_cast<int>(std::lround((dy - iy) * kPhases));
      if (px == kPhases) px = 0, ix += 1;
      if (py == kPhases) py = 0, iy += 1;
      const GlyphMasks::Mask &mask = masks_.get(r.face->face, options(), size, g.index, px, py);
      if (mask.surface) cairo_mask_surface(cr_, mask.surface, ix + mask.left, iy + mask.top);
    }
    cairo_set_matrix(cr_, &m);
  }

  // The glyphs of `text` in `face` at `size`, from the run's start (r.x).
  void shape(const Face &face, const std::string &text, double size, Run &r) {
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                      hb_buffer_destroy);
    hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                       static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer.get());
    if (hb_buffer_get_direction(buffer.get()) != HB_DIRECTION_LTR) Refuse();
    hb_shape(face.shaper, buffer.get(), nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t *info = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t *pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    if (!hb_buffer_allocation_successful(buffer.get())) throw std::bad_alloc();
    const double k = size / face.unitsPerEm;
    double x = r.x;
    r.glyphs.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      r.glyphs.push_back({info[i].codepoint, x + pos[i].x_offset * k, -pos[i].y_offset * k});
      x += pos[i].x_advance * k;
    }
    r.advance = x - r.x;
  }

  // Outlines smoothed in grey, neither they nor their advances fitted to
  // the pixel grid (the text keeps its width at every size).
  const cairo_font_options_t *options() {
    if (!options_) {
      options_.reset(cairo_font_options_create());
      cairo_font_options_set_antialias(options_.get(), CAIRO_ANTIALIAS_GRAY);
      cairo_font_options_set_hint_style(options_.get(), CAIRO_HINT_STYLE_NONE);
      cairo_font_options_set_hint_metrics(options_.get(), CAIRO_HINT_METRICS_OFF);
    }
    return options_.get();
  }

  const Tree &t_;
  cairo_t *cr_;
  Fonts &fonts_;
  GlyphMasks &masks_;
  DecodedPictures &pictures_;
  std::map<std::string_view, const Node *> ids_;
  bool arcs_ = false;
  int markerDepth_ = 0;
  int patternDepth_ = 0;
  std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options_{
      nullptr, cairo_font_options_destroy};
};

class CairoPaint final : public PaintBackend {
 public:
  bool svgToPng(std::string_view svg, uint32_t width, uint32_t height,
                std::string &png) const override {
    // a thread's pictures of one size are drawn on one surface, painted
    // white each time: the pages of a deck touch its memory in once
    thread_local Surface kept(nullptr, cairo_surface_destroy);
    Surface surface(nullptr, cairo_surface_destroy);
    if (kept && cairo_image_surface_get_width(kept.get()) == static_cast<int>(width) &&
        cairo_image_surface_get_height(kept.get()) == static_cast<int>(height))
      surface = std::move(kept);
    else
      surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                               static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("no memory for a picture of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels");
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()),
                                                          cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    try {
      const Tree tree = Parse(svg);
      // a thread's masks and decoded pictures serve every picture it draws
      thread_local GlyphMasks masks;
      thread_local DecodedPictures pictures;
      Painter(tree, cr.get(), fonts_, masks, pictures).picture(width, height);
    } catch (const Refused &) {
      return false;
    }
    // what cairo could not draw (a size past its fixed-point range, say)
    // librsvg is left to judge
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    cr.reset();
    cairo_surface_flush(surface.get());
    png = WritePng(cairo_image_surface_get_data(surface.get()), static_cast<int>(width),
                   static_cast<int>(height), cairo_image_surface_get_stride(surface.get()));
    cairo_surface_mark_dirty(surface.get());  // the PNG's rows were made over it
    if (static_cast<uint64_t>(width) * height <= kKeptSurfacePixels) kept = std::move(surface);
    return true;
  }

 private:
  using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
  // Surfaces larger than this (8 MiB) are let go after their picture.
  static constexpr uint64_t kKeptSurfacePixels = uint64_t{1} << 21;

  mutable Fonts fonts_;
};

}  // namespace
}  // namespace sddhost

extern "C" __attribute__((visibility("default"))) const sddhost::PaintBackend *
sddconv_paint_backend() {
  static const sddhost::CairoPaint backend;
  return &backend;
}
