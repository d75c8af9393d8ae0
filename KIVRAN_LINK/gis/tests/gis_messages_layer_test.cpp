/*
 * Posts messages through gisWriteMessage and checks what reaches the log, the messages CSV, the
 * MapInfo or shapefile layer, the QGIS project and the counters. The fixture opens the log and CSV
 * in SetUp; a test then opens a layer, names it in the messages-layer state and, for messages
 * without a location, sets the reference point. Text goes in through the shared message record,
 * whose further lines must be set before the first line is posted. Tests that read the written
 * files call finish() first, since it closes the layers and both units.
 */
#include "gis/gis_messages_layer.h"

#include <gtest/gtest.h>

#include "core/status_log.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_workspace.h"
#include "gis2_test_support.h"

namespace kivran::testing {
namespace {

// The message number is appended as its four digits, leading zeros included, as in "0305".
const std::string kLink = "https://wiki.kivran.example/index.php?title=KIVRAN_Message_";
constexpr double kRefX = 1000.0;  // the reference point set-up gives unlocated messages
constexpr double kRefY = 5000.0;
// Distance from one unlocated message down to the next; the first sits one spacing below the
// reference point, not on it.
constexpr double kSpacing = 10.0;

class MessagesLayer : public GisServicesTest {
 protected:
  // Both files must be open before the first post, as messages are written to them straight away.
  // finish() closes them.
  void SetUp() override {
    GisServicesTest::SetUp();
    core::open_unit(core::message_channels().log_unit, "O ", path("run1.klf"), 1);
    core::open_unit(core::message_channels().messages_csv_unit, "O ", path("run1_messages.csv"), 1);
  }
  // The messages layer with its two columns, as the check-layer writer creates it.
  int open_layer(const std::string& name) { return open_output(name, "P"); }
  // One layer takes both roles, so CHECK messages land beside errors and warnings. The class tests
  // set the two ids apart to see which layer a message goes to.
  void use_layer(int id) {
    gis::messages_layer_state().messages_layer_id = id;
    gis::messages_layer_state().check_messages_layer_id = id;
  }
  // What set-up stage s2 does once the model's extent is known.
  void measure_model() {
    // Until this has run, unlocated messages carry the -99999 pair and get no object in the layer.
    gis::gis_settings().default_message_x = kRefX;
    gis::gis_settings().default_message_y = kRefY;
    gis::messages_layer_state().unlocated_spacing = kSpacing;
  }
  // gisWriteMessage changes y when it places a message without a location. x and y are copies
  // here, so the settings stay as they are and the placed y is handed back to the caller.
  double post(const std::string& line1, double x, double y, int mode = 1) {
    core::message_record().line(1) = line1;
    gis::gisWriteMessage(mode, x, y);
    return y;
  }
  double post_unlocated(const std::string& line1, int mode = 1) {
    return post(line1, gis::gis_settings().default_message_x, gis::gis_settings().default_message_y, mode);
  }
  // Must come before a test reads what was written. The layers are closed first, then the log and
  // CSV units.
  void finish() {
    bool closed = false;
    gis::gisCloseAllLayers(closed);
    core::close_unit(core::message_channels().log_unit);
    core::close_unit(core::message_channels().messages_csv_unit);
  }
  // The object lines of a .mif: what follows "Data" and its empty line.
  std::vector<std::string> mif_objects(const std::string& name) {
    const auto lines = read_lines(dir_ / name);
    const auto data = std::find(lines.begin(), lines.end(), "Data");
    // Guards the data + 2 below, which would pass the end if "Data" were missing or the last line.
    // With just the empty line after it, the result is an empty list.
    if (data == lines.end() || data + 1 == lines.end()) return {};
    return {data + 2, lines.end()};
  }
  // The layer through an outside reader: one CSV line per feature, geometry as WKT.
  std::string read_layer(const std::string& name) {
    // Writing to /vsistdout/ makes the converted layer the command's output, so no further file is
    // needed. The quotes keep the path one shell argument.
    return run_command("ogr2ogr -f CSV /vsistdout/ '" + path(name) + "' -lco GEOMETRY=AS_WKT");
  }
};

// ---- a message with and without a location, through every output --------------------

class EveryOutput : public MessagesLayer, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryOutput, LocatedAndUnlocatedMessages) {
  const std::string ext = GetParam();
  use_layer(open_layer("run1_messages" + ext));
  measure_model();
  core::message_record().line(2) = "Culvert \"C1\" is too long.";
  post("ERROR 2021 - Structure does not fit the 2D cell.", 1234.5, 6789.25);
  const double placed_y = post_unlocated("WARNING 0305 - Projection of .mif file is different.");
  finish();

