// The boundary control reader on a rotated domain of 8 rows by 10 columns of 10 m cells:
// one .kbc sized by the sizing pass and then read, with tallies, slots, tables, HX nodes and
// weights checked by hand, and the check layer read back with ogrinfo.

#include "boundaries_2d/bc_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "control_passes/output_selection.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/read_settings.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;
namespace fs = std::filesystem;

constexpr double kX0 = 1000, kY0 = 2000, kAngleDeg = 30, kCell = 10;
constexpr int kRows = 8, kCols = 10;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

using Points = std::vector<std::pair<double, double>>;  // (u along j, v along i)
struct Obj {
  std::string keyword;
  Points points;
  std::string record;
};

std::pair<double, double> world(double u, double v) {
  const double a = kAngleDeg * gc::kDomainPi / 180.0;
  return {kX0 + u * std::cos(a) - v * std::sin(a), kY0 + u * std::sin(a) + v * std::cos(a)};
}

class BcReader : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    core::reset_reader_settings();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    gis::gis_layer_table().reset();
    gis::reset_gis_exits_guard();
    gis_objects::object_read_settings().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(kX0, kY0, kAngleDeg, kCell, kRows, kCols);
    write("db.csv",
          "Source,\"Name\",Column 2,Column 1,TimeAdd,ValueMult,ValueAdd\n"
          "h12.csv,Tide,V,Time,,,\nq9.csv,Inflow,V,Time,,,\nrain.csv,Storm,V,Time,,,\n");
    write("rain.csv", "Time,V\n0,0\n1,10\n2,5\n");
    for (auto [file, n] : {std::pair{"h12.csv", 12}, {"q9.csv", 9}}) {
      std::string t = "Time,V\n";
      for (int k = 0; k < n; ++k) t += std::to_string(k) + "," + std::to_string(k + 1) + "\n";
      write(file, t);
    }
    nodes_ = {node("N1", 75, 90), node("N2", 15, 90), node("N3", 45, 90)};
  }
  static b2::BcNode node(const std::string& id, double u, double v, real bed = real(-5)) {
    const auto [x, y] = world(u, v);
    b2::BcNode n;
    n.id = id;
    n.x = x;
    n.y = y;
    n.bed = bed;
    return n;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  void layer(const std::string& name, const std::vector<Obj>& objects) const {
    std::ostringstream mif, mid;
    mif.precision(12);
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 8\n  Type Char(2)\n  Flags "
           "Char(3)\n"
           "  Name Char(100)\n  f Float\n  d Float\n  td Float\n  a Float\n  b Float\nData\n\n";
    for (const Obj& o : objects) {
      auto xy = [&](std::pair<double, double> p) {
        const auto [x, y] = world(p.first, p.second);
        std::ostringstream s;
        s.precision(12);
        s << x << " " << y;
        return s.str();
      };
      if (o.keyword == "Point")
        mif << "Point " << xy(o.points[0]) << "\n";
      else {
        mif << (o.keyword == "Region" ? "Region 1\n  " : "Pline ") << o.points.size() << "\n";
        for (const auto& p : o.points) mif << xy(p) << "\n";
      }
      mid << o.record << "\n";
    }
    write(name + ".mif", mif.str());
    write(name + ".mid", mid.str());
  }
  bd::SizingCounts size(const std::string& kbc) {
    int unit = 0;
    core::open_unit(unit, "I ", path(kbc), 0);
    bd::SizingCall s;
    s.unit = unit;
    s.folder = dir_.string();
    s.domain_name = "Rotated";
    s.grid = {kRows, kCols, kX0, kY0, kAngleDeg * gc::kDomainPi / 180.0, cell_, cell_};
    s.method = method_;
    for (const b2::BcNode& n : nodes_) s.nodes.push_back({n.x, n.y, n.connection, n.kind});
    s.sx_offset_by_node_kind = true;
    s.bc_regions = true;  // as the reader under current defaults
    s.scenarios = {"DEV"};
    bd::SizingCounts counts;
    bd::scan_bc_file(s, counts);
    core::close_unit(unit);
    return counts;
  }
  b2::BcReaderCall call(const std::string& kbc, const bd::SizingCounts& request) {
    b2::BcReaderCall c;
    c.kbc_path = path(kbc);
    c.domain_name = "Rotated";
    c.grid = {kRows, kCols, kX0, kY0, kAngleDeg * gc::kDomainPi / 180.0, cell_, cell_};
    c.method = method_;
    c.scenarios = {"DEV"};
    c.nodes = &nodes_;
    c.request = request;
    c.slots = &slots_;
    c.start_time = 0;
    c.end_time = 6;
    return c;
  }
  std::string fatal(const std::function<void()>& fn) {
    return fatal_console_text(out_, fn);
  }
  bd::CellMethod method_ = bd::CellMethod::kA;
  double cell_ = kCell;
  std::vector<b2::BcNode> nodes_;
  b2::BcSlots slots_;
};

