#pragma once
// Elevation rasters sampled at many points inside every cell, u-face, v-face and corner of
// the working 2D domain: the sample frequency, the samples of each element, the filling of
// samples a raster does not cover, and the reduction of each element's samples to curve
// parameters and statistics in the temporary element list.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gridded_inputs/raster_grids.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_sampling {

// Samples along one side of a face (n) and of a corner's square (nH).
struct SgsFrequency {
  int n = 1;
  int nh = 1;
};
// The frequency rule for a cell size and a sample distance (reduced in place, with CHECK
// 3506, when the frequency exceeds the limit); stores the counts in the run's state.
SgsFrequency sgs_grid_sample_frequency(const SgsSettings& s, double cell_size, double& sample_distance,
                                       double limit);

// Position of the k-th of m samples along one direction, in element units.
double sgs_sample_position(int approach, bool single_value, int k, int m);

// Mean and median (the upper middle for an even count) of a list; -99999 when empty.
real sgs_sample_mean(std::span<const real> values);
real sgs_sample_median(std::span<const real> values);

// The empty slots of an element's positional samples, filled from the centre elevations
// (and the face and corner low points) of the element's neighbourhood. `kind` is the
// element kind; `neighbours` the nine saved elevations in the sampler's order.
void sgs_fill_null_samples(int domain, int i, int j, int m, std::span<real> samples,
                           const std::array<real, 9>& neighbours, int kind, const SgsSettings& s);

// A raster for sampling read whole into `values`: false, with nothing read, when it lies
// beside the working domain (unless every grid is processed) or its header has no cells.
bool sgs_load_raster(const std::string& file, int log_unit, const SgsSettings& s, gridded_inputs::GridHeader& h,
                     std::vector<real>& values);

struct SgsGridCall {
  std::string file;
  int log_unit = 0;
  int domain = 1;
  bool interpolate = true;
  bool do_zc = true, do_zu = true, do_zv = true, do_zh = true;
  bool single_value = false;  // the command's "SGS OFF"
  bool add_mode = false;      // the command's "ADD"
  const geometry_control::KgcGrids* grids = nullptr;
  std::vector<geometry_control::XfPoint>* list = nullptr;
  int count = 0;  // in/out
};
// Samples the raster into the temporary element list and appends one Zpt record per
// updated element (its lowest sample).
void sgs_read_grid_elevations(SgsGridCall& call);

}  // namespace kivran::subgrid_sampling
