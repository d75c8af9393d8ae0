// Hooks of the 2D start state that stage 3 installs: source-area inflow cells and initial
// water levels, run through stage 1, stage s2 and stage 3 on a copy of the start-state model
// (6 rows along y by 9 columns along x, 10 m cells, Zpts 5) with a few lines added.

#include <fstream>
#include <map>
#include <sstream>

#include "boundaries_2d/restart_2d.h"
#include "boundary_database/fews_series.h"
#include "commands/control_settings.h"
#include "fatal_capture.h"
#include "stage3_fixture.h"
#include "domain_binding/domain_fields.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

constexpr double kTol = sizeof(real) == 8 ? 1e-9 : 1e-5;

class Stage3StartHooks : public Stage3ModelTest {
 protected:
  Stage3StartHooks() : Stage3ModelTest("init2d_model") {}
};

// One source-area region over columns 4-5, rows 3-4 (x 30-50, y 20-40); the bed there is 5
// but for row 4, column 5 (2), and row 3, column 4 which is inactive. The lowest usable cell
// is row 4, column 5: padded (6, 7), first index along the rows.
TEST_F(Stage3StartHooks, SourceAreaRegionTakesItsLowestActiveCell) {
  append("model.kgc", "Read Grid Zpt == z.asc\nRead Grid Code == code.asc\n");
  const std::string head = "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
  append("z.asc", head +
                      "5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 2 5 5 5 5\n"
                      "5 5 5 1 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n5 5 5 5 5 5 5 5 5\n");
  append("code.asc", head +
                         "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
                         "1 1 1 0 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n");
  append("bc_dbase.csv", "flow.csv,Catch,Q,Time,,,\n");
  append("sa.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  Name Char(100)\nData\n\n"
         "Region 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n");
  append("sa.mid", "\"Catch\"\n");
  append("model.kbc", "Read GIS SA == sa.mif\n");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("Pre-processing any SA regions..."), std::string::npos) << text;
  EXPECT_EQ(text.find("ERROR 0090"), std::string::npos) << text;

  const b2::SaRegionTable& t = b2::sa_region_store().domain(1);
  ASSERT_EQ(t.regions(), 1);
  EXPECT_EQ(t.t.cell_count[0], 4);
  const std::size_t slot = static_cast<std::size_t>(t.t.ncap - 1);
  EXPECT_EQ(t.t.cell_i[0][slot], 6);
  EXPECT_EQ(t.t.cell_j[0][slot], 7);
  // The region's inflow, 0, 4, 6, 2 m3/s, per 100 m2 cell (the region number in j).
  const std::vector<b2::BcSlot>& st = db::domain_bc_slots().at(0)[b2::kST];
  ASSERT_EQ(st.size(), 1u);
  EXPECT_EQ(st[0].j, 1);
  ASSERT_EQ(st[0].table.v1.size(), 4u);
  const double flow[4] = {0, 4, 6, 2};
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(st[0].table.v1[k], flow[k] / 100, kTol) << k;
}

// The control file's levels over the geometry's (bed at 5, IWL 7.5): a pond region over row 2,
// column 7 (x 60..70, y 10..20) at 8.25 in the start state, every other cell still at 7.5.
TEST_F(Stage3StartHooks, ControlFileLevelsJoinTheGeometrysInTheStartState) {
  real_pass2_ = true;
  append("model.kgc", "Set IWL == 7.5\n");
  append("pond.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 1\n  IWL Float\nData\n\n"
         "Region 1\n  5\n61 11\n69 11\n69 19\n61 19\n61 11\n");
  append("pond.mid", "8.25\n");
  add_command("Read GIS IWL == pond.mif");
  run_stages();
  const std::string text = out_.str();
  ASSERT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 9; ++col) {
      const std::size_t k = d.g.at(row + 2, col + 2);
      EXPECT_NEAR(d.grids.h[k], row == 2 && col == 7 ? 8.25 : 7.5, kTol) << row << "," << col;
    }
}

// A PO region follows the plot-output location of its label and type, numbered as pass 2
// stored the domain's locations: a "V" point labelled Gauge is entry 1, the "H" point of the
// same label entry 2. A label no location has stops the run once the region has its cell.
struct PoCase {
  const char* location;
  int po_index;
  bool fault;
};

class Stage3SaPo : public Stage3StartHooks, public ::testing::WithParamInterface<PoCase> {};

