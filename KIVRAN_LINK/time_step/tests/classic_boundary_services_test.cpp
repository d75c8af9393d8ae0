// The classic boundary step with the services start-up installs: a source area's trigger on
// the flow across its line (the faces the line crosses), and gridded rainfall from the
// run's one sequence, which serves every domain each grid and refuses a list it cannot step
// through. Domains of 8 rows by 10 columns of 10 m.

#include "time_step/classic_boundary_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classic_solver/tests/boundary_domain.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "time_step/rainfall_grid.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;

constexpr int kRows = 8, kCols = 10;
const cs::SolverGrid kGrid{kRows + 4, kCols + 4, 3, kRows + 2, 3, kCols + 2};

// Each grid is its position in mm everywhere.
void position_reader(const ts::RainfallGridRequest& r, int, std::span<real> rain) {
  for (real& v : rain) v = static_cast<real>(r.position);
}

class ClassicBoundaryServices : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    saved_ = cs::boundary_services();
    cs::boundary_services() = {};
    cs::boundary_services().line_flow = &ts::trigger_line_flow;
    cs::boundary_services().rainfall_grid = &ts::rainfall_grid;
    gc::domains_2d().reset();
    for (int d = 2; d >= 1; --d) {
      gc::kdinit_2d_domain(d);
      gc::domain_2d().set_grid(0, 0, 0, 10, kRows, kCols);
    }
    ts::rainfall_grid_state().reset();
    reader_ = ts::rainfall_grid_reader();
    ts::rainfall_grid_reader() = &position_reader;
  }
  void TearDown() override {
    ts::rainfall_grid_reader() = reader_;
    ts::rainfall_grid_state().reset();
    cs::boundary_services() = saved_;
    gc::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
  cs::BoundaryServices saved_;
  ts::RainfallGridReader reader_ = nullptr;
};

// A trigger line due south 3 m east of column 6's centres, from row 9 to row 4, crosses the
// U faces (4..8, 6): with 0.5 m/s eastwards over 3 m of depth that is 75 m3/s, counted
// positive (from the line's right to its left). A threshold of 70 fires the area.
TEST_F(ClassicBoundaryServices, AnAreaFiresOnTheFlowAcrossItsTriggerLine) {
  BoundaryDomain d(kGrid);
  d.s.cell = d.s.dx = d.s.dy = 10;
  std::fill(d.h1.begin(), d.h1.end(), real(1));
  std::fill(d.u1.begin(), d.u1.end(), real(0.5));
  std::fill(d.uwet.begin(), d.uwet.end(), -1);
  cs::SourceArea a;
  a.cells = {{7, 9}};
  a.fallback_i = 7, a.fallback_j = 9;
  a.trigger = 1;
  a.record = {"Creek", cs::kTriggerFlow, real(70)};
  d.b.areas.push_back(a);
  auto lx = [](real q) { return (q - real(2.5)) * 10; };
  d.b.trigger_lines.push_back({9, 6, 4, 6, lx(6) + 3, lx(9) - 1, lx(6) + 3, lx(4), cs::kTriggerFlow, {}});
  d.b.st.push_back(curve({0, 1}, {4, 4}));
  d.add(cs::kBcST, 1, cs::kSourceTriggerArmed, 1);
  gc::kdinit_2d_domain(1);
  d.run(0.5);
  EXPECT_EQ(d.b.entries[0].i, cs::kSourceTriggerFired);
  EXPECT_NE(out().find("SA Trigger \"Creek\" activated at time 0.50hrs.  by a flow of 75"), std::string::npos)
      << out();
  d.run(0.75);
  EXPECT_NEAR(d.qsrc[d.at(7, 9)], real(4), real(1e-5));

  // Flowing the other way the line sees -75: no trigger.
  BoundaryDomain e = d;
  e.b.entries[0].i = cs::kSourceTriggerArmed;
  std::fill(e.u1.begin(), e.u1.end(), real(-0.5));
  e.run(1);
  EXPECT_EQ(e.b.entries[0].i, cs::kSourceTriggerArmed);
}

// MetDesk grids every 5 minutes, two domains: each domain takes every grid, read once by the
// first and sampled again by the second, as a rate (3 mm over 5 minutes is 1e-5 m/s).
TEST_F(ClassicBoundaryServices, EveryDomainTakesEveryGridOfTheSequence) {
  ts::RainfallGridState& st = ts::rainfall_grid_state();
  st.rf_grid_source = ts::kRainfallGridMetDesk;
  st.domain_count = 2;
  std::vector<BoundaryDomain> domains(2, BoundaryDomain(kGrid));
  for (BoundaryDomain& d : domains) {
    d.b.gridded_rainfall = true;
    d.s.gridded_rainfall_losses = false;
    d.s.n_domains = 2;
  }
  for (const auto& [t, mm] : {std::pair{0.2, 3}, std::pair{0.3, 4}}) {
    for (int k = 1; k <= 2; ++k) {
      BoundaryDomain& d = domains[static_cast<std::size_t>(k - 1)];
      gc::kdinit_2d_domain(k);
      std::fill(d.qsrc.begin(), d.qsrc.end(), real(0));
      d.s.domain = k;
      d.run(t);
      EXPECT_NEAR(d.qsrc[d.at(5, 11)], real(mm) / real(1000) / real(300), real(1e-10))
          << "domain " << k << " at " << t;
    }
  }
  EXPECT_NE(out().find("Reading next rainfall grid for domain 2 at time"), std::string::npos) << out();
}

// A list of rainfall grids needs two grid times to step through: one grid ends the run.
TEST_F(ClassicBoundaryServices, ARainfallListOfOneGridEndsTheRun) {
  ts::RainfallGridState& st = ts::rainfall_grid_state();
  st.rf_grid_source = ts::kRainfallGridList;
  st.rf_list_times = {0.0};
  st.rf_list_files = {"g1.asc"};
  BoundaryDomain d(kGrid);
  d.b.gridded_rainfall = true;
  gc::kdinit_2d_domain(1);
  const std::string text = fatal_console_text(out_, [&] { d.run(0.1); });
  EXPECT_NE(text.find("ERROR 2249 - Rainfall grids need at least two grid times"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