// The model: scenario blocks, a fixed-field HT line with its table, and one 2d_bc layer.
const char* const kKbc =
    "BC Database == db.csv\n"
    "If Scenario == OTHER\n"
    "  Read GIS BC == missing.mif\n"
    "Else If Scenario == Base | dev\n"
    "  If Event == E1\n"
    "    Read GIS BC == missing.mif\n"
    "  End If\n"
    "  Read GIS BC == bc.mif\n"
    "Else\n"
    "  Read GIS BC == missing.mif\n"
    "End If\n"
    "HT      1   3      8  1   8  3\n"
    "       0.0       1.0       2.0\n"
    "       1.0       1.5       2.0\n";

std::vector<Obj> model_objects() {
  return {
      {"Pline", {{5, 15}, {35, 15}}, "HT,,Tide,2,0.1,0.5,0,0"},  // 4 cells, td steps
      {"Point", {{55, 55}}, "QT,A,Inflow,0,0,0,0,0"},            // QT on (6,6)
      {"Pline", {{65, 25}, {85, 25}}, "QT,,Inflow,0,0,0,0,0"},   // HX (3,7)..(3,9), virtual node
      {"Point", {{95, 75}}, "HQ,,,0,0,0,0,0.002"},               // automatic HQ on (8,10)
      {"Point", {{45, 45}}, "SX,,,0,0,0,0,0"},                   // through its CN to N1
      {"Pline", {{45, 45}, {75, 90}}, "CN,,,0,0,0,0,0"},
      {"Pline", {{15, 65}, {45, 65}}, "HX,,,0,0,0,0,0"},  // (7,2)..(7,5) between N2 and N3
      {"Pline", {{15, 90}, {15, 65}}, "CN,,,0,0,0,0,0"},
      {"Pline", {{45, 65}, {45, 90}}, "CN,,,0,0,0,0,0"},
      {"Pline", {{45, 65}, {55, 65}}, "HX,,,0,0,0,0,0"},  // (7,5) again, (7,6) new
      {"Pline", {{55, 65}, {45, 90}}, "CN,,,0,0,0,0,0"},
      {"Region",
       {{61, 41}, {79, 41}, {79, 59}, {61, 59}, {61, 41}},
       "ST,,Inflow,0,0,0,0,0"},  // 2 by 2 centres
  };
}

