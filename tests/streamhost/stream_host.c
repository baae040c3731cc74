// SPDX-License-Identifier: Apache-2.0
/*
 * stream_host: a small host of the filter's own, in C, for Windows and
 * Linux alike. It reads a document from its streams extracted into a
 * folder (one file per stream, named as the stream), so it needs no
 * compound-file library, drives the filter through its routine table and
 * prints what the filter sent:
 *
 *   stream_host [-x] [-t] FILTER DIR...
 *
 * FILTER is sddfilter.dll or libsddfilter.so.1; -x turns extended output on
 * (the option store beside the filter); -t prints every call, one line
 * each, instead of the text. The text: characters below 256 as their byte
 * (the document's 8-bit character set), others in UTF-8; a tab for the
 * format block's tab; a line feed after each property, paragraph and
 * frame, and for an extended line break; a form feed line after each
 * section. Each DIR's
 * output follows a line "==> DIR <==". Exit status 0, 1 when a document did
 * not convert (its status is printed), 2 for a usage error or a filter that
 * cannot be loaded.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "../record_layout.h" /* the records' layouts, checked for this target */
#include "sddfilter.h"

/* A stream file larger than this is refused: no corpus stream comes near. */
#define MAX_STREAM_BYTES (256u << 20)
// Counts opens over a whole document rather than streams open at once: StorageOpen takes a new
// slot per open and StreamClose gives none back, so reopening a stream uses another slot.
#define MAX_OPEN_STREAMS 16
/* Bounds on the filter's calls, so that a faulty filter cannot hang the host. */
#define MAX_SECTIONS 100000u
// Consecutive streamRead calls that reach none of the checked output routines; one such output
// call starts the count again.
#define MAX_IDLE_READS 1000u
#define MAX_READS_PER_SECTION 10000000u
#define MAX_DATA_PRINTED 4096u
// The two values differ, so Check also notices them coming back in swapped order.
#define USER1 0x11111111u
#define USER2 0x22222222u

typedef int32_t (*SetOptionFn)(uint32_t id, const void *value, uint32_t size);

/* ---- streams from files ------------------------------------------------- */

typedef struct Stream {
  HostIo io; /* first: the filter hands back this address */
  unsigned char *data;
  uint32_t size;
  // May lie past size, since the seeks do not compare it with the length; StreamRead then delivers
  // nothing.
  uint64_t position;
  // Set by StreamClose and read by Convert, which reports a stream that is still open when the
  // document is done.
  int closed;
} Stream;

typedef struct Storage {
  HostIo io; /* first */
  // Borrowed from the command line and not freed here.
  const char *dir;
  Stream *streams[MAX_OPEN_STREAMS];
  int count;
} Storage;

// Only marks the stream. The data and the Stream itself stay allocated until the end of Convert,
// which still has to read the mark.
static int32_t StreamClose(HostIo *self) {
  ((Stream *)self)->closed = 1;
  return 0;
}

// Copies what is left, up to count, and moves on by that much. With size 10, position 8 and count
// 4, avail is 2, so two bytes are copied and position becomes 10. The next read succeeds with *got
// at 0, which is how the end of the data shows.
static int32_t StreamRead(HostIo *self, void *buffer, uint32_t count, uint32_t *got) {
  Stream *s = (Stream *)self;
  // The comparison comes first because the unsigned subtraction would wrap to a huge length for a
  // position past the end.
  uint64_t avail = s->position < s->size ? s->size - s->position : 0;
  uint32_t n = count < avail ? count : (uint32_t)avail;
  if (n > 0) memcpy(buffer, s->data + s->position, n);
  s->position += n;
  *got = n;
  return 0;
}

// Only absolute positions are taken; another mode returns 1, the failure value of these routines,
// and leaves the position alone.
static int32_t StreamSeek(HostIo *self, uint32_t mode, uint32_t position) {
  if (mode != SDD_IO_SEEK_SET) return 1;
  ((Stream *)self)->position = position;
  return 0;
}

static int32_t StreamTell(HostIo *self, uint32_t *position) {
  *position = (uint32_t)((Stream *)self)->position;
  return 0;
}