TEST_P(Stage3SaPo, RegionFollowsItsLocation) {
  const PoCase& c = GetParam();
  real_pass2_ = true;
  const std::string head =
      "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 3\n  Type Char(20)\n  Label "
      "Char(30)\n"
      "  Comment Char(250)\nData\n\n";
  append("po.mif", head + "Point 15 15\nPoint 75 45\n");
  append("po.mid", "\"V\",\"Gauge\",\"\"\n\"H\",\"Gauge\",\"\"\n");
  append("model.kcf", "Time Series Output Interval == 60\nRead GIS PO == po.mif\n");
  append("bc_dbase.csv", "flow.csv,Catch,Q,Time,,,\n");
  append("sa.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 3\n  Name Char(100)\n  Type "
         "Char(40)\n"
         "  Location Char(40)\nData\n\nRegion 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n");
  append("sa.mid", std::string("\"Catch\",\"H_\",\"") + c.location + "\"\n");
  append("model.kbc", "Read GIS SA PO == sa.mif\n");
  const std::string text = run_stages_text();
  const std::size_t fault = text.find(
      "ERROR 2361 - Could not find a PO Label and Type the same as the SA PO or Trigger Location and Type.");
  EXPECT_EQ(fault != std::string::npos, c.fault) << text;
  if (c.fault) {
    EXPECT_NE(text.find("SA PO or Trigger Location = " + std::string(c.location), fault), std::string::npos)
        << text;
    EXPECT_NE(text.find("SA PO or Trigger Type = Level (or H_)", fault), std::string::npos) << text;
    EXPECT_NE(text.find(b2::kErrorsFound, fault), std::string::npos) << text;
  } else {
    EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos)
        << text;
  }
  const b2::SaRegionTable& t = b2::sa_region_store().domain(1);
  ASSERT_EQ(t.regions(), 1);
  EXPECT_EQ(t.po_index[0], c.po_index);
  // Either way the region has its lowest cell (all at 5: the first listed).
  const std::size_t slot = static_cast<std::size_t>(t.t.ncap - 1);
  EXPECT_GT(t.t.cell_i[0][slot], 0);
}

INSTANTIATE_TEST_SUITE_P(Labels, Stage3SaPo,
                         ::testing::Values(PoCase{"Gauge", 2, false}, PoCase{"gauge ", 2, false},
                                           PoCase{"Weir", 0, true}));

// A host may run several models in one process, with nothing cleared in between. The first
// here is a check-only run with every installed step: it makes the plot-output layers and
// places its domain's grids in the workspace. The second, with the pre-2016 output approach,
// makes no plot layers and opens its PO layer under the id the first run's points layer had;
// its geometry stays outside the workspace. Its PO objects must not be drawn into that id
// (the PO layer is open for reading) and its start state must not look for its grids where
// the first run's domain had them.
TEST_F(Stage3StartHooks, SecondRunInOneProcessStartsFromItsOwnLayersAndDomains) {
  installed_steps_ = true;
  command_options_ = {"-t", "-b"};
  run_stages();
  ASSERT_TRUE(fs::exists(model_dir() / "plot" / "gis" / "model_PLOT_P.mif"));

  fs::remove_all(model_dir());
  fs::copy(fs::path(KIVRAN_TEST_DATA) / "init2d_model", model_dir(), fs::copy_options::recursive);
  fs::create_directories(model_dir() / "check");
  installed_steps_ = false;
  command_options_.clear();
  real_pass2_ = true;
  append("po.mif",
         "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns 3\n  Type Char(20)\n  Label "
         "Char(30)\n  Comment Char(250)\nData\n\nPoint 15 15\nPoint 75 45\n");
  append("po.mid", "\"V\",\"Gauge\",\"\"\n\"H\",\"Gauge\",\"\"\n");
  append("model.kcf", "Output Approach == PRE 2016\nTime Series Output Interval == 60\nRead GIS PO == po.mif\n");
  const std::string text = run_stages_text();
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  // The two PO points went to the second run's own check layer.
  const std::string check = read_text(model_dir() / "check" / "model_po_check.mif");
  std::size_t points = 0;
  for (std::size_t at = check.find("\nPoint "); at != std::string::npos; at = check.find("\nPoint ", at + 1)) ++points;
  EXPECT_EQ(points, 2u) << check;
}

