#pragma once
// The end-of-run map output: the maxima call writes the maxima of every type the solver
// tracked, the water-level-line and WaterRIDE maxima, the time outputs of the cut-off
// values and the times of maximum; the minima call writes the minima (classic scheme only).
// Which writer serves each step is installed in final_output_writers().

#include <array>
#include <cstdint>
#include <vector>

#include "map_output/final_output_writers.h"

namespace kivran::map_output {

// What an output zone has due in the final call, as its working copy shows it.
struct FinalZone {
  bool dat = false, xmdf = false, kmo = false, cc = false, wrc = false, nc = false;
  bool grid_outputs = false;
  bool gux_high_res = false, gux_low_res = false;
  std::int32_t kmo_statistics = 0;  // 1 maxima, 2 minima, 3 both, 0 neither
  bool wll_output = false;          // the zone's 1D water-level-line output flag
  // The zone asks for the time of peak of water level / of velocity in a due DAT, XMDF or
  // NC output, or in any of its outputs.
  bool peak_h = false, peak_v = false;
  std::array<bool, 101> requests{};  // [type]: the zone requests the type
  bool mesh_formats() const { return dat || xmdf || grid_outputs; }
  bool gux() const { return gux_high_res || gux_low_res; }
};

struct FinalRun {
  int log_unit = 0;
  bool debug = false;
  std::int32_t solver_select = 1;  // 1 classic, 2 grid solver (and the fast engine), 3 quadtree
  bool fast_engine = false;        // "GPU SOLVER" on
  std::int32_t n_domains = 1;
  std::int32_t n_quadtree_levels = 0;
  bool preprocess = false;  // either preprocessing flag of the driver
  bool time_outputs = false;
  std::int32_t n_cutoffs = 0;
  bool track_time = false;       // "MAXIMUMS TRACK TIME" ON
  std::int32_t n_user_tmax = 0;  // E, BSS and SP requested with maxima
  std::int32_t hazard_slot_count = 0;
  std::array<std::int32_t, 11> hazard_ids{};  // [slot]: the formula id of type 40 + slot
  bool minimum_dt_output = false;
  bool corner_method_a = false;  // "MAP OUTPUT CORNER INTERPOLATION" is METHOD A
  bool wll_defined = false;      // the 1D control file defines water-level lines
  bool wll_gis = false;          // water-level lines read from a GIS layer of the control file
  bool output_due = false;
  std::vector<FinalZone> zones;  // [0] the whole model
};

// Whether type `t` has tracked statistics under the run's solver; `write_stage` admits the
// per-type write stage's code 100 on the external solvers.
bool final_type_passes(std::int32_t t, const FinalRun& run, bool write_stage);

// One final call of the map-output driver, between its zone pass and its closing stage.
void write_final_map_output(const FinalRun& run, bool maxima_output);

}  // namespace kivran::map_output
