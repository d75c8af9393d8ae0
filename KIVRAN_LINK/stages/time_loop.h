#pragma once
// The time loop around the half steps: run start (KIVRAN_S4A) turns the settings into the
// clock and every output timer and brings each domain to its start state; each step's start
// (KIVRAN_S4B, step_start.h) keeps the status files, schedules map output, watches the gauge
// levels, tracks the mass balance, shows the progress line and dispatches the step's outputs;
// the end of the loop (KIVRAN_S4D) reports how the run ended. SOLVER_S4B hands each step of
// the external solvers to their coupling.
//
// Work of parts of the engine that run start and the step reach but do not own goes through
// the entry points of TimeLoopServices; one that is missing ends the run with a numbered
// message when a model needs it.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/end_of_run.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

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

// What run start and the step reach through a pointer: the external solvers' step stages,
// which a test may replace with a stand-in (the grid solver's own from the start and after
// reset_time_loop_services), and the entry points of what no build has yet, which stay empty.
// The map output is the end of run's entry point (end_of_run_services().write_map_output).
struct TimeLoopServices {
  // The start-of-step stages of the grid and quadtree solver couplings.
  void (*velix_s4b)(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                    std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done,
                    std::size_t c_len) = nullptr;
  decltype(velix_s4b) ortis_s4b = nullptr;
};
TimeLoopServices& time_loop_services();
KIVRAN_SERVICES(time_loop_services, velix_s4b, ortis_s4b)
void reset_time_loop_services();

// The run's mass-balance series for the summary file (none before the loop started): the
// classic time loop's, or on the grid solver its run statistics' (volume error in place of ddV).
MassBalanceSeries run_mass_balance_series();
// Rewrites the summary file with a status word, the run's series and its time as now.
void write_run_summary(std::string_view status);
// The whole model's account so far (1D and 2D, the first set) into the run totals' volumes.
void fill_account_volumes(RunVolumeTotals& v);

// Run start. Returns the current time, the loop end and the half-step pairs per step.
void kivran_s4a(real& t, real& t_end, std::int32_t& n_sub, const Workspace5& w);

// The end of the loop: why it ended, the forced map output, the steps and negative depths
// and the CPU time.
void kivran_s4d(const WorkspaceRefs& w);

// One step of the external solvers' loop, handed to their coupling.
void solver_s4b(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, const WorkspaceRefs& w,
                logical4* stop, logical4* done);

// The slots of every zone from the zones' settings (run start's step 6); returns the
// smallest interval (h) and the earliest next time.
void start_output_slots(TimeLoop& loop, double t0, double t_end, double min_step_s);

// The end of a run (hours) with the guard of its scheme, the main program's loop end and the
// step: `courant` is the classic scheme's Courant target (adaptive above 0.00001) or the
// fast engine's (steps of a tenth from 0.0001).
struct LoopEnd {
  double end_time = 0, loop_end = 0, step_hours = 0;
};
LoopEnd loop_end_of(LoopScheme scheme, double t_end, double dt_h0, double courant, double po_interval_h,
                    double smallest_map_h);

// The 12-character time text of run start and of the half steps.
std::string run_time_text(double hours);

}  // namespace kivran::stages
