// SPDX-License-Identifier: Apache-2.0
// Writes compound files with libgsf's writer: sample and benchmark decks,
// and documents made by tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sddtest {

struct NamedStream {
  std::string name;
  const std::vector<uint8_t> *bytes;
};

/// Writes a compound file holding `streams` at its top level. The file is
/// written under a temporary name (path + ".tmp") and renamed when whole.
/// Returns false with `error` set when it cannot be written; nothing is left
/// at `path` or at the temporary name then. `classId` (16 bytes as stored),
/// when given, becomes the root entry's class id.
bool WriteCompoundFile(const std::string &path, const std::vector<NamedStream> &streams,
                       std::string &error, const uint8_t *classId = nullptr);

}  // namespace sddtest
