// SPDX-License-Identifier: Apache-2.0
// libsddconv-raster.so: librsvg draws the SVG pictures onto cairo's PNG and
// PDF surfaces. Loaded by libsddconv on the first PNG or PDF.
#include <cairo-pdf.h>
#include <cairo.h>
#include <emf2svg.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "png_write.h"
#include "raster_backend.h"
#include "svg_metafile.h"

namespace sddhost {
namespace {

// Owners of the C libraries' objects, released on every path.
struct HandleDeleter {
  void operator()(RsvgHandle *h) const { g_object_unref(h); }
};
struct CairoDeleter {
  void operator()(cairo_t *cr) const { cairo_destroy(cr); }
};
struct SurfaceDeleter {
  void operator()(cairo_surface_t *s) const { cairo_surface_destroy(s); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;
using Cairo = std::unique_ptr<cairo_t, CairoDeleter>;
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// The SVG text read by librsvg; no file or URL is ever loaded for it (it has
// no base, and the pictures carry their images as data).
Handle Load(std::string_view svg) {
  GError *error = nullptr;
  RsvgHandle *h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &error);
  if (h == nullptr) {
    const std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("the SVG picture cannot be read: " + why);
  }
  return Handle(h);
}

void Draw(RsvgHandle *h, cairo_t *cr, double width, double height) {
  const RsvgRectangle viewport{0, 0, width, height};
  GError *error = nullptr;
  if (!rsvg_handle_render_document(h, cr, &viewport, &error)) {
    const std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error("the SVG picture cannot be drawn: " + why);
  }
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(cairo_status(cr)));
}

class CairoPdf final : public RasterPdf {
 public:
  CairoPdf(RasterBackend::Sink sink, const PdfInfo &info) : sink_(std::move(sink)) {
    // A4 until the first page says its size.
    surface_.reset(cairo_pdf_surface_create_for_stream(Write, this, 595.276, 841.89));
    check();
    cairo_surface_t *s = surface_.get();
    const std::pair<const std::string *, cairo_pdf_metadata_t> entries[] = {
        {&info.title, CAIRO_PDF_METADATA_TITLE},
        {&info.author, CAIRO_PDF_METADATA_AUTHOR},
        {&info.subject, CAIRO_PDF_METADATA_SUBJECT},
        {&info.keywords, CAIRO_PDF_METADATA_KEYWORDS},
        {&info.created, CAIRO_PDF_METADATA_CREATE_DATE},
        {&info.modified, CAIRO_PDF_METADATA_MOD_DATE}};
    for (const auto &[value, key] : entries)
      if (!value->empty()) cairo_pdf_surface_set_metadata(s, key, value->c_str());
    cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "sddconv");
    cr_.reset(cairo_create(s));
  }

  void page(std::string_view svg, double widthPt, double heightPt) override {
    Handle handle = Load(svg);
    cairo_pdf_surface_set_size(surface_.get(), widthPt, heightPt);
    Draw(handle.get(), cr_.get(), widthPt, heightPt);
    cairo_show_page(cr_.get());
    check();
  }

  void emptyPage(double widthPt, double heightPt) override {
    cairo_pdf_surface_set_size(surface_.get(), widthPt, heightPt);
    cairo_show_page(cr_.get());
    check();
  }

  void finish() override {
    cr_.reset();
    cairo_surface_finish(surface_.get());
    check();
  }

