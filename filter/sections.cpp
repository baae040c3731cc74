// Placeholder until the section driver lands.
#include "filter/filter_proc.h"

extern "C" int32_t VwStreamSection(HostIo *, FilterProc *) {
  // Fails before any output call, so the host has no section to read.
  return SDD_STATUS_NO_STREAM;
}
// Returns 0 without sending any break.
extern "C" int32_t VwStreamRead(HostIo *, FilterProc *) { return 0; }
extern "C" int32_t VwStreamTell(HostIo *, FilterProc *) { return 0; }
extern "C" int32_t VwStreamSeek(HostIo *, FilterProc *) { return 0; }