TEST_F(BcReader, OneFileThroughTheSizingPassAndTheReader) {
  layer("bc", model_objects());
  write("model.kbc", kKbc);
  const bd::SizingCounts request = size("model.kbc");
  b2::BcReaderCall c = call("model.kbc", request);
  c.check_files = true;
  c.check_prefix = path("checks/run");
  c.control_file = "run.kcf";
  fs::create_directories(dir_ / "checks");
  b2::kdrdbcf(c);
  const b2::BcReaderContext& x = b2::bc_reader_context();
  // The grids of which object holds a cell serve the domain's read only: none of their
  // memory stays held.
  EXPECT_EQ(x.kind_grid.capacity() + x.pass_grid.capacity() + x.owner_grid.capacity(), 0u);

  // Counted by hand, and never more than the pass reserved.
  EXPECT_EQ(x.n[b2::kHT], 4 + 3);
  EXPECT_EQ(x.n[b2::kQT], 1);
  EXPECT_EQ(x.n[b2::kHQ], 1);
  EXPECT_EQ(x.n[b2::kSX], 1);
  EXPECT_EQ(x.n[b2::kHX], 3 + 4 + 1);  // the shared cell once
  EXPECT_EQ(x.n[b2::kST], 4);          // every cell of the region
  EXPECT_EQ(x.nbc, 22);
  EXPECT_EQ(request.nht, 7);
  EXPECT_EQ(request.nhx, 8);
  EXPECT_EQ(request.nst, 4);
  EXPECT_EQ(request.nbc(), 22);
  EXPECT_EQ(c.spare_sx, 9);
  const std::string text = out_.str();
  EXPECT_NE(
      text.find(
          "     Read:      0     19      4      0      1      1      0      0      0      0      4      0"
          "      1      8      0"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("    Final:            22      7"), std::string::npos);
  EXPECT_NE(text.find("CHECK 2108 - 2D HX link applied more than once at cell."), std::string::npos);

  // HT: f v + d on the first cell, then each later cell shifted by td; the fixed-field line
  // shares its first slot's table.
  const auto& ht = slots_[b2::kHT];
  ASSERT_EQ(ht.size(), 7u);
  EXPECT_EQ(ht[0].id, 20001);
  EXPECT_EQ(ht[0].table.rows, 12);
  EXPECT_NEAR(ht[0].table.v1[0], 2.1, kTol);
  EXPECT_NEAR(ht[0].table.t[1], 1.0, kTol);
  EXPECT_NEAR(ht[1].table.t[1], 1.5, kTol);
  EXPECT_NEAR(ht[3].table.t[0], 1.5, kTol);
  EXPECT_NEAR(ht[3].table.v1[0], 2.1, kTol);
  EXPECT_EQ(ht[4].table.rows, 3);
  EXPECT_NEAR(ht[4].table.v1[1], 1.5, kTol);
  EXPECT_EQ(ht[5].table.rows, -5);
  EXPECT_EQ(ht[6].table.rows, -5);
  EXPECT_EQ(ht[6].id, 80003);

  // The automatic HQ curve is the two-row placeholder; QT keeps its own table.
  ASSERT_EQ(slots_[b2::kHQ].size(), 1u);
  EXPECT_EQ(slots_[b2::kHQ][0].table.rows, 2);
  EXPECT_NEAR(slots_[b2::kHQ][0].table.v1[1], -9999.0, kTol);
  EXPECT_NEAR(slots_[b2::kHQ][0].slope, 0.002, kTol);
  EXPECT_EQ(slots_[b2::kQT][0].table.rows, 9);
  EXPECT_EQ(slots_[b2::kQT][0].id, 60006);

  // SX through its CN line to N1.
  EXPECT_EQ(slots_[b2::kSX][0].node1, 1);

  // HX: the converted QT's three cells on the virtual node 4, then the HX line between N2
  // (vertex 1) and N3 (vertex 2), shares by the cell centres' projection: 0, 1/3, 2/3, 1.
  const auto& hx = slots_[b2::kHX];
  ASSERT_EQ(hx.size(), 8u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(hx[static_cast<std::size_t>(k)].node1, 4);
    EXPECT_EQ(hx[static_cast<std::size_t>(k)].link_kind, 1);
  }
  struct Want {
    int id, node1, node2;
    double weight;
  } want[] = {{70002, 2, 3, 0.0}, {70003, 2, 3, 1.0 / 3}, {70004, 3, 2, 1.0 / 3}, {70005, 3, 2, 0.0}};
  for (int k = 0; k < 4; ++k) {
    const b2::BcSlot& s = hx[static_cast<std::size_t>(k + 3)];
    EXPECT_EQ(s.id, want[k].id) << k;
    EXPECT_EQ(s.node1, want[k].node1) << k;
    EXPECT_EQ(s.node2, want[k].node2) << k;
    EXPECT_NEAR(s.weight, want[k].weight, 1e-5) << k;
  }
  ASSERT_EQ(slots_[b2::kQtHx].size(), 1u);
  EXPECT_EQ(slots_[b2::kQtHx][0].node1, 4);
  EXPECT_EQ(slots_[b2::kQtHx][0].table.rows, 9);

  // The tables check file and one check region per applied cell.
  core::close_unit(b2::bc_reader_context().tables_unit);
  std::ifstream tables(path("checks/run_2d_bc_tables_check.csv"));
  std::string first;
  std::getline(tables, first);
  EXPECT_EQ(first, "Generated by \"run.kcf\"");
  const std::string cmd = "ogrinfo -ro -al -so " + path("checks/run_bcc_check.mif") + " 2>&1";
  std::string info;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) info += buf;
    pclose(p);
  }
  EXPECT_NE(info.find("Feature Count: 22"), std::string::npos) << info;
  for (const char* field :
       {"Type: String (2.0)", "Flags: String (3.0)", "Domain_Name: String (12.0)", "Source: String (254.0)"})
    EXPECT_NE(info.find(field), std::string::npos) << info;
}

TEST_F(BcReader, RequestsThatDoNotMatchStopTheRun) {
  layer("bc", model_objects());
  write("model.kbc", kKbc);
  const bd::SizingCounts request = size("model.kbc");
  bd::SizingCounts more = request;
  ++more.nht;
  std::string text = fatal([&] {
    b2::BcReaderCall c = call("model.kbc", more);
    b2::kdrdbcf(c);
  });
  EXPECT_NE(text.find("ERROR 2056 - Requested 23 BCs, Read 22"), std::string::npos) << text;
  bd::SizingCounts fewer = request;
  --fewer.nhx;
  gis::reset_gis_exits_guard();
  gis::gis_layer_table().reset();
  slots_ = {};
  text = fatal([&] {
    b2::BcReaderCall c = call("model.kbc", fewer);
    b2::kdrdbcf(c);
  });
  EXPECT_NE(text.find("ERROR 2041 - Too many HX tables."), std::string::npos) << text;
}

