#include "stages/gauge_triggers.h"

#include <algorithm>
#include <vector>

#include "cell_selection/end_of_run_layers.h"
#include "classic_solver/grid_helpers.h"
#include "commands/pass2.h"
#include "control_passes/run_logs.h"
#include "geometry_control/kgc_layer_state.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/reporting_locations.h"
#include "network_reader/network_tables.h"
#include "classic_run/classic_run.h"
#include "stages/end_of_run.h"

namespace kivran::stages {

namespace {

namespace cs = kivran::classic_solver;
namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;

// The plot-output type of a gauge-level location.
constexpr int kGaugeLevelType = 11;

struct GaugeTriggers {
  cs::TriggerRecords records;
  std::vector<std::vector<cs::TriggerLineItem>> lines;  // per domain
  std::vector<std::string> names;                     // the columns of the output layer
  std::vector<bool> use_zc;
  std::vector<double> x, y;
  std::vector<real> reporting;  // the reporting locations' values of the step
};

GaugeTriggers& gauges() {
  static GaugeTriggers g;
  return g;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_gauge_triggers);

}  // namespace

void reset_gauge_triggers() { gauges() = GaugeTriggers{}; }

void start_gauge_triggers() {
  reset_gauge_triggers();
  GaugeTriggers& g = gauges();
  const geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  const int n = std::clamp(ls.gauge_count, 0, static_cast<int>(ls.gauge_records.size()));
  for (int k = 0; k < n; ++k) {
    const gis_objects::GaugeRecord& r = ls.gauge_records[static_cast<std::size_t>(k)];
    g.records.triggers.push_back({r.domain, r.i, r.j, true, true, r.value, real(0)});
    g.use_zc.push_back(r.value_from_grid);
    g.x.push_back(static_cast<double>(r.x));
    g.y.push_back(static_cast<double>(r.y));
  }
  // Each domain's gauge-level lines; the layer's columns are named after the first domain's
  // (the rows of the gauges of every domain are as long as the longest list).
  const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
  for (std::size_t d = 0; d < tables.size(); ++d) {
    std::vector<cs::TriggerLineItem>& lines = g.lines.emplace_back();
    for (const commands::PoEntry& e : tables[d].entries) {
      if (e.type != kGaugeLevelType) continue;
      lines.push_back({e.i1, e.j1, e.i2, e.j2, e.type});
      if (d == 0) g.names.push_back(e.name);
    }
    g.records.values_per_row = std::max(g.records.values_per_row, static_cast<int>(lines.size()));
  }
  g.names.resize(static_cast<std::size_t>(g.records.values_per_row), "X");
  // Then the level of each reporting point and the flow of each reporting line.
  const nr::ReportingLocations& rl = nr::reporting_locations();
  for (std::size_t kind = 0; kind < 2; ++kind)
    for (const nr::RlRecord& r : rl.tables[kind]) g.names.push_back(r.rl_name);
  g.records.values_per_row = static_cast<int>(g.names.size());
  g.records.rows.assign(g.records.triggers.size() * static_cast<std::size_t>(g.records.values_per_row), real(-99999));
  run_state::end_of_run_settings().gauge_levels = n > 0;
}

void record_gauge_triggers(int domain, double t_hours) {
  GaugeTriggers& g = gauges();
  if (g.records.triggers.empty()) return;
  std::vector<cs::ClassicDomain<real>>& domains = classic_run::current_run().domains;
  if (domain < 1 || static_cast<std::size_t>(domain) > domains.size()) return;
  const cs::ClassicDomain<real>& d = domains[static_cast<std::size_t>(domain - 1)];
  const auto k = static_cast<std::size_t>(domain - 1);
  const std::span<const cs::TriggerLineItem> lines =
      k < g.lines.size() ? std::span<const cs::TriggerLineItem>(g.lines[k]) : std::span<const cs::TriggerLineItem>();
  // The reporting points' and lines' values as the 1D step last left them.
  const nh::RlRunState& rl = nh::rl_run_state();
  g.reporting.clear();
  for (std::size_t kind = 0; kind < 2; ++kind)
    for (const double v : rl.current[kind]) g.reporting.push_back(static_cast<real>(v));
  cs::record_trigger_snapshot(domain, d.f.h2, d.f.dc, d.f.cwet, d.g, static_cast<real>(t_hours), g.records, lines,
                              g.reporting, static_cast<int>(domains.size()));
}

void write_gauge_trigger_layer(const std::string& layer_name) {
  const GaugeTriggers& g = gauges();
  std::vector<cell_selection::GaugeOutput> out;
  for (std::size_t k = 0; k < g.records.triggers.size(); ++k) {
    const cs::LevelTrigger& t = g.records.triggers[k];
    // A gauge that never fired shows no time.
    out.push_back({true, g.use_zc[k], static_cast<double>(t.level), t.armed ? -99999.0 : static_cast<double>(t.time),
                   g.x[k], g.y[k]});
  }
  const std::vector<double> values(g.records.rows.begin(), g.records.rows.end());
  cell_selection::write_trigger_level_layer(layer_name, control_passes::run_logs().log_unit, out, values, g.names);
}

}  // namespace kivran::stages
