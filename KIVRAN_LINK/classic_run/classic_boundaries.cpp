#include "classic_run/classic_boundaries.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/init_2d.h"
#include "classic_solver/half_step.h"
#include "classic_solver/sweep_fields.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gridded_common.h"
#include "kivran/module_reset.h"
#include "classic_run/classic_flow_boundaries.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/operating_controls.h"
#include "time_step/rainfall_grid.h"
#include "core/not_available.h"

namespace kivran::classic_run {

namespace {

namespace b2 = kivran::boundaries_2d;
namespace cs = kivran::classic_solver;

// Type code of an HX link cell in the boundary list: the step passes it over, but its
// level starts from nothing like every level boundary's.
constexpr std::int32_t kBcHX = 7;

std::vector<std::unique_ptr<ClassicBoundaryStore>>& stores() {
  static std::vector<std::unique_ptr<ClassicBoundaryStore>> s;
  return s;
}

ClassicBoundaryInputs& run_inputs() {
  static ClassicBoundaryInputs in;
  return in;
}

// The rows a prepared table holds of its own: an SD table may carry its count negated, and
// then the count is its own when its columns hold that many rows (as the start state
// prepared it).
int own_rows(const b2::InterpTable& t) {
  if (t.rows > 0) return t.rows;
  const int n = std::abs(t.rows);
  if (t.sd && t.x.size() >= static_cast<std::size_t>(n) && t.y.size() >= static_cast<std::size_t>(n))
    return n;
  return 0;
}

// Table k (0-based) of a kind as the step interpolates it; a table that shares another
// slot's points (rows -m) takes slot m's points and coefficients.
cs::BcCurve curve_of(const std::vector<b2::InterpTable>& list, std::size_t k) {
  const b2::InterpTable* t = &list.at(k);
  if (own_rows(*t) == 0 && t->rows < 0) {
    const std::size_t m = static_cast<std::size_t>(-t->rows);
    if (m >= 1 && m <= list.size()) t = &list[m - 1];
  }
  const std::size_t n =
      std::min({static_cast<std::size_t>(std::max(own_rows(*t), 0)), t->x.size(), t->y.size()});
  cs::BcCurve c;
  c.x.assign(t->x.begin(), t->x.begin() + static_cast<std::ptrdiff_t>(n));
  c.y.assign(t->y.begin(), t->y.begin() + static_cast<std::ptrdiff_t>(n));
  auto first_n = [n](std::span<const real> s) {
    return std::vector<real>(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(n, s.size())));
  };
  c.b = first_n(t->slope);
  if (t->spline) {
    c.c = first_n(t->c1);
    c.d = first_n(t->c2);
  }
  c.spline = t->spline;
  return c;
}

// HS table k (0-based) as the start state converted it: each row's amplitude, phase (radians),
// period over two pi (hours) and mean level; a table that shares another slot's rows takes
// that slot's.
cs::HsEntry sines_of(const b2::BoundaryInputs& in, std::size_t k) {
  cs::HsEntry e;
  if (k >= in.hs_rows.size() || k >= in.hs_row_count.size()) return e;
  std::size_t q = k;
  if (in.hs_row_count[k] < 0) q = static_cast<std::size_t>(-in.hs_row_count[k] - 1);
  if (q >= in.hs_rows.size() || q >= in.hs_row_count.size()) return e;
  const std::span<real> v = in.hs_rows[q];
  const std::size_t rows = std::min(static_cast<std::size_t>(std::max(in.hs_row_count[q], 0)), v.size() / 4);
  for (std::size_t r = 0; r < rows; ++r) e.records.push_back({v[4 * r], v[4 * r + 1], v[4 * r + 2], v[4 * r + 3]});
  e.count = static_cast<int>(rows);
  return e;
}

// The source areas of the domain, numbered as the reader numbered its regions: each area's
// cells, and the cell its option slot names (the lowest cell the start state found, or the
// option's own code where none was needed).
void source_areas(int domain, cs::BoundaryTables& t, std::span<const std::int32_t>& strm, const cs::SolverGrid& g) {
  const std::vector<b2::SaRegionTable>& all = b2::sa_region_store().per_domain;
  if (domain < 1 || static_cast<std::size_t>(domain) > all.size()) return;
  const b2::SaRegionTable& r = all[static_cast<std::size_t>(domain - 1)];
  const std::vector<commands::PlotOutputTables>& outputs = commands::domain_plot_outputs().tables;
  const int ncap = r.t.ncap;
  for (int a = 0; a < r.regions(); ++a) {
    const auto k = static_cast<std::size_t>(a);
    cs::SourceArea area;
    if (k < r.t.cell_i.size() && k < r.t.cell_j.size() && k < r.t.cell_count.size() && ncap >= 1) {
      const std::vector<int>& ci = r.t.cell_i[k];
      const std::vector<int>& cj = r.t.cell_j[k];
      const int n = r.cell_list_length(a + 1);
      for (int m = 0; m < n; ++m) area.cells.emplace_back(ci[static_cast<std::size_t>(m)], cj[static_cast<std::size_t>(m)]);
      const auto opt = static_cast<std::size_t>(ncap - 1);
      if (opt < ci.size() && opt < cj.size()) {
        area.fallback_i = ci[opt];
        area.fallback_j = cj[opt];
      }
    }
    // A rainfall region's cells take their share through the weight grid of its gauge slot.
    if (k < r.t.gauge_slot.size() && r.t.gauge_slot[k] >= 1) area.weight_grid = r.t.gauge_slot[k];
    // A source area started by a trigger watches the plot-output line of its trigger's label.
    const int po = k < r.po_index.size() ? r.po_index[k] : 0;
    if (po >= 1 && k < r.t.triggers.size() && static_cast<std::size_t>(domain) <= outputs.size()) {
      const std::vector<commands::PoEntry>& entries = outputs[static_cast<std::size_t>(domain - 1)].entries;
      if (static_cast<std::size_t>(po) <= entries.size()) {
        const commands::PoEntry& e = entries[static_cast<std::size_t>(po - 1)];
        t.trigger_lines.push_back({e.i1, e.j1, e.i2, e.j2, static_cast<real>(e.x1), static_cast<real>(e.y1),
                                   static_cast<real>(e.x2), static_cast<real>(e.y2), e.type, {}});
        // A flow line keeps its faces in its record, its first cell no longer in the entry.
        const std::vector<commands::FlowlineRecord>& lines = outputs[static_cast<std::size_t>(domain - 1)].flow_lines;
        if (e.i1 < 0 && static_cast<std::size_t>(-e.i1) <= lines.size())
          t.trigger_lines.back().flow_line = lines[static_cast<std::size_t>(-e.i1 - 1)];
        area.trigger = static_cast<int>(t.trigger_lines.size());
        const boundary_database::SaTriggerRecord& tr = r.t.triggers[k];
        area.record = {tr.name, tr.type_code, tr.value};
      }
    }
    t.areas.push_back(std::move(area));
  }
  // The weight grids of the rainfall gauge slots, over the same padded grid.
  for (int slot = 1; slot <= r.t.n_gauge_slots; ++slot) {
    const std::span<const real> w = r.weight_grid(slot, g.nx, g.ny);
    if (w.empty()) break;
    t.weight_grids.emplace_back(w.begin(), w.end());
  }
  // The stream orders are held over the same padded grid, by the regions' store for the run.
  if (r.nx == g.nx && r.ny == g.ny && r.stream_order.size() >= g.cells())
    strm = std::span<const std::int32_t>(r.stream_order).first(g.cells());
}

cs::BoundarySettings boundary_settings(int domain, const cs::ClassicDomain<real>& d, const ClassicBoundaryInputs& inputs) {
  const commands::ControlSettings& c = commands::control_settings();
  const commands::InterfaceSettings& in = c.interface;
  cs::BoundarySettings s;
  s.dx = d.s.dx;
  s.dy = d.s.dy;
  s.cell = d.s.dx;
  s.wet_dry_depth = d.s.wet_dry_depth;
  s.free_overfall = d.s.free_overfall;
  s.kappa = d.s.kappa;
  s.constrictions = !d.s.plain_face;
  s.hq_weight = in.hq_weighting_factor;
  s.sa_min_depth = in.sa_minimum_depth;
  s.sa_proportional = in.sa_proportion_to_depth;
  s.rainfall_factor = in.rainfall_boundary_factor;
  s.stepped_rainfall = in.rainfall_boundaries_stepped;
  s.global_rainfall_losses = c.end_stage.use_material_losses_for_global_rainfall;
  s.gridded_rainfall_losses = inputs.defaults_year >= 2017;
  // The continuing loss of each material id, as a rate.
  for (const b2::Material& m : inputs.materials) {
    if (m.id < 1) continue;
    const auto id = static_cast<std::size_t>(m.id);
    if (s.continuing_loss.size() < id) s.continuing_loss.resize(id, real(0));
    s.continuing_loss[id - 1] = m.continuing_loss;
  }
  // VG points are corners ("ZH") or cells, whose faces and corners take the mean or the
  // highest of the beds around them; a dry VG cell's level follows its bed on both levels
  // under the defaults of before 2008.
  s.vg_corner_mode = c.solver.vg_z_adjust_zh;
  s.vg_highest_bed = c.solver.vg_z_adjust_max_zc;
  s.legacy_dry_level = inputs.defaults_year < 2008;
  s.domain = domain;
  s.n_domains = std::max(c.domains.two_d_domain_count, 1);
  s.rainfall_outputs = control_passes::zone_outputs().switches.rainfall;
  return s;
}

cs::BoundaryFields boundary_fields(cs::ClassicDomain<real>& d, ClassicBoundaryStore& b) {
  b2::Init2dGrids& G = static_cast<b2::Init2dDomain*>(d.owner)->grids;
  const std::size_t n = d.g.cells();
  cs::BoundaryFields f;
  f.h1 = d.f.h1, f.u1 = d.f.u1, f.v1 = d.f.v1, f.h2 = d.f.h2, f.u2 = d.f.u2, f.v2 = d.f.v2;
  f.qsrc = d.f.qsrc;
  f.qlnk = d.x.qlnk;
  // The beds as the start state holds them, writable: the sweeps read the same storage.
  f.dh = G.zh, f.dc = G.zc, f.du = G.zu, f.dv = G.zv;
  f.fbc = d.f.fbc, f.hbc = d.f.hbc, f.hbcd = d.f.hmark, f.cwet = d.f.cwet, f.cdry = d.f.cdry,
  f.cact = d.f.cact;
  f.uwet = d.f.uwet, f.vwet = d.f.vwet;
  f.wfu = d.f.wfu, f.wfv = d.f.wfv, f.dmu = d.f.dmu, f.dmv = d.f.dmv;
  f.cnull = d.f.cnull;
  if (d.x.material.size() >= n) f.matid = d.x.material.first(n);
  f.ilrem = G.cell_initial_loss;
  f.strm = b.strm;
  f.rfgrid = b.rfgrid, f.rfout = b.rfout, f.rfloss = b.rfloss;
  return f;
}

}  // namespace

