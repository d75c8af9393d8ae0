#include "quadtree_results/qt_results.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gridded_inputs/map_grids.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "output_formats/hazard_dispatch.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;
using cell_selection::QtCell;
using cell_selection::QtModel;

QtResults& qt_results() {
  static QtResults r;
  return r;
}

namespace {

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { qt_results().reset(); });

constexpr double kNeverPassed = -9e28;
// A tracked maximum the library never raised from its start value: the cell was never wet.
constexpr double kNeverTracked = -1e36;

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }

[[noreturn]] void no_memory(const std::string& what) {
  core::post_message(1, "ERROR 2801 - Unable to allocate memory for " + what);
  core::gis_exits();
}

// Claims the room of each array up front, so that a model too big fails here with its
// message. Unless `zeroed`, the arrays are left empty: every reader takes a missing value as
// zero and each array is sized where it is first filled, so a plane no output of the run
// fills (the viscosity without its map, every plane of a check-only run, the maxima until the
// end) backs no pages. The cutoff times start zeroed: their readers tell a missing cell
// (never passed) from a zero time.
template <class... V>
void take(const std::string& what, std::size_t n, bool zeroed, V&... arrays) {
  try {
    if (zeroed)
      (arrays.assign(n, real(0)), ...);
    else
      ((arrays.clear(), arrays.reserve(n)), ...);
  } catch (const std::bad_alloc&) {
    no_memory(what);
  }
}

std::string kb(std::int64_t k) { return core::trimmed(core::int8_to_text(k)) + "kB."; }

template <class T>
double at(const std::vector<T>& v, std::size_t k) {
  return k < v.size() ? static_cast<double>(v[k]) : 0.0;
}

}  // namespace

double cell_speed(const QtResultFields& f, std::size_t k) {
  const double u = at(f.u, k), v = at(f.v, k);
  if (std::fabs(u) < 1.0e-6 && std::fabs(v) < 1.0e-6) return 0.0;
  return static_cast<double>(static_cast<real>(std::sqrt(u * u + v * v)));
}

double cell_direction(const QtResultFields& f, std::size_t k) {
  const double u = at(f.u, k), v = at(f.v, k);
  if (std::fabs(u) < 1.0e-6 && std::fabs(v) < 1.0e-6) return 0.0;
  return static_cast<double>(static_cast<real>(std::atan2(v, u)));
}

void ortis_allocate_results(int log_unit) {
  const QtModel& q = qt_model();
  const std::size_t nc = q.cells.size(), nh = q.corners.size();
  const std::int64_t k = static_cast<std::int64_t>(sizeof(real)) * 2 * static_cast<std::int64_t>(nc + nh) / 1000;
  both(log_unit, "");
  both(log_unit, "Allocating memory for Quadtree results data, memory required " + kb(k));
  QtResultFields& f = qt_results().fields;
  take("Quadtree results", nc, false, f.u, f.v, f.viscosity);
  take("Quadtree results", nh, false, f.corner_level, f.corner_depth);
  both(log_unit, "   Done.");
}

void ortis_allocate_maximums(int log_unit, const QtTrackedKinds& kinds) {
  const std::size_t nc = qt_model().cells.size();
  QtResults& r = qt_results();
  const std::int64_t n_scal = static_cast<std::int64_t>(std::min(kinds.scalar_first.size(), kinds.scalar_second.size()));
  const std::int64_t n_vec = static_cast<std::int64_t>(kinds.vector.size());
  const std::int64_t k =
      static_cast<std::int64_t>(nc) * static_cast<std::int64_t>(sizeof(real)) * (3 * n_vec + 2 * n_scal + 2) / 1000;
  both(log_unit, "");
  both(log_unit, "Allocating memory for Quadtree maximum results data, memory required " + kb(k));
  take("Quadtree maximum results", nc, false, r.time_of_max_h, r.time_of_max_v);
  r.scal_max.assign(static_cast<std::size_t>(n_scal), QtScalarMax{});
  for (std::size_t i = 0; i < r.scal_max.size(); ++i) {
    QtScalarMax& m = r.scal_max[i];
    take("Quadtree scalar maximum results", nc, false, m.values);
    m.first_id = kinds.scalar_first[i];
    m.second_id = kinds.scalar_second[i];
  }
  if (!kinds.cutoff_depths.empty()) {
    r.hz_exc.assign(kinds.cutoff_depths.size(), QtCutoffTimes{});
    for (std::size_t i = 0; i < r.hz_exc.size(); ++i) {
      take("Quadtree time maximum results", nc, true, r.hz_exc[i].first, r.hz_exc[i].duration);
      r.hz_exc[i].id = kinds.cutoff_id;
      r.hz_exc[i].threshold = kinds.cutoff_depths[i];
    }
  }
  both(log_unit, "   Done.");
}

