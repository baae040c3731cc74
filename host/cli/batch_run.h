// SPDX-License-Identifier: Apache-2.0
// The parts of one batch run of the converting commands, each in a file of
// its own: where the outputs go (batch_targets.cpp), one input read,
// converted and rendered (batch_job.cpp), and the run that ties them to the
// collection layer's runner (batch.cpp); the summary is run_options'.
#pragma once

#include <sddconv/collection.h>
#include <sddconv/filter_loader.h>
#include <sddconv/text_stream.h>

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "batch.h"

namespace sddhost {

class PagePictures;  // <sddconv/render_parts.h>

enum class Target { kStdout, kFile, kDirectory };

struct Job {
  InputFile input;
  size_t index = 0;      // its place among the run's inputs
  ManifestEntry record;  // its manifest line; status and reason as told
  Outcome outcome = Outcome::kFailed;
  std::string text;                  // for standard output
  std::string stdoutError;           // its streamed text could not go out: why
  std::optional<std::string> bytes;  // the document, when read into memory
  std::string manifestLine;          // made on the worker, written in order
  bool noSpace = false;              // an output could not be written: the disk is full
  std::vector<std::string> notes;    // told on standard error once it converted
};

/// Where a run's outputs go.
struct Plan {
  Target target = Target::kStdout;
  bool several = false;      // several inputs, or a directory operand
  std::string manifestPath;  // empty: no manifest
};

/// The command's name as the manifest records it ("json").
const char *CommandName(Command c);
/// The options of `s` that change the output, as the manifest records them.
std::vector<std::string> OutputOptions(const Settings &s);
/// The suffix of the command's output ("deck.sdd" -> "deck.sdd.json").
const char *Suffix(Command c);
/// Commands that write one picture per section (svg, png), and those that
/// draw pictures at all (and pdf).
bool PerPage(Command c);
bool DrawsPictures(Command c);
/// The name page `page` (from 1) of an SVG or PNG run gets ("-3.png").
std::string PageSuffix(Command c, size_t page);

/// Decides where the outputs of `inputs` go, refuses clashing names and
/// prepares the output directory. An exit status when the run cannot go on
/// (its message printed).
std::optional<int> PlanOutputs(const Settings &s, const std::vector<std::string> &operands,
                               std::vector<InputFile> &inputs, Plan &plan);

/// Reads, converts and renders one input. Never throws.
struct JobRunner {
  const Settings &s;
  const FilterLibrary &lib;
  const Plan &plan;
  bool hashInputs;  // for the manifest
  /// Several inputs on standard output: the index of the input whose turn
  /// it is to write there (all before it are out). Its runner may then
  /// write onto standard output itself as it reads.
  const std::atomic<size_t> *stdoutTurn = nullptr;

  void run(uint32_t serial, Job &job) const;

 private:
  std::string diskName(const std::string &name) const;
  std::string manifestName(const std::string &name) const;
  /// Writes one whole output (`name` relative to the output directory) and
  /// lists it; false after error() when it could not be written.
  bool writeOutput(Job &job, const std::string &name, const std::string &bytes) const;
  bool read(Job &job) const;
  /// With `text`, a text streamed (sddconv/text_stream.h).
  ConvertResult convert(Job &job, const ConvertOptions &opts,
                        const TextStream *text = nullptr) const;
  void streamText(const std::string &outName, ConvertOptions opts, Job &job) const;
  void streamInfo(ConvertOptions opts, Job &job) const;
  std::string pagePicture(const Document &head, const Section &section, size_t page,
                          PagePictures &pictures) const;
  void streamPages(ConvertOptions opts, Job &job) const;
  void streamPdf(const std::string &outName, ConvertOptions opts, Job &job) const;
  void writePictures(ConvertOptions opts, Job &job) const;
  void render(ConvertResult &r, Job &job) const;
  void fail(Job &job, std::string reason) const;
  /// The run's own failure (an output not written, an input not read):
  /// status "error", tried again by --skip-existing.
  void error(Job &job, std::string reason, int code = 0) const;
  /// With --strict, a document that warned fails (true; nothing of it is to
  /// be written).
  bool refused(Job &job, const Document &doc) const;
  /// `drawn`: the pictures the document's pages drew, when they drew any.
  void converted(Job &job, size_t sections, const Document &doc,
                 const PagePictures *drawn = nullptr) const;
};

}  // namespace sddhost
