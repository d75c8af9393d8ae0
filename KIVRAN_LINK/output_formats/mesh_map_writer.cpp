/*
 * Turns the cell and face results of a domain into values at mesh points (corners, centres and two
 * kinds of face) and writes them as .dat blocks and XMDF time step portions. Control enters
 * through kdwrguxf_dat_fancy, called per domain and map type: when the prepare flag is up it first
 * derives levels, velocities, energies and running extremes, and then it writes one type from
 * them. Domains have to come in order from 1, since the first opens the XMDF step, later ones
 * append at a running offset, and the last closes the group. Settings and running tables are
 * module state shared by these calls.
 */
#include "output_formats/mesh_map_writer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "map_output/gux_dat_file.h"
#include "map_output/mesh_datasets.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/wll_map_output.h"
#include "output_formats/xmdf_retry.h"
#include "xmdf_layer.h"

namespace kivran::output_formats {
namespace {

namespace cp = kivran::control_passes;
using map_output::MeshPointCall;
using map_output::MeshPointDomain;

MeshOutputSettings g_settings;
MeshOutputTables g_tables;

// The constant exists for its initialiser, which registers the reset during static initialisation.
// Without the reset, a second run in the same process would begin with the preparation times and
// slot extremes of the first.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_settings.reset();
  g_tables.reset();
});

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The slot does double duty. While a step is written it is the group handle passed to the XMDF
// calls; once the group is closed it holds a plain state such as 2, or -1 for a dataset that is
// finished.
std::int32_t& dataset_slot(int k) { return cp::zone_outputs().work.xmdf_dataset_flags[at(k)]; }
int dat_unit(int t) { return cp::zone_outputs().work.dat_units[at(t)]; }

// Repeats an XMDF call until it succeeds, through the retry handler.
template <class F, class OnFail>
void xmdf_until_done(F&& call, std::string_view message, OnFail&& on_fail) {
  // The status goes into the shared tables, not a local, so code outside this loop can read the
  // last result. A negative value means failure. The call runs again as a whole on each attempt,
  // so it must be repeatable, and this loop sets no limit of its own on the attempts.
  std::int32_t& status = g_tables.status;
  status = -1;
  while ((status = call()) < 0) {
    xmdf_error_retry(status, message);
    on_fail();
  }
  xmdf_retry_reset();
}
template <class F>
void xmdf_until_done(F&& call, std::string_view message) {
  xmdf_until_done(call, message, [] {});
}

// Declared noreturn, so core::gis_exits() must end the program; callers carry on as if the bad
// type could not reach the code below them.
[[noreturn]] void should_not_be_here(const std::string& text) {
  core::console_line(text);
  core::gis_exits();
}

// These types take two floats per point (x, y interleaved in the vector buffer) and the XMDF
// vector calls; the rest take one float in the scalar buffer.
bool is_vector(int t) { return t == 3 || t == 4 || t == 16; }


// ---- preparation -------------------------------------------------------------------------

struct Faces {
  const PointValueContext& c;
  const MeshPointDomain& d;
  bool cell_dry;
  // A face counts when the lowest bit of its wet flag or its flow flag is set; a flag of -1 passes
  // too, as it has that bit set. Around a dry cell the face must also be in the domain's face
  // mask, unless no mask is given.
  bool admitted(std::span<const std::int8_t> wet, int i, int j) const {
    if (((wet[c.at(i, j)] | c.face_flow_flag[c.at(i, j)]) & 1) == 0) return false;
    return !cell_dry || d.face_mask.empty() || (d.face_mask[c.at(i, j)] & 1) != 0;
  }
};

// The sums of one component over the faces meeting a point.
struct Component {
  double count = 0, vel = 0, q = 0;        // plain sums
  double w_vel = 0, w_sum = 0;             // depth-ratio weighted
  double code_q = 0, abs_q = 0;            // flow regime
  // Keeps plain sums and weighted sums side by side, so the caller can pick per component. Two
  // faces with velocities 1.0 and 2.0, weight 1 and depth ratios 1.0 and 0.5 have a plain mean of
  // 1.5, but weighted() gives (1.0 + 1.0) / 1.5 = 1.33, closer to the deeper face.
  void add(double velocity, double weight, double unit_flow, double ratio, double code) {
    count += 1;
    vel += velocity * weight;
    q += unit_flow;
    w_vel += weight * velocity * ratio;
    w_sum += ratio;
    code_q += code * std::abs(unit_flow);
    abs_q += std::abs(unit_flow);
  }
  // With no admitted face, or ratios that add up to next to nothing, the result is 0 and not a
  // division by zero.
  double weighted() const { return w_sum > 1e-4 ? w_vel / w_sum : 0.0; }
};

// Faces outside the grid arrays are skipped here, so prepare_point can ask for i + 1 or j - 1 at
// an edge without testing; the point then simply averages fewer faces. The weight derived from the
// face code scales the velocity, but not the unit flow.
void add_face(const PointValueContext& c, const Faces& f, bool u, int i, int j, Component& comp) {
  if (i < 1 || j < 1 || i > c.row_length || j > c.layer_size) return;
  if (!f.admitted(u ? c.wet_u : c.wet_v, i, j)) return;
  double ratio = 1.0;
  const double q = u ? u_face_unit_flow(c, i, j, ratio) : v_face_unit_flow(c, i, j, ratio);
  const double code = static_cast<double>((u ? c.code_u : c.code_v)[c.at(i, j)]);
  comp.add(static_cast<double>((u ? c.vel_u : c.vel_v)[c.at(i, j)]), face_code_weight(code), q, ratio, code);
}

