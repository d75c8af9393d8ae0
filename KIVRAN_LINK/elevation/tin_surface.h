#pragma once
// TIN surfaces onto the elevation points of the current 2D domain: the reader that picks a
// TIN file's format by its extension, streams every triangle onto ZC, ZU, ZV and ZH with
// the command's option, and the hook through which the geometry control reader calls it.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "kivran/real.h"

namespace kivran::elevation {

using kivran::real;
using geometry_control::RealGrid;

// A deferred elevation update: grid indices in the model's numbering, kind 1 ZC, 2 ZU,
// 3 ZV, 4 ZH, and the TIN elevation as read (not negated).
using ZptUpdateRecord = geometry_control::XfPoint;

// Everything one read of a TIN surface takes and gives back.
// The target grids (negated elevations, padded, first index along the grid's y axis) are
// the record's own zh, zc, zu and zv.
struct TinReadArgs : geometry_control::ZptGrids {
  bool create_tin = false;
  std::string tin_file;
  // What the elevation points' check records name as their source; the TIN file when blank.
  std::string check_source;
  int log_unit = 0;
  int zpt_check_layer = -1;
  int tri_check_layer = -1;
  int nx = 0, ny = 0;
  bool opt_add = false, opt_min = false, opt_max = false, opt_add_to_base = false;
  geometry_control::ZptGrids base;
  // Targets and base both the domain's elevation grids, and the grid's size theirs.
  void on_grids(const geometry_control::KgcGrids& g) {
    static_cast<geometry_control::ZptGrids&>(*this) = g;
    base = g;
    nx = g.zc.nx;
    ny = g.zc.ny;
  }
  int n_changed = 0;  // in/out
  bool write_tin = false;
  bool write_xf = false;
  bool xf_valid = false;  // in/out
  bool store_updates = false;
  std::vector<ZptUpdateRecord>* updates = nullptr;
  int updates_capacity = 0;
  int updates_count = 0;  // in/out
  int domain = 1;
  bool sgs_on = false;
  // Create mode: the candidate points (elevation z_reference - pt_value, ignored where
  // pt_excluded is set) and the region ring of n_region entries, the last two repeating the
  // first two (elevation -region_value).
  std::vector<double> pt_x, pt_y, pt_value;
  std::vector<std::uint8_t> pt_excluded;
  std::vector<double> region_x, region_y, region_value;
  double z_reference = 0.0;
  std::string tin_out_folder, tin_out_name;
  // The sources a TIN cache stands for: written into its header and compared on reading.
  std::vector<std::string> input_files;
};

// The TIN cache shared with the callers: its name, the extension that marks a cache file
// and the unit it is open on.
struct TinXfState {
  std::string file_name;
  std::string extension = ".xf" + std::to_string(sizeof(real));
  int unit = 0;
  void reset() { *this = TinXfState{}; }
};
TinXfState& tin_xf_state();

// Reads the TIN named in args.tin_file (read mode) onto the grids. Bad files end the run
// with a numbered message.
void read_tin_surface(TinReadArgs& args);

// The geometry control reader's entry point for Read TIN Zpt.
void read_tin_surface(geometry_control::TinSurfaceCall& call);

}  // namespace kivran::elevation