  // 5000 - 10 = 4990, the first place in the column.
  EXPECT_DOUBLE_EQ(placed_y, kRefY - kSpacing);
  const core::MessageCounts& c = core::message_counts();
  EXPECT_EQ(c.layer_errors, 1);
  EXPECT_EQ(c.total_errors, 1);
  EXPECT_EQ(c.layer_warnings, 1);
  EXPECT_EQ(c.total_warnings, 1);

  // A shapefile label cannot break lines, so the log shows the message on one line too.
  const std::vector<std::string> expected_log =
      ext == ".mif" ? std::vector<std::string>{"",
                                               "XY: ERROR 2021 - Structure does not fit the 2D cell.",
                                               "Culvert \"C1\" is too long.",
                                               "Wiki Link: " + kLink + "2021",
                                               "",
                                               "NoXY: WARNING 0305 - Projection of .mif file is different.",
                                               "Wiki Link: " + kLink + "0305"}
                    : std::vector<std::string>{"",
                                               "XY: ERROR 2021 - Structure does not fit the 2D cell.  Culvert "
                                               "\"C1\" is too long.  " + kLink + "2021",
                                               "",
                                               "NoXY: WARNING 0305 - Projection of .mif file is different.  " +
                                                   kLink + "0305"};
  EXPECT_EQ(read_lines(dir_ / "run1.klf"), expected_log);
  const auto csv = read_lines(dir_ / "run1_messages.csv");
  ASSERT_EQ(csv.size(), 2u);
  // The 43 characters end after the y column, so number, class code and position are compared, but
  // not the message text.
  EXPECT_EQ(csv[0].substr(0, 43), " 2021, 1,        1234.500,        6789.250,");
  // The row holds the placed y, 4990, not the reference y of 5000 that was passed in.
  EXPECT_EQ(csv[1].substr(0, 43), " 0305, 2,        1000.000,        4990.000,");