// The indices follow a staggered grid: U face (i, j) lies between cells (i, j) and (i, j + 1), V
// face (i, j) between cells (i, j) and (i + 1, j), and corner (i, j) where those two cells meet
// cell (i + 1, j + 1). That is why a centre reads U faces j - 1 and j, and a corner U faces i and
// i + 1.
void prepare_point(const PointValueContext& c, const MeshPointDomain& d, const Faces& f, int kind, int i, int j) {
  Component x, y;
  switch (kind) {
    case kCorner:
      add_face(c, f, true, i, j, x), add_face(c, f, true, i + 1, j, x);
      add_face(c, f, false, i, j, y), add_face(c, f, false, i, j + 1, y);
      break;
    case kCentre:
      add_face(c, f, true, i, j - 1, x), add_face(c, f, true, i, j, x);
      add_face(c, f, false, i - 1, j, y), add_face(c, f, false, i, j, y);
      break;
    case kUFace:
      add_face(c, f, true, i, j, x);
      add_face(c, f, false, i - 1, j, y), add_face(c, f, false, i, j, y);
      add_face(c, f, false, i - 1, j + 1, y), add_face(c, f, false, i, j + 1, y);
      break;
    default:
      add_face(c, f, false, i, j, y);
      add_face(c, f, true, i, j - 1, x), add_face(c, f, true, i + 1, j - 1, x);
      add_face(c, f, true, i, j, x), add_face(c, f, true, i + 1, j, x);
      break;
  }
  // Corners and the across component of a face point take plain means; the centre and the
  // along component of a face point weight each face by its capped depth.
  double vx = x.vel, vy = y.vel, cx = x.count, cy = y.count;
  // A weighted value is a mean already, so its count becomes 1 to keep mean_vector_polar from
  // dividing it again; 0 still says that no face took part.
  if (kind == kCentre || kind == kVFace) vx = x.weighted(), cx = x.count > 0 ? 1 : 0;
  if (kind == kCentre || kind == kUFace) vy = y.weighted(), cy = y.count > 0 ? 1 : 0;
  const std::size_t p = c.layer(kind) + c.at(i, j);
  mean_vector_polar(cx, vx, cy, vy, d.point_speed[p], d.point_direction[p]);
  double qx = x.q, qy = y.q;
  mean_vector_polar(x.count, qx, y.count, qy, d.point_unit_flow[p], d.point_unit_flow_direction[p]);
  // The regime is the mean face code weighted by the size of the flow: code 1 with flow 3 and code
  // 2 with flow 1 give (3 + 2) / 4 = 1.25. Face points store none, because type 8 reads the code
  // of their own face directly.
  if (kind == kCorner || kind == kCentre) {
    const double s = x.abs_q + y.abs_q;
    d.point_flow_regime[p] = s > 0 ? (x.code_q + y.code_q) / s : 0.0;
  }
  // Level plus velocity head, so the point's level must be set before this runs. Level 10 and
  // speed 2 with g = 9.81 give 10.204.
  d.point_energy[p] = c.point_level[p] + 0.5 * d.point_speed[p] * d.point_speed[p] / g_settings.g;
}

// Gates the statistics: a point with no wet cell around it is left out, so the level given to dry
// ground does not enter the maxima or minima.
bool point_has_wet_cell(const PointValueContext& c, int kind, int i, int j) {
  switch (kind) {
    case kCorner: return c.cell_wet(i, j) || c.cell_wet(i + 1, j) || c.cell_wet(i, j + 1) || c.cell_wet(i + 1, j + 1);
    case kCentre: return c.cell_wet(i, j);
    case kUFace: return c.cell_wet(i, j) || c.cell_wet(i, j + 1);
    default: return c.cell_wet(i, j) || c.cell_wet(i + 1, j);
  }
}

// Corners and centres both take the material of cell (i, j). The id found there is an index into
// the material numbers that starts at 1; empty tables or an id out of range give 0.
std::int32_t material_of(const MeshPointDomain& d, const PointValueContext& c, int kind, int i, int j) {
  const std::span<const std::int32_t> ids = kind == kUFace ? d.material_u : kind == kVFace ? d.material_v : d.material_cell;
  if (ids.empty() || d.material_number.empty()) return 0;
  const std::int32_t id = ids[c.at(i, j)];
  return id >= 1 && at(id) < d.material_number.size() ? d.material_number[at(id)] : 0;
}

// The offset just past the last point kind, which is the length of one full set of point values.
// The hazard maxima and the time store are rows of such blocks.
std::size_t store_block(const PointValueContext& c) { return c.layer(5); }

