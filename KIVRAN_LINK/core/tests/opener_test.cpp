/*
 * Checks how files are opened onto numbered units: what each mode does to an existing or missing
 * file, and how failures are handled. Global exit, path and console settings choose between
 * creating folders, asking the user, showing a message box or ending the run, so the tests set
 * those first, queue any typed answers, and then open. Results are read from the unit table, the
 * captured console text and the files on disk. Calls expected to end the run are wrapped in
 * exit_status, which gives back the status code.
 */
#include "core/opener.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "core/units.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class Opener : public CoreIoTest {
 protected:
  // Starts from unit 901 and hands back what the opener left there, which is 0 when it gave up.
  // The name goes in as a copy because the opener may replace it, by a drive letter or a typed
  // answer; opened_name_ keeps the final one.
  int open(const std::string& name, const char* mode, const char* description = "  ") {
    int unit = 901;
    std::string n = name;
    open_with_retry(unit, n, mode, description, unit_table().trace_log_unit);
    opened_name_ = n;
    return unit;
  }
  std::string opened_name_;
};

struct ModeCase {
  const char* mode;
  bool existing;        // the file exists beforehand (holding "old\n")
  bool opens;           // a unit comes back open
  // A nullptr marks a case to be read instead of written.
  const char* written;  // what the file holds after writing "new" through the unit (or nullptr)
};
class OpenModes : public Opener, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OpenModes, EachModeOpensCreatesOrKeepsAsSpecified) {
  const ModeCase& c = GetParam();
  const std::string file = path("f.dat");
  if (c.existing) write_text(file, "old\n");
  exit_state().exit_without_prompt = true;  // a missing input ends at once
  if (!c.opens) {
    EXPECT_EQ(exit_status([&] { open(file, c.mode); }), 1);
    // Ending the run must not leave a half-open file attached to the unit.
    EXPECT_EQ(unit_file(901), nullptr);
    return;
  }
  const int unit = open(file, c.mode);
  ASSERT_EQ(unit, 901);
  UnitFile* f = unit_file(unit);
  ASSERT_NE(f, nullptr);
  if (c.written) {
    f->write_text("new\n");
    // Closing flushes the buffered text, so the file is complete before it is read back.
    close_unit_file(unit);
    EXPECT_EQ(read_text(file), c.written);
  } else {
    std::string line;
    EXPECT_TRUE(f->read_line(line));
    EXPECT_EQ(line, "old");
  }
}

// Only A and AB keep the old text and add to it; the other writing modes replace it. Input modes
// leave the file alone, and a missing input ends the run.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenModes,
    ::testing::Values(ModeCase{"I ", true, true, nullptr}, ModeCase{"I ", false, false, nullptr},
                      ModeCase{"BI", true, true, nullptr}, ModeCase{"DI", false, false, nullptr},
                      ModeCase{"O ", true, true, "new\n"}, ModeCase{"O ", false, true, "new\n"},
                      ModeCase{"F ", true, true, "new\n"}, ModeCase{"A ", true, true, "old\nnew\n"},
                      ModeCase{"A ", false, true, "new\n"}, ModeCase{"AB", true, true, "old\nnew\n"},
                      ModeCase{"S ", true, true, "new\n"}, ModeCase{"SB", false, true, "new\n"},
                      ModeCase{"BO", true, true, "new\n"}, ModeCase{"DX", true, true, "new\n"},
                      ModeCase{"IO", true, true, "new\n"}),
    [](const auto& info) {
      std::string m = info.param.mode;
      // GoogleTest names cannot contain blanks, so mode "I " becomes "I_" and the full name
      // "I__existing".
      if (m[1] == ' ') m[1] = '_';
      return m + (info.param.existing ? "_existing" : "_missing");
    });

