// Placeholder until document open and close land.
#include "filter/filter_proc.h"

extern "C" int32_t VwStreamOpen(HostIo *, uint32_t, uint32_t, void *,
                                FilterProc *) {
  return SDD_STATUS_NO_STREAM;
}
extern "C" void VwStreamClose(HostIo *, FilterProc *) {}
