#pragma once
// TIN surfaces sampled inside the 2D elements: before a TIN's triangles, the window of cells
// its points can reach and a sample store whose samples start as the existing ground (a
// piecewise-planar surface through the centre Zpts of the elements around each cell and
// corner, keeping the faces' and corners' low points); after the triangles, each element the
// TIN reached turned into curve parameters and statistics in the temporary element list.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "elevation/tin_sgs.h"
#include "elevation/tin_surface.h"
#include "geometry_control/xf_cache.h"
#include "kivran/real.h"

namespace kivran::subgrid_sampling {

using kivran::real;

// The store for `tin`'s points on the working domain (Methods A and B), or the Method C
// lattice; CHECK 3505 when the TIN misses the domain.
void sgs_sample_tin(const elevation::TinSurface& tin, const elevation::TinReadArgs& args,
                    elevation::TinSgsState& state);

// The samples of the cell (mode "ZCZUZV": cell, u-face, v-face) or of the corner ("ZHONLY")
// at store entries slot + 1.. from the nine node values (node order: row by row from the
// element's low corner, x along the second index fastest) and node minima.
void sgs_interp_samples_from_nodes(int domain, int i, int j, int slot, int n, const std::array<real, 9>& zcentre9,
                                   const std::array<real, 9>& zmin9, std::string_view mode,
                                   elevation::TinSgsState& state);

// Every entry the TIN reached into the temporary element list, appended after the entries
// already there; with `records`, their element records too. Returns the count of records
// written (0 for an empty store).
int tin_to_sgs_param(int domain, int log_unit, std::vector<geometry_control::XfPoint>* records);

}  // namespace kivran::subgrid_sampling
