#pragma once
// What the end-of-run maxima and minima passes call: zone and domain selection, the derived
// grids and dataset steps of the map-output driver, and the mesh, KMO and WaterRIDE
// writers. This folder's own are there from the start (a test may stand in for any of
// them); start-up installs the 1D water-level lines; one that is needed but missing ends the
// run with ERROR 0090.

#include <cstdint>
#include <span>

#include "core/service_records.h"

namespace kivran::map_output {

// Which value of a quantity a write takes, as every writer of an output time or a final
// pass reads it: a time of maximum (a user-selected quantity's, E, BSS, SP, or a hazard's,
// `index` its position among them); else a time-of statistic of the time-output pass (type
// 22): cut-off index k (1..n the cut-offs, n + 1 the times of peak) and member v (1 first
// exceedance or peak level, 2 duration or peak speed); else the maximum (a final pass) or
// the value at the output time.
struct TimePass {
  bool time_output_mode = false;
  int k = 0, v = 0;
  bool tmax_user = false, tmax_hazard = false;
  int index = 0;
  bool maximum = false;
};

// One write of a final pass: the type, the zone and domain (or quadtree level) in hand, and
// which statistic it is.
struct FinalPass {
  std::int32_t type = 0;
  std::int32_t zone = 0;
  std::int32_t domain = 0;
  bool maxima_output = true;
  TimePass time;
};

struct FinalOutputWriters {
  // Makes an output zone current (its working copy) / a 2D domain the working domain / a
  // quadtree level current.
  void (*select_zone)(std::int32_t zone) = nullptr;
  void (*select_domain)(std::int32_t domain) = nullptr;
  void (*select_quadtree_level)(std::int32_t level) = nullptr;
  // The whole-model zone's request entry of the time outputs (type 22).
  void (*set_time_output_request)(std::int32_t value) = nullptr;
  // 1D water-level lines of the 1D control file, and those read from a GIS layer.
  void (*xmdf_wll_action)(const FinalPass& pass) = nullptr;
  void (*xmdf_write_wll_results)(const FinalPass& pass) = nullptr;
  // Corner values and statistics of the working domain for the final maxima or minima.
  void (*kdwrguxf_preprocess)(const FinalPass& pass) = nullptr;
  // The type's grids of the working domain or level, then its cell-centred and KMO writes.
  void (*derive_map_output_grid)(const FinalPass& pass) = nullptr;
  void (*kdwrtnc_cc_res)(const FinalPass& pass) = nullptr;
  void (*kmo_write_values)(const FinalPass& pass) = nullptr;
  void (*kdwrguxf_kmo)(const FinalPass& pass) = nullptr;
  // The .WRC maxima of a zone and domain (its work array of third extent 6).
  void (*write_wrc_maxima)(const FinalPass& pass) = nullptr;
  // The zone's dataset step of the working domain; statistic kind 1 maxima, -1 minima;
  // `time_cells` (empty: all) marks with -1 the cells of the window that reached the
  // cut-off.
  void (*map_output_dataset_step)(const FinalPass& pass, std::int32_t statistic_kind,
                                  std::span<const std::int32_t> time_cells) = nullptr;
  // Copies the zone's per-type dataset state back into the zone's record.
  void (*copy_dataset_state)(std::int32_t zone) = nullptr;
  // The per-domain map writer; `corner_field` 1 or 2 picks the corner values it receives.
  void (*kdwrguxf_dat_results)(const FinalPass& pass, std::int32_t corner_field) = nullptr;
  // The GUX high- or low-resolution mesh output of the zone.
  void (*write_xmdf_map_output)(const FinalPass& pass) = nullptr;
  // The corner values of the domain's time outputs (after its maxima corners).
  void (*time_output_corners)(std::int32_t domain) = nullptr;
  // The cell time of cut-off k of the working domain at padded cell (i, j).
  double (*time_output_cell_time)(std::int32_t domain, std::int32_t i, std::int32_t j,
                                  std::int32_t k) = nullptr;
  // Back to this folder's own writers, the others unset.
  void reset();
};
FinalOutputWriters& final_output_writers();
KIVRAN_SERVICES(final_output_writers, select_zone, select_domain, select_quadtree_level,
                set_time_output_request, xmdf_wll_action, xmdf_write_wll_results,
                kdwrguxf_preprocess, derive_map_output_grid, kdwrtnc_cc_res, kmo_write_values, kdwrguxf_kmo,
                write_wrc_maxima, map_output_dataset_step, copy_dataset_state, kdwrguxf_dat_results,
                write_xmdf_map_output, time_output_corners, time_output_cell_time)

}  // namespace kivran::map_output