void bind_classic_boundaries(int domain, const cs::ClassicDomain<real>& d, const ClassicBoundaryInputs& inputs,
                             ClassicBoundaryStore& out) {
  out = ClassicBoundaryStore{};
  cs::BoundaryTables& t = out.tables;
  const std::size_t cells = d.g.cells();
  const std::vector<b2::BcSlots> none;
  const std::vector<b2::BcSlots>& all = inputs.bc_slots != nullptr ? *inputs.bc_slots : none;
  const b2::Init2dDomain* owner = static_cast<const b2::Init2dDomain*>(d.owner);
  if (domain >= 1 && static_cast<std::size_t>(domain) <= all.size() && owner != nullptr) {
    const b2::BcSlots& slots = all[static_cast<std::size_t>(domain - 1)];
    const b2::BoundaryInputs& in = owner->bc;
    // The list in the order of the boundary cell check: HT, HX, (QT), ST, SH, VC.
    auto add = [&](std::int32_t type, std::size_t k, const b2::BcSlot& s) {
      t.entries.push_back({type, static_cast<std::int32_t>(k + 1), s.i, s.j});
    };
    // Every slot of one kind into the list, each with its own entry of the kind's table.
    auto each = [&](auto kind, std::int32_t type, auto&& entry) {
      const std::vector<b2::BcSlot>& list = slots[kind];
      for (std::size_t k = 0; k < list.size(); ++k) {
        add(type, k, list[k]);
        entry(k, list[k]);
      }
    };
    each(b2::kHT, cs::kBcHT, [&](std::size_t k, const b2::BcSlot&) { t.ht.push_back(curve_of(in.ht, k)); });
    each(b2::kHS, cs::kBcHS, [&](std::size_t k, const b2::BcSlot&) { t.hs.push_back(sines_of(in, k)); });
    const std::vector<b2::HqCells> no_curves;
    carry_automatic_hq(slots, inputs.hq_cells != nullptr ? *inputs.hq_cells : no_curves, d, t);
    const std::vector<b2::BcSlot>& hx = slots[b2::kHX];
    for (std::size_t k = 0; k < hx.size(); ++k)
      if (!b2::qt_line_cell(hx[k])) add(kBcHX, k, hx[k]);
    carry_constant_flows(slots, t);
    // QT lines on their own cells: each line's cells are consecutive slots of one object,
    // and every cell's table gives the whole line's flow.
    const std::vector<b2::BcSlot>& qt = slots[b2::kQT];
    for (std::size_t k = 0; k < qt.size(); ++k) {
      if (k == 0 || qt[k].object != qt[k - 1].object) t.flow_lines.emplace_back();
      cs::FlowLineSource& line = t.flow_lines.back();
      line.cells.emplace_back(qt[k].i, qt[k].j);
      line.curves.push_back(curve_of(in.qta, k));
    }
    // A QT line without "A" is an inflow on its cells in the same way: its node carries none
    // of its flow, so that the node can neither keep the line's water nor draw the basin's.
    std::vector<b2::InterpTable> converted;
    if (in.qt_list != nullptr)
      for (const b2::BoundaryInputs::QtEntry& e : *in.qt_list)
        if (e.domain == domain) converted.push_back(e.table);
    const std::vector<b2::BcSlot>& lines = slots[b2::kQtHx];
    for (std::size_t k = 0; k < lines.size() && k < converted.size(); ++k) {
      cs::FlowLineSource line;
      for (const std::pair<int, int>& cell : b2::qt_line_cells(slots, lines[k])) {
        line.cells.push_back(cell);
        line.curves.push_back(curve_of(converted, k));
      }
      if (!line.cells.empty()) t.flow_lines.push_back(std::move(line));
    }
    each(b2::kST, cs::kBcST, [&](std::size_t k, const b2::BcSlot&) { t.st.push_back(curve_of(in.st, k)); });
    if (!slots[b2::kST].empty()) source_areas(domain, t, out.strm, d.g);
    each(b2::kSH, cs::kBcSHSD, [&](std::size_t k, const b2::BcSlot& s) {
      cs::SinkEntry e;
      e.curve = curve_of(in.sh, k);
      e.on_depth = s.sd;
      e.target_i = s.node1;
      e.target_j = s.node2;
      t.sinks.push_back(std::move(e));
    });
    each(b2::kVG, cs::kBcVG, [&](std::size_t k, const b2::BcSlot&) { t.vg.push_back(curve_of(in.vg, k)); });
    each(b2::kVT, cs::kBcVT, [&](std::size_t k, const b2::BcSlot& s) {
      t.vt.push_back({curve_of(in.vt, k), s.a * kBoundaryDegrees});
    });
    carry_constant_velocities(slots, t);
  }
  t.gridded_rainfall = commands::control_settings().interface.gridded_rainfall;
  if (t.gridded_rainfall) out.rfgrid.assign(cells, real(0));
  out.rfout.assign(2 * cells, real(0));
  out.rfloss.assign(cells, real(0));
  out.settings = boundary_settings(domain, d, inputs);
}

