// SPDX-License-Identifier: Apache-2.0
// The short way to a PNG (libsddconv-paint.so, cairo alone) against the
// raster module's (librsvg): pictures of the kinds the SVG renderer writes
// come out of both alike, pixel for pixel within the smoothing of edges; what
// the short way does not draw it refuses, and SvgToPng then still makes the
// picture through librsvg.
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sddconv/raster.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "paint_backend.h"
#include "png_read.h"
#include "png_write.h"
#include "raster_backend.h"
#include "testing/picture_builder.h"

namespace {

using Decoded = PngPixels;  // RGB

// Decoding to RGB gives three bytes a pixel with no alpha and no row padding, which the tests
// below rely on when they index a pixel as 3 * (y * width + x).
Decoded Decode(const std::string &png) { return ReadPng(png, PNG_FORMAT_RGB); }

// Opens a module from the build's module directory, looks up its entry function by name and calls
// it for the backend's table of functions. The module is not closed again, so the returned pointer
// and the functions behind it stay usable for the rest of the process. Null means that the file
// did not load, that it has no such entry, or that the entry itself gave null.
template <typename Backend>
const Backend *Load(const char *file, const char *entry) {
  // RTLD_NOW makes a symbol that cannot be resolved fail here, not in the middle of a drawing;
  // RTLD_LOCAL keeps one module's symbols from being used to resolve those of the other.
  void *module = dlopen((std::string(SDD_MODULE_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return nullptr;
  // dlsym gives an untyped address. The cast must agree with the entry's real signature, no
  // arguments and a pointer to a constant backend, since nothing checks it at build or at load.
  auto get = reinterpret_cast<const Backend *(*)()>(dlsym(module, entry));
  return get ? get() : nullptr;
}

// Both ways to a PNG, loaded afresh for each test. Opening a module that is already loaded only
// counts one more reference to it, so state that the module keeps per thread can outlast a test.
// Tests that need a clean start therefore draw on a thread of their own.
class PngPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    paint = Load<sddhost::PaintBackend>(sddhost::kPaintModule, sddhost::kPaintEntry);
    raster = Load<sddhost::RasterBackend>(sddhost::kRasterModule, sddhost::kRasterEntry);
    // A fatal assertion in SetUp keeps the test body from running, so the tests may use both
    // pointers without checking them.
    ASSERT_NE(paint, nullptr) << dlerror();
    ASSERT_NE(raster, nullptr) << dlerror();
  }
  const sddhost::PaintBackend *paint = nullptr;
  const sddhost::RasterBackend *raster = nullptr;
};

// Wraps a fragment as a whole document on a white page of 28000 x 21000 units, 100 units to the
// millimetre and 4:3. At 400 x 300 pixels a unit is thus 1/70 of a pixel. The fragment goes in as
// it stands, so an unclosed tag in it leaves the whole document badly formed, which some of the
// refusal cases use.
std::string Page(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 28000 21000\" width=\"280mm\" "
         "height=\"210mm\">\n<title>t &#x2014; 1</title>\n<rect class=\"page\" x=\"0\" y=\"0\" "
         "width=\"28000\" height=\"21000\" fill=\"white\"/>\n" +
         body + "</svg>\n";
}

// The attribute's value is in double quotes, so the quotes around a family name are written as
// entities: a reader has to unescape the value before it splits the list. The families are tried
// in order, so a machine without the first falls to the next.
const char *const kSerif =
    "font-family=\"&apos;Times New Roman&apos;, &apos;Liberation Serif&apos;, serif\"";
const char *const kSans =
    "font-family=\"&apos;Arial&apos;, &apos;Liberation Sans&apos;, sans-serif\"";

// One picture to draw. The body is only the inside of a page and needs Page() around it; the name
// goes into the failure trace.
struct Case {
  const char *name;
  std::string body;
};

// Standard base64 with padding, for the data URIs. Empty input gives an empty string.
std::string Base64(const std::string &in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    // The last group may have one or two bytes. Missing ones count as zero bits, so v holds 24
    // bits for every group.
    const size_t n = std::min<size_t>(3, in.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k)
      v = v << 8 | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
    // n bytes fill n + 1 digits and the rest is padding. For the single byte "M" (0x4D), v is
    // 0x4D0000: the digits are 19 and 16, "T" and "Q", and k = 2 and 3 are past n, which gives
    // "TQ==".
    for (size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
  }
  return out;
}

// A PNG of 24 x 16 pixels: four coloured quarters with a diagonal, so that a
// picture turned, mirrored or cut shows it.
std::string PicturePng() {
  constexpr int w = 24, h = 16;
  std::vector<unsigned char> px(4 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The two comparisons agree in the upper left and lower right quarters, which become red;
      // the other two become blue. Half a turn alone would leave the quarters as they are, so the
      // diagonal is needed to tell it.
      uint32_t c = (x < w / 2) == (y < h / 2) ? 0xD02020 : 0x2040C0;
      // The diagonal starts at the upper left corner and meets the bottom edge at x = 15, well
      // short of the right edge at 23, so it looks different after a mirroring or a half turn.
      if (x == y) c = 0x000000;
      // The colour is copied as a whole word in the machine's own byte order, the form of cairo's
      // RGB24 pixels that the writer takes. memcpy keeps this valid whatever the alignment of the
      // byte buffer.
      std::memcpy(px.data() + 4 * (y * w + x), &c, 4);
    }
  // The stride is 4 * 24 = 96 bytes, with no padding. The writer may use the pixels up, which does
  // no harm to a local buffer.
  return sddhost::WritePngWhole(px.data(), w, h, 4 * w);
}

// The samples come as byte vectors; as strings they can be searched, cut and patched by offset.
std::string AsString(const sddtest::Bytes &b) { return std::string(b.begin(), b.end()); }

// The test support's GIF (4 x 2, no transparency) as a GIF89a whose first
// colour is transparent: a graphic control extension before its image.
std::string TransparentGif() {
  std::string gif = AsString(sddtest::SampleGif());
  // Both signatures are six bytes long, so every offset after this one stays as it was.
  gif.replace(0, 6, "GIF89a");
  // The search starts at 13 + 24 = 37, past the colour table, so that a colour byte which happens
  // to equal the separator is not taken for the start of the image.
  const size_t image = gif.find('\x2c', 13 + 3 * 8);  // after the header and 8 colours
  // The length of 8 has to be given: the bytes contain zeros, and a string made from the literal
  // alone would end after the first four.
  gif.insert(image, std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
  return gif;
}

// The bodies that the short way must draw, shared by the comparison with librsvg and by the test
// of what a thread carries from one picture to the next. A new entry is held to both. Ids such as
// g1 and h1 recur between entries without clashing, since each body becomes a document of its own.
std::vector<Case> DrawnCases() {
  // Held as std::string so that they can be joined with the literals by +, which two character
  // pointers do not allow.
  const std::string serif = kSerif, sans = kSans;
  const std::string png = "data:image/png;base64," + Base64(PicturePng());
  const std::string jpeg = "data:image/jpeg;base64," + Base64(AsString(sddtest::SampleJpeg()));
  const std::string gif = "data:image/gif;base64," + Base64(AsString(sddtest::SampleGif()));
  // The same GIF with its first colour clear is laid over a filled rectangle, so that a renderer
  // which ignores the transparency shows the wrong colour there instead of the rectangle's.
  const std::string clearGif = "data:image/gif;base64," + Base64(TransparentGif());
  // Markers, patterns and gradients stand in a defs block after the shapes that use them, so a
  // reference has to be resolved to something further on in the document. The mirrored pictures
  // use x' = 30000 - x, which takes 12000..18000 onto itself the other way round. The pictures in
  // a nested svg run from -2000 to 10000 across a window of 0 to 8000, so both sides are cut.
  return {
      {"shapes, strokes, dashes and arrowheads",
       "<g class=\"frame\" data-flags=\"2048\" data-kind=\"3\">\n"
       "<rect class=\"shadow\" x=\"2100\" y=\"2100\" width=\"8000\" height=\"5000\" "
       "fill=\"#808080\" "
       "stroke=\"none\" opacity=\"0.5\" transform=\"translate(300 300)\"/>\n"
       "<rect class=\"shape\" x=\"2000\" y=\"2000\" width=\"8000\" height=\"5000\" "
       "fill=\"#99CCFF\" "
       "stroke=\"#000000\" stroke-width=\"28\"/>\n"
       "<ellipse class=\"shape\" cx=\"16000\" cy=\"5000\" rx=\"4000\" ry=\"2500\" fill=\"#FF0000\" "
       "fill-opacity=\"0.6\" stroke=\"#0000FF\" stroke-width=\"200\" stroke-opacity=\"0.8\"/>\n"
       "<polygon class=\"shape\" points=\"21000,2000 26000,3000 24000,7000\" fill=\"#00AA00\" "
       "stroke=\"none\"/>\n"
       "<polyline class=\"shape\" points=\"2000,9000 6000,12000 9000,9500\" fill=\"none\" "
       "stroke=\"#333\" stroke-width=\"150\" stroke-dasharray=\"600 300 150 300\"/>\n"
       "<path class=\"shape\" d=\"M 11000 9000 C 13000 7000 15000 13000 17000 9000 Q 19000 6000 "
       "21000 9000 L 21000 12000 Z\" fill=\"#FFCC00\" stroke=\"#000000\" stroke-width=\"60\"/>\n"
       "<line class=\"shape\" x1=\"2000\" y1=\"15000\" x2=\"12000\" y2=\"18000\" fill=\"none\" "
       "stroke=\"#000000\" stroke-width=\"60\" marker-start=\"url(#m1)\" "
       "marker-end=\"url(#m2)\"/>\n"
       "<path class=\"shape\" d=\"M 14000 15000 L 18000 19000 L 22000 15000\" fill=\"none\" "
       "stroke=\"#AA0000\" stroke-width=\"80\" marker-end=\"url(#m3)\"/>\n"
       "</g>\n<defs>\n"
       "<marker id=\"m1\" markerUnits=\"userSpaceOnUse\" markerWidth=\"600\" markerHeight=\"400\" "
       "refX=\"0\" refY=\"200\" orient=\"auto\" overflow=\"visible\"><path d=\"M 600 0 L 0 200 L "
       "600 400 Z\" fill=\"#000000\"/></marker>\n"
       "<marker id=\"m2\" markerUnits=\"userSpaceOnUse\" markerWidth=\"600\" markerHeight=\"400\" "
       "refX=\"600\" refY=\"200\" orient=\"auto\" overflow=\"visible\"><path d=\"M 0 0 L 600 200 L "
       "0 400 Z\" fill=\"#000000\"/></marker>\n"
       "<marker id=\"m3\" markerUnits=\"userSpaceOnUse\" markerWidth=\"500\" markerHeight=\"500\" "
       "refX=\"250\" refY=\"250\" orient=\"auto\" overflow=\"visible\"><path d=\"M 0 0 L 500 250 L "
       "0 500 Z\" fill=\"#AA0000\"/></marker>\n</defs>\n"},
      {"arcs, sectors and turned shapes",
       "<path class=\"shape\" d=\"M 17500.4 9499.1 A 9900 10239.5 0 0 0 3499.6 9499.1\" "
       "fill=\"none\" stroke=\"#000000\" stroke-width=\"29.7\"/>\n"
       "<path class=\"shape\" d=\"M 20000 14000 L 24000 14000 A 4000 3000 0 1 0 20000 11000 Z\" "
       "fill=\"#3366CC\" stroke=\"#000000\" stroke-width=\"40\"/>\n"
       "<g class=\"turn\" transform=\"rotate(-30 5000 14000) translate(5000 14000) skewX(-10) "
       "translate(-5000 -14000)\">\n<rect class=\"shape\" x=\"5000\" y=\"14000\" width=\"6000\" "
       "height=\"3000\" fill=\"#CC3366\" stroke=\"none\"/>\n</g>\n"},
      {"text: fonts, anchors, looks and shadows",
       "<g class=\"frame\" data-flags=\"256\" data-kind=\"16\">\n<text " + sans +
           " font-size=\"1552\" fill=\"#000000\" text-anchor=\"middle\" "
           "xml:space=\"preserve\"><tspan x=\"14000\" y=\"2580.9\">Conclusion: AVAT &amp; "
           "Wichern</tspan></text>\n"
           "<text " +
           serif +
           " font-size=\"1128\" fill=\"#000000\" transform=\"translate(46 46)\" "
           "xml:space=\"preserve\"><tspan x=\"3276\" y=\"7755.5\">Einladung</tspan><tspan "
           "fill=\"#C0C0C0\"> zum</tspan><tspan x=\"3276\" "
           "y=\"9004.7\">Marsupilamis</tspan></text>\n"
           "<text " +
           serif +
           " font-size=\"1128\" fill=\"#0000FF\" xml:space=\"preserve\"><tspan x=\"3276\" "
           "y=\"7755.5\">Einladung</tspan><tspan fill=\"#00008B\" font-weight=\"bold\"> "
           "zum</tspan><tspan x=\"3276\" y=\"9004.7\" font-style=\"italic\">Marsupilamis "
           "f&#252;r M&#xE4;rz</tspan></text>\n"
           "<text " +
           sans +
           " font-size=\"635\" fill=\"#000000\" text-anchor=\"end\" xml:space=\"preserve\"><tspan "
           "x=\"26000\" y=\"12000\">right, and</tspan><tspan text-decoration=\"none\"> "
           "on</tspan><tspan x=\"26000\" y=\"13000\" font-weight=\"bold\" "
           "font-style=\"italic\">bold italic, right</tspan></text>\n"
           "<text class=\"bullet\" x=\"1500\" y=\"16000\" " +
           sans +
           " font-size=\"635\" fill=\"#000000\">&#x2022;</text>\n"
           "<text " +
           sans +
           " font-size=\"635\" fill=\"none\" xml:space=\"preserve\"><tspan x=\"2000\" "
           "y=\"17000\">not shown</tspan></text>\n</g>\n"},
      {"pictures: stretched, mirrored and cut",
       "<image class=\"picture\" x=\"1000\" y=\"1000\" width=\"9000\" height=\"6000\" "
       "preserveAspectRatio=\"none\" href=\"" +
           png +
           "\"/>\n"
           "<image class=\"picture\" x=\"12000\" y=\"1000\" width=\"6000\" height=\"9000\" "
           "preserveAspectRatio=\"none\" transform=\"matrix(-1 0 0 1 30000 0)\" href=\"" +
           png +
           "\"/>\n<svg x=\"2000\" y=\"12000\" width=\"8000\" height=\"5000\" viewBox=\"0 0 8000 "
           "5000\"><image class=\"picture\" x=\"-2000\" y=\"-1000\" width=\"12000\" "
           "height=\"8000\" preserveAspectRatio=\"none\" href=\"" +
           png +
           "\"/></svg>\n"
           "<g class=\"turn\" transform=\"rotate(-20 20000 15000)\"><image class=\"picture\" "
           "x=\"18000\" y=\"13000\" width=\"5000\" height=\"3000\" preserveAspectRatio=\"none\" "
           "href=\"" +
           png + "\"/></g>\n"},
      {"JPEG and GIF pictures, one with a transparent colour over a shape",
       "<rect class=\"shape\" x=\"14000\" y=\"11000\" width=\"12000\" height=\"8000\" "
       "fill=\"#FFCC00\" stroke=\"none\"/>\n"
       "<image class=\"picture\" x=\"1000\" y=\"1000\" width=\"9000\" height=\"6000\" "
       "preserveAspectRatio=\"none\" href=\"" +
           jpeg +
           "\"/>\n"
           "<image class=\"picture\" x=\"12000\" y=\"1000\" width=\"6000\" height=\"9000\" "
           "preserveAspectRatio=\"none\" transform=\"matrix(-1 0 0 1 30000 0)\" href=\"" +
           jpeg +
           "\"/>\n<svg x=\"2000\" y=\"12000\" width=\"8000\" height=\"5000\" viewBox=\"0 0 8000 "
           "5000\"><image class=\"picture\" x=\"-2000\" y=\"-1000\" width=\"12000\" "
           "height=\"8000\" preserveAspectRatio=\"none\" href=\"" +
           gif +
           "\"/></svg>\n"
           "<g class=\"turn\" transform=\"rotate(-20 20000 15000)\"><image class=\"picture\" "
           "x=\"15000\" y=\"12000\" width=\"10000\" height=\"6000\" preserveAspectRatio=\"none\" "
           "href=\"" +
           clearGif + "\"/></g>\n"},
      {"text under and through lines: a span's own, the text's own characters', "
       "across glyphs' strokes, at each anchor, see-through, turned",
       "<text " + sans +
           " font-size=\"1552\" fill=\"#000000\" text-decoration=\"underline\" "
           "xml:space=\"preserve\"><tspan x=\"1000\" y=\"2500\">gjpq not under</tspan><tspan "
           "text-decoration=\"underline\"> gyj under</tspan></text>\n"
           "<text x=\"1000\" y=\"5000\" " +
           serif +
           " font-size=\"1128\" fill=\"#0000FF\" text-decoration=\"line-through\" "
           "xml:space=\"preserve\">through its own<tspan fill=\"#CC0000\" "
           "text-decoration=\"underline line-through\"> both</tspan><tspan> "
           "neither</tspan></text>\n"
           "<text " +
           serif +
           " font-size=\"1128\" fill=\"#000000\" text-anchor=\"middle\" "
           "xml:space=\"preserve\"><tspan x=\"14000\" y=\"8000\" text-decoration=\"underline\" "
           "font-style=\"italic\">f&#252;r jeden Gast</tspan><tspan x=\"14000\" y=\"9500\" "
           "text-decoration=\"line-through\" font-weight=\"bold\">M&#xE4;rz</tspan></text>\n"
           "<text " +
           sans +
           " font-size=\"635\" fill=\"#008000\" fill-opacity=\"0.5\" text-anchor=\"end\" "
           "xml:space=\"preserve\"><tspan x=\"26000\" y=\"12000\" "
           "text-decoration=\"underline\">right, see-through</tspan></text>\n"
           "<g class=\"turn\" transform=\"rotate(-30 5000 16000)\"><text " +
           sans +
           " font-size=\"900\" fill=\"#000000\" xml:space=\"preserve\"><tspan x=\"5000\" "
           "y=\"16000\" text-decoration=\"underline\">turned and under</tspan></text></g>\n"
           "<text " +
           sans +
           " font-size=\"3000\" fill=\"#000000\" xml:space=\"preserve\"><tspan x=\"14000\" "
           "y=\"19000\" text-decoration=\"underline line-through\">Big gj</tspan></text>\n"},
      {"hatches: single, crossed and triple, turned, see-through, on a turned shape",
       "<rect class=\"shape\" x=\"1000\" y=\"1000\" width=\"8000\" height=\"6000\" "
       "fill=\"url(#h1)\" stroke=\"#000000\" stroke-width=\"28\"/>\n"
       "<ellipse class=\"shape\" cx=\"16000\" cy=\"5000\" rx=\"5000\" ry=\"3500\" "
       "fill=\"url(#h2)\" stroke=\"none\"/>\n"
       "<polygon class=\"shape\" points=\"1000,10000 12000,11000 6000,20000\" fill=\"url(#h3)\" "
       "fill-opacity=\"0.5\" stroke=\"#0000FF\" stroke-width=\"60\"/>\n"
       "<g class=\"turn\" transform=\"rotate(-20 15000 12000)\">\n<rect class=\"shape\" "
       "x=\"15000\" y=\"12000\" width=\"9000\" height=\"6000\" fill=\"url(#h4)\" "
       "stroke=\"none\"/>\n</g>\n<defs>\n"
       "<pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"300\" height=\"300\" "
       "patternTransform=\"rotate(0)\"><line x1=\"0\" y1=\"0\" x2=\"300\" y2=\"0\" "
       "stroke=\"#000000\" stroke-width=\"56\"/></pattern>\n"
       "<pattern id=\"h2\" patternUnits=\"userSpaceOnUse\" width=\"500\" height=\"500\" "
       "patternTransform=\"rotate(-45)\"><line x1=\"0\" y1=\"0\" x2=\"500\" y2=\"0\" "
       "stroke=\"#FF0000\" stroke-width=\"56\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"500\" "
       "stroke=\"#FF0000\" stroke-width=\"56\"/></pattern>\n"
       "<pattern id=\"h3\" patternUnits=\"userSpaceOnUse\" width=\"800\" height=\"800\" "
       "patternTransform=\"rotate(-30)\"><line x1=\"0\" y1=\"0\" x2=\"800\" y2=\"0\" "
       "stroke=\"#008000\" stroke-width=\"56\"/><line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"800\" "
       "stroke=\"#008000\" stroke-width=\"56\"/><line x1=\"0\" y1=\"0\" x2=\"800\" "
       "y2=\"800\" stroke=\"#008000\" stroke-width=\"56\"/></pattern>\n"
       "<pattern id=\"h4\" patternUnits=\"userSpaceOnUse\" width=\"250\" height=\"250\" "
       "patternTransform=\"rotate(-90)\"><line x1=\"0\" y1=\"0\" x2=\"250\" y2=\"0\" "
       "stroke=\"#3465A4\" stroke-width=\"56\"/></pattern>\n</defs>\n"},
      {"gradients",
       "<rect class=\"shape\" x=\"1000\" y=\"1000\" width=\"12000\" height=\"8000\" "
       "fill=\"url(#g1)\" stroke=\"none\"/>\n"
       "<ellipse class=\"shape\" cx=\"20000\" cy=\"12000\" rx=\"6000\" ry=\"5000\" "
       "fill=\"url(#g2)\" "
       "fill-opacity=\"0.7\" stroke=\"none\"/>\n"
       "<rect class=\"shape\" x=\"1000\" y=\"11000\" width=\"10000\" height=\"8000\" "
       "fill=\"url(#g3)\" stroke=\"#000000\" stroke-width=\"30\"/>\n<defs>\n"
       "<linearGradient id=\"g1\" x1=\"0.5\" y1=\"0\" x2=\"0.5\" y2=\"1\"><stop offset=\"10%\" "
       "stop-color=\"#FF0000\"/><stop offset=\"100%\" stop-color=\"#0000FF\"/></linearGradient>\n"
       "<radialGradient id=\"g2\" cx=\"0.3\" cy=\"0.4\" r=\"0.86\"><stop offset=\"0%\" "
       "stop-color=\"#FFFFFF\"/><stop offset=\"80%\" stop-color=\"#008000\"/></radialGradient>\n"
       "<linearGradient id=\"g3\" x1=\"0.146\" y1=\"0.146\" x2=\"0.854\" y2=\"0.854\"><stop "
       "offset=\"5%\" stop-color=\"#FFFF00\"/><stop offset=\"50%\" stop-color=\"#FF00FF\"/><stop "
       "offset=\"95%\" stop-color=\"#FFFF00\"/></linearGradient>\n</defs>\n"},
      {"fills and shadows as the suite draws them: a gradient reaching past its box's corner, "
       "a line's shadow, a text's shadow see-through, a close hatch as a see-through "
       "colour, rounded corners (one as round as the rectangle is high)",
       "<g class=\"shadow\" transform=\"translate(300 200)\" opacity=\"0.6\">\n<text " + sans +
           " font-size=\"900\" fill=\"#404040\" xml:space=\"preserve\"><tspan x=\"2000\" "
           "y=\"8500\">Shadowed</tspan></text>\n</g>\n"
           "<rect class=\"shape\" x=\"1000\" y=\"1000\" width=\"12000\" height=\"6000\" "
           "fill=\"url(#g1)\" stroke=\"none\"/>\n"
           "<rect class=\"shadow\" x=\"15000\" y=\"1000\" width=\"10000\" height=\"6000\" "
           "transform=\"translate(300 200)\" fill=\"none\" stroke=\"#404040\" "
           "stroke-width=\"120\"/>\n"
           "<rect class=\"shape\" x=\"15000\" y=\"1000\" width=\"10000\" height=\"6000\" "
           "fill=\"none\" stroke=\"#000000\" stroke-width=\"120\"/>\n"
           "<text " +
           sans +
           " font-size=\"900\" fill=\"#000000\" xml:space=\"preserve\"><tspan x=\"2000\" "
           "y=\"8500\">Shadowed</tspan></text>\n"
           "<rect class=\"shape\" x=\"1000\" y=\"10000\" width=\"12000\" height=\"8000\" "
           "fill=\"#123456\" fill-opacity=\"0.806\" stroke=\"none\"/>\n"
           "<rect class=\"shape\" x=\"15000\" y=\"10000\" width=\"10000\" height=\"8000\" "
           "rx=\"1500\" ry=\"1500\" fill=\"#99CCFF\" stroke=\"#000080\" stroke-width=\"200\"/>\n"
           "<rect class=\"shape\" x=\"15000\" y=\"19000\" width=\"4000\" height=\"1000\" "
           "rx=\"500\" ry=\"500\" fill=\"#FF8000\" stroke=\"none\"/>\n<defs>\n"
           "<linearGradient id=\"g1\" x1=\"0\" y1=\"0\" x2=\"1.2\" y2=\"0.6\"><stop "
           "offset=\"0%\" stop-color=\"#FF0000\"/><stop offset=\"100%\" "
           "stop-color=\"#00FF00\"/></linearGradient>\n</defs>\n"},
  };
}

// Draws each body through both backends and compares the decoded pixels, not the PNG bytes, since
// two encoders may pack the same pixels differently. Failures are traced by body, width and pass.
TEST_F(PngPaint, DrawsThePicturesAsLibrsvgDoes) {
  for (const Case &c : DrawnCases()) {
    SCOPED_TRACE(c.name);
    const std::string svg = Page(c.body);
    // each size twice: the second time the text's glyphs are laid down from
    // the masks the first made
    for (const auto &[w, h, time] : {std::tuple<uint32_t, uint32_t, int>{400, 300, 1},
                                     {400, 300, 2},
                                     {1058, 794, 1},
                                     {1058, 794, 2}}) {
      SCOPED_TRACE(std::to_string(w) + " px, time " + std::to_string(time));
      std::string ours;
      // A refusal is reported by the return value. It ends the test at once, because there would
      // be no picture to compare.
      ASSERT_TRUE(paint->svgToPng(svg, w, h, ours)) << "refused";
      const std::string theirs = raster->svgToPng(svg, w, h);
      const Decoded a = Decode(ours), b = Decode(theirs);
      ASSERT_EQ(a.width, w);
      ASSERT_EQ(a.height, h);
      // The loop below indexes both buffers by the first one's length, so unequal sizes must stop
      // the test before it.
      ASSERT_EQ(a.pixels.size(), b.pixels.size());
      // the same shapes and glyphs: no pixel far off, few off at all (a
      // glyph's mask lies up to a thirty-second of a pixel from its place),
      // and colours (a gradient's steps) off by a level or two at most
      uint64_t sum = 0;
      int worst = 0;
      size_t off = 0;
      for (size_t i = 0; i < a.pixels.size(); ++i) {
        // The difference is taken for each colour byte, so a pixel wrong in all three channels
        // counts three times in the sums below.
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        sum += static_cast<uint64_t>(d);
        worst = std::max(worst, d);
        // The comparison adds 1 or 0: differences up to 8 count as smoothing and only larger ones
        // as bytes that are off.
        off += d > 8;
      }
      // Three limits that catch different errors: one byte far out, a slight shift over the whole
      // picture, and a small region drawn wrongly. At 400 x 300 there are 360,000 bytes, so the
      // differences must sum to less than 90,000 and fewer than 720 bytes may be off by more than
      // 8.
      EXPECT_LE(worst, 48);
      EXPECT_LT(static_cast<double>(sum) / static_cast<double>(a.pixels.size()), 0.25);
      EXPECT_LT(off, a.pixels.size() / 500) << off << " bytes differ by more than 8";
    }
  }
}

// A thread keeps the pictures it decoded for the pages after: pictures that
// differ in one colour alone, more of them than are kept, drawn in turn
// twice over, each page showing its own picture and the same bytes the
// second time as the first.
TEST_F(PngPaint, KeptPicturesAreNeverTakenForOthers) {
  constexpr int kPictures = 11;
  // Each step adds 15, 13 and 11 to red, green and blue. The last picture, i = 10, reaches 166,
  // 162 and 158, so no channel carries into the next and the eleven colours are all different.
  auto colour = [](int i) { return static_cast<uint32_t>(0x102030 + 0x0F0D0B * i); };
  std::vector<std::string> first;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kPictures; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", picture " + std::to_string(i));
      // The buffer is filled anew in every round, since the PNG writer may use the pixels up; the
      // second round has to encode the same bytes as the first to find a kept picture again.
      std::vector<uint32_t> px(24 * 16, colour(i));
      const std::string uri =
          "data:image/png;base64," +
          Base64(sddhost::WritePngWhole(reinterpret_cast<unsigned char *>(px.data()), 24, 16, 96));
      // The picture covers the whole page in one colour, so scaling has no edge to blend and the
      // pixel read below must match exactly.
      const std::string svg = Page(
          "<image x=\"0\" y=\"0\" width=\"28000\" height=\"21000\" "
          "preserveAspectRatio=\"none\" href=\"" +
          uri + "\"/>\n");
      std::string png;
      ASSERT_TRUE(paint->svgToPng(svg, 40, 30, png));
      const Decoded d = Decode(png);
      // The pixel in row 15 and column 20, the middle of 40 x 30; its red byte is at 1860.
      const size_t at = 3 * (15 * 40 + 20);
      EXPECT_EQ(uint32_t{d.pixels[at]} << 16 | uint32_t{d.pixels[at + 1]} << 8 | d.pixels[at + 2],
                colour(i));
      // The first round only records. In the second, each picture comes back after ten others were
      // drawn, so it may have been dropped and decoded again, and must still give the same PNG
      // byte for byte.
      if (round == 0)
        first.push_back(png);
      else
        EXPECT_EQ(png, first[static_cast<size_t>(i)]);
    }
}

TEST_F(PngPaint, APictureDrawnAfterOthersIsTheOneDrawnAlone) {
  // A thread draws its pictures of one size on one surface and lays glyphs
  // down from the masks earlier pictures made: each picture must come out
  // byte for byte as a thread that drew nothing before draws it, after
  // pictures of its size and of others, and after one refused halfway. The
  // page is not of the picture's proportions, so that bands above and below
  // it are the picture's own white.
  const std::vector<Case> cases = DrawnCases();
  // The dark rectangle comes before the unknown element, so a renderer that draws as it reads has
  // already darkened the surface when it refuses. Left uncleared, that colour would show in the
  // bands of the next picture: at 400 x 340 the page takes 300 rows, leaving 20 above and 20
  // below.
  const std::string refused = Page(
      "<rect x=\"0\" y=\"0\" width=\"28000\" height=\"21000\" fill=\"#102030\"/>\n"
      "<blink/>\n");
  // Draws on a new thread, which has no surface, glyph masks or pictures kept from before. The
  // join comes before the captured locals are read, so there is no race on them.
  auto alone = [&](const std::string &svg, uint32_t w, uint32_t h) {
    std::string png;
    bool drawn = false;
    std::thread([&] { drawn = paint->svgToPng(svg, w, h, png); }).join();
    EXPECT_TRUE(drawn);
    return png;
  };
  std::vector<std::string> first;
  // The reference pictures are all made before the shared thread starts, in the order of the
  // cases, so first[i] belongs to cases[i].
  for (const Case &c : cases) first.push_back(alone(Page(c.body), 400, 340));
  // All the drawing under test happens on this one thread, because what is kept is kept per
  // thread. A failed ASSERT inside leaves only the lambda, and the join still follows.
  std::thread([&] {
    std::string png;
    for (int round = 0; round < 2; ++round) {
      for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].name) + (round ? ", again" : ""));
        // The next case in the list, the last one wrapping to the first, so that each picture is
        // drawn after one with other content.
        const std::string other = Page(cases[(i + 1) % cases.size()].body);
        // The index picks one of three histories for the picture under test: a refusal and then
        // another picture, a change to 120 x 90 and back, or a refusal directly before it. The
        // second round repeats them with glyph masks and decoded pictures already there.
        if (i % 3 == 0) {
          EXPECT_FALSE(paint->svgToPng(refused, 400, 340, png));
        }
        ASSERT_TRUE(paint->svgToPng(other, 400, 340, png));
        if (i % 3 == 1) {
          ASSERT_TRUE(paint->svgToPng(other, 120, 90, png));
          ASSERT_TRUE(paint->svgToPng(other, 400, 340, png));
        }
        if (i % 3 == 2) {
          EXPECT_FALSE(paint->svgToPng(refused, 400, 340, png));
        }
        ASSERT_TRUE(paint->svgToPng(Page(cases[i].body), 400, 340, png));
        // Equality of the whole PNG string, with no tolerance: both come from the same backend, so
        // any difference is something left over from an earlier picture.
        EXPECT_EQ(png, first[i]);
      }
    }
  }).join();
}

