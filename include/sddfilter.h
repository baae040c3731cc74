// SPDX-License-Identifier: Apache-2.0
/*
 * sddfilter.h - the C interface of libsddfilter, a plug-in filter that reads
 * StarOffice Impress presentations (compound files, usually *.sdd).
 *
 * A host loads the library, fills its routine table with VwGetRtns, and drives
 * one document per FilterProc:
 *
 *   VwAllocProc -> VwLocalUp -> VwSetSoRtn (per routine) -> VwSetUser ->
 *   VwStreamOpen -> { VwStreamSection, VwStreamRead... } -> VwStreamClose ->
 *   VwFreeProc
 *
 * Every 32-bit word of the interface is uint32_t (int32_t where signed); every
 * address or handle is a pointer. On 32-bit x86 the records below have their
 * historical layouts; on 64-bit targets only pointer members widen. Members
 * follow each other without padding; sizes in bytes, 32-bit / 64-bit:
 *
 *   StreamDescriptor  260 / 264 (name at 4 / 8)
 *   HostIo            36 / 72   (the nth member at 4n / 8n)
 *   routine table     144 / 288 (SDD_RTN_TABLE_SIZE pointers)
 *   FileInfo 36 (typeName at 16), VectorHeader 48, FrameRecord 56,
 *   PropertyTagData 4, SddXPage 48, SddXFrameInfo 32, SddXLine 16,
 *   SddXField 12, SddXWarning 16, SddXParagraphStyle 64, SddXTextStyle 64,
 *   SddXTextFrame 48, SddXLineStyle 92, SddXFillStyle 80, SddXShadow 32,
 *   SddXObjectStyle 16, SddXArrow 16, SddXBullet 48, SddXPicture 32,
 *   SddXPictureEnd 8, SddXGraphic 32, SddXEmbedded 16: the same on both
 *
 * (tests/record_layout.h checks every member's offset in both builds.)
 *
 * Valid C and C++.
 */
#ifndef SDDFILTER_H
#define SDDFILTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* On Windows the DLL's exports are those its .def file names. */
#if defined(SDDFILTER_BUILDING) && !defined(_WIN32)
#define SDD_EXPORT __attribute__((visibility("default")))
#else
#define SDD_EXPORT
#endif

/* ---- Host I/O ------------------------------------------------------------ */

typedef struct HostIo HostIo;

/* Names a stream to a storage's open operation. */
typedef struct StreamDescriptor {
  HostIo *parent; /* the storage the stream lives in */
  char name[256]; /* 8-bit characters ended by a NUL */
} StreamDescriptor;

/*
 * A host record for a storage or a stream begins with these nine members;
 * the host may keep anything behind them. Every operation returns 0 on
 * success.
 *
 * Short reads: read may deliver fewer bytes than asked for (any number,
 * including 0 at the end of the stream) and report that number in *got. The
 * filter asks again at the next position when it needs more; a count above
 * the one asked for is taken as the count asked for. A non-zero status means
 * nothing was read, whatever *got says.
 */
struct HostIo {
  int32_t (*close)(HostIo *self);
  int32_t (*read)(HostIo *self, void *buffer, uint32_t count, uint32_t *got);
  void *unused3; /* never called */
  int32_t (*seek)(HostIo *self, uint32_t mode, uint32_t position);
  int32_t (*tell)(HostIo *self, uint32_t *position);
  int32_t (*getInfo)(HostIo *self, uint32_t query, void *out);
  int32_t (*open)(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags);
  int32_t (*seek64)(HostIo *self, uint32_t mode, uint32_t low, uint32_t high); /* may be null */
  int32_t (*tell64)(HostIo *self, int64_t *position);                          /* may be null */
};

/* The streams the filter opens through the storage's open operation. */
#define SDD_STREAM_DRAWING "StarDrawDocument3"
#define SDD_STREAM_STYLES "SfxStyleSheets"
#define SDD_STREAM_INFO "SfxDocumentInfo"
#define SDD_STREAM_VERSIONS "VersionList"

/* Values the filter passes to, or asks of, the host I/O record. */
#define SDD_IO_SEEK_SET 0u
#define SDD_IO_OPEN_KIND_STREAM 11u
#define SDD_IO_OPEN_FLAGS 1u
#define SDD_IO_QUERY_STORAGE 4u /* storage getInfo; 0 = usable */
#define SDD_IO_QUERY_SEEK64 24u /* stream getInfo; 0 = 64-bit ops usable */

/* ---- Filter state and routines ------------------------------------------ */

typedef struct FilterProc FilterProc; /* opaque to hosts */
typedef void (*SoRoutine)(void);      /* a routine slot; cast to call */

/* Statuses of the entry points. */
#define SDD_STATUS_OK 0
#define SDD_STATUS_NO_STREAM 9
#define SDD_STATUS_PROTECTED 11

/* Output routine ids (VwSetSoRtn). */
#define SDD_OUT_CHAR 1
#define SDD_OUT_SPECIAL_CHAR 2
#define SDD_OUT_BREAK 5
#define SDD_OUT_SECTION_TYPE 18
#define SDD_OUT_VECTOR_HEADER 37
#define SDD_OUT_VECTOR_ITEM 38
#define SDD_OUT_BEGIN_TAG 49
#define SDD_OUT_END_TAG 50
#define SDD_OUT_DOCUMENT_SETTING 99
#define SDD_OUT_OBJECT_SETTING 141
#define SDD_OUT_ROUTINE_COUNT 149

/*
 * The shapes the filter calls them with: own arguments first, then the two
 * user words given to VwSetUser. Only OutBreak's low 16 bits are read.
 */
typedef int32_t (*SddOutChar)(uint32_t code, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutSpecialChar)(uint32_t code, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutBreak)(uint32_t kind, uint32_t zero, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutSectionType)(uint32_t type, uint32_t zero1, uint32_t zero2, uint32_t user1,
                                     uint32_t user2);
typedef int32_t (*SddOutVectorHeader)(const void *header, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutVectorItem)(uint32_t id, uint32_t size, const void *data, uint32_t user1,
                                    uint32_t user2);
typedef int32_t (*SddOutBeginTag)(uint32_t kind, uint32_t id, const void *data, uint32_t user1,
                                  uint32_t user2);
typedef int32_t (*SddOutEndTag)(uint32_t kind, uint32_t id, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutDocumentSetting)(uint32_t id, uint32_t value, uint32_t zero1,
                                         uint32_t zero2, uint32_t user1, uint32_t user2);