QtFillSettings qt_fill_settings() {
  const map_output::MapRunSettings& m = map_output::map_run_settings();
  const commands::ControlSettings& cs = commands::control_settings();
  QtFillSettings s;
  s.sgs_depth_method = m.sgs_depth_output;
  s.sgs_velocity_cell_average = m.sgs_velocity_cell_average;
  s.threshold = static_cast<double>(core::at1(cs.hydraulics.wetting.cell_wet_dry_depth, std::size_t{1}));
  s.density = m.density;
  s.ramp_depth = m.bss_cutoff_depth;
  s.g = m.g;
  s.k2 = m.manning_k2;
  s.us_units = m.us_units;
  s.vector_dry_zpt = m.vector_dry_zpt;
  s.vector_cutoff = m.map_cutoff_vector;
  // The soils' available pore fraction turns a groundwater value into a depth.
  for (double p : m.soil_porosity) s.soil_parameter.push_back(static_cast<real>(p));
  return s;
}

std::string quadtree_type_name(int type) {
  static const std::array<const char*, 56> kNames = {
      "",           "Water Level",       "Depth",         "Vector Velocity",
      "Vector Unit Flow", "Manning n",   "Manning n2",    "Viscosity Coeff",
      "Flow Regime", "Energy",           "Froude No",     "RF Rate",
      "Bathymetry", "Morphology",        "RF Cumulative", "Source Flow",
      "Vector Wind", "Atmospheric Pressure", "Form Loss Coeff", "Cell Width Factor",
      "Courant No.", "Route Category",   "Time Outputs",  "Bed Shear Stress",
      "Stream Power", "MB1",             "MB2",           "Cumulative Infiltration",
      "Infiltration Rate", "Depth to Groundwater", "Minimum dt", "UD1",
      "UD2",        "UD3",               "UD4",           "UD5",
      "UD6",        "UD7",               "UD8",           "UD9",
      "UD10",       "Z0",                "Z1",            "Z2",
      "Z3",         "Z4",                "Z5",            "Z6",
      "Z7",         "Z8",                "Z9",            "Velocity",
      "Unit Flow",  "Wind",              "Flow Direction", "Cum. Mat. Loss"};
  if (type >= 1 && type < static_cast<int>(kNames.size())) return kNames[static_cast<std::size_t>(type)];
  if (type == 56) return "Shear Stress";
  if (type >= 57 && type <= 60) return "0" + std::to_string(type);
  auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
  if (type >= 61 && type <= 80) return "AD" + two(type - 60) + "_Conc";
  if (type >= 81 && type <= 100) return "AD" + two(type - 80) + "_Mass";
  return {};
}

namespace {

// Per type: the corner rule (0 the corner's own field, else the interpolation mode).
int corner_mode(int type) {
  switch (type) {
    case 1: case 2: case 12: return 0;
    case 5: case 11: case 14: case 27: case 28: return 3;
    case 30: return 2;
    default: return 4;
  }
}

bool supported_type(int type) {
  switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 9: case 10: case 11: case 12: case 14:
    case 22: case 23: case 24: case 27: case 28: case 29: case 30: case 51: case 52: case 54: case 55:
      return true;
    default:
      return type >= 41 && type <= 50;
  }
}

