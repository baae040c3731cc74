// SPDX-License-Identifier: Apache-2.0
/*
 * A host outside the project: links the installed libsddfilter, reads one
 * presentation with libgsf and prints its text the way `sddconv text` does
 * (sections apart by a form feed, frames by an empty line, one line per
 * paragraph), converted to UTF-8 from the document's character set.
 *
 *   consumer FILE
 *
 * Exit status: 0 converted, 1 the file could not be read or converted, 2 usage.
 */
#include <gsf/gsf.h>
#include <iconv.h>
#include <sddfilter.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Bounds for a hostile file: reads per section, output calls per document,
   bytes of one paragraph. */
enum { kMaxReads = 1 << 20, kMaxCalls = 64 << 20, kMaxParagraph = 1 << 20 };
static const uint32_t kUser1 = 0x43534E43u, kUser2 = 1u;

/* ---- host I/O over libgsf ---------------------------------------------- */

typedef struct Node {
  HostIo io;
  GsfInput *input; /* null for the storage */
  GsfInfile *root;
  struct Node *next; /* open streams */
} Node;

static Node gStorage;
// Head of the list of streams handed to the filter and not yet closed. IoOpen adds a node, IoClose
// removes it, and main closes whatever is left.
static Node *gStreams;

// The storage is static, so closing it does nothing. A node that is not on the list yields 1 and
// is left untouched.
static int32_t IoClose(HostIo *self) {
  Node *n = (Node *)self;
  if (n == &gStorage) return 0;
  // Walking the links rather than the nodes lets one assignment unlink the head and a later node
  // alike.
  for (Node **p = &gStreams; *p; p = &(*p)->next)
    if (*p == n) {
      *p = n->next;
      g_object_unref(n->input);
      free(n);
      return 0;
    }
  return 1;
}

// Near the end the read comes up short but succeeds: with 10 bytes left and a count of 4096, got
// becomes 10, and the next call returns 0 with got 0.
static int32_t IoRead(HostIo *self, void *buffer, uint32_t count, uint32_t *got) {
  Node *n = (Node *)self;
  *got = 0;
  if (n->input == NULL) return 1;
  gsf_off_t left = gsf_input_remaining(n->input);
  // gsf_input_read yields either the whole amount or NULL, so the request has to be cut to what
  // remains first.
  size_t want = left < (gsf_off_t)count ? (size_t)(left < 0 ? 0 : left) : count;
  if (want == 0) return 0;
  if (gsf_input_read(n->input, want, buffer) == NULL) return 1;
  *got = (uint32_t)want;
  return 0;
}

// A target past the end is moved to the end, where the next read gives 0 bytes. The comparison is
// done unsigned, before the cast, so a huge position cannot turn negative. gsf_input_seek returns
// true on failure, hence the inverted result.
static int32_t SeekTo(Node *n, uint32_t mode, uint64_t position) {
  if (n->input == NULL || mode != SDD_IO_SEEK_SET) return 1;
  gsf_off_t size = gsf_input_size(n->input);
  gsf_off_t target = position > (uint64_t)size ? size : (gsf_off_t)position;
  return gsf_input_seek(n->input, target, G_SEEK_SET) ? 1 : 0;
}

static int32_t IoSeek(HostIo *self, uint32_t mode, uint32_t position) {
  return SeekTo((Node *)self, mode, position);
}

static int32_t IoSeek64(HostIo *self, uint32_t mode, uint32_t low, uint32_t high) {
  return SeekTo((Node *)self, mode, ((uint64_t)high << 32) | low);
}

static int32_t IoTell(HostIo *self, uint32_t *position) {
  Node *n = (Node *)self;
  *position = n->input ? (uint32_t)gsf_input_tell(n->input) : 0;
  return n->input ? 0 : 1;
}

static int32_t IoTell64(HostIo *self, int64_t *position) {
  Node *n = (Node *)self;
  *position = n->input ? gsf_input_tell(n->input) : 0;
  return n->input ? 0 : 1;
}

