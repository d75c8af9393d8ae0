#pragma once
// Layered flow constrictions and variable Z shapes of the geometry control file, read onto
// the grid of each nesting level in turn, stored on the quadtree mesh's faces, cells and
// corners: the element of the level at the entry's grid position takes it. The stores fill
// level by level in room sized for all levels together.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry_control/kgc_layer_state.h"

namespace kivran::quadtree_results {

// A variable Z shape's element on the mesh.
struct QtVarZElement {
  std::int32_t element = 0;              // 1-based cell, u-face or v-face
  std::int32_t trigger1 = 0, trigger2 = 0;  // trigger cells, 0 for none
  std::int32_t type = 0;                 // 2, 3, 4, 13 or 14
  std::int32_t repeat = 1;               // 99999 for a repeating shape
  std::int32_t shape = 1;                // 1 linear, 2 cubic
  double trigger = 0;                    // a level, or a time in seconds without a trigger cell
  std::array<double, 3> times{};         // seconds
  double initial = 0, change = 0;
};

// A corner that follows a variable Z face: its own elevation and change, the face it follows
// (u-face positive, v-face negated; 0 none) and that face's element (1-based; 0 none).
struct QtVarZCorner {
  std::int32_t corner = 0;
  double initial = 0, change = 0;
  std::int32_t face = 0, element = 0;
};

struct QtVarZStore {
  std::vector<QtVarZElement> elements;
  std::vector<QtVarZCorner> corners;
  void reset() { *this = QtVarZStore{}; }
};
QtVarZStore& ortis_varz_store();

// The working level's layered flow constriction sides onto the mesh's faces
// (cell_selection::qt_model().lfc), at most `room` in all.
void ortis_store_lfc(int log_unit, const std::vector<geometry_control::LfcRow>& rows, std::size_t room);
// The working level's variable Z rows onto the mesh, at most `room` elements in all; the
// corners are linked to their faces' shapes, and the linked ones go to the mesh's corner
// links and shapes for the run's corner update.
void ortis_store_varz(int log_unit, const std::vector<geometry_control::VarZRow>& rows, std::size_t room);

}  // namespace kivran::quadtree_results
