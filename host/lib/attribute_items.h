// SPDX-License-Identifier: Apache-2.0
// The extended output's attribute records taken into the Document model
// (private to libsddconv): paragraph and text styles, and an object's
// style, line, fill, shadow and text frame.
#pragma once

#include <sddconv/charset.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>

#include <cstdint>

namespace sddhost {

/// Whether `id` is one of the attribute records.
bool IsAttributeItem(uint32_t id);

/// SDD_XITEM_PARAGRAPH_STYLE into a paragraph's style (its runs left as
/// they are). False when the record is too short.
bool TakeParagraphStyle(const void *data, uint32_t size, ParagraphStyle &out);

/// SDD_XITEM_BULLET into a paragraph's style. False when too short.
bool TakeBullet(const void *data, uint32_t size, ParagraphStyle &out);

/// SDD_XITEM_TEXT_STYLE into a text style. False when too short.
bool TakeTextStyle(const void *data, uint32_t size, TextStyle &out);

/// An object's record (style, line, fill, shadow, text frame) into its
/// style. False when too short.
bool TakeObjectItem(uint32_t id, const void *data, uint32_t size, ObjectStyle &out);

/// The frame's style names, font names and run texts to UTF-8.
void ConvertStyles(Utf8Converter &conv, Frame &f);

}  // namespace sddhost
