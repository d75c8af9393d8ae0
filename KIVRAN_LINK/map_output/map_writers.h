#pragma once
// The writers the map output hands its values to that live above it (the water-level lines,
// the flood-viewer, Blue Kenue and .kgo files, the grid writers, the auto-terminate test, the
// modules, the working domain's fields). Start-up installs each one that exists; the driver
// ends the run with ERROR 0090 when a zone asks for a format whose writer is missing, and
// never touches a pointer of a format nobody requested.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/not_available.h"
#include "core/service_records.h"
#include "map_output/final_output_writers.h"
#include "map_output/grid_file_form.h"
#include "map_output/map_output_services.h"
#include "map_output/map_state.h"

namespace kivran::map_output {

// The flags of one map-output call as the driver received them.
struct MapCall {
  double time = 0.0;
  bool output_due = false, final_output = false, maxima_output = false;
  double scheduled_output_time = 0.0;
  std::array<void*, 6> links{};  // the 1D water-level-line data, passed on unchanged
};

// The domain's share of a mesh dataset at one output time, or the dataset's completion.
enum class MeshStage { kInitStep, kDomainPortion, kFinish };
struct MeshDatasetCall {
  MeshStage stage = MeshStage::kDomainPortion;
  int type = 0;
  double time = 0.0;
  int statistic_selector = 0;
  int zone = 0, domain = 1;
  std::int32_t activity_start_index = 1;
  bool vector = false;
  std::span<const float> values, vectors;  // per point; vectors as pairs
};

// One raster file or netCDF slice of the zone's points (write_map_grid).
struct MapGridCall : GridFileForm {
  std::span<const float> points;  // the whole model's point pairs
  std::int32_t n_points = 0;
  std::span<const std::uint8_t> dry;  // per point, 1 where dry; empty: interpolate everywhere
  bool ground = false;  // the points are ground levels, as the mesh's nodes past them hold
};

// A high-resolution grid of the zone (formats 1 ASC, 2 FLT).
struct HrGridCall {
  int format = 1;
  std::string base, label;
  int zone = 0;
  std::span<const float> points;
  bool quadtree = false;
};

struct MapWriters {
  // The Blue Kenue T3 files' headers of the zone, with the mesh they describe.
  void (*t3_headers)(int zone) = nullptr;
  // The cells of an output zone on a 2D domain: one flag per padded cell, first index fastest.
  std::span<const logical4> (*zone_cells)(int zone, int domain) = nullptr;
  // Water-level lines of the 1D network, for the time or the statistic of the call.
  void (*wll_action)(const MapCall& call) = nullptr;
  void (*wll_results)(const MapCall& call) = nullptr;
  // The .WRC cell results of a zone and domain.
  void (*wrc_step)(int zone, const MapCall& call, const MapDomainInput& in) = nullptr;
  // Blue Kenue, flood-viewer and .kgo outputs of one type, on the last domain's call (type
  // 100 ends the output time).
  void (*point_formats)(int type, const MapCall& call, int statistic_selector, std::span<const float> points) = nullptr;
  // Grid files.
  void (*map_grid)(const MapGridCall& call) = nullptr;
  void (*hr_grid)(const HrGridCall& call) = nullptr;
  void (*hr_level_grid)(int zone, std::span<const float> points, bool quadtree) = nullptr;
  // The route categories of the working domain's corners at this call, from the routes'
  // cut-off values.
  void (*route_categories)(const MapDomainInput& in, MapDomainStore& store) = nullptr;
  // The sub-grid corner interpolation and the tau grid of the external stress input.
  void (*sgs_corners)(const MapDomainInput& in, MapDomainStore& store, bool restricted) = nullptr;
  void (*tau_grid)(int domain, double time) = nullptr;
  // Auto terminate.
  void (*auto_terminate_copy)(int domain) = nullptr;
  void (*auto_terminate_assess)(int domain, double time) = nullptr;
  // Morphology's bed-change output.
  void (*morphology_header)(const std::string& prefix) = nullptr;
  void (*morphology_step)(const MapCall& call, const MapDomainInput& in) = nullptr;
  // The working domain's fields (after kdinit_2d_domain) and the number of 2D domains.
  bool (*domain_input)(int domain, MapDomainInput& in) = nullptr;
  // The quadtree solver's values of a type at the zone's mesh points (for a vector type its
  // pairs alone, `values` left empty); `maximum` for the statistics pass, `pass` the time
  // output in hand.
  void (*quadtree_point_values)(int type, int zone, bool maximum, bool vector, const TimePass& pass,
                                std::vector<float>& values, std::vector<float>& vectors) = nullptr;
  // One output time of a type in the KMO files of the quadtree solver, level by level, or
  // with `maximum` the type's maxima at the end of the run.
  void (*quadtree_kmo)(int type, double time, bool maximum) = nullptr;
};
MapWriters& map_writers();
KIVRAN_SERVICES(map_writers, t3_headers, zone_cells, wll_action, wll_results, wrc_step, point_formats, map_grid, hr_grid,
                route_categories,
                hr_level_grid, sgs_corners, tau_grid, auto_terminate_copy, auto_terminate_assess,
                morphology_header, morphology_step, domain_input, quadtree_point_values, quadtree_kmo)

using core::need;

}  // namespace kivran::map_output
