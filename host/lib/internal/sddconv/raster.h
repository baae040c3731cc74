// SPDX-License-Identifier: Apache-2.0
// The SVG pictures as PNG and PDF, drawn by librsvg onto cairo surfaces.
#pragma once

#include <sddconv/render.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sddhost {

class PagePictures;  // <sddconv/render_parts.h>

/// How large a PNG is: `width` pixels across when set, else `dpi` dots per
/// inch of the stored page, else kDefaultDpi.
struct PngOptions {
  uint32_t width = 0;
  double dpi = 0;
};
inline constexpr double kDefaultDpi = 96;
/// Pixels a PNG may have on either side; a larger one is refused (a page of
/// a few metres at a high resolution would take gigabytes).
inline constexpr uint32_t kMaxPngSide = 20000;

/// The pixel size of section `s`'s PNG: width and height, each at least 1.
/// Throws std::invalid_argument when a side would pass kMaxPngSide.
std::pair<uint32_t, uint32_t> PngSize(const Section &s, const PngOptions &options);

/// The page RenderSvgPage draws, as a PNG on white. Throws
/// std::runtime_error when the picture cannot be drawn.
std::string RenderPngPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &svg = {}, const PngOptions &png = {});
/// The same with the pictures made ready for the document's other pages.
std::string RenderPngPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &svg, const PngOptions &png, PagePictures &pictures);

/// Any SVG document as a PNG of `width` x `height` pixels on white, the
/// picture scaled into it. Throws std::runtime_error when it cannot be drawn.
std::string SvgToPng(std::string_view svg, uint32_t width, uint32_t height);

/// One PDF document, a page per section added, each at its stored page
/// size; the text stays text. The bytes go to `sink` as cairo makes them,
/// so memory does not grow with the number of pages. The document's title,
/// author, subject, keywords and dates go into the PDF's information.
class PdfWriter {
 public:
  /// Takes the bytes; returns false to stop the document (a write failed).
  using Sink = std::function<bool(std::string_view)>;
  /// `head` is the document as far as its metadata (its sections are not
  /// used). Throws std::runtime_error when cairo cannot start the document.
  PdfWriter(const Document &head, Sink sink);
  ~PdfWriter();
  PdfWriter(const PdfWriter &) = delete;
  PdfWriter &operator=(const PdfWriter &) = delete;

  /// Draws one section as the next page. Throws std::runtime_error.
  void addPage(const Document &head, const Section &section, size_t number,
               const SvgOptions &svg = {});
  /// Ends the document; the last bytes go to the sink. Throws
  /// std::runtime_error when cairo or the sink failed. A PDF of no pages
  /// gets one empty A4 page (a PDF must have one).
  void finish();
  size_t pages() const { return pages_; }
  /// The document's pictures as its pages so far drew them, each converted
  /// once for all of them.
  const PagePictures &pictures() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  size_t pages_ = 0;
};

/// Points (1/72 inch) of drawing units (1/100 mm).
inline double PointsOf(double units) { return units * 72.0 / 2540.0; }

}  // namespace sddhost
