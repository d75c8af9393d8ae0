#include "grid_solver_run/velix_structures.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "commands/control_settings.h"

#include "grid_solver_coupling/evaluation_groups.h"
#include "kivran/module_reset.h"
#include "network_reader/structure_flow_entries.h"
#include "classic_run/plot_output_run.h"
#include "run_outputs/workspace_outputs.h"
#include "run_outputs/structure_links.h"
#include "grid_solver_run/velix_gather.h"
#include "run_state/workspace_refs.h"
#include "run_state/run_flags.h"

namespace kivran::grid_solver_run {

namespace gsc = kivran::grid_solver_coupling;
namespace nr = kivran::network_reader;

namespace {

constexpr int kDomain = 1;

// The records' accumulators, made from the groups at the first update, and the next
// plot-output time (h) at which the structure maxima and flow series take them, and the one
// reached but not yet recorded.
struct StructureRun {
  std::vector<gsc::StructureGroup> groups;
  double next_po_h = -1.0, pending_po_h = -1.0;
};
StructureRun& run() {
  static StructureRun r;
  return r;
}
std::vector<gsc::StructureGroup>& groups() { return run().groups; }
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { reset_velix_structures(); });

// Group numbers of a record: its flow, the flow below the structure, its flow area and the
// area below; the value that the maximum follows is the whole flow.
gsc::StructureGroup group_of(const gsc::VelixStructureRecord& r) {
  gsc::StructureGroup g;
  g.i_total_a = r.groups[0];
  g.i_part_a = r.groups[3];
  g.i_total_b = r.groups[4];
  g.i_part_b = r.groups[5];
  g.i_value = r.groups[0];
  return g;
}

real group_value(const std::vector<real>& values, int group, real otherwise) {
  return group >= 1 && static_cast<std::size_t>(group) <= values.size() ? core::at1(values, group) : otherwise;
}

}  // namespace

void reset_velix_structures() { run() = StructureRun{}; }

void update_velix_structures(const std::vector<real>& values, double solver_time_s) {
  const std::span<const gsc::VelixStructureRecord> records = velix_structure_records();
  classic_run::PlotOutputRun& po = classic_run::plot_output_run();
  if (po.domains.empty()) return;
  std::vector<gsc::StructureGroup>& g = groups();
  if (g.size() != records.size()) {
    g.clear();
    for (const gsc::VelixStructureRecord& r : records) g.push_back(group_of(r));
  }
  gsc::update_structure_groups(g, values, solver_time_s);
  std::vector<classic_run::PoStructure>& structures = po.domains[static_cast<std::size_t>(kDomain - 1)].structures;
  const std::vector<nr::StructureFlowEntry>& entries = nr::structure_flow_entries().entries;
  for (std::size_t k = 0; k < records.size() && k < structures.size(); ++k) {
    classic_run::PoStructure& st = structures[k];
    const gsc::VelixStructureRecord& r = records[k];
    if (r.groups[0] < 1) continue;
    // The 2D part of the line's flow, with the flows of the network's groups it crosses as
    // the 1D step last totalled them.
    double through = g[k].acc[0], outside = g[k].acc[1], a_through = g[k].acc[2], a_outside = g[k].acc[3];
    const std::int32_t e = run_state::one_d_active() ? run_outputs::qs_record_number(kDomain, static_cast<std::int32_t>(k + 1)) : 0;
    if (e >= 1 && static_cast<std::size_t>(e) <= entries.size()) {
      const nr::StructureFlowEntry& x = entries[static_cast<std::size_t>(e - 1)];
      through += x.flow_1, outside += x.flow_2, a_through += x.area_1, a_outside += x.area_2;
    }
    st.flow_through = static_cast<real>(through);
    st.flow_outside = static_cast<real>(outside);
    st.area_through = static_cast<real>(a_through);
    st.area_outside = static_cast<real>(a_outside);
    st.us_level = group_value(values, r.groups[1], st.us_level);
    st.ds_level = group_value(values, r.groups[2], st.ds_level);
  }
  // A plot-output time that an exchange reached is recorded at the exchange after it, once
  // the network's step has written its own record of that time (a step late, as it smooths).
  flush_velix_structures();
  const commands::ControlSettings& c = commands::control_settings();
  const double interval_h = static_cast<double>(c.output_timing.time_series_output_interval) / 3600.0;
  const double t_h = solver_time_s / 3600.0;
  StructureRun& sr = run();
  if (sr.next_po_h < 0.0)
    sr.next_po_h = std::max(static_cast<double>(c.times.start_time), static_cast<double>(c.times.time_series_output_start));
  if (interval_h <= 0.0 || t_h < sr.next_po_h - 1e-6) return;
  sr.pending_po_h = sr.next_po_h;
  while (sr.next_po_h <= t_h + 1e-6) sr.next_po_h += interval_h;
}

void flush_velix_structures() {
  StructureRun& sr = run();
  if (sr.pending_po_h < 0.0) return;
  run_outputs::track_structure_maxima(sr.pending_po_h, true);
  sr.pending_po_h = -1.0;
}

}  // namespace kivran::grid_solver_run
