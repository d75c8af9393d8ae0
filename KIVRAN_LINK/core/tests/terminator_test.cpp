/*
 * Checks that terminate_process hands its status to a replaceable handler, that a scope puts the
 * previous handler back, and that the default ends the process.
 */
#include "core/terminator.h"

#include <gtest/gtest.h>

using namespace kivran::core;

TEST(Terminator, TestTerminatorThrowsWithStatus) {
  ScopedTerminator guard(&throwing_terminator);
  try {
    terminate_process(3);
    FAIL() << "terminate_process returned";
  } catch (const ProcessExit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST(Terminator, ScopeRestoresPrevious) {
  TerminateFn before = set_terminator(nullptr);
  {
    ScopedTerminator guard(&throwing_terminator);
    // set_terminator returns the handler it replaces, so setting the same one again reveals it
    // without a change.
    EXPECT_EQ(set_terminator(&throwing_terminator), &throwing_terminator);
  }
  EXPECT_NE(set_terminator(before), &throwing_terminator);
}

TEST(Terminator, DefaultEndsTheProcess) {
  // A null handler selects the default; the exit then happens in a child process.
  set_terminator(nullptr);
  EXPECT_EXIT(terminate_process(7), ::testing::ExitedWithCode(7), "");
}