void prepare_statistics(const MeshPointCall& call, const MeshPointDomain& d, const PointValueContext& c, int kind,
                        int i, int j, double elapsed) {
  const std::size_t p = c.layer(kind) + c.at(i, j);
  const double level = c.point_level[p];
  const double depth = std::max(0.0, level + c.bed_of(kind, i, j));
  const double t = call.output_time;
  const std::size_t block = store_block(c);
  const std::size_t n_thresholds = g_settings.thresholds.size();
  // Two blocks belong to each entry. For threshold entries, variant 1 is the time the threshold
  // was first exceeded and variant 2 the time spent above it. The entry after the last threshold
  // holds the time of the highest level (1) and of the greatest speed (2); with three thresholds
  // that is entry 4. Type 22 reads the same layout back.
  auto time_entry = [&](std::size_t entry, int variant) -> double& {
    return d.time_store[((entry - 1) * 2 + core::index0(variant)) * block + p];
  };
  if (call.maxima_on) {
    bool rose = false;
    if (!d.max_level.empty() && level > d.max_level[p]) {
      // The gain has to be taken before the stored maximum is overwritten, as the tolerance test
      // below needs it.
      const double rise = level - d.max_level[p];
      d.max_level[p] = level;
      rose = true;
      if (call.times_of_maximum) {
        if (!d.max_level_time.empty()) d.max_level_time[p] = t;
        if (!d.time_store.empty()) time_entry(n_thresholds + 1, 1) = t;
      }
      // Counted at centres alone, so that a cell is not counted again for its corners and faces. A
      // gain of 0.002 with a tolerance of 0.01 adds to both rise_count and no_rise_count and
      // leaves last_rise_time as it was.
      if (kind == kCentre) {
        ++g_tables.rise_count;
        if (rise > g_settings.max_rise_tolerance) g_tables.last_rise_time = t;
        else ++g_tables.no_rise_count;
      }
    }
    if (!d.max_speed.empty()) {
      // At or below the cutoff depth the stored speed is the one at the latest new peak level,
      // even if it is lower than before; above the cutoff it is the greatest speed. With a cutoff
      // of 0.1, a peak at depth 0.05 and speed 0.4 replaces a stored 3.0. Without a maximum level
      // array, shallow points store nothing here.
      const bool shallow = depth <= g_settings.max_velocity_cutoff;
      if ((shallow && rose) || (!shallow && d.point_speed[p] > d.max_speed[p])) {
        d.max_speed[p] = d.point_speed[p];
        if (!d.max_speed_direction.empty()) d.max_speed_direction[p] = d.point_direction[p];
        if (call.times_of_maximum) {
          if (!d.max_speed_time.empty()) d.max_speed_time[p] = t;
          if (!d.time_store.empty()) time_entry(n_thresholds + 1, 2) = t;
        }
      }
    }
    if (call.times_of_maximum && !d.time_store.empty()) {
      const int quantity = g_settings.time_statistic_quantity;
      // The thresholds apply to depth (-1) or to depth times speed (100). Other settings give 0,
      // which exceeds no threshold of zero or more.
      const double x = quantity == -1 ? depth : quantity == 100 ? depth * d.point_speed[p] : 0.0;
      for (std::size_t q = 1; q <= n_thresholds; ++q) {
        if (!(x > g_settings.thresholds[q - 1])) continue;
        // The hours above the threshold since the previous preparation: a count of
        // preparations is no duration once the steps between them differ.
        time_entry(q, 2) += elapsed;
        // The first time above the threshold is written once, while the entry still holds the
        // unset marker; the margin of 1.0 makes this a range test and not an exact comparison of
        // doubles.
        if (time_entry(q, 1) <= kUnsetTime + 1.0) time_entry(q, 1) = t;
      }
    }
    const int n_hazards = cp::zone_outputs().hazards.count;
    for (int s = 1; s <= n_hazards && !d.hazard_max.empty(); ++s) {
      // Hazard output s is slot s - 1 of the dispatcher's selection.
      const double h = hazard_dispatch(d.point_speed[p], depth, s - 1, material_of(d, c, kind, i, j));
      // Hazard combines the speed and depth of one moment, so its maximum is kept as such. It
      // cannot be rebuilt afterwards from the maximum level and maximum speed, which may fall at
      // different times.
      double& m = d.hazard_max[at(s - 1) * block + p];
      m = std::max(m, h);
    }
    if (dat_unit(4) >= 1 && !d.max_unit_flow.empty() && d.point_unit_flow[p] > d.max_unit_flow[p]) {
      d.max_unit_flow[p] = d.point_unit_flow[p];
      if (!d.max_unit_flow_direction.empty()) d.max_unit_flow_direction[p] = d.point_unit_flow_direction[p];
    }
    if (dat_unit(9) >= 1 && !d.max_energy.empty()) d.max_energy[p] = std::max(d.max_energy[p], d.point_energy[p]);
  }
  // The speed and direction kept here are those at the time of the lowest level, not the lowest
  // speed.
  if (call.minima_on && !d.min_level.empty() && level < d.min_level[p]) {
    d.min_level[p] = level;
    if (!d.min_level_time.empty()) d.min_level_time[p] = t;
    if (!d.min_speed.empty()) d.min_speed[p] = d.point_speed[p];
    if (!d.min_speed_direction.empty()) d.min_speed_direction[p] = d.point_direction[p];
  }
}

