// SPDX-License-Identifier: Apache-2.0
// libsddconv-raster.so: librsvg draws the SVG pictures onto cairo's PNG and
// PDF surfaces. Loaded by libsddconv on the first PNG or PDF.
#include <cairo-pdf.h>
#include <cairo.h>
#include <emf2svg.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cstdio>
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

// libwmf's gd device paints its picture on white. The white that reaches
// the picture's edge is what the metafile left undrawn, and is made
// transparent, so that what lies behind the frame shows as the office
// suite shows it; white the drawing encloses stays. The PNG as it came when
// it cannot be read back.
std::string Unpainted(std::string_view png) {
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return std::string(png);
  struct Owner {
    GdkPixbufLoader *loader;
    GdkPixbuf *alpha = nullptr;
    ~Owner() {
      if (alpha != nullptr) g_object_unref(alpha);
      g_object_unref(loader);
    }
  } o{loader};
  const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(png.data()),
                                               png.size(), nullptr);
  if (!gdk_pixbuf_loader_close(loader, nullptr) || !written) return std::string(png);
  GdkPixbuf *read = gdk_pixbuf_loader_get_pixbuf(loader);  // the loader's
  if (read == nullptr || gdk_pixbuf_get_bits_per_sample(read) != 8) return std::string(png);
  o.alpha = gdk_pixbuf_add_alpha(read, FALSE, 0, 0, 0);
  if (o.alpha == nullptr || gdk_pixbuf_get_n_channels(o.alpha) != 4) return std::string(png);
  const int w = gdk_pixbuf_get_width(o.alpha), h = gdk_pixbuf_get_height(o.alpha);
  const size_t stride = static_cast<size_t>(gdk_pixbuf_get_rowstride(o.alpha));
  guchar *px = gdk_pixbuf_get_pixels(o.alpha);
  // an opaque white pixel made transparent, and kept to look at its
  // neighbours: a fill from the edge without recursion, each pixel once
  std::vector<std::pair<int, int>> todo;
  auto clear = [&](int x, int y) {
    guchar *c = px + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x);
    if (c[0] != 0xFF || c[1] != 0xFF || c[2] != 0xFF || c[3] != 0xFF) return;
    c[3] = 0;
    todo.emplace_back(x, y);
  };
  for (int x = 0; x < w; ++x) clear(x, 0), clear(x, h - 1);
  for (int y = 0; y < h; ++y) clear(0, y), clear(w - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x > 0) clear(x - 1, y);
    if (x + 1 < w) clear(x + 1, y);
    if (y > 0) clear(x, y - 1);
    if (y + 1 < h) clear(x, y + 1);
  }
  gchar *buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(o.alpha, &buffer, &size, "png", nullptr, nullptr))
    return std::string(png);
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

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
    // its gd device, which writes a PNG and frees its image; nothing said on
    // standard error
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    wmfAPI *api = nullptr;
    constexpr unsigned long kFlags =
        WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, kFlags, &options) != wmf_E_None) {
      if (api != nullptr) wmf_api_destroy(api);
      return {};
    }
    struct Player {
      wmfAPI *api;
      bool open = false;
      char *png = nullptr;
      size_t size = 0;
      FILE *out = nullptr;
      ~Player() {
        if (open) wmf_mem_close(api);
        wmf_api_destroy(api);
        if (out != nullptr) std::fclose(out);
        std::free(png);
      }
    } p{api};
    std::vector<unsigned char> in(bytes.begin(), bytes.end());  // it takes them unconst
    if (wmf_mem_open(api, in.data(), static_cast<long>(in.size())) != wmf_E_None) return {};
    p.open = true;
    wmfD_Rect box{};
    if (wmf_scan(api, 0, &box) != wmf_E_None) return {};
    // a placeable metafile's box is what its frame stretches, whatever it
    // draws inside it (in points, from the window's corner); one without
    // that header is stretched from what it draws
    unsigned int w = 0, h = 0;
    constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
    uint32_t key = 0;
    if (bytes.size() >= 4) std::memcpy(&key, bytes.data(), 4);
    if (key == kPlaceableKey && wmf_display_size(api, &w, &h, 72, 72) == wmf_E_None && w > 0 &&
        h > 0) {
      box.TL.x = 0, box.TL.y = 0;
      box.BR.x = static_cast<float>(w), box.BR.y = static_cast<float>(h);
    }
    if (!(box.BR.x > box.TL.x) || !(box.BR.y > box.TL.y)) return {};
    wmf_gd_t *device = WMF_GD_GetData(api);
    if ((device->flags & WMF_GD_SUPPORTS_PNG) == 0) return {};
    p.out = open_memstream(&p.png, &p.size);
    if (p.out == nullptr) return {};
    device->type = wmf_gd_png;
    device->flags |= WMF_GD_OUTPUT_FILE;
    device->file = p.out;
    device->width = width;
    device->height = height;
    device->bbox = box;
    if (wmf_play(api, 0, &box) != wmf_E_None) return {};
    if (std::fclose(p.out) != 0) {
      p.out = nullptr;
      return {};
    }
    p.out = nullptr;
    if (p.png == nullptr || p.size < 8) return {};
    return Unpainted(std::string_view(p.png, p.size));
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