 private:
  static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length) {
    auto *self = static_cast<CairoPdf *>(closure);
    if (self->sinkFailed_) return CAIRO_STATUS_WRITE_ERROR;
    try {
      if (self->sink_(std::string_view(reinterpret_cast<const char *>(data), length)))
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
    }
    self->sinkFailed_ = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  void check() const {
    if (sinkFailed_) throw std::runtime_error("the PDF cannot be written");
    const cairo_status_t st = cairo_surface_status(surface_.get());
    if (st != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(st));
  }

  RasterBackend::Sink sink_;
  bool sinkFailed_ = false;
  Surface surface_;
  Cairo cr_;
};

class CairoBackend final : public RasterBackend {
 public:
  std::string svgToPng(std::string_view svg, uint32_t width, uint32_t height) const override {
    Handle h = Load(svg);
    // white under the page: RGB without alpha, a third smaller as PNG
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                               static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("no memory for a picture of " + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels");
    Cairo cr(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    Draw(h.get(), cr.get(), width, height);
    cairo_surface_flush(surface.get());
    return WritePng(cairo_image_surface_get_data(surface.get()), static_cast<int>(width),
                    static_cast<int>(height), cairo_image_surface_get_stride(surface.get()));
  }

  std::unique_ptr<RasterPdf> openPdf(Sink sink, const PdfInfo &info) const override {
    return std::make_unique<CairoPdf>(std::move(sink), info);
  }

  std::string imageToPng(std::string_view bytes, uint64_t maxPixels) const override {
    struct Loading {
      GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
      bool closed = false;
      uint64_t maxPixels = 0, pixels = 0, drawn = 0;
      bool tooLarge = false;
      ~Loading() {
        if (!closed) gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
      }
    } l;
    l.maxPixels = maxPixels;
    // the size the picture's header states, before any pixel is decoded: one
    // too large is scaled to a pixel and then refused
    g_signal_connect(l.loader, "size-prepared",
                     G_CALLBACK(+[](GdkPixbufLoader *loader, gint w, gint h, gpointer data) {
                       Loading &self = *static_cast<Loading *>(data);
                       if (w <= 0 || h <= 0 ||
                           static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > self.maxPixels) {
                         self.tooLarge = true;
                         gdk_pixbuf_loader_set_size(loader, 1, 1);
                       }
                       self.pixels = static_cast<uint64_t>(std::max(w, 0)) *
                                     static_cast<uint64_t>(std::max(h, 0));
                     }),
                     &l);
    // the pixels its bytes gave: a picture whose header promises more than
    // they hold is refused, not drawn half-filled
    g_signal_connect(l.loader, "area-updated",
                     G_CALLBACK(+[](GdkPixbufLoader *, gint, gint, gint w, gint h, gpointer data) {
                       static_cast<Loading *>(data)->drawn +=
                           static_cast<uint64_t>(std::max(w, 0)) *
                           static_cast<uint64_t>(std::max(h, 0));
                     }),
                     &l);
    const bool written = gdk_pixbuf_loader_write(
        l.loader, reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), nullptr);
    l.closed = true;
    if (!gdk_pixbuf_loader_close(l.loader, nullptr) || !written || l.tooLarge || l.drawn < l.pixels)
      return {};
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(l.loader);  // the loader's
    if (pixbuf == nullptr) return {};
    gchar *buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return {};
    std::string png(buffer, size);
    g_free(buffer);
    return png;
  }

  std::string wmfToPng(std::string_view bytes, uint32_t width, uint32_t height) const override {
    if (width == 0 || height == 0 || width > kMaxMetafileSide || height > kMaxMetafileSide)
      return {};
    if (WmfFault(bytes) != nullptr) return {};
    // libwmf keeps no promise of playing two metafiles at once
    static std::mutex playing;
    const std::lock_guard<std::mutex> lock(playing);
    // only the metafile loader reads it: bytes that pass for another format
    // are never handed to that format's loader
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("wmf", nullptr);
    if (loader == nullptr) return {};
    struct Owner {
      GdkPixbufLoader *loader;
      bool closed = false;
      ~Owner() {
        if (!closed) gdk_pixbuf_loader_close(loader, nullptr);
        g_object_unref(loader);
      }
    } owner{loader};
    gdk_pixbuf_loader_set_size(loader, static_cast<int>(width), static_cast<int>(height));
    const bool written = gdk_pixbuf_loader_write(
        loader, reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), nullptr);
    owner.closed = true;
    if (!gdk_pixbuf_loader_close(loader, nullptr) || !written) return {};
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);  // the loader's
    if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != static_cast<int>(width) ||
        gdk_pixbuf_get_height(pixbuf) != static_cast<int>(height))
      return {};
    gchar *buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return {};
    std::string png(buffer, size);
    g_free(buffer);
    return png;
  }

  std::string emfToPng(std::string_view bytes, uint32_t width, uint32_t height) const override {
    if (width == 0 || height == 0 || width > kMaxMetafileSide || height > kMaxMetafileSide)
      return {};
    if (EmfFault(bytes) != nullptr) return {};
    std::string svg;
    {
      // libemf2svg keeps no promise of converting two metafiles at once
      static std::mutex converting;
      const std::lock_guard<std::mutex> lock(converting);
      std::vector<char> in(bytes.begin(), bytes.end());  // it takes them unconst
      char nameSpace[] = "";
      generatorOptions options{};
      options.nameSpace = nameSpace;
      options.verbose = false;
      options.emfplus = false;  // the plain records every such file carries
      options.svgDelimiter = true;
      options.imgWidth = width;
      options.imgHeight = height;
      char *out = nullptr;
      size_t outBytes = 0;
      const int ok = emf2svg(in.data(), in.size(), &out, &outBytes, &options);
      if (out != nullptr) {
        if (ok) svg.assign(out, outBytes);
        std::free(out);
      }
      if (!ok || svg.empty()) return {};
    }
    // drawn as any SVG picture is, with no base: nothing outside it is read
    try {
      Handle h = Load(svg);
      Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                 static_cast<int>(height)));
      if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
      Cairo cr(cairo_create(surface.get()));
      Draw(h.get(), cr.get(), width, height);
      cairo_surface_flush(surface.get());
      std::string png;
      auto write = +[](void *closure, const unsigned char *data, unsigned int length) {
        try {
          static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
          return CAIRO_STATUS_SUCCESS;
        } catch (...) {
          return CAIRO_STATUS_NO_MEMORY;
        }
      };
      if (cairo_surface_write_to_png_stream(surface.get(), write, &png) != CAIRO_STATUS_SUCCESS)
        return {};
      return png;
    } catch (const std::runtime_error &) {
      return {};  // librsvg could not read or draw what libemf2svg made
    }
  }

 private:
  // A metafile's picture is drawn at most this many pixels a side.
  static constexpr uint32_t kMaxMetafileSide = 4096;
};

}  // namespace
}  // namespace sddhost

extern "C" __attribute__((visibility("default"))) const sddhost::RasterBackend *
sddconv_raster_backend() {
  static const sddhost::CairoBackend backend;
  return &backend;
}
