// SPDX-License-Identifier: Apache-2.0
// Extended output on made documents: each case is read plainly and with
// extended output on. Plainly no extended id may appear; with it on, the
// extras stand where docs/extended-output.md puts them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "testing/draw_harness.h"
#include "testing/metadata_builder.h"

using namespace sddtest;

namespace {

// Tells extended calls from plain ones by their arguments, as both use the same routines: items by
// their type's range, tags by the field tag or by a second argument from 0x5300 to 0x53FF, special
// characters by the line break.
bool IsExtendedCall(const Call &c) {
  if (c.id == SDD_OUT_VECTOR_ITEM) return c.a[0] >= SDD_XITEM_PAGE && c.a[0] <= SDD_XITEM_WARNING;
  if (c.id == SDD_OUT_BEGIN_TAG || c.id == SDD_OUT_END_TAG)
    return c.a[0] == SDD_XTAG_FIELD || (c.a[1] >= 0x5300 && c.a[1] <= 0x53FF);
  if (c.id == SDD_OUT_SPECIAL_CHAR) return c.a[0] == SDD_XSPECIAL_LINE_BREAK;
  return false;
}

// The value and the kind are separate words of a page. The cases use kind 0 with value 1 for
// slides, 1 with 2 for notes and 2 with 0 for handouts; the outline prints them as P and m.
PageLayout Page(uint16_t value, uint16_t kind, int32_t width = 28000, int32_t height = 21000) {
  PageLayout p;
  p.pageValue = value;
  p.width = width;
  p.height = height;
  p.tail = PageTail{kind, std::nullopt, {}};
  return p;
}

Object Box(const std::string &text, uint16_t kind = 16) {
  return Object::TextBox({1, 2, 3, 4}, {Paragraph(text)}, kind);
}

// The name is stored in front of the members and moves them back by its length, which is what the
// group cases vary.
Object NamedGroup(std::vector<Object> members, const std::string &name = "Text Box 3") {
  Object g = Object::Group(std::move(members));
  g.groupName = name;
  return g;
}

Object TextWith(Paragraph p) { return Object::TextBox({1, 2, 3, 4}, {std::move(p)}); }

// An empty presentation placeholder: the layout's prompt as its text.
Object Prompt(const std::string &text, uint16_t kind) {
  Object o = Box(text, kind);
  o.emptyPlaceholder = 1;
  return o;
}

// Master page, slide and notes page with empty placeholders of each kind the
// documents seen hold, beside a filled title; `empty` 0 stores none of them.
void PlaceholderDeck(DrawingBuilder &d, uint8_t empty) {
  // Only objects that already carry a mark change, to the byte given. Texts and kinds stay the
  // same, so decks built with 0 and 1 differ in nothing but that byte.
  auto mark = [empty](Object o) {
    o.emptyPlaceholder = o.emptyPlaceholder != 0 ? empty : 0;
    return o;
  };
  PageLayout m = Page(0, 0);
  d.masterPage(m).object(mark(Prompt("", 3))).end();
  d.page(Page(1, 0))
      .object(mark(Prompt("Click to add a title", 20)))
      .object(mark(Prompt("Click to add an outline", 21)))
      .object(mark(Prompt("Click to add text", 16)))
      .object(Box("Filled", 20))
      .end();
  d.page(Page(2, 1, 21000, 29700)).object(mark(Prompt("Click to add notes", 16))).end();
}

// One document and the two outlines it must give. Both are compared whole, so an extra or missing
// mark anywhere fails the case.
struct Case {
  const char *name;
  std::function<void(DrawingBuilder &, StyleSheetBuilder &)> build;
  const char *plain;     // the whole plain outline
  const char *extended;  // the whole extended outline
};

// In the outlines, [ ] is a frame, | ends a paragraph, <S> ends a section and <E> the document.
// {P0 n1 m1} is a page of kind 0, number 1 and page value 1; {M0 #1} is a master page with its
// index. (16 d1 p0:1) is an object of kind 16 inside one group on page 1 of kind 0, where M marks
// a master page's object. {W3:5} is warning 3 with the value 5.
const Case kCases[] = {
    {"group members at S + size + 21",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The group makes no frame of its own; its members show it only by their depth, d1.
       d.page(Page(1, 0)).object(Object::Group({Box("a"), Box("b")})).end();
     },
     "[a|][b|]<E>", "{P0 n1 m1}[(16 d1 p0:1)a|][(16 d1 p0:1)b|]<E>"},
    {"group members behind the group's name",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       d.page(Page(1, 0)).object(NamedGroup({Box("a"), Box("b")})).end();
     },
     "[a|][b|]<E>", "{P0 n1 m1}[(16 d1 p0:1)a|][(16 d1 p0:1)b|]<E>"},
    {"a one-letter name: members one byte behind S + size + 21",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // Here the two places where members may start lie a single byte apart, the closest a name
       // can bring them.
       d.page(Page(1, 0)).object(NamedGroup({Box("a")}, "G")).end();
     },
     "[a|]<E>", "{P0 n1 m1}[(16 d1 p0:1)a|]<E>"},
    {"named group inside a plain one, and a box behind both",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The depth runs 1, 2, 1, 0: it must be restored at the end of each group, or c and d would
       // still count as nested.
       d.page(Page(1, 0))
           .object(Object::Group({Box("a"), NamedGroup({Box("b")}), Box("c")}))
           .object(Box("d"))
           .end();
     },
     "[a|][b|][c|][d|]<E>",
     "{P0 n1 m1}[(16 d1 p0:1)a|][(16 d2 p0:1)b|][(16 d1 p0:1)c|][(16 d0 p0:1)d|]<E>"},
    {"group whose members stand in neither place",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       Object g = Object::Group({Box("lost")});
       // The lost members cost one warning in the extended output and nothing in the plain one.
       // The object behind the group must still be read from its right place.
       g.groupMembersLost = true;
       d.page(Page(1, 0)).object(g).object(Box("after")).end();
     },
     "[after|]<E>", "{P0 n1 m1}{W1:0}[(16 d0 p0:1)after|]<E>"},
    {"handout, slide and notes pages; notes objects shown only when extended",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // A notes page takes the number of the slide before it, so n1 is on p1:1 and n2 on p1:2.
       // The handout page has no number and prints a dash. Plainly the notes are left out but the
       // section break before s2 stays.
       d.page(Page(0, 2, 21000, 29700)).object(Box("h")).end();
       d.page(Page(1, 0)).object(Box("s1")).end();
       d.page(Page(2, 1, 21000, 29700)).object(Box("n1")).end();
       d.page(Page(1, 0)).object(Box("s2")).end();
       d.page(Page(2, 1, 21000, 29700)).object(Box("n2")).end();
     },
     "[h|][s1|]<S>[s2|]<E>",
     "{P2 n- m0}[(16 d0 p2:-)h|]{P0 n1 m1}[(16 d0 p0:1)s1|]{P1 n1 m2}[(16 d0 p1:1)n1|]<S>"
     "{P0 n2 m1}[(16 d0 p0:2)s2|]{P1 n2 m2}[(16 d0 p1:2)n2|]<E>"},
    {"master pages are numbered and their objects marked",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // Master pages are counted from 0 whatever their kind, so the second is #1 and its object
       // says p0:1 with the mark M. That 1 is the master's index, not a slide number.
       PageLayout m = Page(0, 2, 21000, 29700);
       d.masterPage(m).end();
       m.tail->kind = 0;
       d.masterPage(m).object(Box("title")).end();
       d.page(Page(1, 0)).object(Box("s")).end();
     },
     "[title|][s|]<E>", "{M2 #0}{M0 #1}[(16 d0 p0:1 M)title|]{P0 n1 m1}[(16 d0 p0:1)s|]<E>"},
    {"a page whose tail holds no kind",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       PageLayout p = Page(1, 0);
       // Without a kind the page gets no number either, and its objects say p-:-. The page value
       // is still read, hence m1, and the objects are kept.
       p.bare = true;  // a bare "DrXX"
       d.page(p).object(Box("s")).end();
     },
     "[s|]<E>", "{P- n- m1}{W4:0}[(16 d0 p-:-)s|]<E>"},
    {"a page kind out of range",
     [](DrawingBuilder &d, StyleSheetBuilder &) { d.page(Page(1, 7)).object(Box("s")).end(); },
     "[s|]<E>", "{P- n- m1}{W4:0}[(16 d0 p-:-)s|]<E>"},
    {"corner radii where records up to version 5 keep them",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       Object old = Object::Box({1, 2, 3, 4}, 3);
       old.recordVersion = 5;
       old.cornerRadius = 250;
       // Text objects of that version keep a radius too, and its sign is kept: -20 comes out as
       // {C-20}.
       Object oldText = Box("t");
       oldText.recordVersion = 5;
       oldText.cornerRadius = -20;
       Object newer = Object::Box({1, 2, 3, 4}, 3);
       newer.cornerRadius = 250;  // version 16: the record holds no radius for the reader
       Object early = Box("e", 20);
       early.recordVersion = 2;  // text objects before version 3 store no such record
       early.cornerRadius = 99;
       d.page(Page(1, 0)).object(old).object(oldText).object(newer).object(early).end();
     },
     "[][t|][][e|]<E>",
     "{P0 n1 m1}[(3 d0 p0:1){C250}][(16 d0 p0:1){C-20}t|][(3 d0 p0:1)][(20 d0 p0:1)e|]<E>"},
    {"measure lines: their end points, and whether the text is their own",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // Three measure lines: one whose text is its own, one that only has end points, and one
       // without geometry records. The last keeps its frame and gets warning 20 with the object's
       // kind, 29.
       Object own = Box("12 cm", 29);
       own.measure = Object::Measure{100, 200, 3100, 200, true};
       Object measured = Object::Box({1, 2, 3, 4}, 29);
       measured.measure = Object::Measure{-50, 0, -50, 900, false};
       Object bare = Object::Box({1, 2, 3, 4}, 29);
       bare.geometryRecords = false;
       d.page(Page(1, 0)).object(own).object(measured).object(bare).end();
     },
     "[12 cm|][][]<E>",
     "{P0 n1 m1}[(29 d0 p0:1){D 100,200,3100,200 own}12 cm|][(29 d0 p0:1){D -50,0,-50,900}]"
     "[(29 d0 p0:1){W20:29}]<E>"},
    {"one field in place",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // The byte 0xFF holds a field's place in the text, and FieldAt(0, 6) says that field 0
       // stands at character 6. Plainly a blank takes that place and the field's text follows the
       // paragraph; extended output puts it where it belongs.
       s.fieldArray({Field::PageNumber()});
       d.page(Page(1, 0)).object(TextWith(Paragraph("Slide \xff").run(Run::FieldAt(0, 6)))).end();
     },
     "[Slide  |1]<E>", "{P0 n1 m1}[(16 d0 p0:1)Slide <f100>1</f>|]<E>"},
    {"page numbers of two drawing pages in one section, and of a notes page",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // Two slides in a row with the same page value stay in one section, so the plain text says
       // 1 for both. Extended output numbers the pages themselves, 1 and 2, and the notes page
       // repeats the 2 of its slide.
       s.fieldArray({Field::PageNumber()});
       for (const char *name : {"a", "b"})
         d.page(Page(1, 0))
             .object(TextWith(Paragraph(std::string(name) + "\xff").run(Run::FieldAt(0, 1))))
             .end();
       d.page(Page(2, 1)).object(TextWith(Paragraph("n\xff").run(Run::FieldAt(0, 1)))).end();
     },
     "[a |1][b |1]<E>",
     "{P0 n1 m1}[(16 d0 p0:1)a<f100>1</f>|]{P0 n2 m1}[(16 d0 p0:2)b<f100>2</f>|]"
     "{P1 n2 m2}[(16 d0 p1:2)n<f100>2</f>|]<E>"},
    {"every field of a paragraph, dates and times as stored",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // Plainly only the paragraph's first field, "Ada", is given behind the text, and the others
       // leave blanks. Extended output gives all four, at the characters 3, 8, 13 and 16 that the
       // runs name.
       s.fieldArray({Field::String("Ada"), Field::Date(PackDate(2001, 6, 2)),
                     Field::Time(PackTime(14, 5, 9)), Field::Date(PackDate(2001, 6, 2), 1)});
       d.page(Page(1, 0))
           .object(TextWith(Paragraph("By \xff on \xff at \xff (\xff)")
                                .run(Run::FieldAt(0, 3))
                                .run(Run::FieldAt(1, 8))
                                .run(Run::FieldAt(2, 13))
                                .run(Run::FieldAt(3, 16))))
           .end();
     },
     "[By   on   at   ( )|Ada|]<E>",
     "{P0 n1 m1}[(16 d0 p0:1)By <f106>Ada</f> on <f2>2001-06-02</f> at <f105>14:05:09</f> "
     "(<f2>2001-06-02</f>)|]<E>"},
    {"a line break in a field's text in place stays inside the paragraph",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // Plainly the break splits the field's text into two paragraphs. The extended outline shows
       // it as ^, and the paragraph ends once.
       s.fieldArray({Field::String("one\ntwo")});
       d.page(Page(1, 0)).object(TextWith(Paragraph("x\xff").run(Run::FieldAt(0, 1)))).end();
     },
     "[x |one|two|]<E>", "{P0 n1 m1}[(16 d0 p0:1)x<f106>one^two</f>|]<E>"},
    {"a field run over no placeholder: its field behind the text",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // The run stands on no 0xFF byte, so there is no place to fill and the field goes to the
       // end of the paragraph in both outputs.
       s.fieldArray({Field::String("Monday")});
       d.page(Page(1, 0)).object(TextWith(Paragraph("Day ").field(0))).end();
     },
     "[Day |Monday|]<E>", "{P0 n1 m1}[(16 d0 p0:1)Day <f106>Monday</f>|]<E>"},
    {"a tab run and a placeholder no run explains",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The literal is in two pieces because a hex escape takes all hex digits after it, and "b"
       // is one. The run turns the first 0xFF into a tab when extended; the second has no run and
       // stays a blank.
       d.page(Page(1, 0))
           .object(TextWith(Paragraph("a\xff"
                                      "b\xff")
                                .run(Run::TabAt(1))))
           .end();
     },
     "[a b |]<E>", "{P0 n1 m1}[(16 d0 p0:1)a\tb |]<E>"},
    {"a line break inside a paragraph",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // A plain reader sees three paragraphs here; only the extended output tells the break after
       // "one" from the paragraph's end.
       d.page(Page(1, 0))
           .object(Object::TextBox({1, 2, 3, 4}, {Paragraph("one\ntwo"), Paragraph("three")}))
           .end();
     },
     "[one|two|three|]<E>", "{P0 n1 m1}[(16 d0 p0:1)one^two|three|]<E>"},
    {"a field the style sheets do not hold",
     [](DrawingBuilder &d, StyleSheetBuilder &s) {
       // The array holds field 0 alone and the run asks for 5. The field's tags are still opened
       // and closed in pairs, with nothing between them, and the warning names the index 5.
       s.fieldArray({Field::String("only")});
       d.page(Page(1, 0)).object(TextWith(Paragraph("x\xff").run(Run::FieldAt(5, 1)))).end();
     },
     "[x |]<E>", "{P0 n1 m1}[(16 d0 p0:1)x<f?></f>{W3:5}|]<E>"},
    {"empty placeholders of each kind, and a filled one",
     [](DrawingBuilder &d, StyleSheetBuilder &) { PlaceholderDeck(d, 1); },
     "[|][Click to add a title|][Click to add an outline|][Click to add text|][Filled|]<E>",
     "{M0 #0}[(3 d0 p0:0 M E8)|]{P0 n1 m1}[(20 d0 p0:1 E1)Click to add a title|]"
     "[(21 d0 p0:1 E2)Click to add an outline|][(16 d0 p0:1 E4)Click to add text|]"
     "[(20 d0 p0:1)Filled|]{P1 n1 m2}[(16 d0 p1:1 E3)Click to add notes|]<E>"},
    {"geometry of each kind: own rectangles, arcs, paths with their flags, connector, caption, "
     "rotation",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // All shapes start from the same 100 by 100 frame, so each outline differs only by what the
       // case sets.
       auto shape = [](uint16_t kind) {
         Object o = Object::Box({0, 0, 100, 100}, kind);
         return o;
       };
       Object ellipse = shape(4);
       ellipse.rotation = 4500;
       ellipse.ownRect = Rect{10, 20, 110, 120};  // turned about its corner
       Object sector = shape(5);
       sector.arcStart = 0, sector.arcEnd = 9000;
       Object arc = shape(6);
       arc.arcStart = 4500, arc.arcEnd = 13500;  // as Elternabend1998.sdd's
       arc.ownRect = Rect{-100, 0, 200, 300};    // the whole ellipse
       Object polygon = shape(8);
       // In the f value, 1 goes with the closed kinds (8 and 11) and 2 with records that store
       // point flags: a polygon has 3, a polyline 2, a caption 0.
       polygon.polygons = {{{0, 0}, {100, 0}, {50, 80}}};
       Object curve = shape(11);  // a closed Bezier curve: control points flagged 2
       // The third number of a point is its flag, and the outline leaves it out when it is 0. The
       // second polygon has one point only and must still come out, as {Y1 n1 f3}.
       curve.polygons = {{{0, 0}, {30, -20, 2}, {70, -20, 2}, {100, 0, 1}}, {{5, 5}}};
       // Nine objects are stored but the plain outline has eight frames, as this one appears only
       // when extended.
       Object freehand = shape(12);  // hidden plainly
       freehand.polygons = {{{1, 1}, {2, 3}}};
       Object connector = shape(24);
       connector.polygons = {{{0, 0}, {0, 50}, {100, 50}}};
       Object caption = shape(25);
       caption.polygons = {{{10, 10}, {-50, -50}}};
       Object sheared = shape(3);
       sheared.shear = -1500;
       sheared.ownRect = sheared.rect;  // the frame's own: not told again
       d.page(Page(1, 0))
           .object(ellipse)
           .object(sector)
           .object(arc)
           .object(polygon)
           .object(curve)
           .object(freehand)
           .object(connector)
           .object(caption)
           .object(sheared)
           .end();
     },
     "[][][][][][][][]<E>",
     "{P0 n1 m1}[(4 d0 p0:1){O 10,20,110,120}{R 4500/0}{A4}][(5 d0 p0:1){A5 0-9000}]"
     "[(6 d0 p0:1){O -100,0,200,300}{A6 4500-13500}][(8 d0 p0:1){Y0 n3 f3}<0,0 100,0 50,80>]"
     "[(11 d0 p0:1){Y0 n4 f3}<0,0 30,-20:2 70,-20:2 100,0:1>{Y1 n1 f3}<5,5>]"
     "[(12 d0 p0:1){Y0 n2 f2}<1,1 2,3>][(24 d0 p0:1){Y0 n3 f2}<0,0 0,50 100,50>]"
     "[(25 d0 p0:1){Y0 n2 f0}<10,10 -50,-50>][(3 d0 p0:1){R 0/-1500}]<E>"},
    {"points of the records of version 6: no flags; geometry that is not there",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // Without point flags the 2 is gone from f: the polyline falls to f0 and the polygon to f1,
       // still closed.
       Object polyline = Object::Box({0, 0, 100, 100}, 9);
       polyline.recordVersion = 6;
       polyline.polygons = {{{0, 0}, {9, 9}}, {{1, 2}}};
       Object polygon = Object::Box({0, 0, 100, 100}, 8);
       polygon.recordVersion = 6;
       polygon.polygons = {{{0, 0}, {100, 0}, {50, 80}}};
       // With its geometry records missing, the object keeps its frame and gives warning 20 with
       // its kind, 5.
       Object lost = Object::Box({0, 0, 100, 100}, 5);
       lost.geometryRecords = false;
       d.page(Page(1, 0)).object(polyline).object(polygon).object(lost).end();
     },
     "[][][]<E>",
     "{P0 n1 m1}[(9 d0 p0:1){Y0 n2 f0}<0,0 9,9>{Y1 n1 f0}<1,2>]"
     "[(8 d0 p0:1){Y0 n3 f1}<0,0 100,0 50,80>][(5 d0 p0:1){W20:5}]<E>"},
    {"a notes page's picture of its slide: a frame of its own, no warning",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The placeholder byte is set, so the frame carries E7. Plainly nothing of the notes page
       // shows, neither this frame nor the text box.
       Object page = Object::Box({100, 200, 900, 800}, 28);
       page.emptyPlaceholder = 1;
       d.page(Page(1, 0)).object(Box("s")).end();
       d.page(Page(2, 1)).object(page).object(Box("n")).end();
     },
     "[s|]<E>", "{P0 n1 m1}[(16 d0 p0:1)s|]{P1 n1 m2}[(28 d0 p1:1 E7)][(16 d0 p1:1)n|]<E>"},
    {"kinds no shape is drawn for: their frames and a warning each",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // A suppressed object gives neither frame nor warning, even with extended output on, so the
       // outline says nothing about kind 31.
       Object hidden = Object::Box({0, 0, 10, 10}, 31);
       hidden.suppress = 1;
       d.page(Page(1, 0))
           .object(Object::Box({10, 20, 300, 400}, 32))
           .object(Object::Box({0, 0, 50, 50}, 17))
           .object(hidden)
           .object(Box("after"))
           .end();
     },
     "[after|]<E>",
     "{P0 n1 m1}{W36:32}[(32 d0 p0:1)]{W36:17}[(17 d0 p0:1)][(16 d0 p0:1)after|]<E>"},
    {"another program's objects: a warning each, the objects behind them read",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The parameter takes a literal of four characters and its terminator. The length 30 counts
       // the whole record: 4 for the tag, 2, 4 for the length itself and 20 zeros. The reader
       // needs it to step over the record to the next object.
       auto foreign = [](const char(&tag)[5]) {
         ByteWriter w;
         w.tag(tag).u16(1).u32(30).zeros(20);
         return w.take();
       };
       // The warning's value is the tag read as a little-endian word: "E3D1" is 0x31443345, which
       // is 826553157.
       d.page(Page(1, 0))
           .record("DrOb", foreign("E3D1"))
           .record("DrOb", foreign("FM01"))
           .object(Box("after"))
           .end();
     },
     "[after|]<E>", "{P0 n1 m1}{W37:826553157}{W37:825249094}[(16 d0 p0:1)after|]<E>"},
    {"a line's end points",
     [](DrawingBuilder &d, StyleSheetBuilder &) {
       // The end points differ from the frame on purpose, so {L ...} cannot have been taken from
       // the rectangle.
       Object line = Object::Box({10, 20, 300, 400}, 2);
       line.linePoints = Rect{15, 25, 290, 390};
       d.page(Page(1, 0)).object(line).end();
     },
     "[]<E>", "{P0 n1 m1}[(2 d0 p0:1){L 15,25,290,390}]<E>"},
};