// The cells of one HT line under each selection method, as the slots record them.
TEST_F(BcReader, DiagonalLineUnderEachMethod) {
  struct Case {
    bd::CellMethod method;
    const char* command;
    std::vector<int> ids;
  } cases[] = {
      {bd::CellMethod::kA, "Read GIS BC", {10001, 10002, 20003, 20004, 20005}},
      {bd::CellMethod::kA, "Read GIS BC CC", {10001, 10002, 20003, 20004, 20005}},
      {bd::CellMethod::kB, "Read GIS BC", {10001, 10002, 20003, 20004, 20005}},
      // The traversal steps along the longer direction: one cell per column centre line.
      {bd::CellMethod::kC, "Read GIS BC", {10001, 10002, 20003, 20004, 20005}},
  };
  layer("d", {{"Pline", {{2, 2}, {48, 19}}, "HT,,Tide,0,0,0,0,0"}});
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command + std::to_string(static_cast<int>(k.method)));
    SetUp();
    layer("d", {{"Pline", {{2, 2}, {48, 19}}, "HT,,Tide,0,0,0,0,0"}});
    method_ = k.method;
    write("d.kbc", "BC Database == db.csv\n" + std::string(k.command) + " == d.mif\n");
    const bd::SizingCounts request = size("d.kbc");
    gis::gis_layer_table().reset();
    slots_ = {};
    b2::BcReaderCall c = call("d.kbc", request);
    c.oblique_method_1 = true;
    b2::kdrdbcf(c);
    std::vector<int> ids;
    for (const b2::BcSlot& sl : slots_[b2::kHT]) ids.push_back(sl.id);
    EXPECT_EQ(ids, k.ids);
  }
}

// A point selects the cell that holds it under every method, both traversals of method C
// included, in the sizing pass and in the reader alike.
TEST_F(BcReader, PointSelectsItsCellUnderEachMethod) {
  struct Case {
    bd::CellMethod method;
    bool variant;
  } cases[] = {{bd::CellMethod::kA, false}, {bd::CellMethod::kB, false}, {bd::CellMethod::kC, false},
               {bd::CellMethod::kC, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(k.method)) + (k.variant ? " second traversal" : ""));
    SetUp();
    // Row 6 (v = 54 m), column 4 (u = 37 m) of the 8 by 10 grid.
    layer("p", {{"Point", {{37, 54}}, "ST,,Inflow,0,0,0,0,0"}});
    method_ = k.method;
    write("p.kbc", "BC Database == db.csv\nRead GIS BC == p.mif\n");
    bd::SizingCounts request = size("p.kbc");
    EXPECT_EQ(request.nst, 1);
    gis::gis_layer_table().reset();
    slots_ = {};
    b2::BcReaderCall c = call("p.kbc", request);
    c.line_cell_variant = k.variant;
    {
      // A point that selects nothing ends the run with ERROR 2048.
      core::ScopedTerminator guard(&core::throwing_terminator);
      try {
        b2::kdrdbcf(c);
      } catch (const core::ProcessExit&) {
        ADD_FAILURE() << out_.str();
        continue;
      }
    }
    ASSERT_EQ(slots_[b2::kST].size(), 1u);
    EXPECT_EQ(slots_[b2::kST][0].id, 60004);
  }
}

TEST_F(BcReader, MethodCConflictsAndRepeats) {
  method_ = bd::CellMethod::kC;
  // One command: an HT line, a second HT over the same cells (CHECK 2099, not applied) and a
  // QT over them (ERROR 2035). A second command may give the cells a further HT.
  layer("c", {{"Pline", {{3, 4}, {27, 4}}, "HT,,Tide,0,0,0,0,0"},
              {"Pline", {{3, 4}, {27, 4}}, "HT,,Tide,0,0,0,0,0"},
              {"Pline", {{3, 4}, {17, 4}}, "QT,A,Inflow,0,0,0,0,0"}});
  write("c.kbc", "BC Database == db.csv\nRead GIS BC == c.mif\n");
  const bd::SizingCounts request = size("c.kbc");
  gis::gis_layer_table().reset();
  const std::string text = fatal([&] {
    b2::BcReaderCall c = call("c.kbc", request);
    b2::kdrdbcf(c);
  });
  EXPECT_NE(text.find("CHECK 2099 - Ignored repeat application of boundary to 2D cell.\nBC Type = HT"),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("ERROR 2035 - Trying to apply a Q boundary to a 2D cell already assigned a link or a H or S "
                "boundary."),
      std::string::npos);
  // Every fault of the command is reported before the one stop.
  EXPECT_GT(text.find("ERRORS were found"), text.rfind("ERROR 2035"));
  EXPECT_EQ(b2::bc_reader_context().n[b2::kHT], 3);
}

