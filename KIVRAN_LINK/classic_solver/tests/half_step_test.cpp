// The half-step scheduler and its clock, through a driver that records what is done to
// each domain: the worked two-domain sequence with its progress values, the Chezy trigger,
// the outer step's restart and pause, the 1D step's calls and its instability, the counter
// fold, the adaptive step, the run-end requests, and the schedules refused before the
// first step. The fixed clock is exact after a million half steps in both precisions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "classic_solver/courant.h"
#include "classic_solver/half_step.h"
#include "commands/control_settings.h"
#include "core/run_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

// What the scheduler asked of the domains, one text per request.
struct Recorder : cs::HalfStepDriver {
  explicit Recorder(int domains) : n(domains), limits(static_cast<std::size_t>(domains), 0.0) {}
  int n;
  std::vector<std::string> log;
  std::vector<double> limits;  // a domain's Courant-limited step; 0: no open face
  int jolda_status = 0;
  struct Jolda {
    bool first_half, last_half, restart;
    std::string file;
    double time;
    std::vector<std::int32_t> stepped;
    std::vector<double> fractions;
  };
  std::vector<Jolda> jolda;
  std::vector<double> update_hours, sweep_steps;
  int neg_depths_per_sweep = 0;

  int domain_count() const override { return n; }
  void make_current(int) override {}
  void courant_limit(int k, real, real growth, double& step) override {
    log.push_back("courant " + std::to_string(k));
    const double c = limits[static_cast<std::size_t>(k - 1)];
    if (c > 0) step = std::min(c, static_cast<double>(growth) * step);
  }
  void recalculate_chezy(int k) override { log.push_back("chezy " + std::to_string(k)); }
  void reset_sources(int k) override { log.push_back("sources " + std::to_string(k)); }
  void step_update(int k, double hours, double, std::int32_t& wet) override {
    log.push_back("update " + std::to_string(k));
    update_hours.push_back(hours);
    wet += 10 * k;
  }
  void sweep(int k, bool u, double, double step, std::int32_t&, cs::SweepCounters& c, const std::string&) override {
    log.push_back((u ? "U " : "V ") + std::to_string(k));
    sweep_steps.push_back(step);
    c.neg_depth_count += neg_depths_per_sweep;
  }
  void write_restart(int k) override { log.push_back("restart " + std::to_string(k)); }
  int jolda_step(const cs::JoldaStepCall& c) override {
    log.push_back("1D");
    jolda.push_back({c.first_half, c.last_half, c.restart_request, c.restart_file, c.restart_time,
                     {c.stepped.begin(), c.stepped.end()}, {c.sub_step_fraction.begin(), c.sub_step_fraction.end()}});
    return jolda_status;
  }
  void mass_balance(int k, bool u) override { log.push_back((u ? "mb U " : "mb V ") + std::to_string(k)); }
  // The requests since the last call, and a fresh start.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

using Log = std::vector<std::string>;

class HalfStep : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::run_state().reset();
    commands::reset_control_settings();
  }
  void TearDown() override {
    core::run_state().reset();
    commands::reset_control_settings();
    CoreServicesTest::TearDown();
  }
  // Domains of the given ratios under a main step of `main_step` seconds.
  static cs::HalfStepStart start_of(std::vector<int> ratios, int n_sub, double main_step = 60.0) {
    cs::HalfStepStart s;
    for (int r : ratios) {
      cs::DomainStepping d;
      d.ratio = r;
      d.time_step = main_step / r;
      s.domains.push_back(d);
    }
    s.n_sub_steps = n_sub;
    s.clock.min_time_step = main_step / n_sub;
    s.clock.end_time = 10.0;
    return s;
  }
  // One outer step: the step start, then every half step.
  void outer_step(Recorder& rec, std::vector<Log>* calls = nullptr) {
    cs::start_outer_step(run_);
    for (int h = 1; h <= 2 * run_.n_sub_steps; ++h) {
      time_ = cs::classic_half_step(run_, rec, h, stop_);
      if (calls != nullptr) calls->push_back(rec.take());
    }
  }
  cs::HalfStepRun run_;
  std::int32_t stop_ = 0;
  double time_ = 0;
};

