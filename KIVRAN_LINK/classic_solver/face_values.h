#pragma once
// Per-face bed-resistance values from per-cell ones: each U and V face combines its two
// cells as the cell-sides setting chooses and keeps the square, or, when faces are
// interrogated for their own material, takes that material's tabulated value as it is.

#include <algorithm>
#include <cstdint>
#include <span>

#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

inline constexpr std::int32_t kCodeInactive = 4;  // cells of this code take no part

enum class FaceCombine { arithmetic, harmonic, minimum };

struct FaceRule {
  bool material_faces = false;  // n per material and faces interrogated
  FaceCombine combine = FaceCombine::arithmetic;
};

// The rule the run's settings give.
FaceRule face_rule_from_settings();

// cell, u_face, v_face, code: nx*ny fields; material: three planes of nx*ny (cells, U faces,
// V faces); material_table: one value per material id, id 1 first. The window is extended
// by one cell on its low side; faces touching a code-4 cell keep their values, and so does
// a face whose material id has no table entry.
template <class T>
void face_values_from_cells(std::span<const T> cell, std::span<T> u_face, std::span<T> v_face,
                            std::span<const std::int32_t> code, std::span<const std::int32_t> material,
                            const SolverGrid& g, const FaceRule& rule, std::span<const T> material_table) {
  const std::size_t plane = g.cells();
  if (cell.size() < plane || u_face.size() < plane || v_face.size() < plane || code.size() < plane) return;
  if (rule.material_faces && material.size() < 3 * plane) return;
  auto combine = [&](T a, T b) {
    T c;
    switch (rule.combine) {
      case FaceCombine::harmonic: c = T(1) / ((T(1) / b + T(1) / a) * T(0.5)); break;
      case FaceCombine::minimum: c = std::min(a, b); break;
      default: c = (a + b) * T(0.5); break;
    }
    return c * c;
  };
  auto from_table = [&](std::size_t plane_offset, std::size_t k, T& out) {
    const std::int32_t id = material[plane_offset + k];
    if (id >= 1 && static_cast<std::size_t>(id) <= material_table.size()) out = material_table[static_cast<std::size_t>(id - 1)];
  };
  for (int j = std::max(g.j1 - 1, 1); j <= std::min(g.j2, g.ny); ++j) {
    for (int i = std::max(g.i1 - 1, 1); i <= std::min(g.i2, g.nx); ++i) {
      const std::size_t k = g.at(i, j);
      if (code[k] == kCodeInactive) continue;
      if (j + 1 <= g.ny && code[g.at(i, j + 1)] != kCodeInactive) {
        if (rule.material_faces)
          from_table(plane, k, u_face[k]);
        else
          u_face[k] = combine(cell[k], cell[g.at(i, j + 1)]);
      }
      if (i + 1 <= g.nx && code[g.at(i + 1, j)] != kCodeInactive) {
        if (rule.material_faces)
          from_table(2 * plane, k, v_face[k]);
        else
          v_face[k] = combine(cell[k], cell[g.at(i + 1, j)]);
      }
    }
  }
}

}  // namespace kivran::classic_solver