TEST_F(BcReader, FrameFaults) {
  struct Case {
    const char* kbc;
    const char* message;
  } cases[] = {
      {"End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [08]."},
      {"If Scenario == DEV\n", "ERROR 0043"},
      {"Read GIZ BC == x.mif\n",
       "ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field "
       "format.\nIncorrect Line = Read GIZ BC == x.mif"},
      {"Global Rainfall BC == Storm\nGlobal Rainfall Area Factor == 2\n",
       "ERROR 2461 - \"Global Rainfall Area Factor\" applied after \"Global Rainfall BC\"."},
      {"MI Read BC == x.mif\n", "SORRY - Please change the \"MI READ BC\" command"},
      {"Read GIS BC CC == x.mif\n", "ERROR 2340"},  // the layer is opened before the alignment is judged
      {"Unused HX and SX Connection == Maybe\n", "ERROR 2060"},
  };
  bd::SizingCounts request;
  request.nst = 1;
  request.st_series_max = 12;
  for (const Case& k : cases) {
    SetUp();
    write("f.kbc", "BC Database == db.csv\n" + std::string(k.kbc));
    write("x.mif", "Version 300\nColumns 1\n  A Char(2)\nData\n");
    write("x.mid", "");
    const std::string text = fatal([&] {
      b2::BcReaderCall c = call("f.kbc", request);
      b2::kdrdbcf(c);
    });
    EXPECT_NE(text.find(k.message), std::string::npos) << k.kbc << "\n" << text;
  }
}

TEST_F(BcReader, PauseReadsOnAndUnknownRecordTypesAreDeferred) {
  // After a pause the next line is a line of its own; the ZZ record is reported and reading
  // goes on to the end of the file, where the run stops once.
  write("p.kbc",
        "BC Database == db.csv\nPause == check\nGlobal Rainfall BC == Storm\n"
        "ZZ      1   0      2  2   2  2\nUnused HX and SX Connection == WARNING\n");
  bd::SizingCounts request;
  request.nst = 1;
  request.st_series_max = 12;
  // The caller may hand the file over already open.
  int unit = 0;
  core::open_unit(unit, "I ", path("p.kbc"), 0);
  const std::string text = fatal([&] {
    b2::BcReaderCall c = call("p.kbc", request);
    c.unit = unit;
    b2::kdrdbcf(c);
  });
  EXPECT_NE(text.find("ERROR 2047 - Unrecognisable command or BC type."), std::string::npos) << text;
  EXPECT_NE(text.find("Setting testing of Unused (or Unsnapped) HX and SX connections to WARNING level."),
            std::string::npos);
  EXPECT_NE(text.find("ERRORS were found"), std::string::npos);
  EXPECT_EQ(b2::bc_reader_context().n[b2::kST], 1);
  // The global rainfall's depths of 0, 10 and 5 mm over hours become rates in m/s.
  const b2::BcTable& rain = slots_[b2::kST].at(0).table;
  ASSERT_EQ(rain.rows, 3);
  EXPECT_EQ(rain.v1[0], 0);
  EXPECT_NEAR(rain.v1[1], 10.0 / 1000 / 3600, 1e-12);
  EXPECT_NEAR(rain.v1[2], 5.0 / 1000 / 3600, 1e-12);
}

TEST_F(BcReader, SourceSlotsKeepTheirOwnSdFlag) {
  // An SD of three rows keeps its row count; the values are per unit area.
  layer("s", {{"Point", {{15, 15}}, "SD,,Inflow,0,0,0,0,0"}, {"Point", {{25, 15}}, "SH,,Inflow,0,0,0,0,0"}});
  write("s.kbc", "BC Database == db.csv\nRead GIS BC == s.mif\n");
  const bd::SizingCounts request = size("s.kbc");
  gis::gis_layer_table().reset();
  b2::BcReaderCall c = call("s.kbc", request);
  b2::kdrdbcf(c);
  const auto& sh = slots_[b2::kSH];
  ASSERT_EQ(sh.size(), 2u);
  EXPECT_TRUE(sh[0].sd);
  EXPECT_FALSE(sh[1].sd);
  EXPECT_EQ(sh[0].table.rows, 9);
  EXPECT_NEAR(sh[0].table.v1[0], 1.0 / 100.0, kTol);
  EXPECT_NE(out_.str().find("CHECK 2098 - Could not find a SC connection snapped to SH or SD boundary."),
            std::string::npos);
}

// Padded fields of the test grid: elevations (stored negated) and active codes.
struct Fields {
  int nx = kRows + 4, ny = kCols + 4;
  std::vector<real> zc = std::vector<real>(static_cast<std::size_t>(nx * ny), real(-1));
  std::vector<std::int32_t> code = std::vector<std::int32_t>(static_cast<std::size_t>(nx * ny), 1);
  void set_elevation(int i, int j, double z) {
    zc[static_cast<std::size_t>(i + 1 + (j + 1) * nx)] = static_cast<real>(-z);
  }
  double elevation(int i, int j) const { return -zc[static_cast<std::size_t>(i + 1 + (j + 1) * nx)]; }
  b2::BcDomainFields view() {
    b2::BcDomainFields f;
    f.nx = nx;
    f.ny = ny;
    f.zc = zc.data();
    f.code = code.data();
    return f;
  }
};

