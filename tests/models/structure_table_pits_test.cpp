// The table of 1D structures, pits: a 20 m by 20 m basin of 5 m cells, flat at 10.0 m, fed
// 0.2 m3/s over its whole area (an SA inflow), drains through one pit at the middle of a cell
// into a 0.6 m pipe (30 m, inverts 9.0 to 8.8) that runs free to an outfall held at 7.0 m.
// Once steady the pit passes the inflow at the depth its inlet formula gives; every pit
// inlet kind, on every scheme that takes a 1D network (the pit linked to its cell by SX),
// both precisions.
//
// By hand, with h the depth over the pit's inlet level (its node's bed: the cell's ground plus
// the 0.002 m wet/dry depth) and dH the head across the pit (to the node below, not below the
// inlet level):
// - C pit (0.6 m): a pipe inlet, unsubmerged (A): Q = 0.48 K0 0.5^0.05 x^1.9, x = h / D,
//   K0 = D^2.5 sqrt(g) (a pit channel is short: its slope is taken as 0);
// - R pit (1.0 m wide, 0.5 m high): a box inlet, unsubmerged (A), with the pit's width
//   contraction 0.9: Q = 0.6666 0.9 h B sqrt(2 g h / 3);
// - W pit (1.0 m wide, its coefficient blank): the original weir with the coefficient of its
//   weir factor 1: V = sqrt(0.288 g h) over its area B h;
// - Q pit, its curve (0, 0), (0.075, 0.2), (0.3, 0.6) in the pit inlet database, drowned by
//   nothing: x = dH + c when c = a b / 2 <= dH, else sqrt(2 dH a b), a and b the width and depth
//   of the pipe that leaves the pit's node (0.6 and 0.6); Q = curve(x), regime N.
// - the inlet and outlet pits of a virtual pipe network (VPI, VPO) beside the Q pit, on the
//   grid solver and the quadtree, whose libraries move the water: the inlet takes its curve's
//   flow at the depth of its cell's water over the cell's ground, and the outlet gives that
//   back to its cell; the Q pit still drains the inflow. The classic scheme carries no
//   virtual pipe and refuses both pits where it reads them (ERROR 1600).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_table.h"

