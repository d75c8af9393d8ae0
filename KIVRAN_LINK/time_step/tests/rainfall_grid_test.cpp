// Stepping through rainfall grids: when each grid falls due, what it becomes on the cells,
// when the next is expected, and how several domains share one sequence. A fake reader
// stands in for the grid files (each grid is its position in mm everywhere, or given
// values); one test reads real .asc grids onto a domain that is not square.

#include "time_step/rainfall_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "commands/pass3.h"
#include "control_passes/build_identity.h"
#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/raster_grids.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;

struct Read {
  int domain, source, position;
  std::string file;
  bool again;
};
std::vector<Read>& reads() {
  static std::vector<Read> r;
  return r;
}
real& depth_mm() {  // 0: the grid's position in mm
  static real v = 0;
  return v;
}
void fake_reader(const ts::RainfallGridRequest& r, int, std::span<real> rain) {
  reads().push_back({gc::domains_2d().current, r.source, r.position, std::string(r.file), r.again});
  for (real& v : rain) v = depth_mm() != 0 ? depth_mm() : static_cast<real>(r.position);
}

std::string grid_name(int k) {
  std::string name("g");
  name += std::to_string(k);
  name += ".asc";
  return name;
}

constexpr double kBefore0 = -1.0 / 3600.0;  // the first call of a run: (0 s - 1) / 3600

class RainfallGrid : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gc::domains_2d().reset();
    for (int d = 2; d >= 1; --d) {
      gc::kdinit_2d_domain(d);
      gc::domain_2d().set_grid(0, 0, 0, 10, 3, 5);
    }
    ts::rainfall_grid_state().reset();
    previous_ = ts::rainfall_grid_reader();
    ts::rainfall_grid_reader() = &fake_reader;
    reads().clear();
    depth_mm() = 0;
    rain_.assign(7 * 9, real(-1));
  }
  void TearDown() override {
    ts::rainfall_grid_reader() = previous_;
    CoreServicesTest::TearDown();
  }
  void list(std::vector<double> times) {
    ts::RainfallGridState& s = ts::rainfall_grid_state();
    s.rf_grid_source = ts::kRainfallGridList;
    s.rf_list_times = times;
    s.rf_list_files.clear();
    for (std::size_t k = 1; k <= times.size(); ++k) s.rf_list_files.push_back(grid_name(static_cast<int>(k)));
  }
  // One call for domain d; true when it read a new grid.
  bool step(double t, int d = 1) {
    gc::kdinit_2d_domain(d);
    ts::rainfall_grid(0, t, rain_, next_, true);
    return ts::rainfall_grid_state().rf_new_grid;
  }
  ts::RainfallGridReader previous_ = nullptr;
  std::vector<real> rain_;
  double next_ = -1;
};

TEST_F(RainfallGrid, ListOfThreeGridsAtZeroOneAndTwoHours) {
  list({0, 1, 2});
  struct Step {
    double t;
    bool read;
    int position;  // the grid in force after the call
    double next;
    real rate;  // position mm over 1 h, in m/s
  };
  const Step steps[] = {
      {kBefore0, true, 1, 1, real(1.0 / 3.6e6)},  // grid 1, d = t(2) - t(1)
      {0.5, true, 2, 1, real(2.0 / 3.6e6)},       // just after 0: grid 2, in force up to 1
      {0.9999, false, 2, 2, real(2.0 / 3.6e6)},   // within 2 s of 1: the next grid is at 2
      {1.2, true, 3, 2, real(3.0 / 3.6e6)},
      {2.5, false, 3, 2, real(3.0 / 3.6e6)},  // the last grid stays in force
      {7.0, false, 3, 2, real(3.0 / 3.6e6)},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.t);
    reads().clear();
    EXPECT_EQ(step(s.t), s.read);
    EXPECT_EQ(reads().size(), s.read ? 1u : 0u);
    if (s.read) {
      EXPECT_EQ(reads()[0].file, grid_name(s.position));
    }
    EXPECT_EQ(ts::rainfall_grid_state().rf_list_index, s.position);
    EXPECT_DOUBLE_EQ(next_, s.next);
    EXPECT_NEAR(rain_[20], s.rate, 1e-7 * s.rate);
  }
  EXPECT_NE(out().find("Reading next rainfall grid at time      -0.000\n"), std::string::npos) << out();
  EXPECT_NE(out().find("Reading next rainfall grid at time       1.200\n"
                       "Next reading of rainfall grid at simulation time       2.000\n"),
            std::string::npos)
      << out();
}

