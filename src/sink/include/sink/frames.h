// SPDX-License-Identifier: Apache-2.0
// Object frames: the fixed call sequences that open and close every drawing
// object the host is shown.
#pragma once

#include <cstdint>

#include "sddfilter.h"

namespace sdd {

struct HostSink;

/// frameFlags of the 804 record for an object kind: 256 for 16, 128 for 20,
/// 1024 for 21, 2048 for everything else.
uint32_t FrameFlagsForKind(uint16_t kind);

/// Sends item 804 with a fresh FrameRecord (the four rectangle values as
/// stored, the kind's flags, the rest zero), item 1024 and object setting
/// 9 = 720. Host answers are not looked at; nothing can fail.
void BeginObjectFrame(const HostSink &sink, uint32_t left, uint32_t top, uint32_t right,
                      uint32_t bottom, uint16_t kind);

/// Extended output: SDD_XITEM_FRAME_INFO for the frame just begun.
void SendFrameInfo(const HostSink &sink, const SddXFrameInfo &info);

/// Extended output: one SDD_XITEM_WARNING.
void SendWarning(const HostSink &sink, uint32_t code, uint32_t position, uint32_t detail);

/// Sends items 1025 and 805, then OutBreak(10). Returns the host's answer to
/// that break; every call is made whatever the host answers.
int32_t EndObjectFrame(const HostSink &sink);

}  // namespace sdd