typedef int32_t (*SddOutObjectSetting)(uint32_t id, uint32_t value, uint32_t zero1, uint32_t zero2,
                                       uint32_t user1, uint32_t user2);

/* Break kinds (OutBreak). */
#define SDD_BREAK_PARAGRAPH 1u
#define SDD_BREAK_END_OF_MODEL 2u
#define SDD_BREAK_SECTION 3u
#define SDD_BREAK_FRAME_END 10u

/* Section type (OutSectionType). */
#define SDD_SECTION_VECTOR 7u

/* Vector items (OutVectorItem) and object setting (OutObjectSetting). */
#define SDD_ITEM_FRAME_BEGIN 804u
#define SDD_ITEM_FRAME_END 805u
#define SDD_ITEM_TEXT_BEGIN 1024u
#define SDD_ITEM_TEXT_END 1025u
#define SDD_OBJECT_SETTING_TEXT 9u

/* Tag kinds (OutBeginTag, OutEndTag) and the document setting. */
#define SDD_TAG_PROPERTY 0xA0010004u
#define SDD_TAG_FORMAT 0xA0100000u
#define SDD_TAG_CLOSE_PROPERTY 0xFFFFFFFFu
#define SDD_DOCUMENT_SETTING_BASE_DATE 0x54u

/* Property ids of SDD_TAG_PROPERTY blocks. */
#define SDD_PROP_COMMENT 0x01u
#define SDD_PROP_KEYWORDS 0x02u
#define SDD_PROP_MODIFIED_BY 0x03u
#define SDD_PROP_SUBJECT 0x05u
#define SDD_PROP_TITLE 0x06u
#define SDD_PROP_CREATED_DATE 0x17u
#define SDD_PROP_EDITING_TIME 0x1Cu
#define SDD_PROP_PRINTED_DATE 0x21u
#define SDD_PROP_CREATED_BY 0x26u
#define SDD_PROP_MODIFIED_DATE 0x2Eu
#define SDD_PROP_REVISION 0x30u
#define SDD_PROP_VERSION_DATE 0x38u
#define SDD_PROP_VERSION_STRING1 0x39u
#define SDD_PROP_VERSION_STRING2 0x3Au
#define SDD_PROP_USER_FIELD 0x1F4u

/* Format block content codes (OutSpecialChar inside SDD_TAG_FORMAT). */
#define SDD_SPECIAL_TAB 1u

/* ---- Records exchanged by address ---------------------------------------- */

/* Host file information; the filter writes only the fields named here. */
typedef struct FileInfo {
  uint32_t kind;        /* 7 */
  uint32_t flags;       /* 0x30100 */
  uint8_t hostOwned[8]; /* left as the host gave them */
  char typeName[19];    /* "StarOffice Impress" and NUL */
} FileInfo;

#define SDD_FILE_TYPE_NAME "StarOffice Impress"
#define SDD_FILE_TYPE_NUMBER 1610

/* Sent with OutVectorHeader at the start of every section. */
typedef struct VectorHeader {
  uint32_t size; /* 48 */
  int32_t left, top, right, bottom;
  uint32_t unitsX, unitsY; /* 1440, 1440 */
  uint32_t one;            /* 1 */
  uint32_t background;     /* 0x00FFFFFF */
  uint32_t reserved[3];
} VectorHeader;

/* Data of vector item 804: one object frame. */
typedef struct FrameRecord {
  int32_t left, top, right, bottom; /* as stored in the object */
  uint32_t frameFlags;
  uint32_t reserved[9];
} FrameRecord;

#define SDD_FRAME_FLAGS_DEFAULT 2048u
#define SDD_FRAME_FLAGS_KIND16 256u
#define SDD_FRAME_FLAGS_KIND20 128u
#define SDD_FRAME_FLAGS_KIND21 1024u

/* Data of SDD_TAG_PROPERTY blocks. */
typedef struct PropertyTagData {
  uint32_t propertyId;
} PropertyTagData;

#define SDD_SAVE_BLOCK_SIZE 28

/* ---- Extended output ------------------------------------------------------
 *
 * Off unless the host sets option SDD_OPTION_EXTENDED in the option store
 * (UTSetGlobalOption) to a non-zero 32-bit word before VwStreamOpen; the
 * filter reads it once per opened document. Without it every call is the
 * plain one. With it the filter sends more, through the same routines, with
 * the kinds and ids below, none of which a plain document ever carries; a
 * host that ignores ids it does not know keeps working. docs/extended-output.md
 * says when each call comes and what it means.
 */
#define SDD_OPTION_BUFFER_KB 112u
#define SDD_OPTION_EXTENDED 0x5344u

/* Vector items (OutVectorItem); the data is the record named beside each. */
#define SDD_XITEM_PAGE 0x5301u       /* SddXPage: a master page or page begins */
#define SDD_XITEM_FRAME_INFO 0x5302u /* SddXFrameInfo: inside every frame */
#define SDD_XITEM_LINE 0x5303u       /* SddXLine: a line's end points */
#define SDD_XITEM_WARNING 0x53FFu    /* SddXWarning: something not read */
/* Geometry of an object, in its frame behind the frame info (and the
   object's look), in front of its text. */
#define SDD_XITEM_TRANSFORM 0x5340u   /* SddXTransform: rotation and shear, when not 0 */
#define SDD_XITEM_ARC 0x5341u         /* SddXArc: an ellipse, sector, arc or segment */
#define SDD_XITEM_PATH 0x5342u        /* SddXPath: one polygon of a path begins */
#define SDD_XITEM_PATH_POINTS 0x5343u /* SddXPathPoint[1..32]: that polygon's next points */
#define SDD_XITEM_OWN_RECT 0x5344u    /* SddXRect: the object's own rectangle, unturned */
/* What a page is drawn over, behind its SDD_XITEM_PAGE. */
#define SDD_XITEM_PAGE_MASTERS 0x5360u    /* SddXPageMasters + SddXMasterUse[count] */
#define SDD_XITEM_PAGE_BACKGROUND 0x5361u /* SddXPageBackground */
/* More geometry, in the frame beside the items above. */
#define SDD_XITEM_CORNER_RADIUS 0x5362u /* SddXCornerRadius: as the record or the items keep it */
#define SDD_XITEM_MEASURE 0x5363u       /* SddXMeasure: a measure line's end points */