// The order matters: levels come first because prepare_point adds them into the energy, and the
// statistics come last because they read both. The loops start one row and column before the
// domain, held at 1, since faces and corners with those indices touch the domain's first cells.
void prepare(const MeshPointCall& call, const MeshPointDomain& d, PointValueContext& c) {
  const int i0 = std::max(1, d.i_first - 1), j0 = std::max(1, d.j_first - 1);
  // Levels: faces and centres first, corners after them, as the corner rule reads the faces.
  for (int j = j0; j <= d.j_last; ++j) {
    for (int i = i0; i <= d.i_last; ++i) {
      const bool wet = c.cell_wet(i, j);
      for (int kind : {kCentre, kUFace, kVFace})
        c.point_level[c.layer(kind) + c.at(i, j)] =
            wet ? kdwrguxf_dat_fancy_dwi(c, i, j, kind) : kdwrguxf_dat_fancy_ddi(c, i, j, kind);
    }
  }
  for (int j = j0; j <= d.j_last; ++j) {
    for (int i = i0; i <= d.i_last; ++i) {
      c.point_level[c.layer(kCorner) + c.at(i, j)] =
          c.cell_wet(i, j) ? corner_level_wet_cell(c, i, j) : corner_level_dry_cell(c, i, j);
    }
  }
  if (static_cast<int>(g_tables.previous_preparation.size()) < d.domain)
    g_tables.previous_preparation.resize(at(d.domain), kUnsetTime);
  double& previous = g_tables.previous_preparation[at(d.domain - 1)];
  // The interval credited to time above a threshold, kept per domain. The first preparation gives
  // 0, preparations at 1.25 and 1.5 give 0.25, and a time that runs backwards gives 0 and not a
  // negative duration.
  const double elapsed = previous <= kUnsetTime + 1.0 ? 0.0 : std::max(0.0, call.output_time - previous);
  previous = call.output_time;
  for (int j = j0; j <= d.j_last; ++j) {
    for (int i = i0; i <= d.i_last; ++i) {
      const Faces f{c, d, !c.cell_wet(i, j)};
      for (int kind = kCorner; kind <= kVFace; ++kind) prepare_point(c, d, f, kind, i, j);
      for (int kind = kCorner; kind <= kVFace; ++kind) {
        if (point_has_wet_cell(c, kind, i, j)) prepare_statistics(call, d, c, kind, i, j, elapsed);
      }
      const std::size_t cell = c.at(i, j);
      if (call.maxima_on && !d.ever_wet.empty() && c.cell_wet(i, j)) d.ever_wet[cell] = -1;
      if (!d.always_wet.empty() && !c.cell_wet(i, j)) d.always_wet[cell] = 0;
    }
  }
}

// ---- values by type ------------------------------------------------------------------------

double shear_stress(const MeshPointDomain& d, const PointValueContext& c, int kind, int i, int j, double speed) {
  // Depth is held at 0.001 or more because the stress divides by its cube root. In SI units n =
  // 0.03, speed 2, depth 1, density 1000 and g = 9.81 give 0.0036 * 1000 * 9.81 = 35.3. In US
  // units g is not multiplied in, so water_density has to be a weight per volume there.
  const double depth = std::max(depth_at_point(c, i, j, kind), 0.001);
  const double n = point_from_window_faces(c, d.n_u, d.n_v, i, j, kind, true);
  const double k2 = g_settings.us_units ? 2.207951073083014 : 1.0;
  double tau = (n * speed) * (n * speed) * g_settings.water_density / std::pow(depth, 0.333333) / k2;
  if (!g_settings.us_units) tau *= g_settings.g;
  // Below the cutoff depth the stress fades linearly to zero, so thin films do not show large
  // values: depth 0.05 with a cutoff of 0.1 keeps half.
  return tau * std::min(depth / g_settings.bss_cutoff, 1.0);
}

// Type 27 turns a depth into inches or millimetres, type 28 a rate per second into inches or
// millimetres per hour (12 * 3600 = 43200). Type 29 is the difference of the first two arrays
// divided by the soil value of cell (i, j), also at faces and corners; a negative difference or a
// soil value up to 0.001 gives 0.
double infiltration_value(const MeshPointDomain& d, const PointValueContext& c, int t, int kind, int i, int j) {
  if (!g_settings.soils_on) return 0.0;
  const bool us = g_settings.us_units;
  if (t == 27) return point_from_cell_values(c, d.infiltration[1], i, j, kind) * (us ? 12.0 : 1000.0);
  if (t == 28) return point_from_cell_values(c, d.infiltration[2], i, j, kind) * (us ? 43200.0 : 3600000.0);
  const double g = point_from_cell_values(c, d.infiltration[0], i, j, kind) -
                   point_from_cell_values(c, d.infiltration[1], i, j, kind);
  const double soil = d.soil_value.empty() ? 0.0 : static_cast<double>(d.soil_value[c.at(i, j)]);
  if (g < 0 || soil <= 0.001) return 0.0;
  return g / soil;
}

// The coefficients change meaning with the formulation: factor and offset on the face values for
// formulation 2 with method b, a factor alone on the cell values for other positive formulations,
// and c1 itself as a constant viscosity otherwise.
double viscosity_value(const MeshPointDomain& d, const PointValueContext& c, int kind, int i, int j) {
  const MeshOutputSettings& s = g_settings;
  if (s.viscosity_formulation == 2 && s.viscosity_method_b)
    return point_from_wet_faces(c, d.visc_u, d.visc_v, i, j, kind, false) * s.viscosity_c1 + s.viscosity_c2;
  if (s.viscosity_formulation > 0) return point_from_wet_cells(c, d.visc_cell, false, i, j, kind) * s.viscosity_c1;
  return s.viscosity_c1;
}

