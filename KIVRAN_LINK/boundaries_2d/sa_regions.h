#pragma once
// The source-area inflow stage of the 2D start state: for every region the boundary reader
// listed, the cells that will take its water (the first usable cell of a rainfall region, the
// SX pit cells of a pit region, the stream cells of a stream region, otherwise the single
// lowest cell), the plot-output location a PO or trigger region follows, and the SA check
// layer. Regions that cannot be honoured are reported one by one and then stop the run.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "boundaries_2d/bc_reader_sa.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

// The working domain's grids (padded, (i - 1) + (j - 1) * nx); a null grid reads as 0.
struct SaStageGrids {
  int nx = 0, ny = 0;
  const std::int32_t* code = nullptr;      // the cells' codes (active_cell_code: a cell the solve takes)
  const std::int32_t* boundary = nullptr;  // non-zero on a cell carrying another 2D boundary
  const real* zc = nullptr;                // bed as a depth below datum (positive downwards)
  const std::int32_t* sx_pit = nullptr;    // 1 or more on a cell an SX pit connection uses
};

struct SaPoLocation {
  std::string label;  // 32 characters
  int type = 0;       // 10 level, 30 flow
};

struct SaStageCall {
  int log_unit = 0;
  int domain = 1, n_domains = 1;
  SaStageGrids grids;
  std::vector<SaPoLocation> po;
  bool grid_solver = false;
  bool info_messages = false;  // the control file's information messages
  std::string check_prefix;    // blank: no check layer
  std::string gis_ext = ".mif";
};

// Run-wide: the check layer (open from the first domain that wants it to the last domain)
// and the generator of the pit colours.
struct SaStageState {
  int check_layer = 0;
  std::mt19937 rng{20111u};
  void reset() { *this = SaStageState{}; }
};
SaStageState& sa_stage_state();

// Runs the stage on the domain's regions; faults stop the run after the last region.
void sa_inflow_regions(const SaStageCall& call, SaRegionTable& table);

}  // namespace kivran::boundaries_2d
