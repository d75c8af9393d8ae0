#include "map_output/quadtree_sampling.h"

#include <cmath>

#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/messages.h"
#include "kivran/module_reset.h"

namespace kivran::map_output {
namespace {

QuadtreeServices g_services;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services = QuadtreeServices{}; });

using core::need;

bool vector_type(std::int32_t code) { return code == 3 || code == 4; }

// Types whose cells are all active, whatever their depth.
bool without_wet_test(std::int32_t code) {
  return code == 11 || code == 12 || code == 14 || code == 15 || (code >= 25 && code <= 29) || code == 55;
}

class Positions {
 public:
  Positions(const QuadtreeLevel& lv, QuadtreeGrids& g) : n1_(2 * lv.dim_i + 1), n2_(2 * lv.dim_j + 1), g_(g) {
    const auto n = static_cast<std::size_t>(n1_) * static_cast<std::size_t>(n2_);
    g.flags.assign(n, kNoElement);
    g.values.assign(n, kPositionNoValue);
    g.directions.assign(n, kPositionNoValue);
  }
  bool inside(std::int32_t a, std::int32_t b) const { return a >= 0 && b >= 0 && a < n1_ && b < n2_; }
  std::size_t at(std::int32_t a, std::int32_t b) const {
    return static_cast<std::size_t>(b) * static_cast<std::size_t>(n1_) + static_cast<std::size_t>(a);
  }
  void flag(std::int32_t a, std::int32_t b, std::uint8_t f) {
    if (inside(a, b)) g_.flags[at(a, b)] = f;
  }
  void value(std::int32_t a, std::int32_t b, float v) {
    if (inside(a, b)) g_.values[at(a, b)] = v;
  }
  void direction(std::int32_t a, std::int32_t b, float v) {
    if (inside(a, b)) g_.directions[at(a, b)] = v;
  }

 private:
  std::int32_t n1_, n2_;
  QuadtreeGrids& g_;
};

// Where a corner of another level sits around working-level cell (i, j), by its code.
std::array<std::int32_t, 2> code_position(std::int32_t code, std::int32_t i, std::int32_t j) {
  switch (code) {
    case 1: return {2 * i, 2 * j};
    case 2: return {2 * i, 2 * j - 2};
    case 3: return {2 * i - 2, 2 * j - 2};
    case 4: return {2 * i - 2, 2 * j};
    case 5: return {2 * i, 2 * j - 1};
    case 6: return {2 * i - 1, 2 * j - 2};
    case 7: return {2 * i - 2, 2 * j - 1};
    default: return {2 * i - 1, 2 * j};
  }
}

struct Face {
  std::int32_t i, j, kind, a, b;  // the element's place on the padded window and its position
};

// The four faces of window cell (i, j) that its step looks up: the u-faces of columns j - 1
// and j unless j is the window's last column, the v-faces of rows i - 1 and i unless i is its
// last row.
std::vector<Face> faces_of(const QuadtreeLevel& lv, std::int32_t i, std::int32_t j) {
  std::vector<Face> f;
  const std::int32_t a = 2 * i - 5, b = 2 * j - 5;
  if (j != lv.j_last) {
    f.push_back({i, j - 1, 3, a, b - 1});
    f.push_back({i, j, 3, a, b + 1});
  }
  if (i != lv.i_last) {
    f.push_back({i - 1, j, 4, a - 1, b});
    f.push_back({i, j, 4, a + 1, b});
  }
  return f;
}

// The mesh element of a kind at window cell (i, j): the one place where the window's border
// of two cells comes off and the row and column go to the mesh lookup in its order.
bool mesh_element(const QuadtreeServices& s, const QuadtreeLevel& lv, std::int32_t i, std::int32_t j,
                  std::int32_t kind, std::int32_t& e) {
  e = -1;
  return need(s.get_mesh_num, "Quadtree mesh lookups are")(i - 2, j - 2, lv.level, kind, e) && e > 0;
}

}  // namespace