bool velocity_based(int type) {
  return type == 4 || type == 10 || type == 23 || type == 24 || type == 52 || (type >= 41 && type <= 50);
}

[[noreturn]] void impossible(const std::string& what) {
  core::console_line("Should not be here" + what + gis::support_request());
  core::gis_exits();
}

const QtScalarMax* scalar_record(bool by_first, int id) {
  for (const QtScalarMax& m : qt_results().scal_max)
    if ((by_first ? m.first_id : m.second_id) == id) return &m;
  return nullptr;
}

// The output elevations and depths of cells and corners for a type, read from the fields
// they come from (in the solver's real): the mesh's own beds and depths, or the sub-grid
// output's. Only the depth and the velocity-based types read a depth.
class OutputDepths {
 public:
  OutputDepths(int type, const QtFillSettings& s)
      : q_(qt_model()), d_(quadtree_setup::qt_mesh_data().data), f_(qt_results().fields), sgs_(q_.options.sgs_on),
        averaged_(type == 2 ? s.sgs_depth_method == 6 : s.sgs_velocity_cell_average || s.sgs_depth_method == 6),
        clamped_(velocity_based(type)) {}
  double cell_z(std::size_t k) const { return sgs_ ? in_real(at(d_.sgs_out_z, k)) : in_real(q_.cells[k].zc); }
  double corner_z(std::size_t k) const { return in_real(sgs_ ? at(d_.sgs_out_corner, k) : at(q_.zh, k)); }
  double cell_d(std::size_t k) const {
    if (!sgs_) return in_real(q_.cells[k].depth);
    return sub_grid(averaged_ ? at(d_.sgs_cell_avg_depth, k) : at(d_.sgs_out_depth, k));
  }
  double corner_d(std::size_t k) const {
    if (!sgs_) return in_real(at(f_.corner_depth, k));
    return sub_grid(averaged_ ? at(d_.sgs_cell_avg_corner, k) : at(f_.corner_depth, k));
  }

 private:
  static double in_real(double x) { return static_cast<double>(static_cast<real>(x)); }
  double sub_grid(double x) const {
    const real v = static_cast<real>(x);
    return static_cast<double>(clamped_ ? std::max(v, real(0)) : v);
  }
  const QtModel& q_;
  const quadtree_setup::QtElementData& d_;
  const QtResultFields& f_;
  bool sgs_, averaged_, clamped_;
};

// Bed shear stress of a cell at speed S and output depth d: 0 on a dry bed (no depth to
// divide by), ramped in below the ramp depth.
double bed_shear(double S, double d, double n, const QtFillSettings& s) {
  const double dp = std::max(d, 0.0);
  if (dp <= 0 || dp < s.threshold) return 0.0;
  double tau0 = s.density * S * S * n * n / std::pow(dp, 0.333333) / s.k2;
  if (!s.us_units) tau0 *= s.g;
  const double ramp = s.ramp_depth > 0 ? std::min(1.0, dp / s.ramp_depth) : 1.0;
  return ramp * tau0;
}