// Adds the three source arrays per cell, averages over the cells around the point whether wet or
// dry, and multiplies by the cell area.
double source_value(const MeshPointDomain& d, const PointValueContext& c, int kind, int i, int j) {
  auto total = [&](int ci, int cj) {
    const std::size_t k = c.at(ci, cj);
    return static_cast<double>(d.source_cell[k]) + static_cast<double>(d.source_x[k]) +
           static_cast<double>(d.source_y[k]);
  };
  double s = 0;
  switch (kind) {
    case kCorner: s = (total(i, j) + total(i + 1, j) + total(i, j + 1) + total(i + 1, j + 1)) / 4; break;
    case kCentre: s = total(i, j); break;
    case kUFace: s = (total(i, j) + total(i, j + 1)) / 2; break;
    default: s = (total(i, j) + total(i + 1, j)) / 2; break;
  }
  return s * d.cell_di * d.cell_dj;
}

// The value of scalar type t at a point, or the two components of a vector type.
void point_value(const MeshPointCall& call, const MeshPointDomain& d, const PointValueContext& c, int t, int kind,
                 int i, int j, double& x, double& y) {
  // Types that read the point arrays (level, speed, unit flow, energy, regime) depend on prepare
  // having run for this domain; nothing is refreshed here.
  const std::size_t p = c.layer(kind) + c.at(i, j);
  const double g = g_settings.g;
  y = 0;
  switch (t) {
    case 1: x = c.point_level[p]; return;
    case 2: x = depth_at_point(c, i, j, kind); return;
    case 3:
    case 4: {
      const double m = t == 3 ? d.point_speed[p] : d.point_unit_flow[p];
      // Directions are stored relative to the grid, so the grid's angle in radians is added before
      // the split. Magnitude 2 and direction 0 on a grid turned by a quarter circle give (0, 2).
      const double a = (t == 3 ? d.point_direction[p] : d.point_unit_flow_direction[p]) + d.angle;
      x = m * std::cos(a);
      y = m * std::sin(a);
      return;
    }
    case 5: x = point_from_window_faces(c, d.n_u, d.n_v, i, j, kind, true); return;
    case 6: x = point_from_window_faces(c, d.n2_u, d.n2_v, i, j, kind, true); return;
    case 7: x = viscosity_value(d, c, kind, i, j); return;
    case 8:
      x = kind <= kCentre ? d.point_flow_regime[p]
                          : static_cast<double>((kind == kUFace ? c.code_u : c.code_v)[c.at(i, j)]);
      return;
    case 9: {
      // The centres' energy carried to the point over the wet cells, ground where none is.
      const std::size_t base = c.layer(kCentre);
      const std::span<const double> energy(d.point_energy.data() + base, c.layer(2));
      PointMean m;
      auto take = [&](int ci, int cj) {
        if (c.cell_wet(ci, cj)) m.add(energy[c.at(ci, cj)]);
      };
      switch (kind) {
        case kCentre: take(i, j); break;
        case kUFace: take(i, j), take(i, j + 1); break;
        case kVFace: take(i, j), take(i + 1, j); break;
        default: take(i, j), take(i + 1, j), take(i, j + 1), take(i + 1, j + 1); break;
      }
      x = m.n > 0 ? m.get() : -c.bed_of(kind, i, j);
      return;
    }
    // The Froude number, with the depth held at 0.01 or more so that a dry point does not divide
    // by zero.
    case 10: x = d.point_speed[p] / std::sqrt(g * std::max(depth_at_point(c, i, j, kind), 0.01)); return;
    case 12: x = -c.bed_of(kind, i, j); return;
    case 15: x = source_value(d, c, kind, i, j); return;
    case 16: {
      // The direction from both its cosine and its sine, then turned by the grid's angle.
      const double w = point_from_cell_values(c, d.wind_speed, i, j, kind);
      // Averaging sine and cosine handles the wrap at north: 350 and 10 degrees average to 0,
      // where averaging the angles would give 180.
      const double phi = std::atan2(point_from_cell_values(c, d.wind_sin, i, j, kind),
                                    point_from_cell_values(c, d.wind_cos, i, j, kind));
      x = w * std::cos(phi + d.angle);
      y = w * std::sin(phi + d.angle);
      return;
    }
    case 17: x = point_from_cell_values(c, d.pressure, i, j, kind); return;
    case 18:
      x = point_from_window_faces(c, d.loss_u, d.loss_v, i, j, kind, false) * 2 * g * d.cell_dj;
      return;
    case 19: x = point_from_window_faces(c, c.width_u, c.width_v, i, j, kind, false); return;
    // A Courant number: depth 5, g = 9.81, a time step of 2 and a cell size of 10 give 9.90 * 2 /
    // 10 = 1.98.
    case 20: x = std::sqrt(2 * g * std::max(depth_at_point(c, i, j, kind), 0.0)) * d.time_step / d.cell_dj; return;
    case 21:
      x = call.corners_only ? static_cast<double>(d.route_corner[c.at(i, j)])
                            : std::round(point_from_corner_values(c, d.route_corner, i, j, kind));
      return;
    case 22: {
      const std::size_t entry = static_cast<std::size_t>(std::max(1, call.time_statistic_number));
      const int variant = call.time_statistic_variant == 1 ? 1 : 2;
      x = d.time_store[((entry - 1) * 2 + core::index0(variant)) * store_block(c) + p];
      return;
    }
    case 23:
    case 24: {
      const double tau = shear_stress(d, c, kind, i, j, d.point_speed[p]);
      x = t == 23 ? tau : tau * d.point_speed[p];
      return;
    }
    case 25: x = point_from_cell_values(c, d.mb1, i, j, kind); return;
    case 26: x = point_from_cell_values(c, d.mb2, i, j, kind); return;
    case 27:
    case 28:
    case 29: x = infiltration_value(d, c, t, kind, i, j); return;
    case 51: x = d.point_speed[p]; return;
    case 52: x = d.point_unit_flow[p]; return;
    case 53:
      x = call.corners_only ? corner_mean_of_cells(c, d.wind_speed, i, j)
                            : point_from_cell_values(c, d.wind_speed, i, j, kind);
      return;
    case 54: x = d.point_direction[p] * 180.0 / 3.14159; return;
    default: break;
  }
  if (t >= 31 && t <= 40) {
    // Ten types share one array with a layer of cells per type: type 31 reads the first layer,
    // type 33 the third.
    const std::size_t layer = static_cast<std::size_t>(t - 31) * c.layer(2);
    x = point_from_cell_values(c, d.ud.subspan(layer, c.layer(2)), i, j, kind);
    return;
  }
  if (t >= 41 && t <= 50) {
    // Hazard output 1 is type 41. A statistics pass returns the maximum gathered during
    // preparation, while a normal pass works the hazard out from the present speed and depth.
    const int s = t - 40;
    if (call.statistics_pass) {
      x = d.hazard_max[at(s - 1) * store_block(c) + p];
    } else {
      x = hazard_dispatch(d.point_speed[p], depth_at_point(c, i, j, kind), s - 1, material_of(d, c, kind, i, j));
    }
    return;
  }
  x = 0;
}

}  // namespace

