#include "network_setup/bc_checks_install.h"

#include <algorithm>

#include "boundary_database/bc_1d_reader.h"
#include "boundary_database/bc_1d_tables.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/run_options.h"
#include "gis/gis_close.h"
#include "gis_objects/check_settings.h"
#include "network_reader/bc_checks_1d.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"

namespace kivran::network_setup {

namespace nr = network_reader;

namespace {
std::span<const std::int32_t> used(const std::vector<std::int32_t>& v, int n) {
  return std::span<const std::int32_t>(v).first(static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(v.size()))));
}
}  // namespace

void check_network_bcs(bool& error) {
  boundary_database::Bc1dTables& t = boundary_database::network_bc_tables();
  const nr::Network1d& net = nr::network_1d();
  t.node_bc_slots.assign(t.node_kind.size() * nr::kBcSlotsPerNode, 0);
  nr::BcCheckLists l;
  l.node_flag = t.node_kind;
  const boundary_database::Bc1dCounts& c = t.used;
  l.lists = {used(t.hs_node, c.hs), used(t.ht.node, c.ht), used(t.hq.node, c.hq), used(t.hx_node, c.hx),
             used(t.qs_node, c.qs), used(t.qt.node, c.qt), used(t.qh.node, c.qh), used(t.qx_node, c.qx)};
  l.slots = t.node_bc_slots;
  l.extra = t.qt_slots;
  l.extra_row = t.slots_per_node;
  nr::check_1d_boundaries(net, l, nr::one_d_settings().log_unit, error);
}

void read_network_bcs() {
  namespace bd = boundary_database;
  const nr::Network1d& net = nr::network_1d();
  const nr::OneDSettings& one_d = nr::one_d_settings();
  const nr::BcSizing& sized = nr::bc_sizing();
  bd::Bc1dNodes nodes;
  for (std::int32_t n = 1; n <= net.total_node_count; ++n) {
    const nr::Node1d& node = core::at1(net.nodes, n);
    nodes.id.push_back(node.id);
    nodes.x.push_back(node.x);
    nodes.y.push_back(node.y);
  }
  // HX and QX nodes come from the 2D links, so only the kinds stage 1 counted are sized.
  bd::Bc1dCounts counts;
  counts.hs = sized.hs;
  counts.ht = sized.ht;
  counts.hq = sized.hq;
  counts.qs = sized.qs;
  counts.qt = sized.qt;
  counts.qh = sized.qh;
  counts.max_ht = sized.ht_max;
  counts.max_hq = sized.hq_max;
  counts.max_qt = sized.qt_max;
  counts.max_qh = sized.qh_max;
  bd::Bc1dTables& tables = bd::network_bc_tables();
  tables.allocate(counts, nodes.count(), nr::kBcSlotsPerNode, counts.qt);

  bd::Bc1dReaderSettings s;
  s.main_control_file = one_d.main_control_file;
  s.main_is_1d_control = one_d.one_d_only;
  s.control_folder = one_d.current_folder;
  const core::RunOptions& run = core::run_options();
  for (std::size_t k = 0; k < static_cast<std::size_t>(core::kMaxNamedSlots); ++k) {
    s.slot_names[k] = run.scenario_names[k];
    s.slot_active[k] = run.scenario_given[k];
    s.slot_names[k + core::kMaxNamedSlots] = run.event_names[k];
    s.slot_active[k + core::kMaxNamedSlots] = run.event_given[k];
  }
  for (std::size_t k = 0; k < s.definition_names.size() && k < one_d.definition_names.size(); ++k) {
    s.definition_names[k] = one_d.definition_names[k];
    s.definition_active[k] = one_d.definition_in_use[k];
  }
  s.snap_tolerance = one_d.snap_tolerance;
  s.ignored_objects_are_errors = one_d.unsupported_object_error;
  s.auto_iwl = nr::one_d_switches().auto_iwl;
  s.auto_connection_sizing = true;
  s.event_source_given = one_d.bc_event_source_used;
  s.gis_extension = one_d.gis_extension;
  s.log_unit = one_d.log_unit;
  // The run's start feeds the automatic initial levels; the check layer and the tables' check
  // file follow the run's check files.
  s.start_hours = static_cast<double>(commands::control_settings().times.start_time);
  const nr::JoldaOptions& o = nr::jolda_options();
  s.check_layer_wanted = o.check_files_on && gis_objects::check_file_wanted("<1D_BC>", 0);
  s.check_prefix = o.check_prefix;
  s.check_unit = one_d.bc_tables_check_unit;
  // "BC Zero Flow" adds a zero flow before a flow series' first time and after its last.
  const commands::BoundaryEventSettings& events = commands::control_settings().bc_events;
  s.zero_before = events.bc_zero_flow_start;
  s.zero_after = events.bc_zero_flow_end;
  s.work_capacity = std::max({counts.max_ht, counts.max_hq, counts.max_qt, counts.max_qh, 2});
  bd::read_1d_bcs(s, tables, nodes);
  // The reader leaves its check layer open for its caller; nothing writes to it after the
  // boundaries are read, so it is closed here rather than by the end-of-run sweep, which
  // would report it as left open.
  if (s.check_layer_id > 0) gis::gisCloseLayer(s.check_layer_id);
}

}  // namespace kivran::network_setup
