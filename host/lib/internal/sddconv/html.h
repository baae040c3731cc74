// SPDX-License-Identifier: Apache-2.0
// A document as an HTML page: its slides as inline SVG with their text
// beside them, a strip of thumbnails, the metadata and versions in tables.
// The page belongs to a site (see `sddconv html`): it links the site's
// assets/style.css and assets/app.js, which it finds through
// PageContext::root. Also the escaping every HTML writer of the host uses.
#pragma once

#include <sddconv/document.h>
#include <sddconv/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// The Content-Security-Policy of every page of a site: scripts and styles
/// only from the site itself (no inline script, no event handler
/// attributes), nothing from the network. Inline style attributes stay
/// allowed: the pictures may carry them.
inline constexpr const char *kHtmlPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'none'; base-uri 'none'; "
    "form-action 'none'";

/// Text for HTML character data and quoted attribute values: & < > " '
/// escaped, invalid UTF-8 and characters HTML forbids (controls other than
/// tab, newline and carriage return; U+FFFE, U+FFFF) as U+FFFD.
std::string HtmlEscape(std::string_view text);

/// A relative URL path for a file path ('/'-separated): every byte outside
/// the unreserved characters percent-encoded, so any name makes a valid link.
std::string UrlPath(std::string_view path);

/// Everything of a page up to and including <body>: the character set, the
/// policy above, the viewport, `title`, the style sheet and then the
/// `scripts` and assets/app.js (all deferred, so they run in that order),
/// each as `root` + its site path. `page` names the page's kind for app.js.
std::string HtmlHead(std::string_view title, std::string_view root, std::string_view page,
                     const std::vector<std::string> &scripts = {});

/// An SVG document made fit to sit inside an HTML page: the XML prolog
/// dropped, every id (and each reference to one: url(#..), href="#..")
/// given `prefix`, so that several pictures in one page keep their own
/// clip paths; `label` becomes the picture's accessible name. Invalid
/// UTF-8 becomes U+FFFD, so the page stays valid whatever the picture holds.
std::string InlineSvg(std::string_view svg, std::string_view prefix, std::string_view label);

/// Where a document page sits in its site.
struct PageContext {
  std::string file;   // the name the site shows for the document
  std::string input;  // the input path as given
  std::string root;   // the way back to the site root: "../" per directory level
  /// The suffix of the strip's pictures beside the page: slide-N.svg, or
  /// slide-N.png when the site was built with PNG thumbnails.
  std::string thumbnailSuffix = ".svg";
  /// The link to the document's PDF beside the page; empty when the site
  /// was built without PDFs.
  std::string pdf = {};
};

/// The document's page: every section with its picture (`svgs`, one per
/// section as RenderSvg makes them) inlined, its text, a thumbnail strip of
/// the slide-N pictures beside the page, a link to its PDF when there is
/// one, the metadata and versions tables.
std::string RenderHtml(const Document &doc, const std::vector<std::string> &svgs,
                       const PageContext &context);

}  // namespace sddhost
