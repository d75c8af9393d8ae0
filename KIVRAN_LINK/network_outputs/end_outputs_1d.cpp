#include "network_outputs/end_outputs_1d.h"

#include <algorithm>
#include <string>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "network_outputs/csv_1d_cells.h"
#include "network_outputs/mm_layers.h"
#include "network_reader/network_tables.h"
#include "core/not_available.h"
#include "network_reader/results_1d.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;

namespace {
EndOutputs1dHooks own_hooks() {
  EndOutputs1dHooks h;
  h.write_1d_mm_layers = &write_1d_mm_layers;
  return h;
}

EndOutputs1dHooks g_hooks = own_hooks();
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_hooks.reset(); });

std::string text_of(double v, int decimals) {
  return std::string(core::trim(core::real_to_text_decimals_2(v, decimals)));
}
}  // namespace

EndOutputs1dHooks& end_outputs_1d_hooks() { return g_hooks; }
void EndOutputs1dHooks::reset() { *this = own_hooks(); }

void write_1d_mb_csv(int& unit, const Csv1dSettings& settings) {
  const nr::Results1d& r = nr::results_1d();
  nr::OutputFileNames& names = nr::output_file_names();
  nr::Network1d& net = nr::network_1d();
  // One column per output node; a file without a column would hold nothing: none is written.
  const std::int32_t columns = r.n_output_nodes;
  if (columns < 1) return;
  const std::string name = std::string(core::trim_right(names.prefix_1d)) + "_1d_MB.csv";
  names.csv_name = name;
  core::open_unit(unit, "O ", name, 0);
  const double divisor = time_unit_divisor(settings.csv_time_unit);
  auto node = [&](std::int32_t k) { return core::at1(r.node_output_order, k); };
  auto id = [&](std::int32_t j) { return quoted(core::trim_right(net.node(j).id)); };
  auto put = [&](const std::string& line) { core::write_unit_line(unit, line); };
  for_each_block(columns, settings.column_limit, [&](std::int32_t first, std::int32_t last, bool later) {
    if (later) put("");
    std::string l2 =
        quoted(core::trim_right(std::string(core::trim_right(net.node(node(first)).id)) + " to " +
                                std::string(core::trim_right(net.node(node(last)).id)))) +
        "," + quoted("Node:");
    std::string l3 = quoted(core::trim_right(names.control_file_1d)) + "," + quoted("Cum %ME");
    std::string l4 = quoted("") + "," + quoted("Cum VE");
    std::string l5 = quoted("") + "," + quoted("Cum VQ");
    std::string l6 = quoted(core::trim_right(name)) + "," + quoted("Time");
    for (std::int32_t k = first; k <= last; ++k) {
      const std::int32_t j = node(k);
      const double ve = core::at1(r.cum_volume_error, j);
      const double vq = core::at1(r.cum_volume_flow, j);
      l2 += "," + id(j);
      l3 += "," + quoted(core::trim_right(text_of(100.0 * ve / std::max(vq, 0.001), 1)));
      l4 += "," + quoted(core::trim_right(text_of(ve, 3)));
      l5 += "," + quoted(core::trim_right(text_of(vq, 3)));
      l6 += "," + id(j);
    }
    for (const std::string* l : {&l2, &l3, &l4, &l5, &l6}) put(*l);
    for (std::int32_t i = 1; i <= r.n_records; ++i) {
      const double t =
          (static_cast<double>(r.first_record_time) + (i - 1) * static_cast<double>(r.record_interval)) / divisor;
      std::string line = record_cells(i, t);
      for (std::int32_t k = first; k <= last; ++k)
        line += "," + core::edit_f(nr::series_value(r.mb_error_series, r.n_nodes, i, node(k)), 9, 1);
      put(line);
    }
  });
  core::close_unit(unit);
}

bool write_1d_end_outputs(EndOutputs1dCall& call) {
  const int log = call.log_unit;
  core::console_line();
  core::console_line("Writing 1D GIS output files...");
  core::write_unit_line(log, "");
  core::write_unit_line(log, "Writing 1D GIS output files...");
  core::need(g_hooks.write_1d_mm_layers, "The 1D maximum and minimum layers are")(log);

  core::console_line("Writing 1D .csv output files...");
  const nr::Results1d& r = nr::results_1d();
  const bool structure_maxima =
      wrcsvf(call.horizontal_unit, r.n_records, call.integral_flow_output, true, call.settings);

  core::console_line("Writing 1D_MB.csv file...");
  int mb_unit = 0;  // its own unit: the horizontal file stays open
  write_1d_mb_csv(mb_unit, call.settings);

  if (call.text_results) {
    core::console_line("Writing 1D results to .jof file...");
    core::need(g_hooks.write_1d_result_tables, "The 1D text result tables are")(call.jof_unit,
                                                                                call.integral_flow_output);
  }

  const nr::OutputFileNames& names = nr::output_file_names();
  core::write_unit_line(log, "JOLDA Input from file . " + std::string(core::trim_right(names.control_file_1d)));
  core::write_unit_line(log, "JOLDA Text output ..... " + std::string(core::trim_right(names.jof_name)));
  core::write_unit_line(log, "JOLDA CSV output ...... " + std::string(core::trim_right(names.csv_name)));

  core::close_unit(call.control_unit);
  core::close_unit(call.jof_unit);
  if (call.settings.horizontal) core::close_unit(call.horizontal_unit);
  if (call.mass_balance_output && call.mb1d_unit > 0) core::close_unit(call.mb1d_unit);
  return structure_maxima;
}

}  // namespace kivran::network_outputs
