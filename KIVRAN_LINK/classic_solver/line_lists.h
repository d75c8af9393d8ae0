#pragma once
// The lines a sweep solves, rebuilt from the cell and nesting flags before each sweep, and
// the shift of level-boundary lines by the mean level step between a line and the wet cells
// beside it (oblique boundary method 2).

#include <cstdint>
#include <cstdlib>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

// The lines of one direction: for line l its count at [l - 1] and its k-th position at
// (k - 1) + (l - 1) * pitch. x-lines are indexed by i and list second indices (pitch ny);
// y-lines are indexed by j and list first indices (pitch nx).
struct LineList {
  std::span<std::int32_t> count;
  std::span<std::int32_t> cells;
  int pitch = 0;

  std::int32_t& n(int line) const { return count[static_cast<std::size_t>(line - 1)]; }
  std::int32_t& pos(int k, int line) const {
    return cells[static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(line - 1) * static_cast<std::size_t>(pitch)];
  }
  bool fits(int lines, int positions) const {
    return count.size() >= static_cast<std::size_t>(lines) && pitch >= positions &&
           cells.size() >= static_cast<std::size_t>(lines) * static_cast<std::size_t>(pitch);
  }
};

// Each line lists the runs of computed cells along it, every run closed by the position
// after it (the run's last face), and the positions of faces a linked domain supplies. The
// lines are shared by `threads` threads: each writes only its own list.
inline void build_line_lists(std::span<const Flag> cact, std::span<const Flag> nestu, std::span<const Flag> nestv, const LineList& ulines, const LineList& vlines,
                             const SolverGrid& g, int threads = 1) {
  // The lines of one direction: line index l over [l1, l2], positions p over [p1, p2 + 1].
  auto build = [&](const LineList& lines, std::span<const Flag> nest, int l1, int l2, int p1, int p2,
                   int p_max, auto&& cell) {
    for (auto& c : lines.count) c = 0;
#pragma omp parallel for num_threads(threads) schedule(static) if (threads > 1)
    for (int l = l1; l <= l2; ++l) {
      bool after_computed = false;
      for (int p = p1; p <= p2 + 1 && p <= p_max; ++p) {
        const std::size_t c = cell(l, p);
        const bool computed = flag_set(cact[c]);
        if (computed || flag_set(nest[c]) || after_computed) lines.pos(++lines.n(l), l) = p;
        after_computed = computed;
      }
    }
  };
  build(ulines, nestu, g.i1, g.i2, g.j1, g.j2, g.ny, [&](int i, int j) { return g.at(i, j); });
  build(vlines, nestv, g.j1, g.j2, g.i1, g.i2, g.nx, [&](int j, int i) { return g.at(i, j); });
}

// One entry of the boundary cell list.
struct BoundaryCell {
  int code = 0, i = 0, j = 0;
};

// Shifts the levels of runs of boundary cells (codes 1, 2, 7 at neighbouring cells) by the
// mean step between the run's reference levels and those of the wet cells beside it, scaled
// by the cell's boundary factor of the run's direction.
template <class T>
void adjust_boundary_line_levels(std::span<T> level, std::span<const T> reference, std::span<const std::int32_t> cwet,
                                 std::span<const T> bf1, std::span<const T> bf2, std::span<const BoundaryCell> cells,
                                 const SolverGrid& g) {
  auto line_code = [](int c) { return c == 1 || c == 2 || c == 7; };
  auto wet = [&](int i, int j) { return g.inside(i, j) && flag_set(cwet[g.at(i, j)]); };
  const std::size_t n = cells.size();
  std::size_t first = 0;
  while (first < n) {
    if (!line_code(cells[first].code) || !g.inside(cells[first].i, cells[first].j)) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last + 1 < n && line_code(cells[last + 1].code) && g.inside(cells[last + 1].i, cells[last + 1].j) &&
           std::abs(cells[last + 1].i - cells[last].i) <= 1 && std::abs(cells[last + 1].j - cells[last].j) <= 1)
      ++last;
    const bool along_i = std::abs(cells[last].j - cells[first].j) < std::abs(cells[last].i - cells[first].i);
    // Side neighbours across the run: in j for a run along i, else in i.
    auto lower = [&](const BoundaryCell& e) { return along_i ? std::pair{e.i, e.j - 1} : std::pair{e.i - 1, e.j}; };
    auto upper = [&](const BoundaryCell& e) { return along_i ? std::pair{e.i, e.j + 1} : std::pair{e.i + 1, e.j}; };
    T sum = T(0);
    int used = 0;
    for (std::size_t k = first; k <= last; ++k) {
      const BoundaryCell& e = cells[k];
      auto [li, lj] = lower(e);
      auto [ui, uj] = upper(e);
      if (wet(li, lj)) {
        sum += reference[g.at(e.i, e.j)] - reference[g.at(li, lj)];
      } else if (wet(ui, uj)) {
        sum += reference[g.at(e.i, e.j)] - reference[g.at(ui, uj)];
      } else {
        continue;
      }
      ++used;
    }
    const T s = used > 0 ? sum / T(used) : T(0);
    for (std::size_t k = first; k <= last; ++k) {
      const BoundaryCell& e = cells[k];
      const std::size_t c = g.at(e.i, e.j);
      const T f = along_i ? bf1[c] : bf2[c];
      auto [li, lj] = lower(e);
      auto [ui, uj] = upper(e);
      if (wet(li, lj))
        level[c] -= s * f;
      else if (wet(ui, uj))
        level[c] += s * f;
    }
    first = last + 1;
  }
}

}  // namespace kivran::classic_solver
