// SPDX-License-Identifier: Apache-2.0
/* The public header is valid C: compiled as C11 and its records checked. */
#include <stddef.h>

#include "sddfilter.h"

_Static_assert(sizeof(VectorHeader) == 48, "VectorHeader is 48 bytes");
_Static_assert(sizeof(FrameRecord) == 56, "FrameRecord is 56 bytes");
_Static_assert(offsetof(FileInfo, typeName) == 16, "type name at 16");
_Static_assert(offsetof(StreamDescriptor, name) == sizeof(void *), "name after the handle");
_Static_assert(offsetof(HostIo, tell64) == 8 * sizeof(void *), "nine operation members");

_Static_assert(sizeof(SddXPage) == 48, "SddXPage is 48 bytes");
_Static_assert(sizeof(SddXFrameInfo) == 32, "SddXFrameInfo is 32 bytes");
_Static_assert(sizeof(SddXWarning) == 16, "SddXWarning is 16 bytes");
_Static_assert(sizeof(SddXLine) == 16, "SddXLine is 16 bytes");
_Static_assert(sizeof(SddXField) == 12, "SddXField is 12 bytes");

int main(void) { return SDD_STATUS_OK; }