// Here 0 means yes: seek64 and tell64 may be used. Other queries get 1, and out is not written in
// either case.
static int32_t StreamGetInfo(HostIo *self, uint32_t query, void *out) {
  (void)self;
  (void)out;
  return query == SDD_IO_QUERY_SEEK64 ? 0 : 1;
}

// Joins the two halves: high 1 and low 5 give 4294967301. A high half with its top bit set is
// refused, because StreamTell64 would have to return that position as a negative number.
static int32_t StreamSeek64(HostIo *self, uint32_t mode, uint32_t low, uint32_t high) {
  if (mode != SDD_IO_SEEK_SET || (high >> 31) != 0) return 1;
  ((Stream *)self)->position = (uint64_t)high << 32 | low;
  return 0;
}

static int32_t StreamTell64(HostIo *self, int64_t *position) {
  *position = (int64_t)((Stream *)self)->position;
  return 0;
}

// Fills the open slot of a stream, which holds no streams of its own, so that a call there gets a
// failure instead of going through a null pointer.
static int32_t NoOpen(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags) {
  (void)result;
  (void)kind;
  (void)desc;
  (void)flags;
  return 1;
}

/* The whole file, or NULL. */
static unsigned char *Slurp(const char *path, uint32_t *size) {
  FILE *f = fopen(path, "rb");
  if (f == NULL) return NULL;
  unsigned char *data = NULL;
  size_t used = 0, room = 0;
  for (;;) {
    // Growing whenever the buffer is full leaves room for at least one byte at the fread below, so
    // a result of 0 there means end of file or an error and not a request for nothing.
    if (used == room) {
      if (room >= MAX_STREAM_BYTES) break;
      // Sizes run 65536, 131072 and so on; twelve doublings reach the 256 MiB bound, and a buffer
      // full at that size ends in the refusal.
      room = room ? room * 2 : 65536;
      // Kept apart from data because a failed realloc leaves the old block allocated, and the
      // cleanup after the loop must still free it.
      unsigned char *grown = realloc(data, room);
      if (grown == NULL) break;
      data = grown;
    }
    size_t n = fread(data + used, 1, room - used, f);
    used += n;
    if (n == 0) {
      // Asked before fclose, since the stream's error flag cannot be read afterwards.
      int ok = !ferror(f);
      fclose(f);
      if (!ok) {
        free(data);
        return NULL;
      }
      *size = (uint32_t)used;
      return data ? data : malloc(1);
    }
  }
  fclose(f);
  free(data);
  return NULL;
}

// Loads the file named by the descriptor from the storage's folder into memory and hands out a
// Stream over it. desc->parent must be the HostIo inside a Storage. The Storage owns the new
// Stream, and Convert frees it.
static int32_t StorageOpen(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags) {
  (void)flags;
  Storage *st = (Storage *)desc->parent;
  if (kind != SDD_IO_OPEN_KIND_STREAM || st->count == MAX_OPEN_STREAMS) return 1;
  // strnlen stops at the end of the array, so a name without a terminator is found by its length
  // and refused on the next line.
  size_t nameLength = strnlen(desc->name, sizeof desc->name);
  if (nameLength == sizeof desc->name) return 1;
  // A name holding a separator or a dot, such as ../x, is refused before a path is built from it.
  for (size_t i = 0; i < nameLength; ++i)
    if (desc->name[i] == '/' || desc->name[i] == '\\' || desc->name[i] == '.') return 1;
  // One byte for the slash and one for the terminator: a folder "out" and a stream "Book" need 3 +
  // 1 + 4 + 1 = 9.
  size_t pathLength = strlen(st->dir) + 1 + nameLength + 1;
  char *path = malloc(pathLength);
  if (path == NULL) return 1;
  snprintf(path, pathLength, "%s/%s", st->dir, desc->name);
  // calloc starts the stream at position 0 and not closed.
  Stream *s = calloc(1, sizeof *s);
  // Slurp runs only if calloc succeeded. When it fails there is no data to release, so freeing s
  // is enough, and free accepts a null s.
  if (s == NULL || (s->data = Slurp(path, &s->size)) == NULL) {
    free(path);
    free(s);
    return 1;
  }
  free(path);
  s->io.close = StreamClose;
  s->io.read = StreamRead;
  s->io.seek = StreamSeek;
  s->io.tell = StreamTell;
  s->io.getInfo = StreamGetInfo;
  s->io.open = NoOpen;
  s->io.seek64 = StreamSeek64;
  s->io.tell64 = StreamTell64;
  // Entered only after the last step that can fail, so the slots below count hold complete streams
  // that Convert can check and free.
  st->streams[st->count++] = s;
  *result = &s->io;
  return 0;
}

