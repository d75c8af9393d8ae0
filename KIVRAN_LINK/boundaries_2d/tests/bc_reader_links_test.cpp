// The boundary reader's links and the grids it leaves for the solvers, on a rotated domain of
// 8 rows by 10 columns of 10 m cells: HX form losses and weir factors, HX and SX links to the
// units of the outside river package, oblique line offsets, fixed-field lines that repeat a
// boundary or read their table from a plot file, and pit levels moved with their tables.
// Every .kbc goes through the sizing pass first, so the two must agree on every count.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "boundaries_2d/bc_reader.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/terminator.h"
#include "core/units.h"
#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/read_settings.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

constexpr double kX0 = 1000, kY0 = 2000, kAngleDeg = 30, kCell = 10;
constexpr int kRows = 8, kCols = 10;
constexpr int kNx = kRows + 4, kNy = kCols + 4;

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

// Element of cell (i, j) (unpadded) in a padded grid, first index fastest.
std::size_t at(int i, int j) { return static_cast<std::size_t>(i + 1 + (j + 1) * kNx); }

template <class T>
std::vector<T> grid(T v) {
  return std::vector<T>(static_cast<std::size_t>(kNx * kNy), v);
}

// A fixed-field record: type and flags (1-5), id (6-9), two integers (10-13, 14-16), start
// and end cells (17-30), then the rest as given.
std::string record(const std::string& type_flags, int id, int r1, int r2, int i1, int j1, int i2, int j2,
                   const std::string& rest = {}) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%-5s%4d%4d%3d%4d%3d%4d%3d", type_flags.c_str(), id, r1, r2, i1, j1, i2, j2);
  return buf + rest + "\n";
}

