// Connection lookups, HX vertex links and weights, parameter fields, SX face lowering and
// region cell registration of the boundary readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "boundary_database/bc_connections.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;
constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

class BcConnections : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    geometry_control::domains_2d().reset();
    c.snap_tolerance = 0.5;
    // Nodes 1..9 of the network, then two outside nodes (10, 11).
    for (int n = 1; n <= 9; ++n) {
      std::string node_id = "N";
      node_id += std::to_string(n);
      c.net_ids.push_back(node_id);
      c.net_x.push_back(100.0 * n);
      c.net_y.push_back(-10.0 * n);
    }
    c.ext_ids = {"EXT_A", "EXT_B"};
    c.ext_x = {1.0, 2.0};
    c.ext_y = {3.0, 4.0};
  }
  void cn(double x, double y, int node, real f, int kind = 0) { c.connections.push_back({x, y, kind, node, f, false}); }
  bd::BcReaderContext c;
};

TEST_F(BcConnections, LookupIsStrictAndTakesTheLowerEntryOfTheKind) {
  cn(0.0, 0.5, 1, 1);     // exactly one tolerance away: not found
  cn(10.0, 0.0, 2, 1, 1);  // SC
  cn(0.2, -0.3, 3, 1);
  cn(0.1, 0.1, 4, 1);
  c.set_object({0.0, 10.0}, {0.0, 0.0}, "L");
  int k = 0;
  EXPECT_TRUE(bd::find_connection_at_point(c, 1, 0, k));
  EXPECT_EQ(k, 3);
  EXPECT_TRUE(c.connections[2].used);
  EXPECT_FALSE(c.connections[3].used);
  EXPECT_FALSE(bd::find_connection_at_point(c, 1, 1, k));
  EXPECT_EQ(k, -1);
  EXPECT_TRUE(bd::find_connection_at_point2(c, 2, 1, k));
  EXPECT_EQ(k, 2);
  EXPECT_TRUE(bd::find_connection_at_point(c, 1, 0, k));  // used entries are not skipped
  EXPECT_EQ(k, 3);
}

TEST_F(BcConnections, NodeReferences) {
  EXPECT_EQ(bd::node_id_of(3, c.net_ids, c.ext_ids), core::pad("N3", 36));
  EXPECT_EQ(bd::node_id_of(10, c.net_ids, c.ext_ids), core::pad("EXT_A", 36));
  for (int n : {0, -1, 12}) EXPECT_EQ(bd::node_id_of(n, c.net_ids, c.ext_ids), core::pad("Unidentified", 36));
  EXPECT_EQ(bd::element_ref_of(11, c.ext_x, c.ext_x, 2, 9), 2.0);
  EXPECT_EQ(bd::element_ref_of(4, c.net_x, c.ext_x, 2, 9), 400.0);
  EXPECT_EQ(bd::element_ref_of(12, c.net_x, c.ext_x, 2, 9), 0.0);
}

TEST_F(BcConnections, SingleConnectionWeightMustBeOne) {
  cn(0, 0, 7, real(0.99995));
  cn(5, 0, 8, real(0.9998));
  c.set_object({0.0, 5.0}, {0.0, 0.0}, "L");
  bd::set_vertex_connections(c, 1, 1, -1);
  EXPECT_FALSE(c.error);
  bd::set_vertex_connections(c, 2, 2, -1);
  EXPECT_TRUE(c.error);
  EXPECT_NE(out().find("ERROR 2063 - Single CN connection to 1D Node must have a weighting factor (f) of 1.0."),
            std::string::npos);
  EXPECT_NE(out().find("1D Node ID = N8"), std::string::npos) << out();
  EXPECT_EQ(c.link(2).node2, 8);
  EXPECT_EQ(c.link(2).w2, real(1));
  bd::swap_bc_entries(c, 2);
  EXPECT_EQ(c.link(2).w1, real(1));
  EXPECT_NEAR(c.link(2).w2, 0.9998, kTol);
}

