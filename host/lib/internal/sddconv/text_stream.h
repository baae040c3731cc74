// SPDX-License-Identifier: Apache-2.0
// A document's text written as it is read, without its sections' frames: for
// `sddconv text`, which needs nothing of a section but its text in order.
// Not installed: an outside host takes sections through
// ConvertOptions::onSection and renders them with AppendSectionText.
#pragma once

#include <sddconv/document.h>
#include <sddconv/render.h>

#include <functional>
#include <string>
#include <string_view>

namespace sddhost {

/// Where each section's text goes: the bytes AppendSectionText gives for the
/// section with `options` (UTF-8, no separator before it), handed over once
/// the section's reads are over. Frames, their paragraphs and their looks
/// are not kept: the result's sections hold no text.
struct TextStream {
  TextOptions options;
  std::function<void(const Document &, std::string_view text)> onText;
  /// False for a caller that shows nothing of the file's class: the
  /// result's documentClass is left empty, and the stream that names the
  /// class is not opened (each stream libgsf opens is a few objects, made
  /// and freed under GLib's process-wide locks).
  bool documentClass = true;
};

/// ConvertFile and ConvertMemory with the text streamed; `options.onSection`
/// is not called. An exception from `text.onText` fails the conversion as
/// one from onSection does.
ConvertResult ConvertFile(const FilterTable &table, const std::string &path,
                          const ConvertOptions &options, const TextStream &text);
ConvertResult ConvertMemory(const FilterTable &table, const void *data, size_t size,
                            const std::string &name, const ConvertOptions &options,
                            const TextStream &text);

}  // namespace sddhost