void start_classic_boundaries(std::vector<cs::ClassicDomain<real>>& domains, ClassicBoundaryInputs in) {
  reset_classic_boundaries();
  run_inputs() = std::move(in);
  const ClassicBoundaryInputs& inputs = run_inputs();
  std::vector<std::unique_ptr<ClassicBoundaryStore>>& s = stores();
  s.resize(domains.size());
  for (std::size_t k = 0; k < domains.size(); ++k) {
    cs::ClassicDomain<real>& d = domains[k];
    const bool shapes = d.step.variable_z_points >= 1;
    if (!d.step.boundaries && !shapes) continue;
    geometry_control::kdinit_2d_domain(d.number);
    s[k] = std::make_unique<ClassicBoundaryStore>();
    if (d.step.boundaries) bind_classic_boundaries(d.number, d, inputs, *s[k]);
    if (shapes) {
      const auto slot = static_cast<std::size_t>(d.number - 1);
      if (d.number >= 1 && slot < inputs.variable_z.size()) s[k]->varz = inputs.variable_z[slot];
      s[k]->varz_states.assign(s[k]->varz.size(), cs::kVarZArmed);
    }
  }
  if (commands::control_settings().interface.gridded_rainfall) time_step::start_rainfall_grids();
}

namespace {

// Every domain the half step asks about was bound at the run's start.
ClassicBoundaryStore& store_of(const cs::ClassicDomain<real>& d) {
  std::vector<std::unique_ptr<ClassicBoundaryStore>>& s = stores();
  const auto k = static_cast<std::size_t>(d.number - 1);
  if (k >= s.size() || !s[k])
    gridded_inputs::should_not_be_here("[classic boundaries]", control_passes::run_logs().log_unit);
  return *s[k];
}

}  // namespace