// A refusal is what sends a picture on to librsvg, so something the short way draws wrongly
// without refusing would reach the user. Each case holds a document that the short way must turn
// down as a whole instead of skipping the part it does not know.
TEST_F(PngPaint, WhatItDoesNotDrawItRefuses) {
  const std::string sans = kSans;
  // Forty groups, opened and closed in balance around a plain rectangle, so that the depth is the
  // only thing out of the ordinary.
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "<g>";
    s += "<rect width=\"10\" height=\"10\"/>";
    for (int i = 0; i < 40; ++i) s += "</g>";
    return s;
  }();
  // These are whole documents and not bodies, since some cases need another root element, no view
  // box or no content at all.
  const struct {
    const char *why;
    std::string svg;
  } cases[] = {
      {"rounded corners of two radii",
       Page("<rect width=\"100\" height=\"80\" rx=\"10\" ry=\"20\"/>")},
      {"rounded corners rounder than the rectangle",
       Page("<rect width=\"100\" height=\"80\" rx=\"45\" ry=\"45\"/>")},
      {"a JPEG cut short in its header",
       Page("<image class=\"picture\" x=\"0\" y=\"0\" width=\"100\" height=\"100\" "
            "preserveAspectRatio=\"none\" href=\"data:image/jpeg;base64,/9j/4AAQ\"/>\n")},
      {"a JPEG without its last rows",
       Page("<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
            "href=\"data:image/jpeg;base64," +
            Base64(AsString(sddtest::SampleJpeg()).substr(0, sddtest::SampleJpeg().size() - 40)) +
            "\"/>")},
      {"a GIF cut short",
       Page("<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
            "href=\"data:image/gif;base64," +
            Base64(AsString(sddtest::SampleGif()).substr(0, 40)) + "\"/>")},
      {"a GIF larger than its pixels may be",
       [] {
         std::string big = AsString(sddtest::SampleGif());
         // GIF sizes have the low byte first: 0x00, 0x20 reads as 0x2000, which is 8,192.
         big[6] = 0, big[7] = 0x20, big[8] = 0, big[9] = 0x20;  // 8,192 x 8,192 by its screen
         // Found as in TransparentGif, from offset 37 on, past the header and the eight colours.
         const size_t image = big.find('\x2c', 13 + 3 * 8);
         // Width and height of the image itself, 5 and 7 bytes after its separator. They are
         // raised along with the screen, so both sizes in the file state the same 67 million
         // pixels.
         big[image + 5] = 0, big[image + 6] = 0x20, big[image + 7] = 0, big[image + 8] = 0x20;
         return Page(
             "<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" "
             "preserveAspectRatio=\"none\" href=\"data:image/gif;base64," +
             Base64(big) + "\"/>");
       }()},
      {"a picture of another type",
       Page("<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
            "href=\"data:image/bmp;base64," +
            Base64(AsString(sddtest::SampleBitmap())) + "\"/>")},
      {"a PNG larger than its pixels may be",
       [] {
         std::string big = PicturePng();
         // PNG sizes are four bytes with the high byte first, the reverse of the GIF above, so the
         // 0x20 goes into the third byte.
         big[16] = 0, big[17] = 0, big[18] = 0x20, big[19] = 0;  // 8,192 x 16 ... by its header
         big[20] = 0, big[21] = 0, big[22] = 0x20, big[23] = 0;  // ... x 8,192
         return Page(
             "<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" "
             "preserveAspectRatio=\"none\" href=\"data:image/png;base64," +
             Base64(big) + "\"/>");
       }()},
      {"a picture whose base64 is broken",
       Page("<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
            "href=\"data:image/png;base64,iVBO*w0K\"/>")},
      {"a picture cut short",
       Page("<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" preserveAspectRatio=\"none\" "
            "href=\"data:image/png;base64," +
            Base64(PicturePng().substr(0, 60)) + "\"/>")},
      {"a pattern in the box's units",
       Page("<rect x=\"0\" y=\"0\" width=\"5000\" height=\"5000\" fill=\"url(#h1)\"/>"
            "<defs><pattern id=\"h1\" width=\"0.1\" height=\"0.1\"><line x1=\"0\" y1=\"0\" "
            "x2=\"100\" y2=\"0\" stroke=\"#000000\"/></pattern></defs>")},
      {"a pattern of less than a pixel",
       Page("<rect x=\"0\" y=\"0\" width=\"5000\" height=\"5000\" fill=\"url(#h1)\"/>"
            "<defs><pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"10\" "
            "height=\"10\"><line x1=\"0\" y1=\"0\" x2=\"10\" y2=\"0\" "
            "stroke=\"#000000\"/></pattern></defs>")},
      {"a pattern whose tile fills with a pattern",
       Page("<rect x=\"0\" y=\"0\" width=\"5000\" height=\"5000\" fill=\"url(#h1)\"/>"
            "<defs><pattern id=\"h1\" patternUnits=\"userSpaceOnUse\" width=\"1000\" "
            "height=\"1000\"><rect width=\"500\" height=\"500\" fill=\"url(#h1)\"/></pattern>"
            "</defs>")},
      {"an element it does not know", Page("<circle cx=\"10\" cy=\"10\" r=\"5\"/>")},
      {"an attribute it does not know",
       Page("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" shape-rendering=\"crispEdges\"/>")},
      {"overlined text", Page("<text " + sans +
                              " font-size=\"635\"><tspan x=\"0\" y=\"700\" "
                              "text-decoration=\"underline overline\">a</tspan></text>")},
      {"a decoration it does not know", Page("<text " + sans +
                                             " font-size=\"635\"><tspan x=\"0\" y=\"700\" "
                                             "text-decoration=\"blink\">a</tspan></text>")},
      {"a colour by a name it does not know",
       Page("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"rebeccapurple\"/>")},
      {"a character its font lacks",
       Page("<text " + sans +
            " font-size=\"635\"><tspan x=\"0\" y=\"700\">&#x4E00;</tspan></text>")},
      {"a family not installed and nothing after it",
       Page("<text font-family=\"&apos;No Such Font&apos;\" font-size=\"635\"><tspan x=\"0\" "
            "y=\"700\">a</tspan></text>")},
      {"an arrowhead on an arc",
       Page("<path d=\"M 0 0 A 100 100 0 0 0 200 0\" stroke=\"#000000\" fill=\"none\" "
            "marker-end=\"url(#m1)\"/><defs><marker id=\"m1\" markerUnits=\"userSpaceOnUse\" "
            "refX=\"0\" refY=\"0\" orient=\"auto\" overflow=\"visible\"><path d=\"M 0 0 L 10 5 L 0 "
            "10 Z\"/></marker></defs>")},
      {"a font size of nothing",
       Page("<text " + sans + " font-size=\"0\"><tspan x=\"0\" y=\"700\">a</tspan></text>")},
      {"an entity it does not know", Page("<title>&nbsp;</title>")},
      {"a document type", "<!DOCTYPE svg><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"elements nested too deep", Page(deep)},
      {"an element not closed", Page("<g>")},
      {"an end tag of another element", Page("<g></text>")},
      {"an attribute without quotes", Page("<rect width=10 height=10/>")},
      {"no view box", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"},
      {"not SVG", "<html/>"},
      {"nothing", ""},
  };
  for (const auto &c : cases) {
    // The string starts with a known text because a refusal must leave the caller's output alone,
    // even when drawing had begun before the unknown part was met.
    std::string png = "untouched";
    EXPECT_FALSE(paint->svgToPng(c.svg, 40, 30, png)) << c.why;
    EXPECT_EQ(png, "untouched") << c.why;
  }
}

// A JPEG of 5,120 x 3,400 pixels (17.4 M, more than the short way decodes
// whole), small in bytes: four coloured quarters, a dark band across them
// and a grey ramp in one, so that a picture scaled, turned or mirrored
// shows it. Made once, by gdk-pixbuf's encoder.
const std::string &LargeJpeg() {
  // A static local is initialised once, even when threads meet here, and lives until the program
  // ends, so the returned reference stays valid. If the encoder fails the string is empty, which
  // the first test using it checks.
  static const std::string jpeg = [] {
    constexpr int w = 5120, h = 3400;
    GdkPixbuf *pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h);
    if (pb == nullptr) return std::string();
    guchar *px = gdk_pixbuf_get_pixels(pb);
    // gdk-pixbuf may pad its rows, so the distance between them is asked for and not taken to be 3
    // * 5120 = 15,360.
    const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(pb));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        guchar *p = px + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x);
        uint32_t c = (x < w / 2) == (y < h / 2) ? 0xD02020 : 0x2040C0;
        // The ramp replaces the red of the lower right quarter. The factor 0x010101 puts one value
        // into all three channels, and x from 2560 to 5119 gives 127 to 254.
        if (x >= w / 2 && y >= h / 2) c = 0x010101u * static_cast<uint32_t>(x * 255 / w);
        // x * h / w is the row of the diagonal at column x; rows less than 60 from it are dark.
        // The product stays below 17.5 million, well within an int.
        if (std::abs(x * h / w - y) < 60) c = 0x102010;
        // Pixbuf bytes are red, green, blue in that order on every machine, so they are set one by
        // one, unlike the cairo words in PicturePng.
        p[0] = static_cast<guchar>(c >> 16), p[1] = static_cast<guchar>(c >> 8),
        p[2] = static_cast<guchar>(c);
      }
    gchar *bytes = nullptr;
    gsize size = 0;
    GError *error = nullptr;
    // The options are pairs of key and value ended by a null pointer, without which the call would
    // read on past its arguments.
    const gboolean saved =
        gdk_pixbuf_save_to_buffer(pb, &bytes, &size, "jpeg", &error, "quality", "90", nullptr);
    g_object_unref(pb);
    if (error != nullptr) g_error_free(error);
    // The bytes are copied before g_free gives the encoder's buffer back. When saving failed,
    // bytes may still be null, which is why it is not read then; g_free accepts null.
    std::string out = saved ? std::string(bytes, size) : std::string();
    g_free(bytes);
    return out;
  }();
  return jpeg;
}

