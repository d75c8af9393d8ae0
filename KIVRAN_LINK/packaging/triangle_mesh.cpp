/*
 * Collects the whole model's nodes and triangles in the stores, cuts them into per-zone lists and
 * writes those lists as binary viewer blocks or text lines. Nodes and triangles count from 1, and
 * number 0 stands for none. The writers take the plain lists that zone_triangles copies out, so
 * they need neither the stores nor the maps. build_map_mesh ends the filling stage: it moves the
 * geometry out of the stores and leaves only the values behind, so a later view of the geometry
 * has to point at the mesh that took it.
 */
#include "packaging/triangle_mesh.h"

#include <algorithm>
#include <stdexcept>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "packaging/mesh_cards.h"

namespace kivran::packaging {
namespace {

// Lengthens the vector to n entries and never shortens it, so a small or negative n changes
// nothing and existing entries keep their values.
template <class T>
void grow(std::vector<T>& v, std::int32_t n, const T& fill) {
  if (static_cast<std::int64_t>(v.size()) < n) v.resize(static_cast<std::size_t>(n), fill);
}

// Without a map the number stands for itself. With one, a number outside 1..size gives 0, which
// callers treat as no such node or triangle.
std::int32_t map_at(const std::vector<std::int32_t>* m, std::int32_t n) {
  if (m == nullptr) return n;
  return n >= 1 && static_cast<std::size_t>(n) <= m->size() ? (*m)[core::index0(n)] : 0;
}

core::UnitFile& open_file(int unit) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr) throw std::runtime_error("unit not open");
  return *f;
}

using core::trimmed;

}  // namespace

// Nodes may arrive in any order, and setting a number again replaces its values. A number below 1
// is ignored.
void TriangleStores::set_node(std::int32_t n, double px, double py, float z, float material, std::int32_t i,
                              std::int32_t j, std::int32_t kind) {
  if (n < 1) return;
  // Setting node 5 first makes five entries, and 1 to 4 hold the no-value elevation and material 0
  // until they are set.
  grow(values, n, std::array<float, 2>{static_cast<float>(kStoreNoValue), 0.0f});
  values[core::index0(n)] = {z, material};
  geometry.set_node(n, px, py, i, j, kind);
}

void TriangleStores::set_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c) {
  geometry.set_triangle(e, a, b, c);
}

// The view borrows from the stores and owns nothing. A set_node that lengthens the values can move
// them, so take a new view after adding nodes.
TriangleView triangle_view(const TriangleStores& s) { return {&s.geometry, s.values}; }

// The lists always get n_nodes and n_triangles entries. Unknown ones are filled in rather than
// skipped, because an entry's position is its zone number.
ZoneTriangles zone_triangles(const TriangleView& s, std::int32_t n_nodes, std::int32_t n_triangles,
                             const std::vector<std::int32_t>* node_to_model,
                             const std::vector<std::int32_t>* element_to_model,
                             const std::vector<std::int32_t>* model_to_node) {
  ZoneTriangles t;
  const std::int32_t model_nodes = s.geometry == nullptr ? 0 : s.geometry->n_nodes();
  const std::int32_t model_triangles = s.geometry == nullptr ? 0 : s.geometry->n_triangles();
  for (std::int32_t n = 1; n <= n_nodes; ++n) {
    const std::int32_t m = map_at(node_to_model, n);
    const bool known = m >= 1 && m <= model_nodes;
    // For an unmapped node m is 0 and k is no valid index, so k is used only after known has been
    // tested.
    const auto k = core::index0(m);
    t.x.push_back(known ? s.geometry->node_x(m) : kStoreNoValue);
    t.y.push_back(known ? s.geometry->node_y(m) : kStoreNoValue);
    t.z.push_back(known && k < s.values.size() ? s.values[k][0] : static_cast<float>(kStoreNoValue));
  }
  for (std::int32_t e = 1; e <= n_triangles; ++e) {
    const std::int32_t m = map_at(element_to_model, e);
    std::array<std::int32_t, 3> tri{0, 0, 0};
    if (m >= 1 && m <= model_triangles) {
      tri = s.geometry->triangle(m);
      // Corners come back in model numbers and are turned into zone numbers. A corner outside the
      // zone's map becomes 0.
      for (std::int32_t& v : tri) v = map_at(model_to_node, v);
    }
    t.triangles.push_back(tri);
  }
  return t;
}

std::int64_t write_wrb_mesh(int unit, const ZoneTriangles& t, const std::vector<std::int32_t>& codes) {
  core::UnitFile& f = open_file(unit);
  const auto n = static_cast<std::int32_t>(t.x.size());
  f.write_value(n);
  f.write_value(static_cast<std::int32_t>(t.triangles.size()));
  f.write_value(static_cast<std::int32_t>(codes.size()));
  for (std::int32_t c : codes) f.write_value(c);
  for (std::size_t k = 0; k < t.x.size(); ++k) {
    f.write_value(t.x[k]);
    f.write_value(t.y[k]);
  }
  for (float z : t.z) {
    f.write_value(z);
    // Each node takes six values, its elevation and five no-values.
    for (int k = 0; k < 5; ++k) f.write_value(kFloodViewerNoValue);
  }
  // The viewer's corners count from 0, so zone triangle 1, 2, 3 is written as 0, 1, 2, and a
  // missing corner 0 as -1.
  for (const auto& tri : t.triangles)
    for (std::int32_t v : tri) f.write_value(static_cast<std::int32_t>(v - 1));
  // Counted in four-byte words from 1, with each coordinate taking two. Ten nodes and two codes
  // give 3 + 2 + 40 = 45 words ahead of the elevations, and the result is 46.
  return 4 * static_cast<std::int64_t>(n) + 4 + static_cast<std::int64_t>(codes.size());
}