// Two domains of ratios 1 and 2 in an outer step of two sub-steps: the fine one sweeps on
// every call, the coarse one on the odd calls; each update comes before its U sweep; the
// restart and pause checks (and the mass balance's order) follow the table of the schedule.
TEST_F(HalfStep, TheWorkedTwoDomainSequence) {
  cs::HalfStepStart s = start_of({1, 2}, 2);
  s.mass_balance_output = true;
  s.has_1d = true;
  cs::start_half_step_run(run_, s);
  Recorder rec(2);
  cs::start_outer_step(run_);
  const Log expected[4] = {
      {"update 1", "update 2", "U 1", "U 2", "1D", "mb U 1", "mb U 2"},
      {"V 2", "1D", "mb V 2"},
      {"update 2", "V 1", "U 2", "1D", "mb V 1", "mb U 2"},
      {"V 2", "1D", "mb V 2"},
  };
  const double progress[4][2] = {{0.5, 1.0}, {1.0, 1.0}, {0.5, 1.0}, {1.0, 1.0}};
  const bool stepped[4][2] = {{true, true}, {false, true}, {true, true}, {false, true}};
  for (int h = 1; h <= 4; ++h) {
    cs::classic_half_step(run_, rec, h, stop_);
    EXPECT_EQ(rec.take(), expected[h - 1]) << "half step " << h;
    for (int k = 0; k < 2; ++k) {
      EXPECT_DOUBLE_EQ(run_.domains[static_cast<std::size_t>(k)].progress, progress[h - 1][k]) << h << " " << k;
      EXPECT_DOUBLE_EQ(run_.domains[static_cast<std::size_t>(k)].sub_step_fraction, progress[h - 1][k]) << h;
      EXPECT_EQ(rec.jolda.back().stepped[static_cast<std::size_t>(k)] != 0, stepped[h - 1][k]) << h << " " << k;
      EXPECT_DOUBLE_EQ(rec.jolda.back().fractions[static_cast<std::size_t>(k)], progress[h - 1][k]);
    }
    EXPECT_EQ(rec.jolda.back().first_half, h % 2 == 1);
    EXPECT_EQ(rec.jolda.back().last_half, h == 4);
  }
  // The domains' steps, and the clock at the end of the outer step: one main step.
  EXPECT_EQ(rec.sweep_steps, (std::vector<double>{60, 30, 30, 60, 30, 30}));
  EXPECT_DOUBLE_EQ(run_.clock.model_time, 60.0 / 3600.0);
}

// The due test in integers, against the whole-number test of the fraction for every
// sub-step count up to 12 and every ratio that divides it: every domain is due on half step
// 1, and 2 x ratio times in all.
TEST(DomainDue, DueOnTwiceTheRatioEvenlySpacedHalfSteps) {
  for (int n_sub = 1; n_sub <= 12; ++n_sub)
    for (int r = 1; r <= n_sub; ++r) {
      if (n_sub % r != 0) continue;
      std::vector<int> due;
      for (int h = 1; h <= 2 * n_sub; ++h)
        if (cs::domain_due(h, r, n_sub)) due.push_back(h);
      ASSERT_EQ(due.size(), static_cast<std::size_t>(2 * r)) << n_sub << " " << r;
      for (int j = 0; j < 2 * r; ++j) EXPECT_EQ(due[static_cast<std::size_t>(j)], 1 + j * (n_sub / r));
    }
  // Eleven sub-steps: half step 16 of a ratio-11 domain, which the fraction's double
  // arithmetic puts just below a whole number.
  EXPECT_TRUE(cs::domain_due(16, 11, 11));
}

