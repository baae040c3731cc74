// SPDX-License-Identifier: Apache-2.0
// Document properties from the "SfxDocumentInfo" stream: the protection flag
// (checking mode) and every property as a tagged block of characters
// (emitting mode).
#pragma once

#include <cstdint>

#include "io/stream_reader.h"
#include "sink/host_sink.h"

namespace sdd {

/// Mode value of ReadDocumentInfo that only returns the protection flag.
inline constexpr uint32_t kInfoModeCheck = 1;
/// Mode value of ReadDocumentInfo that reports every property.
inline constexpr uint32_t kInfoModeEmit = 0;

/// Reads "SfxDocumentInfo" from the reader's position. Non-zero `mode`
/// (checking): returns the protection flag byte and puts the reader back
/// where it stood; a stream that ends before the flag gives 0 (no flag is
/// no protection; the emitting pass warns of the cut stream). Zero
/// `mode` (emitting): sends the property blocks in stream order and returns
/// 0. Emitting stops at the end of the stream: a block already begun is
/// closed, nothing read past the end is sent, and no later block follows.
/// `extended` (extended output) adds the blocks docs/extended-output.md
/// lists and leaves out dates that mean "never".
uint8_t ReadDocumentInfo(StreamReader &reader, uint32_t mode, const HostSink &sink,
                         bool extended = false);

// Sending helpers shared with the version list. Each returns false once a
// read met the end of the stream watched by `watch`; the caller then stops.

/// Sends `count` bytes read one by one as a property block `id` (nothing
/// when `count` is 0). Stops at the end of the stream, closing the block.
bool EmitPropertyBytes(StreamReader &reader, uint32_t count, uint32_t id, const HostSink &sink,
                       const EndWatch &watch);

/// Reads a packed date and sends its text as block `id` when it is valid.
bool EmitPropertyDate(StreamReader &reader, uint32_t id, const HostSink &sink,
                      const EndWatch &watch);

/// A stamp's packed date and time: the date as block `id`, as
/// EmitPropertyDate sends it; with `extended` also the whole stamp as block
/// `stampId` ("YYYY-MM-DDThh:mm:ss"), and neither block for a date that
/// means "never".
bool EmitPropertyStamp(StreamReader &reader, uint32_t id, uint32_t stampId, const HostSink &sink,
                       bool extended, const EndWatch &watch);

}  // namespace sdd
