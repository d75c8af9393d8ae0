#pragma once
// The cell faces a straight line crosses on the working 2D domain: walked cell by cell along
// the line, each crossed face counted once, its flow (or flow area) added into a signed sum,
// and its ends appended to the shared GIS object as the staircase of faces the flow is
// measured through. A positive sum is flow from the line's right-hand side to its left,
// looking from its first point to its last.
//
// Plot-output flow lines run this at every sampled step: nothing here allocates.

#include <cstdint>
#include <span>
#include <vector>

#include "kivran/real.h"

namespace kivran::time_step {

// The fields of the working domain the walk reads, F(i, j) on the padded grid with the first
// index fastest (nx values per column).
struct LineFaceFields {
  std::span<const real> h, u, v, du, dv, wfu, dmu, wfv, dmv;
  std::span<const std::int32_t> cwet;
  std::span<const std::int8_t> uwet, vwet;  // a byte each
};

struct LineDomain {
  int nx = 0, ny = 0;                  // padded extents along i and j
  int i1 = 1, i2 = 0, j1 = 1, j2 = 0;  // active window
  real cell = real(1);                 // cell size
  bool free_overfall = false;
  real kappa = real(0.8);
  bool constrictions = false;          // the domain reads flow-constriction or width layers
};

// The line: its first and last cell and its end points in local coordinates (the centre of
// cell (i, j) at ((j - 2.5) cell, (i - 2.5) cell)).
struct LineEnds {
  int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  real x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Plot-output types label_side sums: total flow (30, 35, 38), the U-face part (31), the
// V-face part (32), the flow area (36).
inline constexpr std::int32_t kTypeFlow = 30;
inline constexpr std::int32_t kTypeFlowU = 31;
inline constexpr std::int32_t kTypeFlowV = 32;
inline constexpr std::int32_t kTypeVolume = 35;
inline constexpr std::int32_t kTypeArea = 36;
inline constexpr std::int32_t kTypeFlowB = 38;

// Walks the line. compute: flow is set to 0 and takes the faces' flows; otherwise it is left
// alone. count: 1 plus the faces crossed. layer > 0: the faces' ends are appended to the
// shared GIS object (gis::gis_coords and the part list of `object`) as one new part, in
// world coordinates of the current domain.
// A drawn line that would pass the object's 100000 vertices or 10000 parts stops there with
// one warning in the run.
void label_side(const LineEnds& line, const LineFaceFields& f, const LineDomain& d, std::int32_t type, real& flow,
                bool compute, std::int32_t& count, std::int32_t layer);
void reset_label_side_warning();

// A face the line crosses, in the order label_side counts them: a U face (u) or a V face,
// its own indices (fi, fj), the cells it joins (P before Q), the sign of its flow in the
// line's total and the weight of its wet area in the line's flow area.
struct LineFace {
  bool u = true;
  int fi = 0, fj = 0, pi = 0, pj = 0, qi = 0, qj = 0;
  real sign = 1, area_weight = 0;
};
std::vector<LineFace> line_faces_crossed(const LineEnds& line, const LineDomain& d);

}  // namespace kivran::time_step