// One domain of ratio 1: the update and U sweep on the first call, the V sweep on the
// second; the restart of every domain and the pause are decided on the second only.
TEST_F(HalfStep, RestartAndPauseOnTheLastHalfStepOnly) {
  cs::HalfStepStart s = start_of({1, 2}, 2, 3600.0);
  s.clock.restart_on = true;
  s.clock.restart_next_time = 0.0;
  s.clock.restart_interval = 2.0;
  s.clock.restart_file = "run.krf";
  s.clock.pause_on = true;
  s.clock.pause_next_time = 0.0;
  s.clock.pause_interval = 0.0;  // a single pause
  s.has_1d = true;
  cs::start_half_step_run(run_, s);
  Recorder rec(2);
  std::vector<Log> calls;
  outer_step(rec, &calls);
  for (int h = 0; h < 3; ++h)
    for (const std::string& r : calls[static_cast<std::size_t>(h)]) EXPECT_EQ(r.find("restart"), std::string::npos);
  const Log& last = calls[3];
  // Both domains, the one not due as well, and the 1D step told of the files after them.
  EXPECT_EQ(last, (Log{"V 2", "restart 1", "restart 2", "1D"}));
  EXPECT_TRUE(rec.jolda[3].restart);
  EXPECT_EQ(rec.jolda[3].file, "run.krf");
  EXPECT_DOUBLE_EQ(rec.jolda[3].time, 1.0);  // the next restart time less the interval
  EXPECT_FALSE(rec.jolda[2].restart);
  EXPECT_EQ(rec.jolda[2].file, "");
  EXPECT_FALSE(run_.clock.restart_written);
  EXPECT_DOUBLE_EQ(run_.clock.s.restart_next_time, 3.0);
  EXPECT_TRUE(run_.clock.pause_now);

  // The pause at the start of the next call shows the time reached, then clears itself.
  const std::size_t before = out_.str().size();
  cs::start_outer_step(run_);
  cs::classic_half_step(run_, rec, 1, stop_);
  EXPECT_NE(out_.str().find("Creating a simulation pause at time        1.000", before), std::string::npos)
      << out_.str().substr(before);
  EXPECT_FALSE(run_.clock.pause_now);
  EXPECT_FALSE(run_.clock.s.pause_on);
  // Not due again before 3 h: nothing at the end of the second outer step.
  rec.take();
  for (int h = 2; h <= 4; ++h) cs::classic_half_step(run_, rec, h, stop_);
  for (const std::string& r : rec.take()) EXPECT_EQ(r.find("restart"), std::string::npos);
  EXPECT_FALSE(run_.clock.pause_now);
}

// A restart interval not above 0.001 h writes once, at the first outer step whose end passes
// the time, and then no more.
TEST_F(HalfStep, ASingleRestart) {
  cs::HalfStepStart s = start_of({1}, 1, 1800.0);
  s.clock.restart_on = true;
  s.clock.restart_next_time = 0.9;
  s.clock.restart_interval = 0.0;
  cs::start_half_step_run(run_, s);
  Recorder rec(1);
  std::vector<int> written;
  for (int step = 1; step <= 4; ++step) {
    outer_step(rec);
    for (const std::string& r : rec.take())
      if (r == "restart 1") written.push_back(step);
  }
  // 0.5 h, 1 h, ...: the second step's end (1 h + a quarter step) is past 0.9 h; the first
  // step's (0.5 h + 0.25 h) is not.
  EXPECT_EQ(written, std::vector<int>{2});
  EXPECT_FALSE(run_.clock.s.restart_on);
}

// The Chezy recalculation of a ratio-1 domain, counted from interval + 1: with interval 1 on
// the U half steps of steps 1, 4, 7; with interval 2 on those of steps 4, 9, 14. A trigger
// that falls on a V half step recalculates nothing.
TEST_F(HalfStep, ChezyRecalculationSteps) {
  for (const auto& [interval, steps] : {std::pair{1, std::vector<int>{1, 4, 7, 10}},
                                        std::pair{2, std::vector<int>{4, 9, 14}}}) {
    cs::HalfStepStart s = start_of({1}, 1);
    s.chezy_recalculation = true;
    s.chezy_interval = interval;
    cs::start_half_step_run(run_, s);
    Recorder rec(1);
    std::vector<int> at;
    for (int step = 1; step <= steps.back(); ++step) {
      std::vector<Log> calls;
      outer_step(rec, &calls);
      EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "chezy 1"), 0);
      if (!calls[0].empty() && calls[0][0] == "chezy 1") at.push_back(step);
    }
    EXPECT_EQ(at, steps) << "interval " << interval;
  }
}