MeshOutputSettings& mesh_output_settings() { return g_settings; }
MeshOutputTables& mesh_output_tables() { return g_tables; }

// These are the codes point_value has no branch for; they would come out as a field of zeros. The
// writer and check_mesh_point_types share this test, so a type added to point_value has to be
// allowed here too.
bool mesh_writer_refuses_type(int t) { return t < 1 || t > 54 || t == 11 || t == 13 || t == 14 || t == 30; }

// The context must be a view on the domain's arrays. prepare writes the point levels through it,
// and later calls build a fresh context and expect to find them. The free overfall settings are
// not filled in here; the writer adds them from the module settings.
PointValueContext point_context(const MeshPointDomain& d) {
  PointValueContext c;
  c.row_length = d.row_length;
  c.layer_size = d.layer_size;
  c.i_first = d.i_first, c.i_last = d.i_last, c.j_first = d.j_first, c.j_last = d.j_last;
  c.bed_corner = d.bed_corner, c.bed_cell = d.bed_cell, c.bed_u = d.bed_u, c.bed_v = d.bed_v;
  c.level = d.level, c.vel_u = d.vel_u, c.vel_v = d.vel_v;
  c.wet_cell = d.wet_cell, c.wet_u = d.wet_u, c.wet_v = d.wet_v, c.face_flow_flag = d.face_flow_flag;
  c.point_level = d.point_level;
  c.width_u = d.width_u, c.width_v = d.width_v, c.cap_u = d.cap_u, c.cap_v = d.cap_v;
  c.code_u = d.code_u, c.code_v = d.code_v;
  c.face_depth_switch = d.face_depth_switch;
  return c;
}

// Starts with the minimum above the maximum, so that a time without wet cells can be told apart at
// the end. Call it before the first domain of an output time, or the range of the previous time is
// carried along.
void begin_mesh_output_time() { g_tables.level_range = {99999.0, -99999.0}; }

// Clears the mb1 array just when type 25 was written since the last clearing, so amounts gathered
// over output times that did not write it are kept. Call it after the last write of the output
// time.
void mesh_output_time_done(MeshPointDomain& d) {
  if (static_cast<int>(g_tables.mb1_written.size()) < d.domain || !g_tables.mb1_written[at(d.domain - 1)]) return;
  std::fill(d.mb1.begin(), d.mb1.end(), real(0));
  g_tables.mb1_written[at(d.domain - 1)] = false;
}