// Nothing to release: the Storage is a local variable of Convert.
static int32_t StorageClose(HostIo *self) {
  (void)self;
  return 0;
}

// Answers yes to the storage query, to which StreamGetInfo answers 1; this is how the two kinds of
// HostIo differ when asked.
static int32_t StorageGetInfo(HostIo *self, uint32_t query, void *out) {
  (void)self;
  (void)out;
  return query == SDD_IO_QUERY_STORAGE ? 0 : 1;
}

/* ---- output routines ---------------------------------------------------- */

static int gTrace;
static int gUserWordsWrong;
// Set by OutBreak and polled by Convert: the first ends its read loop, the second both of its
// loops.
static int gSectionEnded, gDocumentEnded;
// Runs on across documents without a reset; Convert only compares the values before and after a
// read.
static unsigned long gCalls;

// Called first by the output routines below, in text and trace mode alike. Nothing does not call
// it, so a filter that only reaches the unused slots counts as idle.
static void Check(uint32_t user1, uint32_t user2) {
  ++gCalls;
  if (user1 != USER1 || user2 != USER2) gUserWordsWrong = 1;
}

// Codes from 0x100 to 0xFFFF are encoded by hand: 0x20AC becomes E2 82 AC. Because codes 0x80 to
// 0xFF go out as single bytes, the text as a whole need not be valid UTF-8.
static void PutCode(uint32_t code) {
  if (code < 0x100) {
    putchar((int)code);
  } else if (code < 0x800) {
    putchar((int)(0xC0 | code >> 6));
    putchar((int)(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    putchar((int)(0xE0 | code >> 12));
    putchar((int)(0x80 | (code >> 6 & 0x3F)));
    putchar((int)(0x80 | (code & 0x3F)));
  } else {
    printf("<U+%X>", (unsigned)code);
  }
}

// Prints the data as signed 32-bit words in the machine's byte order, then leftover bytes in hex.
// Ten bytes give two words and two hex bytes.
static void PutWords(const void *data, uint32_t size) {
  const unsigned char *p = data;
  // The cap also keeps i + 4 in the loop below from wrapping for sizes near the 32-bit limit.
  if (size > MAX_DATA_PRINTED) size = MAX_DATA_PRINTED;
  for (uint32_t i = 0; i + 4 <= size; i += 4) {
    uint32_t w;
    // Copied rather than read through a uint32_t pointer, as data need not be aligned for one.
    memcpy(&w, p + i, 4);
    printf("%s%d", i ? "," : " ", (int)(int32_t)w);
  }
  // Clearing the low two bits gives the place where the word loop stopped: 8 for a size of 10.
  for (uint32_t i = size & ~3u; i < size; ++i) printf(" %02x", p[i]);
}

static int32_t OutChar(uint32_t code, uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace)
    printf("char %u\n", (unsigned)code);
  else
    PutCode(code);
  return 0;
}

static int32_t OutSpecialChar(uint32_t code, uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace)
    printf("special %u\n", (unsigned)code);
  else if (code == SDD_SPECIAL_TAB)
    putchar('\t');
  else if (code == SDD_XSPECIAL_LINE_BREAK)
    putchar('\n');
  return 0;
}

