/*
 * Wraps the mesh library's pointer-based calls in value types that tests can build, compare and
 * search. A test describes grids with layer, hands each to add, and then calls calculate, which
 * builds the mesh and copies every pulled array into a Mesh. The library holds the layers and the
 * result between calls, so the adds must come first. Nothing here releases that state; a caller
 * does so with ortisMesh_free once it has its Mesh.
 */
#pragma once
// Builds meshes through the library's C interface and pulls everything back, for tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ortis_mesh_api.h"

namespace ortis_test {

// One masked grid: entry for column i and row j at i * ny + j.
struct Layer {
  double x0 = 0, y0 = 0, dx = 1;
  std::uint32_t nx = 1, ny = 1;
  std::vector<std::int8_t> mask;
};

// A layer marking the cells for which marked(i, j) holds.
inline Layer layer(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny,
                   const std::function<bool(int, int)>& marked = [](int, int) { return true; }) {
  // The mask starts at zero and has nx * ny entries, with j running fastest: with ny 3, column 2
  // and row 1 land at 7.
  Layer l{x0, y0, dx, nx, ny, std::vector<std::int8_t>(static_cast<std::size_t>(nx) * ny, 0)};
  for (std::uint32_t i = 0; i < nx; ++i)
    for (std::uint32_t j = 0; j < ny; ++j) l.mask[i * ny + j] = marked(static_cast<int>(i), static_cast<int>(j)) ? 1 : 0;
  return l;
}

inline int add(Layer l) {
  // Starts at -1 so that a 0 can only have come from the library.
  std::int32_t err = -1;
  ortisMesh_addLayer(&l.x0, &l.y0, &l.dx, &l.nx, &l.ny, l.mask.data(), &err);
  return err;
}

struct QueuedError {
  int code = 0;
  double x = 0, y = 0;
  std::string text;
  int length = 0;
};

inline QueuedError error_at(int index) {
  QueuedError e;
  char message[1024];
  double xy[2] = {-1, -1};
  std::int32_t code = -1, length = -1;
  ortisMesh_getError(&index, &code, xy, message, &length, 1024);
  // The text is cut at the first zero byte, while length is the library's own figure, so a test
  // can hold one against the other.
  e.code = code, e.x = xy[0], e.y = xy[1], e.text = message, e.length = length;
  return e;
}

// Everything the pulls hand out, as they hand it out.
struct Mesh {
  int nc = 0, nu = 0, nv = 0, nk = 0, err = -1;
  std::vector<std::int32_t> uf1, uf2, uf3, uf4, vf1, vf2, vf3, vf4, level, i, j, corners;
  std::vector<double> dx, cx, cy;
  std::vector<std::int32_t> u_c1, u_c2, u_level, u_i, u_j, v_c3, v_c4, v_level, v_i, v_j;
  std::vector<double> ux, uy, vx, vy;
  std::vector<std::int32_t> k_cells, k_uf, k_vf;
  std::vector<double> kx, ky;
  // Compares every count, index and coordinate, the doubles exactly, so two builds are equal only
  // without any rounding difference.
  bool operator==(const Mesh&) const = default;

  // The corners of cell c (0-based) in their counter-clockwise order, 0-based.
  std::vector<int> cell_corners(int c) const {
    std::vector<int> out;
    // Each cell owns eight slots, holding 1-based corner numbers with 0 for an unused one: 3, 0, 7
    // and five zeros give 2 and 6.
    for (int p = 0; p < 8; ++p)
      if (int k = corners[8 * c + p]; k > 0) out.push_back(k - 1);
    return out;
  }
};

inline Mesh calculate() {
  Mesh m;
  std::int32_t nc = -1, nu = -1, nv = -1, nk = -1, err = -1;
  ortisMesh_calculate(&nc, &nu, &nv, &nk, &err);
  m.nc = nc, m.nu = nu, m.nv = nv, m.nk = nk, m.err = err;
  // A negative count would turn into a huge size in the casts below. The counts and the error code
  // are already copied, so the caller can still read them.
  if (nc < 0) return m;
  const auto C = static_cast<std::size_t>(nc), U = static_cast<std::size_t>(nu), V = static_cast<std::size_t>(nv),
             K = static_cast<std::size_t>(nk);
  // Each array gets its full size before its pull, because the library writes through bare
  // pointers and cannot grow a vector.
  for (auto* v : {&m.uf1, &m.uf2, &m.uf3, &m.uf4, &m.vf1, &m.vf2, &m.vf3, &m.vf4, &m.level, &m.i, &m.j}) v->resize(C);
  m.dx.resize(C), m.cx.resize(C), m.cy.resize(C), m.corners.resize(8 * C);
  ortisMesh_pullCellData(m.uf1.data(), m.uf2.data(), m.uf3.data(), m.uf4.data(), m.vf1.data(), m.vf2.data(),
                         m.vf3.data(), m.vf4.data(), m.dx.data(), m.level.data(), m.i.data(), m.j.data());
  ortisMesh_pullCellCorners(m.corners.data());
  ortisMesh_pullCellCoords(m.cx.data(), m.cy.data());
  for (auto* v : {&m.u_c1, &m.u_c2, &m.u_level, &m.u_i, &m.u_j}) v->resize(U);
  for (auto* v : {&m.v_c3, &m.v_c4, &m.v_level, &m.v_i, &m.v_j}) v->resize(V);
  m.ux.resize(U), m.uy.resize(U), m.vx.resize(V), m.vy.resize(V);
  ortisMesh_pullUFaceData(m.u_c1.data(), m.u_c2.data(), m.u_level.data(), m.u_i.data(), m.u_j.data());
  ortisMesh_pullVFaceData(m.v_c3.data(), m.v_c4.data(), m.v_level.data(), m.v_i.data(), m.v_j.data());
  ortisMesh_pullUFaceCoords(m.ux.data(), m.uy.data());
  ortisMesh_pullVFaceCoords(m.vx.data(), m.vy.data());
  // A corner takes four cells, two u faces and two v faces, so corner k starts at 4 * k in k_cells
  // and 2 * k in the face lists.
  m.k_cells.resize(4 * K), m.k_uf.resize(2 * K), m.k_vf.resize(2 * K), m.kx.resize(K), m.ky.resize(K);
  ortisMesh_pullCornerData(m.k_cells.data(), m.k_uf.data(), m.k_vf.data());
  ortisMesh_pullCornerCoords(m.kx.data(), m.ky.data());
  return m;
}

// Index of the element at (x, y) among xs, ys, -1 for none.
inline int at(const std::vector<double>& xs, const std::vector<double>& ys, double x, double y) {
  for (std::size_t k = 0; k < xs.size(); ++k)
    if (xs[k] == x && ys[k] == y) return static_cast<int>(k);
  return -1;
}

}  // namespace ortis_test