// Two models in turn in one process, then the first again: its check files, console text and
// start-state tables the second time must be those it had alone. The first has a source-area
// region, a plot-output point and a plot-output region; the model between has two
// source-area regions, the plot-output region alone, "Set IWL == AUTO" and one check file
// included. Left over, these would number the first model's boundaries on from the other's,
// keep the other's region among its own, fill its start levels from its tide and write only
// the check files the other's list named (none, its own list being empty).
TEST_F(Stage3StartHooks, ModelRunAgainAfterAnotherStartsAsItDidAlone) {
  real_pass2_ = true;
  const std::string mif = "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n";
  const std::string po_head = mif + "Columns 3\n  Type Char(20)\n  Label Char(30)\n  Comment Char(250)\nData\n\n";
  const std::string sa_head = mif + "Columns 1\n  Name Char(100)\nData\n\n";
  const std::string region_a = "Region 1\n  5\n31 21\n49 21\n49 39\n31 39\n31 21\n";
  const std::string region_b = "Region 1\n  5\n61 1\n89 1\n89 19\n61 19\n61 1\n";
  const std::string pond = "Region 1\n  5\n1 41\n29 41\n29 59\n1 59\n1 41\n";
  auto fresh_model = [&] {
    fs::remove_all(model_dir());
    fs::copy(fs::path(KIVRAN_TEST_DATA) / "init2d_model", model_dir(), fs::copy_options::recursive);
    fs::create_directories(model_dir() / "check");
    append("bc_dbase.csv", "flow.csv,Catch,Q,Time,,,\nflow.csv,Hill,Q,Time,,,\n");
    append("model.kbc", "Read GIS SA == sa.mif\n");
    append("model.kcf", "Time Series Output Interval == 60\nRead GIS PO == po.mif\n");
  };
  auto first_model = [&] {
    fresh_model();
    append("sa.mif", sa_head + region_a);
    append("sa.mid", "\"Catch\"\n");
    append("po.mif", po_head + "Point 15 15\n" + pond);
    append("po.mid", "\"H\",\"Gauge\",\"\"\n\"Vol\",\"Pond\",\"\"\n");
  };
  // The console text without its start time and its CPU and clock times; every check file by name; the
  // domain's source-area regions, plot-output entries and plot-output regions.
  struct Outcome {
    std::string text;
    std::map<std::string, std::string> check_files;
    int sa_regions = 0, po_entries = 0, po_regions = 0;
  };
  auto run = [&] {
    Outcome o;
    std::istringstream lines(run_stages_text());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("CPU Time:", 0) != 0 && line.rfind("Clock Time:", 0) != 0 &&
          line.rfind("Simulation Started:", 0) != 0)
        o.text += line + "\n";
    for (const fs::directory_entry& f : fs::directory_iterator(model_dir() / "check"))
      o.check_files[f.path().filename().string()] = read_text(f.path());
    o.sa_regions = b2::sa_region_store().domain(1).regions();
    o.po_entries = commands::domain_plot_outputs().tables.at(0).made.entries;
    o.po_regions = static_cast<int>(cell_selection::po_region_store().domain(1).locations.size());
    return o;
  };

  first_model();
  const Outcome alone = run();
  ASSERT_NE(alone.text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos)
      << alone.text;
  ASSERT_EQ(alone.sa_regions, 1);
  ASSERT_EQ(alone.po_entries, 2);
  ASSERT_EQ(alone.po_regions, 1);
  ASSERT_NE(alone.check_files.at("model_2d_bc_tables_check.csv").find("\nBC000001: HT BC in 2d_bc_strip_L.mif."),
            std::string::npos);

  fresh_model();
  append("sa.mif", sa_head + region_a + region_b);
  append("sa.mid", "\"Catch\"\n\"Hill\"\n");
  append("po.mif", po_head + pond);
  append("po.mid", "\"Vol\",\"Pond\",\"\"\n");
  append("model.kcf", "Set IWL == AUTO\nWrite Check Files Include == sac\n");
  const Outcome between = run();
  ASSERT_NE(between.text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos)
      << between.text;
  ASSERT_EQ(between.sa_regions, 2);

  first_model();
  const Outcome again = run();
  EXPECT_EQ(again.text, alone.text);
  ASSERT_EQ(again.check_files.size(), alone.check_files.size());
  for (const auto& [name, text] : alone.check_files) EXPECT_EQ(again.check_files.at(name), text) << name;
  EXPECT_EQ(again.sa_regions, alone.sa_regions);
  EXPECT_EQ(again.po_entries, alone.po_entries);
  EXPECT_EQ(again.po_regions, alone.po_regions);
}