// The return value is the whole answer, 0 for yes and 1 for no; out is never written. The storage
// says yes only to the storage query, a stream only to the 64-bit seek query.
static int32_t IoGetInfo(HostIo *self, uint32_t query, void *out) {
  (void)out;
  if ((Node *)self == &gStorage) return query == SDD_IO_QUERY_STORAGE ? 0 : 1;
  return query == SDD_IO_QUERY_SEEK64 ? 0 : 1;
}

static void Fill(Node *n);

// Opens only streams that lie directly in gStorage. On success the new node takes over the
// reference to child, which IoClose later drops; the failure paths after the lookup drop it here.
static int32_t IoOpen(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags) {
  (void)flags;
  *result = NULL;
  if (kind != SDD_IO_OPEN_KIND_STREAM || desc == NULL || (Node *)desc->parent != &gStorage)
    return 1;
  // The name must end inside its array, because the libgsf lookup reads it as a C string.
  if (memchr(desc->name, 0, sizeof desc->name) == NULL) return 1;
  GsfInput *child = gsf_infile_child_by_name(gStorage.root, desc->name);
  if (child == NULL) return 1;
  // The type alone does not mark a directory: libgsf can return a plain stream as an infile too,
  // with a child count of -1.
  if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
    g_object_unref(child);
    return 1;
  }
  Node *n = calloc(1, sizeof *n);
  if (n == NULL) {
    g_object_unref(child);
    return 1;
  }
  Fill(n);
  n->input = child;
  n->next = gStreams;
  gStreams = n;
  *result = &n->io;
  return 0;
}

static void Fill(Node *n) {
  n->io.close = IoClose;
  n->io.read = IoRead;
  n->io.seek = IoSeek;
  n->io.tell = IoTell;
  n->io.getInfo = IoGetInfo;
  n->io.open = IoOpen;
  n->io.seek64 = IoSeek64;
  n->io.tell64 = IoTell64;
}

/* ---- text collection ----------------------------------------------------- */

static iconv_t gIconv;
// Output calls over the whole document. Convert also compares it before and after a read to see
// whether the read produced anything.
static uint64_t gCalls;
static int gInFrame, gInBlock, gFrameShown, gSectionShown, gSections, gSectionEnded, gEnded;
static char gPara[kMaxParagraph];
static size_t gParaLen;

// Each output callback calls this first and returns 2 once the count passes kMaxCalls.
static int Over(void) { return ++gCalls > kMaxCalls; }

// Each pass writes what iconv managed, so a full buffer just leads to another pass. A bad byte is
// replaced only when it stands first: for a, a bad byte and b, the passes write a, then the
// replacement character, then b.
static void PutUtf8(const char *bytes, size_t size) {
  char out[4096];
  char *in = (char *)bytes;
  while (size > 0) {
    char *o = out;
    size_t room = sizeof out;
    if (iconv(gIconv, &in, &size, &o, &room) == (size_t)-1 && o == out) {
      fputs("\xEF\xBF\xBD", stdout); /* a byte the character set lacks */
      ++in;
      --size;
    }
    fwrite(out, 1, (size_t)(o - out), stdout);
  }
}

// The empty line is printed before a frame's first paragraph, and only if the section has already
// shown one. Frames with a1, a2 and then b1 give a1, a2, an empty line, b1, while a frame without
// paragraphs leaves no gap. An empty paragraph still prints its line end.
static void EndParagraph(void) {
  if (!gInFrame) return;
  if (!gFrameShown && gSectionShown) putchar('\n');
  gFrameShown = gSectionShown = 1;
  /* no line ends in whitespace */
  while (gParaLen > 0 && (gPara[gParaLen - 1] == ' ' || gPara[gParaLen - 1] == '\t' ||
                          gPara[gParaLen - 1] == '\r'))
    --gParaLen;
  PutUtf8(gPara, gParaLen);
  putchar('\n');
  gParaLen = 0;
}

// gPara holds bytes in the document's character set, so codes above 0xFF are dropped. So is text
// beyond the buffer, without the call failing.
static int32_t OutChar(uint32_t code, uint32_t u1, uint32_t u2) {
  (void)u1, (void)u2;
  if (Over()) return 2;
  if (code <= 0xFF && !gInBlock && gInFrame && gParaLen < sizeof gPara)
    gPara[gParaLen++] = (char)code;
  return 0;
}

