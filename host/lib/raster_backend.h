// SPDX-License-Identifier: Apache-2.0
// What draws SVG onto cairo's PNG and PDF surfaces, behind an interface of
// its own: it lives in a module (libsddconv-raster.so) that libsddconv loads
// on the first PNG or PDF, so that a process that only reads documents
// does not load librsvg, cairo and the thirty libraries behind them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sddhost {

/// One PDF document being written: pages drawn from SVG, then finished.
/// Every call throws std::runtime_error when cairo or the sink failed.
class RasterPdf {
 public:
  virtual ~RasterPdf() = default;
  /// Draws `svg` as the next page of `widthPt` x `heightPt` points.
  virtual void page(std::string_view svg, double widthPt, double heightPt) = 0;
  /// An empty page of that size (a PDF must have one).
  virtual void emptyPage(double widthPt, double heightPt) = 0;
  /// Ends the document; the last bytes go to the sink.
  virtual void finish() = 0;
};

/// The PDF's information entries the writer sets.
struct PdfInfo {
  std::string title, author, subject, keywords;
  std::string created, modified;  // "YYYY-MM-DDThh:mm:ss", or empty
};

class RasterBackend {
 public:
  /// Takes the bytes; returns false to stop the document (a write failed).
  using Sink = std::function<bool(std::string_view)>;
  virtual ~RasterBackend() = default;
  /// `svg` as a PNG of `width` x `height` pixels on white.
  virtual std::string svgToPng(std::string_view svg, uint32_t width, uint32_t height) const = 0;
  /// A PDF whose bytes go to `sink` as cairo makes them.
  virtual std::unique_ptr<RasterPdf> openPdf(Sink sink, const PdfInfo &info) const = 0;
  /// A picture in a raster format gdk-pixbuf reads (a bitmap, TIFF, ...) as
  /// PNG; empty when it cannot be read or is larger than `maxPixels`.
  virtual std::string imageToPng(std::string_view bytes, uint64_t maxPixels) const = 0;
  /// A Windows metafile drawn by libwmf's gd device into a PNG of `width` x
  /// `height` pixels, the placeable header's box stretched over it, the
  /// white that reaches its edge (what it leaves undrawn) transparent;
  /// empty when WmfFault finds it at fault or libwmf cannot read it.
  virtual std::string wmfToPng(std::string_view bytes, uint32_t width, uint32_t height) const = 0;
  /// An enhanced metafile made SVG by libemf2svg and drawn by librsvg over
  /// a PNG of `width` x `height` pixels, transparent where it draws nothing;
  /// empty when EmfFault finds it at fault or it cannot be read.
  virtual std::string emfToPng(std::string_view bytes, uint32_t width, uint32_t height) const = 0;
};

/// Name of the module's one entry: `const RasterBackend *()`.
inline constexpr const char *kRasterEntry = "sddconv_raster_backend";
/// The module's file name beside libsddconv.
inline constexpr const char *kRasterModule = "libsddconv-raster.so";

/// The backend, loaded on first use (thread-safe). Throws
/// std::runtime_error naming the module when it cannot be loaded.
const RasterBackend &Raster();

}  // namespace sddhost