QuadtreeServices& quadtree_services() { return g_services; }

void sample_quadtree_output(std::int32_t code, const QuadtreeLevel& lv, QuadtreeGrids& out) {
  const QuadtreeServices& s = g_services;
  static_cast<void>(need(s.get_mesh_num, "Quadtree mesh lookups are"));
  need(s.output_activity, "Quadtree map output activity is")(code, lv.four_per_cell, !without_wet_test(code),
                                                             lv.wet_dry_depth, lv.cutoff, lv.threshold,
                                                             lv.time_output, lv.activity);
  std::vector<float> cell_x, cell_y, node_values, node_vectors;
  const bool results = need(s.fill_results, "Quadtree map output results are")(
      code == 3 || code == 4 || code == 16, code, lv.threshold, cell_x, cell_y, node_values, node_vectors);

  Positions pos(lv, out);
  auto cell_at = [&](std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(lv.dim_i) + static_cast<std::size_t>(i - 1);
  };
  auto wet = [&](std::int32_t e) { return (lv.cell_wet[static_cast<std::size_t>(e - 1)] & 1) != 0; };

  // Cells and their faces.
  std::fill(out.mask.begin(), out.mask.end(), std::uint8_t{0});
  for (std::int32_t i = lv.i_first; i <= lv.i_last; ++i)
    for (std::int32_t j = lv.j_first; j <= lv.j_last; ++j) {
      std::int32_t e = 0;
      if (!mesh_element(s, lv, i, j, 2, e)) {
        out.mask[cell_at(i, j)] = kNoElement;
        continue;
      }
      const std::uint8_t f = wet(e) ? 1 : 0;
      out.mask[cell_at(i, j)] = f;
      pos.flag(2 * i - 5, 2 * j - 5, f);
      for (const Face& face : faces_of(lv, i, j)) {
        std::int32_t fe = 0;
        if (mesh_element(s, lv, face.i, face.j, face.kind, fe)) pos.flag(face.a, face.b, need(s.face_flag, "Quadtree face flags are")(fe, face.kind));
      }
    }

  // Corners: of the working level at (2c, 2r), of another level where a working cell shares them.
  struct Corner {
    std::int32_t node, a, b;
  };
  std::vector<Corner> corners;
  for (std::size_t n = 0; n < lv.nodes.size(); ++n) {
    const QuadtreeNode& node = lv.nodes[n];
    if (node.kind != 2) continue;
    const auto id = static_cast<std::int32_t>(n + 1);
    if (node.level == lv.level) {
      bool any = false;
      for (const std::int32_t c : node.cells) any = any || (c > 0 && wet(c));
      pos.flag(2 * node.i, 2 * node.j, any ? 1 : 0);
      corners.push_back({id, 2 * node.i, 2 * node.j});
      continue;
    }
    std::int32_t ci = 0, cj = 0, cell = 0;
    const std::int32_t k = need(s.shares_corner, "Quadtree shared corners are")(id, lv.level, ci, cj, cell);
    if (k < 1 || k > 8) continue;
    const auto p = code_position(k, ci, cj);
    pos.flag(p[0], p[1], cell > 0 && wet(cell) ? 1 : 0);
    corners.push_back({id, p[0], p[1]});
  }

  const std::int32_t last_a = 2 * (lv.i_last - lv.i_first), last_b = 2 * (lv.j_last - lv.j_first);
  auto flag_at = [&](std::int32_t a, std::int32_t b) { return pos.inside(a, b) ? out.flags[pos.at(a, b)] : kNoElement; };
  // Faces between two wet corners count as wet.
  for (std::int32_t a = 0; a <= last_a; a += 2)
    for (std::int32_t b = 0; b <= last_b; b += 2) {
      if (flag_at(a, b) != 1) continue;
      if (flag_at(a + 1, b) == kNoElement && flag_at(a + 2, b) == 1) pos.flag(a + 1, b, 1);
      if (flag_at(a, b + 1) == kNoElement && flag_at(a, b + 2) == 1) pos.flag(a, b + 1, 1);
    }
  if (!results) return;

  const bool vec = vector_type(code);
  auto magnitude = [](float x, float y) { return std::sqrt(x * x + y * y); };
  for (std::int32_t i = lv.i_first; i <= lv.i_last; ++i)
    for (std::int32_t j = lv.j_first; j <= lv.j_last; ++j) {
      const std::size_t k = cell_at(i, j);
      const std::int32_t a = 2 * i - 5, b = 2 * j - 5;
      std::int32_t e = 0;
      if (!mesh_element(s, lv, i, j, 2, e)) {
        out.value[k] = kQuadtreeNoValue;
        pos.value(a, b, kQuadtreeNoValue);
        if (vec) {
          out.second[k] = kQuadtreeNoValue;
          pos.direction(a, b, kQuadtreeNoValue);
        }
        continue;
      }
      const float x = cell_x[static_cast<std::size_t>(e - 1)];
      if (!vec) {
        out.value[k] = x;
        pos.value(a, b, x);
      } else {
        const float y = cell_y[static_cast<std::size_t>(e - 1)];
        // The value grid carries the magnitude, as on the fixed grid; the direction goes beside.
        out.value[k] = magnitude(x, y);
        out.second[k] = std::atan2(y, x);
        pos.value(a, b, out.value[k]);
        pos.direction(a, b, out.second[k]);
      }
      for (const Face& face : faces_of(lv, i, j)) {
        std::int32_t fe = 0;
        if (!mesh_element(s, lv, face.i, face.j, face.kind, fe)) continue;
        float fx = kQuadtreeNoValue, fy = kQuadtreeNoValue;
        bool no_x = true, no_y = true;
        need(s.face_values, "Quadtree face values are")(fe, face.kind, code, fx, fy, no_x, no_y);
        if (no_x || no_y) continue;
        pos.value(face.a, face.b, vec ? magnitude(fx, fy) : fx);
        if (vec) pos.direction(face.a, face.b, std::atan2(fy, fx));
      }
    }

  for (const Corner& c : corners) {
    const auto n = static_cast<std::size_t>(c.node - 1);
    if (!vec) {
      if (n < node_values.size()) pos.value(c.a, c.b, node_values[n]);
      continue;
    }
    if (2 * n + 1 >= node_vectors.size()) continue;
    const float x = node_vectors[2 * n], y = node_vectors[2 * n + 1];
    pos.value(c.a, c.b, magnitude(x, y));
    pos.direction(c.a, c.b, std::atan2(y, x));
  }

  // A wet face left without a value takes the mean of its two neighbours.
  auto value_at = [&](std::int32_t a, std::int32_t b) { return out.values[pos.at(a, b)]; };
  auto direction_at = [&](std::int32_t a, std::int32_t b) { return out.directions[pos.at(a, b)]; };
  for (std::int32_t a = 0; a <= last_a; a += 2)
    for (std::int32_t b = 0; b <= last_b; b += 2)
      for (const auto [da, db] : {std::array<std::int32_t, 2>{1, 0}, std::array<std::int32_t, 2>{0, 1}}) {
        const std::int32_t a1 = a + da, b1 = b + db, a2 = a + 2 * da, b2 = b + 2 * db;
        if (!pos.inside(a2, b2) || flag_at(a1, b1) != 1) continue;
        if (std::fabs(value_at(a1, b1) - kPositionNoValue) > 0.0001f) continue;
        pos.value(a1, b1, 0.5f * (value_at(a, b) + value_at(a2, b2)));
        if (vec) pos.direction(a1, b1, 0.5f * (direction_at(a, b) + direction_at(a2, b2)));
      }
}

}  // namespace kivran::map_output
