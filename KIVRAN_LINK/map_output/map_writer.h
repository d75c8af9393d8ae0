#pragma once
// One map output type of one output call for the working domain and the current zone
// (kdwrguxf_dat_results): the values at the zone's points, the domain's share of the mesh
// datasets, and on the last domain's call every file built from the whole model: the
// grids, high-resolution grids and netCDF raster slices, then the point formats.

#include <string>

#include "map_output/map_state.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {

struct DomainWriteCall {
  int type = 0;
  MapCall call;
  int statistic_selector = 0;  // 0 current values, 1 maxima, -1 minima
  TimePass pass;
  bool time_of = false;  // a time-of statistic dataset (type 22)
  int i_mxo = 0;
  bool statistics_pass() const { return call.final_output; }
  bool maxima_pass() const { return call.final_output && call.maxima_output; }
};

void kdwrguxf_dat_results(const DomainWriteCall& c, const MapDomainInput& in, const MapDomainStore& st);

// The time part of a grid file name: "HHHH:MM:SS" below an interval of 121 s, "HHHH:MM"
// below 7201 s, else hours, "_" between the fields and the first three hour digits dropped
// when the run ends before 999.9 hours.
std::string grid_time_text(double hours, double interval_s, double end_time_h);

// The grid files of the type for the current zone (on the last domain's call).
void write_grid_files(const DomainWriteCall& c);

}  // namespace kivran::map_output
