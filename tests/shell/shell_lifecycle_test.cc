// The main window's lifecycle: every event in every phase, as a table.
#include <gtest/gtest.h>

#include "shell/shell_lifecycle.h"

namespace kovessa {
namespace {

using P = ShellPhase;
using E = ShellEvent;
using A = ShellAction;

struct Transition {
  P from;
  bool closeAsked;
  E event;
  P to;
  bool closeAskedAfter;
  A action;
};

const Transition TRANSITIONS[] = {
    // The first unlock, and an unlock again after an extraction or while its renaming runs.
    {P::Locked, false, E::ExtractionBegins, P::Extracting, false, A::None},
    {P::Open, false, E::ExtractionBegins, P::Extracting, false, A::None},
    {P::Renaming, false, E::ExtractionBegins, P::Extracting, false, A::None},
    // The end of an extraction, closed meanwhile or not.
    {P::Extracting, false, E::ExtractionEnds, P::Open, false, A::None},
    {P::Extracting, true, E::ExtractionEnds, P::Open, false, A::Exit},
    {P::Open, false, E::RenameBegins, P::Renaming, false, A::None},
    {P::Renaming, false, E::RenameEnds, P::Open, false, A::None},
    // Closing: stops an extraction (and again, when asked twice), else exits.
    {P::Extracting, false, E::CloseAsked, P::Extracting, true, A::StopExtraction},
    {P::Extracting, true, E::CloseAsked, P::Extracting, true, A::StopExtraction},
    {P::Locked, false, E::CloseAsked, P::Locked, false, A::Exit},
    {P::Open, false, E::CloseAsked, P::Open, false, A::Exit},
    {P::Renaming, false, E::CloseAsked, P::Renaming, false, A::Exit},
    // The exit road from every phase; its reports and answers are no longer this window's.
    {P::Locked, false, E::ExitBegins, P::Exiting, false, A::None},
    {P::Open, false, E::ExitBegins, P::Exiting, false, A::None},
    {P::Renaming, false, E::ExitBegins, P::Exiting, false, A::None},
    // The end of the session while extracting: the window's end waits for the worker itself.
    {P::Extracting, true, E::ExitBegins, P::Exiting, false, A::None},
    // Events that mean nothing in a phase change nothing.
    {P::Locked, false, E::ExtractionEnds, P::Locked, false, A::None},
    {P::Locked, false, E::RenameBegins, P::Locked, false, A::None},
    {P::Locked, false, E::RenameEnds, P::Locked, false, A::None},
    {P::Extracting, false, E::ExtractionBegins, P::Extracting, false, A::None},
    {P::Extracting, false, E::RenameBegins, P::Extracting, false, A::None},
    {P::Extracting, false, E::RenameEnds, P::Extracting, false, A::None},
    {P::Open, false, E::RenameEnds, P::Open, false, A::None},
    {P::Open, false, E::ExtractionEnds, P::Open, false, A::None},
    {P::Renaming, false, E::RenameBegins, P::Renaming, false, A::None},
    {P::Renaming, false, E::ExtractionEnds, P::Renaming, false, A::None},
    // Exiting is never left, and asks for nothing more.
    {P::Exiting, false, E::ExtractionBegins, P::Exiting, false, A::None},
    {P::Exiting, false, E::ExtractionEnds, P::Exiting, false, A::None},
    {P::Exiting, false, E::RenameBegins, P::Exiting, false, A::None},
    {P::Exiting, false, E::RenameEnds, P::Exiting, false, A::None},
    {P::Exiting, false, E::CloseAsked, P::Exiting, false, A::None},
    {P::Exiting, false, E::ExitBegins, P::Exiting, false, A::None},
};

TEST(ShellLifecycleTest, EveryTransition) {
  for (const Transition& t : TRANSITIONS) {
    SCOPED_TRACE(::testing::Message() << "phase " << static_cast<int>(t.from) << ", event " << static_cast<int>(t.event)
                                      << ", close asked " << t.closeAsked);
    ShellLifecycle lifecycle{t.from, t.closeAsked};
    EXPECT_EQ(ApplyShellEvent(lifecycle, t.event), t.action);
    EXPECT_EQ(lifecycle.phase, t.to);
    EXPECT_EQ(lifecycle.closeAsked, t.closeAskedAfter);
  }
}

TEST(ShellLifecycleTest, CommandsAndReports) {
  const struct {
    P phase;
    bool commands;
    bool reports;
  } cases[] = {
      {P::Locked, true, false},   {P::Extracting, false, false}, {P::Renaming, true, true},
      {P::Open, true, false},     {P::Exiting, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.phase));
    const ShellLifecycle lifecycle{c.phase, false};
    EXPECT_EQ(TakesCommands(lifecycle), c.commands);
    EXPECT_EQ(AwaitsRenameReports(lifecycle), c.reports);
  }
}

// Closing during an extraction whose files then get their names: the exit follows the end, the
// renaming begins before it, and the exit road ends everything.
TEST(ShellLifecycleTest, CloseDuringExtraction) {
  ShellLifecycle lifecycle;
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::ExtractionBegins), A::None);
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::CloseAsked), A::StopExtraction);
  EXPECT_FALSE(TakesCommands(lifecycle));
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::ExtractionEnds), A::Exit);
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::RenameBegins), A::None);
  EXPECT_TRUE(AwaitsRenameReports(lifecycle));
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::ExitBegins), A::None);
  EXPECT_FALSE(AwaitsRenameReports(lifecycle));
  EXPECT_EQ(ApplyShellEvent(lifecycle, E::RenameEnds), A::None);
  EXPECT_TRUE(IsExiting(lifecycle));
}

}  // namespace
}  // namespace kovessa
