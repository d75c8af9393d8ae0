#pragma once
// The triangle step of the TIN reader: one triangle onto the elevation points, the option
// rules of one point and its check object.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "elevation/grid_frame.h"
#include "elevation/tin_surface.h"

namespace kivran::elevation {

// The points of the TIN being read and the triangle being applied.
struct TinSurface {
  std::vector<real> x, y, z;  // 0-based storage of points 1..n
  std::array<real, 3> tx{}, ty{}, tz{};
  int size() const { return static_cast<int>(x.size()); }
  void clear() {
    x.clear();
    y.clear();
    z.clear();
  }
  void push(real px, real py, real pz) {
    x.push_back(px);
    y.push_back(py);
    z.push_back(pz);
  }
  // Corner k (0..2) of the current triangle from point p (1-based, checked by the caller).
  void corner(int k, int p) {
    const auto at = core::index0(p);
    tx[static_cast<std::size_t>(k)] = x[at];
    ty[static_cast<std::size_t>(k)] = y[at];
    tz[static_cast<std::size_t>(k)] = z[at];
  }
};

// What the triangle step sees of the read in progress.
struct TinApplyContext : GridFrame {
  TinReadArgs* args = nullptr;
  std::string source;         // tin_file, trimmed
  std::string record_source;  // what the check records name: the layer a region's TIN came from
  bool no_option = true;      // none of ADD, MIN, MAX
  bool record_in_read = false;
  double theta = 0.0;  // the grid's orientation (its frame is the base)
  std::vector<std::uint8_t> flags, work;  // nx by ny, first index fastest
  // Under ADD: the points this surface has already raised, per kind, so that a point on an
  // edge two triangles share is raised once.
  std::array<std::vector<std::uint8_t>, 4> added;
  // Check position of the point being applied (local, unpadded grid).
  double check_x = 0.0, check_y = 0.0;

  // A new surface of the same file starts: its triangles may raise the points again.
  void new_surface();
};

// Combines TIN value z with target point T (base B) by the options; counts and writes the
// check object.
void apply_tin_zpt(TinApplyContext& ctx, double off_x, double off_y, double z, real& t, real b);

// The current triangle onto ZC, ZU, ZV and ZH.
void interpolate_tin_zpts(TinApplyContext& ctx, const TinSurface& tin);

// Applies the current triangle: onto the elevation points, or under sub-grid sampling onto
// the TIN's sample store, which the first triangle has prepared from the TIN's points.
void hand_off(TinApplyContext& ctx, const TinSurface& tin);

}  // namespace kivran::elevation
