/* SPDX-License-Identifier: Apache-2.0 */
/*
 * The public records' layouts as sddfilter.h documents them, for a 32-bit
 * host (4-byte pointers) and a 64-bit one, checked where this is compiled:
 * C and C++, Linux (-m32 and 64-bit) and Windows (i686 and x86_64).
 */
#ifndef SDD_RECORD_LAYOUT_H
#define SDD_RECORD_LAYOUT_H

#include <assert.h>
#include <stddef.h>

#include "sddfilter.h"

/* The pointer size on the compiling host, so one formula serves both layouts: 3 * SDD_P is 12 on a
   32-bit host and 24 on a 64-bit one. */
#define SDD_P sizeof(void *)
/* Stringizing takes the arguments as written, so a failure for read names "HostIo.read at 1 *
   SDD_P", not the computed number. C++ has static_assert as a keyword; C gets it from assert.h. */
#define SDD_AT(type, member, offset) \
  static_assert(offsetof(type, member) == (offset), #type "." #member " at " #offset)

/* The conditionals below treat a pointer size other than 4 as 8, so any third size has to stop
   here first. */
static_assert(SDD_P == 4 || SDD_P == 8, "a 32-bit or a 64-bit layout");
static_assert(sizeof(SoRoutine) == SDD_P, "a routine slot is a pointer");
/* Both numbers mean 36 slots: 144 / 4 and 288 / 8. Changing SDD_RTN_TABLE_SIZE breaks this on
   either host. */
static_assert(SDD_RTN_TABLE_SIZE * sizeof(void *) == (SDD_P == 4 ? 144 : 288), "the routine table");

/* pointer members: these differ between the two */
static_assert(sizeof(StreamDescriptor) == (SDD_P == 4 ? 260 : 264), "StreamDescriptor");
/* The size grows by just the pointer: 260 - 4 and 264 - 8 both leave 256 bytes from name on. */
SDD_AT(StreamDescriptor, parent, 0);
SDD_AT(StreamDescriptor, name, SDD_P);
static_assert(sizeof(HostIo) == 9 * SDD_P, "HostIo: nine pointers");
/* Each of the nine slots is pinned, because swapping two pointers would leave sizeof unchanged.
   unused3 has to keep its place too: without it seek and the slots after it would move down by one
   pointer. */
SDD_AT(HostIo, close, 0);
SDD_AT(HostIo, read, 1 * SDD_P);
SDD_AT(HostIo, unused3, 2 * SDD_P);
SDD_AT(HostIo, seek, 3 * SDD_P);
SDD_AT(HostIo, tell, 4 * SDD_P);
SDD_AT(HostIo, getInfo, 5 * SDD_P);
SDD_AT(HostIo, open, 6 * SDD_P);
SDD_AT(HostIo, seek64, 7 * SDD_P);
SDD_AT(HostIo, tell64, 8 * SDD_P);

/* 32-bit words only: the same on both */
static_assert(sizeof(FileInfo) == 36, "FileInfo");
/* typeName starts at 16 of 36 bytes, so it can hold at most 20. */
SDD_AT(FileInfo, kind, 0);
SDD_AT(FileInfo, flags, 4);
SDD_AT(FileInfo, hostOwned, 8);
SDD_AT(FileInfo, typeName, 16);
/* sizeof does not evaluate its operand, so the null pointer here is not followed; it just gives
   access to the member's type. */
static_assert(sizeof(((FileInfo *)0)->typeName) == sizeof(SDD_FILE_TYPE_NAME), "type name");

static_assert(sizeof(VectorHeader) == 48, "VectorHeader");
/* The words run in steps of 4 up to reserved at 36, which leaves 12 bytes, or three words, to
   reach 48. */
SDD_AT(VectorHeader, size, 0);
SDD_AT(VectorHeader, left, 4);
SDD_AT(VectorHeader, top, 8);
SDD_AT(VectorHeader, right, 12);
SDD_AT(VectorHeader, bottom, 16);
SDD_AT(VectorHeader, unitsX, 20);
SDD_AT(VectorHeader, unitsY, 24);
SDD_AT(VectorHeader, one, 28);
SDD_AT(VectorHeader, background, 32);
SDD_AT(VectorHeader, reserved, 36);

static_assert(sizeof(FrameRecord) == 56, "FrameRecord");
/* Unlike VectorHeader, this record has no leading size word, so the rectangle starts at 0. From
   reserved at 20 to the end are 36 bytes. */
SDD_AT(FrameRecord, left, 0);
SDD_AT(FrameRecord, top, 4);
SDD_AT(FrameRecord, right, 8);
SDD_AT(FrameRecord, bottom, 12);
SDD_AT(FrameRecord, frameFlags, 16);
SDD_AT(FrameRecord, reserved, 20);

static_assert(sizeof(PropertyTagData) == 4, "PropertyTagData");

static_assert(sizeof(SddXPage) == 48, "SddXPage");
/* All twelve words are checked, since exchanging neighbours of one type, such as width and height,
   would pass the size check alone. */
SDD_AT(SddXPage, flags, 0);
SDD_AT(SddXPage, kind, 4);
SDD_AT(SddXPage, number, 8);
SDD_AT(SddXPage, width, 12);
SDD_AT(SddXPage, height, 16);
SDD_AT(SddXPage, orientation, 20);
SDD_AT(SddXPage, borderLeft, 24);
SDD_AT(SddXPage, borderTop, 28);
SDD_AT(SddXPage, borderRight, 32);
SDD_AT(SddXPage, borderBottom, 36);
SDD_AT(SddXPage, masterIndex, 40);
SDD_AT(SddXPage, reserved, 44);
static_assert(sizeof(SddXMasterUse) == 36, "SddXMasterUse");
SDD_AT(SddXMasterUse, layers, 4);
static_assert(sizeof(SddXPageMasters) == 16, "SddXPageMasters");
SDD_AT(SddXPageMasters, count, 4);
static_assert(sizeof(SddXPageBackground) == 96, "SddXPageBackground");
static_assert(sizeof(SddXCornerRadius) == 16, "SddXCornerRadius");
static_assert(sizeof(SddXMeasure) == 32, "SddXMeasure");
SDD_AT(SddXMeasure, flags, 16);
/* From fill at 16 to the end at 96 are 80 bytes, the same as the size asserted for SddXFillStyle
   below. */
SDD_AT(SddXPageBackground, position, 8);
SDD_AT(SddXPageBackground, fill, 16);

static_assert(sizeof(SddXFrameInfo) == 32, "SddXFrameInfo");
SDD_AT(SddXFrameInfo, kind, 0);
SDD_AT(SddXFrameInfo, layer, 4);
SDD_AT(SddXFrameInfo, flags, 8);
SDD_AT(SddXFrameInfo, groupDepth, 12);
SDD_AT(SddXFrameInfo, pageKind, 16);
SDD_AT(SddXFrameInfo, pageNumber, 20);
SDD_AT(SddXFrameInfo, placeholder, 24);
SDD_AT(SddXFrameInfo, reserved, 28);

static_assert(sizeof(SddXLine) == 16, "SddXLine");
SDD_AT(SddXLine, x1, 0);
SDD_AT(SddXLine, y1, 4);
SDD_AT(SddXLine, x2, 8);
SDD_AT(SddXLine, y2, 12);

/* A size of 12 also rules out a member with 8-byte alignment, which would force the size to a
   multiple of 8. */
static_assert(sizeof(SddXField) == 12, "SddXField");
SDD_AT(SddXField, kind, 0);
SDD_AT(SddXField, index, 4);
SDD_AT(SddXField, found, 8);

static_assert(sizeof(SddXWarning) == 16, "SddXWarning");
SDD_AT(SddXWarning, code, 0);
SDD_AT(SddXWarning, position, 4);
SDD_AT(SddXWarning, detail, 8);
SDD_AT(SddXWarning, reserved, 12);

/* attribute records: only 32-bit words */
static_assert(sizeof(SddXParagraphStyle) == 64, "SddXParagraphStyle");
/* From here on selected members serve as anchors: a word added or removed ahead of one shifts it.
   nameLength at 60 is the last word of the 64. */
SDD_AT(SddXParagraphStyle, align, 4);
SDD_AT(SddXParagraphStyle, spaceAbove, 20);
SDD_AT(SddXParagraphStyle, lineSpacingRule, 28);
SDD_AT(SddXParagraphStyle, outlineLevel, 48);
SDD_AT(SddXParagraphStyle, nameLength, 60);
static_assert(sizeof(SddXTextStyle) == 64, "SddXTextStyle");
SDD_AT(SddXTextStyle, size, 16);
SDD_AT(SddXTextStyle, weight, 24);
SDD_AT(SddXTextStyle, color, 40);
SDD_AT(SddXTextStyle, nameLength, 48);
static_assert(sizeof(SddXTextFrame) == 48, "SddXTextFrame");
SDD_AT(SddXTextFrame, insetLeft, 12);
SDD_AT(SddXTextFrame, fitToSize, 36);
SDD_AT(SddXTextFrame, minHeight, 40);
static_assert(sizeof(SddXLineStyle) == 92, "SddXLineStyle");
SDD_AT(SddXLineStyle, dashStyle, 20);
/* The start and end groups take 20 bytes each, 44 to 64 and 64 to 84; reserved fills the last 8 of
   the 92. */
SDD_AT(SddXLineStyle, startPoints, 44);
SDD_AT(SddXLineStyle, endPoints, 64);
SDD_AT(SddXLineStyle, reserved, 84);
static_assert(sizeof(SddXFillStyle) == 80, "SddXFillStyle");
SDD_AT(SddXFillStyle, gradientKind, 16);
SDD_AT(SddXFillStyle, gradientSteps, 52);
SDD_AT(SddXFillStyle, hatchKind, 56);
SDD_AT(SddXFillStyle, hatchAngle, 68);
static_assert(sizeof(SddXShadow) == 32, "SddXShadow");
SDD_AT(SddXShadow, dx, 12);
SDD_AT(SddXShadow, transparency, 20);
static_assert(sizeof(SddXObjectStyle) == 16, "SddXObjectStyle");
SDD_AT(SddXObjectStyle, nameLength, 8);
static_assert(sizeof(SddXArrow) == 16, "SddXArrow");
SDD_AT(SddXArrow, stored, 8);
static_assert(sizeof(SddXBullet) == 48, "SddXBullet");
SDD_AT(SddXBullet, width, 16);
SDD_AT(SddXBullet, nameLength, 32);
static_assert(sizeof(SddXPicture) == 32, "SddXPicture");
SDD_AT(SddXPicture, size, 8);
SDD_AT(SddXPicture, linkType, 24);
SDD_AT(SddXPicture, position, 28);
static_assert(sizeof(SddXPictureEnd) == 8, "SddXPictureEnd");
static_assert(sizeof(SddXGraphic) == 32, "SddXGraphic");
SDD_AT(SddXGraphic, cropBottom, 16);
SDD_AT(SddXGraphic, filterNameLength, 24);
static_assert(sizeof(SddXEmbedded) == 16, "SddXEmbedded");
SDD_AT(SddXEmbedded, programNameLength, 8);

#undef SDD_AT
#undef SDD_P

#endif /* SDD_RECORD_LAYOUT_H */