class ExtendedOutput : public testing::TestWithParam<Case> {};

// Builds the document anew for each read, so the plain and the extended run share no state. It
// returns the outline and a copy of the calls, as the harness ends with the function.
std::pair<std::string, std::vector<Call>> ReadCase(const Case &c, bool extended) {
  DrawingBuilder d;
  StyleSheetBuilder s;
  c.build(d, s);
  // A case that stores no fields gets an empty array; position 0 means that none has been written
  // yet.
  if (s.fieldPosition() == 0) s.fieldArray({});
  Document doc;
  doc.draw = d.finish();
  doc.style = s.finish();
  DrawHarness h(doc);
  // Set before the section is opened, so that the whole read runs in one mode.
  h.proc->doc.ext.on = extended;
  // Answer 0 to section breaks so one read walks the whole document.
  h.section();
  h.read();
  EXPECT_EQ(h.rec.protocolErrors, 0);
  return {ExtendedOutline(h.rec), h.rec.calls};
}

TEST_P(ExtendedOutput, PlainAndExtended) {
  const Case &c = GetParam();
  const auto [plain, plainCalls] = ReadCase(c, false);
  EXPECT_EQ(plain, c.plain);
  // The raw calls are checked as well as the outline, so the rule does not rest on how the outline
  // prints a call.
  for (const Call &call : plainCalls) EXPECT_FALSE(IsExtendedCall(call)) << call.str();
  EXPECT_EQ(ReadCase(c, true).first, c.extended);
}