class BcLinks : public CoreServicesTest {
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
    write("db.csv", "Source,\"Name\",Column 2,Column 1,TimeAdd,ValueMult,ValueAdd\nh4.csv,Tide,V,Time,,,\n");
    write("h4.csv", "Time,V\n0,1\n1,2\n2,3\n3,4\n");
    nodes_.clear();
    units_.clear();
    slots_ = {};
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
  static b2::BcUnit unit(double u, double v, int type, int upstream = 0) {
    const auto [x, y] = world(u, v);
    b2::BcUnit n;
    n.x = x;
    n.y = y;
    n.type = type;
    n.upstream = upstream;
    return n;
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
  void layer(const std::string& name, const std::vector<Obj>& objects) const {
    std::ostringstream mif, mid;
    mif.precision(12);
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 8\n  Type Char(2)\n  Flags "
           "Char(3)\n  Name Char(100)\n  f Float\n  d Float\n  td Float\n  a Float\n  b Float\nData\n\n";
    for (const Obj& o : objects) {
      auto xy = [&](std::pair<double, double> p) {
        const auto [x, y] = world(p.first, p.second);
        std::ostringstream s;
        s.precision(12);
        s << x << " " << y;
        return s.str();
      };
      if (o.keyword == "Point") {
        mif << "Point " << xy(o.points[0]) << "\n";
      } else {
        mif << "Pline " << o.points.size() << "\n";
        for (const auto& p : o.points) mif << xy(p) << "\n";
      }
      mid << o.record << "\n";
    }
    write(name + ".mif", mif.str());
    write(name + ".mid", mid.str());
  }
  // The sizing pass over the file, then the reader with what it reserved.
  b2::BcReaderCall sized_call(const std::string& kbc) {
    int unit = 0;
    core::open_unit(unit, "I ", path(kbc), 0);
    bd::SizingCall s;
    s.unit = unit;
    s.folder = dir_.string();
    s.domain_name = "Rotated";
    s.grid = {kRows, kCols, kX0, kY0, kAngleDeg * gc::kDomainPi / 180.0, kCell, kCell};
    s.method = method_;
    s.centre_to_centre = centre_to_centre_;
    for (const b2::BcNode& n : nodes_) s.nodes.push_back({n.x, n.y, n.connection, n.kind});
    s.sx_offset_by_node_kind = true;
    s.bc_regions = true;
    bd::SizingCounts counts;
    bd::scan_bc_file(s, counts);
    core::close_unit(unit);
    gis::gis_layer_table().reset();
    b2::BcReaderCall c;
    c.kbc_path = path(kbc);
    c.domain_name = "Rotated";
    c.grid = s.grid;
    c.method = method_;
    c.alignment_cc = centre_to_centre_;
    c.nodes = &nodes_;
    c.units = &units_;
    c.request = counts;
    c.slots = &slots_;
    c.end_time = 6;
    return c;
  }
  std::string fatal(const std::function<void()>& fn) {
    return fatal_console_text(out_, fn);
  }
  bd::CellMethod method_ = bd::CellMethod::kA;
  bool centre_to_centre_ = false;
  std::vector<b2::BcNode> nodes_;
  std::vector<b2::BcUnit> units_;
  b2::BcSlots slots_;
};

// An HX line over cells (7,2)..(7,5) between the ends of two CN lines at v = 90.
std::vector<Obj> hx_line(const std::string& hx_record) {
  return {{"Pline", {{15, 65}, {45, 65}}, hx_record},
          {"Pline", {{15, 65}, {15, 90}}, "CN,,,0,0,0,0,0"},
          {"Pline", {{45, 65}, {45, 90}}, "CN,,,0,0,0,0,0"}};
}

TEST_F(BcLinks, HxCellsAddFormLossAndWeirFactors) {
  // a = 2 plus 0.1 added: each cell takes 2.1, and so do its four sides under the classic
  // scheme, so a side between two HX cells holds 4.2. b = 0.5 is the weir factor.
  struct Case {
    bool grid_solver;
    double b;
    bool weirs_on;
    double cell_loss, inner_side, outer_side, weir;
    const char* stop;
  } cases[] = {
      {false, 0.5, true, 2.1, 4.2, 2.1, 0.5, nullptr},
      {false, 0.001, false, 2.1, 4.2, 2.1, 0.0, nullptr},  // 0.001 itself is no factor
      {true, 0.5, false, 2.1, 0.0, 0.0, 0.0, nullptr},     // the cell alone, no weirs
      {false, 0.5, false, 0, 0, 0, 0, "ERROR 2082 - Specified HX weir factor but weirs are disabled in .kcf file."},
  };
  for (const Case& k : cases) {
    SetUp();
    nodes_ = {node("N2", 15, 90), node("N3", 45, 90)};
    std::ostringstream hx;
    hx << "HX,,,0,0,0,2," << k.b;
    layer("h", hx_line(hx.str()));
    write("h.kbc", "Read GIS BC == h.mif\n");
    std::vector<real> flc = grid(real(0)), fu = grid(real(0)), fv = grid(real(0)), wu = grid(real(0)),
                      wv = grid(real(0));
    b2::BcReaderCall c = sized_call("h.kbc");
    c.grid_solver = k.grid_solver;
    c.weirs_on = k.weirs_on;
    c.hx_additional_flc = real(0.1);
    c.fields.nx = kNx;
    c.fields.ny = kNy;
    c.fields.flc = flc.data();
    c.fields.flc_u = fu.data();
    c.fields.flc_v = fv.data();
    c.fields.wrf_u = wu.data();
    c.fields.wrf_v = wv.data();
    if (k.stop != nullptr) {
      const std::string text = fatal([&] { b2::kdrdbcf(c); });
      EXPECT_NE(text.find(k.stop), std::string::npos) << text;
      continue;
    }
    b2::kdrdbcf(c);
    ASSERT_EQ(slots_[b2::kHX].size(), 4u);
    for (int j = 2; j <= 5; ++j) {
      EXPECT_NEAR(flc[at(7, j)], k.cell_loss, 1e-5) << j;
      EXPECT_NEAR(fv[at(7, j)], k.outer_side, 1e-5) << j;      // towards row 8
      EXPECT_NEAR(fv[at(6, j)], k.outer_side, 1e-5) << j;      // towards row 6
      EXPECT_NEAR(wv[at(7, j)], k.weir, 1e-6) << j;
      EXPECT_NEAR(wu[at(7, j)], k.weir, 1e-6) << j;
    }
    EXPECT_NEAR(fu[at(7, 1)], k.outer_side, 1e-5);  // the line's two end sides
    EXPECT_NEAR(fu[at(7, 5)], k.outer_side, 1e-5);
    EXPECT_NEAR(fu[at(7, 3)], k.inner_side, 1e-5);  // between (7,3) and (7,4)
    EXPECT_NEAR(flc[at(6, 3)], 0.0, 1e-9);
  }
}

// An HX cell below its nodes' bed is raised to it with flag Z, its lower faces raised to the
// cell with flag L; either moves the bed after the mesh's elevations were taken, so the
// run's elevations no longer count as fixed. Without the flags, or with nothing to raise,
// the bed stays.
TEST_F(BcLinks, RaisingHxCellsOrTheirFacesMovesTheBed) {
  struct Case {
    const char* flags;
    real node_bed;
    real face_ground;
    bool bed_stays;
  } cases[] = {
      {"", 2.0, 1.0, true},    // a warning only (the check set to warn)
      {"Z", 2.0, 1.0, false},  // the cells rise from 1 m to the 2 m bed
      {"Z", 0.5, 1.0, true},   // the bed lies below the cells
      {"L", 0.5, 0.5, false},  // faces at 0.5 m rise to their cells at 1 m
      {"L", 0.5, 1.5, true},   // faces above their cells
  };
  for (const Case& k : cases) {
    SetUp();
    gc::kgc_layer_state().static_elevations = true;
    nodes_ = {node("N2", 15, 90, k.node_bed), node("N3", 45, 90, k.node_bed)};
    layer("h", hx_line(std::string("HX,") + k.flags + ",,0,0,0,0,0"));
    write("h.kbc", "Read GIS BC == h.mif\n");
    std::vector<real> zc = grid(real(-1.0)), zu = grid(-k.face_ground), zv = grid(-k.face_ground);
    b2::BcReaderCall c = sized_call("h.kbc");
    c.hx_zc_check = false;
    c.fields.nx = kNx;
    c.fields.ny = kNy;
    c.fields.zc = zc.data();
    c.fields.zu = zu.data();
    c.fields.zv = zv.data();
    b2::kdrdbcf(c);
    ASSERT_EQ(slots_[b2::kHX].size(), 4u) << k.flags;
    EXPECT_EQ(gc::kgc_layer_state().static_elevations, k.bed_stays) << k.flags << " " << k.node_bed;
  }
}

TEST_F(BcLinks, HxCellsOnRiverUnitsSendTheirFlowUpstream) {
  // The network has one node of its own (N0, far away), so units are nodes 2, 3, ... The line
  // runs between the units (or node) at its two ends.
  struct Case {
    const char* name;
    std::vector<b2::BcUnit> units;
    bool node_at_start;  // N0 at the start instead of a unit
    bool method_b;
    int flow_node;  // of every cell; 0 when the run stops
    const char* message;
  } cases[] = {
      {"consecutive", {unit(15, 90, 19), unit(45, 90, 19)}, false, false, 2, nullptr},
      {"apart, chained", {unit(15, 90, 19), unit(95, 5, 19), unit(45, 90, 19, 2)}, false, false, 3, nullptr},
      {"apart, no chain",
       {unit(15, 90, 19), unit(95, 5, 19), unit(45, 90, 19)},
       false,
       false,
       0,
       "ERROR 2042 - Cannot find upstream ULMA unit node for 2D HX cell.\nCheck for missing or unsnapped CN "
       "lines."},
      {"unit and node",
       {unit(45, 90, 19)},
       true,
       false,
       0,
       "ERROR 2204 - Could not assign ULMA unit node to 2D HX cell."},
      {"not a river",
       {unit(15, 90, 7), unit(45, 90, 19)},
       false,
       true,
       2,
       "ERROR 2043 - Flow from 2D HX cell has been assigned to an ULMA non-RIVER unit.\nFlows from 2D HX "
       "cells can only be assigned to ULMA RIVER units."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    nodes_ = {node("N0", k.node_at_start ? 15 : 95, k.node_at_start ? 90 : 75)};
    units_ = k.units;
    layer("h", hx_line("HX,,,0,0,0,0,0"));
    write("h.kbc", "Read GIS BC == h.mif\n");
    b2::BcReaderCall c = sized_call("h.kbc");
    c.ulma_method_b = k.method_b;
    std::string text;
    if (k.message != nullptr) {
      text = fatal([&] { b2::kdrdbcf(c); });
      EXPECT_NE(text.find(k.message), std::string::npos) << text;
    } else {
      b2::kdrdbcf(c);
    }
    if (k.flow_node == 0) continue;
    ASSERT_EQ(slots_[b2::kHX].size(), 4u);
    for (const b2::BcSlot& s : slots_[b2::kHX]) {
      EXPECT_EQ(s.flow_node, k.flow_node);
      if (k.method_b) {
        EXPECT_EQ(s.node1, k.flow_node);
        EXPECT_EQ(s.node2, k.flow_node);
      }
    }
    EXPECT_GE(units_[0].used, 1);
  }
}

TEST_F(BcLinks, SxOnAUnitNeedsAHeadBoundaryUnit) {
  // An SX point snapped to a unit links to it (node 2 after the one network node) and marks
  // it used; a river unit gives 2043, an ERROR or a WARNING by the setting.
  for (const bool as_error : {true, false}) {
    SetUp();
    nodes_ = {node("N0", 95, 75)};
    units_ = {unit(45, 45, 19)};
    layer("x", {{"Point", {{45, 45}}, "SX,,,0,0,0,0,0"}});
    write("x.kbc", "Read GIS BC == x.mif\n");
    b2::BcReaderCall c = sized_call("x.kbc");
    c.sx_unit_type_error = as_error;
    const char* text43 = " 2043 - 2D SX cell has been assigned to a RIVANTA non-HTBDY unit.\nHeads from 2D SX "
                         "cells can only be assigned to RIVANTA HTBDY units.";
    if (as_error) {
      const std::string text = fatal([&] { b2::kdrdbcf(c); });
      EXPECT_NE(text.find(std::string("ERROR") + text43), std::string::npos) << text;
    } else {
      b2::kdrdbcf(c);
      EXPECT_NE(out_.str().find(std::string("WARNING") + text43), std::string::npos) << out_.str();
    }
    ASSERT_EQ(slots_[b2::kSX].size(), 1u);
    EXPECT_EQ(slots_[b2::kSX][0].node1, 2);
    EXPECT_EQ(units_[0].used, 2);
  }
}

TEST_F(BcLinks, ObliqueLinesRecordWhereTheyCrossTheirCells) {
  b2::BcReaderCall base;
  std::vector<double> a, b, fc, fd;
  auto run = [&](const std::vector<Obj>& objects) {
    layer("o", objects);
    write("o.kbc", "BC Database == db.csv\nRead GIS BC == o.mif\n");
    a = grid(0.0), b = grid(0.0), fc = grid(0.0), fd = grid(0.0);
    b2::BcReaderCall c = sized_call("o.kbc");
    c.oblique_method_1 = true;
    c.fields.nx = kNx;
    c.fields.ny = kNy;
    c.fields.oblique = {a.data(), b.data(), fc.data(), fd.data()};
    b2::kdrdbcf(c);
  };
  // Nearest to the line: the segment (25,25)-(47,68) crosses the centre row of (4,4) 0.488
  // cells before its centre and its centre column 0.955 cells beyond.
  run({{"Pline", {{25, 25}, {47, 68}}, "HT,,Tide,0,0,0,0,0"}});
  EXPECT_NEAR(a[at(3, 3)], 0.0, 1e-9);
  EXPECT_NEAR(a[at(4, 4)], -0.488, 5e-4);
  EXPECT_NEAR(b[at(4, 4)], 0.955, 5e-4);

  // Centre to centre from (3,3) to (7,5): half a cell off at (4,4); an HX line with f = 2
  // marks the faces at both ends of its two-cell runs, the one-cell run at (3,3) not.
  SetUp();
  centre_to_centre_ = true;
  nodes_ = {node("N1", 25, 95), node("N2", 45, 95)};
  run({{"Pline", {{25, 25}, {45, 65}}, "HX,,,2,0,0,0,0"},
       {"Pline", {{25, 25}, {25, 95}}, "CN,,,0,0,0,0,0"},
       {"Pline", {{45, 65}, {45, 95}}, "CN,,,0,0,0,0,0"}});
  EXPECT_NEAR(a[at(4, 4)], -0.5, 1e-9);
  EXPECT_NEAR(b[at(4, 4)], 1.0, 1e-9);
  EXPECT_EQ(fd[at(3, 4)], -100003.0);  // before (4,4)
  EXPECT_EQ(fd[at(5, 4)], -100003.0);  // after (5,4)
  EXPECT_EQ(fd[at(2, 3)], 0.0);        // the single cell (3,3)
  EXPECT_EQ(fd[at(7, 5)], -100003.0);

  // A water-level point is no line; an ST line is no oblique boundary.
  SetUp();
  centre_to_centre_ = false;
  run({{"Point", {{45, 45}}, "HT,,Tide,0,0,0,0,0"}, {"Pline", {{25, 25}, {47, 68}}, "ST,,Tide,0,0,0,0,0"}});
  for (std::size_t q = 0; q < a.size(); ++q) ASSERT_EQ(a[q], 0.0) << q;
}

TEST_F(BcLinks, FixedLinesRepeatABoundaryOrReadAPlot) {
  // Line 1: HT on (2,1)-(2,3) with its own three rows. Line 2 (R) repeats the boundary on
  // cell (2,1) over (5,1)-(5,3) with nothing stepping: its cells share slot 1's table. Line 3
  // (R, blank reference, td 0.5) repeats the boundary on its own start cell (2,2) with td
  // steps. Line 4 (F) reads its rows from a plot file the next line names; the last line is
  // counted by both readers, so the plot line was skipped, not read as a boundary. The QC
  // lines at the end repeat the constants of the first.
  // The plot: a formatted plot file of one curve, three rows; a detail names a curve by what
  // stands before its "#".
  write("plot.p_f", "run title\n" + std::string(75, ' ') + "    1\nHT\n    3\n" +
                        "       0.0       1.0       2.0\n      11.0      21.0      31.0\n");
  const std::string kbc = record("HT", 1, 3, 0, 2, 1, 2, 3) + "       0.0       1.0       2.0\n" +
                          "       5.0       6.0       7.0\n" + record("HTR", 2, 2, 1, 5, 1, 5, 3) +
                          record("HTR", 3, 0, 0, 2, 2, 6, 2, std::string(20, ' ') + "       0.5") +
                          record("HTF", 4, 3, 0, 8, 1, 8, 2, std::string(10, ' ') + "       1.0") +
                          "HT#2                plot.p_f\n" +
                          record("QC", 5, 0, 0, 1, 9, 1, 9, std::string(10, ' ') + "       2.5" +
                                                                std::string(10, ' ') + "       0.7") +
                          record("QCR", 6, 1, 9, 2, 9, 2, 9) +
                          record("QCR", 7, 1, 9, 3, 9, 3, 9, std::string(30, ' ') + "       0.9");
  write("f.kbc", kbc);
  b2::BcReaderCall c = sized_call("f.kbc");
  b2::kdrdbcf(c);
  const auto& ht = slots_[b2::kHT];
  ASSERT_EQ(ht.size(), 3u + 3u + 5u + 2u);
  EXPECT_EQ(ht[0].table.rows, 3);
  for (std::size_t q : {3u, 4u, 5u}) EXPECT_EQ(ht[q].table.rows, -1) << q;
  // (2,2) .. (6,2): the first cell repeats (2,2) with one step of td, the next two.
  EXPECT_EQ(ht[6].id, 20002);
  ASSERT_EQ(ht[6].table.rows, 3);
  EXPECT_NEAR(ht[6].table.t[1], 1.5, 1e-6);
  EXPECT_NEAR(ht[6].table.v1[1], 6.0, 1e-6);
  EXPECT_NEAR(ht[7].table.t[1], 2.0, 1e-6);
  // The plot's values take d = 1.0.
  ASSERT_EQ(ht[11].table.rows, 3);
  EXPECT_NEAR(ht[11].table.v1[2], 31.0 + 1.0, 1e-6);
  EXPECT_EQ(ht[12].table.rows, -12);
  // Repeated QC cells take the first one's d, and its a unless their line gives one.
  const auto& qc = slots_[b2::kQC];
  ASSERT_EQ(qc.size(), 3u);
  for (const b2::BcSlot& q : qc) EXPECT_NEAR(q.d, 2.5, 1e-6);
  EXPECT_NEAR(qc[1].a, 0.7, 1e-6);
  EXPECT_NEAR(qc[2].a, 0.9, 1e-6);
}

TEST_F(BcLinks, FixedHqLinesTakeTheirRowsOrTheirSlope) {
  // Line 1: an HQ over (2,1)-(2,3) with a water surface slope of 0.001 in b and no rows: its
  // cells carry the slope and d (the curve's height, 3.0) for the curve drawn at set-up, and no
  // table. Line 2: an HQ on (5,1) with two rows of its own, flow against level.
  const std::string kbc = record("HQ", 1, 0, 0, 2, 1, 2, 3,
                                 "       1.0       3.0" + std::string(20, ' ') + "     0.001") +
                          record("HQ", 2, 2, 0, 5, 1, 5, 1) + "       0.0      10.0\n       1.0       2.0\n";
  write("f.kbc", kbc);
  b2::BcReaderCall c = sized_call("f.kbc");
  b2::kdrdbcf(c);
  const auto& hq = slots_[b2::kHQ];
  ASSERT_EQ(hq.size(), 4u);
  for (std::size_t q = 0; q < 3; ++q) {
    EXPECT_EQ(hq[q].table.rows, 0) << q;
    EXPECT_NEAR(hq[q].slope, 0.001, 1e-9) << q;
    EXPECT_NEAR(hq[q].d, 3.0, 1e-6) << q;
  }
  ASSERT_EQ(hq[3].table.rows, 2);
  EXPECT_NEAR(hq[3].table.v1[1], 2.0, 1e-6);
  EXPECT_EQ(hq[3].slope, 0);
}

TEST_F(BcLinks, FixedLineFaults) {
  struct Case {
    std::string kbc;
    const char* message;
  } cases[] = {
      {record("HT", 1, 1, 0, 2, 1, 2, 1) + "       0.0\n       1.0\n" + record("HTR", 2, 9, 9, 5, 1, 5, 1),
       "ERROR 2040 - Could not find # 90009 for Repeat # 50001"},
      {record("QCR", 2, 0, 0, 5, 1, 5, 1), "ERROR 2040 - Could not find QC 50001 for Repeat # 50001"},
      {record("HTRF", 2, 0, 0, 5, 1, 5, 1) + "HT#1                plot.p_f\n",
       "ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field format."},
      {record("HSF", 2, 3, 0, 5, 1, 5, 1) + "HS#1                plot.p_f\n",
       "ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field format."},
      // An HQ line with neither rows nor a slope has no curve to go by.
      {record("HQ", 2, 0, 0, 5, 1, 5, 1),
       "ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row."},
  };
  for (const Case& k : cases) {
    SetUp();
    write("f.kbc", k.kbc);
    const std::string text = fatal([&] {
      b2::BcReaderCall c = sized_call("f.kbc");
      b2::kdrdbcf(c);
    });
    EXPECT_NE(text.find(k.message), std::string::npos) << text;
  }
}

TEST_F(BcLinks, PitLevelsMoveWithTheirTablesAndSxCellsAreCleared) {
  // A pit (kind 1) and a node (kind 0), each with flag L, bed 0.5 and one attached table, on
  // ground at 2.0: the cell goes down by 0.5 to 1.5 and the levels follow it; only the pit's
  // table moves with them. The per-cell array is cleared at both SX cells under current
  // defaults and kept under older ones.
  for (const int year : {2030, 2016}) {
    SetUp();
    std::vector<std::vector<real>> tables = {{real(0.5), real(1.5)}, {real(0.5), real(1.5)}};
    auto linked = [](const std::string& id, double u, double v, int kind, int table) {
      b2::BcNode n = node(id, u, v, real(0.5));
      n.connection = "SXL ";
      n.kind = kind;
      n.levels = {real(2.5)};
      n.tables = {table};
      return n;
    };
    nodes_ = {linked("P1", 15, 15, 1, 1), linked("N1", 65, 65, 0, 2)};
    write("p.kbc", "! pits only\n");
    std::vector<real> zc = grid(real(-2)), cleared = grid(real(7));
    std::vector<std::int32_t> code = grid(std::int32_t{1});
    b2::BcReaderCall c = sized_call("p.kbc");
    c.defaults_year = year;
    c.node_tables = &tables;
    c.fields.nx = kNx;
    c.fields.ny = kNy;
    c.fields.zc = zc.data();
    c.fields.code = code.data();
    c.fields.sx_cleared = cleared.data();
    b2::kdrdbcf(c);
    ASSERT_EQ(slots_[b2::kSX].size(), 2u);
    EXPECT_NEAR(-zc[at(2, 2)], 1.5, 1e-6);
    EXPECT_NEAR(nodes_[0].bed, 1.5, 1e-6);
    EXPECT_NEAR(nodes_[0].levels[0], 3.5, 1e-6);
    EXPECT_NEAR(tables[0][0], 1.5, 1e-6);
    EXPECT_NEAR(tables[0][1], 2.5, 1e-6);
    EXPECT_NEAR(nodes_[1].bed, 1.5, 1e-6);
    EXPECT_NEAR(tables[1][1], 1.5, 1e-6);  // a node's table stays
    const real want = year >= 2017 ? real(0) : real(7);
    EXPECT_EQ(cleared[at(2, 2)], want);
    EXPECT_EQ(cleared[at(7, 7)], want);
    EXPECT_EQ(cleared[at(2, 3)], real(7));
  }
}

}  // namespace
}  // namespace kivran::testing
