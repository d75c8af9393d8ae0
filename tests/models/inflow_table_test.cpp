// Every inflow and boundary kind on every scheme, through the program: one closed basin of
// 200 m along x by 100 m along y, 10 m cells over a flat bed at 10 m, filled to 10.5 m (200
// cells), run for half an hour on the classic scheme, the grid solver, the quadtree mesh and
// the fast engine (on one stand-in device running the library's host-built kernels).
// Each row writes its control file into the model's scratch copy (the scheme's lines, the
// basin's geometry for that scheme, the row's boundary file and its own lines) and runs it.
//
// A row that brings water is booked in full: the whole model's account takes the volume the
// row's table brings, worked by hand, and holds it (1D and 2D storage), and the basin's own
// account holds what it books. A level boundary (HT, HS, HQ) cannot be worked to the cubic
// metre: its account closes and the basin ends where the boundary leads it. A combination the
// scheme cannot take is refused at set-up with its numbered message. A row that runs and books
// nothing is the fault this table is here to catch. The fast engine keeps no volume account:
// there the water the basin holds at the end, from its depth grids, is the figure.
//
// The tables, by hand (the run's half hour):
// - flow.csv, 0 to 2 m3/s over 0.1 h, 2 m3/s to 0.3 h, back to 0 at 0.4 h:
//   2 x (0.5 x 2 x 360) + 2 x 720 = 2160 m3 (per cell for a source line: two cells, 4320 m3);
// - rain.csv and the rainfall grids, 36 mm over the half hour: 720 m3 over the basin's
//   20,000 m2, 360 m3 over its west half, 1080 m3 there with the region's factors 2 x 1.5;
// - level.csv, the east side's level from 10.5 m to 10.6 m over 0.25 h: the basin inside the
//   line's cells (19,000 m2) rises 0.1 m, 1900 m3;
// - the source area's 2160 m3 let out by a stage-discharge line along the east side;
// - bed.csv, one cell's bed raised 0.3 m under the water, whose level holds: 30 m3 fewer;
// - a pipe from outside the basin (sx.jcf, hx.jcf) carries flow.csv's 2160 m3 to it, keeping
//   some in its barrel: the whole model holds the 2160 m3; fed by qs.jbc's steady 1.2 m3/s
//   (qs.jcf), started over 0.1 h along half a cosine, it brings 1.2 x (1800 - 180) = 1944 m3;
// - the flow line beside that pipe (qt_sx.kbc): flow.csv's 2160 m3 each, 4320 m3;
// - two domains (west to x = 110 m, east from x = 100 m) joined by a link line at x = 105 m,
//   the source area in the west one;
// - sa_event.kbc, the source area of sa.kbc whose database row names its file by the event
//   text ~e1~, which the run gives the value "flow": flow.csv's 2160 m3.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

enum class Scheme { classic, grid, quadtree, fast };

enum class Expect {
  books,      // the whole model's account books `volume` and holds it
  leads,      // a level boundary: the accounts close and the basin's net gain is `volume` within `hand`
  drains,     // a stage-discharge line: the accounts close and the line passes more than `volume` came in
  displaces,  // the basin's water falls by `volume` with nothing booked (a bed raised under it)
  refused,    // set-up ends with `message`
};

struct Row {
  const char* name;
  Scheme scheme;
  const char* kbc;
  std::vector<std::string> lines;  // the row's own control-file lines
  Expect expect;
  double volume = 0;
  double hand = 0;  // relative tolerance of a level boundary's hand figure
  const char* message = "";
  bool domains = false;  // the basin as the two linked domains
  const char* listing = nullptr;  // lines the network's listing (.jof) shows
};

std::ostream& operator<<(std::ostream& o, const Row& r) { return o << r.name; }

Row refused(const char* name, Scheme s, const char* kbc, std::vector<std::string> lines,
            const char* message) {
  Row r{name, s, kbc, std::move(lines), Expect::refused};
  r.message = message;
  return r;
}
Row two_domains(Row r) {
  r.domains = true;
  return r;
}
Row with_listing(Row r, const char* listing) {
  r.listing = listing;
  return r;
}