// Takes the position and size as ready-made attributes, with a transform if wanted, so one picture
// can serve every placement. The whole file is encoded again at each call.
std::string LargeJpegImage(const std::string &place) {
  return "<image class=\"picture\" " + place + " preserveAspectRatio=\"none\" " +
         "href=\"data:image/jpeg;base64," + Base64(LargeJpeg()) + "\"/>\n";
}

// A JPEG larger than the short way decodes whole is decoded at about the
// size it is drawn (libjpeg's halves, quarters or eighths), not refused to
// librsvg, which decodes every pixel it states; cairo's filter takes it the
// rest of the way down as it takes the whole picture down for librsvg.
TEST_F(PngPaint, ALargeJpegIsDecodedAtTheSizeItIsDrawn) {
  // An encoder that failed leaves an empty picture; stopping here gives a clear failure instead of
  // a refusal further down.
  ASSERT_GT(LargeJpeg().size(), 0u);
  ASSERT_LT(LargeJpeg().size(), size_t{2} << 20);
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"over the page", LargeJpegImage("x=\"0\" y=\"0\" width=\"28000\" height=\"21000\"")},
      {"smaller, and mirrored beside it",
       LargeJpegImage("x=\"1000\" y=\"1000\" width=\"12000\" height=\"9000\"") +
           LargeJpegImage("x=\"14000\" y=\"1000\" width=\"13000\" height=\"10000\" "
                          "transform=\"matrix(-1 0 0 1 41000 0)\"")},
      {"its second half cut off (libjpeg makes up the rows missing, for both)",
       "<image class=\"picture\" x=\"0\" y=\"0\" width=\"28000\" height=\"21000\" "
       "preserveAspectRatio=\"none\" href=\"data:image/jpeg;base64," +
           Base64(LargeJpeg().substr(0, LargeJpeg().size() / 2)) + "\"/>\n"},
      {"turned, and cut by a view box",
       "<g class=\"turn\" transform=\"rotate(-20 14000 10500)\">" +
           LargeJpegImage("x=\"4000\" y=\"3000\" width=\"20000\" height=\"14000\"") +
           "</g>\n<svg x=\"2000\" y=\"12000\" width=\"8000\" height=\"5000\" viewBox=\"0 0 8000 "
           "5000\">" +
           LargeJpegImage("x=\"-2000\" y=\"-1000\" width=\"12000\" height=\"8000\"") + "</svg>\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = Page(c.body);
    // The two sizes take the picture down by different amounts: over the whole page 5120 pixels
    // become 800 or 1058, a factor of 6.4 or about 4.8. The narrowest placement, 12000 units,
    // covers about 343 pixels at a width of 800, a factor of about 14.9 and so still below the 16
    // at which the short way refuses.
    for (const auto &[w, h] : {std::pair<uint32_t, uint32_t>{800, 600}, {1058, 794}}) {
      SCOPED_TRACE(std::to_string(w) + " px");
      std::string ours;
      ASSERT_TRUE(paint->svgToPng(svg, w, h, ours)) << "refused";
      const Decoded a = Decode(ours), b = Decode(raster->svgToPng(svg, w, h));
      ASSERT_EQ(a.width, w);
      ASSERT_EQ(a.pixels.size(), b.pixels.size());
      // the limits the other pictures are held to
      uint64_t sum = 0;
      int worst = 0;
      size_t off = 0;
      for (size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = std::abs(int(a.pixels[i]) - int(b.pixels[i]));
        sum += static_cast<uint64_t>(d);
        worst = std::max(worst, d);
        off += d > 8;
      }
      // At 800 x 600 there are 1,440,000 bytes, so fewer than 2,880 of them may be off by more
      // than 8.
      EXPECT_LE(worst, 48);
      EXPECT_LT(static_cast<double>(sum) / static_cast<double>(a.pixels.size()), 0.25);
      EXPECT_LT(off, a.pixels.size() / 500) << off << " bytes differ by more than 8";
    }
  }
}

