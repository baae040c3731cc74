// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the whole filter with extended output on, through the same
// driver and checks as the filter target plus those of the extended calls
// (see the SDD_FUZZ_EXTENDED parts of filter_target.cpp). Its inputs have
// the filter target's format.
#define SDD_FUZZ_EXTENDED 1
#include "filter_target.cpp"