std::string control_file(const Row& r) {
  std::string t = "! " + std::string(r.name) + "\n";
  if (r.scheme == Scheme::grid || r.scheme == Scheme::quadtree)
    t += "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\nCPU Threads == 1\n";
  if (r.scheme == Scheme::quadtree) t += "Quadtree Control File == qt.qcf\nGrid Output Cell Size == 10\n";
  if (r.scheme == Scheme::fast) t += "GPU Solver == ON\nHardware == GPU\nVELIX DP Check == OFF\n";
  t += "Start Time == 0\nEnd Time == 0.5\nTimestep == 2\nMap Output Format == FLT\nMap Output Data Types == "
       "d\n"
       "Map Output Interval == 1800\nMass Balance Output == ON\nMass Balance Output Interval == 300\n"
       "Rainfall Boundaries == Stepped\nRead Materials File == materials.csv\n";
  if (r.domains) {
    t += "Start 2D Domain == West\n  Geometry Control File == west.kgc\n  BC Control File == west.kbc\nEnd "
         "2D Domain\n"
         "Start 2D Domain == East\n  Geometry Control File == east.kgc\n  BC Control File == east.kbc\nEnd "
         "2D Domain\n";
  } else {
    t += std::string("Geometry Control File == ") + (r.scheme == Scheme::quadtree ? "qt.kgc" : "grid.kgc") +
         "\n";
    t += "BC Control File == " + std::string(r.kbc) + "\n";
  }
  for (const std::string& l : r.lines) t += l + "\n";
  return t;
}

// An account's columns by label, each time once (the grid solver may write the last time
// twice). Of the columns a label heads more than once (a group per domain after the one of
// all domains) the first is taken.
std::map<std::string, std::vector<double>> rows_once(const std::vector<std::string>& lines) {
  std::map<std::string, std::vector<double>> once;
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) {
      std::erase(cell, '"');
      const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      out.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
    }
    return out;
  };
  if (lines.empty()) return once;
  const std::vector<std::string> head = cells(lines[0]);
  std::map<std::string, std::size_t> first;
  for (std::size_t c = 0; c < head.size(); ++c) first.emplace(head[c], c);
  if (first.count("Time (h)") == 0) return once;
  std::set<std::string> seen;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> row = cells(lines[k]);
    if (row.empty() || !seen.insert(row[first.at("Time (h)")]).second) continue;
    for (const auto& [label, c] : first)
      once[label].push_back(c < row.size() ? std::strtod(row[c].c_str(), nullptr) : 0.0);
  }
  return once;
}

struct Account {
  double in = 0, out = 0, stored = 0;  // booked over the run; the change of storage
  bool read = false;
};

// The whole model's account (1D and 2D).
Account whole_model(const ModelRun& r, const std::string& name) {
  const auto mb = rows_once(r.lines(name + "_MB.csv"));
  Account a;
  if (mb.count("Tot Vol In") == 0 || mb.at("Tot Vol").empty()) return a;
  a.in = sum_of(mb.at("Tot Vol In"));
  a.out = sum_of(mb.at("Tot Vol Out"));
  a.stored = mb.at("Tot Vol").back() - mb.at("Tot Vol").front();
  a.read = true;
  return a;
}