void kdwrguxf_dat_fancy(const MeshPointCall& call, MeshPointDomain& d) {
  PointValueContext c = point_context(d);
  c.free_overfall = g_settings.free_overfall;
  c.free_overfall_factor = g_settings.free_overfall_factor;
  // Preparation, once per domain and output time.
  if (!call.statistics_pass && call.prepare_flag != nullptr && *call.prepare_flag) {
    *call.prepare_flag = false;
    // The flag is lowered before this, so further types at the same output time reuse the prepared
    // values. Preparing twice would leave the second elapsed time at 0 but count the rises afresh.
    prepare(call, d, c);
  }
  // Preparation comes before this return on purpose: maxima and minima must also follow the times
  // at which nothing is written.
  if (!call.write_now && !call.statistics_pass) return;
  // The range of the wet cells' levels.
  for (int j = std::max(1, d.j_first - 1); j <= d.j_last; ++j) {
    // This runs again for each type of the output time, which does no harm because taking a
    // minimum or maximum twice changes nothing.
    for (int i = std::max(1, d.i_first - 1); i <= d.i_last; ++i) {
      if (!c.cell_wet(i, j)) continue;
      const double level = c.level_at(kCentre, i, j);
      g_tables.level_range[0] = std::min(g_tables.level_range[0], level);
      g_tables.level_range[1] = std::max(g_tables.level_range[1], level);
    }
  }
  // Where this domain's values start in the step.
  g_tables.portion_start = d.domain <= 1 ? 1 : g_tables.portion_start + g_tables.portion_count;
  // Selection.
  const int t = call.map_type;
  if (t < 1 || t > 100) should_not_be_here("Should not be here - kdwrguxf_dat_fancy - n [" + std::to_string(t) +
                                           "].  Please contact " + std::string(core::kSupportContact));
  const int u = dat_unit(t);
  std::int32_t s = dataset_slot(t);
  if (u < 0 && s < 0) return;
  // Type 22 is written by time statistic calls in a statistics pass and by no others, so the two
  // kinds of call cannot both write it.
  if (call.time_statistic_mode) {
    if (t != 22 || !call.statistics_pass) return;
  } else {
    if (t == 22) return;
    if (call.statistics_pass &&
        !map_output::mesh_point_statistic_type(t, call.hazard_and_time_stats, cp::zone_outputs().hazards.count))
      return;
  }
  if (t == 14)
    should_not_be_here("Should not be here - MB1 E9Q - contact " + std::string(core::kSupportContact));
  if (mesh_writer_refuses_type(t))
    should_not_be_here("Should not be here - kdwrguxf_dat_fancy - n [" + std::to_string(t) + "].  Please contact " +
                       std::string(core::kSupportContact));
  // Values at the domain's points, in list order.
  const bool vector = is_vector(t);
  std::int32_t n = 0;
  const std::size_t n_list = std::min({d.point_i.size(), d.point_j.size(), d.point_kind.size()});
  for (std::size_t k = 0; k < n_list; ++k) {
    const int kind = d.point_kind[k];
    // n counts the points kept and k the points listed, so skipped points leave no gaps in the
    // buffer.
    if (call.corners_only && kind != kCorner) continue;
    double x = 0, y = 0;
    point_value(call, d, c, t, kind, d.point_i[k], d.point_j[k], x, y);
    if (vector) {
      d.vector_buffer[2 * at(n)] = static_cast<float>(x);
      d.vector_buffer[2 * at(n) + 1] = static_cast<float>(y);
    } else {
      d.scalar_buffer[at(n)] = static_cast<float>(x);
    }
    ++n;
  }
  if (t == 25) {
    if (static_cast<int>(g_tables.mb1_written.size()) < d.domain) g_tables.mb1_written.resize(at(d.domain), false);
    g_tables.mb1_written[at(d.domain - 1)] = true;
  }
  // The dataset slot and the time of its step.
  const MeshOutputSettings& set = g_settings;
  const bool xmdf = s >= 1 && call.xmdf_on;
  int k = t;
  double time = call.output_time;
  const bool gauge = call.statistic_kind == 0 && call.zone == 0 && set.gauge_level_marker >= 1;
  if (xmdf) {
    if (call.time_statistic_mode && call.hazard_and_time_stats) {
      const int q = call.time_statistic_number;
      // Statistics use slots of their own: the maximum of type 1 goes to 101, its minimum to 201.
      // Threshold 3 uses 303 for the first time above it and 403 for the duration, and the peak
      // entry uses 91 and 92. Their single step is stamped with the start time.
      k = 400 + q - (call.time_statistic_variant == 1 ? 100 : 0);
      if (q == static_cast<int>(set.thresholds.size()) + 1) k = call.time_statistic_variant == 1 ? 91 : 92;
      time = set.start_time;
    } else if (call.statistic_kind == 1) {
      k = t + 100, time = set.start_time;
    } else if (call.statistic_kind == -1) {
      k = t + 200, time = set.start_time;
    } else if (gauge) {
      time = set.start_time;
    }
    // The next domain starts its portion after these points: 500 points in domain 1 put the start
    // of domain 2 at 501.
    g_tables.portion_count = n;
  }
  if (k < 1 || k >= kXmdfSlots) k = t;
  // Unit conversion.
  const std::size_t n_values = at(n) * (vector ? 2 : 1);
  std::span<float> values = vector ? d.vector_buffer.first(n_values) : d.scalar_buffer.first(n_values);
  if (set.unit_conversion) {
    // The conversion works in place before either format is written, so the .dat block, the XMDF
    // portion and the extremes share the same units.
    for (float& v : values) v *= g_tables.value_factor[at(t)];
  }
  // The .dat block.
  if (u >= 1 && call.dat_on) map_output::write_dat_values(u, values);
  // The XMDF portion.
  float& lo = g_tables.slot_minimum[at(k)];
  // Both extremes refer to the slot's table entry and not to locals, because they grow over
  // several calls, from the first domain to the last.
  float& hi = g_tables.slot_maximum[at(k)];
  if (xmdf) {
    const std::int32_t group = dataset_slot(k);
    if (!vector) {
      // The first domain opens the step for the points of the whole zone, even if it has none
      // itself; the domains then fill in their portions.
      if (d.domain <= 1) {
        xmdf_until_done([&] { return xmdf::xfinitializescalartimestep_f(group, time, call.zone_points, 0.0f, 99.0f,
                                                                        g_tables.step_index); },
                        "ERROR 2428 - Could not initialise XMDF scalar data.");
        lo = 9.0e29f, hi = -9.0e29f;
      }
      if (n >= 1) {
        xmdf_until_done([&] { return xmdf::xfwritescalartimestepportion_f(group, g_tables.step_index, n,
                                                                          g_tables.portion_start, values.data()); },
                        "ERROR 2429 - Could not write XMDF scalar data.");
        for (float v : values) lo = std::min(lo, v), hi = std::max(hi, v);
      }
    } else {
      if (d.domain <= 1) {
        xmdf_until_done([&] { return xmdf::xfinitializevectortimestep_f(group, time, call.zone_points, 2, 0.0f,
                                                                        99.0f, g_tables.step_index); },
                        "ERROR 2430 - Could not initialise XMDF vector data.");
        lo = 0.0f, hi = 0.0f;
      }
      if (n >= 1) {
        xmdf_until_done([&] { return xmdf::xfwritevectortimestepportion_f(group, g_tables.step_index, n, 2,
                                                                          g_tables.portion_start, 1, values.data()); },
                        "ERROR 2431 - Could not write XMDF vector data.");
        for (std::size_t v = 0; v + 1 < values.size(); v += 2) {
          const double m2 = double(values[v]) * values[v] + double(values[v + 1]) * values[v + 1];
          // A squared magnitude up to 1e-8, that is a speed up to 0.0001, counts as 0. The minimum
          // of a vector type starts at 0 and stays there, since magnitudes are not negative.
          const float m = m2 <= 1e-8 ? 0.0f : static_cast<float>(std::sqrt(m2));
          lo = std::min(lo, m), hi = std::max(hi, m);
        }
      }
    }
  }
  // After the last domain, the 1D water-level lines.
  if (!d.last_domain) return;
  const int wll_unit = u >= 1 && call.dat_on ? u : -1;
  const std::int32_t wll_group = xmdf ? dataset_slot(k) : -1;
  // The points of the water-level lines follow the mesh points: a last portion that starts at 501
  // with 300 points puts them at 801.
  std::int32_t next = g_tables.portion_start + n;
  const bool peak_level = call.time_statistic_mode && call.time_statistic_variant == 1 &&
                          call.time_statistic_number == static_cast<int>(set.thresholds.size()) + 1;
  const WllTypeCall wc{t, wll_unit, wll_group, g_tables.step_index, call.statistics_pass ? call.statistic_kind : 0,
                       peak_level};
  if (set.wll_on && call.wll != nullptr) {
    xmdf_wll_values(wc, next, lo, hi, g_tables.level_range, *call.wll);
  }
  if (set.wll_external_on && call.wll_external != nullptr) {
    xmdf_wll_values(wc, next, lo, hi, g_tables.level_range, *call.wll_external);
  }
  // The step's extremes, then the group is closed.
  if (!xmdf) return;
  // Copied out because the slot itself is overwritten with a state once the group is closed.
  const std::int32_t group = dataset_slot(k);
  // For water levels the extremes come from the wet cells alone, as the written values also
  // include the levels given to dry points. The range is still in model units, hence the factor.
  // Without a wet cell the range is inverted and the extremes of the values stand.
  if (t == 1 && g_tables.level_range[0] <= g_tables.level_range[1]) {
    lo = static_cast<float>(g_tables.level_range[0] * g_tables.value_factor[1]);
    hi = static_cast<float>(g_tables.level_range[1] * g_tables.value_factor[1]);
  }
  xmdf_until_done([&] { return xmdf::xfsetdatasettimestepminmax_f(group, g_tables.step_index, lo, hi); },
                  "ERROR 2349 - Could not write min/max values to XMDF file.");
  xmdf_until_done([&] { return xmdf::xfclosegroup_f(group); }, "ERROR 2432 - Could not close XMDF group.",
                  [&] { core::message_record().line(3) = "XMDF Group = " + std::to_string(group); });
  // Slot states for the next output time.
  dataset_slot(k) = 2;
  cp::ZoneOutputs& zones = cp::zone_outputs();
  // Both the working slot and the zone's own record get -1, which keeps the bed from being
  // selected again for XMDF; a .dat unit for it would still be served.
  if (t == 12 && set.static_bed && call.statistic_kind == 0) {
    // A bed that never changes is written once.
    dataset_slot(12) = -1;
    if (at(call.zone) < zones.zones.size()) zones.zones[at(call.zone)].state.xmdf_dataset_flags[12] = -1;
  }
  if (gauge) {
    dataset_slot(t) = 1;
    if (!zones.zones.empty()) zones.zones[0].state.xmdf_dataset_flags[at(t)] = 1;
  }
}