/* Pictures: a graphic object's picture (kind 22) and an embedded object's
   replacement picture (kind 23), in the object's frame behind its look and
   geometry, in front of its text. SDD_XITEM_GRAPHIC or SDD_XITEM_EMBEDDED
   describes the object; a picture then opens with SDD_XITEM_PICTURE, its
   bytes follow in order as SDD_XITEM_PICTURE_DATA items of 1 to
   SDD_XPICTURE_CHUNK_BYTES bytes, and SDD_XITEM_PICTURE_END closes it. */
#define SDD_XITEM_PICTURE 0x5350u      /* SddXPicture */
#define SDD_XITEM_PICTURE_DATA 0x5351u /* the picture's next bytes as stored */
#define SDD_XITEM_PICTURE_END 0x5352u  /* SddXPictureEnd */
#define SDD_XITEM_GRAPHIC 0x5353u      /* SddXGraphic + file name + filter name */
#define SDD_XITEM_EMBEDDED 0x5354u     /* SddXEmbedded + persist name + program name */

/* Attributes, resolved through the style sheets and the item pools: an
   object's own items over its style sheet's, over the style's parents,
   over the pools' defaults. Each record opens with a `present` word whose
   bits say which of its fields the document gives; a field whose bit is
   clear is 0 and means nothing. Lengths and positions are in the drawing's
   units (1/100 mm in every document seen). */
#define SDD_XITEM_PARAGRAPH_STYLE 0x5320u /* SddXParagraphStyle + style name */
#define SDD_XITEM_TEXT_STYLE 0x5321u      /* SddXTextStyle + font name */
#define SDD_XITEM_TEXT_FRAME 0x5322u      /* SddXTextFrame */
#define SDD_XITEM_LINE_STYLE 0x5323u      /* SddXLineStyle */
#define SDD_XITEM_FILL_STYLE 0x5324u      /* SddXFillStyle */
#define SDD_XITEM_SHADOW 0x5325u          /* SddXShadow */
#define SDD_XITEM_OBJECT_STYLE 0x5326u    /* SddXObjectStyle + style name */
#define SDD_XITEM_ARROW 0x5327u           /* SddXArrow + points: an arrowhead's polygon */
#define SDD_XITEM_BULLET 0x5328u          /* SddXBullet + font name: a paragraph's bullet */

/* Special character (OutSpecialChar): a line break inside a paragraph. The
   paragraph's end stays OutBreak(SDD_BREAK_PARAGRAPH). */
#define SDD_XSPECIAL_LINE_BREAK 0x5310u

/* Tag kind around a field's text inside its paragraph: OutBeginTag(kind,
   field kind, SddXField *), the text as OutChar/OutSpecialChar calls,
   OutEndTag(kind, field kind). */
#define SDD_XTAG_FIELD 0xA0530001u

/* Field kinds as stored (the tag id of SDD_XTAG_FIELD). */
#define SDD_XFIELD_DATE 2u
#define SDD_XFIELD_URL 3u
#define SDD_XFIELD_PAGE_NUMBER 100u
#define SDD_XFIELD_TIME 105u
#define SDD_XFIELD_FILE_NAME 106u
#define SDD_XFIELD_AUTHOR 107u

/* Property ids of extra SDD_TAG_PROPERTY blocks (same shape as the plain
   ones). A timestamp is "YYYY-MM-DDThh:mm:ss" as stored (24-hour clock); a
   date that means "never" (1601-01-01) is sent by neither block. */
#define SDD_XPROP_CREATED_AT 0x5317u       /* follows 0x17 */
#define SDD_XPROP_MODIFIED_AT 0x532Eu      /* follows 0x2E */
#define SDD_XPROP_PRINTED_AT 0x5321u       /* follows 0x21 */
#define SDD_XPROP_EDITING_DURATION 0x531Cu /* "hh:mm:ss", follows 0x1C */
#define SDD_XPROP_USER_FIELD_NAME 0x53F4u  /* the name, before its 0x1F4 value */
#define SDD_XPROP_VERSION_AT 0x5338u       /* follows a version's 0x38 */
#define SDD_XPROP_TEMPLATE_NAME 0x5340u    /* the template the document was made from */
#define SDD_XPROP_TEMPLATE_FILE 0x5341u    /* that template's file name */
#define SDD_XPROP_TEMPLATE_AT 0x5342u      /* the template's stamp, behind its name */

/* Page kinds, as the page record stores them. */
#define SDD_XPAGE_STANDARD 0u
#define SDD_XPAGE_NOTES 1u
#define SDD_XPAGE_HANDOUT 2u
#define SDD_XPAGE_UNKNOWN 0xFFFFFFFFu

#define SDD_XPAGE_FLAG_MASTER 1u             /* a master page */
#define SDD_XPAGE_FLAG_ORIENTATION_STORED 2u /* orientation read, not derived */

#define SDD_XORIENTATION_PORTRAIT 0u
#define SDD_XORIENTATION_LANDSCAPE 1u

#define SDD_XNONE 0xFFFFFFFFu /* a number the document does not give */

/* Data of SDD_XITEM_PAGE. Sizes are in the drawing's units (1/100 mm in
   every document seen). */
typedef struct SddXPage {
  uint32_t flags;  /* SDD_XPAGE_FLAG_* */
  uint32_t kind;   /* SDD_XPAGE_* */
  uint32_t number; /* standard page: its number from 1; notes page: the
                      number of the slide it belongs to; master page: its
                      index from 0; else SDD_XNONE */
  int32_t width, height;
  uint32_t orientation; /* SDD_XORIENTATION_* */
  int32_t borderLeft, borderTop, borderRight, borderBottom;
  uint32_t masterIndex; /* index of the page's master page, or SDD_XNONE */
  uint32_t reserved;
} SddXPage;

/* Data of SDD_XITEM_PAGE_MASTERS: the master pages a page (not a master
   page) is drawn on, as its descriptor list stores them (one in every
   document seen), each with the layers of the master page it shows. */
#define SDD_XPAGE_MASTERS_MAX 8u /* entries sent; `stored` says how many there are */
typedef struct SddXMasterUse {
  uint32_t masterIndex; /* the master page's SddXPage.number */
  uint32_t layers[8];   /* bit (i % 32) of word i / 32: the master page's layer i shows */
} SddXMasterUse;
typedef struct SddXPageMasters {
  uint32_t stored; /* descriptors the page stores */
  uint32_t count;  /* SddXMasterUse entries behind this record, at most SDD_XPAGE_MASTERS_MAX */
  uint32_t reserved[2];
} SddXPageMasters;

#define SDD_XFRAME_FLAG_MASTER 1u /* the object stands on a master page */
/* An empty presentation placeholder: the object keeps the prompt its page
   layout put there ("Click to add notes"), not content; its kind is in
   SddXFrameInfo.placeholder. */
