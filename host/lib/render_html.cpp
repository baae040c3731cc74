// SPDX-License-Identifier: Apache-2.0
#include <sddconv/html.h>
#include <sddconv/render_parts.h>
#include <sddconv/utf8.h>

#include <algorithm>
#include <cstdio>

namespace sddhost {
namespace {

// Builds one self-contained page of markup from a parsed document and its slide pictures,
// appending to a single string from top to bottom. RenderHtml drives it: HtmlHead opens the page,
// then come the thumbnail list, a section per slide and the metadata and version tables. Document
// text passes through HtmlEscape on its way into the string, while pictures go in as markup
// through InlineSvg, which renames ids so that slides sharing the page do not clash. No state
// outlives a call. UrlPath stands apart and percent-encodes a path for use in a link.
const std::string *Find(const Document &doc, uint32_t id) {
  for (const sddhost::Property &p : doc.properties)
    if (p.id == id && !p.value.empty()) return &p.value;
  return nullptr;
}

// Each frame that holds text, a paragraph a line; false when none did.
bool AppendFrames(const std::vector<Frame> &frames, std::string &out) {
  bool any = false;
  for (const Frame &f : frames) {
    // Only a frame without a paragraph entry is skipped here; one holding a single empty string
    // still counts as text and gives an empty p element.
    if (f.paragraphs.empty() || f.isPrompt()) continue;  // a layout's prompt
    any = true;
    out += "<div class=\"frame\">";
    for (const std::string &p : f.paragraphs) out += "<p>" + HtmlEscape(p) + "</p>";
    out += "</div>\n";
  }
  return any;
}

void Row(std::string &out, std::string_view label, std::string_view value) {
  // Both cells are escaped here, so callers pass raw text; escaping it beforehand would show
  // entities such as &amp; to the reader.
  out += "<tr><th scope=\"row\">" + HtmlEscape(label) + "</th><td>" + HtmlEscape(value) +
         "</td></tr>\n";
}

}  // namespace

// The result fits both element text and attribute values in either kind of quote. Markup
// characters become entities, and what HTML should not carry becomes the replacement character.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    const uint32_t cp = d.cp;
    // Malformed bytes, control characters other than tab, line feed and carriage return, the range
    // 0x7F to 0x9F and two noncharacters are replaced, not dropped, so a reader can see something
    // stood there.
    if (!d.ok || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') ||
        (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFE || cp == 0xFFFF) {
      out += kReplacementUtf8;
    } else if (cp == '&') {
      out += "&amp;";
    } else if (cp == '<') {
      out += "&lt;";
    } else if (cp == '>') {
      out += "&gt;";
    } else if (cp == '"') {
      out += "&quot;";
    } else if (cp == '\'') {
      out += "&#39;";
    } else {
      out.append(text.substr(i, d.size));
    }
    // Malformed input advances by d.size as well, so the loop ends only if the decoder reports at
    // least one byte for it.
    i += d.size;
  }
  return out;
}

// Works on bytes, not characters: a space gives %20 and the two bytes C3 A9 give %C3%A9. The slash
// stays, so directories survive. A percent sign is itself encoded, so a path must be passed only
// once.
std::string UrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    // Where char is signed, a byte above 0x7F would be negative, and the shift below would index
    // kHex out of range.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || b == '.' || b == '~' || b == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// Copies the picture from its root element on, putting `prefix` before ids and the references