  // Stands after the checks on log, counters and CSV, so those still run where ogr2ogr is not
  // installed.
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  const std::string layer = read_layer(ext == ".shp" ? "run1_messages_P.shp" : "run1_messages.mif");
  // A reader places a MapInfo label at the corner of its text box: one line height to the
  // right of the message point, half the box below it (the box is two lines high here).
  const bool mif = ext == ".mif";
  // With a line height of 10 and two lines, the .mif label moves from (1234.5, 6789.25) to (1234.5
  // + 10, 6789.25 - 10). A shapefile keeps the message point. The CSV driver doubles the quotes
  // around C1 and quotes the whole field.
  const std::string error_row = std::string(mif ? "\"POINT (1244.5 6779.25)\"," : "\"POINT (1234.5 6789.25)\",") +
                                "\"ERROR 2021 - Structure does not fit the 2D cell.  Culvert \"\"C1\"\" is too long.\"," +
                                kLink + "2021";
  // One line here, so half the box is 5: (1000 + 10, 4990 - 5). The text has no quote or comma and
  // stays unquoted in the CSV.
  const std::string warning_row = std::string(mif ? "\"POINT (1010 4985)\"," : "\"POINT (1000 4990)\",") +
                                  "WARNING 0305 - Projection of .mif file is different.," + kLink + "0305";
  EXPECT_NE(layer.find(error_row), std::string::npos) << layer;
  EXPECT_NE(layer.find(warning_row), std::string::npos) << layer;
}

// The test name skips the dot of the extension, as GoogleTest names may not contain one.
INSTANTIATE_TEST_SUITE_P(MessagesLayer, EveryOutput, ::testing::Values(".mif", ".shp"),
                         [](const auto& info) { return std::string(info.param + 1); });

// ---- classes ----------------------------------------------------------------------------

struct ClassCase {
  const char* name;
  const char* line1;
  bool check_layer;      // goes to the check-messages layer
  // The whole Font clause expected in the .mif, compared after trimming.
  const char* font;
  int errors, warnings, checks;  // counter changes, layer and total alike
  const char* link;      // number of the link, "" none
  // Whether the message enters the status log's recent list, seen as recent_index going from 0 to
  // 1.
  bool status_ring;
};

class Classes : public MessagesLayer, public ::testing::WithParamInterface<ClassCase> {};

// Messages and checks go to separate layers here, so a message sent to the wrong one shows up
// twice: missing in the target and present in the other.
TEST_P(Classes, FontLayerCountsLinkAndStatusRing) {
  const ClassCase& c = GetParam();
  gis::messages_layer_state().messages_layer_id = open_layer("run1_messages.mif");
  gis::messages_layer_state().check_messages_layer_id = open_layer("run1_checks.mif");
  core::status_log().status_log_enabled = true;
  post(c.line1, 10.0, 20.0);
  finish();

  const std::string target = c.check_layer ? "run1_checks" : "run1_messages";
  const std::string other = c.check_layer ? "run1_messages" : "run1_checks";
  const auto objects = mif_objects(target + ".mif");
  // One label takes five lines: the Text keyword, the quoted string, the box, the font and the
  // arrow.
  ASSERT_EQ(objects.size(), 5u);
  EXPECT_EQ(objects[0], "Text");
  // Style clauses: the label font, then an arrow to the message point (indentation is the
  // object writer's).
  EXPECT_EQ(core::trim(objects[3]), c.font);
  EXPECT_EQ(core::trim(objects[4]), "Label Line Arrow           10.000          20.000");
  EXPECT_TRUE(mif_objects(other + ".mif").empty());
  const std::string link = *c.link ? kLink + c.link : "";
  // The record has two quoted columns, text and link. A message without a link still writes the
  // second one, as "".
  EXPECT_EQ(read_lines(dir_ / (target + ".mid")),
            std::vector<std::string>{"\"" + std::string(c.line1) + "\",\"" + link + "\""});

  const core::MessageCounts& n = core::message_counts();
  EXPECT_EQ(n.layer_errors, c.errors);
  EXPECT_EQ(n.total_errors, c.errors);
  EXPECT_EQ(n.layer_warnings, c.warnings);
  EXPECT_EQ(n.total_warnings, c.warnings);
  EXPECT_EQ(n.layer_checks, c.checks);
  EXPECT_EQ(n.total_checks, c.checks);
  EXPECT_EQ(core::status_log().recent_index, c.status_ring ? 1 : 0);
}

// Shared by the error, unstable and information cases, and by an error whose number cannot be
// read.
constexpr const char* kMagenta = R"(Font ("Arial",257,0,16711935,0))";

// The class comes from the first word, in capitals: "error" counts as plain text and goes to the
// check layer. INFORMATION adds to the warnings but has no link. UNSTABLE has a link but no
// counter. An unreadable number leaves the error count as it is for any error, but costs the link
// and the place in the status ring.
INSTANTIATE_TEST_SUITE_P(
    MessagesLayer, Classes,
    ::testing::Values(
        ClassCase{"Error", "ERROR 2021 - A", false, kMagenta, 1, 0, 0, "2021", true},
        ClassCase{"Warning", "WARNING 0254 - A", false, R"(Font ("Arial",257,0,16776960,0))", 0, 1, 0, "0254",
                  true},
        ClassCase{"Check", "CHECK 1234 - A", true, R"(Font ("Arial",257,0,255,16777215))", 0, 0, 1, "1234", true},
        ClassCase{"Unstable", "UNSTABLE 0002 - A", false, kMagenta, 0, 0, 0, "0002", true},
        ClassCase{"Information", "INFORMATION: model read", false, kMagenta, 0, 1, 0, "", false},
        ClassCase{"Unclassified", "Some text", true, R"(Font ("Arial",257,0,53248,16777215))", 0, 0, 0, "", false},
        ClassCase{"LowerCaseIsUnclassified", "error 2021 - A", true, R"(Font ("Arial",257,0,53248,16777215))", 0,
                  0, 0, "", false},
        ClassCase{"NumberUnreadable", "ERROR XXXX - A", false, kMagenta, 1, 0, 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- placement of messages without a location --------------------------------------------

TEST_F(MessagesLayer, UnlocatedMessagesFormAColumnBelowTheReferencePoint) {
  use_layer(open_layer("run1_messages.mif"));
  measure_model();
  std::vector<double> ys;
  // Gives 4990, 4980 and 4970. The two posts after it go on down the same column to 4960 and 4950.
  for (int k = 1; k <= 3; ++k) ys.push_back(post_unlocated("WARNING 0001 - W" + std::to_string(k)));
  // Within 1.0 of the reference point counts as no location.
  ys.push_back(post("WARNING 0002 - Near", kRefX + 0.6, kRefY - 0.6));
  // So does the no-location pair, which callers without a location may pass.
  ys.push_back(post("WARNING 0003 - None", core::kNoLocation, core::kNoLocation));
  // Has neither class nor location, so it gets no object, no record and no CSV row, even though a
  // check layer is set. With a location such text is placed, as the Unclassified case shows.
  post_unlocated("Progress text without a class");
  finish();

  EXPECT_EQ(ys, (std::vector<double>{4990.0, 4980.0, 4970.0, 4960.0, 4950.0}));
  // The column moves down without touching the setting. Were the setting lowered instead, later
  // comparisons with the reference point would use a different point.
  EXPECT_DOUBLE_EQ(gis::gis_settings().default_message_y, kRefY);
  EXPECT_EQ(read_lines(dir_ / "run1_messages.mid").size(), 5u);
  const auto objects = mif_objects("run1_messages.mif");
  ASSERT_EQ(objects.size(), 25u);
  // Index 19 is the last line of the fourth label (3 x 5 + 4), the message posted at 1000.6. Its
  // arrow points to x 1000, so a near point takes on the reference x as well as a column y.
  EXPECT_EQ(core::trim(objects[19]), "Label Line Arrow         1000.000        4960.000");
  const auto csv = read_lines(dir_ / "run1_messages.csv");
  ASSERT_EQ(csv.size(), 5u);  // the unclassified text is not a message row
}

// The layer is open, but measure_model() is left out, so there is no reference point to place the
// messages at.
TEST_F(MessagesLayer, BeforeTheModelIsMeasuredMessagesAreOnlyLoggedAndCountedOnce) {
  use_layer(open_layer("run1_messages.mif"));
  post_unlocated("ERROR 0060 - Command line is missing \"==\".");
  post_unlocated("CHECK 1100 - Something to look at.");
  finish();

  EXPECT_TRUE(mif_objects("run1_messages.mif").empty());
  const core::MessageCounts& c = core::message_counts();
  EXPECT_EQ(c.total_errors, 1);
  // The layer counter rises although no object was written: it counts messages of the class, not
  // labels in the file.
  EXPECT_EQ(c.layer_errors, 1);
  EXPECT_EQ(c.total_checks, 1);
  const auto log = read_lines(dir_ / "run1.klf");
  EXPECT_NE(std::find(log.begin(), log.end(), "ERROR 0060 - Command line is missing \"==\"."), log.end());
  const auto csv = read_lines(dir_ / "run1_messages.csv");
  ASSERT_EQ(csv.size(), 2u);
  // The row is still written, with the no-location pair as its position.
  EXPECT_EQ(csv[0].substr(0, 43), " 0060, 1,      -99999.000,      -99999.000,");
}

// ---- object and record texts ---------------------------------------------------------------

TEST_F(MessagesLayer, MapInfoLabelBreaksLinesAndTheRecordJoinsThem) {
  use_layer(open_layer("run1_messages.mif"));
  gis::messages_layer_state().label_height = 2.0;
  gis::messages_layer_state().label_width = 50.0;
  core::MessageRecord& rec = core::message_record();
  rec.line(2) = "Node \"N1\"";
  rec.line(3) = "Level 1.5";
  // A detail is added behind the lines as a part of its own with "; " in front, which makes four
  // lines in the label.
  rec.detail(2) = "see table";
  post("WARNING 1001 - Two \"quoted\" words", 100.0, 200.0);
  finish();

  const auto objects = mif_objects("run1_messages.mif");
  ASSERT_EQ(objects.size(), 5u);
  // The \n in the raw string is a backslash and an n, MapInfo's own line break inside a quoted
  // string. Quotes in the text are doubled.
  EXPECT_EQ(objects[1],
            R"("WARNING 1001 - Two ""quoted"" words\nNode ""N1""\nLevel 1.5\n; see table")");
  // Four lines high, centred on the point, starting one line height to its right.
  EXPECT_EQ(objects[2], "             102.000         196.000         152.000         204.000");
  // The attribute text has two blanks where the label breaks its lines.
  EXPECT_EQ(read_lines(dir_ / "run1_messages.mid"),
            std::vector<std::string>{R"("WARNING 1001 - Two ""quoted"" words  Node ""N1""  Level 1.5  ; see table",")" +
                                     kLink + "1001\""});
}

// The point stays at (7, 8), as a shapefile has no text box to shift it. The CHECK message is
// found in this layer because use_layer() gave it both roles.
TEST_F(MessagesLayer, ShapefileLabelIsAPointWithTheLinesJoined) {
  use_layer(open_layer("run1_messages.shp"));
  core::message_record().line(2) = "second line";
  post("CHECK 2001 - first line", 7.0, 8.0);
  finish();
  if (!have_program("ogr2ogr")) GTEST_SKIP() << "ogr2ogr not installed";
  EXPECT_NE(read_layer("run1_messages_P.shp")
                .find("\"POINT (7 8)\",CHECK 2001 - first line  second line," + kLink + "2001"),
            std::string::npos);
}

TEST_F(MessagesLayer, TextBeyondTheObjectLengthIsCutBeforeItsClosingQuote) {
  use_layer(open_layer("run1_messages.mif"));
  // The cut falls inside a doubled quote.
  const std::string line1 = "ERROR 0001 - " + std::string(984, 'x') + "\"tail" + std::string(200, 'y');
  post(line1, 1.0, 1.0);
  finish();
  const auto objects = mif_objects("run1_messages.mif");
  ASSERT_EQ(objects.size(), 5u);
  // "ERROR 0001 - " has 13 characters, so 997 come before the quote. Half of a doubled quote would
  // pair with the closing one and leave the string open, so it is dropped: 999 characters remain,
  // both outer quotes included.
  EXPECT_EQ(objects[1], "\"ERROR 0001 - " + std::string(984, 'x') + "\"");
  if (have_program("ogr2ogr")) {
    // A reader places a MapInfo label at its text box.
    EXPECT_NE(read_layer("run1_messages.mif").find("\"POINT (11 -4)\",ERROR 0001 - xxx"), std::string::npos);
  }
}

TEST_F(MessagesLayer, ModeMinus99PlacesAndCountsWithoutLogging) {
  use_layer(open_layer("run1_messages.mif"));
  post("ERROR 2021 - A", 5.0, 5.0, -99);
  // Checked before finish(): in this mode the message's output lines are not built at all, while
  // the label and the counters are as for a normal post.
  EXPECT_TRUE(core::message_record().msg_line[0].empty());
  finish();
  EXPECT_EQ(mif_objects("run1_messages.mif").size(), 5u);
  EXPECT_EQ(core::message_counts().total_errors, 1);
  EXPECT_EQ(core::message_counts().layer_errors, 1);
  EXPECT_TRUE(read_lines(dir_ / "run1.klf").empty());
  EXPECT_TRUE(read_lines(dir_ / "run1_messages.csv").empty());
}

TEST_F(MessagesLayer, FirstMessageEntersTheLayerInTheProject) {
  // The project must exist before the first message, as that message adds the layer to it.
  gis::gisWriteWorkspace(0, "run1", path("run1"), "");
  use_layer(open_layer("run1_messages.shp"));
  post("ERROR 2021 - A", 5.0, 5.0);
  post("ERROR 2022 - B", 6.0, 6.0);
  finish();
  const std::string project = read_text(dir_ / "run1.qgs");
  const auto first = project.find("<maplayer ");
  ASSERT_NE(first, std::string::npos);
  // The second message finds the layer already entered and must not add it again.
  EXPECT_EQ(project.find("<maplayer ", first + 1), std::string::npos);
  EXPECT_NE(project.find("<datasource>run1_messages_P.shp</datasource>"), std::string::npos);
}

TEST_F(MessagesLayer, CoreMessagesReachTheLayerThroughTheHook) {
  use_layer(open_layer("run1_messages.mif"));
  // Goes in through the core's own routine, without a call to gisWriteMessage in the test. The
  // record shows that text and link arrive as from a direct post.
  core::post_message(1, "WARNING 0010 - From the core.", {}, {}, 3.0, 4.0);
  finish();
  EXPECT_EQ(read_lines(dir_ / "run1_messages.mid"),
            std::vector<std::string>{"\"WARNING 0010 - From the core.\",\"" + kLink + "0010\""});
}

TEST_F(MessagesLayer, AfterItsLayerIsClosedAMessageIsOnlyLogged) {
  int id = open_layer("run1_messages.mif");
  use_layer(id);
  // Closed while still in use as the messages layer. Later messages must neither end the run nor
  // reopen the file, but are still logged and counted.
  gis::gisCloseLayer(id);
  post("UNSTABLE 2100 - Model unstable at cell.", 5.0, 6.0);
  post("WARNING 2101 - Deep water.", 5.0, 6.0);
  finish();
  const auto log = read_lines(dir_ / "run1.klf");
  EXPECT_NE(std::find(log.begin(), log.end(), "UNSTABLE 2100 - Model unstable at cell."), log.end());
  EXPECT_EQ(core::message_counts().total_warnings, 1);
  EXPECT_EQ(core::message_counts().layer_warnings, 1);
  EXPECT_TRUE(mif_objects("run1_messages.mif").empty());
}

TEST_F(MessagesLayer, LocatedMessageWithoutAMessagesLayerEndsTheRun) {
  // No use_layer() call, so the layer id is 0. A located message is passed on to the object writer
  // even so, and the writer ends the run on that id.
  const int status = exit_status([&] { post("WARNING 0001 - A", 1.0, 2.0); });
  EXPECT_EQ(status, core::exit_state().exit_code);
  EXPECT_NE(out().find("Should not be here gisWriteObject[gisID=0]"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