// The picture decoded for a small drawing is kept, and never taken for the
// same picture drawn larger (nor the larger for the smaller): each page
// comes out byte for byte as a thread that drew nothing before draws it.
TEST_F(PngPaint, ALargeJpegKeptAtOneSizeIsNotDrawnAtAnother) {
  // One document serves every size, so the embedded file is the same each time and only the size
  // drawn can tell the kept pictures apart.
  const std::string svg = Page(LargeJpegImage("x=\"0\" y=\"0\" width=\"28000\" height=\"21000\""));
  // The order goes from small to large to middle, and the second round wraps to small again, so
  // that each size follows both in time a larger and a smaller demand on the kept picture.
  const std::pair<uint32_t, uint32_t> sizes[] = {{400, 300}, {1058, 794}, {800, 600}};
  auto draw = [&](uint32_t w, uint32_t h) {
    std::string png;
    EXPECT_TRUE(paint->svgToPng(svg, w, h, png));
    return png;
  };
  std::vector<std::string> alone;
  // Each thread is joined before the next starts, so the results are pushed without a race and in
  // the order of the sizes, which alone[i] depends on.
  for (const auto &[w, h] : sizes) std::thread([&] { alone.push_back(draw(w, h)); }).join();
  // One thread draws all the sizes in turn, so that a picture kept from one is there to be taken
  // wrongly for the next.
  std::thread([&] {
    for (int round = 0; round < 2; ++round)
      for (size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(std::to_string(sizes[i].first) + " px, round " + std::to_string(round));
        EXPECT_EQ(draw(sizes[i].first, sizes[i].second), alone[i]);
      }
  }).join();
}

