// The samples of the elements a Z command changed, brought into line with their new plain
// elevations.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/text.h"
#include "geometry_control/kgc_layer_state.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_zpt_modify.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;

namespace {

// The table of an element code (1 corner, 2 cell, 3 u face, 4 v face).
int kind_of(int code) {
  // The default takes any code but 1 to 3 as a v face, so the caller must pass the magnitude of a
  // code already checked to lie within 1 to 4.
  switch (code) {
    case 1: return sg::kCorner;
    case 2: return sg::kCell;
    case 3: return sg::kUFace;
    default: return sg::kVFace;
  }
}

const gc::RealGrid& plain_of(const gc::KgcGrids& g, int code) {
  switch (code) {
    case 1: return g.zh;
    case 2: return g.zc;
    case 3: return g.zu;
    default: return g.zv;
  }
}

}  // namespace

// Walks the list of changed elements and rewrites each one's samples from the plain grids in `g`,
// so those grids must already hold the new elevations. An empty list returns before anything is
// logged.
void sgs_modify_zpts_method_c(int log_unit, const std::string& label, const gc::KgcGrids& g) {
  sg::SgsZptList& list = sg::sgs_modified_elements();
  if (list.size() == 0) return;
  const bool single = gc::kgc_layer_state().sgs_off_option;
  sgs_set_level_frequency();
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  // Read only after sgs_set_level_frequency, as mat_grid does in the materials code. Corners have
  // their own sample frequency; cells and faces share the other.
  const int f = single ? 1 : s.frequency, z = single ? 1 : s.zh_frequency;
  int count = 0;
  for (std::size_t e = 0; e < list.size(); ++e) {
    if (list.active[e] == 0) continue;
    // The magnitude picks the table and the sign the treatment: 3 interpolates a u face's samples
    // from its surroundings, -3 sets them all to the face's own elevation.
    const int code = list.kind[e], i = list.i[e], j = list.j[e];
    if (code == 0 || std::abs(code) > 4) continue;
    sg::SgsSampleTable& t = s.of(kind_of(std::abs(code)));
    if (!t.contains(i, j)) continue;
    ++count;
    sg::SgsSampleRecord& r = t.at(i, j);
    const gc::RealGrid& own = plain_of(g, std::abs(code));
    if (!own.contains(i, j)) continue;
    // Samples hold the plain elevation with its sign reversed: a plain value of 12.5 is stored as
    // -12.5.
    const real level = -own(i, j);
    if (code < 0 || single) {
      std::fill(r.zsgs.begin(), r.zsgs.end(), level);
      continue;
    }
    // Nine plain elevations at half-cell spacing around the element, row by row from the
    // lower left; a point beyond the padded grid takes the element's own.
    const auto at = [&](const gc::RealGrid& grid, int a, int b) { return grid.contains(a, b) ? -grid(a, b) : level; };
    // The centre is entry 4. Corner (i, j) is the upper right of cell (i, j), so corner (5, 7)
    // starts at zc(5, 7), while cell (5, 7) starts at zh(4, 6). Faces use their cell's stencil,
    // where zu(i, j) is entry 5 and zv(i, j) entry 7.
    std::array<real, 9> stencil;
    if (code == 1)
      stencil = {at(g.zc, i, j),     at(g.zu, i, j),     at(g.zc, i, j + 1),
                 at(g.zv, i, j),     at(g.zh, i, j),     at(g.zv, i, j + 1),
                 at(g.zc, i + 1, j), at(g.zu, i + 1, j), at(g.zc, i + 1, j + 1)};
    else
      stencil = {at(g.zh, i - 1, j - 1), at(g.zv, i - 1, j), at(g.zh, i - 1, j),
                 at(g.zu, i, j - 1),     at(g.zc, i, j),     at(g.zu, i, j),
                 at(g.zh, i, j - 1),     at(g.zv, i, j),     at(g.zh, i, j)};
    static constexpr const char* kTypes[5] = {"", "ZH", "ZC", "ZU", "ZV"};
    // Only codes 1 to 4 get here, since negative ones left the loop above, so `code` can index
    // kTypes directly.
    sg::sgs_zpt_interp_by_type(code == 1 ? z : f, r.zsgs, stencil, kTypes[code], sg::kMethodC, false);
  }
  core::write_console_and_log(log_unit, std::string(core::trim(label)) + " modified " + std::to_string(count) +
                                            " SGS Zpts");
  sg::sgs_free_zpt_region_arrays();
}

}  // namespace kivran::subgrid_preprocessing
