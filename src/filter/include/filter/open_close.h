// SPDX-License-Identifier: Apache-2.0
// Opening a document's streams by name, and releasing what an open keeps.
#pragma once

#include "filter/filter_proc.h"

namespace sdd {

/// Has the storage open the stream `name` (kind 11, flags 1). Returns the
/// stream's handle, or null when the storage refuses; a name longer than the
/// descriptor holds is cut to fit.
HostIo *OpenNamedStream(HostIo *storage, const char *name);

/// A reader over the named stream, or null. A stream that opened but got no
/// reader is closed again, so a failure leaves nothing open.
StreamReader *OpenNamedReader(HostIo *storage, const char *name);

/// A document is open from a successful VwStreamOpen until its readers are
/// released; the section calls do nothing outside that time.
inline bool DocumentOpen(const FilterProc &proc) { return proc.doc.drawReader != nullptr; }

}  // namespace sdd
