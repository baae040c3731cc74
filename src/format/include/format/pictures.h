// SPDX-License-Identifier: Apache-2.0
// Extended output of pictures: a graphic object's picture and an embedded
// object's replacement picture, told and passed to the host in chunks as
// they stand in the drawing stream (never held whole).
#pragma once
#include <cstdint>
struct StreamReader;
namespace sdd {
struct HostSink;
struct AttributeContext;
struct ObjectLook;

/// Graphic objects and embedded-object frames: the kinds read here.
inline constexpr uint16_t kKindGraphic = 22;
inline constexpr uint16_t kKindEmbedded = 23;

/// Sends the picture part of an object of kind 22 or 23 from its records
/// behind the text record at `textAt` (`version`: its "DrOb" record's; 0 when
/// not known, then it is peeked in front of `objectAt`); `end` is the
/// object record's end. `attributes` and `look`, when not null, resolve the
/// crop. The reader's position is left unspecified.
void SendObjectPicture(StreamReader &draw, uint16_t kind, uint16_t version, uint32_t objectAt,
                       uint32_t textAt, uint32_t end, const HostSink &sink,
                       const AttributeContext *attributes, const ObjectLook *look);
}  // namespace sdd