#define SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER 2u

/* Placeholder kinds (SddXFrameInfo.placeholder), from the object kind and
   the kind of the page it stands on; 0 for objects that are no empty
   placeholder. */
#define SDD_XPLACEHOLDER_NONE 0u
#define SDD_XPLACEHOLDER_TITLE 1u      /* kind 20 */
#define SDD_XPLACEHOLDER_OUTLINE 2u    /* kind 21 */
#define SDD_XPLACEHOLDER_NOTES 3u      /* kind 16 on a notes page */
#define SDD_XPLACEHOLDER_TEXT 4u       /* kind 16 elsewhere */
#define SDD_XPLACEHOLDER_GRAPHIC 5u    /* kind 22 */
#define SDD_XPLACEHOLDER_OBJECT 6u     /* kind 23: an embedded object */
#define SDD_XPLACEHOLDER_PAGE 7u       /* kind 28: a slide's picture */
#define SDD_XPLACEHOLDER_BACKGROUND 8u /* kind 3: a master page's background */
#define SDD_XPLACEHOLDER_OTHER 9u      /* any other kind with the flag */

/* Data of SDD_XITEM_FRAME_INFO. */
typedef struct SddXFrameInfo {
  uint32_t kind;        /* the object kind as stored */
  uint32_t layer;       /* the layer id as stored */
  uint32_t flags;       /* SDD_XFRAME_FLAG_* */
  uint32_t groupDepth;  /* 0 outside groups, 1 for a group's member, ... */
  uint32_t pageKind;    /* SDD_XPAGE_* of the page it stands on */
  uint32_t pageNumber;  /* SddXPage.number of that page */
  uint32_t placeholder; /* SDD_XPLACEHOLDER_*, with the empty-placeholder flag */
  uint32_t reserved;
} SddXFrameInfo;

/* Data of SDD_XITEM_LINE. */
typedef struct SddXLine {
  int32_t x1, y1, x2, y2;
} SddXLine;

/* Data of SDD_XITEM_TRANSFORM: the object's rotation and shear angles in
   hundredths of a degree, as stored. */
typedef struct SddXTransform {
  int32_t rotation;
  int32_t shear;
} SddXTransform;

/* Data of SDD_XITEM_OWN_RECT: the rectangle the object keeps with its
   text, before rotation and shear, which turn it about its top left corner;
   for kinds 4 to 7 the whole ellipse. Sent when it is stored (not all 0)
   and is not the frame's rectangle, which bounds what is drawn. */
typedef struct SddXRect {
  int32_t left, top, right, bottom;
} SddXRect;

/* Arc kinds (SddXArc.kind), the object kinds 4 to 7. */
#define SDD_XARC_ELLIPSE 4u /* a whole ellipse or circle: no angles */
#define SDD_XARC_SECTOR 5u  /* a pie slice: the arc and the two radii */
#define SDD_XARC_ARC 6u     /* the arc alone */
#define SDD_XARC_SEGMENT 7u /* the arc and its chord */

#define SDD_XARC_FLAG_ANGLES 1u /* start and end were stored */

/* Data of SDD_XITEM_ARC: an ellipse filling the object's own rectangle
   (SDD_XITEM_OWN_RECT, else the frame's); the arc runs counter-clockwise
   from `start` to `end` (hundredths of a degree, 0 at three o'clock). */
typedef struct SddXArc {
  uint32_t kind; /* SDD_XARC_* */
  int32_t start, end;
  uint32_t flags; /* SDD_XARC_FLAG_* */
} SddXArc;

/* Data of SDD_XITEM_CORNER_RADIUS: the corner radius a rectangle, text,
   title or outline object (kinds 3, 16, 17, 20, 21) stores in its own
   record up to record version 5, as stored (0: square corners); later
   records keep it among the object's items, from where it is sent when it
   is not 0 (before a record's own). */
typedef struct SddXCornerRadius {
  int32_t radius;
  uint32_t reserved[3];
} SddXCornerRadius;

/* Data of SDD_XITEM_MEASURE: a measure line (kind 29) between its two end
   points, in the drawing's units. The text it shows is the object's own
   text (sent as any other's) when SDD_XMEASURE_OWN_TEXT is set; else the
   suite shows the length it measures, which the document does not store. */
#define SDD_XMEASURE_OWN_TEXT 1u
typedef struct SddXMeasure {
  int32_t x1, y1, x2, y2;
  uint32_t flags; /* SDD_XMEASURE_* */
  uint32_t reserved[3];
} SddXMeasure;

#define SDD_XPATH_FLAG_CLOSED 1u      /* the polygon is closed (filled kinds) */
#define SDD_XPATH_FLAG_POINT_FLAGS 2u /* each point's flag byte was stored */

/* Data of SDD_XITEM_PATH: the object's polygon `index` (from 0) holds
   `count` points, sent in SDD_XITEM_PATH_POINTS items that follow it. */
typedef struct SddXPath {
  uint32_t kind; /* the object kind as stored */
  uint32_t index;
  uint32_t count;
  uint32_t flags; /* SDD_XPATH_FLAG_* */
} SddXPath;

/* Point flags as stored (SddXPathPoint.flags): a Bezier curve's control
   points are flagged 2; the other points are corners (0) or smooth (1,
   3 symmetric) joins. */
#define SDD_XPOINT_NORMAL 0u
#define SDD_XPOINT_SMOOTH 1u
#define SDD_XPOINT_CONTROL 2u
#define SDD_XPOINT_SYMMETRIC 3u

/* One element of SDD_XITEM_PATH_POINTS; the item's size is 12 times the
   points it holds. */
typedef struct SddXPathPoint {
  int32_t x, y;
  uint32_t flags; /* SDD_XPOINT_*; 0 when not stored */
} SddXPathPoint;

#define SDD_XPATH_POINTS_PER_ITEM 32u

/* Data of SDD_XTAG_FIELD's begin tag. */
typedef struct SddXField {
  uint32_t kind;  /* as the tag id */
  uint32_t index; /* the field's entry in its field array */
  uint32_t found; /* 0: the field was not found; nothing comes between */
} SddXField;

/* A name behind a record (font, style sheet): at most this many bytes, in
   the document's character set, not ended by a NUL. */
#define SDD_XNAME_MAX 255u

