#pragma once
// Elements whose Zpts a later geometry command changed (Z shapes, Z routes, Z lines, layered
// flow constrictions, GIS Zpt regions, variable Z) take their sub-grid description along:
// the Zpt element list those commands fill, and the passes that flatten, rebuild from the
// neighbouring Zpts or shift every listed element. Also the small operations the TIN pass
// and the lattice sampling share: the lowest value's position, the median's sort, the
// nine-Zpt interpolation of an element's samples and one Zpt applied to one sample.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::subgrid_sampling {

using kivran::real;

// Element codes of the Zpt element list: 1 corner, 2 cell, 3 u-face, 4 v-face; a negative
// code flattens the element, code + 10 shifts it by dz.
struct SgsZptList {
  std::vector<std::int32_t> kind, i, j;
  std::vector<std::int32_t> active;  // -1 true, 0 false (the GIS reader writes -1)
  std::vector<real> dz;
  std::size_t size() const { return kind.size(); }
  void push(std::int32_t code, std::int32_t ii, std::int32_t jj, bool on, real shift);
};
SgsZptList& sgs_zpt_list();
// The list with the elements the last Z command changed taken in from the elevation readers.
SgsZptList& sgs_modified_elements();

// Builds the list for one polygon of a GIS Zpts Regions layer: every corner, cell, u-face
// and v-face of the rows and columns its box covers, inactive, each element's ztag its entry
// number; the GIS reader then switches on the entries of the elements inside the polygon.
// x, y are world coordinates; nx, ny the padded extents along i and j; cell_j, cell_i the
// cell sizes along j and i; border_i, border_j the border cells kept on each side.
void sgs_zpt_regions_to_cells(int log_unit, int n_vertices, const double* x, const double* y, int nx, int ny,
                              real cell_j, real cell_i, int border_i = 2, int border_j = 2);

// Releases the list and its views for the GIS reader.
void sgs_free_zpt_region_arrays();

// The pass after a Z command or a GIS Zpt region layer: takes the listed elements' new Zpts
// (ZH, ZC, ZU, ZV: negated elevations over the padded grid, i fastest), flattens, rebuilds
// or shifts them by their code, reports "<label> modified <n> SGS Zpts" and releases the
// list. An empty list is left as it is, silently.
void sgs_modify_zpts_recalc(int domain, real cell_size, int log_unit, std::string_view label, real* zh, real* zc,
                            real* zu, real* zv);
// The pass after variable Z: every listed element's own Zpt back into the workspace, flat.
void sgs_modify_zpts(int domain, real cell_size, int log_unit, std::string_view label, real* zh, real* zc, real* zu,
                     real* zv);

// Position of the lowest of `values`: shapes 1 and 2 an n by n array (first index fastest),
// giving (fraction along the second index of the array, fraction along the first); shape 3
// (1, fraction); shape 4 (fraction, 1). Ties keep the first met.
std::array<double, 2> sgs_lowest_point_position(int shape, int n, std::span<const real> values, int approach,
                                                bool single_value);

// Ascending sort of values[lo..hi] (1-based, inclusive).
void sgs_sort_values(std::span<real> values, int lo, int hi);

// An element's samples interpolated from the nine Zpts of its stencil (point order 1..9,
// s fastest): "ZC" and "ZH" n by n, "ZU" and "ZV" n along the face.
void sgs_zpt_interp_by_type(int n, std::span<real> samples, const std::array<real, 9>& zpts, std::string_view type,
                            int approach, bool single_value);

// One Zpt applied to one sample by the command's option; a null Zpt changes nothing.
void sgs_apply_zpt_modifier(real& sample, real zpt, real& change, bool add, bool lower_only, bool raise_only);

// The sizing check before a Z command under sub-grid sampling: counts the command's sub-grid
// Zpts and makes room for them, or ends the run.
void sgs_check_memory_request(int log_unit, const std::string& value, const std::string& command,
                              std::string_view kind, bool write_tin);

}  // namespace kivran::subgrid_sampling
