/*
 * Checks that layers still open when a run ends are closed properly, and that messages saved to a
 * CSV file reach the messages layer later. The exit tests open layers through the shared fixture,
 * provoke the end of the run inside exit_status, and then inspect the layer table, the console and
 * the files on disk. The replay tests post messages while just the log and the CSV file are open,
 * then open the layer, read the rows back and close everything before comparing. Layer ids follow
 * the order of opening from 1, because the fixture resets the table for each test, and several
 * expectations rely on that.
 */
#include "gis/gis_exits.h"

#include <gtest/gtest.h>

#include "gis/gis_close.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_workspace.h"
#include "gis2_test_support.h"

namespace kivran::testing {
namespace {

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t occurrences(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Reads four bytes with the highest first, as the length in a .shx header is stored. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the rest, and at() throws
// if the file is too short.
std::uint32_t be32_at(const fs::path& file, std::size_t offset) {
  const std::string bytes = read_text(file);
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return v;
}

// The lowest byte comes first here, as in a .dbf header, so the loop runs from offset 3 down to 0.
// The test i-- > 0 compares before it decrements, which lets an unsigned index stop after 0.
std::uint32_t le32_at(const fs::path& file, std::size_t offset) {
  const std::string bytes = read_text(file);
  std::uint32_t v = 0;
  for (std::size_t i = 4; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + i));
  return v;
}

class GisExits : public GisServicesTest {
 protected:
  // Writes a point at (x0, 0), or a unit square as a clockwise ring whose fifth vertex repeats the
  // first. write_object adds the attribute record as well, so shape and record counts grow
  // together.
  void write(int id, bool region, double x0) {
    gis::GisObject obj;
    obj.is_point = !region;
    obj.is_region = region;
    if (region) {
      write_object(id, obj, {{x0, 0}, {x0, 1}, {x0 + 1, 1}, {x0 + 1, 0}, {x0, 0}});
    } else {
      write_object(id, obj, {{x0, 0}});
    }
  }
  // The ids of the open slots.
  std::vector<int> open_ids() {
    std::vector<int> ids;
    for (int k = 1; k <= gis::kMaxGisLayers; ++k)
      if (gis::gis_layer_table()[k].open) ids.push_back(k);
    return ids;
  }
};

// A fatal error while two output layers and an input layer are open: all three are closed,
// the written shapefile is complete, and the run ends with the status its mode asks for.
class FatalExit : public GisExits, public ::testing::WithParamInterface<int> {};

TEST_P(FatalExit, ClosesEveryLayerThenEnds) {
  core::exit_state().exit_code = GetParam();
  gis::gisWriteWorkspace(0, "run1", path("run1"), path("run1"));
  // The letters P and R make one layer write two sets of files, with _P and _R in their names.
  // Three points and two regions give the sets different counts, so a mix-up would show.
  const int checks = open_output("run1_checks.shp", "PR");
  for (int k = 0; k < 3; ++k) write(checks, false, k);
  for (int k = 0; k < 2; ++k) write(checks, true, 10 * k);
  const int labels = open_output("run1_labels.mif", "");
  write(labels, false, 1.0);
  // This input layer takes slot 3, which is the layer whose closing line is searched for below.
  open_roads_input();
  clear_output();

  // An unsupported layer format is fatal.
  const int status = exit_status([&] { gis::OpenGIS(path("layer.xyz"), "", "I ", false); });

  EXPECT_EQ(status, GetParam());
  EXPECT_TRUE(open_ids().empty());
  const std::string console = out();
  EXPECT_EQ(occurrences(console, "Closing any unclosed GIS layers..."), 1u);
  const auto error = console.find("ERROR 0252 - .xyz is not a supported GIS file format.");
  const auto closing = console.find("Closing any unclosed GIS layers...");
  const auto last_close = console.find("Closing GIS Layer 3 [");
  const auto prompt = console.find("Press Enter to Close");
  // npos is the largest value, so a missing text would pass the order checks as "later". These
  // assertions rule that out first.
  ASSERT_NE(error, std::string::npos);
  ASSERT_NE(last_close, std::string::npos);
  ASSERT_NE(prompt, std::string::npos);
  EXPECT_LT(error, closing);
  EXPECT_LT(closing, last_close);
  EXPECT_LT(last_close, prompt);

  // Index lengths 50 + 4 per record, record counts in the .dbf headers.
  EXPECT_EQ(be32_at(dir_ / "run1_checks_P.shx", 24), 62u);
  // The length is in 16-bit words: the 100-byte header is 50 and each 8-byte entry is 4. Three
  // points give 62 and two regions give 50 + 2 * 4 = 58.
  EXPECT_EQ(be32_at(dir_ / "run1_checks_R.shx", 24), 58u);
  EXPECT_EQ(le32_at(dir_ / "run1_checks_P.dbf", 4), 3u);
  EXPECT_EQ(le32_at(dir_ / "run1_checks_R.dbf", 4), 2u);
  const std::string project = read_text(dir_ / "run1.qgs");
  EXPECT_EQ(project.substr(project.size() - 8), "</qgis>\n");
  // An independent reader confirms the counts where it is installed; elsewhere the byte checks
  // above stand alone.
  if (have_program("ogrinfo")) {
    EXPECT_NE(run_command("ogrinfo -ro -so '" + path("run1_checks_P.shp") + "' run1_checks_P").find("Feature Count: 3"),
              std::string::npos);
    EXPECT_NE(run_command("ogrinfo -ro -so '" + path("run1_checks_R.shp") + "' run1_checks_R").find("Feature Count: 2"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(GisExits, FatalExit, ::testing::Values(0, 1));

// Layer 1 closes normally, and the failure on layer 2 enters the exit routine a second time. That
// second entry must end the run instead of trying the layers again, so slots 2 and 3 stay open and
// layer 3 is never reached.
TEST_F(GisExits, FatalErrorWhileClosingEndsAtOnce) {
  open_output("first.mif", "");
  const int broken = open_output("second.mif", "");
  open_output("third.mif", "");
  gis::gis_layer_table()[broken].kind = gis::kKindNone;  // closing it is an internal error

  const int status = exit_status([] { gis::gisExits(); });

  EXPECT_EQ(status, core::exit_state().exit_code);
  EXPECT_EQ(open_ids(), (std::vector<int>{2, 3}));
  const std::string console = out();
  EXPECT_EQ(occurrences(console, "Closing any unclosed GIS layers..."), 1u);
  EXPECT_NE(console.find("Should not be here [gisCloseLayer]"), std::string::npos);
  EXPECT_NE(console.find("Should not be here [gisExits called recursively.  Please contact " +
                         std::string(core::kSupportContact) + "]"),
            std::string::npos);
  EXPECT_EQ(console.find("Closing GIS Layer 3"), std::string::npos);
}

// Enters through the core function, which reaches the GIS code by the hooks that the fixture
// installs.
TEST_F(GisExits, CoreFatalPathEndsHere) {
  open_output("layer.mif", "");
  const int status = exit_status([] { core::gis_exits(); });
  EXPECT_EQ(status, core::exit_state().exit_code);
  EXPECT_TRUE(open_ids().empty());
  EXPECT_TRUE(gis::gis_exits_running());
}

// ---- replay of the messages CSV file ------------------------------------------------------

class Replay : public GisExits {
 protected:
  // The base set-up resets the shared state, so it has to come before the two units are opened. No
  // messages layer is open yet when a test posts.
  void SetUp() override {
    GisExits::SetUp();
    core::open_unit(core::message_channels().log_unit, "O ", path("run1.klf"), 1);
    core::open_unit(core::message_channels().messages_csv_unit, "O ", path("run1_messages.csv"), 1);
  }
  // The text goes through the shared message record, and the position is the current default,
  // which marks the message as having no location of its own.
  void post(const std::string& line1, const std::string& detail = {}) {
    core::message_record().line(1) = line1;
    core::message_record().detail(1) = detail;
    double y = gis::gis_settings().default_message_y;
    gis::gisWriteMessage(1, gis::gis_settings().default_message_x, y);
  }
  // Set-up stage s2: the model is measured, then the file is replayed.
  void replay() {
    // The file is closed before it is opened again for reading, so that the posted rows are
    // complete on disk.
    core::close_unit(core::message_channels().messages_csv_unit);
    const int id = open_output("run1_messages.mif", "P");
    // Both ids name the same layer, so checks land in the same .mid file as errors and warnings.
    gis::messages_layer_state().messages_layer_id = id;
    gis::messages_layer_state().check_messages_layer_id = id;
    gis::gis_settings().default_message_x = 100.0;
    gis::gis_settings().default_message_y = 500.0;
    gis::messages_layer_state().unlocated_spacing = 10.0;
    int unit = 0;
    core::open_unit(unit, "I ", path("run1_messages.csv"), 1);
    gis::read_messages_csv(unit);
    core::close_unit(unit);
    bool closed = false;
    // The layer has to be closed before the tests read its .mif and .mid files.
    gis::gisCloseAllLayers(closed);
    core::close_unit(core::message_channels().log_unit);
  }
};

TEST_F(Replay, EarlyMessagesReachTheLayerOnceCountedOnce) {
  post("ERROR 0014 - Undefined variable.", "Line = <<x>>");
  post("WARNING 0060 - Value \"abc\" ignored.");
  post("CHECK 1100 - Look at this.");
  // This is a copy taken after posting, so comparing it with the counts after the replay shows
  // that the errors were not counted a second time.
  const core::MessageCounts before = core::message_counts();
  replay();

  // Detail text is joined to the message after two spaces, quotes inside the text are doubled, and
  // the link ends in the message's four-digit number.
  EXPECT_EQ(read_lines(dir_ / "run1_messages.mid"),
            (std::vector<std::string>{
                "\"ERROR 0014 - Undefined variable.  Line = <<x>>\",\"" + core::message_channels().message_link_base + "0014\"",
                "\"WARNING 0060 - Value \"\"abc\"\" ignored.\",\"" + core::message_channels().message_link_base + "0060\"",
                "\"CHECK 1100 - Look at this.\",\"" + core::message_channels().message_link_base + "1100\""}));
  const std::string mif = read_text(dir_ / "run1_messages.mif");
  // Unlocated messages step down by the spacing of 10 from the default y of 500: the first is at
  // 490, the second at 480 and the third at 470.
  EXPECT_NE(mif.find("Label Line Arrow          100.000         490.000"), std::string::npos);
  EXPECT_NE(mif.find("Label Line Arrow          100.000         470.000"), std::string::npos);
  const core::MessageCounts& after = core::message_counts();
  EXPECT_EQ(after.total_errors, before.total_errors);
  EXPECT_EQ(after.layer_errors, before.layer_errors);
  EXPECT_EQ(after.total_warnings, 1);
  EXPECT_EQ(after.total_checks, 1);
  EXPECT_EQ(after.layer_checks, 1);
  // The replay does not write the messages to the log again.
  EXPECT_EQ(occurrences(read_text(dir_ / "run1.klf"), "ERROR 0014"), 1u);
}

TEST_F(Replay, RowCutShortEndsTheReplayWithAWarning) {
  post("WARNING 0001 - One.");
  post("WARNING 0002 - Two.");
  post("WARNING 0003 - Three.");
  core::UnitFile* csv = core::unit_file(core::message_channels().messages_csv_unit);
  ASSERT_NE(csv, nullptr);
  // Written straight to the unit, so it is not counted as a message. The quoted text has no
  // closing quote, as if the run had stopped in the middle of a row.
  csv->write_line(" 0004, 2,      -99999.000,      -99999.000,\"WARNING 0004 - Fo");
  replay();

  const auto rows = read_lines(dir_ / "run1_messages.mid");
  // Three whole rows plus the replay's own warning make four; the cut row itself is not added.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2].substr(0, 22), "\"WARNING 0003 - Three.");
  EXPECT_EQ(rows[3].substr(0, 54), "\"WARNING 0300 - Problem with reading messages.csv file");
  const std::string log = read_text(dir_ / "run1.klf");
  EXPECT_NE(log.find("NoXY: WARNING 0300 - Problem with reading messages.csv file"), std::string::npos);
  EXPECT_NE(log.find("               Some or all non-spatial messages may not appear in _messages GIS layer."),
            std::string::npos);
  EXPECT_EQ(core::message_counts().total_warnings, 4);
}

// Reaching the end of the file without a single row is a normal end, not a reading problem, so
// warning 0300 must not appear.
TEST_F(Replay, EmptyFileAddsNothing) {
  replay();
  EXPECT_TRUE(read_lines(dir_ / "run1_messages.mid").empty());
  EXPECT_EQ(read_text(dir_ / "run1.klf").find("WARNING 0300"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
