// The rule that turns what happened to a file into its status and reason.
#include "container/file_outcome.h"

#include <gtest/gtest.h>

#include <functional>

namespace kovessa {
namespace {

// One row of the table. The callable starts from a default FileEvents and sets just what befell
// the file, so a row also depends on the defaults of the fields it leaves alone.
struct OutcomeCase {
  const char* what;
  std::function<void(FileEvents&)> happened;
  FileStatus status;
  FileReason reason;
};

class FileOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

// Runs once per row as a test of its own. The row's callable edits the fresh events, DecideOutcome
// judges them, and both halves of the answer are compared.
TEST_P(FileOutcomeTest, DecidesStatusAndReason) {
  const OutcomeCase& c = GetParam();
  FileEvents events;
  c.happened(events);
  const FileOutcome outcome = DecideOutcome(events);
  // Test instances are told apart by index, so the row's description is streamed out to show which
  // case broke. EXPECT lets the reason be checked even when the status is wrong.
  EXPECT_EQ(outcome.status, c.status) << c.what;
  EXPECT_EQ(outcome.reason, c.reason) << c.what;
}

// The first row changes nothing and so pins the default: untouched events mean Written with no
// reason. The damaged-data row has to clear `complete`, which shows that this flag starts out
// true.
const OutcomeCase CASES[] = {
    {"written under its own name", [](FileEvents&) {}, FileStatus::Written, FileReason::None},
    {"left out", [](FileEvents& e) { e.leftOut = true; }, FileStatus::NotChosen, FileReason::None},
    {"declined", [](FileEvents& e) { e.declined = true; }, FileStatus::Declined, FileReason::None},
    {"a link at the name", [](FileEvents& e) { e.targetBar = FileReason::NotRegularFile; }, FileStatus::PassedOver,
     FileReason::NotRegularFile},
    {"damaged compressed data", [](FileEvents& e) { e.complete = false; }, FileStatus::Damaged, FileReason::DamagedData},
    {"stream ended in its data", [](FileEvents& e) { e.streamFailed = true; }, FileStatus::Damaged,
     FileReason::StreamEnded},
    {"stream ended in an earlier file", [](FileEvents& e) { e.streamFailedBefore = true; }, FileStatus::PassedOver,
     FileReason::StreamEnded},
    {"disk full",
     [](FileEvents& e) {
       // The flag says that writing failed and the error picks the reason: NoSpace gives DiskFull,
       // TooLarge gives SizeLimit, and the flag with no error set gives the general WriteFailed.
       e.writeFailed = true;
       e.writeError = FileError::NoSpace;
     },
     FileStatus::PassedOver, FileReason::DiskFull},
    {"size limit",
     [](FileEvents& e) {
       e.writeFailed = true;
       e.writeError = FileError::TooLarge;
     },
     FileStatus::PassedOver, FileReason::SizeLimit},
    {"write failed without a cause",
     [](FileEvents& e) { e.writeFailed = true; }, FileStatus::PassedOver, FileReason::WriteFailed},
    {"create refused", [](FileEvents& e) { e.createError = FileError::Other; }, FileStatus::PassedOver,
     FileReason::CreateRefused},
    {"create denied", [](FileEvents& e) { e.createError = FileError::Denied; }, FileStatus::PassedOver,
     FileReason::CreateDenied},
    {"name taken meanwhile by a link",
     [](FileEvents& e) {
       // A refused commit brings its own reason along, which must reach the outcome unchanged. The
       // next row commits as Declined and sets no reason, so None is expected.
       e.commit = FileStatus::PassedOver;
       e.commitReason = FileReason::NotRegularFile;
     },
     FileStatus::PassedOver, FileReason::NotRegularFile},
    {"name taken meanwhile, kept by the user", [](FileEvents& e) { e.commit = FileStatus::Declined; },
     FileStatus::Declined, FileReason::None},
    {"short name kept",
     [](FileEvents& e) {
       // A changed name still means the file is written, but the status has to tell it from a
       // plain Written, and the name's reason is handed through.
       e.name = NameGiven::KeptShort;
       e.nameReason = FileReason::PathTooLong;
     },
     FileStatus::KeptShortName, FileReason::PathTooLong},
    {"fallback name is on disk, not a failure to write",
     [](FileEvents& e) {
       e.name = NameGiven::Fallback;
       e.nameReason = FileReason::NameNotWritable;
     },
     FileStatus::FallbackName, FileReason::NameNotWritable},
    {"refused by the integrity record", [](FileEvents& e) { e.refused = true; }, FileStatus::Damaged,
     FileReason::NotAuthentic},
    // Several things befell the file: the stream is judged first, then the user's choice, then
    // making, writing, completeness and the name.
    {"stream ended in a refused file",
     [](FileEvents& e) {
       // Both events alone give Damaged, so the reason is what shows the order: StreamEnded must
       // win over NotAuthentic.
       e.refused = true;
       e.streamFailed = true;
     },
     FileStatus::Damaged, FileReason::StreamEnded},
    {"stream ended in a file whose output could not be made",
     [](FileEvents& e) {
       // Judging the create error first would give PassedOver with CreateDenied.
       e.createError = FileError::Denied;
       e.streamFailed = true;
     },
     FileStatus::Damaged, FileReason::StreamEnded},
    {"stream ended in a declined file",
     [](FileEvents& e) {
       e.declined = true;
       e.streamFailed = true;
     },
     FileStatus::Damaged, FileReason::StreamEnded},
    {"declined after a failed write",
     [](FileEvents& e) {
       // The user's choice hides the disk error, so the reason must be None and not DiskFull.
       e.declined = true;
       e.writeFailed = true;
       e.writeError = FileError::NoSpace;
     },
     FileStatus::Declined, FileReason::None},
    {"a fallback name whose write failed",
     [](FileEvents& e) {
       // The name is judged after the write: a file that did not get written must not be reported
       // as present under a fallback name.
       e.name = NameGiven::Fallback;
       e.nameReason = FileReason::NameNotWritable;
       e.writeFailed = true;
       e.writeError = FileError::NoSpace;
     },
     FileStatus::PassedOver, FileReason::DiskFull},
    {"a short name whose commit was refused",
     [](FileEvents& e) {
       // A refused commit also outranks the name. The two reasons differ on purpose, so an outcome
       // that mixed the commit's status with the name's reason would be caught.
       e.name = NameGiven::KeptShort;
       e.nameReason = FileReason::NameTooLong;
       e.commit = FileStatus::PassedOver;
       e.commitReason = FileReason::CreateDenied;
     },
     FileStatus::PassedOver, FileReason::CreateDenied},
};

// Tests are numbered by position in the table, so a row put in the middle shifts the numbers of
// those after it.
INSTANTIATE_TEST_SUITE_P(Events, FileOutcomeTest, ::testing::ValuesIn(CASES));

}  // namespace
}  // namespace kovessa
