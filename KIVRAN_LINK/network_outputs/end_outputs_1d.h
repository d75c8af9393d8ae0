#pragma once
// The 1D result files written once, at the end of the run: the maximum and minimum layers,
// the CSV time series, the node mass balance and the text report tables; then the names
// of the 1D files in the 1D log and the 1D files still open closed.

#include <cstdint>

#include "core/service_records.h"
#include "network_outputs/csv_1d_output.h"

namespace kivran::network_outputs {

// The writers the end of the run calls: this folder's maximum and minimum layers from the
// start (a test may stand in for them), the report tables of the stages installed at
// start-up. A missing one ends the run with ERROR 0090 when it is reached.
struct EndOutputs1dHooks {
  void (*write_1d_mm_layers)(int log_unit) = nullptr;
  // The report tables into the text results file on `jof_unit`.
  void (*write_1d_result_tables)(int jof_unit, std::int32_t integral_flow_output) = nullptr;
  // Back to this folder's own writer, the report tables unset.
  void reset();
};
EndOutputs1dHooks& end_outputs_1d_hooks();
KIVRAN_SERVICES(end_outputs_1d_hooks, write_1d_mm_layers, write_1d_result_tables)

struct EndOutputs1dCall {
  int log_unit = 0;         // the 1D log
  int horizontal_unit = 0;  // the horizontal CSV file, when that layout is on
  int control_unit = 0;     // the 1D control file
  int jof_unit = 0;         // the text results file
  int mb1d_unit = 0;        // _MB1D.csv
  bool text_results = false;         // JOF among the time-series output formats
  bool mass_balance_output = false;  // MASS BALANCE OUTPUT == ON
  std::int32_t integral_flow_output = 0;
  Csv1dSettings settings;
};

// Returns whether the structure maxima file was written. The units are closed and cleared.
bool write_1d_end_outputs(EndOutputs1dCall& call);

// _1d_MB.csv beside the 1D output prefix, from the result store.
void write_1d_mb_csv(int& unit, const Csv1dSettings& settings);

}  // namespace kivran::network_outputs
