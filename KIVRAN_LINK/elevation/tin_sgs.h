#pragma once
// One TIN triangle onto the sub-grid samples of the current domain: under Methods A and B into
// the samples and centre values of every cell, face and corner the triangle touches; under
// Method C into the list of fine lattice samples, and onto the elevation points as well.
// The sample store belongs to sub-grid sampling, which prepares it for each TIN.

#include <array>
#include <cstdint>
#include <vector>

#include "core/numbers.h"
#include "core/service_records.h"
#include "elevation/tin_apply.h"

namespace kivran::elevation {

inline constexpr int kSgsMethodA = 1, kSgsMethodB = 2, kSgsMethodC = 12;

struct SgsSettings {
  int approach = kSgsMethodA;
  int n = 1;    // samples along a cell side or a face
  int n2 = 1;   // samples of a cell
  int nh = 1;   // samples along a side of a corner box
  double ratio = 1.0;  // side of a corner box as a fraction of the cell size
  bool sgs_off = false;
  bool add = false;
};

// Element kinds of the store's maps.
enum SgsElement { kSgsCell = 0, kSgsUFace = 1, kSgsVFace = 2, kSgsCorner = 3 };

struct SgsSampleStore {
  int nx = 0, ny = 0;  // padded grid, first index along the grid's y axis
  int n_elements = 0;
  int row = 1;  // sample places per element (N squared)
  std::array<std::vector<std::int32_t>, 4> maps;  // (i, j) -> element 1..E, nx by ny, i fastest
  std::vector<double> samples, base;              // n_elements rows of `row`
  std::vector<double> centre, base_centre;
  std::vector<std::uint8_t> tin_flag;
  std::vector<std::int32_t> tin_count;
  std::vector<double> tin_value;
  bool tin_inside = false;  // the TIN reaches the domain

  // Gives every cell, face and corner of an nx by ny grid its own element, rows of `row`.
  void number_all(int nx_, int ny_, int row_);
  std::int32_t element(SgsElement kind, int i, int j) const {
    return maps[kind][core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)];
  }
  double& sample(int k, int s) {
    return samples[core::index0(k) * static_cast<std::size_t>(row) + core::index0(s)];
  }
};

struct SgsLatticeRecord {
  std::int32_t p = 0, q = 0;
  double unused = 0;
  double z = 0;
};

struct SgsLatticeList {
  std::vector<SgsLatticeRecord> records;  // capacity = records.size()
  int count = 0;
  int i0 = 1, j0 = 1;  // origin cell of the lattice
};

// The sub-grid sample store of the TIN being read: prepared by sub-grid sampling from the
// TIN's points before its first triangle, filled triangle by triangle, turned into sub-grid
// parameters after the TIN and released with sub-grid sampling's temporary lists.
struct TinSgsState {
  SgsSettings settings;
  SgsSampleStore store;
  SgsLatticeList lattice;
  bool prepared = false;
  void reset() { *this = TinSgsState{}; }
};
TinSgsState& tin_sgs_state();

// Sub-grid sampling sits above this folder: it prepares the store for a TIN's points.
struct TinSgsServices {
  void (*sample_tin)(const TinSurface& tin, const TinReadArgs& args, TinSgsState& state) = nullptr;
};
TinSgsServices& tin_sgs_services();
KIVRAN_SERVICES(tin_sgs_services, sample_tin)

// The current triangle of `tin` onto the store (Methods A and B) or the lattice list and the
// elevation points (Method C).
void interpolate_tin_zpts_sgs(TinApplyContext& ctx, const TinSurface& tin, const SgsSettings& s, SgsSampleStore& store,
                              SgsLatticeList& lattice);

}  // namespace kivran::elevation