// The output of a cell state: a and b of every cell by the type's rule (the velocity's two
// components, else a alone).
void cell_state_values(int type, const QtFillSettings& s, const OutputDepths& out, std::vector<real>& v1,
                       std::vector<real>& v2) {
  QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  QtResults& r = qt_results();
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const QtResultFields& f = r.fields;
  const std::size_t nc = q.cells.size();
  const double us = s.us_units;
  const double rate = us ? 43200.0 : 3600000.0, depth_unit = us ? 12.0 : 1000.0;
  const double alpha = q.angle;
  if ((type == 5 || type == 23 || type == 24) && !o.manning_pulled)
    impossible(type == 5 ? ", Quadtree Manning n output without mn_output"
                         : ", Quadtree BSS/SP outputs without mn_output");
  for (std::size_t k = 0; k < nc; ++k) {
    const QtCell& c = q.cells[k];
    const double S = cell_speed(f, k), th = cell_direction(f, k), dd = out.cell_d(k);
    const double u = at(f.u, k), v = at(f.v, k);
    double a = 0, b = 0;
    switch (type) {
      case 1: a = c.depth + c.zc; break;
      case 2: a = dd; break;
      case 3: case 4: a = S * std::cos(th + alpha); b = S * std::sin(th + alpha); break;
      case 5: a = q.manning_n_of(static_cast<int>(k) + 1); break;
      case 7: a = at(f.viscosity, k); break;
      case 9: a = c.depth + c.zc + S * S / (2 * s.g); break;
      // A dry cell's Froude number over a depth of at least 1 cm, as the grid outputs do.
      case 10: a = S / std::sqrt(s.g * std::max(dd, 0.01)); break;
      case 11: a = o.want_rainfall_output ? at(d.rain_rate, k) * rate : 0.0; break;
      case 12: a = out.cell_z(k); break;
      case 14: a = o.want_rainfall_output ? at(d.rain_total, k) * depth_unit : 0.0; break;
      case 23: a = bed_shear(S, dd, q.manning_n_of(static_cast<int>(k) + 1), s); break;
      case 24: a = bed_shear(S, dd, q.manning_n_of(static_cast<int>(k) + 1), s) * S; break;
      case 27: a = o.has_soil ? at(d.soil_b, k) * depth_unit : 0.0; break;
      case 28: a = o.has_soil ? at(d.soil_c, k) * rate : 0.0; break;
      case 30: a = at(d.dt_minimum, k); break;
      case 51: a = std::sqrt(u * u + v * v); break;
      case 52: a = std::sqrt(u * u + v * v) * dd; break;
      case 54: a = th * 180.0 / 3.14159; break;
      case 55: a = at(d.material_loss, k) * depth_unit; break;
      default:  // the hazards
        a = output_formats::hazard_dispatch(S, dd, type - 41, c.material);
        break;
    }
    v1[k] = static_cast<real>(a);
    if (!v2.empty()) v2[k] = static_cast<real>(b);
  }
}

// One record's arrays, sized to the cells, filled by the library's routine for record
// `number` (from 1) where the library has it.
template <class Pull, class... Arrays>
void pull_record(Pull pull, std::size_t number, std::size_t cells, Arrays&... arrays) {
  (arrays.resize(cells), ...);
  if (pull != nullptr) pull(static_cast<int>(number), arrays.data()...);
}

}  // namespace