static int32_t OutBreak(uint32_t kind, uint32_t zero, uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  kind &= 0xFFFF; /* only the low 16 bits count */
  // Both flags are set whether or not tracing is on, since Convert's loops depend on them.
  if (kind == SDD_BREAK_SECTION) gSectionEnded = 1;
  if (kind == SDD_BREAK_END_OF_MODEL) gDocumentEnded = 1;
  if (gTrace)
    printf("break %u %u\n", (unsigned)kind, (unsigned)zero);
  else if (kind == SDD_BREAK_PARAGRAPH || kind == SDD_BREAK_FRAME_END)
    putchar('\n');
  else if (kind == SDD_BREAK_SECTION)
    fputs("\f\n", stdout);
  return 0;
}

static int32_t OutSectionType(uint32_t type, uint32_t zero1, uint32_t zero2, uint32_t user1,
                              uint32_t user2) {
  Check(user1, user2);
  if (gTrace) printf("section %u %u %u\n", (unsigned)type, (unsigned)zero1, (unsigned)zero2);
  return 0;
}

static int32_t OutVectorHeader(const void *header, uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace) {
    fputs("header", stdout);
    if (header != NULL) PutWords(header, sizeof(VectorHeader));
    putchar('\n');
  }
  return 0;
}

static int32_t OutVectorItem(uint32_t id, uint32_t size, const void *data, uint32_t user1,
                             uint32_t user2) {
  Check(user1, user2);
  if (gTrace) {
    printf("item %u %u", (unsigned)id, (unsigned)size);
    if (data != NULL) PutWords(data, size);
    putchar('\n');
  }
  return 0;
}

// The kind decides what data points to. No size comes with it, so only the two kinds whose record
// type is known here have their contents printed.
static int32_t OutBeginTag(uint32_t kind, uint32_t id, const void *data, uint32_t user1,
                           uint32_t user2) {
  Check(user1, user2);
  if (gTrace) {
    printf("begin %08X %u", (unsigned)kind, (unsigned)id);
    if (data != NULL && kind == SDD_TAG_PROPERTY) PutWords(data, sizeof(PropertyTagData));
    if (data != NULL && kind == SDD_XTAG_FIELD) PutWords(data, sizeof(SddXField));
    putchar('\n');
  }
  return 0;
}

// The id is printed signed here, so 0xFFFFFFFF shows as -1.
static int32_t OutEndTag(uint32_t kind, uint32_t id, uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace)
    printf("end %08X %d\n", (unsigned)kind, (int)(int32_t)id);
  else if (kind == SDD_TAG_PROPERTY)
    putchar('\n'); /* each property on a line of its own */
  return 0;
}

static int32_t OutDocumentSetting(uint32_t id, uint32_t value, uint32_t zero1, uint32_t zero2,
                                  uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace)
    printf("document %u %u %u %u\n", (unsigned)id, (unsigned)value, (unsigned)zero1,
           (unsigned)zero2);
  return 0;
}

static int32_t OutObjectSetting(uint32_t id, uint32_t value, uint32_t zero1, uint32_t zero2,
                                uint32_t user1, uint32_t user2) {
  Check(user1, user2);
  if (gTrace)
    printf("object %u %u %u %u\n", (unsigned)id, (unsigned)value, (unsigned)zero1, (unsigned)zero2);
  return 0;
}

/* Every other slot: called with any arguments, as the filter's SODummy is. */
static int32_t Nothing(void) { return 0; }

/* ---- the filter --------------------------------------------------------- */

typedef struct Filter {
  SddStreamOpenFn streamOpen;
  SddStreamFn streamSection, streamRead;
  SddStreamCloseFn streamClose;
  SddAllocProcFn allocProc;
  SddFreeProcFn freeProc;
  SddLocalUpFn localUp;
  SddSetUserFn setUser;
  SddSetSoRtnFn setSoRtn;
  // May be null when the symbol is not found; Load treats that as an error only if extended output
  // is asked for.
  SetOptionFn setOption;
} Filter;