// matched below, and gives the root `label` as its accessible name. Returns an empty string when
// there is no svg element.
std::string InlineSvg(std::string_view svg, std::string_view prefix, std::string_view label) {
  std::string out;
  out.reserve(svg.size() + svg.size() / 16);
  size_t i = 0;
  // the XML declaration (and anything before the root) has no place in HTML
  const size_t root = svg.find("<svg");
  if (root == std::string_view::npos) return {};
  i = root;
  bool labelled = false;
  while (i < svg.size()) {
    const char c = svg[i];
    if (c != '<') {
      out += c;
      ++i;
      continue;
    }
    // comments and CDATA are copied as they are, up to their end (or the
    // end of the picture when they have none)
    auto verbatim = [&](std::string_view open, std::string_view close) {
      // `i` is captured by reference: a match moves it past the copied block, so the caller's
      // continue resumes right after it.
      if (svg.substr(i, open.size()) != open) return false;
      const size_t e = svg.find(close, i);
      const size_t stop = e == std::string_view::npos ? svg.size() : e + close.size();
      out.append(svg.substr(i, stop - i));
      i = stop;
      return true;
    };
    if (verbatim("<!--", "-->") || verbatim("<![CDATA[", "]]>")) continue;
    // a tag: rewrite ids and references inside it, up to its '>' (outside
    // quotes)
    size_t e = i + 1;
    char quote = 0;
    // Tracking the open quote keeps a '>' inside a value, as in desc="a>b", from ending the tag
    // early.
    for (; e < svg.size(); ++e) {
      if (quote) {
        if (svg[e] == quote) quote = 0;
      } else if (svg[e] == '"' || svg[e] == '\'') {
        quote = svg[e];
      } else if (svg[e] == '>') {
        break;
      }
    }
    // With no closing '>' `e` equals the size, and the clamp makes the rest of the picture the
    // tag.
    std::string_view tag = svg.substr(i, std::min(e + 1, svg.size()) - i);
    std::string t;
    for (size_t k = 0; k < tag.size();) {
      auto at = [&](std::string_view what) { return tag.substr(k, what.size()) == what; };
      // Requiring white space before the name keeps longer names that merely end in it, such as
      // data-id, from matching.
      const bool boundary = k > 0 && (tag[k - 1] == ' ' || tag[k - 1] == '\n' ||
                                      tag[k - 1] == '\t' || tag[k - 1] == '\r');
      if (boundary && (at("id=\"") || at("id='"))) {
        // The four characters are the name, the equals sign and the opening quote, so with prefix
        // s2- the value clip becomes s2-clip.
        t.append(tag.substr(k, 4));
        t.append(prefix);
        k += 4;
      } else if (at("url(#")) {
        // No boundary is asked for, since this form sits inside values: fill="url(#g)" becomes
        // fill="url(#s2-g)".
        t += "url(#";
        t.append(prefix);
        k += 5;
      } else if (boundary && (at("href=\"#") || at("href='#"))) {
        // The '#' is part of the match, so links to anything but a fragment are copied unchanged.
        t.append(tag.substr(k, 7));
        t.append(prefix);
        k += 7;
      } else {
        t += tag[k++];
      }
    }
    // Only the first svg tag is labelled; nested ones are left alone. Offset 4 is just after the
    // element name, which the rewriting above never alters.
    if (!labelled && tag.substr(0, 4) == "<svg") {
      t.insert(4, " role=\"img\" aria-label=\"" + HtmlEscape(label) + "\"");
      labelled = true;
    }
    out += t;
    // Advances by the length of the source tag, not of `t`, which may have grown.
    i += tag.size();
  }
  return ToValidUtf8(out);
}

// Leaves the body element open for the caller to close. `root` is the prefix leading from the page
// to the site's top, and `scripts` are paths below it.
std::string HtmlHead(std::string_view title, std::string_view root, std::string_view page,
                     const std::vector<std::string> &scripts) {
  std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // A policy in a meta element governs only what follows it, so it precedes the stylesheet and
  // scripts. It is inserted unescaped and must not contain a double quote.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  h += kHtmlPolicy;
  h += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  h += "<title>" + HtmlEscape(title) + "</title>\n";
  const std::string r = HtmlEscape(root);
  h += "<link rel=\"stylesheet\" href=\"" + r + "assets/style.css\">\n";
  for (const std::string &d : scripts)
    h += "<script src=\"" + r + HtmlEscape(d) + "\" defer></script>\n";
  // Deferred scripts run in document order, so app.js runs after those in `scripts`.
  h += "<script src=\"" + r + "assets/app.js\" defer></script>\n";
  h += "</head>\n<body data-page=\"" + HtmlEscape(page) + "\">\n";
  return h;
}

