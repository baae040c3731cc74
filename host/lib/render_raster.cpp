// SPDX-License-Identifier: Apache-2.0
#include <dlfcn.h>
#include <sddconv/raster.h>
#include <sddconv/render_parts.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "paint_backend.h"
#include "raster_backend.h"

namespace sddhost {
namespace {

// A4 in points: the page of a PDF that has no section.
constexpr double kA4WidthPt = 595.276, kA4HeightPt = 841.89;
constexpr double kMmPerInch = 25.4;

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

// The directory libsddconv was loaded from, where its modules are.
std::filesystem::path ModuleDir();

// The short way to a PNG, loaded once; none when it cannot be loaded (the
// raster module then draws every picture).
const PaintBackend *Paint() {
  static const PaintBackend *const backend = []() -> const PaintBackend * {
    const std::string path = (ModuleDir() / kPaintModule).string();
    // bound as called: libX11 and the other libraries behind cairo that
    // Debian does not link to bind at once keep most of their functions
    // unbound, as the drawing calls few of them (a third of the module's
    // loading)
    void *module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (module == nullptr) return nullptr;
    auto entry = reinterpret_cast<const PaintBackend *(*)()>(dlsym(module, kPaintEntry));
    return entry ? entry() : nullptr;
  }();
  return backend;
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
  if (const PaintBackend *paint = Paint()) {
    std::string png;
    if (paint->svgToPng(svg, width, height, png)) return png;
  }
  return Raster().svgToPng(svg, width, height);
}

std::string RenderPngPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &svg, const PngOptions &png) {
  PagePictures pictures;
  return RenderPngPage(doc, section, number, svg, png, pictures);
}

std::string RenderPngPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &svg, const PngOptions &png, PagePictures &pictures) {
  const auto [w, h] = PngSize(section, png);
  pictures.drawIntoPixels();
  return SvgToPng(RenderSvgPage(doc, section, number, svg, pictures), w, h);
}

struct PdfWriter::Impl {
  std::unique_ptr<RasterPdf> pdf;
  PagePictures pictures;
};

PdfWriter::PdfWriter(const Document &head, Sink sink) : impl_(std::make_unique<Impl>()) {
  impl_->pictures.drawIntoPixels();
  PdfInfo info;
  const std::pair<uint32_t, std::string *> text[] = {{SDD_PROP_TITLE, &info.title},
                                                     {SDD_PROP_CREATED_BY, &info.author},
                                                     {SDD_PROP_SUBJECT, &info.subject},
                                                     {SDD_PROP_KEYWORDS, &info.keywords}};
  for (const auto &[id, to] : text)
    if (const Property *p = Find(head, id)) *to = p->value;
  // the document's own dates where it stored them, so that a PDF made twice
  // is made the same
  const std::pair<uint32_t, std::string *> dates[] = {{SDD_PROP_CREATED_DATE, &info.created},
                                                      {SDD_PROP_MODIFIED_DATE, &info.modified}};
  for (const auto &[id, to] : dates)
    for (const Property &p : head.properties)
      if (p.id == id && p.stamp.size() == 19) *to = p.stamp;
  impl_->pdf = Raster().openPdf(std::move(sink), info);
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::addPage(const Document &head, const Section &section, size_t number,
                        const SvgOptions &svg) {
  auto [w, h] = PageUnits(section);
  double wpt = PointsOf(w), hpt = PointsOf(h);
  if (!(wpt >= 1) || !(hpt >= 1) || wpt > 14400 || hpt > 14400)  // PDF's limit: 200 inches
    wpt = kA4WidthPt, hpt = kA4HeightPt;
  impl_->pdf->page(RenderSvgPage(head, section, number, svg, impl_->pictures), wpt, hpt);
  ++pages_;
}

const PagePictures &PdfWriter::pictures() const { return impl_->pictures; }

void PdfWriter::finish() {
  if (pages_ == 0) impl_->pdf->emptyPage(kA4WidthPt, kA4HeightPt);
  impl_->pdf->finish();
}

namespace {
std::filesystem::path ModuleDir() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void *>(&SvgToPng), &self) != 0 && self.dli_fname != nullptr)
    return std::filesystem::path(self.dli_fname).parent_path();
  return {};
}
}  // namespace

const RasterBackend &Raster() {
  // Loaded once and kept for the process, as the filter is: its libraries
  // keep caches (fontconfig's) that would not survive an unload.
  static const RasterBackend *const backend = [] {
    const std::string path = (ModuleDir() / kRasterModule).string();
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char *why = dlerror();
      throw std::runtime_error("the PNG and PDF renderer cannot be loaded (" +
                               std::string(why ? why : path) + ")");
    }
    auto entry = reinterpret_cast<const RasterBackend *(*)()>(dlsym(module, kRasterEntry));
    if (entry == nullptr)
      throw std::runtime_error("the PNG and PDF renderer " + path + " lacks its entry");
    return entry();
  }();
  return *backend;
}

}  // namespace sddhost
