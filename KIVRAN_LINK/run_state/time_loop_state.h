#pragma once
// The time loop's record, set by run start and advanced by the step stages, with the run's
// account and time text that the loop and the solvers' runs both read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "run_state/summaries.h"

namespace kivran::run_state {

// A zone's map-output slots: slot 0 is the zone's general request, 1..15 the formats.
inline constexpr int kOutputSlots = 16;

struct OutputSlot {
  std::int32_t count = 0;       // outputs made so far
  double start = 0, end = 0;    // hours
  double next = 0;              // hours
  double interval_s = 0, interval_h = 0;
  bool enabled = false;         // the zone writes this format
  bool interval_given = false;  // the format has temporal output
  bool due = false;
};
using ZoneSlots = std::array<OutputSlot, kOutputSlots>;

// Gauge Level Output: the levels of the gauge cell, each armed or not, the level of the
// previous step and the last level crossed.
struct GaugeLevels {
  int domain = 0;  // 0: none
  int i = 0, j = 0;  // padded
  double tolerance = 0.001;
  std::vector<double> levels;
  std::vector<bool> armed;
  double previous = -99999.0;
  double last_crossed = -99999.0;
};

// The mass-balance tracking of the steps: one record per step on the grid of the given 2D
// step, and the run's extremes.
struct MassBalanceTrack {
  std::int32_t limit = 1;
  std::int32_t record = 0;
  bool warned = false;
  std::vector<real> cme;                  // cumulative mass error, %
  std::vector<double> dv, ddv, qi, qo;    // volume change, its change, inflow and outflow rates
  double peak_cme = 0, time_peak_cme = 0;
  double max_dv = -9e29, min_dv = 9e29;
  double previous_dv = 0;
  double peak_ddv = 0, time_peak_ddv = 0;
  double peak_qi = 0, time_peak_qi = 0;
  double peak_qo = 0, time_peak_qo = 0;
  double latest_cme = 0;
};

// The solver schemes of run start's branches.
enum class LoopScheme { kClassic, kGridOrQuadtree, kFastEngine };

// Module data of the time loop, set by run start and advanced by the step stages.
struct TimeLoop {
  LoopScheme scheme = LoopScheme::kClassic;
  std::int32_t n_sub = 1;
  double start_time = 0, end_time = 0;  // hours; end_time carries the scheme's guard
  double loop_end = 0;                  // the main program's loop runs while it exceeds t
  double summary_end_time = 0;          // the end time as read
  double min_step_s = 1;                // the smallest 2D step
  double largest_step_s = 1;            // the largest 2D step (the display period's base)
  double step_hours = 0;                // the 2D step in hours (the fast engine's differs)
  std::vector<ZoneSlots> zones;         // [0..nz]
  double next_map_time = 0, previous_map_time = 0;
  double po_interval_h = 0, po_next = 0, po_scheduled = 0;
  double wind_interval_h = 0, wind_next = 0;
  double mb_interval_h = 0, mb_next = 0;
  double display_period_s = 1;
  double solver_clock_s = 0, fast_clock_s = 0;
  double last_summary_update = 0;
  double wall_start = 0;  // the wall clock at run start, seconds
  std::int32_t step_counter = 0;
  // The step being taken.
  bool output_due = false;    // some map output is due at this step
  bool slot_due = false;      // a slot fell due by its time in this call
  double output_time = 0;     // hours
  double display_gauge_level = -99999.0;
  std::int32_t count_1d = 0;  // the 1D step's largest count since the last display
  bool window_pending = true;
  std::int32_t ksf_interval = 60;  // seconds; -1 once "STARTED" is written
  std::int64_t ksf_last_second = 0;
  GaugeLevels gauge;
  MassBalanceTrack mb;
  std::int32_t po_record = 0, po_record_limit = 1, lp_record = 0;
  bool started = false;
  void reset() { *this = TimeLoop{}; }
};
TimeLoop& time_loop();

// The whole model's account so far (1D and 2D, the first set) into the run totals' volumes.
void fill_account_volumes(RunVolumeTotals& v);
// The 12-character time text of run start and of the half steps.
std::string run_time_text(double hours);

}  // namespace kivran::run_state