// A 1D network that becomes unstable: ERROR 2203 after two blank lines, the stop flag, and
// neither the mass balance nor the flip of the directions.
TEST_F(HalfStep, AnUnstable1DNetworkStopsTheRun) {
  cs::HalfStepStart s = start_of({1}, 1);
  s.has_1d = true;
  s.mass_balance_output = true;
  cs::start_half_step_run(run_, s);
  Recorder rec(1);
  rec.jolda_status = 1;
  cs::start_outer_step(run_);
  cs::classic_half_step(run_, rec, 1, stop_);
  EXPECT_EQ(rec.take(), (Log{"update 1", "U 1", "1D"}));
  EXPECT_EQ(stop_, cs::kFlagTrue);
  EXPECT_EQ(run_.domains[0].sweep_selector, 1);
  EXPECT_NE(out_.str().find("\n\nERROR 2203 - 1D KIVRAN (JOLDA) domain unstable."), std::string::npos) << out_.str();
}

// The sources of every due domain are cleared before the updates; the counters of a half
// step are folded into their maxima and the negative depths into their total.
TEST_F(HalfStep, SourceResetAndCounterFold) {
  cs::HalfStepStart s = start_of({1, 2}, 2);
  s.source_reset = true;
  cs::start_half_step_run(run_, s);
  Recorder rec(2);
  rec.neg_depths_per_sweep = 3;
  std::vector<Log> calls;
  outer_step(rec, &calls);
  EXPECT_EQ(calls[1], (Log{"sources 2", "V 2"}));
  EXPECT_EQ(calls[0][0], "sources 1");
  EXPECT_EQ(calls[0][1], "sources 2");
  EXPECT_EQ(run_.maxima.wet_cells, 30);  // both domains updated on the first call
  EXPECT_EQ(run_.maxima.neg_depth, 6);
  EXPECT_EQ(run_.neg_depth_total, 18);  // 2 + 1 + 2 + 1 sweeps of 3
  EXPECT_EQ(run_.counters.neg_depth_count, 0);
  EXPECT_EQ(run_.wet_cell_count, 0);
}

// The adaptive step is worked out on half step 1 only, from domain 1's step, as the
// smallest of the domains' limits; a domain without an open face adds nothing, and with no
// open face anywhere the step stays. The clock adds half of domain 1's step per call.
TEST_F(HalfStep, TheAdaptiveStepIsSetOncePerOuterStep) {
  cs::HalfStepStart s = start_of({1, 1}, 1, 10.0);
  s.clock.max_courant_number = real(0.8);
  s.clock.max_step_growth = real(1.5);
  cs::start_half_step_run(run_, s);
  Recorder rec(2);
  rec.limits = {0.0, 4.0};
  std::vector<Log> calls;
  outer_step(rec, &calls);
  EXPECT_EQ(calls[0][0], "courant 1");
  EXPECT_EQ(calls[0][1], "courant 2");
  EXPECT_EQ(std::count(calls[1].begin(), calls[1].end(), "courant 1"), 0);
  EXPECT_DOUBLE_EQ(run_.domains[0].time_step, 4.0);
  EXPECT_DOUBLE_EQ(run_.domains[1].time_step, 4.0);
  EXPECT_DOUBLE_EQ(run_.clock.model_time, 4.0 / 3600.0);
  EXPECT_EQ(run_.clock.time_step_hours, static_cast<real>(4.0 / 3600.0));
  // No open face: the step stays; growth is bounded by the factor.
  rec.limits = {0.0, 0.0};
  outer_step(rec);
  EXPECT_DOUBLE_EQ(run_.domains[0].time_step, 4.0);
  rec.limits = {100.0, 100.0};
  outer_step(rec);
  EXPECT_DOUBLE_EQ(run_.domains[0].time_step, 6.0);
  EXPECT_DOUBLE_EQ(run_.clock.model_time, 14.0 / 3600.0);
}