#define SDD_XPARA_ALIGN 0x1u        /* align */
#define SDD_XPARA_INDENTS 0x2u      /* leftIndent, rightIndent, firstLineIndent */
#define SDD_XPARA_SPACING 0x4u      /* spaceAbove, spaceBelow */
#define SDD_XPARA_LINE_SPACING 0x8u /* the four lineSpacing words */
#define SDD_XPARA_OUTLINE_LEVEL 0x10u
#define SDD_XPARA_BULLET_STATE 0x20u /* bulletOn */
#define SDD_XPARA_STYLE 0x40u        /* styleFamily and the name behind */

/* Paragraph alignment, as stored. */
#define SDD_XALIGN_LEFT 0u
#define SDD_XALIGN_RIGHT 1u
#define SDD_XALIGN_JUSTIFY 2u
#define SDD_XALIGN_CENTER 3u
#define SDD_XALIGN_JUSTIFY_LINES 4u /* the last line justified too */
#define SDD_XALIGN_END 5u

/* Style families, as stored. */
#define SDD_XSTYLE_FAMILY_GRAPHIC 2u
#define SDD_XSTYLE_FAMILY_PRESENTATION 0xAFFEu

/* Data of SDD_XITEM_PARAGRAPH_STYLE: in extended output with attributes, at
   the start of every paragraph, in front of its first SDD_XITEM_TEXT_STYLE
   and its text. The style name's nameLength bytes follow the record. */
typedef struct SddXParagraphStyle {
  uint32_t present; /* SDD_XPARA_* */
  uint32_t align;   /* SDD_XALIGN_* */
  int32_t leftIndent, rightIndent, firstLineIndent;
  int32_t spaceAbove, spaceBelow;
  uint32_t lineSpacingRule;    /* 0 as the font gives, 1 this line height, 2 at least this */
  uint32_t lineSpacingInter;   /* 0 none, 1 proportional, 2 a fixed gap */
  int32_t lineHeight;          /* with rule 1 and 2 */
  uint32_t lineSpacingPercent; /* with inter 1 */
  int32_t lineSpacingGap;      /* with inter 2 */
  uint32_t outlineLevel;       /* as stored: titles 0, an outline's first level 1 */
  uint32_t bulletOn;           /* 1 bullet or numbering shown */
  uint32_t styleFamily;        /* SDD_XSTYLE_FAMILY_* */
  uint32_t nameLength;         /* bytes of the style name behind the record */
} SddXParagraphStyle;

#define SDD_XTEXT_FONT 0x1u /* fontFamily, fontPitch, fontCharset and the name behind */
#define SDD_XTEXT_SIZE 0x2u /* size, sizePercent */
#define SDD_XTEXT_WEIGHT 0x4u
#define SDD_XTEXT_POSTURE 0x8u
#define SDD_XTEXT_UNDERLINE 0x10u
#define SDD_XTEXT_STRIKEOUT 0x20u
#define SDD_XTEXT_COLOR 0x40u
#define SDD_XTEXT_SHADOW 0x80u   /* effects' SDD_XEFFECT_SHADOW bit is known */
#define SDD_XTEXT_OUTLINE 0x100u /* effects' SDD_XEFFECT_OUTLINE bit is known */

#define SDD_XEFFECT_SHADOW 0x1u
#define SDD_XEFFECT_OUTLINE 0x2u

/* Font family classes, as stored. */
#define SDD_XFONT_UNKNOWN 0u
#define SDD_XFONT_DECORATIVE 1u
#define SDD_XFONT_MODERN 2u
#define SDD_XFONT_ROMAN 3u
#define SDD_XFONT_SCRIPT 4u
#define SDD_XFONT_SWISS 5u
#define SDD_XFONT_SYSTEM 6u

/* Data of SDD_XITEM_TEXT_STYLE: inside a paragraph, in front of the text it
   sets (up to the next one or the paragraph's end), whenever the look
   changes; a field in place takes the look of its placeholder. The font
   name's nameLength bytes follow the record. */
typedef struct SddXTextStyle {
  uint32_t present;     /* SDD_XTEXT_* */
  uint32_t fontFamily;  /* SDD_XFONT_* */
  uint32_t fontPitch;   /* 0 unknown, 1 fixed, 2 variable */
  uint32_t fontCharset; /* as stored */
  uint32_t size;        /* the font's height */
  uint32_t sizePercent; /* as stored: 100 unless the size is relative */
  uint32_t weight;      /* 1 thin .. 5 normal .. 8 bold .. 10 black; 0 unknown */
  uint32_t posture;     /* 0 upright, 1 oblique, 2 italic */
  uint32_t underline;   /* 0 none, 1 single, 2 double, 3 dotted, 5 dash, ... as stored */
  uint32_t strikeout;   /* 0 none, 1 single, 2 double, 4 bold, 5 slash, 6 X */
  uint32_t color;       /* 0xRRGGBB */
  uint32_t effects;     /* SDD_XEFFECT_* */
  uint32_t nameLength;  /* bytes of the font name behind the record */
  uint32_t reserved[3];
} SddXTextStyle;

#define SDD_XFRAME_VERTICAL 0x1u   /* verticalAnchor */
#define SDD_XFRAME_HORIZONTAL 0x2u /* horizontalAnchor */
#define SDD_XFRAME_INSET_LEFT 0x4u
#define SDD_XFRAME_INSET_RIGHT 0x8u
#define SDD_XFRAME_INSET_TOP 0x10u
#define SDD_XFRAME_INSET_BOTTOM 0x20u
#define SDD_XFRAME_AUTOGROW_HEIGHT 0x40u
#define SDD_XFRAME_AUTOGROW_WIDTH 0x80u
#define SDD_XFRAME_FIT 0x100u
#define SDD_XFRAME_MIN_HEIGHT 0x200u

/* Data of SDD_XITEM_TEXT_FRAME: in the frame of an object with attributes,
   behind SDD_XITEM_FRAME_INFO (and the object's line, fill and shadow),
   before its text. */
typedef struct SddXTextFrame {
  uint32_t present;          /* SDD_XFRAME_* */
  uint32_t verticalAnchor;   /* 0 top, 1 centre, 2 bottom, 3 the whole height */
  uint32_t horizontalAnchor; /* 0 left, 1 centre, 2 right, 3 the whole width */
  int32_t insetLeft, insetRight, insetTop, insetBottom;
  uint32_t autoGrowHeight, autoGrowWidth; /* 1: the frame grows with its text */
  uint32_t fitToSize; /* 0 no, 1 the text scaled to the frame, 2 per line, 3 autofit */
  int32_t minHeight;
  uint32_t reserved;
} SddXTextFrame;