// Returns 1 with f filled in, or 0 after a message on stderr. The library is not unloaded, since
// the pointers in f lead into it for the rest of the run.
static int Load(const char *path, Filter *f, int extended) {
  SddGetRtnsFn getRtns;
#ifdef _WIN32
  HMODULE lib = LoadLibraryA(path);
  if (lib == NULL) {
    fprintf(stderr, "stream_host: cannot load %s (error %lu)\n", path, GetLastError());
    return 0;
  }
  getRtns = (SddGetRtnsFn)(void (*)(void))GetProcAddress(lib, "VwGetRtns");
  /* the option store is the DLL the filter imports */
  HMODULE util = GetModuleHandleA("sddutil.dll");
  f->setOption =
      util ? (SetOptionFn)(void (*)(void))GetProcAddress(util, "UTSetGlobalOption") : NULL;
#else
  // RTLD_NOW makes an unresolved symbol fail here, with a message, instead of in the middle of a
  // document.
  void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "stream_host: cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  getRtns = (SddGetRtnsFn)dlsym(lib, "VwGetRtns");
  f->setOption = (SetOptionFn)dlsym(lib, "UTSetGlobalOption"); /* searches its libraries */
#endif
  if (getRtns == NULL) {
    fprintf(stderr, "stream_host: %s has no VwGetRtns\n", path);
    return 0;
  }
  // Zeroed so that an entry the filter leaves unfilled stays null and is caught by the check
  // below.
  void *table[SDD_RTN_TABLE_SIZE] = {0};
  getRtns(table, 30);
  f->streamOpen = (SddStreamOpenFn)table[SDD_RTN_STREAM_OPEN];
  f->streamSection = (SddStreamFn)table[SDD_RTN_STREAM_SECTION];
  f->streamRead = (SddStreamFn)table[SDD_RTN_STREAM_READ];
  f->streamClose = (SddStreamCloseFn)table[SDD_RTN_STREAM_CLOSE];
  f->allocProc = (SddAllocProcFn)table[SDD_RTN_ALLOC_PROC];
  f->freeProc = (SddFreeProcFn)table[SDD_RTN_FREE_PROC];
  f->localUp = (SddLocalUpFn)table[SDD_RTN_LOCAL_UP];
  f->setUser = (SddSetUserFn)table[SDD_RTN_SET_USER];
  f->setSoRtn = (SddSetSoRtnFn)table[SDD_RTN_SET_SO_RTN];
  if (!f->streamOpen || !f->streamSection || !f->streamRead || !f->streamClose || !f->allocProc ||
      !f->freeProc || !f->localUp || !f->setUser || !f->setSoRtn) {
    fprintf(stderr, "stream_host: %s: the routine table lacks entry points\n", path);
    return 0;
  }
  if (extended) {
    const uint32_t on = 1;
    if (f->setOption == NULL || f->setOption(SDD_OPTION_EXTENDED, &on, sizeof on) != 0) {
      fprintf(stderr, "stream_host: %s: no option store to turn extended output on\n", path);
      return 0;
    }
  }
  return 1;
}

