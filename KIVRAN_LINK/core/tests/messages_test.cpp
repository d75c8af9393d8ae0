/*
 * Exercises the message writer end to end: text goes into the one shared message record,
 * write_message sends it out and clears most of it, and the tests compare console, standard error,
 * log, messages CSV and counters. Because record, counters and channel settings are reached
 * through global accessors, the order of statements matters: fields are set before the write and
 * checked after it. File channels are opened first, and closed before their contents are read
 * back. Parameterized cases reuse the same fixture to cover message classes at different standard
 * error levels.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "core/status_log.h"
#include "core/units.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

const std::string kLink = "https://wiki.kivran.example/index.php?title=KIVRAN_Message_";

class Messages : public CoreIoTest {
 protected:
  // Both lines are assigned, so an omitted line2 blanks whatever was there. Other record fields,
  // such as detail, msg_x or one_line, keep what the caller set before the call.
  void write(int n_blank, const std::string& line1, const std::string& line2 = {}) {
    message_record().line(1) = line1;
    message_record().line(2) = line2;
    write_message(n_blank);
  }
  // Opens the log and the messages CSV file as a run does.
  void open_channels() {
    exit_state().trace_console = false;
    open_unit(message_channels().log_unit, "O ", path("run.klf"), 1);
    open_unit(message_channels().messages_csv_unit, "O ", path("run_messages.csv"), 1);
    // Drops whatever opening the two files printed, so later checks of out() start from empty
    // text.
    clear_output();
  }
  void close_channels() {
    close_unit(message_channels().log_unit);
    close_unit(message_channels().messages_csv_unit);
  }
};

// A run's messages reach the log and the messages CSV file byte for byte.
TEST_F(Messages, RunLogAndCsvMatchTheGoldenFiles) {
  open_channels();
  MessageRecord& rec = message_record();
  // The trailing blanks are deliberate input: the expected console text further down ends right
  // after "file."
  rec.line(1) = "ERROR 2421 - Could not create XMDF output file.    ";
  rec.detail(1) = "results\\grid.xmdf";
  rec.msg_x = 100.5;
  rec.msg_y = -20.25;
  write_message(1);
  write(0, "WARNING 0014 - Value \"abc\" ignored.", "See line 12.");
  write(0, "INFORMATION: model read");
  write(0, "Plain progress text");
  // Set on the record itself because write() leaves it alone. It joins the two lines with two
  // blanks, giving "CHECK 2001 - A  B".
  rec.one_line = true;
  write(0, "CHECK 2001 - A", "B");
  close_channels();

  EXPECT_EQ(read_text(path("run.klf")), read_text(data_dir() / "messages_run.klf"));
  EXPECT_EQ(read_text(path("run_messages.csv")), read_text(data_dir() / "messages_run_messages.csv"));
  EXPECT_EQ(out(),
            "\nERROR 2421 - Could not create XMDF output file.\nresults\\grid.xmdf\n"
            "WARNING 0014 - Value \"abc\" ignored.\nSee line 12.\n"
            "INFORMATION: model read\nPlain progress text\nCHECK 2001 - A  B\n");
  const MessageCounts& c = message_counts();
  EXPECT_EQ(c.total_errors, 1);
  EXPECT_EQ(c.total_warnings, 1);
  EXPECT_EQ(c.total_checks, 1);
  // With no layer writer involved, the messages count towards the totals only.
  EXPECT_EQ(c.layer_errors + c.layer_warnings + c.layer_checks, 0);
}

struct ClassCase {
  const char* line1;
  int msg_class;
  int number;
  bool link;
  int errors, warnings, checks;  // counter changes
  bool csv;
  // Each digit is a level at which the message must appear: "12" means echoed at 1 and 2, silent
  // at 0 and 3.
  const char* stderr_levels;  // levels (0..3) that echo it
};

class MessageClasses : public Messages, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(MessageClasses, ClassNumberLinkCountsAndChannels) {
  const ClassCase& c = GetParam();
  open_channels();
  // The same message goes four times into the same open files, once per level. Counters are reset
  // on each pass, so the expected changes are those of a single message.
  for (int level = 0; level <= 3; ++level) {
    message_channels().stderr_level = level;
    clear_output();
    message_counts().reset();
    write(0, c.line1);
    // Class and number outlive the clearing done by write_message, which is why they can still be
    // read here.
    EXPECT_EQ(message_record().msg_class, c.msg_class);
    EXPECT_EQ(message_record().msg_number, c.number);
    const bool echoed = std::string(c.stderr_levels).find(char('0' + level)) != std::string::npos;
    EXPECT_EQ(err().empty(), !echoed) << "level " << level;
    EXPECT_EQ(message_counts().total_errors, c.errors);
    EXPECT_EQ(message_counts().total_warnings, c.warnings);
    EXPECT_EQ(message_counts().total_checks, c.checks);
  }
  close_channels();
  const auto csv = read_lines(path("run_messages.csv"));
  // Four passes give four rows and no heading line; plain text leaves the file empty.
  EXPECT_EQ(csv.size(), c.csv ? 4u : 0u);
  const auto log = read_lines(path("run.klf"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], c.line1);
  const bool has_link = log.size() > 1 && log[1].starts_with("Wiki Link: ");
  EXPECT_EQ(has_link, c.link);
  if (c.link) {
    char digits[8];
    // Links carry at least four digits, so message 10 must end in "0010".
    std::snprintf(digits, sizeof digits, "%04d", c.number);
    EXPECT_EQ(log[1], "Wiki Link: " + kLink + digits);
  }
}

// Class and number are judged separately. "ERROR - no number here" still counts and echoes as an
// error but gets number 0 and no link, while UNSTABLE echoes at levels 1 to 3 without touching a
// counter. Class words are case-sensitive, so "error 0010" is plain text.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageClasses,
    ::testing::Values(
        ClassCase{"ERROR 2421 - Could not create XMDF output file.", 1, 2421, true, 1, 0, 0, true, "123"},
        ClassCase{"ERROR 0010 - Could not convert", 1, 10, true, 1, 0, 0, true, "123"},
        ClassCase{"WARNING 2001 - Cell outside", 2, 2001, true, 0, 1, 0, true, "12"},
        ClassCase{"CHECK 2100 - Check this", 3, 2100, true, 0, 0, 1, true, "1"},
        ClassCase{"UNSTABLE 1996 - Node unstable", 4, 1996, true, 0, 0, 0, true, "123"},
        ClassCase{"INFORMATION: a note", 5, 0, false, 0, 0, 0, true, ""},
        ClassCase{"ERROR - no number here", 1, 0, false, 1, 0, 0, true, "123"},
        ClassCase{"error 0010 - lower case is no class", 0, 0, false, 0, 0, 0, false, ""},
        ClassCase{"Just progress", 0, 0, false, 0, 0, 0, false, ""}));

TEST_F(Messages, NBlankChoosesTheChannels) {
  open_channels();
  message_channels().stderr_level = 3;
  // A value of -1 skips the console but still reaches the log, the CSV and standard error; -2
  // skips the log as well.
  write(-1, "ERROR 0100 - log only");
  EXPECT_EQ(out(), "");
  write(-2, "ERROR 0101 - csv and stderr only");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err(), "ERROR 0100 - log only\nERROR 0101 - csv and stderr only\n");
  write(2, "WARNING 0102 - two blank lines first");
  EXPECT_EQ(out(), "\n\nWARNING 0102 - two blank lines first\n");
  close_channels();
  const auto log = read_lines(path("run.klf"));
  // Six lines are message 0100 and its link, two blank lines, then message 0102 and its link.
  // Message 0101 is absent here but makes up the third CSV row.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "ERROR 0100 - log only");
  EXPECT_EQ(log[2], "");
  EXPECT_EQ(log[4], "WARNING 0102 - two blank lines first");
  EXPECT_EQ(read_lines(path("run_messages.csv")).size(), 3u);

  // No log open: -1 writes nothing to the console.
  clear_output();
  write(-1, "ERROR 0103 - nowhere");
  EXPECT_EQ(out(), "");
}

TEST_F(Messages, DetailsBecomeLineFourAndTheRecordIsCleared) {
  MessageRecord& rec = message_record();
  rec.line(1) = "ERROR 0040 - Bad value";
  rec.detail(1) = "  file.csv  ";
  rec.detail(3) = "line 7";
  rec.msg_prefix = "";
  rec.msg_x = 5;
  rec.one_line = true;
  write_message(0);
  EXPECT_EQ(out(), "ERROR 0040 - Bad value  file.csv; line 7\n");
  // A cleared record keeps the next message from inheriting text, a location or the one-line
  // setting.
  EXPECT_TRUE(rec.line(1).empty());
  EXPECT_TRUE(rec.line(4).empty());
  EXPECT_TRUE(rec.detail(1).empty());
  EXPECT_TRUE(rec.wiki_link.empty());
  EXPECT_EQ(rec.msg_x, kNoLocation);
  EXPECT_EQ(rec.msg_y, kNoLocation);
  EXPECT_FALSE(rec.one_line);
  EXPECT_EQ(rec.msg_class, 1);
  EXPECT_EQ(rec.msg_number, 40);
}

// A record already classified by the messages-layer writer is written as it stands.
TEST_F(Messages, PrefixedRecordKeepsItsClassificationAndIsNotCountedAgain) {
  MessageRecord& rec = message_record();
  rec.line(1) = "ERROR 0300 - From the layer";
  // A non-empty prefix marks the record as already classified. The prefix is written before the
  // text with one blank between, and the error counter stays at 0.
  rec.msg_prefix = "XY:";
  rec.msg_class = 1;
  rec.msg_number = 300;
  rec.wiki_link = kLink + "0300";
  write_message(0);
  EXPECT_EQ(out(), "XY: ERROR 0300 - From the layer\n");
  EXPECT_EQ(message_counts().total_errors, 0);
}

TEST_F(Messages, SeparatorAndStandardErrorEcho) {
  exit_state().trace_console = false;
  int unit = 0;
  open_unit(unit, "O ", path("sep.txt"), 1);
  clear_output();
  write_separator_line(unit);
  close_unit(unit);
  const std::string line = " " + std::string(80, '_');
  EXPECT_EQ(out(), line + "\n");
  EXPECT_EQ(read_text(path("sep.txt")), line + "\n");

  write_stderr("Could not open x   ");
  EXPECT_EQ(err(), "Could not open x\n");
  // Level 0 silences the echo, so err() must still hold just the first line.
  message_channels().stderr_level = 0;
  write_stderr("silent");
  EXPECT_EQ(err(), "Could not open x\n");
}

// Without the messages layer a posted message still reaches the other channels and the
// status log's ring.
TEST_F(Messages, PostedMessageWithoutLayerWriter) {
  status_log().status_log_enabled = true;
  post_message(0, "WARNING 1234 - Posted", {}, {}, 1.0, 2.0);
  EXPECT_EQ(out(), "WARNING 1234 - Posted\n");
  // After one post the index is 1 while the text sits in slot 0.
  EXPECT_EQ(status_log().recent_index, 1);
  EXPECT_EQ(status_log().recent_messages[0], "WARNING 1234 - Posted");
  message_record().line(1) = "ERROR 1 - dropped";
  // Without a layer writer the call still empties the record, so the dropped error cannot leak
  // into a later message.
  gis_write_message(-99, 0, 0);
  EXPECT_TRUE(message_record().line(1).empty());
  EXPECT_EQ(message_counts().total_warnings, 1);
}

}  // namespace
}  // namespace kivran::testing
