// The 1D boundary input read from a small model: a main control file with event
// definitions, a 1D control file with scenario blocks, a nested file, an RD file and two
// 1d_bc layers; the tables are compared with a hand computation and the check layer is read
// back by ogrinfo.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boundary_database/bc_1d_reader.h"
#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_database.h"
#include "core/line_reader.h"
#include "core/paths.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;
namespace fs = std::filesystem;

// Returns what the command writes to standard output, read in pieces of up to 4095 characters. A
// pipe that cannot be opened gives an empty string, and the command's exit status is not passed
// on.
std::string run_command(const std::string& cmd) {
  std::string out;
  // The deleter is pclose, so the pipe is closed on each way out, and it is not called when popen
  // returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe.get()) != nullptr) out += buf;
  return out;
}

// Gives each test its own copy of the model folder, tables with room for five boundaries and one
// set of reader settings. Tests may overwrite the control files freely, because the copy is made
// anew before each of them.
class Bc1dReaderTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    // The next lines put process-wide state back to its start. Without them, layers, services or
    // rainfall series left by one test would still be there in the next.
    core::exit_state().prompt_at_exit = false;
    core::reset_reader_settings();
    gis::gis_layer_table().reset();
    bd::reset_boundary_database();
    bd::bc_1d_services().reset();
    bd::rainfall_series_1d() = {};
    model_ = dir_ / "model";
    // The old folder has to go first: a recursive copy without an overwrite option fails on files
    // that already exist, and control files written by an earlier test would otherwise stay
    // behind.
    fs::remove_all(model_);
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "series33_1d", model_, fs::copy_options::recursive);

    // The tables refer to nodes by their position here, counted from 1, so N3 is node 3. The last
    // node has the id "2" but the position 6, which keeps ids and positions from being mixed up.
    nodes_.id = {"N1", "N2", "N3", "N4", "N5", "2"};
    nodes_.x = {100, 200, 300, 350, 320, 600};
    nodes_.y = {500, 520, 400, 420, 460, 100};
    bd::Bc1dCounts c;
    // One HT, three QT and one HX make five boundaries in all. The log counts against this total,
    // as in "2 of    5", and a test that reads one boundary expects four unread.
    c.ht = 1;
    c.qt = 3;
    c.hx = 1;
    c.max_ht = 5;
    c.max_qt = 5;
    tables_.allocate(c, nodes_.count(), 2, 3);

    s_.main_control_file = (model_ / "model.kcf").string();
    s_.control_folder = model_.string() + "/";
    // Scenario DEV and event Q100 are active, while Q010 is named but not activated. The log
    // checks rely on this: the Q100 definition is found, the Q010 one is skipped.
    s_.slot_names[0] = "DEV";
    s_.slot_active[0] = true;
    s_.definition_names[0] = "Q100";
    s_.definition_active[0] = true;
    s_.definition_names[1] = "Q010";
    // The snapping test places its point exactly this far from N1, so a change here alters what
    // that test proves.
    s_.snap_tolerance = 1.0;
    s_.check_layer_wanted = true;
    s_.check_prefix = (dir_ / "run").string();
    s_.work_capacity = 50;
  }
  void TearDown() override {
    gis::gis_layer_table().reset();
    bd::bc_1d_services().reset();
    CoreServicesTest::TearDown();
  }
  // Runs fn, which must end the run, and returns just the text printed meanwhile. The scoped
  // terminator turns the end of the process into a ProcessExit exception that can be caught here;
  // if none arrives, the test fails but still gets its text.
  std::string ends(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    // The output stream keeps growing during a test, so the length before the call marks where the
    // new text starts.
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
  // Returns the used part of table k as a vector that can be compared. k counts from 1 while
  // n_points counts from 0, so k = 2 reads n_points[1]; the span is cut to that length because a
  // table can have more room than points.
  std::vector<real> xs(bd::Bc1dTable& t, int k) {
    auto s = t.xs(k).first(static_cast<std::size_t>(t.n_points[static_cast<std::size_t>(k - 1)]));
    return {s.begin(), s.end()};
  }
  std::vector<real> ys(bd::Bc1dTable& t, int k) {
    auto s = t.ys(k).first(static_cast<std::size_t>(t.n_points[static_cast<std::size_t>(k - 1)]));
    return {s.begin(), s.end()};
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a reader opens it.
  void write(const std::string& name, const std::string& text) { std::ofstream(model_ / name) << text; }

  fs::path model_;
  bd::Bc1dNodes nodes_;
  bd::Bc1dTables tables_;
  bd::Bc1dReaderSettings s_;
};

TEST_F(Bc1dReaderTest, ModelFillsTheTablesAsComputedByHand) {
  bd::read_1d_bcs(s_, tables_, nodes_);

  // Only the 1D database line of the main file is taken; the event definition names the event.
  EXPECT_EQ(s_.database_file, core::path_join(s_.control_folder, "bc_dbase.csv"));
  EXPECT_EQ(s_.event_texts, (std::vector<std::string>{"~e~"}));
  EXPECT_EQ(s_.event_name, "Q100");

  EXPECT_EQ(tables_.used.ht, 1);
  EXPECT_EQ(tables_.ht.node[0], 1);
  // The value -1 marks a series prepared as a spline; 0, as for the region below, marks a linear
  // one.
  EXPECT_EQ(tables_.ht.spline[0], -1);
  EXPECT_EQ(ys(tables_.ht, 1), (std::vector<real>{1, real(1.5), real(1.2)}));

  ASSERT_EQ(tables_.used.qt, 3);
  // Point on N2 with the Q100 inflow.
  EXPECT_EQ(tables_.qt.node[0], 2);
  EXPECT_EQ(ys(tables_.qt, 1), (std::vector<real>{5, 10}));
  EXPECT_EQ(tables_.qt_names[0], "INFLOW");
  // R flag on N4: its two points name rainfall series 2, whose depths 0, 3.6, 7.2 per hour
  // became rates 0, 1, 2.
  EXPECT_EQ(tables_.qt.node[1], 4);
  EXPECT_EQ(xs(tables_.qt, 2), (std::vector<real>{0, 1, 2}));
  EXPECT_EQ(ys(tables_.qt, 2), (std::vector<real>{0, 1, 2}));
  // Region over N3, N4 and N5: N3 primary.
  EXPECT_EQ(tables_.qt.node[2], 3);
  EXPECT_EQ(tables_.qt.spline[2], 0);
  EXPECT_EQ(ys(tables_.qt, 3), (std::vector<real>{2, 4}));
  EXPECT_EQ(tables_.qt_names[2], "REGION_Q");
  // A slot holds the number of a QT table, negative on the region's primary node and positive on
  // its other nodes. The region is the third QT, so N3 holds -3 while N4 and N5 hold 3, and 0
  // means an empty slot.
  EXPECT_EQ(tables_.slot(3, 1), -3);
  EXPECT_EQ(tables_.slot_flags(3, 1), "CP  ");
  EXPECT_EQ(tables_.slot(4, 1), 3);
  EXPECT_EQ(tables_.slot(5, 1), 3);
  EXPECT_EQ(tables_.slot(1, 1), 0);
  EXPECT_EQ(tables_.slot(3, 2), 0);

  EXPECT_EQ(tables_.used.hx, 1);
  EXPECT_EQ(tables_.hx_node[0], 3);
  // Kind 1 is a water level boundary and 2 a flow boundary. N1 has the HT, N2 and N4 have QT
  // points, and N3 is 1 because of its HX. The region marks none of its nodes: N3 does not become
  // 2, and N5, which has nothing but the region, stays 0.
  EXPECT_EQ(tables_.node_kind, (std::vector<std::int32_t>{1, 2, 1, 2, 0, 0}));
  // Series are numbered from 1, so index 1 is series 2, the one the R flag refers to.
  EXPECT_EQ(bd::rainfall_series_1d()[1].count, 3);

  const std::string o = out();
  EXPECT_NE(o.find("found definition for \"Q100\""), std::string::npos);
  EXPECT_NE(o.find("skipping definition for \"Q010\""), std::string::npos);
  EXPECT_NE(o.find("including scenario \"EXG | DEV\""), std::string::npos);
  EXPECT_NE(o.find("skipping scenario \"FUT\""), std::string::npos);
  EXPECT_NE(o.find("Node N3 flagged as a \"HX\""), std::string::npos);
  EXPECT_NE(o.find("WARNING 1099 - Object ignored.  Only Points and Regions used."), std::string::npos);
  EXPECT_NE(o.find("Reading JOLDA BC from file rd_data.txt"), std::string::npos);
  EXPECT_NE(o.find("JOLDA BC #    2 of    5 was a \"QT\" at Node N2 with 2 points from \"INFLOW\" in "),
            std::string::npos);
  EXPECT_NE(o.find("Finished reading JOLDA BCs.  Unread BCs =    0"), std::string::npos);
  EXPECT_EQ(o.find("2d_bc_not_read"), std::string::npos);

  // The check layer holds the four single-node H and Q boundaries.
  ASSERT_GT(s_.check_layer_id, 0);
  // The layer is closed before ogrinfo opens it from another process, so that what was written has
  // reached the file.
  gis::gisCloseLayer(s_.check_layer_id);
  const std::string layer = (dir_ / "run_1d_bc_check.mif").string();
  ASSERT_TRUE(fs::exists(layer));
  // Standard error is folded into the captured text, so a failing ogrinfo shows its reason in the
  // test's message.
  const std::string info = run_command("ogrinfo -ro -al -q " + layer + " 2>&1");
  EXPECT_NE(info.find("Type (String) = HT"), std::string::npos) << info;
  EXPECT_NE(info.find("Name (String) = INFLOW"), std::string::npos) << info;
  EXPECT_NE(info.find("POINT (300 400)"), std::string::npos) << info;
  EXPECT_NE(info.find("POINT (100 500)"), std::string::npos) << info;
  std::size_t points = 0;
  // Counts the point objects by their text. The four are the HT on N1, the QT on N2, the HX on N3
  // and the R flagged QT on N4; a fifth would mean the region had been written too.
  for (std::size_t p = info.find("POINT ("); p != std::string::npos; p = info.find("POINT (", p + 1)) ++points;
  EXPECT_EQ(points, 4u);
}

// Each case writes a main control file that must end the run with its own message. The cases share
// the settings and the model folder, so whatever a case changes has to be set again for the next.
TEST_F(Bc1dReaderTest, BlocksAndNestingErrorsEndTheRun) {
  struct Case {
    const char* label;
    std::string kcf;
    const char* message;
  } cases[] = {
      {"end if at level 0", "End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [03]."},
      {"eleven ifs", [] {
         // Builds eleven blocks with no End If between them, so the nesting limit is met before
         // the end of the file can report the missing ends.
         std::string t;
         for (int i = 0; i < 11; ++i) t += "If Scenario == DEV\n";
         return t;
       }(),
       "ERROR 0042 - Exceeded limit of nested If Scenario/If Event levels."},
      {"eleven files", "Read File == self.kcf\n", "ERROR 1016 - Exceeded the limit of 10 files"},
      {"event source", "1D BC Event Text == x\n", "ERROR 0035 - Cannot use \"BC Event Text\""},
      {"mi read", "START 1D DOMAIN\nMI Read BC == a.mif\n", "SORRY - Please change all \"MI READ ...\""},
  };
  for (const Case& c : cases) {
    write("model.kcf", c.kcf);
    // This file reads itself, so the "eleven files" case goes one level deeper with each read
    // until the limit of 10 files stops it. The other cases do not refer to it.
    write("self.kcf", "Read File == self.kcf\n");
    // The label is turned into a string because comparing two character pointers would compare
    // addresses. The assignment also clears the flag for the cases that do not need it.
    s_.event_source_given = std::string(c.label) == "event source";
    const std::string said = ends([&] { bd::read_1d_bcs(s_, tables_, nodes_); });
    EXPECT_NE(said.find(c.message), std::string::npos) << c.label << ":\n" << said;
    // The exception cuts the read short, so layers and file units may still be open; both tables
    // are cleared before the next case reuses the same file names.
    gis::gis_layer_table().reset();
    core::unit_table().reset();
  }
}

// The point at (101, 500.5) is 1.0 from N1 in x, and a distance equal to the tolerance does not
// snap. The HT region does enclose N3 and N4, so its type is what stops it, whereas the QT region
// has a valid type but no node inside.
TEST_F(Bc1dReaderTest, ObjectsThatFindNoNodeStopTheRun) {
  // Off by the whole tolerance in one axis; a region of HT; a region around no node.
  struct Case {
    const char* mif;
    const char* mid;
    const char* message;
  } cases[] = {
      {"Point 101 500.5\n", "\"HT\",\"\",\"FAR\",\"\"\n",
       "ERROR 1005 - Failed to find a node snapped to boundary condition with name \"FAR\""},
      {"Region 1\n  4\n290 390\n360 390\n360 470\n290 390\n", "\"HT\",\"\",\"R\",\"\"\n",
       "ERROR 1006 - 1d_bc regions must be for QT boundaries only"},
      {"Region 1\n  4\n0 0\n10 0\n10 10\n0 0\n", "\"QT\",\"\",\"EMPTY\",\"\"\n",
       "ERROR 1007 - Failed to find a node within boundary condition region with name \"EMPTY\""},
  };
  for (const Case& c : cases) {
    write("model.kcf", "1D BC Database == bc_dbase.csv\nJOLDA Control File == bad.jcf\n");
    write("bad.jcf", "Read GIS BC == bad.mif\n");
    write("bad.mif",
          std::string("Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 4\n  Type Char(2)\n  Flags "
                      "Char(6)\n  Name Char(50)\n  Description Char(250)\nData\n\n") +
              c.mif);
    // The attributes go into a .mid file with the same base name as the .mif, one row for the
    // single object.
    write("bad.mid", c.mid);
    const std::string said = ends([&] { bd::read_1d_bcs(s_, tables_, nodes_); });
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
    // The object's own error is followed by this closing message, so a bad object is reported
    // first and the run ends afterwards.
    EXPECT_NE(said.find("ERRORS were found.  Search for \"ERROR\" above or in .jlf or .klf file."), std::string::npos);
    gis::gis_layer_table().reset();
    core::unit_table().reset();
  }
}

TEST_F(Bc1dReaderTest, AutomaticOneDControlFileBesideTheMainFile) {
  // model.jcf is found from the main file's name; names inside it resolve against its own
  // folder, and the main file's folder returns after it.
  write("model.kcf", "1D BC Database == bc_dbase.csv\nJOLDA Control File Auto\n1D BC Database == other.csv\n");
  write("model.jcf", "Read GIS BC == jolda\\gis\\1d_bc_region.mif\n");
  // Three things are proved by one read: the automatic file is found, its backslash path is
  // resolved, and the last line of the main file still joins with the main folder.
  bd::read_1d_bcs(s_, tables_, nodes_);
  EXPECT_EQ(tables_.used.qt, 1);
  // The region is the first QT read here, so its slots hold -1 and 1, where the full model gives
  // -3 and 3.
  EXPECT_EQ(tables_.slot(3, 1), -1);
  EXPECT_EQ(tables_.slot(5, 1), 1);
  EXPECT_EQ(s_.database_file, core::path_join(s_.control_folder, "other.csv"));
  EXPECT_NE(out().find("Unread BCs =    4"), std::string::npos);
}

TEST(Bc1dNodeSearch, NodesSnapInsideASquareAndTakeTheirIds) {
  const std::vector<double> x{0.0, 10.0, 10.0005}, y{0.0, 20.0, 20.0005};
  const std::vector<std::string> ids{"A", "B", "C"};
  std::string id;
  struct Case {
    double px, py;
    int node;
  };
  // Each axis is compared on its own and must be strictly less than the tolerance. At (10.0004,
  // 20.0004), C is 0.0001 away and B 0.0004, yet B is returned because the order of the nodes
  // decides, not the distance.
  for (const Case& c : {Case{0.001, 0.0, -1},        // exactly the tolerance in x
                        Case{0.0009, 0.0009, 1},     // farther than it in a straight line
                        Case{10.0004, 20.0004, 2},   // B and C both: the earlier wins
                        Case{5.0, 5.0, -1}}) {
    EXPECT_EQ(bd::find_node_at_xy(c.px, c.py, x, y, ids, 3, 36, id, 0.001), c.node) << c.px;
    // The id comes back padded to the requested width even when no node was found.
    EXPECT_EQ(id.size(), 36u);
  }
  // With a width of 12 the one-letter id is followed by eleven blanks.
  bd::find_node_at_xy(10, 20, x, y, ids, 3, 12, id, 0.001);
  EXPECT_EQ(id, "B           ");
}

TEST(Bc1dNodeSearch, SnapsWithinTheToleranceAndListsRegionNodesInOrder) {
  bd::Bc1dNodes n;
  n.id = {"A", "B", "C", "D"};
  n.x = {0, 0.4, 10, 5};
  n.y = {0, 0.4, 20, 5};
  // A is 0.45 away on each axis and B just 0.05, but A comes first in the list and is taken.
  EXPECT_EQ(bd::find_node_at_xy(0.45, 0.45, n, 1.0), 1);  // both within: the first in order
  EXPECT_EQ(bd::find_node_at_xy(10.5, 19.5, n, 1.0), 3);
  EXPECT_EQ(bd::find_node_at_xy(11, 20, n, 1.0), -1);  // exactly the tolerance away
  // A square ring with a hole around D.
  const std::vector<std::vector<double>> rx{{-1, 12, 12, -1, -1}, {4, 6, 6, 4, 4}};
  const std::vector<std::vector<double>> ry{{-1, -1, 25, 25, -1}, {4, 4, 6, 6, 4}};
  // D at (5, 5) lies within both rings, and the inner one, from 4 to 6, cuts it out. The result
  // holds node positions counted from 1, in the order of the node list.
  EXPECT_EQ(bd::nodes_in_region(rx, ry, n), (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace kivran::testing
