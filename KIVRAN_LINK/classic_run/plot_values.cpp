/*
 * Turns the solver's cell and face arrays into one value per plot-output object, grouping
 * neighbouring objects that name the same flow line or region so its sums are worked out once. In
 * calc_po_values a group's elements go through flowline_calc or region_values into a PoFlowSums,
 * po_group_value picks the figure each type reports, and the remaining objects read points or
 * cells directly. A tracking call then merges equally named lines and updates extremes, structures
 * and reporting points, which needs the values stored first. velix_group_values builds the same
 * kind of sums from a library of stored series, one time after another, and fills the table
 * through the same po_group_value.
 */
#include "classic_run/plot_values.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <string>

#include "classic_solver/line_levels.h"
#include "time_step/classic_boundary_services.h"
#include "core/messages.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "core/uniform_faces.h"

namespace kivran::classic_run {
namespace {

constexpr int kUFace = commands::kElementUFace;
constexpr int kVFace = commands::kElementVFace;
constexpr int kCell = commands::kElementCell;
constexpr int kSourceCell = 40;

// An object that names a record, structure or slot the domain does not have would read or
// write outside its tables: stop with the object's number instead.
[[noreturn]] void bad_reference(const char* what, int object, int number) {
  core::post_message(1, "ERROR 0093 - Plot output object " + std::to_string(object) + " refers to " + what + " " +
                            std::to_string(number) + ", which does not exist.");
  gis::gisExits();
}

// The velocity factor of a face: small factors leave the velocity as it is, large ones
// are capped at three.
real velocity_factor(real s) {
  // The sign is dropped and a factor near zero counts as one, so 0 gives 1, -2.5 gives 2.5 and 7
  // gives 3.
  const real x = std::fabs(s);
  return x < real(1.0e-5) ? real(1) : std::min(x, real(3));
}

// An empty array reads as false everywhere, which lets callers pass the optional arrays without
// testing them first.
template <class F>
bool flag(std::span<const F> f, std::size_t k) {
  return !f.empty() && is_true(f[k]);
}

// Cell-centre velocity from the two u-faces and the two v-faces around cell (i, j).
void centre_velocity(const PoGrid& g, int i, int j, real& x, real& y) {
  // Averages the face beyond the cell (far) and the one before it (near). A face that is wet or
  // flagged adds its velocity. Any other face adds zero but still counts, unless it is excluded.
  // With 0.6 at the far face and a dry near face the result is 0.3, or 0.6 if the near face is
  // excluded.
  auto component = [&](std::span<const std::int8_t> face_wet, std::span<const real> s, std::span<const real> vel,
                       std::size_t far, std::size_t near, std::size_t cell) {
    real sum = 0;
    real count = 0;
    if (flag(face_wet, far) || flag(g.flow_flag, far)) {
      sum += velocity_factor(s[far]) * vel[far];
      count += 1;
    } else if (!flag(g.far_exclusion, cell)) {
      count += 1;
    }
    if (flag(face_wet, near) || flag(g.flow_flag, near)) {
      sum += velocity_factor(s[near]) * vel[near];
      count += 1;
    } else if (!flag(g.near_exclusion, near)) {
      count += 1;
    }
    // With both faces excluded the count is zero, and returning the sum, also zero, avoids a
    // division by zero.
    return count > real(0.5) ? sum / count : sum;
  };
  const std::size_t c = g.at(i, j);
  // The first row or column has no face before it, so the index is held at 1 and near and far
  // become the same face. The average is then that one face's velocity.
  x = component(g.u_wet, g.su, g.u, c, g.at(i, std::max(j - 1, 1)), c);
  y = component(g.v_wet, g.sv, g.v, c, g.at(std::max(i - 1, 1), j), c);
}

// Nearest integer with halves away from zero.
int nearest(real x) { return static_cast<int>(std::lround(x)); }

// Leaves `stored` false for a type that is not read per cell or whose array is absent. The
// returned 0 then means nothing, and the caller must keep the object's earlier value.
real per_cell_value(const PoGrid& g, const PoRunSettings& s, int type, int i, int j, bool& stored) {
  stored = true;
  const std::size_t k = g.at(i, j);
  if (type >= 1001 && type <= 1999) {
    // Layer numbers start at 1: type 1003 is layer 3, held at index 2.
    const std::size_t n = static_cast<std::size_t>(type - 1000);
    if (n > g.user_layers.size() || g.user_layers[n - 1].empty()) {
      stored = false;
      return 0;
    }
    return g.user_layers[n - 1][k];
  }
  switch (type) {
    case 40:
    case 41:
    case 42:
      if (g.wind.empty() || (type == 41 && g.wind_x.empty()) || (type == 42 && g.wind_y.empty())) {
        stored = false;
        return 0;
      }
      if (type == 40) return g.wind[k];
      // A component is the wind value times that cell's directional factor, which is why types 41
      // and 42 need two arrays and type 40 only one.
      return g.wind[k] * (type == 41 ? g.wind_x[k] : g.wind_y[k]);
    case 23:
      return velocity_factor(g.su[k]) * g.u[k];
    case 24:
      return velocity_factor(g.sv[k]) * g.v[k];
    case 20:
    case 21:
    case 22:
    case 25: {
      real x = 0;
      real y = 0;
      centre_velocity(g, i, j, x, y);
      if (type == 20) return std::sqrt(x * x + y * y);
      if (type == 21) return x;
      if (type == 22) return y;
      return flow_direction(x, y, s.rotation);
    }
    default:
      stored = false;
      return 0;
  }
}

// The number's sign is ignored here. A sums table shorter than the records is also refused,
// because each line's sums are kept under the same number as its record.
const commands::FlowlineRecord& record_of(const PoDomainState& d, int object, int i1) {
  const int r = std::abs(i1);
  if (r < 1 || static_cast<std::size_t>(r) > d.records.size() || d.sums.size() < d.records.size())
    bad_reference("flow line or region", object, r);
  return d.records[static_cast<std::size_t>(r - 1)];
}

// Regions keep their cells with the region reader, numbered apart from the flow lines.
std::span<const cell_selection::PoCellEntry> region_of(const PoDomainState& d, int object, int i1) {
  const int r = std::abs(i1);
  if (r < 1 || static_cast<std::size_t>(r) > d.regions.size()) bad_reference("flow line or region", object, r);
  return d.regions[static_cast<std::size_t>(r - 1)].cells;
}

}  // namespace

// Serves both the per-step values and the stored series, so a change here alters both. Averages
// divide by the wet cell count and are taken only when at least one cell is wet; each type has its
// own answer for a dry group.
real po_group_value(int code, const PoFlowSums& sums, real null_value, real current) {
  const real q = sums.x_flow + sums.y_flow;
  const bool wet = sums.wet_cells > real(0.5);
  switch (code) {
    case 12:
    case 13:
    case 53:
      return wet ? sums.level_sum / sums.wet_cells : null_value;
    case 15:
      // A dry group reports its lowest bed here instead of the null value, so the plotted level
      // rests on the ground.
      return wet ? sums.level_sum / sums.wet_cells : sums.lowest_bed;
    case 60:
    case 61:
      return wet ? sums.level_sum / sums.wet_cells : null_value;
    case 17:
      return wet ? sums.depth_sum / sums.wet_cells : real(0);
    case 26:
      // Mean velocity is net flow over flow area, 6 over 4 giving 1.5. With almost no area the
      // quotient would blow up, so the previous value stays.
      return std::fabs(sums.area) > real(0.0001) ? q / sums.area : current;
    case 30:
    case 35:
    case 37:
    case 38:
      return q;
    case 31:
      return sums.x_flow;
    case 32:
      return sums.y_flow;
    case 36:
      return sums.area;
    case 50:
    case 51:
      return sums.flow_total;
    case 52:
    case 56:
      return sums.volume;
    case 54:
      return wet ? sums.max_level : null_value;
    case 55:
      return sums.sink_source;
    default:
      return current;
  }
}

namespace {

bool group_line_type(int t) { return t == 15 || t == 17 || t == 26 || (t >= 30 && t <= 39) || t == 60 || t == 61; }
bool group_region_type(int t) { return t >= 50 && t <= 56; }

// One component of a grid-solver group: its kind (1, 2 flows across u and v faces, 5, 6
// their flow depths, 11 a level cell, 14 a volume cell, 40 a source cell), the table entry
// whose series it reads, its coefficient and, for a level cell, the bed there at the time.
struct GroupComponent {
  int kind = -1, column = 0;
  real coefficient = 0, bed = 0;
};

// Adds the value x of one component at one time to the sums. Kinds not handled here are passed
// over without effect.
void add_component(PoFlowSums& sums, const GroupComponent& c, real x, const PoComponentSeries& in) {
  switch (c.kind) {
    case 1:
    case 2: {
      const real term = c.coefficient * x;
      (c.kind == 1 ? sums.x_flow : sums.y_flow) += term;
      // The net flow takes both signs, but this total takes only flows above the threshold. Terms
      // of 2 and -1.5 leave a net flow of 0.5 and a total of 2.
      if (term > real(0.001)) sums.flow_total += term;
      break;
    }
    case 5:
    case 6:
      sums.area += x * c.coefficient;
      break;
    case 11:
      // Taken before the wet test so that dry cells count too; otherwise a fully dry group would
      // have no bed to report.
      sums.lowest_bed = std::min(sums.lowest_bed, c.bed);
      // The depth must exceed the threshold, not just reach it. With a bed of 10 and a threshold
      // of 0.002, a level of 10.001 is dry and 10.5 is wet.
      if (in.wet_dry_depth < x - c.bed) {
        sums.level_sum += x;
        sums.wet_cells += 1;
        sums.max_level = std::max(sums.max_level, x);
        sums.depth_sum += x - c.bed;
      }
      break;
    case 14:
      if (x > 0) sums.volume += x;
      break;
    case 40:
      if (x > 0) sums.sink_source += in.cell_area * x;
      break;
    default:
      break;
  }
}

}  // namespace

bool po_group_object(const commands::PoEntry& e) {
  return e.i1 < 0 && (group_line_type(e.type) || group_region_type(e.type));
}

// Walks the objects group by group: it gathers the components of the record once, sums them at
// each stored time and gives every object of the group its value. Objects that are not grid-solver
// lines or regions keep their columns untouched.
void velix_group_values(const PoComponentSeries& in, std::span<const commands::PoEntry> objects,
                        std::span<const commands::FlowlineRecord> records,
                        std::span<const cell_selection::PoRegionLocation> regions,
                        const std::function<real(int, int)>& bed, PoValueTable& table) {
  const int npo = std::min(static_cast<int>(objects.size()), table.npo);
  // The shortest of the available times, the library's row and the table's slots sets the range,
  // so neither the reads nor the writes run past their ends.
  const int n = std::min({in.n_times, in.row_length, table.nslots});
  if (n <= 0) return;
  std::vector<GroupComponent> parts;
  int p = 1;
  while (p <= npo) {
    const commands::PoEntry& o = core::at1(objects, p);
    const bool line = o.i1 < 0 && group_line_type(o.type);
    const bool region = o.i1 < 0 && group_region_type(o.type);
    if (!line && !region) {
      ++p;
      continue;
    }
    const auto r = static_cast<std::size_t>(-o.i1);
    parts.clear();
    if (line) {
      if (r > records.size()) bad_reference("flow line", p, -o.i1);
      const commands::FlowlineRecord& rec = records[r - 1];
      const int ne = std::min<int>(rec.n_elements, static_cast<int>(rec.elements.size()));
      for (int k = 0; k < ne; ++k) {
        const commands::FlowlineElement& el = rec.elements[static_cast<std::size_t>(k)];
        GroupComponent c{el.kind, el.entry, 0, 0};
        if (el.kind == kUFace) c.coefficient = el.u_flow;
        if (el.kind == kVFace) c.coefficient = el.v_flow;
        if (el.kind == commands::kElementUCompanion) c.coefficient = el.u_area;
        if (el.kind == commands::kElementVCompanion) c.coefficient = el.v_area;
        // Entry numbers start at 1, so a component with a smaller number has no series to read and
        // is left out.
        if (c.column >= 1) parts.push_back(c);
      }
    } else {
      if (r > regions.size()) bad_reference("region", p, -o.i1);
      for (const cell_selection::PoCellEntry& el : regions[r - 1].cells) {
        GroupComponent c{el.kind, el.solver_entry, 0, 0};
        if (el.kind == cell_selection::kPoUFace) c.coefficient = static_cast<real>(el.u_weight);
        if (el.kind == cell_selection::kPoVFace) c.coefficient = static_cast<real>(el.v_weight);
        if (c.column >= 1) parts.push_back(c);
      }
    }
    const int first = p;
    // Only consecutive objects with the same number and kind join the group. The loop also moves p
    // past them, so the outer loop resumes at the next group.
    while (p <= npo && core::at1(objects, p).i1 == o.i1 &&
           (line ? group_line_type(core::at1(objects, p).type) : group_region_type(core::at1(objects, p).type)))
      ++p;
    for (int k = 1; k <= n; ++k) {
      PoFlowSums sums;
      // Starts far below any real level so that the first wet cell replaces it, even where levels
      // are negative.
      sums.max_level = real(-9.0e29);
      for (GroupComponent& c : parts) {
        // Series lie one after another, so entry 3 at time 5 with 100 values per row is found at 2
        // * 100 + 4 = 204.
        const std::size_t at = core::index0(c.column) * static_cast<std::size_t>(in.row_length) + core::index0(k);
        // Looked up anew for each time, since the bed may differ between stored times.
        if (c.kind == 11) c.bed = bed(c.column, k);
        if (at < in.library.size()) add_component(sums, c, static_cast<real>(in.library[at]), in);
      }
      for (int q = first; q < p; ++q)
        table.at(k, q) = po_group_value(core::at1(objects, q).type, sums, in.null_value, table.at(k, q));
    }
    // The extremes need the complete series, so they wait until every time of the group is filled.
    for (int q = first; q < p; ++q) time_step::set_series_extremes(table, q, n);
  }
}

FaceFlow face_flow(const PoGrid& g, const PoRunSettings& s, int kind, int i, int j) {
  const bool u_face = kind == kUFace;
  const std::size_t f = g.at(i, j);
  const std::size_t a = f;
  const std::size_t b = u_face ? g.at(i, j + 1) : g.at(i + 1, j);
  const real bed = u_face ? g.du[f] : g.dv[f];
  FaceFlow r;
  r.depth = (g.h[a] + g.h[b]) / 2 + bed;
  // A free overfall keeps the depth from falling below a share of the depth on the higher side.
  // With levels 3 and 1, a bed term of 0 and a factor of 0.8, the mean depth is 2 but 2.4 is used.
  if (s.free_overfall) r.depth = std::max(r.depth, (std::max(g.h[a], g.h[b]) + bed) * s.free_overfall_factor);
  if (!s.face_limits_off) {
    const auto& cap = u_face ? g.u_cap : g.v_cap;
    const auto& width = u_face ? g.u_width : g.v_width;
    // The cap comes before the width factor: a depth of 3 capped at 2 with half the width open
    // gives 1, whereas the other order would give 1.5.
    r.depth = std::min(r.depth, core::face_value(cap, f, core::kNoLid));
    r.depth *= core::face_value(width, f, core::kFullWidth);
  }
  r.area = r.depth * (u_face ? g.width_i : g.width_j);
  r.flow = r.area * (u_face ? g.u[f] : g.v[f]);
  return r;
}

void flowline_calc(const PoGrid& g, const PoRunSettings& s, const commands::FlowlineRecord& record,
                   const PoLayeredConstrictions& lc, PoFlowSums& sums) {
  // Only the fields filled below are reset. The others in `sums` keep what they held, so a caller
  // must not read them as results of this line.
  sums.x_flow = sums.y_flow = sums.area = sums.constriction_flow = sums.constriction_area = 0;
  sums.level_sum = sums.wet_cells = 0;
  const int n = std::min<int>(record.n_elements, static_cast<int>(record.elements.size()));
  for (int e = 0; e < n; ++e) {
    const commands::FlowlineElement& el = record.elements[static_cast<std::size_t>(e)];
    if (el.kind == kCell) {
      const std::size_t k = g.at(el.i, el.j);
      if (is_true(g.wet[k])) {
        sums.level_sum += g.h[k];
        sums.wet_cells += 1;
      }
      continue;
    }
    if (el.kind != kUFace && el.kind != kVFace) gis::gis_internal_error("[flowline_calc]");
    const bool u_face = el.kind == kUFace;
    const std::size_t f = g.at(el.i, el.j);
    if (!is_true(u_face ? g.u_wet[f] : g.v_wet[f])) continue;
    const std::size_t a = f;
    const std::size_t b = u_face ? g.at(el.i, el.j + 1) : g.at(el.i + 1, el.j);
    FaceFlow ff;
    // A wet face beside a dry cell keeps the zero depth and flow of a fresh FaceFlow, so it adds
    // nothing to the line.
    if (is_true(g.wet[a]) && is_true(g.wet[b])) ff = face_flow(g, s, el.kind, el.i, el.j);
    const real q = ff.flow * (u_face ? el.u_flow : el.v_flow);
    const real area = ff.area * (u_face ? el.u_area : el.v_area);
    (u_face ? sums.x_flow : sums.y_flow) += q;
    sums.area += area;
    // A negative number puts the face's whole flow through the constriction, a positive one
    // selects a layered constriction that passes a share of it, and zero leaves the face outside.
    const int k = el.constriction;
    if (k < 0) {
      sums.constriction_flow += q;
      sums.constriction_area += area;
    } else if (k >= 1) {
      const std::size_t c = static_cast<std::size_t>(k - 1);
      const real bed = u_face ? g.du[f] : g.dv[f];
      const real d0 = std::max((g.h[a] + g.h[b]) / 2 + bed, real(0.0001));
      const auto& width = u_face ? g.u_width : g.v_width;
      const real a0 = core::face_value(width, f, core::kFullWidth) * d0;
      real factor = 1;
      if (a0 > real(0.0001) && c < lc.layer1_depth.size()) {
        // Splits the water depth over the two layers and compares their open area with that of the
        // face. At depth 3 and full width, with layers 1 thick and open by 0.5 and 0.25, the share
        // is 0.75 / 3 = 0.25. Water above the second layer adds nothing to the share.
        const real da = std::min(d0, lc.layer1_depth[c]);
        const real db = std::max(real(0), std::min(d0 - lc.layer1_depth[c], lc.layer2_thickness[c]));
        factor = std::clamp((da * lc.layer1_open[c] + db * lc.layer2_open[c]) / a0, real(0), real(1));
      }
      sums.constriction_flow += q * factor;
      sums.constriction_area += area * factor;
    }
  }
}

real trigger_line_flow(const classic_solver::TriggerLine& line, const classic_solver::LineFlowInputs& in) {
  // A line without elements has no faces to sum, so its flow comes from the walk between its ends.
  if (line.flow_line.n_elements <= 0) return time_step::trigger_line_flow(line, in);
  PoGrid g;
  g.nx = in.g.nx, g.ny = in.g.ny;
  g.width_i = g.width_j = in.cell;
  g.h = in.h, g.wet = in.cwet, g.u = in.u, g.v = in.v, g.du = in.du, g.dv = in.dv;
  g.u_wet = in.uwet, g.v_wet = in.vwet;
  // The face limits are bound only with constrictions present. The face_limits_off setting below
  // must follow the same condition, as it decides whether face_flow applies them.
  if (in.constrictions) g.u_cap = in.dmu, g.v_cap = in.dmv, g.u_width = in.wfu, g.v_width = in.wfv;
  PoRunSettings s;
  s.free_overfall = in.free_overfall;
  s.free_overfall_factor = in.kappa;
  s.face_limits_off = !in.constrictions;
  PoFlowSums sums;
  // No layered constrictions are passed: they affect only the constriction sums, and the result is
  // the line's net flow.
  flowline_calc(g, s, line.flow_line, {}, sums);
  return sums.x_flow + sums.y_flow;
}

void region_values(const PoGrid& g, const PoRunSettings& s, std::span<const cell_selection::PoCellEntry> cells,
                   PoFlowSums& sums) {
  sums = PoFlowSums{};
  sums.max_level = real(-kPoStartMinimum);
  const real cell_area = g.cell_area();
  for (const cell_selection::PoCellEntry& el : cells) {
    const std::size_t k = g.at(el.i, el.j);
    if (el.kind == kCell) {
      if (!is_true(g.wet[k])) continue;
      sums.wet_cells += 1;
      sums.level_sum += g.h[k];
      sums.max_level = std::max(sums.max_level, g.h[k]);
      // Water depth times cell area times the storage share of the cell, which is 1 without a
      // storage array. A depth of 0.5 on an area of 100 with storage 0.8 holds 40.
      sums.volume += (g.h[k] + g.dc[k]) * cell_area * (g.storage.empty() ? real(1) : g.storage[k]);
    } else if (el.kind == kSourceCell) {
      if (!is_true(g.wet[k]) || g.source.empty()) continue;
      real rate = g.source[k];
      // The two extra rates of cell k lie side by side at 2k and 2k + 1. They are left out when
      // the outside solver supplies them.
      if (!s.grid_or_quadtree && !g.source_pair.empty()) rate += g.source_pair[2 * k] + g.source_pair[2 * k + 1];
      sums.sink_source += rate * cell_area;
    } else if (el.kind == kUFace || el.kind == kVFace) {
      const bool u_face = el.kind == kUFace;
      if (!is_true(u_face ? g.u_wet[k] : g.v_wet[k])) continue;
      const real q = face_flow(g, s, el.kind, el.i, el.j).flow * static_cast<real>(u_face ? el.u_weight : el.v_weight);
      // The weight's sign sets which direction counts as positive, and flow the other way is
      // dropped instead of offsetting the total.
      if (q > real(0.001)) sums.flow_total += q;
    }
  }
}

real line_mean_level(const PoGrid& g, const PoRunSettings& s, int i1, int j1, int i2, int j2, int type) {
  const classic_solver::SolverGrid grid{g.nx, g.ny, 1, g.nx, 1, g.ny};
  std::optional<real> null_value;
  if (s.null_mode == 1) null_value = s.null_value;
  return classic_solver::line_mean_level(i1, j1, i2, j2, g.wet, g.h, g.dc, grid, type, null_value);
}

real flow_direction(real x, real y, real rotation) {
  if (std::fabs(x) < real(1.0e-6) && std::fabs(y) < real(1.0e-6)) return 0;
  // The angle runs anticlockwise from +x, while a bearing runs clockwise from +y. Direction (1, 0)
  // has angle 0 and bearing 90; (-1, 0) has angle 180 and bearing 450 - 180 = 270. A single
  // correction by 360 is enough as long as the rotation stays within one full turn either way.
  const real a = std::atan2(y, x) * real(180) / real(3.14159265359);
  real b = (a > 90 ? real(450) - a : real(90) - a) - rotation * real(180) / real(3.14159265359);
  if (b < 0) b += 360;
  // Kept inside [0, 360): a bearing of 360 is north, as 0 is.
  if (b >= 360) b -= 360;
  return b;
}

void calc_po_values(const PoGrid& g, const PoRunSettings& s, PoDomainState& d, bool tracking, int slot) {
  PoValueTable& t = *d.table;
  const int npo = std::min<int>(t.npo, static_cast<int>(d.objects.size()));
  // The table's starting state must be set before any value or extreme is written, and only once,
  // or the extremes gathered so far would be lost.
  if (d.first_call) {
    d.first_call = false;
    t.start(s.start_time);
  }
  int sl = t.tracking_slot();
  if (!tracking) {
    if (slot < 1 || slot > t.nslots) {
      core::post_message(1, "ERROR 0093 - Plot output slot " + std::to_string(slot) + " is outside the " +
                                std::to_string(t.nslots) + " output times reserved.");
      gis::gisExits();
    }
    sl = slot;
    t.at(sl, 0) = static_cast<real>(s.time);
  }

  auto object = [&](int p) -> commands::PoEntry& { return d.objects[static_cast<std::size_t>(p - 1)]; };
  auto value = [&](int p) -> real& { return t.at(sl, p); };

  int p = 1;
  while (p <= npo) {
    commands::PoEntry& o = object(p);
    const int type = o.type;
    auto is_line = [](int t) { return t == 12 || t == 13 || t == 26 || (t >= 30 && t <= 39); };
    auto is_region = [](int t) { return t >= 50 && t <= 56; };
    const bool line = is_line(type);
    const bool region = is_region(type);
    if (line || region) {
      PoFlowSums region_sums;
      // A line's sums stay in the domain state after the call, while a region's last only for its
      // group.
      PoFlowSums& sums = line ? d.sums[static_cast<std::size_t>(std::abs(o.i1) - 1)] : region_sums;
      if (line)
        flowline_calc(g, s, record_of(d, p, o.i1), d.constrictions, sums);
      else
        region_values(g, s, region_of(d, p, o.i1), sums);
      bool first_rl = true;
      // A reporting line's or region's total: cleared by the first entry of the first
      // domain, then summed over the entries and domains.
      auto add_to_total = [&](std::span<real> totals, const char* what, int r, real amount) {
        if (r < 1 || static_cast<std::size_t>(r) > totals.size()) bad_reference(what, p, r);
        real& total = totals[static_cast<std::size_t>(r - 1)];
        if (first_rl && s.domain == 1) total = 0;
        first_rl = false;
        total += amount;
      };
      const int group = o.i1;
      // A point or cell line after the group may carry the same number as a cell index:
      // only objects of the record's own kind share its evaluation.
      for (; p <= npo && object(p).i1 == group && (line ? is_line(object(p).type) : is_region(object(p).type));
           ++p) {
        commands::PoEntry& e = object(p);
        const real q = sums.x_flow + sums.y_flow;
        if (line) {
          switch (e.type) {
            case 12:
            case 13:
            case 26:
            case 30:
            case 35:
            case 31:
            case 32:
            case 36:
              value(p) = po_group_value(e.type, sums, s.null_value, value(p));
              break;
            case 37: {
              value(p) = q;
              if (e.i2 < 1 || static_cast<std::size_t>(e.i2) > d.structures.size())
                bad_reference("structure", p, e.i2);
              PoStructure& st = d.structures[static_cast<std::size_t>(e.i2 - 1)];
              const real through = sums.constriction_flow;
              const real outside = q - sums.constriction_flow;
              const real a_through = sums.constriction_area;
              const real a_outside = sums.area - sums.constriction_area;
              // With 1D coupling the flows and areas add up over calls, so they must be cleared
              // elsewhere between uses. Without it each call replaces them.
              if (s.couples_1d) {
                st.flow_through += through;
                st.flow_outside += outside;
                st.area_through += a_through;
                st.area_outside += a_outside;
              } else {
                st.flow_through = through;
                st.flow_outside = outside;
                st.area_through = a_through;
                st.area_outside = a_outside;
              }
              break;
            }
            case 38: {
              value(p) = q;
              add_to_total(d.rl_line_totals, "reporting line", std::abs(e.i2), q);
              break;
            }
            default:
              break;
          }
        } else {
          switch (e.type) {
            case 50:
            case 51:
            case 52:
            case 53:
            case 54:
            case 55:
              value(p) = po_group_value(e.type, sums, kPoNull, value(p));
              break;
            case 56: {
              value(p) = sums.volume;
              add_to_total(d.rl_region_totals, "reporting region", std::abs(e.i2), sums.volume);
              break;
            }
            default:
              break;
          }
        }
      }
      continue;
    }

    if (type == 18) {
      const std::size_t r = static_cast<std::size_t>(std::abs(o.i2));
      const bool active = o.i2 != 0 && r <= d.rl_points.size() && d.rl_points[r - 1].active < 0;
      value(p) = active && g.inside(o.i1, o.j1) ? g.h[g.at(o.i1, o.j1)] : kPoNull;
      // A null is not copied, so the reporting point keeps its last real level.
      if (active && r <= d.rl_point_levels.size() && value(p) != kPoNull) d.rl_point_levels[r - 1] = value(p);
    } else if (type == 10 || type == 11 || type == 16) {
      value(p) = line_mean_level(g, s, o.i1, o.j1, o.i2, o.j2, type);
    } else {
      int n = 0;
      real di = 0;
      real dj = 0;
      gis::cell_line_steps(o.i1, o.j1, o.i2, o.j2, n, di, dj);
      for (int k = 0; k < n; ++k) {
        const int i = o.i1 + nearest(k * di);
        const int j = o.j1 + nearest(k * dj);
        if (!g.inside(i, j)) bad_reference("cell", p, i);
        bool stored = false;
        const real v = per_cell_value(g, s, type, i, j, stored);
        if (!stored) break;
        // Each cell overwrites the one before, so the object ends with the value of the last cell
        // that gave one.
        value(p) = v;
      }
    }
    ++p;
  }

  // Everything below keeps running records, which output-slot calls must leave alone.
  if (!tracking) return;
  // The pairing is worked out once and kept until the number of objects changes; index 0 stays
  // unused. Later changes of name or type alone do not renew it.
  if (t.merge_into.size() != static_cast<std::size_t>(npo) + 1) {
    // Each flow line joins the first earlier line of its type with an equal name.
    t.merge_into.assign(static_cast<std::size_t>(npo) + 1, 0);
    std::vector<int> heads;
    for (int b = 1; b <= npo; ++b) {
      const commands::PoEntry& o = object(b);
      if (o.type < 30 || o.type > 39 || core::str_is_blank(o.name)) continue;
      for (int a : heads) {
        if (object(a).type == o.type && core::str_equal_nocase(object(a).name, o.name)) {
          t.merge_into[static_cast<std::size_t>(b)] = a;
          break;
        }
      }
      // Only unmerged lines become heads, so pairings do not chain: with three equal lines, both
      // the second and the third join the first.
      if (t.merge_into[static_cast<std::size_t>(b)] == 0) heads.push_back(b);
    }
  }
  t.merged.assign(static_cast<std::size_t>(npo) + 1, 0);
  for (int b = 1; b <= npo; ++b) {
    const int a = t.merge_into[static_cast<std::size_t>(b)];
    if (a == 0) continue;
    // Flows of 5 and 3 leave 8 in the first line. The joined line keeps its own 3 in the tracking
    // slot but is skipped in the loop below, so its extremes are not updated.
    value(a) += value(b);
    t.merged[static_cast<std::size_t>(b)] = 1;
  }
  for (int a = 1; a <= npo; ++a) {
    if (t.merged[static_cast<std::size_t>(a)]) continue;
    commands::PoEntry& o = object(a);
    const real v = value(a);
    if (v < t.at(t.minimum_slot(), a)) {
      t.at(t.minimum_slot(), a) = v;
      // The time of the minimum goes four rows past the output slots and that of the maximum five,
      // both in hours.
      t.at(t.nslots + 4, a) = static_cast<real>(s.time);
    }
    if (v > t.at(t.maximum_slot(), a)) {
      t.at(t.maximum_slot(), a) = v;
      t.at(t.nslots + 5, a) = static_cast<real>(s.time);
    }
    if (o.type == 37 && o.i2 >= 1 && static_cast<std::size_t>(o.i2) <= d.structures.size()) {
      PoStructure& st = d.structures[static_cast<std::size_t>(o.i2 - 1)];
      // The levels come from other objects' tracking values. All of these are stored by now, so
      // the objects' order does not matter.
      if (st.us_object > 0 && st.us_object <= t.npo) st.us_level = t.at(sl, st.us_object);
      if (st.ds_object > 0 && st.ds_object <= t.npo) st.ds_level = t.at(sl, st.ds_object);
    }
    if (o.type == 18 && o.i2 != 0) {
      const std::size_t r = static_cast<std::size_t>(std::abs(o.i2));
      if (r > d.rl_points.size() || d.rl_points[r - 1].active >= 0) continue;
      RlPoint& rl = d.rl_points[r - 1];
      if (v > rl.maximum) {
        rl.maximum = v;
        // Run time is in hours, while reporting points keep seconds.
        rl.maximum_time = static_cast<real>(s.time * 3600.0);
        rl.new_maximum = 1;
      } else {
        rl.new_maximum = 0;
      }
      // The first pass has no earlier level to compare with, so it only turns the marker positive;
      // changes are measured from the second pass on.
      if (rl.first_pass < 0) {
        rl.first_pass = -rl.first_pass;
      } else {
        const real c = v - rl.previous;
        // Compared by size but stored with its sign, so a fall of 0.4 replaces a rise of 0.3 and
        // is kept as -0.4.
        if (std::fabs(c) > std::fabs(rl.largest_change)) {
          rl.largest_change = c;
          rl.change_time = static_cast<real>(s.time * 3600.0);
        }
      }
      rl.previous = v;
    }
  }
}

void rl_initial_volume(const PoGrid& g, const PoDomainState& d) {
  const int npo = static_cast<int>(d.objects.size());
  for (int p = 1; p <= npo; ++p) {
    const commands::PoEntry& o = d.objects[static_cast<std::size_t>(p - 1)];
    if (o.type != 56) continue;
    const std::span<const cell_selection::PoCellEntry> cells = region_of(d, p, o.i1);
    const int r = std::abs(o.i2);
    if (r < 1 || static_cast<std::size_t>(r) > d.rl_region_totals.size()) bad_reference("reporting region", p, r);
    real sum = 0;
    for (const cell_selection::PoCellEntry& el : cells) {
      const std::size_t k = g.at(el.i, el.j);
      if (!is_true(g.wet[k])) continue;
      sum += (g.h[k] + g.dc[k]) * g.cell_area() * (g.storage.empty() ? real(1) : g.storage[k]);
    }
    // Added without clearing, so volumes from several objects or domains build up in one total,
    // which must start from the wanted value.
    d.rl_region_totals[static_cast<std::size_t>(r - 1)] += sum;
  }
}

}  // namespace kivran::classic_run