/* One document; 0 when it converted. */
static int Convert(const Filter *f, const char *dir) {
  Storage st;
  memset(&st, 0, sizeof st);
  st.dir = dir;
  st.io.close = StorageClose;
  st.io.getInfo = StorageGetInfo;
  st.io.open = StorageOpen;
  // These outlive a document; a leftover gDocumentEnded would end the next one before its first
  // section.
  gSectionEnded = gDocumentEnded = gUserWordsWrong = 0;

  int failed = 0;
  FilterProc *proc = f->allocProc();
  if (proc == NULL) {
    printf("no filter state\n");
    return 1;
  }
  void *state = NULL;
  f->localUp(&st.io, &state, proc);
  // Fills the slots first and replaces some afterwards; in the opposite order this loop would wipe
  // out the real routines.
  for (int id = 0; id < SDD_OUT_ROUTINE_COUNT; ++id)
    f->setSoRtn((int16_t)id, (SoRoutine)Nothing, proc);
  f->setSoRtn(SDD_OUT_CHAR, (SoRoutine)OutChar, proc);
  f->setSoRtn(SDD_OUT_SPECIAL_CHAR, (SoRoutine)OutSpecialChar, proc);
  f->setSoRtn(SDD_OUT_BREAK, (SoRoutine)OutBreak, proc);
  f->setSoRtn(SDD_OUT_SECTION_TYPE, (SoRoutine)OutSectionType, proc);
  f->setSoRtn(SDD_OUT_VECTOR_HEADER, (SoRoutine)OutVectorHeader, proc);
  f->setSoRtn(SDD_OUT_VECTOR_ITEM, (SoRoutine)OutVectorItem, proc);
  f->setSoRtn(SDD_OUT_BEGIN_TAG, (SoRoutine)OutBeginTag, proc);
  f->setSoRtn(SDD_OUT_END_TAG, (SoRoutine)OutEndTag, proc);
  f->setSoRtn(SDD_OUT_DOCUMENT_SETTING, (SoRoutine)OutDocumentSetting, proc);
  f->setSoRtn(SDD_OUT_OBJECT_SETTING, (SoRoutine)OutObjectSetting, proc);
  f->setUser(USER1, USER2, proc);

  FileInfo info;
  memset(&info, 0, sizeof info);
  int32_t status = f->streamOpen(&st.io, 0, 0, &info, proc);
  if (status != SDD_STATUS_OK) {
    printf("open: status %d\n", (int)status);
    failed = 1;
  } else {
    // The precision limits printing to the array's size, so typeName need not end in a zero byte.
    if (gTrace)
      printf("type %u %u %.*s\n", (unsigned)info.kind, (unsigned)info.flags,
             (int)sizeof info.typeName, info.typeName);
    for (uint32_t sections = 0; !failed && !gDocumentEnded; ++sections) {
      if (sections == MAX_SECTIONS) {
        printf("more than %u sections; stopped\n", MAX_SECTIONS);
        failed = 1;
        break;
      }
      // Cleared before streamSection, not after it, so a section break sent during that call still
      // counts and the read loop is skipped.
      gSectionEnded = 0;
      status = f->streamSection(&st.io, proc);
      if (status != SDD_STATUS_OK) {
        printf("section: status %d\n", (int)status);
        failed = 1;
        break;
      }
      uint32_t idle = 0;
      for (uint32_t reads = 0; !gSectionEnded && !gDocumentEnded; ++reads) {
        const unsigned long before = gCalls;
        // Tested before the read, so the thousandth idle read in a row is the last one made.
        // Setting failed also ends the outer loop.
        if (reads == MAX_READS_PER_SECTION || idle == MAX_IDLE_READS) {
          printf("the filter kept reading one section; stopped\n");
          failed = 1;
          break;
        }
        f->streamRead(&st.io, proc);
        idle = gCalls == before ? idle + 1 : 0;
      }
    }
    // Also reached when a section failed or a bound was hit, but not after a failed open.
    f->streamClose(&st.io, proc);
  }
  f->freeProc(proc);
  if (gUserWordsWrong) {
    printf("the user words came back changed\n");
    failed = 1;
  }
  // Comes after streamClose and freeProc, so streams closed by either are not reported and the
  // filter no longer needs the memory.
  for (int i = 0; i < st.count; ++i) {
    if (!st.streams[i]->closed) {
      printf("a stream was left open\n");
      failed = 1;
    }
    free(st.streams[i]->data);
    free(st.streams[i]);
  }
  return failed;
}

int main(int argc, char **argv) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY); /* the bytes as they are, \n not \r\n */
#endif
  int extended = 0, i = 1;
  // A lone "-" is not an option and ends the scan.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    if (strcmp(argv[i], "-x") == 0)
      extended = 1;
    else if (strcmp(argv[i], "-t") == 0)
      gTrace = 1;
    else
      break;
  }
  if (argc - i < 2) {
    fprintf(stderr, "usage: stream_host [-x] [-t] FILTER DIR...\n");
    return 2;
  }
  Filter f;
  memset(&f, 0, sizeof f);
  if (!Load(argv[i], &f, extended)) return 2;
  int status = 0;
  // The increment steps over FILTER. A document that fails sets the exit status, and the remaining
  // ones are still converted.
  for (++i; i < argc; ++i) {
    printf("==> %s <==\n", argv[i]);
    if (Convert(&f, argv[i]) != 0) status = 1;
  }
  // Output still in the buffer may fail to be written, on a full disk for instance; flushing here
  // turns that into exit status 1.
  if (fflush(stdout) != 0) return 1;
  return status;
}
