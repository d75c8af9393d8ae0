#include "map_output/structure_maxima.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::map_output {
namespace {

constexpr double kMissing = -99999.0;
constexpr double kSmallestArea = 0.01;
constexpr double kSmallestFlow = 0.1;

using core::quoted;

std::string field(double v, int width, int decimals) {
  std::string f(1, ',');
  f.append(core::edit_f(v, width, decimals));
  return f;
}
std::string wide(double v) { return field(v, 16, 1); }
std::string narrow(double v) { return field(v, 10, 3); }

}  // namespace

StructureMaximaRun& structure_maxima_run() {
  static StructureMaximaRun run;
  return run;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { structure_maxima_run().reset(); });

void write_structure_maxima_csv(std::span<StructureMaximaRecord> records) {
  StructureMaximaRun& run = structure_maxima_run();
  const std::string sim(core::trim(run.simulation_name));
  const std::string name =
      core::path_native_separators(std::string(core::trim(run.output_folder)) + "csv\\" + sim + "_SHmx.csv");
  std::string title = sim;
  title.append(" [").append(core::trim(run.control_file)).append("]");
  write_structure_maxima_file(name, title, records);
}

void write_structure_maxima_file(const std::string& name, std::string_view title,
                                 std::span<StructureMaximaRecord> records) {
  StructureMaximaRun& run = structure_maxima_run();
  int unit = 0;
  core::open_unit(unit, "O ", name, 0);
  std::string header = quoted(title);
  for (const char* column : {"ID (Lowest)", "Q Below", "Q Above", "Q Total", "A Below", "A Above", "A Total",
                             "V Below", "V Above", "V Combined", "h U/S", "h D/S", "dh", "Time"})
    header.append(",").append(quoted(column));
  core::write_unit_line(unit, header);
  std::int64_t i = 0;
  for (StructureMaximaRecord& r : records) {
    std::string line = core::edit_i(++i, 8);
    line.append(",").append(quoted(core::trim(r.id)));
    if (r.level_upstream < kStructureNoData) {
      for (int k = 0; k < 6; ++k) line += wide(kMissing);
      for (int k = 0; k < 3; ++k) line += narrow(kMissing);
      line += narrow(r.level_upstream) + narrow(r.level_downstream) + narrow(kMissing) + narrow(kMissing);
    } else {
      if (std::fabs(r.flow_below) < kSmallestFlow) r.flow_below = 0.0;
      if (std::fabs(r.flow_above) < kSmallestFlow) r.flow_above = 0.0;
      const double q = r.flow_below + r.flow_above, a = r.area_below + r.area_above;
      line += wide(r.flow_below) + wide(r.flow_above) + wide(q) + wide(r.area_below) + wide(r.area_above) +
              wide(a);
      line += narrow(r.flow_below / std::max(r.area_below, kSmallestArea)) +
              narrow(r.flow_above / std::max(r.area_above, kSmallestArea)) +
              narrow(q / std::max(a, kSmallestArea));
      line += narrow(r.level_upstream) + narrow(r.level_downstream) +
              narrow(r.level_upstream - r.level_downstream) + narrow(r.time);
    }
    core::write_unit_line(unit, line);
  }
  core::close_unit(unit);
  run.written = true;
}

void track_structure_maximum(std::size_t n, double flow_below, double flow_above, double area_below,
                             double area_above, double level_upstream, double level_downstream, double time) {
  StructureMaximaRun& run = structure_maxima_run();
  if (n >= run.records.size()) return;
  if (run.largest_flow.size() < run.records.size()) run.largest_flow.resize(run.records.size(), -9.0e29);
  const double total = flow_below + flow_above;
  if (!(total > run.largest_flow[n])) return;
  run.largest_flow[n] = total;
  StructureMaximaRecord& r = run.records[n];
  r.flow_below = flow_below, r.flow_above = flow_above;
  r.area_below = area_below, r.area_above = area_above;
  r.level_upstream = level_upstream, r.level_downstream = level_downstream;
  r.time = time;
}

}  // namespace kivran::map_output