// The basin's own account: every flow in and out of the 2D cells.
Account basin(const ModelRun& r, const std::string& name, Scheme s) {
  const auto mb = rows_once(r.lines(name + (s == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
  Account a;
  if (mb.count("Total V") == 0 || mb.at("Total V").empty()) return a;
  for (const auto& [label, column] : mb) {
    const bool in = label.size() > 3 && label.compare(label.size() - 3, 3, " In") == 0;
    const bool out = label.size() > 4 && label.compare(label.size() - 4, 4, " Out") == 0;
    if (label.rfind("Cum", 0) == 0 || label.rfind("V In-Out", 0) == 0) continue;
    if (in) a.in += sum_of(column);
    if (out) a.out += sum_of(column);
  }
  a.stored = mb.at("Total V").back() - mb.at("Total V").front();
  a.read = true;
  return a;
}

class InflowTable : public ::testing::TestWithParam<Row> {};

TEST_P(InflowTable, TheInputIsBookedAndHeldOrRefused) {
  const Row& row = GetParam();
  const fs::path dir = scratch_dir() / "inflow_table";
  fs::copy(data_dir() / "inflow_table", dir, fs::copy_options::recursive);
  const std::string name = row.name;
  std::ofstream(dir / (name + ".kcf")) << control_file(row);
  // The fast engine on one stand-in device of compute capability 7.5.
  const bool fast = row.scheme == Scheme::fast;
  const std::string environment = fast ? "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() +
                                             "' KIVRAN_CUDA_DRIVER='" + KIVRAN_CUDA_STAND_IN +
                                             "' KIVRAN_CUDA_HOST_KERNELS='" + KIVRAN_GPU_HOST_KERNELS +
                                             "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5"
                                       : "";
  const ModelRun r = run_model_in(dir, name + ".kcf", fast ? "-b -nmb -pu0" : "-b -nmb", environment);

  if (row.expect == Expect::refused) {
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find(row.message), std::string::npos) << r.console;
    return;
  }
  ASSERT_TRUE(finished_clean(r));
  if (row.listing != nullptr)
    EXPECT_NE(r.text(name + ".jof").find(row.listing), std::string::npos) << r.text(name + ".jof");
  const double tolerance = KIVRAN_DOUBLE ? 0.001 : 0.005;
  if (fast) {
    const double held = flt_water(r.file("grids/" + name + "_d_000_30.flt")) -
                        flt_water(r.file("grids/" + name + "_d_000_00.flt"));
    switch (row.expect) {
      case Expect::books:
        EXPECT_NEAR(held, row.volume, tolerance * row.volume);
        break;
      case Expect::leads:
        EXPECT_NEAR(held, row.volume, row.hand * std::max(std::fabs(row.volume), 2000.0));
        break;
      case Expect::drains:
        EXPECT_LT(held, 0.0) << "the line draws the basin down";
        break;
      default:
        ADD_FAILURE() << "no such row on the fast engine";
    }
    return;
  }
  const Account whole = whole_model(r, name), own = basin(r, name, row.scheme);
  ASSERT_TRUE(whole.read) << r.text(name + "_MB.csv");
  ASSERT_TRUE(own.read);
  switch (row.expect) {
    case Expect::books: {
      const double v = row.volume;
      EXPECT_NEAR(whole.in - whole.out, v, tolerance * v) << "booked";
      EXPECT_NEAR(whole.stored, v, tolerance * v) << "held by the model";
      // The basin holds what its own account books, and books some of it at least (a 1D
      // network on the way keeps its own share).
      EXPECT_GT(own.in, 0.5 * v);
      EXPECT_NEAR(own.stored, own.in - own.out, tolerance * v) << "held by the basin";
      if (std::string(row.kbc) == "hx.kbc") {
        // What the HX cells gave the basin is what the network booked leaving it (the grid
        // solver's network once booked 2.6 m3 more than its cells gave, from the inflow left
        // at each exchange's end blended with the last exchange's).
        const auto grid = rows_once(r.lines(name + (row.scheme == Scheme::classic ? "_MB2D.csv" : "_MB_VELIX.csv")));
        const auto net = rows_once(r.lines(name + "_MB1D.csv"));
        ASSERT_TRUE(grid.count("Jo HX V In") != 0 && net.count("HX2D V Out") != 0);
        const double cells = sum_of(grid.at("Jo HX V In")) - sum_of(grid.at("Jo HX V Out")),
                     network = sum_of(net.at("HX2D V Out")) - sum_of(net.at("HX2D V In"));
        EXPECT_NEAR(cells, network, (KIVRAN_DOUBLE ? 0.0002 : 0.0004) * v) << "the HX cells' two sides";
      }
      break;
    }
    case Expect::leads: {
      const double scale = std::max(whole.in, whole.out);
      EXPECT_GT(own.in + own.out, 0.1 * std::fabs(row.volume) + 100.0) << "the boundary moves water";
      EXPECT_NEAR(whole.stored, whole.in - whole.out, tolerance * scale);
      EXPECT_NEAR(own.stored, own.in - own.out, tolerance * scale);
      EXPECT_NEAR(own.stored, row.volume, row.hand * std::max(std::fabs(row.volume), 2000.0));
      break;
    }
    case Expect::drains:
      EXPECT_NEAR(whole.stored, whole.in - whole.out, tolerance * whole.out);
      EXPECT_NEAR(own.stored, own.in - own.out, tolerance * own.out);
      EXPECT_NEAR(own.in, row.volume, tolerance * row.volume) << "the source area's inflow";
      EXPECT_GT(own.out, row.volume) << "the line passes it and draws the basin down";
      break;
    case Expect::displaces:
      EXPECT_NEAR(own.in + own.out, 0.0, 1e-6);
      EXPECT_NEAR(own.stored, -row.volume, tolerance * 20000.0 * 0.5);
      break;
    case Expect::refused:
      break;
  }
}

std::vector<Row> rows() {
  using S = Scheme;
  using E = Expect;
  const std::vector<std::string> grids = {"Read GRID RF == rf_list.csv"};
  const std::vector<std::string> generated = {"BC Database == bc_dbase.csv",
                                              "Rainfall Control File == rain.krfcf"};
  const std::vector<std::string> trigger = {"Read GIS PO == po_L.mif", "Time Series Output Interval == 60"};
  const std::vector<std::string> event = {"BC Event Source == ~e1~ | flow"};
  const std::vector<std::string> sx = {"JOLDA Control File == sx.jcf"}, hx = {"JOLDA Control File == hx.jcf"},
                                 qs = {"JOLDA Control File == qs.jcf"};
  const char* const gpu_1d = "ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support 1D links.";
  const char* const gpu_qt = "ERROR 2441 - 2D QT boundaries not yet supported for GPU Solver.";
  const char* const qs_listing = "   INFLOWS           1.2\n STARTUP (HR)       0.10\n";
  std::vector<Row> t = {
      // A source area over four cells.
      {"sa_classic", S::classic, "sa.kbc", {}, E::books, 2160},
      {"sa_grid", S::grid, "sa.kbc", {}, E::books, 2160},
      {"sa_quadtree", S::quadtree, "sa.kbc", {}, E::books, 2160},
      {"sa_fast", S::fast, "sa.kbc", {}, E::books, 2160},
      // The database row's source named through the run's event.
      {"sa_event_classic", S::classic, "sa_event.kbc", event, E::books, 2160},
      {"sa_event_grid", S::grid, "sa_event.kbc", event, E::books, 2160},
      {"sa_event_quadtree", S::quadtree, "sa_event.kbc", event, E::books, 2160},
      {"sa_event_fast", S::fast, "sa_event.kbc", event, E::books, 2160},
      // The source area started by the level along a plot-output line.
      {"sa_trigger_classic", S::classic, "trigger.kbc", trigger, E::books, 2160},
      {"sa_trigger_grid", S::grid, "trigger.kbc", trigger, E::books, 2160},
      refused("sa_trigger_quadtree", S::quadtree, "trigger.kbc", trigger,
              "ERROR 2815 - SA Trigger not currently supported for Quadtree."),
      refused("sa_trigger_fast", S::fast, "trigger.kbc", trigger,
              "ERROR 2441 - 2D SA TRIGGER boundaries not yet supported for GPU Solver."),
      // A flow line on its own cells.
      {"qt_a_classic", S::classic, "qta.kbc", {}, E::books, 2160},
      {"qt_a_grid", S::grid, "qta.kbc", {}, E::books, 2160},
      refused("qt_a_quadtree", S::quadtree, "qta.kbc", {},
              "ERROR 2815 - Quadtree does not support processing line geometry for bc type: BC layer with "
              "type: QT"),
      refused("qt_a_fast", S::fast, "qta.kbc", {}, gpu_qt),
      // A flow line without "A": its cells take its flow, the node made for it none.
      {"qt_classic", S::classic, "qt.kbc", {}, E::books, 2160},
      {"qt_grid", S::grid, "qt.kbc", {}, E::books, 2160},
      {"qt_quadtree", S::quadtree, "qt.kbc", {}, E::books, 2160},
      refused("qt_fast", S::fast, "qt.kbc", {}, gpu_qt),
      // A source line: each of its two cells takes the table.
      {"st_classic", S::classic, "st.kbc", {}, E::books, 4320},
      {"st_grid", S::grid, "st.kbc", {}, E::books, 4320},
      refused("st_quadtree", S::quadtree, "st.kbc", {},
              "ERROR 2815 - Boundary type ST in 2d_bc is not supported for Quadtree"),
      {"st_fast", S::fast, "st.kbc", {}, E::books, 4320},
      // Rain over a region, plain and weighted by the region's factors (the fast engine takes
      // weights up to 1 only).
      {"rf_classic", S::classic, "rf.kbc", {}, E::books, 360},
      {"rf_grid", S::grid, "rf.kbc", {}, E::books, 360},
      {"rf_quadtree", S::quadtree, "rf.kbc", {}, E::books, 360},
      {"rf_fast", S::fast, "rf.kbc", {}, E::books, 360},
      {"rf_weighted_classic", S::classic, "rfw.kbc", {}, E::books, 1080},
      {"rf_weighted_grid", S::grid, "rfw.kbc", {}, E::books, 1080},
      {"rf_weighted_quadtree", S::quadtree, "rfw.kbc", {}, E::books, 1080},
      refused("rf_weighted_fast", S::fast, "rfw.kbc", {}, "ERROR 2436 - Sending hydrograph weights to GPU."),
      // Rain over every cell.
      {"global_rain_classic", S::classic, "global.kbc", {}, E::books, 720},
      {"global_rain_grid", S::grid, "global.kbc", {}, E::books, 720},
      {"global_rain_quadtree", S::quadtree, "global.kbc", {}, E::books, 720},
      {"global_rain_fast", S::fast, "global.kbc", {}, E::books, 720},
      // Rain from a list of grids.
      {"rain_grids_classic", S::classic, "none.kbc", grids, E::books, 720},
      {"rain_grids_grid", S::grid, "none.kbc", grids, E::books, 720},
      {"rain_grids_quadtree", S::quadtree, "none.kbc", grids, E::books, 720},
      {"rain_grids_fast", S::fast, "none.kbc", grids, E::books, 720},
      // Rain from grids a rainfall control file makes of one gauge.
      {"rain_control_classic", S::classic, "none.kbc", generated, E::books, 720},
      {"rain_control_grid", S::grid, "none.kbc", generated, E::books, 720},
      {"rain_control_quadtree", S::quadtree, "none.kbc", generated, E::books, 720},
      {"rain_control_fast", S::fast, "none.kbc", generated, E::books, 720},
      // A rising level along the east side: the basin follows it up.
      {"ht_classic", S::classic, "ht.kbc", {}, E::leads, 1900, 0.05},
      {"ht_grid", S::grid, "ht.kbc", {}, E::leads, 1900, 0.05},
      {"ht_quadtree", S::quadtree, "ht.kbc", {}, E::leads, 1900, 0.05},
      {"ht_fast", S::fast, "ht.kbc", {}, E::leads, 1900, 0.05},
      // A sine of the level, up 0.1 m and back over the half hour: the basin ends about where
      // it began.
      {"hs_classic", S::classic, "hs.kbc", {}, E::leads, 0, 0.05},
      refused("hs_grid", S::grid, "hs.kbc", {},
              "ERROR 2441 - 2D HS boundaries not yet supported for VELIX Solver."),
      refused("hs_quadtree", S::quadtree, "hs.kbc", {},
              "ERROR 2815 - Boundary type HS in 2d_bc is not supported for Quadtree"),
      refused("hs_fast", S::fast, "hs.kbc", {},
              "ERROR 2441 - 2D HS boundaries not yet supported for GPU Solver."),
      // The source area let out again by a stage-discharge line of slope 1 in 1000: on the
      // classic scheme the line's curve starts at the basin's start level, so it passes what
      // comes in and the basin ends where it began (within 20 m3, 1 mm over it); the solvers'
      // line of the slope alone draws the basin down below its start.
      {"hq_classic", S::classic, "hq.kbc", {}, E::leads, 0, 0.01},
      {"hq_grid", S::grid, "hq.kbc", {}, E::drains, 2160},
      {"hq_quadtree", S::quadtree, "hq.kbc", {}, E::drains, 2160},
      {"hq_fast", S::fast, "hq.kbc", {}, E::drains, 2160},
      // One cell's bed raised under the water.
      {"vg_classic", S::classic, "vg.kbc", {}, E::displaces, 30},
      refused("vg_grid", S::grid, "vg.kbc", {},
              "ERROR 2441 - 2D VG boundaries not yet supported for VELIX Solver."),
      refused("vg_quadtree", S::quadtree, "vg.kbc", {},
              "ERROR 2815 - Boundary type VG in 2d_bc is not supported for Quadtree"),
      refused("vg_fast", S::fast, "vg.kbc", {},
              "ERROR 2441 - 2D VG boundaries not yet supported for GPU Solver."),
      // A pipe of the 1D network pouring into one cell through its SX link.
      {"sx_classic", S::classic, "sx.kbc", sx, E::books, 2160},
      {"sx_grid", S::grid, "sx.kbc", sx, E::books, 2160},
      {"sx_quadtree", S::quadtree, "sx.kbc", sx, E::books, 2160},
      refused("sx_fast", S::fast, "sx.kbc", sx, gpu_1d),
      // The same pipe fed at its head by a steady flow (QS) of its fixed-field line's numbers,
      // 1.2 m3/s started over 0.1 h: 1944 m3; the network's listing shows them.
      with_listing({"qs_classic", S::classic, "sx.kbc", qs, E::books, 1944}, qs_listing),
      with_listing({"qs_grid", S::grid, "sx.kbc", qs, E::books, 1944}, qs_listing),
      with_listing({"qs_quadtree", S::quadtree, "sx.kbc", qs, E::books, 1944}, qs_listing),
      // The flow line beside that pipe: each books its table, the network stepping the line's
      // node with the pipe's (on the grid solver a node without a table crashed its start).
      {"qt_beside_pipe_classic", S::classic, "qt_sx.kbc", sx, E::books, 4320},
      {"qt_beside_pipe_grid", S::grid, "qt_sx.kbc", sx, E::books, 4320},
      {"qt_beside_pipe_quadtree", S::quadtree, "qt_sx.kbc", sx, E::books, 4320},
      // A culvert of the 1D network ending beside the west side, whose HX cells take its level
      // and give back their flows.
      {"hx_classic", S::classic, "hx.kbc", hx, E::books, 2160},
      {"hx_grid", S::grid, "hx.kbc", hx, E::books, 2160},
      {"hx_quadtree", S::quadtree, "hx.kbc", hx, E::books, 2160},
      refused("hx_fast", S::fast, "hx.kbc", hx, gpu_1d),
      // Two domains joined by a 2D/2D link line, the source area in the west one.
      two_domains({"link_domains_classic", S::classic, "", {}, E::books, 2160}),
      two_domains(refused("link_domains_grid", S::grid, "", {},
                          "SORRY - Multiple 2D domains not yet supported for VELIX Solver.")),
      two_domains(refused(
          "link_domains_quadtree", S::quadtree, "", {},
          "ERROR 2820- Unexpected Start 2D Domain / End 2D Domain commands for Quadtree simulation.")),
      two_domains(refused("link_domains_fast", S::fast, "", {},
                          "SORRY - Multiple 2D domains not yet supported for GPU Solver.")),
      // A link line in the one domain, beside the source area: the classic scheme links it to a
      // node of its own, which keeps some of the water; the mesh takes no such line.
      {"link_line_classic", S::classic, "link_line.kbc", {}, E::books, 2160},
      refused("link_line_grid", S::grid, "link_line.kbc", {},
              "ERROR 2441 - 2D/2D link boundaries not yet supported for VELIX Solver."),
      {"link_line_quadtree", S::quadtree, "link_line.kbc", {}, E::books, 2160},
      refused("link_line_fast", S::fast, "link_line.kbc", {},
              "ERROR 2441 - 2D/2D link boundaries not yet supported for GPU Solver."),
      // The flow line beside that link line: its cells take the table's water, its node and the
      // link line's nodes holding what they began with.
      {"qt_link_line_classic", S::classic, "qt_link.kbc", {}, E::books, 2160},
      refused("qt_link_line_grid", S::grid, "qt_link.kbc", {},
              "ERROR 2441 - 2D/2D link boundaries not yet supported for VELIX Solver."),
      {"qt_link_line_quadtree", S::quadtree, "qt_link.kbc", {}, E::books, 2160},
  };
  return t;
}

INSTANTIATE_TEST_SUITE_P(EveryScheme, InflowTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