TEST_F(RainfallGrid, DepthsBecomeRatesAndTheFactorScales) {
  // 3.6 mm over 1 h is 1e-6 m/s; 43.2 in over 1 h is 0.001 ft/s.
  struct Case {
    bool us;
    real depth;
    double factor;
    double rate;
  };
  const Case cases[] = {{false, real(3.6), 1.0, 1e-6},
                        {true, real(43.2), 1.0, 0.001},
                        {false, real(3.6), 1.0005, 1e-6},
                        {false, real(3.6), 1.002, 1.002e-6},
                        {true, real(43.2), 0.5, 0.0005}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.us) + " " + std::to_string(c.factor));
    ts::rainfall_grid_state().reset();
    list({0, 1});
    ts::rainfall_grid_state().us_customary = c.us;
    ts::rainfall_grid_state().rainfall_factor = c.factor;
    depth_mm() = c.depth;
    ASSERT_TRUE(step(kBefore0));
    for (const real v : rain_) EXPECT_NEAR(v, c.rate, c.rate * 1e-6);
  }
}

TEST_F(RainfallGrid, MetDeskGridsEveryFiveMinutes) {
  ts::RainfallGridState& s = ts::rainfall_grid_state();
  s.rf_grid_source = ts::kRainfallGridMetDesk;
  s.rf_metdesk_file = "rain.metdesk";
  next_ = 0;
  EXPECT_FALSE(step(kBefore0));  // not yet past the first grid's time
  EXPECT_DOUBLE_EQ(next_, 1.0 / 12.0);
  EXPECT_TRUE(step(0.2));
  EXPECT_EQ(s.rf_fixed_index, 3);
  EXPECT_DOUBLE_EQ(s.rf_fixed_next, 0.25);
  EXPECT_DOUBLE_EQ(next_, 0.3333333333333333);
  ASSERT_EQ(reads().size(), 1u);
  EXPECT_EQ(reads()[0].file, "rain.metdesk");
  // Position 3 mm over 5 minutes: 3 / 1000 / (1/12) / 3600 m/s.
  EXPECT_NEAR(rain_[0], 3.0 / 1000 * 12 / 3600, 1e-12 + 1e-6 * 1e-5);
  EXPECT_FALSE(step(0.24));
  EXPECT_TRUE(step(0.26));
  EXPECT_EQ(s.rf_fixed_index, 4);
}

TEST_F(RainfallGrid, TwoDomainsReadTheSameListGridAndMoveOnOnce) {
  list({0, 1, 2});
  ts::rainfall_grid_state().domain_count = 2;
  for (const double t : {kBefore0, 0.5}) {
    reads().clear();
    EXPECT_TRUE(step(t, 1));
    EXPECT_TRUE(step(t, 2));
    ASSERT_EQ(reads().size(), 2u);
    EXPECT_EQ(reads()[0].position, reads()[1].position);
    EXPECT_EQ(reads()[1].domain, 2);
    EXPECT_FALSE(ts::rainfall_grid_state().rf_multi_domain_pass);
  }
  EXPECT_EQ(ts::rainfall_grid_state().rf_list_index, 2);
  // No grid due for domain 1: domain 2 returns at once.
  reads().clear();
  EXPECT_FALSE(step(0.7, 1));
  EXPECT_FALSE(step(0.7, 2));
  EXPECT_TRUE(reads().empty());
  EXPECT_NE(out().find("Reading next rainfall grid for domain 2 at time       0.500"), std::string::npos);
}