void write_wrr_grid(int unit, const WrrGridHeader& h) {
  core::UnitFile& f = open_file(unit);
  f.write_value(std::int32_t{2});
  f.write_value(std::int32_t{116});
  f.write_value(h.x0);
  f.write_value(h.y0);
  f.write_value(h.n_cols);
  f.write_value(h.n_rows);
  f.write_value(h.cell_size);
  f.write_value(h.cell_size);
  f.write_value(static_cast<std::int32_t>(h.codes.size()));
  f.write_value(static_cast<std::int32_t>(h.second_codes.size()));
  for (double r : h.reals) f.write_value(r);
  for (std::int32_t c : h.codes) f.write_value(c);
  for (std::int32_t c : h.second_codes) f.write_value(c);
  const std::int64_t cells = static_cast<std::int64_t>(std::max(h.n_rows, 0)) * std::max(h.n_cols, 0);
  // A grid of 3 rows and 4 columns gets 6 * 12 = 72 no-values, and a negative row or column count
  // gets none.
  for (std::int64_t k = 0; k < 6 * cells; ++k) f.write_value(kFloodViewerNoValue);
}

// Node lines carry no number, so their order gives it. Corners stay counted from 1, unlike in
// write_wrb_mesh.
std::vector<std::string> t3s_lines(const T3sHeader& h, const ZoneTriangles& t) {
  const std::string build = trimmed(h.build_text);
  std::vector<std::string> l{std::string(101, '#'),
                             "# Created by KIVRAN " + build,
                             "# KCF File: " + trimmed(h.control_file),
                             "# KLF File: " + trimmed(h.log_file),
                             ":FileType t3s ASCII",
                             "#",
                             ":Title " + trimmed(h.run_name),
                             ":Application KIVRAN",
                             ":Version " + build,
                             ":WrittenBy " + trimmed(h.host_name),
                             ":CreationDate " + trimmed(h.start_date),
                             "#",
                             ":Projection Cartesian",
                             ":Ellipsoid Unknown",
                             "#",
                             ":AttributeName " + int_field(1, 3) + " Elevation",
                             ":AttributeUnits " + int_field(1, 3) + (h.us_units ? " ft" : " m"),
                             ":AttributeType " + int_field(1, 3) + "float",
                             "#",
                             ":NodeCount " + std::to_string(t.x.size()),
                             ":ElementCount " + std::to_string(t.triangles.size()),
                             ":ElementType T3",
                             "#",
                             ":EndHeader"};
  for (std::size_t k = 0; k < t.x.size(); ++k)
    l.push_back(real_field(t.x[k], 20, 4) + real_field(t.y[k], 20, 4) + real_field(t.z[k], 16, 4));
  for (const auto& tri : t.triangles)
    l.push_back(int_field(tri[0], 10) + int_field(tri[1], 10) + int_field(tri[2], 10));
  return l;
}

gridded_inputs::MapMesh build_map_mesh(
    TriangleStores& s, std::int32_t n_nodes, std::int32_t n_triangles,
    const std::vector<const std::vector<std::int32_t>*>& zone_element_maps) {
  gridded_inputs::MapMesh m;
  const std::size_t nodes = static_cast<std::size_t>(std::max(n_nodes, 0));
  const std::size_t elements = static_cast<std::size_t>(std::max(n_triangles, 0));
  // A node or triangle the stores never set holds what an unset one holds.
  static_cast<map_output::MeshGeometry&>(m) = std::move(s.geometry);
  m.resize(static_cast<std::int32_t>(nodes), static_cast<std::int32_t>(elements));
  // The values are set aside while the stores are reset, which clears what the move left of the
  // geometry, and are then put back for the loop at the end and for later readers.
  std::vector<std::array<float, 2>> values = std::move(s.values);
  s = TriangleStores{};
  s.values = std::move(values);
  m.n_zones = static_cast<std::int32_t>(zone_element_maps.size());
  m.size_arrays();
  for (std::size_t z = 0; z < zone_element_maps.size(); ++z) {
    const std::vector<std::int32_t>* map = zone_element_maps[z];
    if (map == nullptr) continue;
    for (std::int32_t w : *map) {
      if (w < 1 || w > n_triangles) continue;
      // Membership runs zone by zone: with 100 triangles, triangle 5 of the second map lands at 1
      // * 100 + 4 = 104. A triangle listed twice in a map is counted twice.
      ++m.membership[z * static_cast<std::size_t>(n_triangles) + core::index0(w)];
    }
  }
  for (std::int32_t n = 1; n <= n_nodes; ++n) {
    const auto k = core::index0(n);
    const bool known = k < s.values.size();
    m.value(n, 1) = known ? s.values[k][0] : static_cast<float>(kStoreNoValue);
    m.value(n, 2) = known ? s.values[k][1] : 0.0f;
  }
  return m;
}

// The mesh is created on the first call, so it can be used whatever order the program's statics
// are set up in.
gridded_inputs::MapMesh& model_map_mesh() {
  static gridded_inputs::MapMesh mesh;
  return mesh;
}

// The constant exists only so that the reset is registered at start-up. The reset assigns a fresh
// mesh to the same object, so references to it stay valid but views into its arrays do not.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { model_map_mesh() = gridded_inputs::MapMesh{}; });

}  // namespace kivran::packaging
