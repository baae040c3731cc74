// SPDX-License-Identifier: Apache-2.0
#include "testing/compound_writer.h"

#include <gsf/gsf.h>

#include <cstdio>

namespace sddtest {

bool WriteCompoundFile(const std::string &path, const std::vector<NamedStream> &streams,
                       std::string &error, const uint8_t *classId) {
  gsf_init();
  // The file is built beside its target and renamed at the end, so a failed write leaves an
  // existing file at `path` as it was.
  const std::string temp = path + ".tmp";
  GError *err = nullptr;
  GsfOutput *sink = gsf_output_stdio_new(temp.c_str(), &err);
  if (sink == nullptr) {
    error = err ? err->message : "cannot create the file";
    if (err) g_error_free(err);
    return false;
  }
  GsfOutfile *ole = gsf_outfile_msole_new(sink);
  bool ok = ole != nullptr;
  if (ok && classId != nullptr) ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), classId);
  for (const NamedStream &s : streams) {
    if (!ok) break;
    GsfOutput *child = gsf_outfile_new_child(ole, s.name.c_str(), FALSE);
    // An empty stream skips the write, but its child is still created and closed, so it exists
    // with length 0.
    ok = child != nullptr &&
         (s.bytes->empty() || gsf_output_write(child, s.bytes->size(), s.bytes->data()));
    if (child != nullptr) {
      // The close stands left of `&& ok` so that it also runs after a failed write.
      ok = gsf_output_close(child) && ok;
      g_object_unref(child);
    }
  }
  if (ole != nullptr) {
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
  }
  // Closing a closed output counts as a failure, hence the test first.
  if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
  g_object_unref(sink);
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    error = "cannot write the file";
    return false;
  }
  return true;
}

}  // namespace sddtest
