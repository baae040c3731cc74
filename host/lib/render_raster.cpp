// SPDX-License-Identifier: Apache-2.0
#include <cairo-pdf.h>
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <sddconv/raster.h>

#include <cmath>
#include <stdexcept>

namespace sddhost {
namespace {

// A4 in points: the page of a PDF that has no section.
constexpr double kA4WidthPt = 595.276, kA4HeightPt = 841.89;
constexpr double kMmPerInch = 25.4;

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

cairo_status_t AppendBytes(void *closure, const unsigned char *data, unsigned int length) {
  try {
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY;
  }
}

// The page's size in drawing units: the stored page, else the vector
// header's frame; 0 when neither is known.
std::pair<double, double> PageUnits(const Section &s) {
  const PageSize p = s.shownPage();
  return {std::fabs(static_cast<double>(p.width)), std::fabs(static_cast<double>(p.height))};
}

const Property *Find(const Document &doc, uint32_t id) {
  for (const Property &p : doc.properties)
    if (p.id == id && p.value.find_first_not_of(" \t") != std::string::npos) return &p;
  return nullptr;
}

}  // namespace

std::pair<uint32_t, uint32_t> PngSize(const Section &s, const PngOptions &options) {
  auto [w, h] = PageUnits(s);
  if (!(w > 0) || !(h > 0)) w = h = 1;  // no page: a square
  double pw = 0;
  if (options.width > 0)
    pw = options.width;
  else
    pw = w / 100 / kMmPerInch * (options.dpi > 0 ? options.dpi : kDefaultDpi);
  const double ph = pw * h / w;
  if (!(pw < kMaxPngSide + 0.5) || !(ph < kMaxPngSide + 0.5))
    throw std::invalid_argument("a picture of more than " + std::to_string(kMaxPngSide) +
                                " pixels on a side is not drawn");
  return {static_cast<uint32_t>(std::max(1.0, std::round(pw))),
          static_cast<uint32_t>(std::max(1.0, std::round(ph)))};
}

std::string SvgToPng(std::string_view svg, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide)
    throw std::runtime_error("no PNG of " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels is drawn");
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
  std::string png;
  const cairo_status_t st = cairo_surface_write_to_png_stream(surface.get(), AppendBytes, &png);
  if (st != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("the PNG cannot be written: ") +
                             cairo_status_to_string(st));
  return png;
}

std::string RenderPngPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &svg, const PngOptions &png) {
  const auto [w, h] = PngSize(section, png);
  return SvgToPng(RenderSvgPage(doc, section, number, svg), w, h);
}

struct PdfWriter::Impl {
  Sink sink;
  bool sinkFailed = false;
  Surface surface;
  Cairo cr;

  static cairo_status_t Write(void *closure, const unsigned char *data, unsigned int length) {
    auto *self = static_cast<Impl *>(closure);
    if (self->sinkFailed) return CAIRO_STATUS_WRITE_ERROR;
    try {
      if (self->sink(std::string_view(reinterpret_cast<const char *>(data), length)))
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
    }
    self->sinkFailed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  void check() const {
    if (sinkFailed) throw std::runtime_error("the PDF cannot be written");
    const cairo_status_t st = cairo_surface_status(surface.get());
    if (st != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error(std::string("cairo: ") + cairo_status_to_string(st));
  }
};

PdfWriter::PdfWriter(const Document &head, Sink sink) : impl_(std::make_unique<Impl>()) {
  impl_->sink = std::move(sink);
  impl_->surface.reset(
      cairo_pdf_surface_create_for_stream(Impl::Write, impl_.get(), kA4WidthPt, kA4HeightPt));
  impl_->check();
  cairo_surface_t *s = impl_->surface.get();
  struct Entry {
    uint32_t id;
    cairo_pdf_metadata_t key;
  };
  const Entry kText[] = {{SDD_PROP_TITLE, CAIRO_PDF_METADATA_TITLE},
                         {SDD_PROP_CREATED_BY, CAIRO_PDF_METADATA_AUTHOR},
                         {SDD_PROP_SUBJECT, CAIRO_PDF_METADATA_SUBJECT},
                         {SDD_PROP_KEYWORDS, CAIRO_PDF_METADATA_KEYWORDS}};
  for (const Entry &e : kText)
    if (const Property *p = Find(head, e.id))
      cairo_pdf_surface_set_metadata(s, e.key, p->value.c_str());
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_CREATOR, "sddconv");
  // the document's own dates where it stored them, so that a PDF made twice
  // is made the same
  const Entry kDates[] = {{SDD_PROP_CREATED_DATE, CAIRO_PDF_METADATA_CREATE_DATE},
                          {SDD_PROP_MODIFIED_DATE, CAIRO_PDF_METADATA_MOD_DATE}};
  for (const Entry &e : kDates)
    for (const Property &p : head.properties)
      if (p.id == e.id && p.stamp.size() == 19)
        cairo_pdf_surface_set_metadata(s, e.key, p.stamp.c_str());
  impl_->cr.reset(cairo_create(s));
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(const Document &head, const Section &section, size_t number,
                        const SvgOptions &svg) {
  auto [w, h] = PageUnits(section);
  double wpt = PointsOf(w), hpt = PointsOf(h);
  if (!(wpt >= 1) || !(hpt >= 1) || wpt > 14400 || hpt > 14400)  // PDF's limit: 200 inches
    wpt = kA4WidthPt, hpt = kA4HeightPt;
  Handle handle = Load(RenderSvgPage(head, section, number, svg));
  cairo_pdf_surface_set_size(impl_->surface.get(), wpt, hpt);
  Draw(handle.get(), impl_->cr.get(), wpt, hpt);
  cairo_show_page(impl_->cr.get());
  impl_->check();
  ++pages_;
}

void PdfWriter::finish() {
  if (pages_ == 0) {
    cairo_show_page(impl_->cr.get());
    impl_->check();
  }
  impl_->cr.reset();
  cairo_surface_finish(impl_->surface.get());
  impl_->check();
}

}  // namespace sddhost