#define SDD_XLINE_STYLE 0x1u
#define SDD_XLINE_WIDTH 0x2u
#define SDD_XLINE_COLOR 0x4u
#define SDD_XLINE_TRANSPARENCY 0x8u
#define SDD_XLINE_DASH 0x10u  /* the six dash words */
#define SDD_XLINE_START 0x20u /* startPoints, startBoxWidth, startBoxHeight */
#define SDD_XLINE_START_WIDTH 0x40u
#define SDD_XLINE_START_CENTER 0x80u
#define SDD_XLINE_END 0x100u
#define SDD_XLINE_END_WIDTH 0x200u
#define SDD_XLINE_END_CENTER 0x400u

#define SDD_XLINE_NONE 0u
#define SDD_XLINE_SOLID 1u
#define SDD_XLINE_DASHED 2u

/* Data of SDD_XITEM_LINE_STYLE: in the frame of an object with
   attributes, behind SDD_XITEM_FRAME_INFO. An arrowhead is a polygon of
   startPoints (endPoints) points, 0 for none; its box is the polygon's
   extent as stored, drawn startWidth wide. */
typedef struct SddXLineStyle {
  uint32_t present;      /* SDD_XLINE_* */
  uint32_t style;        /* SDD_XLINE_NONE, _SOLID, _DASHED */
  int32_t width;         /* 0 the thinnest line */
  uint32_t color;        /* 0xRRGGBB */
  uint32_t transparency; /* percent */
  uint32_t dashStyle;    /* 0 rectangular, 1 round, 2 relative rectangular, 3 relative round */
  uint32_t dots, dotLength, dashes, dashLength, dashDistance;
  uint32_t startPoints;
  int32_t startBoxWidth, startBoxHeight, startWidth;
  uint32_t startCentered;
  uint32_t endPoints;
  int32_t endBoxWidth, endBoxHeight, endWidth;
  uint32_t endCentered;
  uint32_t reserved[2];
} SddXLineStyle;

#define SDD_XFILL_STYLE 0x1u
#define SDD_XFILL_COLOR 0x2u
#define SDD_XFILL_TRANSPARENCY 0x4u
#define SDD_XFILL_GRADIENT 0x8u /* the ten gradient words */
#define SDD_XFILL_HATCH 0x10u   /* the four hatch words */
#define SDD_XFILL_BITMAP 0x20u  /* a bitmap is stored for the fill (not sent) */

#define SDD_XFILL_NONE 0u
#define SDD_XFILL_SOLID 1u
#define SDD_XFILL_GRADIENT_KIND 2u
#define SDD_XFILL_HATCH_KIND 3u
#define SDD_XFILL_BITMAP_KIND 4u

/* Data of SDD_XITEM_FILL_STYLE: in the frame of an object with attributes,
   behind its SDD_XITEM_LINE_STYLE. Angles in tenths of a degree. */
typedef struct SddXFillStyle {
  uint32_t present;      /* SDD_XFILL_* */
  uint32_t style;        /* SDD_XFILL_NONE, _SOLID, _GRADIENT_KIND, _HATCH_KIND, _BITMAP_KIND */
  uint32_t color;        /* 0xRRGGBB */
  uint32_t transparency; /* percent */
  uint32_t gradientKind; /* 0 linear, 1 axial, 2 radial, 3 elliptical, 4 square, 5 rectangular */
  uint32_t gradientFrom, gradientTo; /* 0xRRGGBB */
  uint32_t gradientAngle;
  uint32_t gradientBorder;                             /* percent */
  uint32_t gradientCenterX, gradientCenterY;           /* percent */
  uint32_t gradientFromIntensity, gradientToIntensity; /* percent */
  uint32_t gradientSteps;                              /* 0 as many as needed */
  uint32_t hatchKind;                                  /* 0 single, 1 double, 2 triple */
  uint32_t hatchColor;
  int32_t hatchDistance;
  uint32_t hatchAngle;
  uint32_t reserved[2];
} SddXFillStyle;

/* Data of SDD_XITEM_PAGE_BACKGROUND: what fills a page (not a master page)
   behind its objects: its own background object, stored behind the page's
   objects by records of version 16 and later, else its master page's
   background object (the empty placeholder of kind 3 on it). */
#define SDD_XBACKGROUND_PAGE 1u   /* the page's own background object */
#define SDD_XBACKGROUND_MASTER 2u /* its master page's background object */
typedef struct SddXPageBackground {
  uint32_t source;      /* SDD_XBACKGROUND_* */
  uint32_t masterIndex; /* SDD_XBACKGROUND_MASTER: that master page's number; else SDD_XNONE */
  uint32_t position;    /* the background object's "DrOb" record in the drawing stream */
  uint32_t reserved;
  SddXFillStyle fill; /* its fill, resolved as an object's; present 0 without attributes */
} SddXPageBackground;

#define SDD_XSHADOW_ON 0x1u
#define SDD_XSHADOW_COLOR 0x2u
#define SDD_XSHADOW_OFFSET 0x4u
#define SDD_XSHADOW_TRANSPARENCY 0x8u

/* Data of SDD_XITEM_SHADOW: behind SDD_XITEM_FILL_STYLE. */
typedef struct SddXShadow {
  uint32_t present; /* SDD_XSHADOW_* */
  uint32_t on;      /* 1 the object casts a shadow */
  uint32_t color;   /* 0xRRGGBB */
  int32_t dx, dy;
  uint32_t transparency; /* percent */
  uint32_t reserved[2];
} SddXShadow;

/* Data of SDD_XITEM_OBJECT_STYLE: the style sheet an object names, first
   of the object's attribute items. The name's nameLength bytes follow. */
typedef struct SddXObjectStyle {
  uint32_t family;     /* SDD_XSTYLE_FAMILY_* */
  uint32_t found;      /* 0: no style sheet of this name and family */
  uint32_t nameLength; /* bytes of the name behind the record */
  uint32_t reserved;
} SddXObjectStyle;

/* Points of an arrowhead's polygon sent at most. */
#define SDD_XARROW_MAX_POINTS 64u

/* Data of SDD_XITEM_ARROW: behind SDD_XITEM_LINE_STYLE, one for each
   arrowhead whose polygon has points; `count` pairs of int32 x, y follow
   the record, as stored. */
typedef struct SddXArrow {
  uint32_t end;    /* 0 the line's start, 1 its end */
  uint32_t count;  /* points behind the record */
  uint32_t stored; /* points the polygon holds (more than count when capped) */
  uint32_t reserved;
} SddXArrow;