TEST_F(BcReader, PitsSpreadOverTheCellsTheirWidthNeeds) {
  // 2 m cells. A pit 3.5 wide wants 0 + 1 + 1 = 2 cells and takes the lowest neighbour above
  // its own cell; one 30 wide wants 16, is held at 10 (WARNING 2215) and spreads over level
  // ground; one just beyond the low edge is outside; "----" is silent.
  cell_ = 2;
  Fields f;
  for (int i = 1; i <= kRows; ++i)
    for (int j = 1; j <= kCols; ++j) f.set_elevation(i, j, 1.5);
  f.set_elevation(2, 2, 1.0);  // the pit's own cell
  f.set_elevation(3, 3, 1.2);  // lowest above it
  f.set_elevation(1, 1, 0.5);  // lower: not taken while a higher one is left
  for (int i = 5; i <= kRows; ++i)
    for (int j = 5; j <= kCols; ++j) f.set_elevation(i, j, 2.0);
  auto pit = [](const std::string& id, double u, double v, real width) {
    b2::BcNode n = node(id, u, v, real(-99999));
    n.connection = "SX  ";
    n.kind = 1;
    n.width = width;
    return n;
  };
  nodes_ = {pit("P1", 3, 3, real(3.5)), pit("P2", 13, 13, real(30)), pit("P3", 5, -0.5, real(1)),
            node("N0", 7, 7)};
  write("p.kbc", "! pits only\n");
  const bd::SizingCounts request = size("p.kbc");
  EXPECT_EQ(request.nsx, 2);
  b2::BcReaderCall c = call("p.kbc", request);
  c.fields = f.view();
  b2::kdrdbcf(c);
  const auto& sx = slots_[b2::kSX];
  ASSERT_EQ(sx.size(), 12u);
  EXPECT_EQ(sx[0].id, 20002);
  EXPECT_EQ(sx[1].id, 30003);
  EXPECT_EQ(sx[0].node1, 1);
  EXPECT_EQ(sx[2].node1, 2);
  EXPECT_EQ(c.spare_sx, 8);
  EXPECT_EQ(c.ignored_pits, 0);
  // The pit's levels now start at its cell (bed not set: moved to the cell's elevation).
  EXPECT_NEAR(nodes_[0].bed, 1.0, 1e-5);
  // One domain is the last: linked codes read "SX" again, and the pit no domain took has its
  // bed moved to 99999.
  EXPECT_EQ(nodes_[0].connection, "SX  ");
  EXPECT_NEAR(nodes_[2].bed, 99999.0, 1e-3);
  const std::string text = out_.str();
  EXPECT_NE(text.find("WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.\n"
                      "Limit of connected cells = 10\nPit Width = 30.  Number Cells Wanted = 16"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("WARNING 2123"), std::string::npos);
  EXPECT_NE(text.find("Number automatic pit/node connections connected = 12"), std::string::npos);
}

TEST_F(BcReader, SxCellsAreLoweredWithinTheirLimit) {
  struct Case {
    double limit, ground;
    const char* message;
  } cases[] = {
      {0.3, 0.25, "CHECK 2118 - Lowered SX ZC Zpt by 0.25m to 1D node bed level."},
      {1.0, 0.30, "WARNING 2118 - Lowered SX ZC Zpt by 0.30m to 1D node bed level."},
      {0.2, 0.25, "ERROR 2050 - Lowest ZC elevation at/along SX link is above 1D node bed."},
  };
  for (const Case& k : cases) {
    SetUp();
    Fields f;
    f.set_elevation(5, 5, k.ground);
    nodes_ = {node("N1", 45, 45, real(0))};
    layer("x", {{"Point", {{45, 45}}, "SX,Z,,0,0,0,0,0"}});
    write("x.kbc", "Read GIS BC == x.mif\n");
    const bd::SizingCounts request = size("x.kbc");
    gis::gis_layer_table().reset();
    b2::BcReaderCall c = call("x.kbc", request);
    c.fields = f.view();
    c.sx_zc_limit = k.limit;
    const bool stops = k.limit < k.ground;
    std::string text;
    if (stops) {
      text = fatal([&] { b2::kdrdbcf(c); });
      // Deferred to the end of the command, after the rows.
      EXPECT_GT(text.find("ERRORS were found"), text.find("ERROR 2050"));
      EXPECT_NEAR(f.elevation(5, 5), k.ground, 1e-6);
    } else {
      const std::size_t before = out_.str().size();
      b2::kdrdbcf(c);
      text = out_.str().substr(before);
      EXPECT_NEAR(f.elevation(5, 5), 0.0, 1e-6);
    }
    EXPECT_NE(text.find(k.message), std::string::npos) << text;
  }
}

TEST_F(BcReader, ObjectsAreSettledBeforeTheirCells) {
  // A blank type takes the default (CHECK 2240); f = 0 reads as 1.0 and d = 123.456 as the
  // 123.5 its ten-character form keeps.
  layer("o", {{"Point", {{15, 15}}, ",,Tide,0,123.456,0,0,0"}});
  write("o.kbc", "BC Database == db.csv\nBlank BC Type == HT\nRead GIS BC == o.mif\n");
  const bd::SizingCounts request = size("o.kbc");
  gis::gis_layer_table().reset();
  b2::BcReaderCall c = call("o.kbc", request);
  b2::kdrdbcf(c);
  ASSERT_EQ(slots_[b2::kHT].size(), 1u);
  EXPECT_NEAR(slots_[b2::kHT][0].table.v1[0], 1.0 + 123.5, 1e-3);
  EXPECT_NE(out_.str().find("CHECK 2240 - 2D BC object has no Type specified, using default of HT"),
            std::string::npos);

  // A QT or HX region has no line to link along (ERROR 2242, before its cells are chosen).
  struct Case {
    const char* record;
    const char* kbc_extra;
    const char* message;
    bool region = false;
  } cases[] = {
      {"HQ,,,0,0,0,0,0", "", "ERROR 2234 - HQ boundary has zero slope and a blank boundary name."},
      {"HX,SV,,0,0,0,0,0", "",
       "ERROR 2025 - Incompatible Flags set for 2D HX boundary.\nSpecified Flags = SV"},
      {"QT,,Inflow,0,0,0,0,0", "", "ERROR 2242 - Region objects not supported for 2D BC object with type QT", true},
      {"HX,,,0,0,0,0,0", "", "ERROR 2242 - Region objects not supported for 2D BC object with type HX", true},
  };
  for (const Case& k : cases) {
    SetUp();
    if (k.region)
      layer("o", {{"Region", {{11, 11}, {29, 11}, {29, 19}, {11, 19}, {11, 11}}, k.record}});
    else
      layer("o", {{"Point", {{15, 15}}, k.record}});
    write("o.kbc", std::string("BC Database == db.csv\n") + k.kbc_extra + "Read GIS BC == o.mif\n");
    bd::SizingCounts big;
    big.nhq = big.nhx = 5;
    big.hq_series_max = 102;
    const std::string text = fatal([&] {
      b2::BcReaderCall cc = call("o.kbc", big);
      b2::kdrdbcf(cc);
    });
    EXPECT_NE(text.find(k.message), std::string::npos) << text;
  }
  // A named HQ whose database curve has one row has no curve to interpolate; with two rows
  // it is taken.
  for (const int rows : {1, 2}) {
    SetUp();
    write("db.csv", "Source,\"Name\",Column 1,Column 2\nrating.csv,Rating,Q,H\n");
    write("rating.csv", rows == 1 ? "Q,H\n50,10.9\n" : "Q,H\n0,10\n50,10.9\n");
    layer("o", {{"Point", {{15, 15}}, "HQ,,Rating,0,0,0,0,0"}});
    write("o.kbc", "BC Database == db.csv\nRead GIS BC == o.mif\n");
    const bd::SizingCounts request = size("o.kbc");
    gis::gis_layer_table().reset();
    b2::BcReaderCall cc = call("o.kbc", request);
    if (rows == 2) {
      b2::kdrdbcf(cc);
      EXPECT_EQ(slots_[b2::kHQ].at(0).table.rows, 2);
      continue;
    }
    const std::string text = fatal([&] { b2::kdrdbcf(cc); });
    EXPECT_NE(text.find("ERROR 2059 - HQ boundary \"Rating\" has a curve of fewer than two rows."), std::string::npos)
        << text;
  }
  // With a default slope the HQ takes it instead (CHECK 2241) and makes its own curve.
  SetUp();
  layer("o", {{"Point", {{15, 15}}, "HQ,,,0,0,0,0,0"}});
  write("o.kbc", "Blank HQ Slope == 0.001\nRead GIS BC == o.mif\n");
  const bd::SizingCounts r2 = size("o.kbc");
  gis::gis_layer_table().reset();
  b2::BcReaderCall c2 = call("o.kbc", r2);
  b2::kdrdbcf(c2);
  EXPECT_NE(
      out_.str().find("CHECK 2241 - 2D BC HQ object has no name or slope.  Using HQ slope value of 0.001"),
      std::string::npos);
  EXPECT_EQ(slots_[b2::kHQ].at(0).table.rows, 2);
}

TEST_F(BcReader, FixedFieldLinksNameTheirNodes) {
  // An HX line over four cells from node 2 to node 3: shares (m - 0.5) / n of the way.
  write("l.kbc",
        "HX      5   0      4  1   4  4    2  1.0    3  1.0\nSX      6   0      5  5   5  5   1   0 0\n");
  const bd::SizingCounts request = size("l.kbc");
  b2::BcReaderCall c = call("l.kbc", request);
  b2::kdrdbcf(c);
  const auto& hx = slots_[b2::kHX];
  ASSERT_EQ(hx.size(), 4u);
  const std::array<std::pair<int, double>, 4> want{{{2, 0.125}, {2, 0.375}, {3, 0.375}, {3, 0.125}}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(hx[k].node1, want[k].first) << k;
    EXPECT_NEAR(hx[k].weight, want[k].second, 1e-6) << k;
  }
  ASSERT_EQ(slots_[b2::kSX].size(), 1u);
  EXPECT_EQ(slots_[b2::kSX][0].node1, 1);
  EXPECT_EQ(slots_[b2::kSX][0].id, 50005);
}

TEST_F(BcReader, AutomaticInitialWaterLevelAndBoundaryCellCodes) {
  // A steady HT line gives its level at the start (start 1.5 h: 2 x 2.5 + 0.1 = 5.1 between
  // rows 2 and 3) and marks its cells as boundary cells; a stepping one stops the run.
  control_passes::auto_iwl() = {};
  layer("w", {{"Pline", {{5, 15}, {25, 15}}, "HT,,Tide,2,0.1,0,0,0"}});
  write("w.kbc", "BC Database == db.csv\nRead GIS BC == w.mif\n");
  const bd::SizingCounts request = size("w.kbc");
  gis::gis_layer_table().reset();
  Fields f;
  b2::BcReaderCall c = call("w.kbc", request);
  c.set_iwl_auto = true;
  c.start_time = 1.5;
  c.fields = f.view();
  b2::kdrdbcf(c);
  EXPECT_NEAR(control_passes::auto_iwl().held_value, 5.1, 1e-5);
  EXPECT_EQ(f.code[static_cast<std::size_t>(2 + 1 + (1 + 1) * f.nx)], 2);  // cell (2,1)
  EXPECT_EQ(f.code[static_cast<std::size_t>(3 + 1 + (1 + 1) * f.nx)], 1);  // cell (3,1)

  SetUp();
  layer("w", {{"Pline", {{5, 15}, {25, 15}}, "HT,,Tide,0,0,0.5,0,0"}});
  write("w.kbc", "BC Database == db.csv\nRead GIS BC == w.mif\n");
  const bd::SizingCounts r2 = size("w.kbc");
  gis::gis_layer_table().reset();
  const std::string text = fatal([&] {
    b2::BcReaderCall c2 = call("w.kbc", r2);
    c2.set_iwl_auto = true;
    b2::kdrdbcf(c2);
  });
  EXPECT_NE(text.find("ERROR 0038 - Could not apply Set IWL == AUTO due to varying 2D HT boundary."),
            std::string::npos);
}

TEST_F(BcReader, SxRegionLowersTheFaceItsCellsShare) {
  // Two cells of row 5 (columns 5 and 6) at elevation 1 and node N1 with its bed at 0 on the
  // region's corner: both cells and the u-face between them go down to the bed.
  Fields f;
  std::vector<real> zu(f.zc.size(), real(-1)), zv(f.zc.size(), real(-1)), zh(f.zc.size(), real(-1));
  nodes_ = {node("N1", 41, 41, real(0))};
  layer("r", {{"Region", {{41, 41}, {59, 41}, {59, 49}, {41, 49}, {41, 41}}, "SX,Z,,0,0,0,0,0"}});
  write("r.kbc", "Read GIS BC == r.mif\n");
  const bd::SizingCounts request = size("r.kbc");
  gis::gis_layer_table().reset();
  b2::BcReaderCall c = call("r.kbc", request);
  c.fields = f.view();
  c.fields.zu = zu.data();
  c.fields.zv = zv.data();
  c.fields.zh = zh.data();
  b2::kdrdbcf(c);
  ASSERT_EQ(slots_[b2::kSX].size(), 2u);
  EXPECT_NEAR(f.elevation(5, 5), 0.0, 1e-6);
  EXPECT_NEAR(f.elevation(5, 6), 0.0, 1e-6);
  const auto at = [&](int i, int j) { return static_cast<std::size_t>(i + 1 + (j + 1) * f.nx); };
  EXPECT_NEAR(zu[at(5, 5)], 0.0, 1e-6);   // between (5,5) and (5,6)
  EXPECT_NEAR(zu[at(5, 6)], -1.0, 1e-6);  // the region's outer face keeps its level
  EXPECT_NEAR(zv[at(5, 5)], -1.0, 1e-6);
  EXPECT_NE(out_.str().find("WARNING 2118 - Lowered SX ZU Zpt by 1.00m to 1D node bed level."),
            std::string::npos);

  // A line touching two different nodes is ambiguous.
  SetUp();
  nodes_ = {node("N1", 41, 41, real(0)), node("N2", 61, 41, real(0))};
  layer("r", {{"Pline", {{41, 41}, {51, 45}, {61, 41}}, "SX,,,0,0,0,0,0"}});
  write("r.kbc", "Read GIS BC == r.mif\n");
  const bd::SizingCounts r2 = size("r.kbc");
  gis::gis_layer_table().reset();
  const std::string text = fatal([&] {
    b2::BcReaderCall c2 = call("r.kbc", r2);
    b2::kdrdbcf(c2);
  });
  EXPECT_NE(text.find("ERROR 2027 - Found more than one 1D node snapped to 2D SX object."),
            std::string::npos);
}
}  // namespace
}  // namespace kivran::testing
