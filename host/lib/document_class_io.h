// SPDX-License-Identifier: Apache-2.0
// Reading a document's class from its compound file (private to the library).
#pragma once

#include <sddconv/document_class.h>

namespace sddhost {

class CompoundFile;

/// Reads the root entry's class id, "\1CompObj" and the model's version word
/// from the file and classifies it.
DocumentClass ReadDocumentClass(const CompoundFile &file);

}  // namespace sddhost