/* Bullet kinds, as stored. */
#define SDD_XBULLET_UPPER_LETTER 0u
#define SDD_XBULLET_LOWER_LETTER 1u
#define SDD_XBULLET_UPPER_ROMAN 2u
#define SDD_XBULLET_LOWER_ROMAN 3u
#define SDD_XBULLET_ARABIC 4u
#define SDD_XBULLET_NONE 5u
#define SDD_XBULLET_SYMBOL 6u
#define SDD_XBULLET_BITMAP 128u /* only the kind is read */

/* Data of SDD_XITEM_BULLET: behind a paragraph's SDD_XITEM_PARAGRAPH_STYLE
   when its bullet item is given (SddXParagraphStyle.bulletOn says whether
   it shows). The bullet font's name follows the record. */
typedef struct SddXBullet {
  uint32_t kind;        /* SDD_XBULLET_* */
  uint32_t symbol;      /* kind 6: the symbol's byte in the bullet font's character set */
  uint32_t start;       /* numbers: the first one */
  uint32_t scale;       /* the bullet's height, percent of the text's */
  int32_t width;        /* the room the bullet takes */
  uint32_t color;       /* 0xRRGGBB of the bullet font */
  uint32_t fontFamily;  /* SDD_XFONT_* */
  uint32_t fontCharset; /* as stored */
  uint32_t nameLength;  /* bytes of the font name behind the record */
  uint32_t reserved[3];
} SddXBullet;

/* Picture formats (SddXPicture.format), told by the picture's own first
   bytes. */
#define SDD_XPICTURE_UNKNOWN 0u
#define SDD_XPICTURE_PNG 1u
#define SDD_XPICTURE_JPEG 2u
#define SDD_XPICTURE_GIF 3u
#define SDD_XPICTURE_BMP 4u /* a device-independent bitmap with its file header */
#define SDD_XPICTURE_WMF 5u
#define SDD_XPICTURE_EMF 6u
#define SDD_XPICTURE_SVM 7u /* the suite's own metafile ("SVGDI", "VCLMTF") */
#define SDD_XPICTURE_TIFF 8u
#define SDD_XPICTURE_MET 9u   /* OS/2 metafile: its Begin Document field (D3 A8 A8 at byte 2) */
#define SDD_XPICTURE_PICT 10u /* Mac picture, version 1 or 2, with or without its 512-byte header \
                               */
#define SDD_XPICTURE_EPS 11u

/* How the bytes of a picture are coded (SddXPicture.coding). */
#define SDD_XCODING_RAW 0u       /* a file of its format, byte for byte */
#define SDD_XCODING_ZLIB_DIB 1u  /* a bitmap whose pixels are zlib-coded behind its headers */
#define SDD_XCODING_CONTAINER 2u /* the format's records inside the suite's metafile container */

#define SDD_XPICTURE_FLAG_DIMENSIONS 1u /* width and height were read from the picture's header */
#define SDD_XPICTURE_FLAG_LINKED 2u     /* it came through a native link (linkType is stored) */

/* Bytes of one SDD_XITEM_PICTURE_DATA item at most, and of one picture: a
   larger one is not sent (SDD_XWARN_PICTURE_TOO_LARGE). */
#define SDD_XPICTURE_CHUNK_BYTES 4096u
#define SDD_XPICTURE_MAX_BYTES (64u << 20)

/* Data of SDD_XITEM_PICTURE. */
typedef struct SddXPicture {
  uint32_t format; /* SDD_XPICTURE_* */
  uint32_t coding; /* SDD_XCODING_* */
  uint32_t size;   /* bytes as stored: what the data items bring when the stream is whole */
  uint32_t width;  /* pixels, with SDD_XPICTURE_FLAG_DIMENSIONS; else 0 */
  uint32_t height;
  uint32_t flags;    /* SDD_XPICTURE_FLAG_* */
  uint32_t linkType; /* the native link's type word as stored; 0xFFFFFFFF without a link */
  uint32_t position; /* drawing-stream position of the picture's first byte */
} SddXPicture;

/* Data of SDD_XITEM_PICTURE_END. */
typedef struct SddXPictureEnd {
  uint32_t sent;     /* bytes the data items brought */
  uint32_t complete; /* 1 when they are all `size` bytes; 0 when the picture was cut */
} SddXPictureEnd;

#define SDD_XGRAPHIC_PICTURE 0x1u /* a picture is stored with the object */
#define SDD_XGRAPHIC_LINKED 0x2u  /* the picture is linked from the file named */
#define SDD_XGRAPHIC_MIRROR 0x4u  /* the picture is shown mirrored */
#define SDD_XGRAPHIC_CROP 0x8u    /* the crop words are given */

/* Data of SDD_XITEM_GRAPHIC, for an object of kind 22. The crop is what is
   cut off each side of the picture, in drawing units. The link's file name
   and its filter's name follow the record, each at most SDD_XNAME_MAX. */
typedef struct SddXGraphic {
  uint32_t flags; /* SDD_XGRAPHIC_* */
  int32_t cropLeft, cropTop, cropRight, cropBottom;
  uint32_t fileNameLength, filterNameLength;
  uint32_t reserved;
} SddXGraphic;

#define SDD_XEMBEDDED_VALID 0x1u       /* the object's reference was stored as valid */
#define SDD_XEMBEDDED_REPLACEMENT 0x2u /* a replacement picture is stored */

/* Data of SDD_XITEM_EMBEDDED, for an object of kind 23: its storage's name
   in the compound file and the program it belongs to follow the record,
   each at most SDD_XNAME_MAX. */
typedef struct SddXEmbedded {
  uint32_t flags; /* SDD_XEMBEDDED_* */
  uint32_t persistNameLength, programNameLength;
  uint32_t reserved;
} SddXEmbedded;

