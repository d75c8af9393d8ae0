#pragma once
// The legacy binary geometry file (.kgf) of a 2D domain: cell codes, the bed (corner depths,
// or all four bed points), a depth factor, the friction grids and, when present, wave and
// wind fields and initial water levels. Reals have the build's width; grids cover the
// domain's active window, first index fastest.

#include <array>
#include <cstdint>
#include <span>

#include "geometry_control/domain_2d.h"
#include "kivran/real.h"

namespace kivran::boundaries_2d {

// The domain's grids over its padded grid (nx*ny, first index fastest).
struct KgfGrids {
  std::span<std::int32_t> code;
  std::span<real> zh, zc, zu, zv;  // depths below datum
  std::span<real> weir_u, weir_v;
  std::span<real> friction, coefficients;
  std::array<std::span<real>, 4> wave;
  std::array<std::span<real>, 2> wind;
  std::span<real> h, bed_copy;
};

struct KgfOptions {
  bool wave_stresses = false;
  bool wind_stresses = false;
  bool weir_flow = false;
};

struct KgfContents {
  bool detailed = false;        // all four bed points were given
  bool initial_levels = false;  // the file set the water levels
};

// Reads the file open on `unit` (binary sequential input) and closes it. Faults end the run.
KgfContents kdrdgeof(int& unit, int log_unit, const geometry_control::Domain2D& d, KgfGrids& g, const KgfOptions& o);

}  // namespace kivran::boundaries_2d