static int32_t OutSpecialChar(uint32_t code, uint32_t u1, uint32_t u2) {
  (void)u1, (void)u2;
  if (Over()) return 2;
  if (code == SDD_SPECIAL_TAB && !gInBlock && gInFrame && gParaLen < sizeof gPara)
    gPara[gParaLen++] = '\t';
  return 0;
}

static int32_t OutBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
  (void)zero, (void)u1, (void)u2;
  if (Over()) return 2;
  if (kind == SDD_BREAK_PARAGRAPH) EndParagraph();
  if (kind == SDD_BREAK_END_OF_MODEL) gEnded = 1;
  // Ends the read loop in Convert, which then asks for the next section. The end of the model
  // stops both loops through gEnded.
  if (kind == SDD_BREAK_SECTION) {
    gSectionEnded = 1;
    return 1;
  }
  return 0;
}

static int32_t OutSectionType(uint32_t type, uint32_t z1, uint32_t z2, uint32_t u1, uint32_t u2) {
  (void)type, (void)z1, (void)z2, (void)u1, (void)u2;
  if (Over()) return 2;
  // Written before every section but the first, so three sections have two form feeds between
  // them.
  if (gSections++ > 0) fputs("\f\n", stdout); /* the form feed on a line of its own */
  gInFrame = gFrameShown = gSectionShown = 0;
  gParaLen = 0;
  return 0;
}

static int32_t OutVectorItem(uint32_t id, uint32_t size, const void *data, uint32_t u1,
                             uint32_t u2) {
  (void)size, (void)data, (void)u1, (void)u2;
  if (Over()) return 2;
  // This has to run before gInFrame changes below, since EndParagraph does nothing outside a
  // frame. The length test avoids an extra empty line when a break has already closed the text.
  if (id == SDD_ITEM_FRAME_BEGIN || id == SDD_ITEM_TEXT_END || id == SDD_ITEM_FRAME_END) {
    /* text that no break closed (a page-number field) is a paragraph too */
    if (gInFrame && gParaLen > 0) EndParagraph();
  }
  if (id == SDD_ITEM_FRAME_BEGIN) {
    gInFrame = 1;
    gFrameShown = 0;
    gParaLen = 0;
  } else if (id == SDD_ITEM_FRAME_END) {
    gInFrame = 0;
  }
  return 0;
}

static int32_t OutBeginTag(uint32_t kind, uint32_t id, const void *data, uint32_t u1, uint32_t u2) {
  (void)id, (void)data, (void)u1, (void)u2;
  if (Over()) return 2;
  // While this is set, OutChar and OutSpecialChar leave their characters out of the paragraph.
  gInBlock = kind == SDD_TAG_PROPERTY || kind == SDD_TAG_FORMAT;
  return 0;
}

static int32_t OutEndTag(uint32_t kind, uint32_t id, uint32_t u1, uint32_t u2) {
  (void)kind, (void)id, (void)u1, (void)u2;
  if (Over()) return 2;
  gInBlock = 0;
  return 0;
}

/* The character set word of "SfxDocumentInfo": behind a length-prefixed
   name, a 16-bit word and the protection byte. */
static const char *Charset(GsfInfile *root) {
  // Stands for a missing or too short stream as well as for any word other than 2 and 12.
  const char *name = "WINDOWS-1252";
  GsfInput *info = gsf_infile_child_by_name(root, "SfxDocumentInfo");
  if (info == NULL) return name;
  guint8 head[2];
  if (gsf_input_read(info, 2, head)) {
    // Both numbers are little-endian. A name length of 15 puts the word at 2 + 15 + 3 = 20.
    gsf_off_t at = 2 + (head[0] | head[1] << 8) + 3;
    guint8 word[2];
    if (!gsf_input_seek(info, at, G_SEEK_SET) && gsf_input_read(info, 2, word)) {
      unsigned w = word[0] | word[1] << 8;
      name = w == 2 ? "MACINTOSH" : w == 12 ? "ISO-8859-1" : "WINDOWS-1252";
    }
  }
  g_object_unref(info);
  return name;
}