void set_classic_boundaries(cs::ClassicDomain<real>& d, bool u_level) {
  ClassicBoundaryStore& b = store_of(d);
  b.settings.half_step = d.s.dt / real(2);
  b.settings.ramp = cs::half_step_run().clock.inflow_ramp_factor;
  cs::kdsetbc(control_passes::run_logs().log_unit, d.time_hours,
              u_level ? cs::TimeLevel::first : cs::TimeLevel::second, boundary_fields(d, b), d.g, b.tables,
              b.settings);
}

void set_classic_variable_z(cs::ClassicDomain<real>& d, bool u_level) {
  ClassicBoundaryStore& b = store_of(d);
  b2::Init2dGrids& G = static_cast<b2::Init2dDomain*>(d.owner)->grids;
  const cs::VarZFields f{
      u_level ? d.f.h1 : d.f.h2, u_level ? d.f.h2 : d.f.h1, d.f.cdry, G.zh, G.zc, G.zu, G.zv};
  cs::kdsetvarZ(d.time_hours, f, d.g, d.s.wet_dry_depth, b.varz, b.varz_states, network_varz_inputs());
}

cs::VarZTriggerInputs network_varz_inputs() {
  static std::vector<real> levels;          // Module data: none (refilled at every call)
  static std::vector<std::int32_t> states;  // Module data: none (refilled at every call)
  const std::vector<double>& node_level = network_hydraulics::jolda_state().node_level;
  levels.resize(node_level.size());
  for (std::size_t n = 0; n < node_level.size(); ++n) levels[n] = static_cast<real>(node_level[n]);
  const std::vector<network_reader::OperatingControl>& controls = network_reader::operating_controls().definitions;
  states.resize(controls.size());
  for (std::size_t k = 0; k < controls.size(); ++k) states[k] = controls[k].status;
  return {levels, states};
}