std::string RenderHtml(const Document &doc, const std::vector<std::string> &svgs,
                       const PageContext &context) {
  const std::string *titleProp = Find(doc, SDD_PROP_TITLE);
  // Find passes over empty values, so a blank title also falls back to the file name.
  const std::string title = titleProp ? *titleProp : context.file;
  const size_t n = doc.sections.size();
  std::string out = HtmlHead(title + " \xE2\x80\x94 sddconv catalogue", context.root, "document");
  out += "<a class=\"skip\" href=\"#slides\">Skip to the slides</a>\n";
  out += "<header class=\"top\">\n<nav aria-label=\"Site\"><a href=\"" + context.root +
         "index.html\">All documents</a></nav>\n";
  out += "<h1>" + HtmlEscape(title) + "</h1>\n<p class=\"sub\">" + HtmlEscape(context.file) +
         " \xC2\xB7 " + std::to_string(n) + (n == 1 ? " slide" : " slides");
  if (!context.pdf.empty())
    out += " \xC2\xB7 <a class=\"pdf\" href=\"" + HtmlEscape(context.pdf) +
           "\" type=\"application/pdf\">PDF</a>";
  out += "</p>\n</header>\n";

  out += "<nav class=\"thumbs\" aria-label=\"Slides\">\n<ol>\n";
  for (size_t i = 0; i < n; ++i) {
    const std::string k = std::to_string(i + 1);
    // The fragment must match the section ids written below, both counting from 1.
    out += "<li><a href=\"#slide-" + k + "\" data-slide=\"" + k + "\"><img src=\"slide-" + k +
           HtmlEscape(context.thumbnailSuffix) + "\" alt=\"\" loading=\"lazy\"><span>Slide " + k +
           "</span></a></li>\n";
  }
  out += "</ol>\n</nav>\n";

  out += "<main id=\"slides\" tabindex=\"-1\">\n";
  if (n == 0) out += "<p class=\"empty\">This document has no slides.</p>\n";
  for (size_t i = 0; i < n; ++i) {
    const Section &s = doc.sections[i];
    const std::string k = std::to_string(i + 1);
    out += "<section class=\"slide\" id=\"slide-" + k + "\" aria-labelledby=\"slide-" + k +
           "-h\" tabindex=\"-1\">\n";
    out += "<h2 id=\"slide-" + k + "-h\">Slide " + k + " <span class=\"of\">of " +
           std::to_string(n) + "</span></h2>\n<div class=\"slide-body\">\n";
    out += "<div class=\"picture\">";
    // `svgs` pairs with sections by index and may be shorter; a slide without one keeps an empty
    // picture box. The prefix differs per slide, such as s3- for the third.
    if (i < svgs.size()) out += InlineSvg(svgs[i], "s" + k + "-", "Picture of slide " + k);
    out += "</div>\n<div class=\"slide-text\">\n<h3>Text</h3>\n";
    if (!AppendFrames(s.frames, out)) out += "<p class=\"empty\">No text on this slide.</p>\n";
    out += "<h3>Notes</h3>\n";
    if (!AppendFrames(s.notes, out)) out += "<p class=\"empty\">No notes.</p>\n";
    out += "</div>\n</div>\n</section>\n";
  }

  out +=
      "<section class=\"about\" aria-labelledby=\"about-h\">\n<h2 id=\"about-h\">About this "
      "document</h2>\n<table class=\"meta\">\n<caption>Metadata</caption>\n<tbody>\n";
  Row(out, "File", context.file);
  Row(out, "Input", context.input);
  Row(out, "Kind", doc.typeName);
  Row(out, "Text encoding", DescribeEncoding(doc.encoding));
  int user = 0;
  for (const sddhost::Property &p : doc.properties) {
    const PropertyKey *key = KeyForProperty(p.id);
    std::string label = key ? key->label : "Property " + std::to_string(p.id);
    // User fields share one id, so a running number tells their rows apart: the first gets 1, the
    // second 2.
    if (p.id == SDD_PROP_USER_FIELD) label += " " + std::to_string(++user);
    std::string value = p.value;
    // A date that parses is shown in ISO form with the stored text in brackets; otherwise the
    // stored text stands alone.
    if (key && key->kind == PropertyKey::Kind::kDate)
      if (auto iso = IsoDate(p.value)) value = *iso + " (" + p.value + ")";
    Row(out, label, value);
  }
  Row(out, "Slides", std::to_string(n));
  out += "</tbody>\n</table>\n";
  out += "<table class=\"versions\">\n<caption>Versions</caption>\n";
  if (doc.versions.empty()) {
    out += "<tbody><tr><td>No saved versions.</td></tr></tbody>\n";
  } else {
    out +=
        "<thead><tr><th scope=\"col\">#</th><th scope=\"col\">Date</th><th "
        "scope=\"col\">First</th><th scope=\"col\">Second</th></tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < doc.versions.size(); ++i) {
      const Version &v = doc.versions[i];
      std::string date = v.date;
      // Unlike the metadata rows, a parsed date replaces the stored text here.
      if (auto iso = IsoDate(v.date)) date = *iso;
      out += "<tr><th scope=\"row\">" + std::to_string(i + 1) + "</th><td>" + HtmlEscape(date) +
             "</td><td>" + HtmlEscape(v.first) + "</td><td>" + HtmlEscape(v.second) +
             "</td></tr>\n";
    }
    out += "</tbody>\n";
  }
  out += "</table>\n</section>\n</main>\n</body>\n</html>\n";
  return out;
}

}  // namespace sddhost
