#pragma once
// The start of each classic step (KIVRAN_S4B): the status files, the map-output slots that
// fall due, the gauge levels, the host's exchange cells, the mass-balance tracking and the
// progress line; then the step's outputs: the "Writing Output at" line, plot-output and
// long-profile samples, the map output, the summary file's periodic rewrite, route cut-offs
// and the instability report.

#include <cstdint>
#include <string>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/time_loop.h"

namespace kivran::stages {

// Slot scheduling of one call at time t with step dt (hours): every enabled slot of zones
// 1..n (and of zone 0 unless a gauge is defined, whose slots are then cleared) is due when
// its next time lies less than half a step ahead and before its end, or when the stop flag
// is set; a due slot moves to the next time of its grid. Returns whether any slot fell due;
// `output_time` is then the output time of the last one found.
bool schedule_output_slots(std::vector<run_state::ZoneSlots>& zones, double t, double dt, bool stop, bool gauge_defined,
                           double& output_time);

// The gauge levels crossed between the previous level and `level`, in list order; each one
// crossed is disarmed, and a level within the tolerance of the water level waits unarmed
// until the water moves away from it.
std::vector<double> gauge_crossings(run_state::GaugeLevels& g, double level);
std::string gauge_line(double level, const std::string& time_text);

// A flow or volume of the progress line: rounded, then shown in thousands (') or millions
// (") when it has more than five digits.
struct DisplayValue {
  std::int64_t value = 0;
  char marker = ' ';
};
DisplayValue display_value(double v);

struct DisplayInputs {
  std::int32_t step = 0;
  std::string time_text;  // 12 characters
  std::int32_t count_1d = 0, neg_depth = 0, wet = 0;
  bool weirs = false, free_overfall = false;
  std::int32_t cs_1 = 0, cs_2 = 0, fo = 0;
  double gauge_level = -99999.0;
  bool mass_balance = false;
  double ce[3] = {0, 0, 0};  // %: the model's, the 1D network's, the first domain's
  double qi = 0, qo = 0, dv = 0;
  bool max_tracking = false;
  std::int32_t mx_1d = 0, mx_2d = 100;
  double mx_hours = 0;
  bool adaptive = false;
  double dt_s = 0;
};
std::string display_line(const DisplayInputs& in);

// The whole call; `links` are the caller's five link blocks, handed on to the map output.
void kivran_s4b(void* const links[5], const run_state::WorkspaceRefs& w, logical4& stop);

}  // namespace kivran::stages