// What the short way leaves to librsvg of such pictures: one taken down so
// far that librsvg samples it, one drawn over more than a quarter of its
// pixels on a side (no half of it twice the pixels it covers), one stating
// more than it decodes at any size.
TEST_F(PngPaint, LargeJpegsItDoesNotDecodeItRefuses) {
  // Patches the size in the sample's frame header, where the height comes before the width, each
  // as two bytes with the high one first: 8000 is 0x1F40, stored as 0x1F, 0x40. The file stays
  // small, so only the size it states can be too much.
  auto stating = [](uint32_t w, uint32_t h) {
    std::string b = AsString(sddtest::SampleJpeg());
    const size_t sof = b.find("\xFF\xC0");
    b[sof + 5] = static_cast<char>(h >> 8), b[sof + 6] = static_cast<char>(h);
    b[sof + 7] = static_cast<char>(w >> 8), b[sof + 8] = static_cast<char>(w);
    return "<image x=\"0\" y=\"0\" width=\"28000\" height=\"21000\" preserveAspectRatio=\"none\" "
           "href=\"data:image/jpeg;base64," +
           Base64(b) + "\"/>\n";
  };
  // Each case has its own output size, because the refusal depends on the pixels covered and not
  // on the document alone. At 1058 pixels, 6000 units cover about 227, a reduction of about 22.6;
  // 84000 units cover 3174, more than the 2560 that a half-size decoding would give. The last one
  // states 80 million pixels.
  const struct {
    const char *why;
    std::string svg;
    uint32_t width, height;
  } cases[] = {
      {"taken down more than 16 times",
       Page(LargeJpegImage("x=\"0\" y=\"0\" width=\"6000\" height=\"4000\"")), 1058, 794},
      {"drawn over more than a quarter of its pixels",
       Page(LargeJpegImage("x=\"0\" y=\"0\" width=\"84000\" height=\"63000\"")), 1058, 794},
      {"stating 10,000 x 8,000", Page(stating(10000, 8000)), 40, 30},
  };
  for (const auto &c : cases) {
    std::string png = "untouched";
    EXPECT_FALSE(paint->svgToPng(c.svg, c.width, c.height, png)) << c.why;
    // Compared as a condition, so that a failure prints the reason and not the bytes of a whole
    // PNG.
    EXPECT_TRUE(png == "untouched") << c.why;
  }
}