TEST_F(Opener, ShapefileFieldsThroughTwoUnitsOfOneFile) {
  int little = 0, big = 0;
  open_unit(little, "SB", path("a.shp"), 1);
  open_unit(big, "SE", path("a.shp"), 1);
  EXPECT_NE(little, big);
  unit_file(big)->write_value<std::int32_t>(9994);
  // The two units buffer separately, so the first field is flushed to disk before the other unit
  // writes behind it.
  unit_file(big)->flush();
  std::fseek(unit_file(little)->handle(), 4, SEEK_SET);
  unit_file(little)->write_value<std::int32_t>(1000);
  close_unit(little);
  close_unit(big);
  // 9994 is 0x270A, stored high byte first through the SE unit; 1000 is 0x03E8, stored low byte
  // first through the SB unit. The explicit length 8 is needed because the text begins with a zero
  // byte, which would otherwise end it at once.
  EXPECT_EQ(read_text(path("a.shp")), std::string("\x00\x00\x27\x0a\xe8\x03\x00\x00", 8));
}

TEST_F(Opener, UnrecognisedModeGivesUpWithUnitZero) {
  EXPECT_EQ(open("sub/x.txt", "ZZ"), 0);
  // The name has 9 characters and 71 blanks follow, so it is printed as a field of 80.
  EXPECT_NE(out().find("  Unrecognised file type ZZ file sub/x.txt" + std::string(71, ' ') + "\n"), std::string::npos);
  // Giving up on the mode must not create the folder named in the path.
  EXPECT_FALSE(fs::exists("sub"));
}

TEST_F(Opener, TracesAndFileLogs) {
  exit_state().trace_both = true;
  exit_state().file_io_logging = true;
  int in_log = 0;
  open_unit(in_log, "O ", path("inputs.log"), 1);
  // Assigned after the log itself was opened, so the log's own name is not among the entries; the
  // final check expects the CSV path alone.
  exit_state().input_log_unit = in_log;
  write_text(path("a.csv"), "1\n");
  clear_output();
  int unit = 0;
  open_unit(unit, "I ", path("a.csv"), 1);
  EXPECT_EQ(out(), "\nTrying to open (I) file " + path("a.csv") +
                       "...OK.  File Unit: 902\n");
  EXPECT_EQ(exit_state().last_opened_file, path("a.csv"));
  close_unit(in_log);
  EXPECT_EQ(read_lines(path("inputs.log")), std::vector<std::string>{path("a.csv")});
}

TEST_F(Opener, DriveLettersAreReplacedExceptForLogs) {
  fs::create_directories(dir_ / "c" / "m");
  fs::create_directories(dir_ / "d" / "m");
  // The file exists in folder d alone, so opening it under a C: name can succeed only if the
  // letter was replaced.
  write_text(path("d/m/a.csv"), "on d\n");
  // Maps drive letters to scratch folders, which lets names of the form C:\m\a.csv work on a
  // system without drives.
  path_settings().drive_map['C'] = path("c");
  path_settings().drive_map['D'] = path("d");
  exit_state().input_drive_letter = 'D';
  exit_state().output_drive_letter = 'D';
  int unit = open("C:\\m\\a.csv", "I ");
  ASSERT_NE(unit_file(unit), nullptr);
  EXPECT_EQ(opened_name_, "D:\\m\\a.csv");
  close_unit_file(unit);
  open("C:\\m\\run.log", "O ");
  // The .log name stays on C although the output letter is D, while the .csv name below moves to
  // D.
  EXPECT_TRUE(fs::exists(path("c/m/run.log")));
  close_unit_file(901);
  open("C:\\m\\run.csv", "O ");
  EXPECT_TRUE(fs::exists(path("d/m/run.csv")));
}