// VwStreamTell has to come before VwGetData, which fetches the block. Its first four bytes serve
// only as a value to compare across reads.
static uint32_t Position(FilterProc *proc) {
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwStreamTell(&gStorage.io, proc);
  VwGetData(block, proc);
  return (uint32_t)block[0] | (uint32_t)block[1] << 8 | (uint32_t)block[2] << 16 |
         (uint32_t)block[3] << 24;
}

static int Convert(FilterProc *proc) {
  void *state = NULL;
  VwLocalUp(&gStorage.io, &state, proc);
  VwSetSoRtn(SDD_OUT_CHAR, (SoRoutine)OutChar, proc);
  VwSetSoRtn(SDD_OUT_SPECIAL_CHAR, (SoRoutine)OutSpecialChar, proc);
  VwSetSoRtn(SDD_OUT_BREAK, (SoRoutine)OutBreak, proc);
  VwSetSoRtn(SDD_OUT_SECTION_TYPE, (SoRoutine)OutSectionType, proc);
  VwSetSoRtn(SDD_OUT_VECTOR_ITEM, (SoRoutine)OutVectorItem, proc);
  VwSetSoRtn(SDD_OUT_BEGIN_TAG, (SoRoutine)OutBeginTag, proc);
  VwSetSoRtn(SDD_OUT_END_TAG, (SoRoutine)OutEndTag, proc);
  VwSetUser(kUser1, kUser2, proc);
  FileInfo info;
  memset(&info, 0, sizeof info);
  int32_t status = VwStreamOpen(&gStorage.io, 0, 0, &info, proc);
  if (status != SDD_STATUS_OK) {
    fprintf(stderr, "consumer: the filter refused the document (status %d)\n", (int)status);
    return 1;
  }
  int ok = 1;
  while (ok && !gEnded) {
    if (VwStreamSection(&gStorage.io, proc) != SDD_STATUS_OK) {
      ok = 0;
      break;
    }
    // Still set from the previous section, this would skip the read loop below.
    gSectionEnded = 0;
    for (int reads = 0; !gEnded && !gSectionEnded; ++reads) {
      uint64_t calls = gCalls;
      uint32_t before = Position(proc);
      // The result is not looked at; progress is judged by output calls and position instead.
      VwStreamRead(&gStorage.io, proc);
      // A read without output is fine as long as the position moves; only one that does neither
      // counts as stuck.
      if (reads == kMaxReads || gCalls > kMaxCalls ||
          (!gEnded && !gSectionEnded && calls == gCalls && Position(proc) == before)) {
        fprintf(stderr, "consumer: the filter stopped making progress\n");
        ok = 0;
        break;
      }
    }
  }
  // Also reached after a failure in the loops, but not when VwStreamOpen refused the document.
  VwStreamClose(&gStorage.io, proc);
  return ok ? 0 : 1;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: consumer FILE\n");
    return 2;
  }
  GError *err = NULL;
  gsf_init();
  GsfInput *file = gsf_input_stdio_new(argv[1], &err);
  GsfInfile *root = file ? gsf_infile_msole_new(file, &err) : NULL;
  // The msole infile holds its own reference to the file, so this one can go whether or not root
  // was made.
  if (file) g_object_unref(file);
  if (root == NULL) {
    fprintf(stderr, "consumer: %s: %s\n", argv[1], err ? err->message : "not a compound file");
    if (err) g_error_free(err);
    return 1;
  }
  Fill(&gStorage);
  gStorage.root = root;
  gIconv = iconv_open("UTF-8", Charset(root));
  FilterProc *proc = VwAllocProc();
  // Stays 1 if iconv_open or VwAllocProc failed, as Convert is then not run.
  int rc = 1;
  if (gIconv != (iconv_t)-1 && proc != NULL) rc = Convert(proc);
  // The proc goes before the leftover streams, so any stream it closes itself is already off the
  // list; the root goes after them.
  if (proc) VwFreeProc(proc);
  while (gStreams) IoClose(&gStreams->io);
  if (gIconv != (iconv_t)-1) iconv_close(gIconv);
  g_object_unref(root);
  gsf_shutdown();
  // Buffered text may meet a write error, such as a full disk, only here.
  if (fflush(stdout) != 0) rc = 1;
  return rc;
}