// Applies the writer's own refusal to the types wanted by zones with a corner or high resolution
// mesh, and stops with a message naming the type and zone. It has to run after the units and
// dataset flags are set and before the first write, where the same type would end the run with a
// less helpful text.
void check_mesh_point_types() {
  cp::ZoneOutputs& z = cp::zone_outputs();
  for (std::size_t n = 0; n < z.zones.size(); ++n) {
    const cp::ZoneOutputRecord& zone = z.zones[n];
    const int res = zone.settings.gux_resolution;
    if (res != cp::kGuxHighRes && res != cp::kGuxLowRes) continue;
    const bool dat = zone.settings.format[cp::kSlotDat], xmdf = zone.settings.format[cp::kSlotXmdf];
    for (int t = 1; t <= cp::kMapOutputTypes; ++t) {
      const bool wanted = (dat && zone.state.dat_units[at(t)] >= 1) || (xmdf && zone.state.xmdf_dataset_flags[at(t)] >= 1);
      if (!wanted || !mesh_writer_refuses_type(t)) continue;
      core::post_message(1,
                         "ERROR 0113 - Map output type " + std::to_string(t) + " (" + map_output::dat_type_code(t) +
                             ") cannot be written on the high resolution or corners only mesh.",
                         n == 0 ? std::string("Output zone: whole model") : "Output zone: " + zone.settings.name);
      core::gis_exits();
    }
  }
}

}  // namespace kivran::output_formats
