#include "run_outputs/ortis_groups.h"

#include <algorithm>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "geometry_control/kgc_layer_state.h"
#include "grid_solver_coupling/evaluation_groups.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "network_reader/structure_flow_entries.h"
#include "quadtree_coupling/ortis_coupling_exchange.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_coupling/qt_groups.h"
#include "run_outputs/workspace_outputs.h"
#include "run_state/run_flags.h"
#include "run_outputs/structure_links.h"
#include "time_step/route_cutoffs.h"

namespace kivran::run_outputs {

namespace qc = quadtree_coupling;
namespace gsc = grid_solver_coupling;

namespace {

// The groups' tables as sent, each structure line's accumulators and levels, and the next
// plot-output time (h) at which the structure maxima take them.
struct QtGroupRun {
  qc::QtGroupTables tables;
  std::vector<gsc::StructureGroup> accumulators;
  std::vector<QtStructureValues> values;
  double next_po_h = -1.0;
  double last_route_h = -1.0;  // the time of the last exchange the routes saw (h)
};
QtGroupRun& run() {
  static QtGroupRun r;
  return r;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { run() = QtGroupRun{}; });

// The type slot (1-based) of `object` that holds its upstream (12, 60) or downstream (13, 61)
// levels; -1 for none.
int level_slot(int object, bool upstream) {
  const std::vector<cell_selection::QtPoObject>& objects = cell_selection::qt_model().po_objects;
  if (object < 1 || static_cast<std::size_t>(object) > objects.size()) return -1;
  const std::vector<int>& types = core::at1(objects, object).types;
  for (std::size_t k = 0; k < types.size(); ++k)
    if (upstream ? (types[k] == 12 || types[k] == 60) : (types[k] == 13 || types[k] == 61))
      return static_cast<int>(k) + 1;
  return -1;
}

double group_value(const std::vector<real>& values, int group, double otherwise) {
  return group >= 1 && static_cast<std::size_t>(group) <= values.size() ? static_cast<double>(core::at1(values, group))
                                                                         : otherwise;
}

}  // namespace

void send_quadtree_evaluation_groups(int log_unit) {
  QtGroupRun& r = run();
  r = QtGroupRun{};
  qc::QtGroupTables& t = r.tables;
  const network_reader::ReportingLocations& rl = network_reader::reporting_locations();
  t.rl_points.assign(rl.tables[0].size(), 0);
  t.rl_lines.assign(rl.tables[1].size(), 0);
  t.rl_regions.assign(rl.tables[2].size(), 0);
  // The structure-flow table's first records are the mesh's QS lines, each with the level
  // objects of its name.
  const StructureFlowTable& table = structure_flow_table();
  for (std::int32_t g = 0; g < table.qs_count && static_cast<std::size_t>(g) < table.records.size(); ++g) {
    const time_step::StructureGroupRecord& rec = table.records[static_cast<std::size_t>(g)];
    qc::QtStructureGroups& s = t.structures.emplace_back();
    s.upstream_object = rec.hu_item;
    s.upstream_slot = level_slot(rec.hu_item, true);
    s.downstream_object = rec.hd_item;
    s.downstream_slot = level_slot(rec.hd_item, false);
  }
  // Each route's elements on their levels, watched for the largest value of its cut-off type.
  const geometry_control::RouteTable& routes = geometry_control::kgc_layer_state().route_table;
  for (int k = 0; k < routes.count(); ++k) {
    const auto rk = static_cast<std::size_t>(k);
    if (rk >= routes.records.size() || rk >= routes.elements.size()) break;
    qc::QtRoute& route = t.routes.emplace_back();
    route.cutoff_type = routes.records[rk][2];
    const int n = std::min<int>(routes.records[rk][0], static_cast<int>(routes.elements[rk].size()));
    for (int v = 0; v < n; ++v) {
      const geometry_control::RouteElement& e = routes.elements[rk][static_cast<std::size_t>(v)];
      route.elements.push_back({e.i, e.j, e.level, e.kind, e.value});
    }
  }
  qc::AddEvaluationGroup add = qc::ortis_run_library().add_evaluation_group;
  core::need(add, "The quadtree library's evaluation groups are");
  qc::ortis_evaluation_group_count() = qc::send_qt_evaluation_groups(log_unit, t, add);
  // The accumulators read a structure's flow, the flow within its layers, the flow area and
  // the area within the layers: below the deck is within the layers.
  for (const qc::QtStructureGroups& s : t.structures) {
    gsc::StructureGroup& a = r.accumulators.emplace_back();
    a.i_total_a = s.flow;
    a.i_part_a = s.layered_flow;
    a.i_total_b = s.flow_area;
    a.i_part_b = s.layered_flow_area;
    a.i_value = s.flow;
  }
  r.values.assign(t.structures.size(), QtStructureValues{});
}

bool quadtree_structure_values(int k, QtStructureValues& v) {
  const QtGroupRun& r = run();
  if (k < 1 || static_cast<std::size_t>(k) > r.values.size() || core::at1(r.tables.structures, k).flow < 1) return false;
  v = core::at1(r.values, k);
  return true;
}

namespace {

// The routes' cut-offs after an exchange: the largest value over each route's group against
// each of its cut-off values; the first cut takes the place of the element that held the
// largest value (the group's index counts the route's cells and faces in order) on its own
// level, and every cut adds the time since the last exchange.
void update_route_cutoffs(QtGroupRun& r, const std::vector<real>& values, const std::vector<int>& ints, double h) {
  geometry_control::RouteTable& routes = geometry_control::kgc_layer_state().route_table;
  if (r.last_route_h < 0.0) r.last_route_h = static_cast<double>(commands::control_settings().times.start_time);
  const cell_selection::QtModel& q = cell_selection::qt_model();
  for (std::size_t k = 0; k < r.tables.routes.size() && k < routes.cut_offs.size() && k < routes.elements.size(); ++k) {
    const int g = r.tables.routes[k].group;
    if (g < 1 || static_cast<std::size_t>(g) > values.size() || static_cast<std::size_t>(g) > ints.size()) continue;
    const real v = core::at1(values, g);
    const geometry_control::RouteElement* where = nullptr;
    int seen = 0;
    for (const geometry_control::RouteElement& e : routes.elements[k])
      if (e.kind >= time_step::kRouteCell && e.kind <= time_step::kRouteVFace && ++seen == core::at1(ints, g)) {
        where = &e;
        break;
      }
    if (where == nullptr || where->level < 1 || static_cast<std::size_t>(where->level) > q.levels.size()) continue;
    const cell_selection::QtLevel& l = q.level(where->level);
    time_step::RouteSettings s;
    s.x0 = l.x0, s.y0 = l.y0, s.a = l.r, s.b = l.s;
    std::vector<geometry_control::RouteCutOffRecord>& cuts = routes.cut_offs[k];
    const int m = std::min<int>(routes.records[k][1], static_cast<int>(cuts.size()));
    for (int c = 0; c < m; ++c)
      if (v > static_cast<real>(cuts[static_cast<std::size_t>(c)].value))
        time_step::record_route_cut(cuts[static_cast<std::size_t>(c)], *where, s, h, 3600.0 * (h - r.last_route_h));
  }
  r.last_route_h = h;
}

}  // namespace

void update_quadtree_groups(const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s) {
  QtGroupRun& r = run();
  update_route_cutoffs(r, values, ints, solver_time_s / 3600.0);
  gsc::update_structure_groups(r.accumulators, values, solver_time_s);
  const std::vector<network_reader::StructureFlowEntry>& entries = network_reader::structure_flow_entries().entries;
  for (std::size_t k = 0; k < r.accumulators.size(); ++k) {
    const qc::QtStructureGroups& s = r.tables.structures[k];
    const gsc::StructureGroup& a = r.accumulators[k];
    QtStructureValues& v = r.values[k];
    v.below = a.acc[0], v.above = a.acc[1], v.area_below = a.acc[2], v.area_above = a.acc[3];
    // The network's groups the line crosses, as the 1D step last totalled them.
    if (run_state::one_d_active() && k < entries.size()) {
      const network_reader::StructureFlowEntry& x = entries[k];
      v.below += x.flow_1, v.above += x.flow_2, v.area_below += x.area_1, v.area_above += x.area_2;
    }
    v.upstream = group_value(values, s.upstream, v.upstream);
    v.downstream = group_value(values, s.downstream, v.downstream);
  }
  // The maxima are those of the plot-output times an exchange reached.
  const commands::ControlSettings& c = commands::control_settings();
  const double interval_h = static_cast<double>(c.output_timing.time_series_output_interval) / 3600.0;
  const double t_h = solver_time_s / 3600.0;
  if (r.next_po_h < 0.0)
    r.next_po_h = std::max(static_cast<double>(c.times.start_time), static_cast<double>(c.times.time_series_output_start));
  if (interval_h <= 0.0 || t_h < r.next_po_h - 1e-6) return;
  track_structure_maxima(r.next_po_h, false);
  while (r.next_po_h <= t_h + 1e-6) r.next_po_h += interval_h;
}

}  // namespace kivran::run_outputs
