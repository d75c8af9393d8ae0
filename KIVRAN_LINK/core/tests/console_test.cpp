#include "core/console.h"

#include <gtest/gtest.h>

#include "console_capture.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class Console : public CoreIoTest {};

TEST_F(Console, WindowServicesSucceedWithoutDoingAnything) {
  EXPECT_FALSE(open_console(140, 9999));
  EXPECT_FALSE(open_console(140, 9999));  // a second time in the same process
  EXPECT_FALSE(set_console_title("KIVRAN " + std::string(53, 'x') + "      "));
  EXPECT_FALSE(set_console_window(0, 0, 40, 160));
  free_console();
  EXPECT_EQ(out(), "");
}

struct BoxCase {
  int style;
  const char* answers;  // empty: no user
  int result;
};
class Boxes : public Console, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(Boxes, AnswerOrDefault) {
  if (*GetParam().answers) answers(GetParam().answers);
  EXPECT_EQ(message_box("Line one\rLine two   ", "KIVRAN M01  ", GetParam().style), GetParam().result);
  EXPECT_TRUE(out().starts_with("\n[ KIVRAN M01 ]\nLine one\nLine two\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Boxes,
    ::testing::Values(BoxCase{kBoxYesNoQuestion, "y\n", kAnswerYes}, BoxCase{kBoxYesNoQuestion, "No\n", kAnswerNo},
                      BoxCase{kBoxYesNoQuestion, "what\nn\n", kAnswerNo},
                      BoxCase{kBoxYesNoQuestion, "", kAnswerYes}, BoxCase{kBoxOkError, "", kAnswerOk},
                      BoxCase{kBoxOkError, "\n", kAnswerOk},
                      BoxCase{kBoxRetryCancelWarning, "r\n", kAnswerRetry},
                      BoxCase{kBoxRetryCancelError, "", kAnswerCancel},
                      BoxCase{kBoxRetryCancelWarning, "x\n", kAnswerCancel},  // input ends unanswered
                      BoxCase{kBoxYesNoCancelWarning, "c\n", kAnswerCancel},
                      BoxCase{kBoxYesNoCancelWarning, "", kAnswerYes}));

}  // namespace
}  // namespace kivran::testing