// The fixed clock counts from the start: after a million half steps of a 2.5 s step it reads
// start + n x dt / 2 exactly, in both precisions, and so does the time handed back.
TEST_F(HalfStep, TheFixedClockAfterAMillionHalfSteps) {
  cs::HalfStepStart s = start_of({1}, 1, 2.5);
  s.clock.start_time = 3.7;
  s.clock.end_time = 1e9;
  cs::start_half_step_run(run_, s);
  Recorder rec(1);
  const int n = 1000000;
  for (int k = 0; k < n / 2; ++k) outer_step(rec), rec.log.clear();
  const double exact = 3.7 + n * 2.5 / 2.0 / 3600.0;
  EXPECT_NEAR(run_.clock.model_time, exact, 1e-9);
  EXPECT_EQ(run_.clock.model_time, 3.7 + static_cast<double>(n) * 2.5 / 3600.0 * 0.5);
  EXPECT_EQ(static_cast<real>(time_), static_cast<real>(exact));
  EXPECT_EQ(run_.clock.half_step_count, n);
  EXPECT_EQ(run_.clock.time_text, core::hours_to_hhmmss(static_cast<real>(exact)));
  EXPECT_EQ(core::run_state().current_time, run_.clock.model_time);
}

// What the loop is handed back: an interrupt, then a maximum cut-off (which switches the
// auto-terminate test off, before its start time too, and compares strictly), then auto
// termination end the run after the outer step; otherwise the model time.
TEST_F(HalfStep, RunEndRequests) {
  struct Case {
    bool interrupt;
    double window, window_start, last_change;
    bool auto_on, auto_met;
    double at;  // model time
    bool ends, cutoff;
  };
  const Case cases[] = {
      {true, -1, 0, 0, false, false, 1.0, true, false},
      {false, 2.0, 0, 10.0, false, false, 12.0, false, false},
      {false, 2.0, 0, 10.0, false, false, 12.0 + 1e-9, true, true},
      {false, 2.0, 20.0, 10.0, false, false, 15.0, false, false},  // before the window's start
      {false, 2.0, 20.0, 10.0, true, true, 15.0, false, false},    // auto termination not tested
      {false, -1, 0, 0, true, true, 3.0, true, false},
      {false, -1, 0, 0, false, true, 3.0, false, false},
  };
  for (const Case& c : cases) {
    cs::HalfStepClock clock;
    cs::ClockSettings s;
    s.end_time = 100.0;
    s.min_time_step = 36.0;
    s.end_after_max_window = c.window;
    s.end_after_max_start = c.window_start;
    s.auto_terminate_on = c.auto_on;
    cs::start_clock(clock, s);
    clock.model_time = c.at;
    const double t = cs::run_end_time(clock, {c.interrupt, c.last_change, c.auto_met});
    const double ended = 100.0 + static_cast<double>(static_cast<real>(0.01));
    EXPECT_DOUBLE_EQ(t, c.ends ? ended : c.at) << c.at << " " << c.window;
    EXPECT_EQ(clock.cutoff_reached, c.cutoff);
    EXPECT_DOUBLE_EQ(clock.reported_time, c.at);
    if (c.ends && !c.interrupt) EXPECT_DOUBLE_EQ(clock.cutoff_time, c.at);
  }
}

// The time text of the clock, and an entry time constant that has not elapsed.
TEST_F(HalfStep, TimeTextAndEntryTimeConstant) {
  cs::HalfStepClock clock;
  for (const auto& [hours, text] : {std::pair{25.5, "    25:30:00"}, std::pair{-0.5, "    -0:30:00"},
                                    std::pair{1.9999999, "     2:00:00"}}) {
    clock.model_time = hours;
    cs::update_time_text(clock);
    EXPECT_EQ(clock.time_text, text);
  }
  cs::ClockSettings s;
  s.entry_time_constant = 0.5;
  cs::start_clock(clock, s);
  clock.model_time = 0.6;
  clock.inflow_ramp_factor = real(0);
  cs::check_entry_time_constant(clock);
  EXPECT_EQ(clock.inflow_ramp_factor, real(1));
  clock.model_time = 0.25;
  const std::string text = fatal_console_text(out_, [&] { cs::check_entry_time_constant(clock); });
  EXPECT_NE(text.find("ERROR 2205 - Entry time constant feature currently not implemented."), std::string::npos)
      << text;
}

