#pragma once
// The depth a cell face carries flow at, shared by every routine that turns a face velocity
// into a flow (lines across the grid, route cut-offs, the 1D/2D links).

#include <algorithm>

#include "kivran/real.h"

namespace kivran::time_step {

struct FaceDepthRule {
  bool free_overfall = false;
  real kappa = real(0.8);    // free-overfall factor
  bool constricted = false;  // the domain has flow constrictions or width factors
};

// Between the levels hp and hq of the face's cells, over the face's bed depth below datum:
// the mean depth, raised to the free-overfall depth when that is larger; a constricted face
// is capped at its maximum flow depth and narrowed by its width factor.
inline real face_flow_depth(real hp, real hq, real bed, const FaceDepthRule& r, real cap, real width_factor) {
  real d = (hp + hq) / 2 + bed;
  if (r.free_overfall) d = std::max(d, r.kappa * (std::max(hp, hq) + bed));
  if (r.constricted) d = std::min(d, cap) * width_factor;
  return d;
}

}  // namespace kivran::time_step
