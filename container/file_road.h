// The two roads an extraction's files take to disk. On the road of one stream the data stream is
// read in order and each file is finished before the next is begun; on the road of jobs each
// file is read, deciphered, decoded and written by a job of its own, several at once, and the
// files are finished in stored order as their jobs end. Both gather the same facts about a file
// (the question, the stream, the writes, completeness, the commit) and finish it by the same
// rule, so a file ends the same way on either road.
#pragma once

#include <memory>

#include "container/extraction_run.h"
#include "container/file_jobs.h"
#include "container/file_outcome.h"

namespace kovessa {

class FileRoad {
 public:
  virtual ~FileRoad() = default;
  // Makes room for the next file before it is begun (the road of jobs finishes older files).
  virtual void MakeRoom() = 0;
  // Finishes every file begun.
  virtual void FinishAll() = 0;
  // Writes file `index`, whose target is ready, under `naming`, with what `events` holds so far.
  virtual void Write(int index, Naming naming, FileEvents events) = 0;
  // Reads file `index`'s data through without writing it, and finishes it with `events`. With a
  // `naming`, the question about the file at its name is yet to be asked, in its turn.
  virtual void PassOver(int index, FileEvents events, const Naming* naming = nullptr) = 0;
  // Finishes file `index`, left out by the options. On the one stream its data is read through
  // when `chosenLater`: a chosen file lies behind it.
  virtual void LeaveOut(int index, bool chosenLater) = 0;
};

// The road of one stream, over the data source the run's options supply.
std::unique_ptr<FileRoad> MakeStreamRoad(ExtractionRun& run);

// The road of jobs, over jobs made by `maker`. Marks the run as one that finishes files later.
std::unique_ptr<FileRoad> MakeJobRoad(ExtractionRun& run, FileJobsMaker& maker);

}  // namespace kovessa
