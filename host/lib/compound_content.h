// SPDX-License-Identifier: Apache-2.0
// What an opened compound file without a drawing stream is (private to the
// library: the conversion's words for it, and DescribeCompoundFile's).
#pragma once

#include <sddconv/collection.h>

namespace sddhost {

class CompoundFile;

/// Another program's compound file, by its streams and class, or one of
/// this format's that lost its drawing stream (`damaged`).
Content DescribeCompound(const CompoundFile &file);

}  // namespace sddhost
