#pragma once
// The plot-output and long-profile samplers of the working 2D domain: at a plot-output
// time they store the step's value of every location (and of every long-profile cell) in
// the current record; every step, when maxima and minima are tracked, they compute into the
// scratch row and keep each column's extremes with their times. Same-named flow lines of
// one type track their summed flow.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "commands/pass2_records.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/real.h"
#include "time_step/label_side.h"
#include "time_step/po_series.h"

namespace kivran::time_step {

// The face control factor: 1 for a state below 0.00001 in magnitude, else the magnitude
// capped at 3.
real face_control_factor(real state);
// Bearing in degrees, clockwise from the grid's +y axis after turning by `rotation`
// (radians), of (x, y); 0 when both components are below 0.000001.
real flow_direction(real x, real y, real rotation);

// The fields of the working domain at the second time level, F(i, j) with the first index
// fastest. Optional spans may be left empty.
struct PoFields {
  LineFaceFields line;                  // levels, velocities, face beds and flags, constrictions
  std::span<const real> dc;             // bed depth below datum at cell centres
  std::span<const real> ctlu, ctlv;     // face control states
  // A face also counts as active when its second flag is set; an inactive face counts as a
  // zero in the mean unless it is excluded.
  std::span<const std::int32_t> u_active, v_active, u_excluded, v_excluded;
  std::span<const real> wind, wind_x, wind_y;       // speed and its two direction factors
  std::vector<std::span<const real>> user_layers;  // map quantity n (type 1000 + n) at [n - 1]
};

struct PoSampleSettings {
  double time = 0.0;        // hours
  double start_time = 0.0;  // the run's start, the first times of the extremes
  real rotation = 0;        // the domain's orientation, radians
  std::optional<real> null_value;  // "Time Series Null Value" for a dry level line
  int record = 0;           // record mode: the current record
  // A long profile shows a dry cell's ground (or the null value when one is given) in place
  // of the thin film a solver keeps there, as the gauges and map output show it.
  bool dry_cells_at_ground = false;
  // A long profile's cell whose depth is not above this has no speed, as the map shows it
  // (negative: every cell takes the speed of its faces).
  real speed_wet_depth = real(-1);
};

// The face-weighted velocity at cell (i, j): each component the mean of factor x velocity
// over the cell's two faces of that direction (see PoFields for which faces count).
void face_weighted_velocity(const PoFields& f, int nx, int i, int j, real& x, real& y);

// One call for domain `domain` (the working domain, described by `d`): record mode stores
// at record s.record, tracking mode into the scratch row with the extremes. The first call
// for the domain starts its table.
void calc_po_values_method_a(int domain, const PoFields& f, const LineDomain& d, const PoSampleSettings& s,
                             bool tracking);
void sample_lp_lines(int domain, const PoFields& f, const LineDomain& d, const PoSampleSettings& s, bool tracking);

// Clears the table's merged flags, then marks every later location of a flow type (30 to
// `last_type`) with the same type and name (case, quotes and outer blanks ignored) as merged
// into the first of them, calling add(first, later) for each. A location with i2 <= 0 is
// written nowhere and takes no part.
template <class Fn>
void for_each_merged_flow_line(const std::vector<commands::PoEntry>& objects, PoValueTable& t, int last_type,
                               Fn&& add) {
  t.merged.assign(static_cast<std::size_t>(t.npo) + 1, 0);
  const int n = std::min<int>(t.npo, static_cast<int>(objects.size()));
  for (int k = 1; k <= n; ++k) {
    const commands::PoEntry& o = core::at1(objects, k);
    if (o.type < 30 || o.type > last_type || o.i2 <= 0 || core::str_is_blank(o.name) ||
        t.merged[static_cast<std::size_t>(k)])
      continue;
    for (int m = k + 1; m <= n; ++m) {
      const commands::PoEntry& e = core::at1(objects, m);
      if (e.type != o.type || e.i2 <= 0 || t.merged[static_cast<std::size_t>(m)] ||
          !core::str_equal_nocase(e.name, o.name))
        continue;
      t.merged[static_cast<std::size_t>(m)] = 1;
      add(k, m);
    }
  }
}

}  // namespace kivran::time_step
