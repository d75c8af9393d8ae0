#include "core/prompts.h"

#include <gtest/gtest.h>

#include <cstring>

#include "console_capture.h"

extern "C" std::int32_t LENSL(char* text, std::int32_t length);

using namespace kivran::core;

namespace kivran::testing {
namespace {

struct LenslCase {
  std::string buffer;
  int result;
  std::string after;
};
class Lensl : public ::testing::TestWithParam<LenslCase> {};

TEST_P(Lensl, LastNonBlankAndTheNulAfterIt) {
  std::string buf = GetParam().buffer;
  EXPECT_EQ(LENSL(buf.data(), static_cast<std::int32_t>(buf.size())), GetParam().result);
  EXPECT_EQ(buf, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Lensl,
    ::testing::Values(LenslCase{"abc       ", 3, std::string("abc\0      ", 10)},
                      LenslCase{"abcdefghij", 10, "abcdefghij"},
                      LenslCase{std::string(10, '\0'), 0, std::string(10, '\0')},
                      LenslCase{"          ", 0, "          "},
                      LenslCase{std::string("ab\0 c\0\0", 7), 5, std::string("ab\0 c\0\0", 7)}));

class Prompts : public CoreIoTest {};

TEST_F(Prompts, FirstWordLengthAndTypedText) {
  char text[] = "ab cd";
  EXPECT_EQ(first_word_length(text, 5), 2);
  EXPECT_EQ(std::string(text, 5), std::string("ab\0cd", 5));
  char word[] = "abcde";
  EXPECT_EQ(first_word_length(word, 5), 5);

  type_text("abc", 5);
  char trimmed[] = "xy   ";
  type_trimmed_text(trimmed, 5);
  EXPECT_EQ(out(), "abc  xy");
  EXPECT_EQ(trimmed[2], '\0');
}

struct AnswerCase {
  const char* answer;
  bool yes;
};
class YesNo : public Prompts, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(YesNo, OnlyTheFirstCharacterCounts) {
  answers(GetParam().answer);
  EXPECT_EQ(ask_yes_no("Close it"), GetParam().yes);
  EXPECT_TRUE(out().starts_with("Close it? "));
}

INSTANTIATE_TEST_SUITE_P(Table, YesNo,
                         ::testing::Values(AnswerCase{"Y\n", true}, AnswerCase{"y\n", true},
                                           AnswerCase{"yes please\n", true}, AnswerCase{"n\n", false},
                                           AnswerCase{"\n", false}, AnswerCase{"", false},
                                           AnswerCase{" y\n", false}));

TEST_F(Prompts, AwaitLineThenLength) {
  answers("anything\n");
  char text[] = "name  ";
  int length = -1;
  await_line_then_length(text, length, 6);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(in_.tellg(), 9);  // the line was read
}

TEST_F(Prompts, PauseAtTheConsoleWaitsForEnterOnlyWithAUser) {
  answers("\n");
  pause_simulation();
  EXPECT_EQ(out(), "\nPress Enter to Continue");
  EXPECT_EQ(in_.peek(), EOF);
  // Without a user it returns at once.
  console_streams().interactive = false;
  clear_output();
  pause_simulation();
  EXPECT_EQ(out(), "\nPress Enter to Continue\n");
}

TEST_F(Prompts, PauseWhenTheRunMustNotWait) {
  exit_state().exit_without_prompt = true;
  int unit = 0;
  open_unit(unit, "O ", path("kept.txt"), 1);
  unit_file(unit)->write_text("unflushed");
  clear_output();
  EXPECT_EQ(exit_status([] { pause_simulation(); }), 1);
  const std::string text = "Simulation paused, but is exiting due to use of no console option.";
  EXPECT_EQ(out(), "\n" + text + "\n");
  EXPECT_EQ(err(), text + "\n");
  EXPECT_EQ(read_text(path("kept.txt")), "unflushed");
}

TEST_F(Prompts, PauseInMessageBoxMode) {
  exit_state().message_box_mode = true;
  exit_state().program_name = "KIVRAN";
  exit_state().simulation_name = "M01";
  answers("maybe\nyes\n");
  pause_simulation();
  EXPECT_NE(out().find("[ KIVRAN ]\nKIVRAN Simulation M01 paused\n\nRefer to Simulation Window\n\n"
                       "Press YES to Continue, NO to Exit\n"),
            std::string::npos);
  answers("no\n");
  EXPECT_EQ(exit_status([] { pause_simulation(); }), 1);
  // No user: the box's default answer (Yes) goes on.
  console_streams().interactive = false;
  pause_simulation();
}

TEST(SameSign, ZeroCountsAsNonNegative) {
  EXPECT_FALSE(same_sign(0.0, -1.0));
  EXPECT_TRUE(same_sign(0.0, 5.0));
  EXPECT_TRUE(same_sign(-2.0, -3.0));
}

TEST_F(Prompts, DebugFlagsAreOnlySet) {
  answers("aZ9-b\n");
  read_debug_flags();
  EXPECT_TRUE(debug_flags()[0]);
  EXPECT_TRUE(debug_flags()[1]);
  EXPECT_TRUE(debug_flags()[25]);
  EXPECT_FALSE(debug_flags()[2]);
  EXPECT_EQ(out(), "Set flags: ");
}

}  // namespace
}  // namespace kivran::testing