TEST_F(BcConnections, HxLinesInterpolateBetweenTheirConnections) {
  // Two vertices both on node 7.
  cn(0, 0, 7, 1);
  cn(10, 0, 7, 1);
  c.set_object({0, 10}, {0, 0}, "A");
  bool ok = true;
  bd::hx_line_connections(c, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.link(2).node1, 7);
  EXPECT_EQ(c.link(2).node2, 7);

  // Three vertices, node 5 at the start and 9 at the end; the middle a quarter of the way.
  c.connections.clear();
  cn(0, 0, 5, 1);
  cn(40, 40, 9, 1);
  c.set_object({0, 10, 40}, {0, 0, 40}, "B");  // lengths 10 and 50
  bd::hx_line_connections(c, ok);
  EXPECT_EQ(c.link(2).node1, 5);
  EXPECT_EQ(c.link(2).node2, 9);
  EXPECT_NEAR(c.link(2).w1, 1 - 10.0 / 60, kTol);
  EXPECT_NEAR(c.link(2).w2, 10.0 / 60, kTol);

  // Five vertices: nodes 5 (0.6) and 9 (0.4) at the start, 9 alone at the end.
  c.connections.clear();
  cn(0, 0, 5, real(0.6));
  cn(0.1, 0, 9, real(0.4));
  cn(40, 0, 9, 1);
  c.set_object({0, 10, 20, 30, 40}, {0, 0, 0, 0, 0}, "C");
  bd::hx_line_connections(c, ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(c.error) << out();
  EXPECT_EQ(c.link(5).node1, 9);
  for (int m = 2; m <= 4; ++m) {
    const double r = (m - 1) / 4.0;
    EXPECT_EQ(c.link(m).node1, 9);
    EXPECT_EQ(c.link(m).node2, 5);
    EXPECT_NEAR(c.link(m).w1, 0.4 + 0.6 * r, kTol) << m;
    EXPECT_NEAR(c.link(m).w2, 0.6 - 0.6 * r, kTol) << m;
  }
  EXPECT_EQ(out().find("ERROR"), std::string::npos) << out();
}

TEST_F(BcConnections, HxLineFaults) {
  bool ok = true;
  // No connection at the first vertex: one message, nothing else for the line.
  cn(10, 0, 7, 1);
  c.set_object({0, 10}, {0, 0}, "Culvert 1");
  bd::hx_line_connections(c, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(count(out(), "ERROR"), 1);
  EXPECT_NE(out().find("ERROR 2061 - Could not find a CN connection snapped to the end of HX line.  HX Name = Culvert 1"),
            std::string::npos)
      << out();
  EXPECT_FALSE(c.connections[0].used);

  // Three nodes across two stretches of vertices: ERROR 2064; adjacent vertices: none.
  for (int gap : {3, 1}) {
    SCOPED_TRACE(gap);
    out_.str("");
    c.error = false;
    c.connections.clear();
    cn(0, 0, 3, real(0.5));
    cn(0, 0.1, 4, real(0.5));
    cn(10.0 * gap, 0, 3, real(0.5));
    cn(10.0 * gap, 0.1, 6, real(0.5));
    std::vector<double> xs;
    for (int v = 0; v <= gap; ++v) xs.push_back(10.0 * v);
    c.set_object(xs, std::vector<double>(xs.size(), 0.0), "D");
    ok = true;
    bd::hx_line_connections(c, ok);
    EXPECT_EQ(count(out(), "ERROR 2064"), gap == 3 ? 1 : 0) << out();
    EXPECT_EQ(c.error, gap == 3);
    if (gap == 3) {
      EXPECT_NE(out().find("Connected 1D Nodes: N3, N4, N3, N6"), std::string::npos) << out();
    }
  }

  // Weights: 0.5 and 0.6 at one end give two ERROR 2066 for that end.
  out_.str("");
  c.error = false;
  c.connections.clear();
  cn(0, 0, 3, real(0.5));
  cn(0, 0.1, 4, real(0.6));
  cn(10, 0, 3, real(0.5));
  cn(10, 0.1, 4, real(0.5));
  c.set_object({0, 10}, {0, 0}, "E");
  bd::hx_line_connections(c, ok);
  EXPECT_EQ(count(out(), "ERROR 2066 - Weighting factors do not add up to 1.0 at connections to 1D Nodes N3 and N4"), 2)
      << out();

  // Unresolvable pairs: four ERROR 2065 at the four nodes (the far end's pairs swapped, as
  // its first node differs); an SC at the vertex: ERROR 2062.
  out_.str("");
  c.connections.clear();
  cn(0, 0, 1, real(0.5));
  cn(0, 0.1, 2, real(0.5));
  cn(10, 0, 8, real(0.5), 1);
  cn(10, 0.1, 9, real(0.5));
  c.set_object({0, 10}, {0, 0}, "F");
  bd::hx_line_connections(c, ok);
  EXPECT_EQ(count(out(), "ERROR 2065 - Unresolvable connections to 1D Nodes: N1, N2, N9, N8"), 4) << out();
  EXPECT_EQ(count(out(), "ERROR 2062 - SC connection cannot connect to a HX line."), 1);
}

// A CN line reaches a node by either end (the network's before the outside units, numbered
// after them) and connects at its other end with its factor, 1 when below 1e-5; one that
// reaches none is ERROR 2024 at its first vertex; a full layer command ends the run.
TEST_F(BcConnections, CnLinesConnectAtTheirOtherEnd) {
  const bd::SnapPoints nodes{c.net_x, c.net_y}, units{c.ext_x, c.ext_y};
  struct Case {
    std::vector<double> x, y;
    double f;
    int node;
    double cx, cy;
    real cf;
  };
  const std::vector<Case> cases{
      {{200.1, 250, 260}, {-20, 5, 7}, 0.4, 2, 260, 7, real(0.4)},  // first vertex on node 2
      {{50, 300.2}, {6, -30.3}, 0, 3, 50, 6, real(1)},              // last vertex on node 3
      {{8, 2.2}, {9, 3.9}, 1e-6, 11, 8, 9, real(1)},                // last vertex on unit 2
  };
  for (const Case& k : cases) {
    bd::BcConnection e;
    ASSERT_TRUE(bd::cn_line_connection(k.x, k.y, nodes, units, c.snap_tolerance, "L", k.f, e)) << k.node;
    EXPECT_EQ(e.node, k.node);
    EXPECT_EQ(e.kind, 0);
    EXPECT_EQ(e.x, k.cx);
    EXPECT_EQ(e.y, k.cy);
    EXPECT_EQ(e.f, k.cf);
  }
  bd::BcConnection e;
  EXPECT_FALSE(bd::cn_line_connection(std::vector<double>{40, 45}, std::vector<double>{1, 2}, nodes, units,
                                      c.snap_tolerance, "Lost", 1, e));
  EXPECT_NE(out().find("ERROR 2024 - Could not find a 1D node snapped to CN line."), std::string::npos) << out();
  EXPECT_NE(out().find("CN Name = Lost"), std::string::npos) << out();
  bd::check_connection_room(2, 3);
  const std::string text = fatal_console_text(out_, [] { bd::check_connection_room(3, 3); });
  EXPECT_NE(text.find("ERROR 2023 - Exceeded maximum allowable connection (CN and SC) objects in a single 2d_bc "
                      "layer."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Maximum allowed = 3"), std::string::npos) << text;
}

// Adjacent vertices reaching three nodes: each end's own pair is what must add up to 1,
// never weights of an earlier stretch.
TEST_F(BcConnections, AdjacentThreeNodeEndsAreCheckedOnTheirOwnPairs) {
  for (real q2 : {real(0.5), real(0.7)}) {
    out_.str("");
    c.error = false;
    c.connections.clear();
    cn(0, 0, 3, real(0.5));
    cn(0, 0.1, 4, real(0.5));
    cn(10, 0, 3, real(0.5));
    cn(10, 0.1, 6, q2);
    c.set_object({0, 10}, {0, 0}, "G");
    bool ok = true;
    bd::hx_line_connections(c, ok);
    const bool bad = q2 != real(0.5);
    EXPECT_EQ(c.error, bad) << out();
    EXPECT_EQ(count(out(), "ERROR 2066"), bad ? 2 : 0) << out();
    EXPECT_EQ(count(out(), "ERROR 2064"), 0);
  }
}

TEST_F(BcConnections, ParameterFields) {
  struct Case {
    const char* field;
    double expected;
    bool given;
  };
  for (const Case& k : std::vector<Case>{{"          ", 1.0, false}, {"       2.5", 2.5, true}, {"25        ", 25.0, true},
                                         {"  1.5E2   ", 150.0, true}, {" 1 2      ", 12.0, true}}) {
    real v = -1;
    bool given = !k.given;
    bd::read_bc_parameter(c, k.field, v, real(1), given);
    EXPECT_NEAR(v, k.expected, kTol) << k.field;
    EXPECT_EQ(given, k.given) << k.field;
  }
  real v = 0;
  bool given = false;
  const std::string text = fatal_console_text(out_, [&] { bd::read_bc_parameter(c, "   abc    ", v, real(0), given); });
  EXPECT_NE(text.find("ERROR 2058 - Reading BC parameter value: abc"), std::string::npos) << text;
}

// SX cells and the faces and corners between them, on a 12 x 14 stored grid.
class SxLowering : public BcConnections {
 protected:
  void SetUp() override {
    BcConnections::SetUp();
    geometry_control::domain_2d().set_grid(0, 0, 0, 1, 8, 10);
    g.nrow = 12;
    g.ncol = 14;
    zu.assign(12 * 14, real(-5));  // elevation 5
    zv = zu;
    zh = zu;
    g.zu = zu.data(), g.zv = zv.data(), g.zh = zh.data();
    s.cell_wet_dry = real(0.002);
    s.side_wet_dry = real(0.001);
  }
  // Stored (i, j) of every Zpt that moved, as "ZV(i,j)".
  std::vector<std::string> moved() const {
    std::vector<std::string> r;
    for (int j = 1; j <= 14; ++j)
      for (int i = 1; i <= 12; ++i) {
        const std::size_t k = static_cast<std::size_t>(i - 1 + (j - 1) * 12);
        std::string at = "(";
        at += std::to_string(i);
        at += ',';
        at += std::to_string(j);
        at += ')';
        if (zv[k] != real(-5)) r.push_back("ZV" + at);
        if (zu[k] != real(-5)) r.push_back("ZU" + at);
        if (zh[k] != real(-5)) r.push_back("ZH" + at);
      }
    std::sort(r.begin(), r.end());
    return r;
  }
  std::vector<real> zu, zv, zh;
  bd::SxZptGrids g;
  bd::SxLoweringSettings s;
};

TEST_F(SxLowering, BlocksLowerOnlyTheirSharedFacesAndCorners) {
  struct Case {
    const char* name;
    std::vector<int> i, j;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"2x1", {5, 6}, {7, 7}, {"ZV(7,9)"}},
      {"2x2", {5, 6, 5, 6}, {7, 7, 8, 8}, {"ZH(7,9)", "ZU(7,9)", "ZU(8,9)", "ZV(7,10)", "ZV(7,9)"}},
      {"diagonal", {5, 6}, {7, 8}, {"ZH(7,9)"}},
      {"other diagonal", {6, 5}, {7, 8}, {}},
      {"single", {5}, {7}, {}},
      {"none", {}, {}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    // The caller learns whether the bed moved.
    EXPECT_EQ(bd::lower_sx_zpts(1, 0, k.i, k.j, real(4.0), g, s), !k.expected.empty());
    EXPECT_EQ(moved(), k.expected);
  }
  // The 2x1 face went to bed - D: elevation 3.999, an amount of 1.001, a WARNING.
  SetUp();
  bd::lower_sx_zpts(1, 0, {5, 6}, {7, 7}, real(4.0), g, s);
  EXPECT_NEAR(zv[static_cast<std::size_t>(6 + 8 * 12)], -3.999, 1e-5);
  EXPECT_NE(out().find("WARNING 2118 - Lowered SX ZV Zpt by 1.00m to 1D node bed level."), std::string::npos) << out();
}

TEST_F(SxLowering, ReportsByThresholdAndUnit) {
  struct Case {
    double bed;
    real threshold;
    const char* unit;
    const char* expected;  // empty: no message
  };
  // Face at elevation 5, D = 0.001: bed 5.001 leaves it; 4.801 lowers by 0.2; 4.501 by 0.5.
  const std::vector<Case> cases = {
      {5.001, real(0.3), "m   ", ""},
      {4.801, real(0.3), "m   ", "CHECK 2118 - Lowered SX ZV Zpt by 0.20m to 1D node bed level."},
      {4.501, real(0.3), "m   ", "WARNING 2118 - Lowered SX ZV Zpt by 0.50m to 1D node bed level."},
      {4.501, real(1.0), "ft  ", "CHECK 2118 - Lowered SX ZV Zpt by 0.50ft to 1D node bed level."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bed);
    SetUp();
    s.report_threshold = k.threshold;
    s.unit_label = k.unit;
    bd::lower_sx_zpts(1, 0, {5, 6}, {7, 7}, static_cast<real>(k.bed), g, s);
    if (*k.expected == '\0') {
      EXPECT_TRUE(moved().empty());
      EXPECT_EQ(out().find("2118"), std::string::npos) << out();
    } else {
      EXPECT_NE(out().find(k.expected), std::string::npos) << out();
    }
  }
}

class Regions : public BcConnections {
 protected:
  void SetUp() override {
    BcConnections::SetUp();
    geometry_control::domain_2d().set_grid(0, 0, 0, 1, 8, 10);
    t.size(3, 4, 12, 14, 3);
  }
  bd::RegionObject rf(const std::string& name, real f1 = 1, real f2 = 1) {
    bd::RegionObject o;
    o.name = name;
    o.gauge = true;
    o.values = {f1, f2, 0, 0};
    return o;
  }
  bd::RegionTables t;
  bool err = false;
};

TEST_F(Regions, GaugesShareOrOverlapByTheSwitch) {
  bd::assign_gauge_to_cells(1, 1, rf("G1", 2, 3), t, err);
  bd::assign_gauge_to_cells(2, 1, rf("G1", 2, 3), t, err);
  EXPECT_EQ(t.nreg, 1);
  EXPECT_EQ(t.cell_count[0], 2);
  EXPECT_EQ(t.cell_i[0][1], 4);
  EXPECT_EQ(t.cell_i[0][3], -1);  // kind marker in the last column
  EXPECT_EQ(t.factor(3, 3, 1), real(6));
  bd::assign_gauge_to_cells(2, 1, rf("G2"), t, err);  // one gauge per cell: both take slot 1
  EXPECT_TRUE(err);
  EXPECT_NE(out().find("ERROR 2070 - More than one rainfall gauge applied to 2D cell."), std::string::npos);

  SetUp();
  t.size(3, 4, 12, 14, 3);
  t.one_gauge_per_cell = false;
  err = false;
  bd::assign_gauge_to_cells(2, 1, rf("G1"), t, err);
  bd::assign_gauge_to_cells(2, 1, rf("G2"), t, err);
  EXPECT_FALSE(err);
  bd::assign_gauge_to_cells(2, 1, rf("G2"), t, err);
  EXPECT_TRUE(err);
  EXPECT_NE(out().find("ERROR 2070 - Same rainfall gauge applied to 2D cell more than once."), std::string::npos);
  EXPECT_NE(out().find("Rainfall Gauge = G2"), std::string::npos) << out();
}

TEST_F(Regions, KeysKindsAndTriggers) {
  bd::RegionObject a;
  a.name = "C1";
  a.compare_values = true;
  a.values = {10, 1, 0, 0};
  bd::assign_gauge_to_cells(1, 1, a, t, err);
  a.values[0] = 11;
  bd::assign_gauge_to_cells(1, 2, a, t, err);
  EXPECT_EQ(t.nreg, 2);  // a different Catchment_Area is another region
  bd::RegionObject p;
  p.name = "P";
  p.trigger = true;
  struct Case {
    const char* type;
    int code;
  };
  for (const Case& k : std::vector<Case>{{"Q_outlet", 30}, {"ponded h_", 10}, {"volume", 0}}) {
    SetUp();
    err = false;
    p.trigger_type = k.type;
    bd::assign_gauge_to_cells(1, 1, p, t, err);
    EXPECT_EQ(t.triggers[0].type_code, k.code) << k.type;
    EXPECT_EQ(err, k.code == 0);
    EXPECT_EQ(t.cell_i[0][3], -94);
  }
  EXPECT_NE(out().find("ERROR 2362 - Could not recognise PO type in SA PO or Trigger attribute."), std::string::npos);
}

// A full entry table or a full cell list is refused with a message, never written past.
TEST_F(Regions, FullTablesAreErrors) {
  bd::RegionObject o;
  for (const char* n : {"A", "B", "C"}) {
    o.name = n;
    bd::assign_gauge_to_cells(1, 1, o, t, err);
  }
  EXPECT_FALSE(err);
  o.name = "D";
  bd::assign_gauge_to_cells(1, 1, o, t, err);
  EXPECT_TRUE(err);
  EXPECT_EQ(t.nreg, 3);
  err = false;
  o.name = "A";
  bd::assign_gauge_to_cells(1, 2, o, t, err);
  bd::assign_gauge_to_cells(1, 3, o, t, err);
  EXPECT_FALSE(err);
  bd::assign_gauge_to_cells(1, 4, o, t, err);  // 3 cells fill a list of 4 with its marker
  EXPECT_TRUE(err);
  EXPECT_EQ(t.cell_count[0], 3);
  EXPECT_EQ(t.cell_i[0][3], 0);  // the marker survives
  EXPECT_EQ(count(out(), "ERROR 2055"), 2);
}

// An SX cell against its node's bed, as either mesh meets it: at or below the bed it reaches
// it; above, flag Z lowers it by less than the limit, and at the limit or without the flag it
// stays above.
TEST(SxCellReach, ReachesLowersOrStaysAbove) {
  struct Case {
    double zc, wet_dry, bed;
    bool may_lower;
    double limit;
    bd::SxReach reach;
    double by;
  } cases[] = {
      {9.9, 0.1, 10.0, false, 1.0, bd::SxReach::kReached, 0},  // top exactly at the bed
      {9.0, 0.1, 10.0, true, 1.0, bd::SxReach::kReached, 0},
      {10.4, 0.1, 10.0, true, 1.0, bd::SxReach::kLowered, 0.5},
      {10.4, 0.1, 10.0, false, 1.0, bd::SxReach::kAbove, 0.5},
      {10.9, 0.1, 10.0, true, 1.0, bd::SxReach::kAbove, 1.0},  // a lowering of the limit itself is refused
  };
  for (const Case& k : cases) {
    const bd::SxCellReach r = bd::sx_cell_reach(k.zc, k.wet_dry, k.bed, k.may_lower, k.limit);
    EXPECT_EQ(r.reach, k.reach) << k.zc;
    if (k.reach != bd::SxReach::kReached) EXPECT_NEAR(r.by, k.by, 1e-12) << k.zc;
  }
}

}  // namespace
}  // namespace kivran::testing