TEST_F(PngPaint, RefusedPicturesAreStillDrawn) {
  // a pattern in the box's units: the short way refuses it, librsvg draws
  // its stripes
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 30\" width=\"40\" "
      "height=\"30\"><rect x=\"0\" y=\"0\" width=\"40\" height=\"30\" fill=\"url(#h1)\"/><defs>"
      "<pattern id=\"h1\" width=\"0.1\" height=\"0.1\"><rect x=\"0\" "
      "y=\"0\" width=\"4\" height=\"2\" fill=\"#000000\"/></pattern></defs></svg>";
  std::string png;
  // This has to hold first: if the short way took the document, the drawing below would say
  // nothing about librsvg stepping in.
  ASSERT_FALSE(paint->svgToPng(svg, 40, 30, png));
  // The public entry is used here and not a backend, since passing a refused picture on is its
  // work.
  const Decoded d = Decode(sddhost::SvgToPng(svg, 40, 30));
  ASSERT_EQ(d.width, 40u);
  size_t dark = 0;
  for (uint8_t v : d.pixels) dark += v < 64;
  // The tile is a tenth of the box, 4 x 3 units, and its rectangle blackens two of the three rows.
  // About 2,400 of the 3,600 bytes should be dark; asking for more than 1,200 leaves room for
  // smoothing but fails if the fill is missing.
  EXPECT_GT(dark, d.pixels.size() / 3);
}

