/*
 * Exercises the status log, which collects run details and messages in one shared object and
 * writes them out as a tagged text file. The fixture's enable() switches logging on, initialises
 * it and fills the header; a test then adds messages and calls write_status_log with a status
 * code, which decides both the status element and whether messages are included. Results are
 * checked by reading the written file back, or through the captured console when nothing may be
 * written. Writing needs logging to be both enabled and initialised.
 */
#include "core/status_log.h"

#include <gtest/gtest.h>

#include "console_capture.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class StatusLogTest : public CoreIoTest {
 protected:
  void enable() {
    // The reference leads to shared state, so what is set here is what the later add and write
    // calls see.
    StatusLog& s = status_log();
    s.status_log_enabled = true;
    // Starting from true lets the check below prove that init_status_log itself cleared the flag.
    bool failed = true;
    init_status_log(failed);
    EXPECT_FALSE(failed);
    s.status_log_file = path("run_diagnostics.xml");
    s.header_simulation_name = "M01_5m";
    s.header_control_file = "M01_5m.kcf";
    s.header_log_file = "log\\M01_5m.klf";
    s.header_version = "Build: 2026-12-AA-iDP";
    s.header_computer_name = "HOST1";
  }
  std::vector<std::string> file() { return read_lines(path("run_diagnostics.xml")); }
};

TEST_F(StatusLogTest, UnstableRunKeepsTheNewestTwentyMessagesNewestFirst) {
  enable();
  // The fourth entry is the UTC offset in minutes, not a part of the clock time: the start time
  // takes entries 1 to 3 and 5 to 7, and 600 goes only into the offset line.
  const int offset[8] = {2024, 3, 5, 600, 7, 8, 9, 0};
  write_utc_offset(offset);
  EXPECT_EQ(status_log().header_start_time, "2024-03-05 07:08:09");
  EXPECT_EQ(status_log().header_time_offset, "UTC Offset 600 minutes");
  // The blanks round each message are not kept: the file shows "WARNING 23" with nothing on either
  // side.
  for (int i = 1; i <= 23; ++i) add_status_log_message("  WARNING " + std::to_string(i) + "  ");
  write_status_log(kStatusUnstable);
  // Byte for byte: the file is not escaped XML and is written exactly so.
  std::string expected =
      "<KIVRAN LOGGING>\n"
      "    <Simulation Name>M01_5m</Simulation Name>\n"
      "    <Control File>M01_5m.kcf</Control File>\n"
      "    <Log File>log\\M01_5m.klf</Log File>\n"
      "    <KIVRAN Version>Build: 2026-12-AA-iDP</KIVRAN Version>\n"
      "    <Computer Name>HOST1</Computer Name>\n"
      "    <Start Time>2024-03-05 07:08:09</Start Time>\n"
      "    <Time Offset>UTC Offset 600 minutes</Time Offset>\n"
      "    <Simulation Status>UNSTABLE</Simulation Status>\n";
  // With 23 messages and room for 20, numbers 1 to 3 have been overwritten, so the list runs from
  // 23 down to 4.
  for (int i = 23; i >= 4; --i) expected += "    <message>WARNING " + std::to_string(i) + "</message>\n";
  expected += "</KIVRAN LOGGING>\n";
  EXPECT_EQ(read_text(path("run_diagnostics.xml")), expected);
}

struct CodeCase {
  int code;
  const char* status;  // nullptr: no status element
  bool messages;
};
class StatusCodes : public StatusLogTest, public ::testing::WithParamInterface<CodeCase> {};

// The shortest file has seven lines: the opening tag, five header lines and the closing tag.
// Without a start time, index 6 holds whatever follows the computer name, which for code 13 is
// already the closing tag.
TEST_P(StatusCodes, StatusElementAndMessages) {
  enable();
  add_status_log_message("ERROR 0001 - first");
  write_status_log(GetParam().code);
  const auto lines = file();
  // No start time: neither the start-time nor the offset line.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[6].find("Start Time"), std::string::npos);
  std::string body;
  for (const auto& l : lines) body += l + "\n";
  // A std::string must not be built from a null pointer, so the cases without a status fall back
  // to an empty text.
  const std::string status = GetParam().status ? GetParam().status : "";
  EXPECT_EQ(body.find("<Simulation Status>") != std::string::npos, GetParam().status != nullptr);
  if (GetParam().status) {
    EXPECT_NE(body.find("<Simulation Status>" + status + "</Simulation Status>"), std::string::npos);
  }
  EXPECT_EQ(body.find("<message>ERROR 0001 - first</message>") != std::string::npos, GetParam().messages);
  EXPECT_EQ(lines.back(), "</KIVRAN LOGGING>");
}

// Status and messages vary independently: code 4 writes messages but no status, 7 writes both, 13
// neither, and the others only a status.
INSTANTIATE_TEST_SUITE_P(Table, StatusCodes,
                         ::testing::Values(CodeCase{1, "ERROR", false}, CodeCase{3, "STARTED", false},
                                           CodeCase{4, nullptr, true}, CodeCase{6, "TESTED", false},
                                           CodeCase{7, "UNSTABLE", true}, CodeCase{9, "FINISHED", false},
                                           CodeCase{10, "FINISHED", false},
                                           CodeCase{12, "INTERRUPTED", false}, CodeCase{13, nullptr, false}));

// While switched off, adding and writing do nothing and print nothing. Once enabled but not
// initialised, writing prints a notice and still creates no file.
TEST_F(StatusLogTest, SwitchedOffOrNotReady) {
  status_log().status_log_file = path("off.xml");
  add_status_log_message("ERROR 0001 - ignored");
  write_status_log(kStatusStarted);
  EXPECT_EQ(status_log().recent_index, 0);
  EXPECT_FALSE(fs::exists(path("off.xml")));
  EXPECT_EQ(out(), "");

  status_log().status_log_enabled = true;
  write_status_log(kStatusStarted);
  EXPECT_EQ(out(), "Unable to process fews diagnostic file, logging not initialised.\n");
  EXPECT_FALSE(fs::exists(path("off.xml")));
}

// Initialising while disabled still marks the log ready, only silently. The second exact
// comparison covers all output so far, so it also shows that the first call printed nothing.
TEST_F(StatusLogTest, InitAnnouncesTheRingOnlyWhenEnabled) {
  bool failed = true;
  init_status_log(failed);
  EXPECT_EQ(out(), "");
  EXPECT_TRUE(status_log().status_log_ready);
  status_log().status_log_enabled = true;
  init_status_log(failed);
  EXPECT_EQ(out(), " Allocating memory for FEWS logging, memory required 20kB.\n");
}

}  // namespace
}  // namespace kivran::testing
