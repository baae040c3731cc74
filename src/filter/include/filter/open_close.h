// Opening a document's streams by name, and releasing what an open keeps.
#pragma once

#include "sink/filter_proc.h"

namespace sdd {

/// Names of the streams the filter asks the storage for.
inline constexpr char kDrawStreamName[] = SDD_STREAM_DRAWING;
inline constexpr char kStyleStreamName[] = SDD_STREAM_STYLES;
inline constexpr char kInfoStreamName[] = SDD_STREAM_INFO;
inline constexpr char kVersionStreamName[] = SDD_STREAM_VERSIONS;

/// Has the storage open the stream `name` (kind 11, flags 1). Returns the
/// stream's handle, or null when the storage refuses; a name longer than the
/// descriptor holds is cut to fit.
HostIo *OpenNamedStream(HostIo *storage, const char *name);

/// A reader over the named stream, or null. A stream that opened but got no
/// reader is closed again, so a failure leaves nothing open.
StreamReader *OpenNamedReader(HostIo *storage, const char *name);

/// A document is open from a successful VwStreamOpen until its readers are
/// released; the section calls do nothing outside that time.
inline bool DocumentOpen(const FilterProc &proc) { return proc.drawReader != nullptr; }

}  // namespace sdd
