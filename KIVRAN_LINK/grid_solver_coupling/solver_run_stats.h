#pragma once
// The grid solver's run statistics: fetched from the library, turned at every mass-balance
// time into one record of _MB_VELIX.csv, one entry of each mass-balance tracking series and
// the "SIM:" progress line.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

struct SolverRunStats {
  std::array<int, 4> counts{};  // iStep, nRS_NaNs, nRS_HCNs, a fourth count
  std::array<double, 20> raw{}, previous{}, period{};
  std::vector<double> device_loads = std::vector<double>(16, 0.0);
  int n_devices = 1;
  int requested_i = 0, requested_j = 0;  // the cell whose level is reported (0: none)
  double c0_at_start = 0;                // C0 when the run driver started the run
  double cum_v_err = 0, cum_in_out = 0;
  std::int64_t instability_total = 0;  // corrections the library made over the run
  // Mass-balance tracking series.
  int capacity = 1, count = 0;
  bool warned = false;
  std::vector<real> cme;  // the summary file reads it beside the classic scheme's series
  std::vector<double> dv, verr, vin, vout;
  double tracking_value = 0;
  // Wall-clock shares of the progress line, and the largest negative-depth counts since it.
  double wall_1d = 0, wall_2d = 0, wall_start = 0, elapsed = 0;
  int neg_1d_max = 0, neg_sx_max = 0;
  int mb_unit = -1, mb_1d_unit = 0;  // _MB_VELIX.csv (0 or less: not written), _MB1D.csv
  int mb_combined_unit = 0;          // _MB.csv, the whole model's account (0: not written)
  // The library's fields are released: the figures fetched last stand for the rest of the run.
  bool library_released = false;
  void reset() { *this = SolverRunStats{}; }
};
SolverRunStats& solver_run_stats();

// Mode 0, 2, 3 fetch only; mode 1 fetches and, with the file open, writes the record, the
// tracking entries and the lines; any other mode is an internal fault that ends the run.
void write_solver_run_stats(int mode, double t);

// A volume of the progress line: six wide and a scale character (' thousands, " millions,
// ^ thousand millions, blank for none).
std::string scaled_volume(double v);

// The run's last statistics fetched, then the grid solver library's model released, so that
// the end of the run writes its files without the library's fields beside its own. Later
// fetches keep those figures; a second call does nothing.
void release_solver_library();

}  // namespace kivran::grid_solver_coupling