// The geometry's IWL (bed at 5): 7.5 everywhere but row 2, column 7 (6.25, read from a grid):
// padded (4, 9), first index along the rows. No constant level overwrites them.
TEST_F(Stage3StartHooks, GeometryInitialWaterLevelsStandInTheStartState) {
  append("model.kgc", "Set IWL == 7.5\nRead Grid IWL == iwl.asc\n");
  append("iwl.asc",
         "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 6.25 -9999 -9999\n"
         "-9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999 -9999\n");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  EXPECT_EQ(text.find("Setting constant initial water level"), std::string::npos) << text;

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  EXPECT_FALSE(d.restart_read);
  for (int row = 1; row <= 6; ++row)
    for (int col = 1; col <= 9; ++col) {
      const std::size_t k = d.g.at(row + 2, col + 2);
      EXPECT_NEAR(d.grids.h[k], row == 2 && col == 7 ? 6.25 : 7.5, kTol) << row << "," << col;
    }
}

fs::path restart_fixture(const std::string& name) {
  return fs::path(KIVRAN_TEST_DATA) / ".." / ".." / ".." / "boundaries_2d" / "tests" / "data" / name;
}

// The wide fixture's value of real field f at padded cell (i, j): fields 0-2 are the previous
// level and velocities, 3-5 the present ones, 6-7 the friction in use, 8-9 its divisors,
// 10-11 the upwind factors; flag g: 0 dry, 1 wet, 2 further cell flag, 3 U face, 4 V face.
real wide_value(int f, int i, int j) { return real(1000000 + (f + 1) * 10000 + i * 100 + j); }
std::int32_t fixture_flag(int g, int i, int j) { return (i + 2 * j + g) % 3 == 0 ? -1 : 0; }