TEST_F(RainfallGrid, MetDeskGridsReachEveryDomain) {
  ts::RainfallGridState& s = ts::rainfall_grid_state();
  s.rf_grid_source = ts::kRainfallGridMetDesk;
  s.domain_count = 2;
  for (const double t : {0.2, 0.3}) {
    reads().clear();
    EXPECT_TRUE(step(t, 1));
    EXPECT_TRUE(step(t, 2));
    ASSERT_EQ(reads().size(), 2u);
    // The second domain takes the block the first one read; the counter moves on once.
    EXPECT_FALSE(reads()[0].again);
    EXPECT_TRUE(reads()[1].again);
    EXPECT_EQ(reads()[1].position, reads()[0].position);
  }
  EXPECT_EQ(s.rf_fixed_index, 4);
  EXPECT_DOUBLE_EQ(s.rf_fixed_next, 4.0 / 12.0);
}

// A list of fewer than two times, or one whose times do not rise, would read past the list
// or divide by an interval of nothing: a numbered error, at the run's start for the
// control file's list and at the first step for a sequence that gets there without one.
TEST_F(RainfallGrid, ASequenceWithoutTwoRisingTimesEndsTheRun) {
  const std::string error =
      "ERROR 2249 - Rainfall grids need at least two grid times, each later than the one before.";
  for (const std::vector<double>& times : {std::vector<double>{}, std::vector<double>{0.0}}) {
    list(times);
    const std::string text = fatal_console_text(out_, [&] { step(kBefore0); });
    EXPECT_NE(text.find(error), std::string::npos) << text;
    EXPECT_NE(text.find("Rainfall grid times = " + std::to_string(times.size())), std::string::npos) << text;
  }
  commands::RainfallGridList& l = commands::rainfall_grid_list();
  const commands::RainfallGridList kept = l;
  l.format = ts::kRainfallGridList;
  l.times = {real(0), real(1), real(1), real(2)};
  l.files = {grid_name(1), grid_name(2), grid_name(3), grid_name(4)};
  const std::string text = fatal_console_text(out_, [] { ts::start_rainfall_grids(); });
  l = kept;
  EXPECT_NE(text.find(error), std::string::npos) << text;
  EXPECT_NE(text.find("Time 3 (h) = 1.0000"), std::string::npos) << text;
}

// Real grids through the readers: a domain of 3 rows (i, along y) by 5 columns (j, along x)
// of 10 m, each grid's cell at row r from the south and column c from the west holding
// 100 r + c (mm) times the grid's number.
TEST_F(RainfallGrid, AscGridsLandOnTheirCellsOfANonSquareDomain) {
  ts::rainfall_grid_reader() = &ts::read_rainfall_grid_file;
  commands::reset_control_settings();
  gridded_inputs::metdesk_grid_cache().reset();
  for (int g = 1; g <= 2; ++g) {
    std::ofstream f(path(grid_name(g)));
    f << "ncols 5\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n";
    for (int r = 3; r >= 1; --r) {
      for (int c = 1; c <= 5; ++c) f << g * (100 * r + c) << " ";
      f << "\n";
    }
  }
  list({0, 2});
  ts::RainfallGridState& s = ts::rainfall_grid_state();
  s.rf_list_files = {path("g1.asc"), path("g2.asc")};
  ASSERT_TRUE(step(kBefore0));
  // Padded cell (i, j) is element (j - 1) * 7 + (i - 1); user cell (2, 4) is padded (4, 6).
  auto at = [&](int ui, int uj) { return rain_[static_cast<std::size_t>((uj + 1) * 7 + (ui + 1))]; };
  const double per_mm = 1.0 / 1000 / 2 / 3600;  // d = 2 h
  EXPECT_NEAR(at(2, 4), 204 * per_mm, 0.1 * per_mm);
  EXPECT_NEAR(at(3, 1), 301 * per_mm, 0.1 * per_mm);
  EXPECT_NEAR(at(1, 5), 105 * per_mm, 0.1 * per_mm);
  ASSERT_TRUE(step(0.1));
  EXPECT_NEAR(at(2, 4), 408 * per_mm, 0.2 * per_mm);
}

}  // namespace
}  // namespace kivran::testing