TEST_F(Opener, MissingInputAsksForANameAtTheConsole) {
  write_text(path("found.csv"), "x\n");
  // The answer is read up to 80 characters: a name relative to the working folder, which
  // the test sets itself rather than trusting the one it was started in.
  const WorkingFolder in_parent(dir_.parent_path());
  const std::string answer = (dir_.filename() / "found.csv").string();
  // The first answer is empty and makes the opener try the same name again; the second names a
  // file that exists.
  answers("\n" + answer + "\n");
  const int unit = open(path("missing.csv"), "I ", "input");
  EXPECT_EQ(unit, 901);
  EXPECT_NE(unit_file(unit), nullptr);
  EXPECT_EQ(opened_name_, answer);
  const std::string o = out();
  const std::string check = "\nCHECK 0008 - \"" + path("missing.csv") +
                            "\" cannot be found or opened.\nWhat is the input file name? ";
  ASSERT_NE(o.find(check), std::string::npos) << o;
  EXPECT_NE(o.find("\nNo file name entered.  Trying file again...\n"), std::string::npos);
  // Asked twice: once before the empty answer, once after the repeated attempt.
  EXPECT_NE(o.find(check, o.find(check) + 1), std::string::npos);
}

TEST_F(Opener, MissingInputWithoutAUserEndsWithANumberedError) {
  // No answers are queued, so the question gets no reply and the run ends with a counted error
  // instead of asking forever.
  const int status = exit_status([&] { open(path("missing.csv"), "I ", "input"); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(out().find("ERROR 0009 - No file name given for missing file"), std::string::npos);
  EXPECT_EQ(message_counts().total_errors, 1);
}

TEST_F(Opener, MissingInputWhenTheRunMustNotWait) {
  exit_state().exit_without_prompt = true;
  const int status = exit_status([&] { open(path("missing.csv"), "I ", "input"); });
  EXPECT_EQ(status, 1);
  const std::string line = "File or path does not exist or could not be accessed: " +
                           path("missing.csv");
  EXPECT_NE(out().find("\n" + line + "\n"), std::string::npos);
  // Without a prompt the reason goes to standard error as well as the console, so it can be seen
  // even when console output is not kept.
  EXPECT_EQ(err(), line + "\n");
}

TEST_F(Opener, MissingInputInMessageBoxModeCancelsWithoutAUser) {
  exit_state().message_box_mode = true;
  exit_state().program_name = "KIVRAN";
  EXPECT_EQ(exit_status([&] { open(path("missing.csv"), "I ", "input"); }), 1);
  EXPECT_NE(out().find("KIVRAN FILE and/or path\n" + path("missing.csv") +
                       "\ndoes not exist."),
            std::string::npos);
}

TEST_F(Opener, MissingFolderIsCreatedWithoutAsking) {
  const int unit = open(path("out/deep/run.csv"), "O ");
  EXPECT_EQ(unit, 901);
  EXPECT_TRUE(fs::is_regular_file(path("out/deep/run.csv")));
}

TEST_F(Opener, MissingFolderWithoutCreationAndWithoutAUser) {
  // Turns off the automatic folder creation that the preceding test relies on.
  exit_state().create_folders = false;
  EXPECT_EQ(exit_status([&] { open(path("nofolder/run.csv"), "O "); }), 1);
  EXPECT_NE(out().find("ERROR 0007 - Could not open file"), std::string::npos);
  EXPECT_FALSE(fs::exists(path("nofolder")));

  // Console text gathers over the whole test, so it is cleared to keep the second search from
  // matching the first attempt's output.
  clear_output();
  exit_state().exit_without_prompt = true;
  EXPECT_EQ(exit_status([&] { open(path("nofolder/run.csv"), "O "); }), 1);
  EXPECT_NE(out().find("Folder does not exist: " + path("nofolder/")), std::string::npos);
}

// An output that cannot be written in a folder that exists will not be mended by waiting
// or creating folders: a numbered error, not an endless retry.
TEST_F(Opener, FailedOutputInAnExistingFolderEndsWithANumberedError) {
  fs::create_directories(path("taken.csv"));  // a folder where the file should go
  EXPECT_EQ(exit_status([&] { open(path("taken.csv"), "O "); }), 1);
  EXPECT_NE(out().find("ERROR 0007 - Could not open file \"" + path("taken.csv")),
            std::string::npos);

  write_text(path("plain"), "a file, not a folder\n");  // the folder can never be made
  clear_output();
  EXPECT_EQ(exit_status([&] { open(path("plain/run.csv"), "O "); }), 1);
  EXPECT_NE(out().find("ERROR 0007 - Could not open file"), std::string::npos);

  // The same failure in message box mode must also end the run and not loop.
  exit_state().message_box_mode = true;
  clear_output();
  EXPECT_EQ(exit_status([&] { open(path("taken.csv"), "O "); }), 1);
}

TEST_F(Opener, FileAlreadyOpenOnAnotherUnit) {
  int holder = 0;
  open_unit(holder, "O ", path("busy.txt"), 1);
  unit_file(holder)->write_line("held");
  // Agreeing to the question closes the holder and lets the second unit open the file.
  answers("y\n");
  int second = 0;
  open_unit(second, "O ", path("busy.txt"), 1);
  EXPECT_NE(out().find(path("busy.txt") + " is already open, close it? "), std::string::npos);
  EXPECT_EQ(unit_file(holder), nullptr);  // the holder was closed (and flushed)
  ASSERT_NE(unit_file(second), nullptr);

  // Append and shared modes open a second time without asking.
  clear_output();
  int third = 0;
  open_unit(third, "A ", path("busy.txt"), 1);
  EXPECT_EQ(out().find("already open"), std::string::npos);
  EXPECT_NE(unit_file(second), nullptr);

  // The file is still held by the earlier units. With prompting off, opening it again for output
  // ends the run and closes nothing.
  exit_state().exit_without_prompt = true;
  int fourth = 0;
  EXPECT_EQ(exit_status([&] { open_unit(fourth, "O ", path("busy.txt"), 1); }), 1);
  EXPECT_NE(err().find("File is already open and could not be accessed: "), std::string::npos);
}

TEST_F(Opener, MessageBoxModeAsksBeforeMakingAFolderOrClosingAHolder) {
  ExitState& x = exit_state();
  x.message_box_mode = true;
  x.create_folders = false;
  // "No" repeats the attempt, which finds the folder still missing and asks again. The two yes
  // answers then go to that box and to the one that names the folder.
  answers("n\ny\ny\n");  // No: try again as it is; then Yes, and Yes to the folder below
  EXPECT_EQ(open(path("boxed/run.csv"), "O "), 901);
  EXPECT_TRUE(fs::is_regular_file(path("boxed/run.csv")));
  const std::string o = out();
  const auto first = o.find("Above folder does not exist!  Create?");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(o.find("Above folder does not exist!  Create?", first + 1), std::string::npos);
  EXPECT_NE(o.find("Create folder below?"), std::string::npos);

  // Without a user the boxes take their default answers: the holder is closed, the folder made.
  console_streams().interactive = false;
  int holder = 0;
  open_unit(holder, "O ", path("boxed/held.csv"), 1);
  int second = 0;
  open_unit(second, "O ", path("boxed/held.csv"), 1);
  EXPECT_EQ(unit_file(holder), nullptr);
  EXPECT_NE(unit_file(second), nullptr);
  int third = 0;
  open_unit(third, "O ", path("boxed/new/x.csv"), 1);
  EXPECT_TRUE(fs::is_regular_file(path("boxed/new/x.csv")));
}

TEST_F(Opener, AppendFailureOnAnExistingFileReturnsUnitZero) {
  fs::create_directories(path("adir"));
  // A folder stands where the file should be, so appending fails. Append mode reports this through
  // unit 0, whereas output mode ends the run in the same situation, so callers that append have to
  // check the unit.
  EXPECT_EQ(open(path("adir"), "A "), 0);
  EXPECT_NE(out().find("FAILED.  No File Unit allocated."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