// Schedules that would let a domain lag the clock are refused before the first step: ratios
// 2 and 3 under three sub-steps (the ratio-2 domain would be due on half steps 1 and 4
// only, half its steps), and the adaptive clock with more than one sub-step.
TEST_F(HalfStep, SchedulesThatLagTheClockAreRefused) {
  cs::HalfStepStart ok = start_of({1, 2, 4}, 4);
  cs::check_schedule(ok, {"A", "B", "C"});
  const cs::HalfStepStart lag = start_of({2, 3}, 3);
  std::string text = fatal_console_text(out_, [&] { cs::check_schedule(lag, {"Coarse", "Fine"}); });
  EXPECT_NE(text.find("ERROR 2247 - 2D domain timestep multiple does not divide the sub-steps of the primary "
                      "timestep."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("2D Domain = Coarse"), std::string::npos) << text;
  EXPECT_NE(text.find("Timestep multiple = 2"), std::string::npos) << text;
  cs::HalfStepStart adaptive = start_of({1}, 2);
  adaptive.clock.max_courant_number = real(0.9);
  text = fatal_console_text(out_, [&] { cs::check_schedule(adaptive, {"Only"}); });
  EXPECT_NE(text.find("ERROR 2248 - The adaptive 2D timestep cannot take more than one sub-step per timestep."),
            std::string::npos)
      << text;
  adaptive.n_sub_steps = 1;
  cs::check_schedule(adaptive, {"Only"});
}

// The Courant limit over the listed cells of a grid that is not square: each open face's
// long-wave step across it, the growth bound, dry faces' depth floor, and no change without
// an open face.
TEST(CourantLimit, OpenFacesOnANonSquareGrid) {
  const cs::SolverGrid g{7, 8, 3, 5, 3, 6};  // 3 rows by 4 columns inside
  const std::size_t n = g.cells();
  std::vector<real> h(n, real(1)), du(n, real(-0.5)), dv(n, real(-0.5)), u(n, real(0)), v(n, real(0));
  std::vector<cs::Flag> uwet(n, 0), vwet(n, 0);
  std::vector<std::int32_t> count(static_cast<std::size_t>(g.ny), 0), cells(n, 0);
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) cells[g.at(++count[static_cast<std::size_t>(j - 1)], j)] = i;
  const cs::CourantFields<real> f{h, du, dv, u, v, uwet, vwet, count, cells};
  const real gr = real(9.81), dx = real(20), dy = real(5), c = real(0.5);
  real step = real(10);
  cs::courant_dt_limit<real>(f, g, dx, dy, gr, c, real(1.2), step);
  EXPECT_EQ(step, real(10)) << "no open face";
  // A U face at (4, 5) with 0.5 m of water and U = 2: C dx / (1.42 x 2 + sqrt(2 g 0.5)).
  uwet[g.at(4, 5)] = cs::kFlagTrue;
  u[g.at(4, 5)] = real(-2);
  h[g.at(4, 6)] = real(0.25);
  cs::courant_dt_limit<real>(f, g, dx, dy, gr, c, real(1.2), step);
  const real u_limit = c * dx / (real(1.42) * real(2) + std::sqrt(real(2) * gr * real(0.5)));
  EXPECT_FLOAT_EQ(step, u_limit);
  // A V face at (3, 4) alone, dry (its depth floored at 1e-4) and at rest: C dy / sqrt(2 g 1e-4).
  uwet[g.at(4, 5)] = 0;
  vwet[g.at(3, 4)] = cs::kFlagTrue;
  dv[g.at(3, 4)] = real(-2);
  step = real(100);
  cs::courant_dt_limit<real>(f, g, dx, dy, gr, c, real(1.2), step);
  EXPECT_FLOAT_EQ(step, c * dy / std::sqrt(real(2) * gr * real(0.0001)));
  // A limit above the grown step: the step grows by the factor only.
  uwet[g.at(4, 5)] = cs::kFlagTrue;
  vwet[g.at(3, 4)] = 0;
  step = real(0.5);
  cs::courant_dt_limit<real>(f, g, dx, dy, gr, c, real(1.2), step);
  EXPECT_FLOAT_EQ(step, real(0.6));
}

}  // namespace
}  // namespace kivran::testing