TEST(PngWrite, WholeAndRowByRowTheSamePixels) {
  // cairo's RGB24 words of a pattern every pixel of which differs from its
  // neighbours, rows padded past their pixels as cairo pads them or not at
  // all (the whole writer makes its rows over the words: a row as long as
  // its words, one pixel wide, is the tightest case)
  const struct {
    // The padding is in bytes added to each row.
    int width, height, pad;
  } sizes[] = {{1, 1, 12},    {1, 9, 0},   {2, 5, 0},     {37, 8, 12},
               {2001, 12, 0}, {6, 400, 4}, {300, 200, 12}};
  for (const auto &[w, h, pad] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " + " + std::to_string(pad));
    const int stride = 4 * w + pad;
    // The filler 0xAB stays only in the padding, as every pixel's four bytes are overwritten, so a
    // writer that reads past a row's pixels brings in bytes that do not belong to the pattern.
    std::vector<unsigned char> pixels(static_cast<size_t>(stride) * static_cast<size_t>(h), 0xAB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Red, green and blue follow three different formulas, each cut to a byte so that none
        // runs into the next, so swapped channels or shifted rows show up.
        const uint32_t px = static_cast<uint32_t>((x * 7 + y * 13) & 0xFF) << 16 |
                            static_cast<uint32_t>((x * x + y) & 0xFF) << 8 |
                            static_cast<uint32_t>((x ^ y) & 0xFF);
        std::memcpy(pixels.data() + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x),
                    &px, 4);
      }
    // row by row first: the whole writer uses the pixels up
    const Decoded b = Decode(sddhost::WritePngRows(pixels.data(), w, h, stride));
    const std::string whole = sddhost::WritePngWhole(pixels.data(), w, h, stride);
    const Decoded a = Decode(whole);
    ASSERT_EQ(a.width, static_cast<uint32_t>(w));
    ASSERT_EQ(a.height, static_cast<uint32_t>(h));
    ASSERT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.pixels[0], 0);  // red of the first pixel, then its green and blue
    // Checked against the pattern itself, since two writers with the same error would still agree
    // with each other. For 37 x 8 the last blue is 36 ^ 7 = 35, while the red there is 87; for
    // 2001 x 12 it is 2000 ^ 11 = 2011, cut to 219.
    EXPECT_EQ(a.pixels.back(), static_cast<uint8_t>((w - 1) ^ (h - 1)));
    // the background stated as white before the data, as the other writer does
    const size_t background = whole.find("bKGD"), data = whole.find("IDAT");
    ASSERT_NE(background, std::string::npos);
    EXPECT_LT(background, data);
    // A chunk's four length bytes come before its name, hence the step back by 4. The 14 bytes are
    // the length 6, the name and three samples of two bytes, each 255. The count must be given
    // because of the zeros, and the octal \6 ends before the "b", which a hexadecimal escape would
    // have swallowed as a digit.
    EXPECT_EQ(whole.substr(background - 4, 14), std::string("\0\0\0\6bKGD\0\xff\0\xff\0\xff", 14));
  }
}

}  // namespace
