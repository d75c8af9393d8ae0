#include "grid_solver_run/velix_gather.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "boundaries_2d/auto_hq.h"
#include "cell_selection/po_regions.h"
#include "classic_solver/line_levels.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "commands/control_settings.h"
#include "commands/end_stage.h"
#include "commands/interpretation_pass.h"
#include "commands/interpreter.h"
#include "commands/pass2.h"
#include "commands/pass2_records.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/messages.h"
#include "core/text.h"
#include "core/run_options.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/gauge_records.h"
#include "grid_solver_coupling/velix_handover.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"
#include "module_runs/ad_module_run.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"
#include "domain_binding/init_2d_adapter.h"
#include "classic_run/plot_values.h"
#include "time_step/structure_groups.h"
#include "run_outputs/structure_links.h"
#include "grid_solver_run/velix_links.h"
#include "run_state/workspace_fields.h"
#include "time_step/label_side.h"
#include "run_state/auto_hq_cells.h"
#include "run_state/run_flags.h"
#include "run_state/workspace_grids.h"
#include "run_state/domain_grid.h"

namespace kivran::grid_solver_run {

namespace gsc = kivran::grid_solver_coupling;
namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;
namespace nr = kivran::network_reader;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

// The source of an "H2D" variable: the water level of a 2D cell.
constexpr int kOcLevel2d = 21;

namespace {

// Work grids of the hand-over that the workspace does not hold: the start depths and the
// faces' Manning's n. Their pages are backed only where written: the start depths go over
// first, and the faces' n (made only where no materials file gives the roughness) later
// reuse the depths' grid for their U faces, so that two grids at most take memory.
struct GatherStore {
  core::ZeroedArray<real> depth, work_v;
  std::vector<std::int32_t> zero_ints;  // the cells' stream order, until the hand-over
  int n_groups = 0;  // the evaluation groups the hand-over made
  std::vector<int> route_groups;  // per route, its group (0: none)
  std::vector<VelixRlLink> rl_links;  // the reporting points, lines and regions the groups watch
  std::vector<gsc::VelixLevelCell> level_cells;  // the cells the operating controls read
  std::vector<gsc::VelixStructureRecord> structures;  // per structure line, its groups
  rs::Workspace5 w{};  // the workspace the model was gathered from
  int domain = 0;
  bool tracer_mass[2] = {false, false};  // the tracer's mass output and per-cell mass, as handed over
  void reset() { *this = GatherStore{}; }
};
GatherStore& store() {
  static GatherStore s;
  return s;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { store().reset(); });

template <class T>
std::span<T> span_of(const gc::GridView<T>& v) {
  if (v.data == nullptr) return {};
  return {v.data, static_cast<std::size_t>(v.nx) * static_cast<std::size_t>(v.ny)};
}

// A slot's own series, or the series of the slot it shares (rows -k).
gsc::VelixSeries series_of(const std::vector<b2::BcSlot>& slots, std::size_t k) {
  gsc::VelixSeries s;
  const b2::BcTable& t = slots[k].table;
  s.n = t.rows;
  if (t.rows > 0) {
    const std::size_t n = static_cast<std::size_t>(t.rows);
    s.x.assign(t.t.begin(), t.t.begin() + static_cast<std::ptrdiff_t>(std::min(n, t.t.size())));
    s.y.assign(t.v1.begin(), t.v1.begin() + static_cast<std::ptrdiff_t>(std::min(n, t.v1.size())));
    s.n = static_cast<int>(std::min(s.x.size(), s.y.size()));
  }
  s.slope = slots[k].slope;
  return s;
}

// The QT lines: each line's flow over a region of its cells. A line taken on its own cells is the run of slots of one object, its
// first cell's table giving the whole line's flow; a converted QT line is the HX cells of
// its virtual node, with the node's table. The grid solver runs no virtual node, so both
// reach the cells the same way.
using QtLines = std::vector<std::pair<gsc::VelixSeries, gsc::VelixRegion>>;
QtLines gather_qt_lines(const b2::BcSlots& slots) {
  QtLines lines;
  auto add_line = [&lines](gsc::VelixSeries flow, gsc::VelixRegion cells) {
    lines.emplace_back(std::move(flow), std::move(cells));
  };
  const std::vector<b2::BcSlot>& qt = slots[b2::kQT];
  for (std::size_t q = 0; q < qt.size();) {
    gsc::VelixRegion cells;
    const std::size_t first = q;
    for (; q < qt.size() && qt[q].object == qt[first].object; ++q) {
      cells.i.push_back(qt[q].i);
      cells.j.push_back(qt[q].j);
    }
    add_line(series_of(qt, first), std::move(cells));
  }
  const std::vector<b2::BcSlot>& converted = slots[b2::kQtHx];
  for (std::size_t q = 0; q < converted.size(); ++q) {
    gsc::VelixRegion cells;
    for (const auto& [i, j] : b2::qt_line_cells(slots, converted[q])) {
      cells.i.push_back(i);
      cells.j.push_back(j);
    }
    add_line(series_of(converted, q), std::move(cells));
  }
  return lines;
}

// A reporting-location point: its cell, and its number among the points in i2; one outside
// the domain (no cell) keeps its place in the list.
bool rl_point(const commands::PoEntry& e) { return e.type == 18 && e.i1 >= 1 && e.j1 >= 1; }

// A line of a velocity quantity of one cell (speed, its components, flow direction): the
// classic scheme reports the last cell along it, and so does the library.
bool point_quantity_line(const commands::PoEntry& e) {
  const bool quantity = e.type >= 20 && e.type <= 25;
  return quantity && e.i1 >= 1 && e.j1 >= 1 && e.i2 >= 1 && e.j2 >= 1;
}

// The last cell of the walk from (i1, j1) to (i2, j2), as the plot output steps along it.
std::pair<int, int> line_last_cell(const commands::PoEntry& e) {
  int i1 = e.i1, j1 = e.j1, i2 = e.i2, j2 = e.j2, n = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps(i1, j1, i2, j2, n, di, dj);
  const auto nearest = [](real x) { return static_cast<int>(std::lround(x)); };
  const real k = static_cast<real>(std::max(n - 1, 0));
  return {i1 + nearest(k * di), j1 + nearest(k * dj)};
}

// A line of cells whose mean level (water or gauge level) or depth it reports.
bool level_line_of_cells(const commands::PoEntry& e) {
  const bool kind = e.type == 10 || e.type == 11 || e.type == 16;
  const bool one_cell = (e.i2 == e.i1 && e.j2 == e.j1) || (e.i2 == 0 && e.j2 == 0);
  return kind && e.i1 >= 1 && e.j1 >= 1 && e.i2 >= 1 && e.j2 >= 1 && !one_cell;
}

// The cells of such a line inside the `ni` by `nj` grid, each the nearest one at every step
// along it, as the classic scheme takes them.
std::vector<std::pair<int, int>> level_line_cells(const commands::PoEntry& e, int ni, int nj) {
  int i1 = e.i1, j1 = e.j1, i2 = e.i2, j2 = e.j2;
  std::vector<std::pair<int, int>> cells;
  for (const auto& [i, j] : classic_solver::line_of_cells(i1, j1, i2, j2))
    if (i >= 1 && j >= 1 && i <= ni && j <= nj) cells.emplace_back(i, j);
  return cells;
}

// Under "PO Approach == Method A" a flow line is a line of cells (its ends): its total, U-face,
// V-face or integral flow across the faces the line crosses, or their flow area.
bool flow_line_of_cells(const commands::PoEntry& e) {
  const bool kind = e.type == 30 || e.type == 31 || e.type == 32 || e.type == 35 || e.type == 36;
  const bool method_a = commands::control_settings().series_display.po_approach == 1;
  return kind && method_a && e.i1 >= 1 && e.j1 >= 1 && e.i2 >= 1 && e.j2 >= 1;
}

// The faces such a line crosses, as the classic scheme's plot output takes them, each with
// its factor: the sign of the face's flow (the library's row holds the whole face's flow) in
// the total, or for a flow area the weight of the face's wet area (its row's flow over the
// face's velocity).
std::vector<gsc::VelixDomain::LineFaceRow> flow_line_faces(const commands::PoEntry& e) {
  const gc::Domain2D& dom = gc::domain_2d();
  time_step::LineDomain ld;
  ld.nx = dom.nx, ld.ny = dom.ny;
  ld.i1 = dom.first_row, ld.i2 = dom.last_row, ld.j1 = dom.first_col, ld.j2 = dom.last_col;
  ld.cell = static_cast<real>(dom.cell_size);
  const time_step::LineEnds ends{e.i1, e.j1, e.i2, e.j2, static_cast<real>(e.x1), static_cast<real>(e.y1),
                                 static_cast<real>(e.x2), static_cast<real>(e.y2)};
  std::vector<gsc::VelixDomain::LineFaceRow> rows;
  for (const time_step::LineFace& f : time_step::line_faces_crossed(ends, ld)) {
    if ((e.type == 31 && !f.u) || (e.type == 32 && f.u)) continue;
    if (e.type == 36)
      rows.push_back({f.u ? 33 : 34, f.fi, f.fj, f.area_weight});
    else
      rows.push_back({f.u ? 31 : 32, f.fi, f.fj, f.sign});
  }
  return rows;
}

// A wind point or line (speed or a component) on the grid solver: its library keeps no wind
// (its kind 40 is the cell's source rate), so the run's wind fills the series. The fast
// engine's library records wind points itself.
bool wind_entry(const commands::PoEntry& e) {
  const bool wind = e.type >= 40 && e.type <= 42 && e.i1 >= 1 && e.j1 >= 1;
  return wind && !commands::control_settings().solver.gpu_solver;
}

// A point the library records itself: a point kind at one cell, or at a line's last cell.
bool library_plot_point(const commands::PoEntry& e) {
  const bool point_kind = e.type < 30 || (e.type >= 40 && e.type <= 42);
  const bool one_cell = e.i1 >= 1 && e.j1 >= 1 && ((e.i2 == e.i1 && e.j2 == e.j1) || (e.i2 == 0 && e.j2 == 0));
  return point_kind && (one_cell || rl_point(e) || point_quantity_line(e));
}

// A face or cell a line or region reads from the library (its cell, minus the cell's first
// index in i2): a face flux or flow depth, a level, a volume or a source.
bool library_component(const commands::PoEntry& e) {
  const bool kind = e.type == 10 || e.type == 14 || (e.type >= 31 && e.type <= 34) || e.type == 40;
  return kind && e.i1 >= 1 && e.j1 >= 1 && e.i2 == -e.i1 && e.j2 == e.j1;
}

// Every table entry keeps its place in the library's list, so that entry p's series is the
// library's p-th: an object whose value is made afterwards holds a place with no cell.
void add_plot_point(gsc::VelixDomain& d, const commands::PoEntry& e) {
  // A line of cells reads rows of its own after the table's (see send_plot_output).
  const bool line = level_line_of_cells(e), flow = flow_line_of_cells(e);
  d.po_line_cells.push_back(line ? level_line_cells(e, d.ni, d.nj) : std::vector<std::pair<int, int>>{});
  d.po_line_faces.push_back(flow ? flow_line_faces(e) : std::vector<gsc::VelixDomain::LineFaceRow>{});
  const bool place_only =
      classic_run::po_group_object(e) || (e.type == 18 && !rl_point(e)) || line || flow || wind_entry(e);
  const std::pair<int, int> cell = point_quantity_line(e) ? line_last_cell(e) : std::pair{e.i1, e.j1};
  d.po_i.push_back(place_only ? 0 : cell.first);
  d.po_j.push_back(place_only ? 0 : cell.second);
  d.po_kind.push_back(place_only ? 0 : e.type);
}

// The faces of a plot-output flow line as an evaluation group's cell list: the library
// sums their flows (whole-face flows), each signed as the line crosses it. A structure line
// gives each face its deck's profile row (`plain_row` for a face under a plain constriction).
std::vector<gsc::VelixCellEntry> line_faces(const commands::FlowlineRecord& rec, int plain_row = 0) {
  std::vector<gsc::VelixCellEntry> cells;
  for (int k = 0; k < std::min<int>(rec.n_elements, static_cast<int>(rec.elements.size())); ++k) {
    const commands::FlowlineElement& el = rec.elements[static_cast<std::size_t>(k)];
    const int row = plain_row < 1 ? 0 : el.constriction < 0 ? plain_row : el.constriction;
    if (el.kind == commands::kElementUFace || el.kind == commands::kElementVFace)
      cells.push_back({el.i, el.j, el.kind, row, el.u_flow, el.v_flow, el.u_area, el.v_area});
  }
  return cells;
}

// The reporting points, lines and regions of the domain: each watched by an evaluation group
// (the point's cell, the line's faces, the region's cells), whose value after every exchange
// is the point's 2D level or the 2D part of the location's flow or volume. The group's owner
// record is the object's table entry.
void gather_reporting_locations(gsc::VelixDomain& d, int domain) {
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (domain < 1 || static_cast<std::size_t>(domain) > po.size()) return;
  const commands::PlotOutputTables& t = po[static_cast<std::size_t>(domain - 1)];
  store().rl_links.clear();
  const std::vector<cell_selection::PoRegionTables>& all = cell_selection::po_region_store().per_domain;
  const std::vector<cell_selection::PoRegionLocation>* regions =
      static_cast<std::size_t>(domain) <= all.size() ? &all[static_cast<std::size_t>(domain - 1)].locations : nullptr;
  for (int p = 1; p <= static_cast<int>(t.entries.size()); ++p) {
    const commands::PoEntry& e = core::at1(t.entries, p);
    if (e.type == 18 && rl_point(e) && e.i2 < 0) {
      // A level point: its group's value is the point's 2D level.
      if (d.po_objects.size() < t.entries.size()) d.po_objects.resize(t.entries.size());
      core::at1(d.po_objects, p) = {18, e.i1, e.j1, p};
      store().rl_links.push_back({0, -e.i2, p});
      continue;
    }
    if ((e.type != 38 && e.type != 56) || e.i1 >= 0 || e.i2 >= 0) continue;
    const auto r = static_cast<std::size_t>(-e.i1);
    std::vector<gsc::VelixCellEntry> cells;
    if (e.type == 38 && r <= t.flow_lines.size()) cells = line_faces(t.flow_lines[r - 1]);
    if (e.type == 56 && regions != nullptr && r <= regions->size())
      for (const cell_selection::PoCellEntry& c : (*regions)[r - 1].cells)
        if (c.kind == cell_selection::kPoSolverVolume) cells.push_back({c.i, c.j, 14, 0, 0, 0, 0, 0});
    if (cells.empty()) continue;
    d.cell_locations.push_back(std::move(cells));
    if (d.po_objects.size() < t.entries.size()) d.po_objects.resize(t.entries.size());
    core::at1(d.po_objects, p) = {e.type, -static_cast<int>(d.cell_locations.size()), 0, p};
    store().rl_links.push_back({e.type == 38 ? 1 : 2, -e.i2, p});
  }
}

// The cells of a plot-output level line (its flow line's cells, once each) as a cell list.
std::vector<gsc::VelixCellEntry> line_cells(const commands::FlowlineRecord& rec) {
  std::vector<gsc::VelixCellEntry> cells;
  for (int k = 0; k < std::min<int>(rec.n_elements, static_cast<int>(rec.elements.size())); ++k) {
    const commands::FlowlineElement& el = rec.elements[static_cast<std::size_t>(k)];
    if (el.kind == commands::kElementCell) cells.push_back({el.i, el.j, el.kind, 0, 0, 0, 0, 0});
  }
  return cells;
}

template <class T>
T& grow_to(std::vector<T>& v, int n) {
  if (v.size() < static_cast<std::size_t>(n)) v.resize(static_cast<std::size_t>(n));
  return core::at1(v, n);
}

namespace {

// The domain's layered constrictions as its start state holds them: each layer's top as a
// height above the face's bed, its open fraction of the face's width, and the face's own
// form loss added to the first layer's. The library recomputes a face's width and loss
// from these in every step, and a structure line splits its faces' flows by them.
const std::vector<b2::LayeredFc>& started_layered_fc(int domain) {
  const rs::Workspace5 none{};
  return db::init_2d_domain(domain, none).lfc;
}

// What a structure line counts below a structure, by the profile of its faces' deck: a face
// of a layered constriction splits at its layers' heights above the face's bed (the open
// fractions of the layers below the top of the second count below, the rest above); a face
// under a plain constriction's level counts all its flow below (the last row, a profile that
// the water never tops); any other face none of it (no row).
void gather_deck_profiles(gsc::VelixDomain& d, int domain) {
  d.profile_a.clear();
  d.profile_b.clear();
  for (const b2::LayeredFc& e : started_layered_fc(domain)) {
    std::array<real, 3> a{}, b{};
    std::copy(std::begin(e.l), std::end(e.l), a.begin());
    std::copy(std::begin(e.b), std::end(e.b), b.begin());
    d.profile_a.push_back(a);
    d.profile_b.push_back(b);
  }
  d.profile_a.push_back({real(1.0e9), real(1.0e9), real(1.0e9)});
  d.profile_b.push_back({real(1), real(1), real(1)});
}

}  // namespace

// The structure lines (QS) of the domain: each a flow group over its faces, with the level
// groups of the HU and HD items tied to it. The structure record is the line's plot-output
// structure number, as the plot output keeps its values.
void gather_structure_lines(gsc::VelixDomain& d, int domain) {
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (domain < 1 || static_cast<std::size_t>(domain) > po.size()) return;
  const commands::PlotOutputTables& t = po[static_cast<std::size_t>(domain - 1)];
  gather_deck_profiles(d, domain);
  const int plain_row = static_cast<int>(d.profile_a.size());
  const std::vector<time_step::StructureGroupRecord>& records = run_outputs::structure_flow_table().records;
  const auto place = [&](int p, const gsc::VelixPoObject& o) {
    if (d.po_objects.size() < t.entries.size()) d.po_objects.resize(t.entries.size());
    core::at1(d.po_objects, p) = o;
  };
  const auto level_item = [&](int p) {
    if (p < 1 || static_cast<std::size_t>(p) > t.entries.size()) return 0;
    const commands::PoEntry& e = core::at1(t.entries, p);
    if (e.i1 >= 0) {
      place(p, {e.type, e.i1, e.j1, 0});
      return p;
    }
    const auto r = static_cast<std::size_t>(-e.i1);
    if (r > t.flow_lines.size()) return 0;
    std::vector<gsc::VelixCellEntry> cells = line_cells(t.flow_lines[r - 1]);
    if (cells.empty()) return 0;
    for (gsc::VelixCellEntry& c : cells) c.kind = 11;
    d.cell_locations.push_back(std::move(cells));
    place(p, {e.type, -static_cast<int>(d.cell_locations.size()), 0, 0});
    return p;
  };
  for (int p = 1; p <= static_cast<int>(t.entries.size()); ++p) {
    const commands::PoEntry& e = core::at1(t.entries, p);
    if (e.type != 37 || e.i1 >= 0 || e.i2 < 1) continue;
    const auto r = static_cast<std::size_t>(-e.i1);
    if (r > t.flow_lines.size()) continue;
    std::vector<gsc::VelixCellEntry> faces = line_faces(t.flow_lines[r - 1], plain_row);
    if (faces.empty()) continue;
    d.cell_locations.push_back(std::move(faces));
    place(p, {37, -static_cast<int>(d.cell_locations.size()), 0, e.i2});
    gsc::VelixStructureRecord& s = grow_to(d.structures, e.i2);
    const std::int32_t g = run_outputs::qs_record_number(domain, e.i2);
    if (g < 1 || static_cast<std::size_t>(g) > records.size()) continue;
    s.upstream = level_item(records[static_cast<std::size_t>(g - 1)].hu_item);
    s.downstream = level_item(records[static_cast<std::size_t>(g - 1)].hd_item);
  }
}

// The cells whose levels the operating controls' "H2D" variables read, once each.
void gather_control_cells(gsc::VelixDomain& d, int domain) {
  for (const nr::OperatingControl& oc : nr::operating_controls().definitions)
    for (int k = 1; k <= oc.n_variables; ++k) {
      const nr::OcVariable& v = oc.variable(k);
      if (v.source != kOcLevel2d || v.domain_index != domain) continue;
      const auto same = [&v](const gsc::VelixLevelCell& c) { return c.i == v.target_index && c.j == v.cell_j; };
      if (std::none_of(d.level_cells.begin(), d.level_cells.end(), same))
        d.level_cells.push_back({v.target_index, v.cell_j, 0});
    }
}

// A plot-output object the solver library cannot report: the run stops before it starts.
[[noreturn]] void refuse_plot_output(const commands::PoEntry& e, const std::string& message) {
  core::post_message(1, message, "PO Label = " + std::string(core::trim(e.name)),
                     "PO Type Code = " + std::to_string(e.type));
  core::gis_exits();
}

// The trigger of a source area: the level at the plot-output point it names, the mean level
// along its level line, or the flow across its flow line; the library watches each through
// an evaluation group of its own.
void gather_trigger(gsc::VelixDomain& d, int domain, int po_index, const boundary_database::SaTriggerRecord& tr,
                    gsc::VelixRegion& region) {
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (domain < 1 || static_cast<std::size_t>(domain) > po.size()) return;
  const std::vector<commands::PoEntry>& entries = po[static_cast<std::size_t>(domain - 1)].entries;
  if (static_cast<std::size_t>(po_index) > entries.size()) return;
  const commands::PoEntry& e = core::at1(entries, po_index);
  const std::vector<commands::FlowlineRecord>& lines = po[static_cast<std::size_t>(domain - 1)].flow_lines;
  const bool level = tr.type_code == 10 && library_plot_point(e);
  const bool on_line = e.i1 < 0 && static_cast<std::size_t>(-e.i1) <= lines.size();
  const bool level_line = tr.type_code == 10 && e.type == 15 && on_line;
  const bool flow = tr.type_code == 30 && e.type == 30 && on_line;
  const bool cells_line = tr.type_code == 10 && level_line_of_cells(e);
  const bool flow_cells = tr.type_code == 30 && e.type == 30 && flow_line_of_cells(e);
  if (!level && !level_line && !flow && !cells_line && !flow_cells) {
    // The location named holds no cell or line the trigger's kind reads: none of the user's
    // plot-output objects of that label and type.
    core::post_message(
        1, "ERROR 2361 - Could not find a PO Label and Type the same as the SA PO or Trigger Location and Type.",
        "SA PO or Trigger Location = " + std::string(core::trim(tr.location)),
        std::string("SA PO or Trigger Type = ") + (tr.type_code == 30 ? "Flow (or Q_)" : "Level (or H_)"));
    core::gis_exits();
  }
  // The objects the groups read, numbered as the plot-output locations: only the triggers'.
  if (d.po_objects.size() < entries.size()) d.po_objects.resize(entries.size());
  if (flow || level_line) {
    const commands::FlowlineRecord& rec = lines[static_cast<std::size_t>(-e.i1 - 1)];
    d.cell_locations.push_back(flow ? line_faces(rec) : line_cells(rec));
    core::at1(d.po_objects, po_index) = {flow ? 30 : 10, -static_cast<int>(d.cell_locations.size()), 0, 0};
  } else if (flow_cells) {
    // The flow across the line's faces, as its plot output reports it.
    std::vector<gsc::VelixCellEntry> faces;
    for (const gsc::VelixDomain::LineFaceRow& f : flow_line_faces(e)) {
      const bool u = f.kind == 31;
      faces.push_back({f.i, f.j, u ? commands::kElementUFace : commands::kElementVFace, 0, u ? f.factor : real(0),
                       u ? real(0) : f.factor, 0, 0});
    }
    d.cell_locations.push_back(std::move(faces));
    core::at1(d.po_objects, po_index) = {30, -static_cast<int>(d.cell_locations.size()), 0, 0};
  } else if (cells_line) {
    // The mean level over the line's cells, as its plot output reports it.
    std::vector<gsc::VelixCellEntry> cells;
    for (const auto& [i, j] : level_line_cells(e, d.ni, d.nj)) cells.push_back({i, j, commands::kElementCell, 0, 0, 0, 0, 0});
    d.cell_locations.push_back(std::move(cells));
    core::at1(d.po_objects, po_index) = {10, -static_cast<int>(d.cell_locations.size()), 0, 0};
  } else {
    core::at1(d.po_objects, po_index) = {e.type, e.i1, e.j1, 0};
  }
  region.trigger_object = po_index;
  region.trigger_type = flow || flow_cells ? 30 : e.type == 11 ? 11 : 10;
  region.trigger_level = static_cast<real>(tr.value);
}


}  // namespace

void gather_solver_settings(gsc::VelixSettings& s) {
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::FirstPassView fp;
  s.n_domains = cs.domains.two_d_domain_count;
  s.test_run = core::run_options().test_only;
  std::string log = control_passes::run_logs().log_file_name;
  if (log.size() >= 4 && log.compare(log.size() - 4, 4, ".klf") == 0) log.resize(log.size() - 4);
  s.log_base = log;
  s.output_drive = core::exit_state().output_drive_letter;
  s.defaults_version = fp.defaults_level();
  s.verbose = cs.files.verbose_high ? 2 : (cs.files.verbose_on && cs.files.verbose_not_low) ? 1 : 0;
  s.us_units = fp.units_us();
  s.spatial_scheme = cs.solver.spatial_scheme;
  s.temporal_scheme = cs.solver.temporal_scheme;
  s.display_interval = cs.series_display.screen_log_display_interval;
  s.timestep_repeat = cs.times.timestep_repeat;
  s.solution_order = cs.solver.velix_spatial_order;
  s.control_number_factor = cs.times.control_number_factor;
  s.store_maximums = cs.end_stage.any_zone_maxima;
  s.gridded_rainfall = cs.interface.gridded_rainfall;
  s.external_stress = cs.extras.external_stress_file;
  // Plot-output times: its start (not before the run's), its interval, and the outputs that
  // fit from that start to the end, with one either side.
  s.plot_output_start = std::max(cs.times.time_series_output_start, cs.times.start_time);
  s.plot_output_interval = cs.output_timing.time_series_output_interval;
  if (s.plot_output_interval > 0.0001)
    s.plot_output_times =
        2 + static_cast<int>(std::floor((static_cast<double>(cs.times.end_time) - s.plot_output_start) * 3600.0 /
                                        s.plot_output_interval));
  s.ad_on = cs.modules.ad_active;
  if (s.ad_on) {
    // The library's one tracer is the first constituent of the first domain.
    const module_runs::AdLink& ad = module_runs::ad_link();
    if (!ad.long_disp.empty()) s.ad_kl = static_cast<double>(ad.long_disp[0]);
    if (!ad.trans_disp.empty()) s.ad_kt = static_cast<double>(ad.trans_disp[0]);
    s.ad_mass_output[0] = ad.write_mass;
    s.ad_mass_output[1] = commands::ad_constituents().mass_balance;
  }
  s.mass_balance = cs.series_display.mass_balance_output;
  s.maximums_track_time = cs.map_output.maximums_track_time;
  s.max_velocity_cutoff_depth = cs.map_output.maximum_velocity_cutoff_depth;
  // Sub-grid sampling: its own hand-over steps end the run while they are missing.
  s.sgs = cs.extras.sgs;
  s.sgs_approach = cs.extras.sgs_approach;
  s.sgs_material = cs.extras.sgs_material;
  s.sgs_depth_output = cs.extras.sgs_depth_interpolation_mode;
  s.sgs_velocity_cell_average = cs.extras.sgs_velocity_output_cell_average_depth;
  s.sgs_infiltration_approach = cs.extras.sgs_infiltration_approach;
  s.sgs_negative_rainfall_approach = cs.extras.sgs_negative_rainfall_approach;
  s.sgs_min_area_ratio = cs.extras.sgs_minimum_cell_area_ratio;
  s.viscosity_formulation = cs.hydraulics.coefficients.viscosity_formulation;
  s.viscosity_1 = cs.hydraulics.coefficients.viscosity_coefficient;
  s.viscosity_2 = cs.hydraulics.coefficients.velix_viscosity_coefficient_2;
  s.prandtl_1 = cs.hydraulics.coefficients.prandtl_viscosity_coefficient;
  s.nn_k = cs.hydraulics.coefficients.non_newtonian_k;
  s.nn_n = cs.hydraulics.coefficients.non_newtonian_n;
  s.nn_tau0 = cs.hydraulics.coefficients.non_newtonian_tau0;
  s.nn_mu_low = cs.hydraulics.coefficients.non_newtonian_nu_low;
  s.nn_mu_high = cs.hydraulics.coefficients.non_newtonian_nu_high;
  s.wu_n_limit = cs.hydraulics.coefficients.viscosity_wu_n_limit;
  s.soil_initial_loss = cs.hydraulics.stability.soil_initial_loss;
  s.viscosity_method_b = cs.hydraulics.coefficients.viscosity_approach_method_b;
  s.boundary_approach = cs.solver.velix_boundary_approach;
  s.mannings_depth_approach = cs.solver.velix_mannings_depth_approach;
  s.infiltration_drying_approach = cs.solver.velix_infiltration_drying_approach;
  s.dry_face_inertia_approach = cs.solver.velix_dry_face_inertia_approach;
  const gc::Domain2D& d = gc::domain_2d();
  s.wet_dry_depth = d.wet_dry_depth;
  s.cell_size[0] = d.cell_a;
  s.cell_size[1] = d.cell_b;
  s.start_time = cs.times.start_time;
  s.end_time = cs.times.end_time;
  s.timestep = d.time_step > 0 ? d.time_step : cs.times.timestep;
  s.timestep_is_initial = cs.times.timestep_is_initial;
  s.timestep_minimum = cs.times.timestep_minimum;
  s.timestep_maximum = cs.times.timestep_maximum;
  s.sa_minimum_depth = cs.interface.sa_minimum_depth;
  s.boundary_viscosity_factor = cs.interface.boundary_viscosity_factor;
  s.control_number_factors[0] = cs.times.control_number_factor_nu;
  s.control_number_factors[1] = cs.times.control_number_factor_nc;
  s.control_number_factors[2] = cs.times.control_number_factor_nd;
  s.velix_weir_factors[0] = cs.solver.velix_weir_factor[0];
  s.velix_weir_factors[1] = cs.solver.velix_weir_factor[1];
  s.global_weir_factor = cs.hydraulics.coefficients.global_weir_factor;
  s.soil_negative_rainfall_approach = cs.solver.soil_negative_rainfall_approach;
  s.soil_negative_rainfall_factor = cs.solver.soil_negative_rainfall_factor;
  s.gravity = s.us_units ? 32.18497499673 : 9.81;
  s.hardware_gpu = cs.solver.hardware_gpu;
  s.cpu_threads = cs.solver.cpu_threads;
  // The device count the interpreter's end stage handed over (the command line's, when given).
  if (s.hardware_gpu)
    s.gpu_devices.assign(cs.solver.gpu_device_ids.begin(),
                         cs.solver.gpu_device_ids.begin() +
                             std::clamp(gsc::velix_device_count(), 0, commands::kMaxGpuDeviceIds));
  s.peer_to_peer = cs.solver.gpu_peer_to_peer_access;
  for (int k = 0; k < std::min(cs.solver.velix_device_split_count, commands::kMaxDeviceSplits); ++k)
    s.device_split.push_back(cs.solver.velix_device_split[static_cast<std::size_t>(k)]);
  s.materials_file = cs.materials.material_count > 0;
  s.cell_sides_interrogate = cs.hydraulics.stability.cell_sides_interrogate;
  s.hq_approach = cs.solver.velix_hq_boundary_approach;
  s.stepped_rainfall = cs.interface.rainfall_boundaries_stepped;
  s.sa_proportion_to_depth = cs.interface.sa_proportion_to_depth;
  s.linked_1d = cs.domains.linkage_1d2d;
  // The library routes the water of the network's virtual pipe pits itself.
  s.virtual_pipes = rs::one_d_active() && network_reader::network_1d().virtual_pits_present;
  // The library tells 1D nodes (254) from 2D-2D link nodes (253) by this count.
  s.n_1d_nodes = rs::one_d_active() ? network_reader::network_1d().total_node_count : 0;
  // Output the library has to keep for the map output: cumulative rainfall, minimum steps.
  const control_passes::ZoneOutputs& zo = control_passes::zone_outputs();
  auto wanted = [&zo](int type) { return zo.type_statistic[static_cast<std::size_t>(type)] > 0; };
  s.cumulative_rainfall = wanted(control_passes::kTypeRfc);
  s.minimum_dt_output = wanted(control_passes::kTypeDt);
  // The control file's replacements of the library's options.
  const commands::ExtrasSettings& x = cs.extras;
  s.dev_params_on = x.velix_parameters_enabled;
  for (int k = 1; k <= commands::kMaxVelixParameters && k <= 64; ++k) {
    const auto q = core::index0(k);
    s.int_param_set[q] = core::at1(x.velix_iparam, k).given;
    s.int_param[q] = core::at1(x.velix_iparam, k).value;
    s.real_param_set[q] = core::at1(x.velix_fparam, k).given;
    s.real_param[q] = core::at1(x.velix_fparam, k).value;
  }
  // The cell whose level the run statistics show.
  s.display_water_level = cs.series_display.display_water_level;
  if (s.display_water_level)
    commands::display_cell(cs.series_display.display_water_level_x, cs.series_display.display_water_level_y,
                           s.display_cell[0], s.display_cell[1]);
  if (x.sgs_depth_interpolation_percentile > 0) s.sgs_percentile = x.sgs_depth_interpolation_percentile;
  s.oblique_method_1 = cs.end_stage.oblique_method_1;
  s.water_density = cs.interface.density_of_water;
  s.wind_wave_depths[0] = cs.interface.wind_wave_shallow_depth_lower;
  s.wind_wave_depths[1] = cs.interface.wind_wave_shallow_depth_upper;
  s.sx_storage_approach = cs.hydraulics.wetting.sx_storage_approach;
}

void gather_materials_and_soils(std::vector<gsc::VelixMaterial>& materials, std::vector<gsc::VelixSoil>& soils) {
  // Materials and soils of the materials and soils files.
  const commands::MaterialsSettings& ms = commands::control_settings().materials;
  for (int q = 0; q < ms.material_count; ++q) {
    const commands::MaterialRecord& r = ms.material_table[static_cast<std::size_t>(q)];
    gsc::VelixMaterial mat;
    mat.id = r.material_id;
    mat.n = r.mannings_n;
    mat.fraction_impervious = r.fraction_impervious;
    mat.ks = r.roughness_height;
    mat.kappa = r.kappa;
    mat.initial_loss = r.initial_loss;
    mat.continuing_loss = r.continuing_loss;
    if (r.has_n_table())
      for (int p = 0; p < r.n_table_points; ++p) {
        mat.curve_depths.push_back(r.n_table_depth[static_cast<std::size_t>(p)]);
        mat.curve_values.push_back(r.n_table_n[static_cast<std::size_t>(p)]);
      }
    materials.push_back(std::move(mat));
  }
  for (int q = 0; q < ms.soil_count; ++q) {
    const commands::SoilRecord& r = ms.soil_table[static_cast<std::size_t>(q)];
    gsc::VelixSoil s;
    s.id = r.id;
    s.method = r.method;
    s.initial_loss = r.initial_loss;
    s.continuing_loss = r.continuing_loss;
    s.suction = r.suction;
    s.conductivity = r.hydraulic_conductivity;
    // The settings report has made the initial moisture the soil's capacity, porosity less
    // initial moisture (as the classic scheme reads it): taking it off the porosity again
    // gave the deficit back as the initial moisture.
    s.moisture_deficit = r.initial_moisture;
    s.max_ponding = r.max_ponding_depth;
    s.horton_initial = r.initial_loss_rate;
    s.horton_final = r.final_loss_rate;
    s.horton_decay = r.exponential_decay;
    s.groundwater_conductivity = r.extra_parameter;
    soils.push_back(s);
  }
}

// The cells' area factors the library is handed (storage reduction where its command or the
// materials gave it); empty without them.
std::span<real> velix_area_factors(int domain) {
  const gc::KgcGrids& k = rs::domain_geometry(domain);
  if (!(gc::kgc_run_state().srf_present || gc::kgc_run_settings().material_srf_given)) return {};
  return span_of(k.srf);
}

void gather_model(int domain, real* a, std::int32_t* ia, logical4* l, double* dd, char* c, gsc::VelixModel& m) {
  gc::kdinit_2d_domain(domain);
  gather_solver_settings(m.settings);
  const rs::Workspace5 w{a, ia, l, dd, c};
  store().w = w, store().domain = domain;
  const gc::Domain2D& dom = gc::domain_2d();
  const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
  gsc::VelixDomain& d = m.domain;
  d.ni = dom.nx;
  d.nj = dom.ny;
  d.i1 = dom.first_row, d.i2 = dom.last_row, d.j1 = dom.first_col, d.j2 = dom.last_col;
  d.dx = dom.cell_a, d.dy = dom.cell_b, d.angle = dom.angle;
  const gc::KgcGrids& k = rs::domain_geometry(domain);
  d.zc = span_of(k.zc), d.zu = span_of(k.zu), d.zv = span_of(k.zv), d.zh = span_of(k.zh);
  d.code = span_of(k.code);
  d.material_cell = span_of(k.mat[0]), d.material_u = span_of(k.mat[1]), d.material_v = span_of(k.mat[2]);
  d.h = velix_start_levels(domain, w);
  d.u = db::real_field(domain, rs::WsField::kU1, w, g);
  d.v = db::real_field(domain, rs::WsField::kV1, w, g);
  d.face_resistance_u = db::real_field(domain, rs::WsField::kFrU, w, g);
  d.face_resistance_v = db::real_field(domain, rs::WsField::kFrV, w, g);
  GatherStore& st = store();
  const std::size_t n = g.cells();
  st.depth = core::ZeroedArray<real>(n);
  st.work_v = core::ZeroedArray<real>(n);
  d.d = st.depth, d.face_work_u = st.depth, d.face_work_v = st.work_v;
  // Width factors and form losses are present where the geometry set any; storage reduction
  // where its command or the materials gave it.
  auto any_set = [](std::span<const real> a, std::span<const real> b) {
    return std::any_of(a.begin(), a.end(), [](real x) { return x != real(0); }) ||
           std::any_of(b.begin(), b.end(), [](real x) { return x != real(0); });
  };
  d.srf = velix_area_factors(domain);
  d.srf_present = !d.srf.empty();
  d.cwf_u = span_of(k.cwf[0]), d.cwf_v = span_of(k.cwf[1]);
  d.cwf_present = any_set(d.cwf_u, d.cwf_v);
  d.flc_u = span_of(k.flc[0]), d.flc_v = span_of(k.flc[1]);
  d.flc_present = any_set(d.flc_u, d.flc_v);
  // Weir factors of the faces, where a geometry command sets or reads them.
  m.settings.spatial_weir_factors = rs::grid_run_state().weir_factors_present;
  d.wrf_u = span_of(k.wrf[0]), d.wrf_v = span_of(k.wrf[1]);
  // A global wind of the external stress file: its stress over every cell goes to the library
  // as the gridded stress of each exchange (velix_send_gridded_inputs), not as a series here.
  d.wind = commands::control_settings().extras.external_stress_file && gridded_inputs::stress_state().global_wind;
  d.wind_kind = d.wind ? 1 : 0;
  d.soils = dom.soils_on;
  d.soil_capacity = span_of(k.soil_values[0]);
  d.soil_id = span_of(k.soil);
  // The domain's plot-output points, and the faces and cells its lines and regions read.
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (domain >= 1 && static_cast<std::size_t>(domain) <= po.size())
    for (const commands::PoEntry& e : po[static_cast<std::size_t>(domain - 1)].entries) {
      const bool cells_line = level_line_of_cells(e) || flow_line_of_cells(e);
      // The fast engine's library samples points alone and reads no rows beyond the table's:
      // a line of cells would report its first cell, and a flow across it nothing.
      if (cells_line && commands::control_settings().solver.gpu_solver)
        refuse_plot_output(e, "ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support PO lines of cells (water "
                              "level or depth lines, or flow lines with \"PO Approach == METHOD A\").");
      if (!cells_line && !library_plot_point(e) && !library_component(e) && !classic_run::po_group_object(e) &&
          e.type != 18 && !wind_entry(e))
        refuse_plot_output(e, "ERROR 2320 - VELIX or GPU Solver does not yet support this plot output type.");
      add_plot_point(d, e);
    }
  gather_reporting_locations(d, domain);
  gather_structure_lines(d, domain);
  gather_control_cells(d, domain);
  // The maxima the library tracks besides the levels.
  for (const control_passes::TrackedMaximum& t : control_passes::zone_outputs().maxima.tracked) d.scalar_maxima.push_back(t.code);
  for (const control_passes::TrackedMaximum& t : control_passes::zone_outputs().maxima.vectors) d.vector_maxima.push_back(t.code);
  // Time output cutoffs: depths, or a hazard's values.
  const commands::MapOutputSettings& mo = commands::control_settings().map_output;
  if (mo.time_output_cutoff) {
    for (int q = 1; q <= mo.time_output_cutoff_count; ++q)
      d.time_cutoffs.push_back(mo.time_output_cutoff_values[static_cast<std::size_t>(q - 1)]);
    d.time_cutoff_kind = mo.time_output_cutoff_kind;
  }
  // Layered flow constrictions (column first, as the library names them) as the start state
  // holds them: the library wants heights above the face and open fractions, not the
  // geometry file's levels and percentages. Variable z shapes as the geometry control file
  // left them.
  for (const b2::LayeredFc& e : started_layered_fc(domain)) {
    gsc::VelixLayeredFc o;
    o.row = e.j, o.column = e.i, o.type = e.type;
    std::copy(std::begin(e.l), std::end(e.l), o.levels);
    std::copy(std::begin(e.b), std::end(e.b), o.blockage);
    std::copy(std::begin(e.f), std::end(e.f), o.losses);
    d.layered_fc.push_back(o);
  }
  for (const gc::VarZRow& r : db::domain_variable_z_rows(domain)) {
    gsc::VelixVariableZ z;
    z.kind = r.type;
    std::copy(r.a.begin(), r.a.end(), z.ints5);
    std::copy(r.b.begin(), r.b.end(), z.ints3);
    // The geometry keeps a timed shape's end time where a triggered one keeps its period.
    const double period = r.a[1] == 0 ? r.c[1] - r.c[0] : r.c[1];
    z.trigger = static_cast<real>(r.c[0]), z.duration = static_cast<real>(period);
    z.recovery_delay = static_cast<real>(r.c[2]), z.recovery_duration = static_cast<real>(r.c[3]);
    z.base = static_cast<real>(r.e[0]), z.change = static_cast<real>(r.e[1]);
    z.shape = r.interpolation;
    d.variable_z.push_back(z);
  }
  // The routes, whose cut-offs the library watches through an evaluation group each.
  const gc::RouteTable& routes = gc::kgc_layer_state().route_table;
  for (int r = 0; r < routes.count(); ++r) {
    const auto rk = static_cast<std::size_t>(r);
    if (rk >= routes.records.size() || rk >= routes.elements.size()) break;
    gsc::VelixRoute route;
    route.cutoff = routes.records[rk][2];
    const int n = std::min<int>(routes.records[rk][0], static_cast<int>(routes.elements[rk].size()));
    for (int k = 0; k < n; ++k) {
      const gc::RouteElement& e = routes.elements[rk][static_cast<std::size_t>(k)];
      route.points.push_back({e.kind, e.i, e.j, static_cast<real>(e.value)});
    }
    d.routes.push_back(std::move(route));
  }
  gather_materials_and_soils(d.materials, d.soil_table);
  // Boundary entries: level boundaries, the refused kinds, sources and pit sinks.
  const std::vector<b2::BcSlots>& all = db::domain_bc_slots();
  QtLines qt_lines;
  if (domain >= 1 && static_cast<std::size_t>(domain) <= all.size()) {
    const b2::BcSlots& slots = all[static_cast<std::size_t>(domain - 1)];
    const std::vector<b2::BcSlot>& ht = slots[b2::kHT];
    for (std::size_t q = 0; q < ht.size(); ++q) {
      d.entries.push_back({1, static_cast<int>(q) + 1, ht[q].i, ht[q].j});
      d.ht.push_back(series_of(ht, q));
    }
    const std::vector<b2::BcSlot>& hq = slots[b2::kHQ];
    const std::vector<b2::HqCells>& cells = rs::auto_hq_cells();
    const b2::HqCells* hc = static_cast<std::size_t>(domain) <= cells.size() ? &cells[static_cast<std::size_t>(domain - 1)] : nullptr;
    for (std::size_t q = 0; q < hq.size(); ++q) {
      d.entries.push_back({3, static_cast<int>(q) + 1, hq[q].i, hq[q].j});
      gsc::VelixSeries s;
      s.slope = hq[q].slope;
      if (hc != nullptr && static_cast<int>(q) < hc->size()) {
        s.n = hc->points[q];
        if (s.slope == 0 && q < hc->table_height.size()) s.slope = hc->table_height[q];
        const std::size_t from = q * static_cast<std::size_t>(hc->capacity);
        for (int p = 0; p < std::max(s.n, 0); ++p) {
          s.x.push_back(hc->flows[from + static_cast<std::size_t>(p)]);
          s.y.push_back(hc->levels[from + static_cast<std::size_t>(p)]);
        }
      } else {
        s.n = 1;  // the automatic form needs only its slope
      }
      d.hq.push_back(std::move(s));
    }
    static constexpr std::pair<b2::BcKind, int> kRefused[] = {
        {b2::kHS, 2}, {b2::kQC, 4}, {b2::kVT, 5}, {b2::kVC, 6}, {b2::kVG, 9}};
    for (const auto& [kind, code] : kRefused)
      for (const b2::BcSlot& s : slots[kind]) d.entries.push_back({code, 1, s.i, s.j});
    for (const b2::BcSlot& s : slots[b2::kHX])
      if (s.link_kind == 2) d.entries.push_back({gsc::kBcLink2d, 1, s.i, s.j});
    qt_lines = gather_qt_lines(slots);
    // A later cell of a source line shares its first cell's table (rows -m): the library
    // takes each cell's source as a hydrograph of its own, so the cell gets slot m's points.
    const std::vector<b2::BcSlot>& src = slots[b2::kST];
    for (std::size_t q = 0; q < src.size(); ++q) {
      d.entries.push_back({8, static_cast<int>(q) + 1, src[q].i, src[q].j});
      const int rows = src[q].table.rows;
      const bool shares = rows < 0 && static_cast<std::size_t>(-rows) <= src.size();
      d.sources.push_back(series_of(src, shares ? static_cast<std::size_t>(-rows - 1) : q));
    }
    const std::vector<b2::BcSlot>& sh = slots[b2::kSH];
    for (std::size_t q = 0; q < sh.size(); ++q) {
      // An SC line to a 1D node leaves (node, -1): a source off the grid, so the library
      // delivers the drain's water nowhere and the exchanges hand its volume to the node.
      d.entries.push_back({10, static_cast<int>(q) + 1, sh[q].i, sh[q].j});
      gsc::VelixSeries s = series_of(sh, q);
      if (sh[q].sd) s.n = -s.n;
      s.source_i = sh[q].node1;
      s.source_j = sh[q].node2;
      d.sh.push_back(std::move(s));
    }
  }
  const std::vector<b2::SaRegionTable>& regions = b2::sa_region_store().per_domain;
  if (domain >= 1 && static_cast<std::size_t>(domain) <= regions.size()) {
    const b2::SaRegionTable& r = regions[static_cast<std::size_t>(domain - 1)];
    for (int q = 0; q < r.regions(); ++q) {
      gsc::VelixRegion region;
      const auto k2 = static_cast<std::size_t>(q);
      const int cnt = r.cell_list_length(q + 1);
      if (cnt > 0) {
        region.i.assign(r.t.cell_i[k2].begin(), r.t.cell_i[k2].begin() + cnt);
        region.j.assign(r.t.cell_j[k2].begin(), r.t.cell_j[k2].begin() + cnt);
      }
      // A rainfall region's cells take their share through the weight grid of its gauge slot.
      if (k2 < r.t.gauge_slot.size()) region.weight_layer = std::max(r.t.gauge_slot[k2], 0);
      // A source area started by a trigger watches the plot-output location of its label.
      const int po_index = k2 < r.po_index.size() ? r.po_index[k2] : 0;
      if (po_index >= 1 && k2 < r.t.triggers.size()) gather_trigger(d, domain, po_index, r.t.triggers[k2], region);
      d.regions.push_back(std::move(region));
    }
    for (int slot = 1; slot <= r.t.n_gauge_slots; ++slot) {
      const std::span<const real> w = r.weight_grid(slot, d.ni, d.nj);
      if (w.empty()) break;
      d.rf_weights.emplace_back(w.begin(), w.end());
    }
    if (!r.stream_order.empty() && r.nx == d.ni && r.ny == d.nj) {
      d.stream = r.streamlines;
      st.zero_ints.assign(r.stream_order.begin(), r.stream_order.end());
      d.stream_order = st.zero_ints;
    }
  }
  // Each QT line's cells follow the source and rainfall regions, its table the sources.
  for (auto& [flow, cells] : qt_lines) {
    d.sources.push_back(std::move(flow));
    d.regions.push_back(std::move(cells));
    d.entries.push_back({gsc::kBcQtLine, static_cast<int>(d.sources.size()), 0, static_cast<int>(d.regions.size())});
  }
}

namespace {

// The workspace fields that set-up wrote for the hand-over or for the classic scheme's start
// state and that nothing reads once the library holds the model: the bed as read, the
// friction grids, the faces' width factors and the active-cell flags. The bed, codes and
// materials stay (the pulls and outputs read them), and so do the levels, velocities and
// wet flags the outputs are assembled in. The start levels stay where the 1D network's first
// step reads them, and the area factors where the tracer's mass is taken at each output.
void release_handed_over_fields(const gsc::VelixModel& m) {
  const GatherStore& st = store();
  if (st.domain <= 0) return;
  const commands::ControlSettings& cs = commands::control_settings();
  std::vector<rs::WsField> fields = {rs::WsField::kZCAsRead, rs::WsField::kFric, rs::WsField::kCnM,
                                     rs::WsField::kCwfU,     rs::WsField::kCwfV, rs::WsField::kCact};
  if (!rs::one_d_active() && !m.settings.linked_1d) fields.push_back(rs::WsField::kIWL);
  if (!cs.modules.ad_active) fields.push_back(rs::WsField::kSRF);
  for (rs::WsField f : fields) rs::release_workspace_field(st.domain, f, st.w);
  // The grids the geometry keeps outside the workspace in this run: the library holds its own
  // copies of the weir factors and form losses; the flow-constriction openings and the legacy
  // wave and wind grids are the classic scheme's; the soils' grids are read again only by the
  // map output of a domain with infiltration.
  std::vector<rs::WsField> own = {rs::WsField::kWrFU,    rs::WsField::kWrFV,    rs::WsField::kFlcU,
                                  rs::WsField::kFlcV,    rs::WsField::kFcOpenU, rs::WsField::kFcOpenV,
                                  rs::WsField::kLegacy1, rs::WsField::kLegacy2, rs::WsField::kLegacy3,
                                  rs::WsField::kLegacy4, rs::WsField::kLegacy5, rs::WsField::kLegacy6};
  const std::vector<gc::Domain2D>& domains = gc::domains_2d().list;
  const bool soils = static_cast<std::size_t>(st.domain) <= domains.size() &&
                     domains[static_cast<std::size_t>(st.domain - 1)].soils_on;
  if (!soils) own.insert(own.end(), {rs::WsField::kSoil, rs::WsField::kSoilValues});
  for (rs::WsField f : own) rs::release_own_grid(st.domain, f);
}

}  // namespace

void store_velix_results(const gsc::VelixModel& m, real* a) {
  if (a != nullptr) a[14] = m.carried_timestep;
  keep_velix_link_order(m);
  store().n_groups = m.domain.n_groups;
  store().route_groups.clear();
  for (const gsc::VelixRoute& r : m.domain.routes) store().route_groups.push_back(r.group);
  for (VelixRlLink& k : store().rl_links)
    k.group = k.group >= 1 && static_cast<std::size_t>(k.group) <= m.domain.rl_groups.size()
                  ? core::at1(m.domain.rl_groups, k.group)
                  : 0;
  store().level_cells = m.domain.level_cells;
  store().structures = m.domain.structures;
  store().tracer_mass[0] = m.settings.ad_mass_output[0];
  store().tracer_mass[1] = m.settings.ad_mass_output[1];
  // The library keeps its own copies of the start depths, the faces' roughness layers and the
  // cells' stream order: the grids they were assembled in are not read again.
  for (core::ZeroedArray<real>* g : {&store().depth, &store().work_v}) *g = core::ZeroedArray<real>();
  core::release_storage(store().zero_ints);
  release_handed_over_fields(m);
}

void velix_tracer_mass_outputs(bool& total, bool& per_cell) {
  total = store().tracer_mass[0];
  per_cell = store().tracer_mass[1];
}

std::span<const gsc::VelixLevelCell> velix_level_cells() { return store().level_cells; }

void reset_velix_gather() { store().reset(); }

int velix_evaluation_groups() { return store().n_groups; }
std::span<const int> velix_route_groups() { return store().route_groups; }
std::span<const VelixRlLink> velix_rl_links() { return store().rl_links; }
std::span<const gsc::VelixStructureRecord> velix_structure_records() { return store().structures; }

std::span<real> velix_start_levels(int domain, const rs::Workspace5& w) {
  // The initial levels stand in the geometry's level grid, as the start state set them.
  const gc::KgcGrids& k = rs::domain_geometry(domain);
  if (k.iwl.data != nullptr) return span_of(k.iwl);
  return db::real_field(domain, rs::WsField::kH1, w, classic_solver::SolverGrid::of(gc::domain_2d()));
}

}  // namespace kivran::grid_solver_run
