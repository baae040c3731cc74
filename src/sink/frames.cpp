// SPDX-License-Identifier: Apache-2.0
// Object frames as host vector items.
#include "sink/frames.h"

#include "sink/host_sink.h"

namespace sdd {

uint32_t FrameFlagsForKind(uint16_t kind) {
  switch (kind) {
    case 16:
      return SDD_FRAME_FLAGS_KIND16;
    case 20:
      return SDD_FRAME_FLAGS_KIND20;
    case 21:
      return SDD_FRAME_FLAGS_KIND21;
    default:
      return SDD_FRAME_FLAGS_DEFAULT;
  }
}

// Opens the frame first and the text inside it; EndObjectFrame closes the two in reverse, so each
// call here needs one there.
void BeginObjectFrame(const HostSink &sink, uint32_t left, uint32_t top, uint32_t right,
                      uint32_t bottom, uint16_t kind) {
  // Fresh per frame: nothing of an earlier frame may leak into the reserved
  // words.
  FrameRecord record{};
  // The casts keep the stored 32 bits and only change the sign reading: 0xFFFFFFFF goes out as -1.
  record.left = static_cast<int32_t>(left);
  record.top = static_cast<int32_t>(top);
  record.right = static_cast<int32_t>(right);
  record.bottom = static_cast<int32_t>(bottom);
  record.frameFlags = FrameFlagsForKind(kind);
  // The record's size is also the item size the host is told, so a changed layout stops the build
  // here.
  static_assert(sizeof(FrameRecord) == 56);
  OutVectorItem(sink, SDD_ITEM_FRAME_BEGIN, sizeof record, &record);
  OutVectorItem(sink, SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  OutObjectSetting(sink, SDD_OBJECT_SETTING_TEXT, 720);
}

void SendFrameInfo(const HostSink &sink, const SddXFrameInfo &info) {
  OutVectorItem(sink, SDD_XITEM_FRAME_INFO, sizeof info, &info);
}

void SendWarning(const HostSink &sink, uint32_t code, uint32_t position, uint32_t detail) {
  // Zeroed first, so whatever the three assignments don't cover reaches the host as zero.
  SddXWarning warning{};
  warning.code = code;
  warning.position = position;
  warning.detail = detail;
  OutVectorItem(sink, SDD_XITEM_WARNING, sizeof warning, &warning);
}

// Text closes before the frame that holds it. The break comes last because its answer is the only
// one passed back to the caller.
int32_t EndObjectFrame(const HostSink &sink) {
  OutVectorItem(sink, SDD_ITEM_TEXT_END, 0, nullptr);
  OutVectorItem(sink, SDD_ITEM_FRAME_END, 0, nullptr);
  return OutBreak(sink, SDD_BREAK_FRAME_END);
}

}  // namespace sdd
