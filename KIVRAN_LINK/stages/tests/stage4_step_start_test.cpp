// The pieces of each step's start that a user reads: which steps write map output, the gauge
// level lines, the progress line's columns and scaled flows, and the end of each scheme's loop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stages/step_start.h"
#include "stages/time_loop.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

using run_state::OutputSlot;
using run_state::ZoneSlots;

ZoneSlots one_slot(double start, double interval_h, double end) {
  ZoneSlots z{};
  OutputSlot& s = z[3];
  s.enabled = s.interval_given = true;
  s.start = start;
  s.next = start;
  s.interval_h = interval_h;
  s.end = end;
  return z;
}

// Half-hourly output with 0.3 h steps: a step is due when the next time is less than half a
// step ahead, and the output times stay on the half-hour grid.
TEST(OutputSlots, HalfHourSlotsWithLongerSteps) {
  std::vector<ZoneSlots> zones{one_slot(0.0, 0.5, 100.0)};
  std::vector<double> due_at, output_times;
  for (int k = 0; k <= 10; ++k) {
    const double t = 0.3 * k;
    double out = -1;
    if (stages::schedule_output_slots(zones, t, 0.3, false, false, out)) {
      due_at.push_back(t);
      output_times.push_back(out);
    }
  }
  const std::vector<double> expect_due{0.0, 0.6, 0.9, 1.5, 2.1, 2.4, 3.0};
  const std::vector<double> expect_out{0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
  ASSERT_EQ(due_at.size(), expect_due.size());
  for (std::size_t k = 0; k < due_at.size(); ++k) {
    EXPECT_NEAR(due_at[k], expect_due[k], 1e-9);
    EXPECT_NEAR(output_times[k], expect_out[k], 1e-9);
  }
}

// A slot past its end never falls due again but on the call after an instability, which
// makes every enabled slot due; a gauge clears zone 0's slots, and a slot not enabled is
// never due.
TEST(OutputSlots, EndsInstabilityAndGauges) {
  std::vector<ZoneSlots> zones{one_slot(0.0, 0.5, 1.0), one_slot(0.0, 0.5, 1.0)};
  zones[1][5] = zones[1][3];
  zones[1][5].enabled = false;
  zones[0][3].count = zones[1][3].count = 3;
  double out = -1;
  EXPECT_FALSE(stages::schedule_output_slots(zones, 5.0, 0.3, false, false, out));
  EXPECT_TRUE(stages::schedule_output_slots(zones, 5.0, 0.3, true, false, out));
  EXPECT_TRUE(zones[0][3].due && zones[1][3].due);
  EXPECT_FALSE(zones[1][5].due);
  EXPECT_NEAR(out, 1.0, 1e-12) << "the output time never passes the slot's end";
  zones = {one_slot(0.0, 0.5, 9.0), one_slot(0.0, 0.5, 9.0)};
  EXPECT_TRUE(stages::schedule_output_slots(zones, 0.0, 0.3, false, true, out));
  EXPECT_FALSE(zones[0][3].due);
  EXPECT_TRUE(zones[1][3].due);
  EXPECT_EQ(zones[0][3].count, 0);
}

// Two levels passed in one rise give two lines; a level just crossed waits, disarmed, until
// the water moves farther than the tolerance from it.
TEST(GaugeLevels, CrossingsAndRearming) {
  rs::GaugeLevels g;
  g.levels = {1.0, 1.2, 1.5};
  g.armed.assign(3, true);
  g.tolerance = 0.01;
  g.previous = 0.9;
  EXPECT_EQ(stages::gauge_crossings(g, 1.3), (std::vector<double>{1.0, 1.2}));
  EXPECT_DOUBLE_EQ(g.last_crossed, 1.2);
  EXPECT_TRUE(stages::gauge_crossings(g, 1.195).empty()) << "1.2 is disarmed and within the tolerance";
  EXPECT_TRUE(stages::gauge_crossings(g, 1.205).empty()) << "still within it: passing 1.2 again fires nothing";
  EXPECT_EQ(stages::gauge_crossings(g, 1.1), (std::vector<double>{1.2})) << "armed again, crossed falling";
  EXPECT_EQ(stages::gauge_line(1.2, "     0:30:00"), " Writing output at gauge level:     1.200 at time:      0:30:00");
}

struct ScaledCase {
  double value;
  std::int64_t shown;
  char marker;
};

TEST(ProgressLine, FlowsInThousandsAndMillions) {
  const ScaledCase cases[] = {{123456789.0, 123, '"'}, {456789.0, 456, '\''}, {99999.0, 99999, ' '},
                              {100000.0, 100, '\''},   {2.5, 3, ' '},         {-2.5, -3, ' '},
                              {-123456789.0, -123, '"'}, {1e30, 2000000000000, '"'}};
  for (const ScaledCase& c : cases) {
    const stages::DisplayValue d = stages::display_value(c.value);
    EXPECT_EQ(d.value, c.shown) << c.value;
    EXPECT_EQ(d.marker, c.marker) << c.value;
  }
}

TEST(ProgressLine, Columns) {
  stages::DisplayInputs in;
  in.step = 12;
  in.time_text = "     1:30:00";
  in.neg_depth = 2;
  in.wet = 1234;
  in.weirs = in.free_overfall = true;
  in.cs_1 = 5;
  in.cs_2 = 7;
  in.gauge_level = 10.25;
  in.mass_balance = true;
  in.ce[0] = 0.1;
  in.ce[2] = -0.26;
  in.qi = 123456789.0;
  in.qo = 456789.0;
  in.dv = 12.0;
  in.max_tracking = true;
  in.mx_hours = 0.5;
  in.adaptive = true;
  in.dt_s = 1.5;
  EXPECT_EQ(stages::display_line(in),
            "    12   1:30:00  -d  0  2  Wet    1234  CS      5      7  GL  10.250  CE  0.1%  0.0% -0.3%"
            "  Qi   123\" Qo   456' dV    12  Mx  0100 0.5  dt  1.50");
  // Without the mass balance the maxima follow the text at once; free overfall alone shows
  // FO; numbers too wide for their field are asterisks.
  stages::DisplayInputs off;
  off.step = 1234567;
  off.time_text = "     0:00:00";
  off.wet = 123456789;
  off.free_overfall = true;
  off.fo = 3;
  off.max_tracking = true;
  off.mx_hours = 100.0;
  EXPECT_EQ(stages::display_line(off), "******   0:00:00  -d  0  0  Wet********  FO     3 Mx  0100****");
}

struct EndCase {
  rs::LoopScheme scheme;
  double courant;
  double end_time, loop_end, step;
};

// From 0 h to 1 h with a smallest step of 60 s; the fast engine with a 300 s plot-output
// interval and a quarter-hour map interval.
TEST(RunStart, LoopEndsOfEachScheme) {
  const double dt = 1.0 / 60.0;
  const EndCase cases[] = {
      {rs::LoopScheme::kClassic, -1.0, 1.0 + 0.5 * dt, 1.0 + 0.5 * dt, dt},
      {rs::LoopScheme::kClassic, 0.9, 1.0 + 20.0 * dt, 1.0 + 20.0 * dt, dt},
      {rs::LoopScheme::kGridOrQuadtree, -1.0, 1.0 + 0.5 * dt, 1.0 + 0.25 * dt, dt},
      {rs::LoopScheme::kFastEngine, -1.0, 1.0, 1.0 - 300.0 / 3600.0 / 2.0, dt},
      {rs::LoopScheme::kFastEngine, 0.9, 1.0, 1.0 - 300.0 / 3600.0 / 2.0, dt / 10.0},
  };
  for (const EndCase& c : cases) {
    const stages::LoopEnd e = stages::loop_end_of(c.scheme, 1.0, dt, c.courant, 300.0 / 3600.0, 0.25);
    EXPECT_DOUBLE_EQ(e.end_time, c.end_time) << static_cast<int>(c.scheme) << " " << c.courant;
    EXPECT_DOUBLE_EQ(e.loop_end, c.loop_end) << static_cast<int>(c.scheme) << " " << c.courant;
    EXPECT_DOUBLE_EQ(e.step_hours, c.step) << static_cast<int>(c.scheme) << " " << c.courant;
  }
}

}  // namespace
}  // namespace kivran::testing
