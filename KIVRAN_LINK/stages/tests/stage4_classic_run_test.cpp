// The classic time loop over a model that stages 1 and 3 set up for real: the half steps
// step the start state that set-up left in the workspace. A lake over a bumpy bed with an
// island stays at rest; a tilted surface over a flat bed in a closed box moves as the sweeps
// move it on the test basin; a QT line applied to its cells and a source area fill a closed
// basin with their hydrograph; a variable Z shape moves its face's bed over its window; the
// volume account books each step; a restart falls due and is written; and a boundary kind
// not yet carried into the loop ends the run with its numbered message.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "classic_solver/half_step.h"
#include "classic_solver/tests/sweep_basin.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "stage3_fixture.h"
#include "classic_run/classic_run.h"
#include "stages/classic_run_start.h"
#include "domain_binding/domain_fields.h"
#include "run_state/setup_s2_state.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;
namespace rs = kivran::run_state;
using run_state::WsField;

class ClassicRun : public Stage3ModelTest {
 protected:
  ClassicRun() : Stage3ModelTest("classic_basin") {}
  void SetUp() override {
    Stage3ModelTest::SetUp();
    installed_steps_ = true;
  }
  void TearDown() override {
    classic_run::reset_classic_run();
    Stage3ModelTest::TearDown();
  }
  rs::Workspace5 w() { return {a_.data(), ia_.data(), l_.data(), d_.data(), c_.data()}; }
  void replace_in(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(model_dir() / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(model_dir() / file, std::ios::binary) << text;
  }
  // Outer steps of the main program's classic loop (one sub-step: two half steps each).
  real run_steps(int n) {
    real t = 0;
    logical4 stop = kFalse4;
    for (int k = 0; k < n; ++k)
      for (std::int32_t h = 1; h <= 2; ++h) stages::kivran_s4c(t, h, w(), stop);
    EXPECT_EQ(stop, kFalse4);
    return t;
  }
  // Half steps of two outer steps until the run ends; the console text of the end.
  int half_steps_until_the_end() {
    int done = 0;
    end_text_ = fatal_console_text(out_, [&] {
      real t = 0;
      logical4 stop = kFalse4;
      for (int k = 0; k < 2; ++k)
        for (std::int32_t h = 1; h <= 2; ++h) {
          stages::kivran_s4c(t, h, w(), stop);
          ++done;
        }
    });
    return done;
  }
  std::string end_text_;
  // The flat basin of flat.kgc, 1 m deep, fed by the boundaries of `kbc`.
  void fed_basin(const std::string& kbc) {
    replace_in("model.kcf", "Geometry Control File == model.kgc", "Geometry Control File == flat.kgc");
    replace_in("model.kcf", "BC Control File == model.kbc", "BC Control File == " + kbc);
    run_stages();
  }
  // The water the flat basin holds above its start level, m3.
  double basin_volume() {
    double v = 0;
    for (int n = 1; n <= 5; ++n)
      for (int m = 1; m <= 8; ++m) v += (static_cast<double>(level(n, m)) - 1.0) * 100.0;
    return v;
  }
  // inflow.csv's hydrograph (1 m3/s at 0.1 h, none from 0.2 h) as `n` half steps of 1 s take
  // it, each at its own time.
  static double sampled_inflow(int n) {
    double v = 0;
    for (int h = 1; h <= n; ++h) {
      const double t = h / 3600.0;
      v += t < 0.1 ? 10 * t : t < 0.2 ? 10 * (0.2 - t) : 0.0;
    }
    return v;
  }
  // What the level solve's flux depths, linearised about the current levels, let a moving
  // surface gain or lose: 1e-5 of the volume in double precision; single precision's
  // rounding of levels near 1 m over a thousand half steps besides.
  static double volume_tolerance(double volume) {
    return std::is_same_v<real, double> ? 1e-5 * volume : 0.05;
  }
  cs::SolverGrid grid() const { return cs::SolverGrid::of(geometry_control::domains_2d().list.at(0)); }
  // A field of domain 1 as the workspace holds it (real cell (n, m), row n from the south).
  real level(int n, int m) {
    const std::int64_t off = rs::setup_s2_state().layout.offset("hyd.R2", 1);
    return a_[static_cast<std::size_t>(off - 1) + grid().at(n + 2, m + 2)];
  }
};

// The start state in the workspace: every classic field has its full-size slice in this
// run but those of features the model does not have (wind and stress grids, flow-constriction
// lids, the cell viscosity of the other approach), which live beside it; 100 outer steps of
// 2 s leave the lake level to round-off and the island dry, and hand back the model time.
TEST_F(ClassicRun, ALakeAtRestStaysAtRest) {
  run_stages();
  const cs::SolverGrid g = grid();
  const std::set<WsField> beside{WsField::kNuC,  WsField::kTauU, WsField::kTauV, WsField::kStU0,
                                 WsField::kStV0, WsField::kStU1, WsField::kStV1, WsField::kStU,
                                 WsField::kStV,  WsField::kDmU,  WsField::kDmV};
  for (int k = static_cast<int>(WsField::kH1); k < static_cast<int>(WsField::kCount); ++k) {
    const WsField f = static_cast<WsField>(k);
    EXPECT_EQ(domain_binding::field_in_slice(1, f, w(), g), beside.count(f) == 0) << rs::ws_field_slice(f).slice;
  }
  EXPECT_EQ(level(1, 1), real(10));
  const real t = run_steps(100);
  EXPECT_NEAR(t, real(200.0 / 3600.0), real(1e-6));
  EXPECT_EQ(cs::half_step_run().clock.half_step_count, 200);
  const real tol = std::is_same_v<real, double> ? real(1e-9) : real(64) * std::numeric_limits<real>::epsilon() * real(10);
  const std::span<std::int32_t> cwet = domain_binding::int_field(1, WsField::kCwet, w(), g);
  int wet = 0;
  for (int n = 1; n <= 5; ++n)
    for (int m = 1; m <= 8; ++m) {
      if (!cs::flag_set(cwet[g.at(n + 2, m + 2)])) continue;
      ++wet;
      EXPECT_NEAR(level(n, m), real(10), tol) << n << "," << m;
    }
  EXPECT_EQ(wet, 39);
  EXPECT_FALSE(cs::flag_set(cwet[g.at(3 + 2, 4 + 2)])) << "the island";
  EXPECT_EQ(cs::half_step_run().maxima.wet_cells, 39);
}

// A surface tilted from 1.0 to 1.175 m along x over a flat closed box, with a constant
// viscosity: it moves (the high end falls, the low end rises), stays level across y, and
// follows, step by step, the sweeps stepping the same box on the test basin with the
// domain's own settings.
TEST_F(ClassicRun, ATiltedSurfaceFollowsTheSweepsOnTheTestBasin) {
  replace_in("model.kcf", "Geometry Control File == model.kgc", "Geometry Control File == tilt.kgc");
  add_command("Viscosity Formulation == CONSTANT");
  run_stages();
  EXPECT_NEAR(level(2, 8), real(1.175), real(1e-6));
  stages::start_classic_run(w());
  const cs::ClassicDomain<real>& d = classic_run::current_run().domains[0];
  // The same box on the basin, started from the domain's levels, with its settings and
  // sweep order, its beds (the faces to the padding included) and its face values (weir
  // factors of 0 among them, friction as the materials file gives it).
  Basin<real> b(5, 8, real(10), [](int, int) { return real(0); });
  b.s = d.s;
  b.order = d.order;
  for (auto [from, to] : {std::pair{d.f.dc, &b.dc}, std::pair{d.f.du, &b.du}, std::pair{d.f.dv, &b.dv},
                          std::pair{d.f.nuu, &b.nuu}, std::pair{d.f.nuv, &b.nuv}, std::pair{d.f.wcfu, &b.wcfu},
                          std::pair{d.f.wcfv, &b.wcfv}, std::pair{std::span<const real>(d.f.frtu), &b.frtu},
                          std::pair{std::span<const real>(d.f.frtv), &b.frtv}})
    std::copy(from.begin(), from.end(), to->begin());
  b.fru = b.frtu;
  b.frv = b.frtv;
  // The start levels as the grid reader gave them (its values are 4-byte reals).
  b.fill([&](int n, int m) { return d.f.h2[b.at(n, m)]; });
  EXPECT_NEAR(b.h2[b.at(3, 5)], real(1.1), real(1e-6));
  run_steps(1);
  ASSERT_TRUE(b.step());
  EXPECT_LT(level(2, 8), real(1.175) - real(1e-3));
  EXPECT_GT(level(2, 1), real(1.0) + real(1e-3));
  const real tol = std::is_same_v<real, double> ? real(1e-10) : real(2e-5);
  for (int step = 1; step <= 40; ++step) {
    for (int n = 1; n <= 5; ++n)
      for (int m = 1; m <= 8; ++m) {
        ASSERT_NEAR(level(n, m), b.h2[b.at(n, m)], tol) << "step " << step << " cell " << n << "," << m;
        // Across y to what the grid reader's 4-byte start levels leave.
        ASSERT_NEAR(level(n, m), level(1, m), std::max(tol, real(1e-6))) << "level across y, step " << step;
      }
    run_steps(1);
    ASSERT_TRUE(b.step());
  }
}

// A QT line applied to its own cells (flag "A") along the west column of the closed flat
// basin: each half step its flow at the time of the half step enters as a source, a fifth
// for each of the line's cells. No boundary gives these cells a level or a velocity, so they
// are computed like any other and pass their water on through their open faces. After 0.3 h
// the basin holds the hydrograph's 360 m3 (as the half steps sample it), and the water has
// spread over all 40 cells, the line's own among them, and settled.
TEST_F(ClassicRun, AQtLineOnItsCellsFillsTheClosedBasinWithItsHydrograph) {
  fed_basin("qta.kbc");
  EXPECT_EQ(basin_volume(), 0.0);
  run_steps(540);  // 2 s steps
  const double sampled = sampled_inflow(1080);
  EXPECT_NEAR(sampled, 360.0, 1e-9);
  EXPECT_NEAR(basin_volume(), sampled, volume_tolerance(sampled));
  EXPECT_NEAR(level(3, 1), real(1 + 0.36 / 4.0), real(0.001)) << "a line cell takes its share and passes it on";
  EXPECT_NEAR(level(3, 8), real(1 + 0.36 / 4.0), real(0.001))
      << "the water spread to the east end and settled";
}

// A source area over four cells in the middle of the same basin, fed by the same
// hydrograph: its inflow shared among its wet cells, the basin holds the same volume.
TEST_F(ClassicRun, ASourceAreaFillsTheClosedBasinWithItsHydrograph) {
  fed_basin("sa.kbc");
  run_steps(540);
  const double sampled = sampled_inflow(1080);
  EXPECT_NEAR(basin_volume(), sampled, volume_tolerance(sampled));
  EXPECT_NEAR(level(5, 8), real(1 + 0.36 / 4), real(0.001))
      << "the water spread to the basin's corner and settled";
}

// A variable Z shape, a thin line along one V face of the flat basin, lowers that face's bed
// (and its two end corners) by 0.5 m over the first 0.1 h: at 0.05 h it is half way down,
// with CHECK 2650 written once when it started; from 0.1 h it stays at its new level.
TEST_F(ClassicRun, AVariableZShapeLowersItsFaceOverItsWindow) {
  replace_in("model.kcf", "Geometry Control File == model.kgc", "Geometry Control File == vz.kgc");
  run_stages();
  const cs::SolverGrid g = grid();
  auto beds = [&] {
    const cs::ClassicDomain<real>& x = classic_run::current_run().domains.at(0);
    return std::array<real, 4>{x.f.dv[g.at(5, 6)], x.f.dh[g.at(5, 5)], x.f.dh[g.at(5, 6)],
                               x.f.dv[g.at(5, 5)]};
  };
  const std::size_t before = out_.str().size();
  run_steps(90);  // 0.05 h of 2 s steps
  EXPECT_NEAR(beds()[0], real(0.25), real(1e-6));
  EXPECT_NEAR(beds()[1], real(0.25), real(1e-6));
  EXPECT_NEAR(beds()[2], real(0.25), real(1e-6));
  EXPECT_EQ(beds()[3], real(0)) << "the face beside it";
  run_steps(135);
  EXPECT_EQ(beds()[0], real(0.5));
  const std::string text = out_.str().substr(before);
  const std::size_t at = text.find("CHECK 2650 - Variable Z Shape at ZV triggered at ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find("CHECK 2650", at + 1), std::string::npos) << text;
}

// With the mass balance on, every step of the lake is booked in its domain's account: its
// storage measured, and a lake at rest neither gains nor loses.
TEST_F(ClassicRun, TheVolumeAccountBooksEveryStep) {
  replace_in("model.kcf", "Mass Balance Output == OFF", "Mass Balance Output == ON");
  run_stages();
  time_step::reset_mass_balance();
  run_steps(5);
  const time_step::Ledger2DEntry& e = time_step::mass_balance_ledger_2d().entries[1];
  EXPECT_FALSE(e.first_call);
  EXPECT_GT(e.total_v, 100.0);
  EXPECT_NEAR(e.sets[0].dvol, 0.0, 1e-6 * e.total_v);
  EXPECT_NEAR(e.cum_v_error, 0.0, 1e-6 * e.total_v);
}

// The restart file falls due at the start and is written at the end of the first outer
// step, named by its model time in the krf folder beside the results.
TEST_F(ClassicRun, RestartFilesAreWrittenInTheOuterStepTheyFallDueIn) {
  add_command("Write Restart File Interval (h) == 0.5");
  run_stages();
  run_steps(1);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(model_dir() / "krf")) names.push_back(e.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"model_000_00_02.krf"}));
}

// The field table: in the order of its fields, and no slice standing for two fields.
TEST(WorkspaceFieldTable, OneSliceOneField) {
  std::set<std::string_view> slices;
  for (std::size_t k = 0; k < rs::kWsFieldSlices.size(); ++k) {
    EXPECT_EQ(static_cast<std::size_t>(rs::kWsFieldSlices[k].field), k);
    EXPECT_TRUE(slices.insert(rs::kWsFieldSlices[k].slice).second) << rs::kWsFieldSlices[k].slice;
  }
}

}  // namespace
}  // namespace kivran::testing