const ClassicBoundaryStore* classic_boundary_store(int domain) {
  const std::vector<std::unique_ptr<ClassicBoundaryStore>>& s = stores();
  const auto k = static_cast<std::size_t>(domain - 1);
  return domain >= 1 && k < s.size() ? s[k].get() : nullptr;
}

void classic_sink_node_flows(std::vector<double>& per_node) {
  std::fill(per_node.begin(), per_node.end(), 0.0);
  for (const std::unique_ptr<ClassicBoundaryStore>& b : stores()) {
    if (b == nullptr) continue;
    // An SC line to a 1D node leaves the node's number and no column.
    for (const cs::SinkEntry& k : b->tables.sinks)
      if (k.target_j == -1 && k.target_i >= 1 && static_cast<std::size_t>(k.target_i) <= per_node.size())
        per_node[static_cast<std::size_t>(k.target_i - 1)] += static_cast<double>(k.exchange);
  }
}

const b2::BcSlots* classic_bc_slots(int domain) {
  const std::vector<b2::BcSlots>* all = run_inputs().bc_slots;
  if (all == nullptr || domain < 1 || static_cast<std::size_t>(domain) > all->size()) return nullptr;
  return &(*all)[static_cast<std::size_t>(domain - 1)];
}

void reset_classic_boundaries() {
  stores().clear();
  run_inputs() = ClassicBoundaryInputs{};
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_classic_boundaries);
}  // namespace

}  // namespace kivran::classic_run
