#pragma once
// KMO map output: block-structured binary files (64-byte blocks, little-endian) for quick
// display of the 2D results on the grid: one file of wet/dry flags and one file of cell
// values per output type (two for the vector types: magnitude first, direction second).
// Each file starts with a header of the time axis and of every domain's output window;
// each output time appends a time block, every domain's points padded to whole blocks,
// and a closing block (the value files' minimum and maximum). The files are the zone's
// TMO units (type 0: the flag file); a negative unit is no file.

#include <cstdint>
#include <span>
#include <vector>

#include "kivran/real.h"
#include "map_output/map_output_services.h"

namespace kivran::output_formats {

using kivran::real;
using map_output::KmoDomainCells;
using map_output::KmoDomainResults;

inline constexpr int kKmoBlock = 64;
inline constexpr float kKmoMissing = -99999.0f;
inline constexpr float kKmoQuadtreeInactive = -9999.0f;

struct KmoDomainCounts {
  std::int32_t ncols = 0, nrows = 0;
  std::int64_t points = 0, padded_values = 0, padded_flags = 0;  // F, Fv, Ff
  double x = 0, y = 0, dx = 1, dy = 1, angle = 0;
};

// The zone's KMO settings and the counts the header writer leaves for the step writers.
struct KmoState {
  float start = 0, end = 0, interval = 3600;  // hours, hours, seconds
  std::int32_t statistics_mode = 0;         // 0 none, 1 maxima, 2 minima, 3 both
  std::int32_t mesh_kind = 2;               // 2 grid, 3 quadtree
  std::int32_t block_size = kKmoBlock, value_width = 4, flag_width = 1;
  std::vector<KmoDomainCounts> domains;
  // For the quadtree, set before the header: one window per nesting level (its columns, rows,
  // origin, output cell size and angle), written as the header's domains.
  std::vector<KmoDomainCounts> quadtree_levels;
  std::int64_t total_values = 0, total_flags = 0;
  // Running extremes of the output time being written, per type and file.
  std::vector<float> minimum = std::vector<float>(202, 9.0e29f), maximum = std::vector<float>(202, -9.0e29f);
  void reset() { *this = KmoState{}; }
};
KmoState& kmo_state();

// The number of output times the header declares.
std::int32_t kmo_output_times(float start, float end, float interval);
// The dataset code of a type's first or second value file.
std::int32_t kmo_dataset_code(int map_type, bool second);

// Headers of the flag file and of every value file with a unit, from the 2D domains'
// output windows; the counts go into kmo_state().
void kmo_write_header();

void kdwrguxf_kmo(int map_type, double time, const KmoDomainCells& cells);

void kmo_write_values(int map_type, double time, const KmoDomainResults& results);

// At set-up: with the classic solver, KMO output of a type other than 1 to 4 is refused
// with ERROR 0114 naming it, before the run starts.
void check_kmo_types(int solver_select);

}  // namespace kivran::output_formats
