// SPDX-License-Identifier: Apache-2.0
// The saved versions listed in the "VersionList" stream.
#pragma once

#include "io/stream_reader.h"
#include "sink/host_sink.h"

namespace sdd {

/// Reads "VersionList" from the reader's position and sends each entry as up
/// to three property blocks (first string, second string, date). The list
/// ends at the first entry that runs into the end of the stream: a block
/// already begun is closed and nothing read past the end is sent.
/// `extended` (extended output) adds each valid stamp as a whole.
void ReadVersionList(StreamReader &reader, const HostSink &sink, bool extended = false);

}  // namespace sdd