bool ortis_fill_results(const QtFillRequest& rq, std::span<float> scalar_out, std::span<float> vector_out,
                        const QtFillSettings& s) {
  QtModel& q = qt_model();
  const cell_selection::QtOptions& o = q.options;
  QtResults& r = qt_results();
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const int type = rq.type;
  if (!supported_type(type)) {
    core::console_line("CHECK 2851 - Quadtree results array not yet supported for: " + quadtree_type_name(type));
    if (rq.fill_points) {
      const std::size_t n = static_cast<std::size_t>(std::max(rq.n_points, 0)) * (rq.is_scalar ? 1 : 2);
      std::span<float> out = rq.is_scalar ? scalar_out : vector_out;
      std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(std::min(n, out.size())), 99.0f);
    }
    return false;
  }
  const OutputDepths out(type, s);
  const std::size_t nc = q.cells.size();
  const QtResultFields& f = r.fields;
  const bool vector = type == 3 || type == 4;
  // The cells' values are filled where the readers after the fill find them; a second value
  // only for a vector type (its readers take a missing one as zero).
  std::vector<real>& v1 = q.cell_values;
  std::vector<real>& v2 = q.cell_values2;
  v1.assign(nc, real(0));
  if (vector)
    v2.assign(nc, real(0));
  else
    v2 = {};
  bool restore_wet = false;

  // Cells whose tracked maximum was never raised map as the grid's null, and their corners
  // take no value from them.
  std::vector<std::uint8_t> never;
  auto copy_record = [&](const QtScalarMax* m) {
    never.assign(nc, 0);
    for (std::size_t k = 0; k < nc; ++k) {
      const double x = at(m->values, k);
      if (x <= kNeverTracked) {
        never[k] = 1;
        q.cells[k].wet = false;
        restore_wet = true;
      }
      v1[k] = static_cast<real>(x <= kNeverTracked ? 0.0 : x);
    }
  };
  auto never_wet = [&](bool cell, std::size_t k) {
    if (never.empty()) return false;
    if (cell) return k < never.size() && never[k] != 0;
    for (int c : q.corners[k].cells)
      if (c >= 1 && core::index0(c) < never.size() && never[core::index0(c)] == 0) return false;
    return true;
  };
  if (type == 9 && rq.is_maximum && scalar_record(true, 9) != nullptr) {
    copy_record(scalar_record(true, 9));
  } else if ((type == 23 || type == 24 || (type >= 41 && type <= 50)) && rq.is_maximum) {
    if ((type == 23 || type == 24) && !o.manning_pulled)
      impossible(", Quadtree BSS/SP outputs without mn_output");
    const QtScalarMax* m = scalar_record(false, type);
    if (m == nullptr)
      impossible(type <= 24 ? ", processing Quadtree bss/ sp max [finished .not. found]"
                            : ", processing Quadtree hazard max [finished .not. found]");
    copy_record(m);
  } else if (type == 22) {
    if (rq.hazard_tmax || rq.other_tmax) {
      core::post_message(1, core::quadtree_unsupported(
                                "Quadtree Time of maximum hazard, E, BSS or SP not yet supported.", true));
      std::fill(v1.begin(), v1.end(), real(99999.0));
    } else if (!rq.is_time_output) {
      impossible(", processing Quadtree times [n = 22]");
    } else if (rq.time_index < 1) {
      impossible(", processing Quadtree time output cutoff [kk_st>2]");
    } else if (rq.time_index > static_cast<int>(r.hz_exc.size())) {
      if (rq.time_selector != 1 && rq.time_selector != 2)
        impossible(", processing Quadtree time of peak h / V [kk_st>2]");
      const std::vector<real>& t = rq.time_selector == 1 ? r.time_of_max_h : r.time_of_max_v;
      // The cells stand at their maximum depths now: one never wet never peaked.
      never.assign(nc, 0);
      for (std::size_t k = 0; k < nc; ++k) {
        v1[k] = static_cast<real>(at(t, k));
        never[k] = q.cells[k].wet ? 0 : 1;
      }
    } else {
      const QtCutoffTimes& h = core::at1(r.hz_exc, static_cast<std::size_t>(rq.time_index));
      if (rq.time_selector == 1 || rq.time_selector == 2) {
        // A vertex's first time and its duration both come from the cells that reached the
        // cut-off, not from those wet at the end.
        for (std::size_t k = 0; k < nc; ++k) {
          v1[k] = static_cast<real>(at(rq.time_selector == 1 ? h.first : h.duration, k));
          q.cells[k].wet = at(h.first, k) > kNeverPassed;
        }
        restore_wet = true;
      } else {
        impossible(", processing Quadtree time output cutoff [kk_st>2]");
      }
    }
  } else if (type == 29) {
    for (std::size_t k = 0; k < nc; ++k) {
      if (!o.has_soil) {
        v1[k] = real(99999.0);
        continue;
      }
      const double w = at(d.soil_a, k);
      if (w <= 99998.0) {
        q.cells[k].wet = true;
        const int soil = k < d.soil_id.size() ? d.soil_id[k] : 0;
        const double p = soil >= 1 && static_cast<std::size_t>(soil) <= s.soil_parameter.size()
                             ? static_cast<double>(s.soil_parameter[static_cast<std::size_t>(soil - 1)])
                             : 0.0;
        v1[k] = static_cast<real>(p <= 0.001 ? 0.0 : std::max(w, 0.0) / p);
      } else {
        q.cells[k].wet = false;
        v1[k] = real(99999.0);
      }
    }
    restore_wet = o.has_soil;
  } else {
    cell_state_values(type, s, out, v1, v2);
  }

  const int mode = corner_mode(type);
  std::vector<real> speeds;
  if (type == 52)
    for (std::size_t k = 0; k < nc; ++k) speeds.push_back(static_cast<real>(cell_speed(f, k)));
  // A corner's value (and second value) by the type's rule.
  auto corner_pair = [&](int e, double depth) -> std::array<double, 2> {
    const std::size_t k = core::index0(e);
    if (type == 1) return {at(f.corner_level, k), 0.0};
    if (type == 2) return {depth, 0.0};
    if (type == 12) return {out.corner_z(k), 0.0};
    if (type == 52) return {ortis_corner_value(e, 4, speeds) * depth, 0.0};
    std::array<double, 2> v{ortis_corner_value(e, mode, v1), vector ? ortis_corner_value(e, mode, v2) : 0.0};
    if (type == 4) v = {v[0] * depth, v[1] * depth};
    return v;
  };
  if (rq.corner_values != nullptr) {
    std::vector<float>& cv = *rq.corner_values;
    const std::size_t width = vector ? 2 : 1;
    cv.assign(q.corners.size() * width, 0.0f);
    for (std::size_t k = 0; k < q.corners.size(); ++k) {
      const std::array<double, 2> v = corner_pair(static_cast<int>(k + 1), out.corner_d(k));
      for (std::size_t c = 0; c < width; ++c) cv[k * width + c] = static_cast<float>(v[c]);
    }
  }

  if (rq.fill_points) {
    // The map cut-off's mask of the vectors is this output's own: the mesh formats' activity
    // sets it as they are written, and a run without them would keep every vector at 0.
    if (vector && !rq.is_scalar && rq.vector_masks && s.vector_cutoff && o.want_vector_cutoff) {
      std::vector<std::uint8_t> flags(nc);
      ortis_output_activity(type, 0, false, true, s.threshold,
                            std::max(map_output::map_run_settings().map_cutoff_depth, 0.0), false, 0, {}, flags);
    }
    // Under the sub-grid map cut-off the level and depth show water only above it: a cell not
    // wet above its cut-off depth shows the ground, and so does a corner none of whose cells is.
    const double map_cutoff = std::max(map_output::map_run_settings().map_cutoff_depth, 0.0);
    const bool cut_maps = (type == 1 || type == 2) && o.sgs_map_cutoff;
    auto below_cutoff = [&](bool cell, std::size_t k) {
      if (!cut_maps) return false;
      if (cell) return !ortis_cell_mapped(type, k, s.threshold, map_cutoff);
      for (int c : q.corners[k].cells)
        if (c >= 1 && ortis_cell_mapped(type, core::index0(c), s.threshold, map_cutoff)) return false;
      return true;
    };
    const quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
    const int n_points = rq.zone >= 0 && static_cast<std::size_t>(rq.zone) < ix.zone_points.size()
                             ? ix.zone_points[static_cast<std::size_t>(rq.zone)]
                             : 0;
    for (int p = 1; p <= n_points; ++p) {
      const std::size_t place = static_cast<std::size_t>(p - 1);
      const int e = ix.element(rq.zone, place);
      if (e == 0) break;
      const bool cell = ix.element_kind(rq.zone, place) == 1;
      const std::size_t k = core::index0(e);
      double a = 0, b = 0, depth = 0;
      if (cell) {
        a = static_cast<double>(v1[k]);
        b = at(v2, k);
        depth = out.cell_d(k);
        if (type == 4) {
          a *= depth;
          b *= depth;
        }
        if (type == 12) a = out.cell_z(k);
      } else {
        depth = out.corner_d(k);
        const std::array<double, 2> v = corner_pair(e, depth);
        a = v[0];
        b = v[1];
      }
      if (!vector) {
        if (below_cutoff(cell, k)) a = type == 2 ? 0.0 : cell ? q.cells[k].zc : at(q.zh, k);
        if (never_wet(cell, k)) a = static_cast<double>(gridded_inputs::kMapGridNoData);
        if (static_cast<std::size_t>(p) <= scalar_out.size()) scalar_out[static_cast<std::size_t>(p - 1)] = static_cast<float>(a);
        continue;
      }
      if (!rq.is_scalar && rq.vector_masks) {
        if (s.vector_dry_zpt && depth <= s.threshold) a = b = 0;
        if (s.vector_cutoff) {
          bool active = false;
          if (cell) {
            active = k < d.vector_cutoff.size() && d.vector_cutoff[k] != 0;
          } else {
            for (int c : q.corners[k].cells)
              active = active || (c >= 1 && core::index0(c) < d.vector_cutoff.size() && d.vector_cutoff[core::index0(c)] != 0);
          }
          if (!active) a = b = 0;
        }
      }
      const std::size_t at2 = 2 * static_cast<std::size_t>(p - 1);
      if (at2 + 1 < vector_out.size()) {
        vector_out[at2] = static_cast<float>(a);
        vector_out[at2 + 1] = static_cast<float>(b);
      }
    }
  }
  if (restore_wet) ortis_set_wet_flags(s.threshold);
  return true;
}

