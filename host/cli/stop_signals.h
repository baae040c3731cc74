// SPDX-License-Identifier: Apache-2.0
// Ctrl-C for the commands that run over many inputs: SIGINT and SIGTERM
// stop the run from taking new inputs; a second one ends the process at
// once (the handler is reset once it has run).
#pragma once

#include <signal.h>

namespace sddhost {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  /// The signal that asked the run to stop, or 0.
  static int Received();

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

/// Whether a signal asked the run to stop: for work inside one input that
/// takes long (hashing a large file).
inline bool Stopped() { return StopSignals::Received() != 0; }

}  // namespace sddhost
