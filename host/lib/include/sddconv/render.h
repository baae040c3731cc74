// SPDX-License-Identifier: Apache-2.0
// Renderers of a collected Document: text, JSON, SVG, info and trace.
// All take text that Document::convertText has made UTF-8. (What the
// library's own front ends use besides is not installed.)
#pragma once

#include <sddconv/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

struct TextOptions {
  bool notes = true;  // a slide's notes after it, under kNotesMarker
};
/// The line above a slide's notes in the text.
inline constexpr const char *kNotesMarker = "--- notes ---";

/// Text: sections apart by a form feed on a line of its own, frames by an
/// empty line, one line per paragraph and per line break inside one, no line
/// ending in whitespace; a slide's notes after it under kNotesMarker.
std::string RenderText(const Document &doc, const TextOptions &options = {});

struct JsonOptions {
  /// List empty presentation placeholders too (their frames marked
  /// "placeholder": true); by default those that show a prompt are left out.
  bool placeholders = false;
};

/// The JSON object of docs/json.md as written (indent 2, or one line for JSON Lines,
/// invalid UTF-8 replaced), built one section at a time so that the whole
/// tree never exists at once.
std::string RenderJsonText(const Document &doc, bool lines, const JsonOptions &options = {});
/// The document in the content-extraction server's recursive metadata list
/// (`--keys=tika`, docs/json.md), as written: indented, or one line for JSON
/// Lines.
std::string RenderTikaText(const Document &doc, bool lines);

/// The version of the JSON form (docs/json.md), the top level's "format".
inline constexpr int kJsonFormatVersion = 3;

struct SvgOptions {
  bool outlines = false;      // a grey box around every frame
  bool placeholders = false;  // empty placeholders' prompts, in grey (else left out)
};

/// The SVG picture of one section (`number` counts from 1): the page at its
/// stored size, master-page objects behind the page's own, shapes whose
/// geometry is known, and every paragraph wrapped at word boundaries, set as
/// stored where known and otherwise fitted to its frame, never off the page.
std::string RenderSvgPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &options = {});
/// One SVG document per section.
std::vector<std::string> RenderSvg(const Document &doc, const SvgOptions &options = {});

/// The metadata for a person to read.
std::string RenderInfo(const Document &doc);
/// The same for a document whose sections went by uncollected: `sections`
/// of them, holding `frames` frames.
std::string RenderInfo(const Document &doc, size_t sections, size_t frames);

/// Every output-routine call, one line each.
std::string RenderTrace(const Document &doc);

}  // namespace sddhost