void ortis_pull_maximums(int log_unit, const QtMaximaSource& src, int sgs_depth_method) {
  QtModel& q = qt_model();
  QtResults& r = qt_results();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const std::size_t nc = q.cells.size();
  both(log_unit, "");
  both(log_unit, "Receiving tracked maximums from Quadtree Solver.");
  // The maximum velocities go straight into the cells' velocity fields they replace.
  std::vector<real> level(nc);
  r.time_of_max_h.resize(nc);
  r.time_of_max_v.resize(nc);
  QtResultFields& f = r.fields;
  for (std::vector<real>* a : {&f.u, &f.v}) a->assign(nc, real(0));
  if (src.pull_maximums != nullptr)
    src.pull_maximums(level.data(), f.u.data(), f.v.data(), r.time_of_max_h.data(), r.time_of_max_v.data());
  for (std::size_t k = 0; k < nc; ++k) {
    const double L = static_cast<double>(level[k]);
    if (q.options.sgs_on && k < d.sgs_out_depth.size())
      d.sgs_out_depth[k] = static_cast<real>(L - at(d.sgs_out_z, k));
    q.cells[k].depth = L - q.cells[k].zc;
  }
  auto hours = [](std::vector<real>& t) {
    for (real& x : t) x = static_cast<real>(static_cast<double>(x) / 3600.0);
  };
  hours(r.time_of_max_h);
  hours(r.time_of_max_v);
  both(log_unit, "... finished receiving tracked maximums from Quadtree Solver.");
  if (!r.scal_max.empty()) {
    both(log_unit, "");
    both(log_unit, "Receiving tracked scalar maximums...");
    // The times of the scalar maxima go into one work array that no page is backed for
    // until the solver writes it, given back after the last record.
    const std::unique_ptr<real[]> times(new real[std::max<std::size_t>(nc, 1)]);
    for (std::size_t i = 0; i < r.scal_max.size(); ++i) {
      QtScalarMax& m = r.scal_max[i];
      m.values.resize(nc);
      if (src.pull_scalar != nullptr) src.pull_scalar(static_cast<int>(i + 1), m.values.data(), times.get());
    }
    both(log_unit, "");
    both(log_unit, "... finished receiving tracked scalar maximums.");
    if (q.options.sgs_on && sgs_depth_method == 6)
      if (const QtScalarMax* m = scalar_record(true, 0)) d.sgs_cell_avg_depth.assign(m->values.begin(), m->values.end());
  }
  if (!r.hz_exc.empty()) {
    both(log_unit, "");
    both(log_unit, "Receiving Time Output Cutoff Depth Times and Durations from Quadtree Solver...");
    for (std::size_t i = 0; i < r.hz_exc.size(); ++i) {
      QtCutoffTimes& h = r.hz_exc[i];
      pull_record(src.pull_cutoff, i + 1, nc, h.first, h.duration);
      // A depth never passed keeps the solver's mark: divided like the other times it would
      // come within -9e28 and read as a time.
      for (real& x : h.first)
        if (static_cast<double>(x) > kNeverPassed) x = static_cast<real>(static_cast<double>(x) / 3600.0);
      hours(h.duration);
    }
    both(log_unit, "Finished.");
  }
}

}  // namespace kivran::quadtree_results