// The placeholder byte changes no plain call: the same document without it
// makes the same calls, call for call.
TEST(ExtendedPlaceholders, PlainCallsDoNotSeeTheByte) {
  auto calls = [](uint8_t empty) {
    DrawingBuilder d;
    PlaceholderDeck(d, empty);
    StyleSheetBuilder s;
    s.fieldArray({});
    DrawHarness h(Document{d.finish(), s.finish()});
    h.section();
    h.read();
    // The calls are compared as text, in order and with their number, so an added, lost or moved
    // call fails too.
    std::vector<std::string> lines;
    for (const Call &c : h.rec.calls) lines.push_back(c.str());
    return lines;
  };
  EXPECT_EQ(calls(1), calls(0));
}

INSTANTIATE_TEST_SUITE_P(Documents, ExtendedOutput, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "a line's end points" becomes a_line_s_end_points. Names must stay
                           // distinct after this change, not just before it.
                           std::string n;
                           // The cast is needed because isalnum is undefined for negative values,
                           // which a plain char can hold.
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// The page record's words: size, borders, orientation stored or derived.
TEST(ExtendedPage, SizeBordersAndOrientation) {
  // An empty stored value means the orientation must come from the size: 21000 by 29700 is
  // portrait. The flag is expected only where the stored word itself was used, so the 7 below
  // leaves it at 0.
  struct PageCase {
    int32_t width, height;
    std::optional<uint32_t> stored;
    uint32_t flags, orientation;
  } cases[] = {
      {21000, 29700, std::nullopt, 0, SDD_XORIENTATION_PORTRAIT},
      {29700, 21000, std::nullopt, 0, SDD_XORIENTATION_LANDSCAPE},
      {28000, 21000, 1u, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XORIENTATION_LANDSCAPE},
      // A stored word wins over the size; one that is no orientation does not.
      {28000, 21000, 0u, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XORIENTATION_PORTRAIT},
      {21000, 29700, 7u, 0, SDD_XORIENTATION_PORTRAIT},
  };
  for (const PageCase &pc : cases) {
    SCOPED_TRACE(testing::Message() << pc.width << "x" << pc.height);
    DrawingBuilder d;
    PageLayout p = Page(1, 0, pc.width, pc.height);
    p.tail->orientation = pc.stored;
    // Four different values, so that swapped borders would show in the checks below.
    p.borders[0] = 100;
    p.borders[1] = 200;
    p.borders[2] = 300;
    p.borders[3] = 400;
    d.page(p).object(Box("s")).end();
    StyleSheetBuilder s;
    s.fieldArray({});
    DrawHarness h(Document{d.finish(), s.finish()});
    h.proc->doc.ext.on = true;
    h.section();
    h.read();
    const Call *page = nullptr;
    for (const Call &c : h.rec.calls)
      if (c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_XITEM_PAGE) page = &c;
    ASSERT_NE(page, nullptr);
    // The size is checked before the copy, so memcpy cannot read past the recorded data.
    ASSERT_EQ(page->data.size(), sizeof(SddXPage));
    SddXPage got;
    std::memcpy(&got, page->data.data(), sizeof got);
    EXPECT_EQ(got.flags, pc.flags);
    EXPECT_EQ(got.kind, SDD_XPAGE_STANDARD);
    EXPECT_EQ(got.width, pc.width);
    EXPECT_EQ(got.height, pc.height);
    EXPECT_EQ(got.orientation, pc.orientation);
    EXPECT_EQ(got.borderLeft, 100);
    EXPECT_EQ(got.borderTop, 200);
    EXPECT_EQ(got.borderRight, 300);
    EXPECT_EQ(got.borderBottom, 400);
  }
}

// Going back to an earlier section (the save block) meets the same pages
// again: they keep their numbers.
TEST(ExtendedPage, PagesMetAgainKeepTheirNumbers) {
  DrawingBuilder d;
  d.page(Page(1, 0)).object(Box("s1")).end();
  d.page(Page(2, 1)).object(Box("n1")).end();
  d.page(Page(1, 0)).object(Box("s2")).end();
  StyleSheetBuilder s;
  s.fieldArray({});
  DrawHarness h(Document{d.finish(), s.finish()});
  h.proc->doc.ext.on = true;
  // Answering 1 makes the read stop at each section break, where ReadCase answers 0 and goes on.
  h.rec.breakAnswer = Answers(SDD_BREAK_SECTION, {1, 1, 1});
  h.section();
  uint8_t saved[SDD_SAVE_BLOCK_SIZE];
  // Going back takes two things, the save block and the stream position. Both are taken after the
  // section is opened and before it is read, and both are put back below.
  const uint32_t position = Tell(*h.drawReader);
  VwGetData(saved, h.proc);
  h.read();
  EXPECT_EQ(ExtendedOutline(h.rec), "{P0 n1 m1}[(16 d0 p0:1)s1|]{P1 n1 m2}[(16 d0 p1:1)n1|]<S>");
  h.section();
  // The recorder gathers calls across reads, so it is emptied to leave only the second section in
  // the outline.
  h.rec.clear();
  h.read();
  EXPECT_EQ(ExtendedOutline(h.rec), "{P0 n2 m1}[(16 d0 p0:2)s2|]<E>");
  // Back to the first section.
  VwSetData(saved, h.proc);
  // The save block does not move the stream, so the reader is set back by hand. The second read
  // must then give n1 again, not go on counting from 2.
  SeekTo(*h.drawReader, position);
  h.rec.clear();
  h.read();
  EXPECT_EQ(ExtendedOutline(h.rec), "{P0 n1 m1}[(16 d0 p0:1)s1|]{P1 n1 m2}[(16 d0 p1:1)n1|]<S>");
}

// A stream that ends inside a master page's second block: its size and
// borders are no values (0), and a warning says so; cut a byte later, as
// whole, they are read.
TEST(ExtendedPage, SizePastTheStreamsEndIsTold) {
  DrawingBuilder d;
  PageLayout m = Page(0, 0);
  m.borders[3] = 700;
  d.masterPage(m).end();
  const Span master = d.masterPages()[0];
  Bytes draw = d.finish();
  // header, first block (6), 8 bytes, the second block's length, width, height
  const uint32_t sizeAt = master.start + 10 + 6 + 8 + 4;
  // The first cut, 4 bytes behind sizeAt, leaves the width whole and ends before the height, so
  // the size is only half there. The second keeps the full stream.
  for (const auto &[cut, expected] : std::vector<std::pair<uint32_t, std::string>>{
           {sizeAt + 4, "{M- #0}{W4:0}{W34:0}"}, {static_cast<uint32_t>(draw.size()), "{M0 #0}"}}) {
    Bytes bytes(draw.begin(), draw.begin() + cut);
    DrawHarness h(bytes, {});
    h.proc->doc.ext.on = true;
    h.section();
    h.read();
    const std::string out = ExtendedOutline(h.rec);
    // Only the start is compared, as the case is about the master page and not about what the read
    // gives after it.
    EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    for (const Call &c : h.rec.calls) {
      if (c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_XITEM_PAGE) {
        // Word 9 is the bottom border, set to 700 above. In the cut stream it lies past the end
        // and must be 0.
        EXPECT_EQ(Word32(c, 9), cut == draw.size() ? 700 : 0) << cut;
      }
    }
  }
}

}  // namespace