// A restart file of the domain's size (padded 10 by 13) gives the whole start state; the one
// inactive cell, row 3, column 4 (padded (5, 6)), is cleared with its four faces. Each field
// goes where the solver keeps it (the friction in use, its divisors and the upwind factors
// go on from the file), and nothing later in the stage overwrites what the file gave.
TEST_F(Stage3StartHooks, RestartFileGivesTheStartState) {
  fs::copy_file(restart_fixture("init32_restart_v2_6x9.krf"), model_dir() / "start.krf");
  append("model.kcf", "Read Restart File == start.krf\n");
  append("model.kgc", "Read Grid Code == code.asc\n");
  append("code.asc",
         "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
         "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
         "1 1 1 0 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n");
  run_stages();
  const std::string text = out_.str();
  EXPECT_NE(text.find("   Time in Restart File = 1.\n   Reading Domain Strip.  Grid Size 6 by 9\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  EXPECT_EQ(b2::restart_read_state().unit, 0) << "closed after the last domain";

  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(1, none);
  const b2::Init2dGrids& G = d.grids;
  EXPECT_TRUE(d.restart_read);
  EXPECT_TRUE(d.hq_restart.empty());
  ASSERT_EQ(d.g.nx, 10);
  ASSERT_EQ(d.g.ny, 13);
  const rs::Workspace5 w{a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()};
  const std::span<real> frdu = db::real_field(1, rs::WsField::kFrdU, w, d.g),
                        frdv = db::real_field(1, rs::WsField::kFrdV, w, d.g),
                        upu = db::real_field(1, rs::WsField::kUpU, w, d.g),
                        upv = db::real_field(1, rs::WsField::kUpV, w, d.g),
                        h1 = db::real_field(1, rs::WsField::kH1, w, d.g);
  ASSERT_EQ(upv.size(), d.g.cells());
  const int ci = 5, cj = 6;  // the inactive cell
  for (int i = 1; i <= 10; ++i)
    for (int j = 1; j <= 13; ++j) {
      const std::size_t k = d.g.at(i, j);
      const bool cell = i == ci && j == cj;
      const bool u_face = i == ci && (j == cj || j == cj - 1);
      const bool v_face = j == cj && (i == ci || i == ci - 1);
      const std::string at = std::to_string(i) + "," + std::to_string(j);
      EXPECT_EQ(G.h_prev[k], cell ? 0 : wide_value(0, i, j)) << at;
      EXPECT_EQ(G.u_prev[k], u_face ? 0 : wide_value(1, i, j)) << at;
      EXPECT_EQ(G.v_prev[k], v_face ? 0 : wide_value(2, i, j)) << at;
      EXPECT_EQ(G.h[k], cell ? 0 : wide_value(3, i, j)) << at;
      EXPECT_EQ(G.u[k], u_face ? 0 : wide_value(4, i, j)) << at;
      EXPECT_EQ(G.v[k], v_face ? 0 : wide_value(5, i, j)) << at;
      EXPECT_EQ(G.frt_u_prev[k], wide_value(6, i, j)) << at;
      EXPECT_EQ(G.frt_v_prev[k], wide_value(7, i, j)) << at;
      EXPECT_EQ(frdu[k], wide_value(8, i, j)) << at;
      EXPECT_EQ(frdv[k], wide_value(9, i, j)) << at;
      EXPECT_EQ(upu[k], wide_value(10, i, j)) << at;
      EXPECT_EQ(upv[k], wide_value(11, i, j)) << at;
      EXPECT_EQ(h1[k], G.h[k]) << at;
      EXPECT_EQ(G.dry_flag[k], cell ? 0 : fixture_flag(0, i, j)) << at;
      EXPECT_EQ(G.wet_flag[k], cell ? 0 : fixture_flag(1, i, j)) << at;
      EXPECT_EQ(G.further_cell_flag[k], cell ? 0 : fixture_flag(2, i, j)) << at;
      EXPECT_EQ(G.u_face_flag[k], u_face ? 0 : fixture_flag(3, i, j)) << at;
      EXPECT_EQ(G.v_face_flag[k], v_face ? 0 : fixture_flag(4, i, j)) << at;
    }
}

// Files of another size stop the run with the sizes of both, in the layout's own terms.
struct RestartFault {
  const char* file;
  std::vector<std::string> lines;
};

class Stage3RestartFaults : public Stage3StartHooks, public ::testing::WithParamInterface<RestartFault> {};

TEST_P(Stage3RestartFaults, StopWithBothSizes) {
  const RestartFault& c = GetParam();
  fs::copy_file(restart_fixture(c.file), model_dir() / "start.krf");
  append("model.kcf", "Read Restart File == start.krf\n");
  const std::string text = fatal_console_text(out_, [&] { run_stages(); });
  std::size_t at = 0;
  for (const std::string& line : c.lines) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("ERROR 0090"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Stage3RestartFaults,
    ::testing::Values(
        RestartFault{"init32_restart_v2.krf",
                     {"   Reading Domain Strip.  Grid Size 3 by 2",
                      "ERROR 2303 - Dimensions of domain and that in restart file are different.",
                      "Domain:       6, 9", "Restart File: 3, 2"}},
        RestartFault{"init32_restart_v1.krf",
                     {"   Restart File Version: 1", "   Reading Domain Strip.  Grid Size 3 by 2",
                      "ERROR 2305 - Dimensions of domain and that in restart file are different.",
                      "Domain:       6, 9", "Restart File: 3, 2"}}));

// A FEWS input file named in the control file sets the run's end time from its series and
// the origin of the FEWS CSV series read later in the run.
TEST_F(Stage3StartHooks, FewsInputFileSetsTheEndTime) {
  const fs::path kcf = model_dir() / "model.kcf";
  std::string control = read_text(kcf);
  const std::string end_time = "End Time == 1\n";
  ASSERT_NE(control.find(end_time), std::string::npos);
  control.erase(control.find(end_time), end_time.size());
  std::ofstream(kcf, std::ios::trunc) << control << "FEWS Input File == fews.csv\n";
  append("fews.csv",
         "Time,GA\n,Q.fcst\n,member1\n2021-01-01 00:00:00,1.0\n2021-01-01 06:00:00,2.0\n"
         "2021-01-01 13:30:00,3.0\n\n");
  const std::string text = run_stages_text();
  EXPECT_NE(text.find("Reading FEWS file to determine duration: "), std::string::npos) << text;
  EXPECT_NE(text.find("FEWS Start Date: 2021-01-01 00:00:00\nFEWS End Date: 2021-01-01 13:30:00\n"
                      "FEWS Duration: 13.5 hours\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nSetting End Time to: 13.5 based on FEWS input file.\n"), std::string::npos) << text;
  EXPECT_EQ(commands::control_settings().times.end_time, real(13.5));
  EXPECT_EQ(boundary_database::fews_state().start_date.year, 2021);
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
