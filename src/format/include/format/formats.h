// SPDX-License-Identifier: Apache-2.0
// The base date setting and the three date and time formats every document
// reports once.
#pragma once

#include "sink/host_sink.h"

namespace sdd {

/// Sends document setting 0x54 (the day number of 30 December 1899) and
/// format blocks 1 (date), 2 (time) and 3 (date and time). Reads nothing and
/// cannot fail.
void DefineDateTimeFormats(const HostSink &sink);

}  // namespace sdd