/* Warning codes (SddXWarning.code). */
#define SDD_XWARN_GROUP_MEMBERS_NOT_FOUND 1u
#define SDD_XWARN_TEXT_CUT 2u        /* text cut at its record's end */
#define SDD_XWARN_FIELD_NOT_FOUND 3u /* detail: the field's index */
#define SDD_XWARN_PAGE_KIND_UNKNOWN 4u
#define SDD_XWARN_LIMIT 5u              /* a cap of the filter was reached; detail says which */
#define SDD_XWARN_POOL_UNREADABLE 10u   /* the item pools; detail: where they stop */
#define SDD_XWARN_STYLE_NOT_FOUND 11u   /* an object's or paragraph's style sheet */
#define SDD_XWARN_ATTRIBUTES_CAPPED 12u /* detail: 1 items, 2 set entries, 3 styles, 4 names */
#define SDD_XWARN_RUNS_CUT 13u /* a paragraph's runs beyond the filter's cap; detail: runs left */
#define SDD_XWARN_GEOMETRY_UNREAD 20u    /* an object's geometry record; detail: its kind */
#define SDD_XWARN_PICTURE_UNREAD 21u     /* an object's picture records; detail: its kind */
#define SDD_XWARN_PICTURE_CUT 22u        /* its size runs past its record; detail: bytes missing */
#define SDD_XWARN_PICTURE_FORMAT 23u     /* format unknown; detail: its first four bytes */
#define SDD_XWARN_PICTURE_DIMENSIONS 24u /* its header's size lies; detail: the format */
#define SDD_XWARN_PICTURE_TOO_LARGE 25u  /* over SDD_XPICTURE_MAX_BYTES; detail: its size */
#define SDD_XWARN_MASTERS_UNREAD 26u     /* a page's master page descriptors; detail: count */
#define SDD_XWARN_BACKGROUND_UNREAD 28u  /* a page's own background object */
#define SDD_XWARN_INFO_CUT 30u           /* document info ends in its header; no position */
#define SDD_XWARN_STREAM_ENDS_EARLY 31u  /* detail: the model end it names */
#define SDD_XWARN_WALK_WENT_BACK 32u     /* detail: where it pointed back to */
#define SDD_XWARN_RECORD_UNDERSIZED 33u  /* detail: its size */
#define SDD_XWARN_PAGE_UNREADABLE 34u    /* a page's leading blocks or layers */
#define SDD_XWARN_RECORD_PAST_PARENT 35u /* detail: where its page or model ends */
#define SDD_XWARN_OBJECT_NOT_DRAWN 36u   /* an object of a kind not drawn; detail: its kind */
#define SDD_XWARN_OBJECT_OTHER_INVENTOR 37u /* another program's object; detail: its tag */

/* Data of SDD_XITEM_WARNING. */
typedef struct SddXWarning {
  uint32_t code;     /* SDD_XWARN_* */
  uint32_t position; /* drawing-stream position of the record concerned */
  uint32_t detail;
  uint32_t reserved;
} SddXWarning;

/* ---- Entry points --------------------------------------------------------- */

SDD_EXPORT void VwGetRtns(void **table, uint16_t level);
SDD_EXPORT int32_t VwGetInfo(void *out, uint16_t id);
SDD_EXPORT FilterProc *VwAllocProc(void);
SDD_EXPORT void VwFreeProc(FilterProc *proc);
SDD_EXPORT void VwSetUser(uint32_t user1, uint32_t user2, FilterProc *proc);
SDD_EXPORT void VwLocalUp(void *handle, void **state, FilterProc *proc);
SDD_EXPORT void VwLocalDown(FilterProc *proc, FilterProc **handle);
SDD_EXPORT void VwGetData(void *block, FilterProc *proc);       /* 28 bytes */
SDD_EXPORT void VwSetData(const void *block, FilterProc *proc); /* 28 bytes */
SDD_EXPORT int32_t VwDoSpecial(void);                           /* any arguments; returns 0 */
SDD_EXPORT int32_t SODummy(void);                               /* any arguments; returns 0 */
SDD_EXPORT int32_t VwGetSectionDataFunc(void);                  /* same as SODummy */
SDD_EXPORT int32_t VwSetSectionDataFunc(void);                  /* same as SODummy */
SDD_EXPORT int32_t VwStreamReadRecord(void);                    /* same as SODummy */
SDD_EXPORT void VwSetSoRtn(int16_t id, SoRoutine routine, FilterProc *proc);
SDD_EXPORT int32_t VwStreamOpen(HostIo *storage, uint32_t word1, uint32_t word2, void *fileInfo,
                                FilterProc *proc);
SDD_EXPORT void VwStreamClose(HostIo *storage, FilterProc *proc);
SDD_EXPORT int32_t VwStreamSection(HostIo *storage, FilterProc *proc);
SDD_EXPORT int32_t VwStreamRead(HostIo *storage, FilterProc *proc);
SDD_EXPORT int32_t VwStreamTell(HostIo *storage, FilterProc *proc);
SDD_EXPORT int32_t VwStreamSeek(HostIo *storage, FilterProc *proc);

/* Routine table slots filled by VwGetRtns (the table holds >= 36 entries). */
enum {
  SDD_RTN_STREAM_OPEN = 0,
  SDD_RTN_STREAM_SECTION = 1,
  SDD_RTN_STREAM_READ = 2,
  SDD_RTN_STREAM_TELL = 3,
  SDD_RTN_STREAM_SEEK = 4,
  SDD_RTN_GET_INFO = 5,
  SDD_RTN_GET_DATA = 6,
  SDD_RTN_SET_DATA = 7,
  SDD_RTN_LOCAL_UP = 8,
  SDD_RTN_LOCAL_DOWN = 9,
  SDD_RTN_ALLOC_PROC = 10,
  SDD_RTN_FREE_PROC = 11,
  SDD_RTN_SET_USER = 12,
  SDD_RTN_SET_SO_RTN = 13,
  SDD_RTN_STREAM_CLOSE = 14,
  SDD_RTN_DUMMY = 17,
  SDD_RTN_DO_SPECIAL = 18,
  SDD_RTN_TABLE_SIZE = 36
};

/* Typed shapes of the table entries a host calls. */
typedef void (*SddGetRtnsFn)(void **table, uint16_t level);
typedef int32_t (*SddStreamOpenFn)(HostIo *, uint32_t, uint32_t, void *, FilterProc *);
typedef int32_t (*SddStreamFn)(HostIo *, FilterProc *);
typedef void (*SddStreamCloseFn)(HostIo *, FilterProc *);
typedef int32_t (*SddGetInfoFn)(void *, uint16_t);
typedef void (*SddDataFn)(void *, FilterProc *);
typedef void (*SddLocalUpFn)(void *, void **, FilterProc *);
typedef void (*SddLocalDownFn)(FilterProc *, FilterProc **);
typedef FilterProc *(*SddAllocProcFn)(void);
typedef void (*SddFreeProcFn)(FilterProc *);
typedef void (*SddSetUserFn)(uint32_t, uint32_t, FilterProc *);
typedef void (*SddSetSoRtnFn)(int16_t, SoRoutine, FilterProc *);

#ifdef __cplusplus
}
#endif

#endif /* SDDFILTER_H */