namespace kivran::testing::structure_table {
namespace {

// A channel from the pit's node at (7.5, 7.5) to the outfall at (37.5, 7.5).
Channel from_the_pit(Channel c, double width) {
  c.x1 = 7.5;
  c.y1 = 7.5;
  c.x2 = 37.5;
  c.y2 = 7.5;
  c.width = width;
  return c;
}

Model basin(const Row& pit) {
  Model m;
  m.channels = {from_the_pit(channel_of("P1", "C", 30, 0.013, 9.0, 8.8), 0.6)};
  m.pits = {{"Point 7.5 7.5", pit}};
  m.bcs = {{"Point 37.5 7.5", {"HT", "", "tail", ""}}};
  m.inflow = 0.2;
  m.tail = 7.0;
  m.ground = 10.0;
  m.kbc = "BC Database == ..\\bc_dbase\\bc_dbase.csv\nRead GIS SA == ..\\gis\\2d_sa.mif\n";
  m.files["gis/2d_sa.mif"] = mif({"Name Char(100)"}, {{"Region 1\n  5\n0.5 0.5\n19.5 0.5\n19.5 19.5\n0.5 19.5\n0.5 0.5", {}}});
  m.files["gis/2d_sa.mid"] = "\"inflow\"\n";
  m.files["tables/grate.csv"] = "Depth,Q\n0,0\n0.075,0.2\n0.3,0.6\n";
  m.files["tables/pit_inlets.csv"] =
      "Name,Source,Column 1,Column 2,Flow Area,Entry Width,Add Col 1,Mult Col 2,Add Col 2\n"
      "Grate,grate.csv,Depth,Q,0.25,0.9\n";
  m.jcf.push_back("Pit Inlet Database == ..\\tables\\pit_inlets.csv");
  return m;
}

Row pit(const std::string& type, double height, double width, const std::string& inlet = "") {
  return {"PIT1", type, 0, inlet, 0.0, height, width, "", 0, 0.0, 0};
}

double grate(double x) {
  if (x <= 0.075) return 0.2 * x / 0.075;
  return 0.2 + (std::min(x, 0.3) - 0.075) * 0.4 / 0.225;
}

// The pit's flow (or velocity) by hand at the run's depth over its inlet, within
// flow_tolerance; the pipe passes what the pit takes.
// The basin starts at about its steady depth `depth` over the pit and runs for an hour and a
// half, by when its flow across the basin to the pit has settled.
Case pit_case(const std::string& name, const Row& attributes, double depth, const std::string& regime,
              std::function<double(double depth, double head)> f, bool velocity = false) {
  Case c{name, basin(attributes), {"P1", "PIT1"}, {{"PIT1", regime}}, {}, nullptr};
  c.model.initial_level = 10.002 + depth;
  c.model.end_hours = 1.5;
  c.by_hand = [f, velocity](const StructureRun& r) {
    const double bed = r.node_bed.at("PIT1.1");
    const auto by_hand = [&](double h1, double h2) { return f(h1 - bed, h1 - std::max(h2, bed)); };
    const double h1 = r.level("PIT1.1"), h2 = r.level("P1.1");
    const double run = velocity ? r.velocity("PIT1") : r.model_inflow;
    return std::vector<Expect>{{velocity ? "the pit's velocity" : "the pit's flow", by_hand(h1, h2), run,
                                flow_tolerance(by_hand, h1, h2)},
                               {"the pit's flow", r.model_inflow, r.flow("PIT1"), 0.001},
                               {"the pipe's flow", r.model_inflow, r.flow("P1"), 0.001}};
  };
  return c;
}

// The Q pit's basin with virtual pipe network 1: its inlet pit in the cell at (12.5, 12.5), its
// outlet pit in the cell at (17.5, 2.5).
Model with_virtual_pipe() {
  Model m = basin(pit("Q", 0, 0, "Grate"));
  m.pits.push_back({"Point 12.5 12.5", {"VPI1", "VPI", 1, "Grate", 0.0, 0.0, 0.0, "", 0, 0.0, 1}});
  m.pits.push_back({"Point 17.5 2.5", {"VPO1", "VPO", 1, "", 0.0, 0.0, 0.0, "", 0, 0.0, 1}});
  m.initial_level = 10.01;
  m.end_hours = 1.5;
  return m;
}

// The inlet's flow by hand at its cell's depth (its node's level less the ground), within
// flow_tolerance; the outlet's the same flow back; the Q pit's pipe the inflow. The Q pit's
// own flow, sampled at a record, stands within 0.0025 m3/s of it: on the grid solver its draw
// cycles by up to two units of its printed digit about the pipe's steady flow (the explicit
// draw of the pits, see QPitCurveSmallCells).
Case virtual_pipe_case() {
  Case c{"VirtualPipeInletOutlet", with_virtual_pipe(), {"P1", "PIT1", "VPI1", "VPO1"}, {}, {}, nullptr};
  c.schemes = {Scheme::grid, Scheme::qt};
  c.by_hand = [](const StructureRun& r) {
    const Formula f = [](double h1, double) { return grate(std::max(h1 - 10.0, 0.0)); };
    const double h = r.level("VPI1.1");
    return std::vector<Expect>{{"the inlet's flow", f(h, 0), r.flow("VPI1"), flow_tolerance(f, h, 0)},
                               {"the outlet's flow", -r.flow("VPI1"), r.flow("VPO1"), 0.001},
                               {"the Q pit's flow", r.model_inflow, r.flow("PIT1"), 0.0025},
                               {"the pipe's flow", r.model_inflow, r.flow("P1"), 0.001}};
  };
  return c;
}

Case small_cells_case(const std::string& name, double cell) {
  // The same pit in a basin of smaller cells (3 m, 2 m). The cell's level moves only once an
  // exchange, so a pit taking its table's flow at the level before it overshoots once
  // k = T dQ/dh / A passes about 2 (T the exchange, A the cell's plan area; at the steady head
  // of 0.0078 m dQ/dh is 10.7 m2/s: k = 1.19 and 2.67 on the classic 1 s step at 3 and 2 m,
  // 4.2 to 5.9 on the grid solver's and the quadtree's exchanges of 2 to 4 s), and its flow
  // cycled between 0 and twice the inflow. Its draw is relaxed over the exchange towards the
  // flow that reached the cell over the last one, never more than that and the water over
  // the inlet (at 2 m the table's flow alone emptied the cell below its ground and the draw
  // cycled every 6 s): every flow it records in the last half hour stands within 1 % of the
  // inflow (0.002 m3/s, its printed digit and one more).
  Case small = pit_case(name, pit("Q", 0, 0, "Grate"), 0.008, "N", [](double, double dh) {
    const double a = 0.6, b = 0.6, c = a * b / 2;
    return grate(dh >= c ? dh + c : std::sqrt(2 * dh * a * b));
  });
  small.model.cell_size = cell;
  const auto at_heads = small.by_hand;
  small.by_hand = [at_heads](const StructureRun& r) {
    std::vector<Expect> e = at_heads(r);
    std::size_t sampled = 0;
    for (std::size_t k = 0; k < r.q.rows.size(); ++k) {
      if (r.q.value("Time (h)", k) < 1.0 - 1e-6) continue;
      ++sampled;
      e.push_back({"the pit's flow at " + r.q.cell("Time (h)", k) + " h", r.model_inflow, r.q.value("Q PIT1", k),
                   0.01 * r.model_inflow});
    }
    e.push_back({"records sampled in the last half hour", 1, sampled > 5 ? 1.0 : 0.0, 0});
    return e;
  };
  return small;
}

// The 2 m row on a two-level quadtree mesh: 4 m base cells, and 2 m cells over the 8 m by 8 m
// about the pit (its SX cell one of them, 4 m2 where a base cell is 16 m2: taken as 16 m2, the
// draw cycled between 0.10 and 0.23 m3/s). Its draw holds within 0.25 % of the inflow, and the
// cell's level answers that over three exchanges by 0.4 mm (10.0096 to 10.0100 m); a record's
// head is a sample of that band, over which the curve (10.7 m2/s) moves 0.0043 m3/s, added to
// the tolerance of the flow by hand at the recorded head.
Case refined_cells_case() {
  Case c = small_cells_case("QPitCurveRefinedCells", 4.0);
  c.schemes = {Scheme::qt};
  const auto at_heads = c.by_hand;
  c.by_hand = [at_heads](const StructureRun& r) {
    std::vector<Expect> e = at_heads(r);
    e.front().tolerance += 10.7 * 0.0004;
    return e;
  };
  c.model.files["model/s.qcf"] =
      "! Two levels: 4 m cells, and 2 m cells about the pit.\nBase Cell Size == 4\nOrientation Angle == 0\n"
      "Model Origin and Extent == AUTO\nQuadtree Mesh Processing Method == FAST\n"
      "Read GIS Nesting == ..\\gis\\qt_nesting_R.mif\n";
  c.model.files["gis/qt_nesting_R.mif"] = mif({"Level Integer"}, {{"Region 1\n  5\n0 0\n20 0\n20 20\n0 20\n0 0", {}},
                                                                   {"Region 1\n  5\n4 4\n12 4\n12 12\n4 12\n4 4", {}}});
  c.model.files["gis/qt_nesting_R.mid"] = "1\n2\n";
  return c;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> v = [] {
    std::vector<Case> v;
    v.push_back(pit_case("CPitInlet", pit("C", 0, 0.6), 0.41, "A", [](double h, double) {
      const double D = 0.6, x = h / D;
      return 0.48 * std::pow(D, 2.5) * std::sqrt(g) * std::pow(0.5, 0.05) * std::pow(x, 1.9);
    }));
    v.push_back(pit_case("RPitInlet", pit("R", 0.5, 1.0), 0.26, "A",
                         [](double h, double) { return 0.6666 * 0.9 * h * 1.0 * std::sqrt(2 * g * h / 3); }));
    v.push_back(pit_case(
        "WPitWeir", pit("W", 0, 1.0), 0.24, "", [](double h, double) { return std::sqrt(0.288 * 1.0 * g * h); }, true));
    v.push_back(pit_case("QPitCurve", pit("Q", 0, 0, "Grate"), 0.008, "N", [](double, double dh) {
      const double a = 0.6, b = 0.6, c = a * b / 2;
      return grate(dh >= c ? dh + c : std::sqrt(2 * dh * a * b));
    }));
    {
      // The same Q pit with its curve named from the database read under its other command,
      // the depth-discharge database: the same curve, the same flow.
      Case c = pit_case("QPitDepthDischargeDatabase", pit("Q", 0, 0, "Grate"), 0.008, "N", [](double, double dh) {
        const double a = 0.6, b = 0.6, c = a * b / 2;
        return grate(dh >= c ? dh + c : std::sqrt(2 * dh * a * b));
      });
      c.model.jcf = {"Depth Discharge Database == ..\\tables\\pit_inlets.csv"};
      v.push_back(c);
    }
    {
      // The Q pit from a dry basin (the inflow ramped in over 3 minutes, two hours run): the
      // same steady depth over its inlet, 0.0078 m, as from the wet start.
      Case c = pit_case("QPitCurveDryStart", pit("Q", 0, 0, "Grate"), 0.008, "N", [](double, double dh) {
        const double a = 0.6, b = 0.6, c = a * b / 2;
        return grate(dh >= c ? dh + c : std::sqrt(2 * dh * a * b));
      });
      c.model.initial_level = -99999;
      c.model.end_hours = 2.0;
      v.push_back(c);
    }
    {
      // The Q pit with no pipe leaving its node (a 1 m weir, crest 9.0, takes the water on to
      // the outfall), from a dry basin: its table's head is its depth over its inlet, so the
      // steady pit stands at the curve's own depth for 0.2 m3/s, 0.075 m, on every scheme
      // (free outfall: the drowning factor sqrt(1 - r^20), r = (h - dH) / h, is 1).
      Case c = pit_case("QPitCurveOwnDepthDryStart", pit("Q", 0, 0, "Grate"), 0.075, "N", [](double h, double dh) {
        const double r = h > 0 ? (h - dh) / h : 0.0;
        return grate(h) * std::sqrt(std::max(1 - std::pow(r, 20), 0.0));
      });
      c.model.channels = {from_the_pit(channel_of("P1", "W", 0, 1.0, 9.0, 9.0), 1.0)};
      c.model.files["tables/xs_weir.csv"] = "X,Z\n0,12\n0,9\n1,9\n1,12\n";
      c.model.table_links.push_back(
          {"Line 22.5 2.5 22.5 12.5", {"..\\tables\\xs_weir.csv", "XZ", "", "", "", "", "", "", "", 0.0, 0.0, 0.0}});
      c.model.initial_level = -99999;
      c.model.end_hours = 2.0;
      c.by_hand = [at_heads = c.by_hand](const StructureRun& r) {
        std::vector<Expect> e = at_heads(r);
        e.push_back({"the pit's depth over its inlet", 0.075, r.level("PIT1.1") - r.node_bed.at("PIT1.1"), 0.0002});
        return e;
      };
      v.push_back(c);
    }
    v.push_back(small_cells_case("QPitCurveSmallCells", 3.0));
    v.push_back(small_cells_case("QPitCurve2mCells", 2.0));
    v.push_back(refined_cells_case());
    v.push_back(virtual_pipe_case());
    return v;
  }();
  return v;
}

KIVRAN_STRUCTURE_TABLE(PitTable, DrainsTheBasinOnItsInletFormula, cases);

// The first draw of a depth-discharge pit takes what stands over its inlet in its cells: the
// cells' plan area times that depth, over the exchange. Three Q pits in a still pond 0.01 m
// over their inlets (no inflow), on a three-level mesh: 2 m base cells, 1 m cells over 10 to
// 16 m and 0.5 m cells over 12 to 14 m; PIT1 on a 2 m cell, PIT2 on a 1 m cell and PIT3 on
// 0.5 m cells (two of them: its inlet of 0.9 m spans a second), each draining by its own
// 0.6 m pipe to an outfall held at 7 m. Their curves would take 0.22 m3/s at that head, more
// than their cells hold, so each first draw is 0.01 m times its cells' plan area over the same
// exchange: PIT1 (4 m2) draws 4 times and PIT3 (0.5 m2) half what PIT2 (1 m2) draws; a cell's
// size in place of its area gave 2 m2 and 1 m2, twice and once PIT2's draw. The 2D account
// closes over the pits' draws, and the 1D account books as taken in what the 2D one gave up.
TEST(PitTableFirstDraw, IsBoundedByThePlanAreaOfThePitsCell) {
  Model m = basin(pit("Q", 0, 0, "Grate"));
  m.cell_size = 2.0;
  m.inflow = 0;
  m.end_hours = 0.005;
  m.initial_level = 10.002 + 0.01;
  m.channels.clear();
  m.pits.clear();
  m.bcs.clear();
  const struct {
    const char* id;
    double x, y;
  } pits[] = {{"1", 5, 5}, {"2", 10.5, 15.5}, {"3", 12.25, 12.25}};
  for (const auto& q : pits) {
    Channel c = channel_of(std::string("P") + q.id, "C", 30, 0.013, 9.0, 8.8);
    c.x1 = q.x, c.y1 = q.y, c.x2 = 37.5, c.y2 = q.y;
    c.width = 0.6;
    m.channels.push_back(c);
    Row r = pit("Q", 0, 0, "Grate");
    r[0] = std::string("PIT") + q.id;
    m.pits.push_back({"Point " + std::to_string(q.x) + " " + std::to_string(q.y), r});
    m.bcs.push_back({"Point 37.5 " + std::to_string(q.y), {"HT", "", "tail", ""}});
  }
  m.files["model/s.qcf"] =
      "! Three levels: 2 m cells, 1 m cells over 10 to 16 m and 0.5 m cells over 12 to 14 m.\n"
      "Base Cell Size == 2\nOrientation Angle == 0\nModel Origin and Extent == AUTO\n"
      "Quadtree Mesh Processing Method == FAST\nRead GIS Nesting == ..\\gis\\qt_nesting_R.mif\n";
  m.files["gis/qt_nesting_R.mif"] = mif({"Level Integer"}, {{"Region 1\n  5\n0 0\n20 0\n20 20\n0 20\n0 0", {}},
                                                             {"Region 1\n  5\n10 10\n16 10\n16 16\n10 16\n10 10", {}},
                                                             {"Region 1\n  5\n12 12\n14 12\n14 14\n12 14\n12 12", {}}});
  m.files["gis/qt_nesting_R.mid"] = "1\n2\n3\n";
  m.files["model/qt.kcf"] = read_text(data_dir() / "structure_table" / "model" / "qt.kcf") +
                            "Time Series Output Interval == 1\nMass Balance Output == ON\n"
                            "Mass Balance Output Interval == 1\n";
  const StructureRun r = run_case(m, Scheme::qt);
  ASSERT_TRUE(ran_clean(r.run));
  // The first record at which the pits draw.
  std::size_t first = 0;
  while (first < r.q.rows.size() && !(r.q.value("Q PIT2", first) > 0)) ++first;
  ASSERT_LT(first, r.q.rows.size());
  const double reference = r.q.value("Q PIT2", first);
  EXPECT_GT(reference, 0.01);
  // The flows are printed to 0.001 m3/s.
  EXPECT_NEAR(r.q.value("Q PIT1", first), 4.0 * reference, 0.0025) << "the 2 m cell";
  EXPECT_NEAR(r.q.value("Q PIT3", first), 0.5 * reference, 0.001) << "the 0.5 m cells";
  const auto mb = csv_columns(r.run.lines("model/results/qt_MB_VELIX.csv"));
  ASSERT_EQ(mb.count("V Err"), 1u);
  EXPECT_LT(std::fabs(sum_of(mb.at("V Err"))), 1e-4) << "the 2D account";
  // The 1D account takes in what the 2D one gives up through the pits.
  const auto one_d = csv_columns(r.run.lines("model/results/qt_MB1D.csv"));
  ASSERT_EQ(one_d.count("SX2D V In"), 1u);
  const double given = sum_of(mb.at("Jo SX V Out"));
  EXPECT_GT(given, 0.1);
  EXPECT_NEAR(sum_of(one_d.at("SX2D V In")), given, 1e-4 * given);
}

TEST(PitTableVirtualPipe, IsRefusedByTheClassicScheme) {
  const StructureRun r = run_case(with_virtual_pipe(), Scheme::classic);
  EXPECT_EQ(r.run.status, 1) << r.run.console;
  for (const char* line : {"ERROR 1600 - Virtual Pipe Inlet (VPI) Pit \"VPI1\" will not flow. Not supported "
                           "(yet) by Classic Solver.",
                           "ERROR 1600 - Virtual Pipe Outlet (VPO) Pit \"VPO1\" will not flow. Not supported "
                           "(yet) by Classic Solver."})
    EXPECT_NE(r.run.console.find(line), std::string::npos) << line << "\n" << r.run.console;
  EXPECT_TRUE(line_starting(r.run.console_lines(), "Run Finished").empty());
}

// The Q pit at the end of a strip one cell wide (100 m by 5 m, flat at 10.0 m, n 0.035): the
// 0.2 m3/s enters at the strip's far cell and runs 95 m as a sheet (0.04 m2/s) to the pit's
// cell, where it drops to the pit's 10 mm. By hand, the flow passes critical depth
// (q2/g)^(1/3) = 0.0546 m at the pit cell's face, and behind it the depth rises by the
// gradually varied flow equation of a flat bed, dh/dx = Sf / (1 - Fr2), Sf = n2 q2 / h^(10/3)
// (integrated here). Both schemes stand above it next to the pit, where one 5 m cell holds
// the whole draw-down to the face: 10.105 m on the grid solver and 10.114 m on the classic
// scheme, against 10.095 m by hand at the cell's centre (the classic scheme's face into the
// pit's cell carries the sheet at a greater depth); from the third cell on both follow it
// within 1 cm, closer upstream. The quadtree makes no mesh one cell wide (ERROR 2849).
double sheet_level_by_hand(double x) {
  const double q = 0.04, n = 0.035, face = 5.0, step = 0.001;
  auto slope = [&](double h) { return n * n * q * q / std::pow(h, 10.0 / 3) / (1 - q * q / (g * h * h * h)); };
  double h = std::cbrt(q * q / g) * 1.0001;
  for (double at = face; at < x; at += step) {
    const double k1 = slope(h), k2 = slope(h + step / 2 * k1), k3 = slope(h + step / 2 * k2), k4 = slope(h + step * k3);
    h += step / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
  }
  return 10.0 + h;
}

TEST(PitTableSheet, StandsOnTheBackwaterOfItsCriticalDepthAtThePit) {
  Model m = basin(pit("Q", 0, 0, "Grate"));
  m.pits[0].geometry = "Point 2.5 2.5";
  m.channels[0].x1 = 2.5, m.channels[0].y1 = 2.5, m.channels[0].x2 = 32.5, m.channels[0].y2 = 2.5;
  m.bcs[0].geometry = "Point 32.5 2.5";
  m.end_hours = 2.0;
  m.files["model/s.kgc"] =
      "Origin == 0 0\nOrientation == 1 0\nCell Size == 5\nGrid Size (X,Y) == 100, 5\nSet Code == 1\n"
      "Set Zpt == 10\nSet Mat == 1\nSet IWL == 10.1\n";
  m.files["gis/2d_sa.mif"] = mif({"Name Char(100)"}, {{"Region 1\n  5\n95.5 0.5\n99.5 0.5\n99.5 4.5\n95.5 4.5\n95.5 0.5", {}}});
  // The map at the cells' own size: one level a cell.
  m.files["model/classic.kcf"] =
      read_text(data_dir() / "structure_table" / "model" / "classic.kcf") + "Grid Output Cell Size == 5\n";
  for (const Scheme scheme : {Scheme::classic, Scheme::grid}) {
    SCOPED_TRACE(scheme_name(scheme));
    const StructureRun r = run_case(m, scheme);
    ASSERT_TRUE(ran_clean(r.run));
    EXPECT_NEAR(r.flow("P1"), 0.2, 0.001);
    const std::vector<std::string> map = r.run.lines("model/results/grids/" + r.name + "_h_002_00.asc");
    ASSERT_EQ(map.size(), 7u) << r.run.text("model/results/grids/" + r.name + "_h_002_00.asc");
    std::istringstream row(map[6]);
    std::vector<double> level;
    for (double v = 0; row >> v;) level.push_back(v);
    ASSERT_EQ(level.size(), 20u);
    // The pit's cell stands at its node's level, the curve's depth over the inlet.
    EXPECT_NEAR(level[0], r.level("PIT1.1"), 0.001);
    for (std::size_t k = 2; k + 1 < level.size(); ++k)
      EXPECT_NEAR(level[k], sheet_level_by_hand(5.0 * k + 2.5), 0.01) << "the cell at " << 5.0 * k + 2.5 << " m";
    EXPECT_NEAR(level[1], sheet_level_by_hand(7.5), 0.02) << "the cell beside the pit's";
  }
}

}  // namespace
}  // namespace kivran::testing::structure_table
