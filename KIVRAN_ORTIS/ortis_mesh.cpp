// Building the quadtree mesh from masked refinement layers: the split of refined cells, the
// faces and corners with their links, and the error queue of the mesh calls.

#include "ortis_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <tuple>

#include "kivran/module_reset.h"

namespace kivran::ortis {

OrtisMesh& mesh() {
  static OrtisMesh m;
  return m;
}

namespace {

// Back to the state at load: every list made anew, with its first capacity.
void reset_module() {
  OrtisMesh& m = mesh();
  clear_errors();
  list_allocator() = &std::malloc;
  m.~OrtisMesh();
  new (&m) OrtisMesh();
}
[[maybe_unused]] const bool kResetAdded = add_module_reset(reset_module);

// Lists of one group grow together: a failure part-way takes every one back to `n`.
template <class... L>
void truncate_all(std::uint32_t n, L&... lists) {
  ((lists.count = std::min(lists.count, n)), ...);
}

// Appends one value to each list of a group and then enters the new element with `enter`,
// all or nothing, so the lists of a group always keep one count. Returns the new index.
template <class Enter, class... L, class... V>
i32 append_together(Enter&& enter, std::tuple<L&...> lists, const V&... values) {
  const std::uint32_t n = std::get<0>(lists).count;
  try {
    std::apply([&](auto&... l) { (l.pushBack(values), ...); }, lists);
    enter(static_cast<i32>(n));
  } catch (...) {
    std::apply([&](auto&... l) { truncate_all(n, l...); }, lists);
    throw;
  }
  return static_cast<i32>(n);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Error queue

void push_error() {
  OrtisMesh& m = mesh();
  const std::uint32_t n = m.err_codes.count;
  if (n >= kMaxQueued) return;
  const bool limit = n == kMaxQueued - 1;
  const i32 code = limit ? kErrLimit : m.errCode;
  const double x = limit ? 0.0 : m.errX, y = limit ? 0.0 : m.errY;
  const char* text = limit ? "Error limit exceeded" : m.errMessage;
  char* copy = nullptr;
  try {
    const std::size_t len = std::strlen(text);
    try {
      copy = allocate<char>(len + 1, "TList::pushBack()");
      std::memcpy(copy, text, len + 1);
    } catch (const TcpuMemoryException&) {
      // Out of memory the error is still told, from the reserve (one such entry at a time).
      if (std::find(m.err_texts.data, m.err_texts.data + n, m.errReserve) != m.err_texts.data + n) throw;
      std::snprintf(m.errReserve, sizeof m.errReserve, "%s", text);
      copy = m.errReserve;
    }
    m.err_codes.pushBack(code);
    m.err_x.pushBack(x);
    m.err_y.pushBack(y);
    m.err_texts.pushBack(copy);
  } catch (const TcpuMemoryException&) {
    // With no memory left for the entry the queue keeps what it holds, all four lists alike.
    truncate_all(n, m.err_codes, m.err_x, m.err_y, m.err_texts);
    if (copy != m.errReserve) std::free(copy);
  }
}

void clear_errors() {
  OrtisMesh& m = mesh();
  for (std::uint32_t k = 0; k < m.err_texts.count; ++k) {
    if (m.err_texts[k] != m.errReserve) std::free(m.err_texts[k]);
  }
  m.err_texts.clear();
  m.err_codes.clear();
  m.err_x.clear();
  m.err_y.clear();
  m.errCode = 0;
}

void queue_error(i32 code, double x, double y, const char* fmt, ...) {
  OrtisMesh& m = mesh();
  m.errCode = code;
  m.errX = x;
  m.errY = y;
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(m.errMessage, sizeof m.errMessage, fmt, args);
  va_end(args);
  push_error();
}

void get_error(i32 index, i32* code, double* xy, char* message, i32* length) {
  const OrtisMesh& m = mesh();
  const char* text = "No errors";
  i32 c = 0;
  double x = 0, y = 0;
  if (index >= 0 && static_cast<std::uint32_t>(index) < m.err_codes.count) {
    const auto k = static_cast<std::uint32_t>(index);
    c = m.err_codes[k];
    x = m.err_x[k];
    y = m.err_y[k];
    text = m.err_texts[k];
  }
  if (code) *code = c;
  if (xy) {
    xy[0] = x;
    xy[1] = y;
  }
  std::size_t len = std::strlen(text);
  if (len > 1023) len = 1023;
  if (message) {
    std::memcpy(message, text, len);
    message[len] = '\0';
  }
  if (length) *length = static_cast<i32>(len);
}

// ---------------------------------------------------------------------------------------
// Layers

namespace {

// The cells' lookup, made from the cell lists in their order.
void index_cells() {
  OrtisMesh& m = mesh();
  const std::uint32_t n = m.c_dx.count;
  // Counted as dropped until it is whole, so a make cut short by memory is made again.
  m.cellIndexDropped = true;
  m.cellIndex.release();
  m.cellIndex.reserve(n);
  for (std::uint32_t k = 0; k < n; ++k) m.cellIndex.insert(m.frame, static_cast<i32>(k), m.c_x[k], m.c_y[k]);
  m.cellIndexDropped = false;
}

void hold_cell_index() {
  if (mesh().cellIndexDropped) index_cells();
}

i32 add_cell(double dx, double x, double y, i32 level, i32 i, i32 j) {
  OrtisMesh& m = mesh();
  const i32 found = m.cellIndex.find(m.frame, x, y, m.c_x.data, m.c_y.data);
  if (found >= 0) return found;
  return append_together([&](i32 k) { m.cellIndex.insert(m.frame, k, x, y); },
                         std::tie(m.c_dx, m.c_x, m.c_y, m.c_level, m.c_i, m.c_j), dx, x, y, level, i, j);
}

void memory_error(const char* where) {
  queue_error(kErrMemory, 0.0, 0.0, "CPU memory allocation failed in %s", where);
}

}  // namespace

void add_layer(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny, const std::int8_t* mask,
               i32* error) {
  OrtisMesh& m = mesh();
  clear_errors();
  m.ready = false;
  ++m.generation;
  try {
    hold_cell_index();
    // A size that is no positive number, or an origin that is no number, would divide by
    // zero or place every cell nowhere: the layer is refused.
    if (!(dx > 0) || !std::isfinite(dx) || !std::isfinite(x0) || !std::isfinite(y0)) {
      queue_error(kErrOther, 0.0, 0.0, "Layer refused: dx = %g must be positive and x0 = %g, y0 = %g finite", dx, x0,
                  y0);
    } else if (m.baseDx == 0) {
      m.baseDx = dx;
      m.snapTol = dx / 2048;
      m.minDx = dx;
      m.errCode = 0;
      LookupFrame& f = m.frame;
      f.bucket_x0 = x0 - m.snapTol;
      f.bucket_y0 = y0 - m.snapTol;
      f.bucket_dx = dx;
      f.bucket_nx = static_cast<std::uint64_t>(nx) + 1;
      f.bucket_ny = static_cast<std::uint64_t>(ny) + 1;
      f.origin_x = x0;
      f.origin_y = y0;
      f.step = dx / 1024;
      f.tol = m.snapTol;
      f.set = f.set_keys();
      if (!f.set) {
        m.baseDx = 0;
        f = LookupFrame{};
        queue_error(kErrOther, 0.0, 0.0, "Layer refused: a base grid of %u x %u cells is too large", nx, ny);
      }
    } else if (m.baseDx / 513 > dx) {
      queue_error(kErrFineLayer, 0.0, 0.0, "dx smaller than maximum refinement level of 9");
    } else {
      m.errCode = 0;
      m.minDx = std::min(m.minDx, dx);
    }
    if (m.err_codes.count == 0) {
      const i32 level = static_cast<i32>(m.layerCount);
      for (std::uint32_t i = 0; i < nx; ++i) {
        for (std::uint32_t j = 0; j < ny; ++j) {
          if (mask[static_cast<std::size_t>(i) * ny + j] > 0) {
            add_cell(dx, x0 + (i + 0.5) * dx, y0 + (j + 0.5) * dx, level, static_cast<i32>(i), static_cast<i32>(j));
          }
        }
      }
      ++m.layerCount;
    }
  } catch (const TcpuMemoryException& e) {
    memory_error(e.where);
  }
  if (error) *error = static_cast<i32>(m.err_codes.count);
}

i32 find_cell(double x, double y) {
  hold_cell_index();
  const OrtisMesh& m = mesh();
  return m.cellIndex.find(m.frame, x, y, m.c_x.data, m.c_y.data);
}

// ---------------------------------------------------------------------------------------
// The mesh

namespace {

// Marks (c_dx = 0) every cell that holds a smaller or equal cell of its lookup-grid cell
// strictly inside it, in cell order, as refinement layers leave them. The candidates of a cell
// of size s are found in a table of the cells of size up to s keyed by the s-square they lie
// in, so each cell looks at the few squares its own square overlaps.
void mark_split_cells() {
  OrtisMesh& m = mesh();
  const LookupFrame& f = m.frame;
  const std::uint32_t n = m.c_dx.count;
  // The distinct sizes, one per layer at most.
  std::vector<double> sizes;
  for (std::uint32_t k = 0; k < n; ++k) {
    const double s = m.c_dx[k];
    const auto at = std::lower_bound(sizes.begin(), sizes.end(), s);
    if (at == sizes.end() || *at != s) sizes.insert(at, s);
  }
  const auto inside = [&](std::uint32_t k, std::int64_t& bx, std::int64_t& by) {
    return f.bucket(m.c_x[k], m.c_y[k], bx, by);
  };
  const auto block = [&](double v, double s) { return static_cast<std::int64_t>(std::floor(v / s)); };
  // The squares of a size: a cell inside the lookup grid lies within one lookup-grid cell of
  // it, and a cell's own square reaches half its size beyond its centre.
  std::vector<KeyPlane> planes(sizes.size());
  for (std::size_t p = 0; p < sizes.size(); ++p) {
    const double s = sizes[p];
    const double x_lo = f.bucket_x0 - f.bucket_dx - s - f.origin_x, y_lo = f.bucket_y0 - f.bucket_dx - s - f.origin_y;
    const double x_hi = f.bucket_x0 + (static_cast<double>(f.bucket_nx) + 1) * f.bucket_dx + s - f.origin_x;
    const double y_hi = f.bucket_y0 + (static_cast<double>(f.bucket_ny) + 1) * f.bucket_dx + s - f.origin_y;
    KeyPlane& q = planes[p];
    q.x_lo = block(x_lo, s) - 1;
    q.y_lo = block(y_lo, s) - 1;
    q.nx = static_cast<std::uint64_t>(block(x_hi, s) - q.x_lo + 2);
    q.ny = static_cast<std::uint64_t>(block(y_hi, s) - q.y_lo + 2);
    if (!q.fits()) throw TcpuMemoryException{"ortisMesh_calculate()"};
  }
  std::unique_ptr<KeyTable[]> tables(new KeyTable[sizes.size()]);
  for (std::size_t p = 0; p < sizes.size(); ++p) {
    const double s = sizes[p];
    std::size_t members = 0;
    std::int64_t bx, by;
    for (std::uint32_t k = 0; k < n; ++k) members += inside(k, bx, by) && m.c_dx[k] <= s ? 1 : 0;
    tables[p].reserve(members);
    for (std::uint32_t k = 0; k < n; ++k) {
      std::uint64_t key;
      if (!inside(k, bx, by) || m.c_dx[k] > s) continue;
      if (planes[p].key(block(m.c_x[k] - f.origin_x, s), block(m.c_y[k] - f.origin_y, s), key))
        tables[p].add(key, static_cast<i32>(k));
    }
  }
  for (std::uint32_t k = 0; k < n; ++k) {
    const double s = m.c_dx[k];
    std::int64_t kbx, kby;
    if (s == 0 || !inside(k, kbx, kby)) continue;
    const std::size_t p = static_cast<std::size_t>(std::lower_bound(sizes.begin(), sizes.end(), s) - sizes.begin());
    const double half = s / 2, cx = m.c_x[k], cy = m.c_y[k];
    const std::int64_t x_lo = block(cx - half - f.origin_x, s), x_hi = block(cx + half - f.origin_x, s);
    const std::int64_t y_lo = block(cy - half - f.origin_y, s), y_hi = block(cy + half - f.origin_y, s);
    bool split = false;
    for (std::int64_t a = x_lo; a <= x_hi && !split; ++a) {
      for (std::int64_t b = y_lo; b <= y_hi && !split; ++b) {
        std::uint64_t key;
        if (!planes[p].key(a, b, key)) continue;
        for (i32 e = tables[p].head(key); e >= 0; e = tables[p].next(e)) {
          const auto u = static_cast<std::uint32_t>(e);
          if (u == k || m.c_dx[u] == 0 || m.c_dx[u] > s) continue;
          if (!(std::fabs(m.c_x[u] - cx) < half && std::fabs(m.c_y[u] - cy) < half)) continue;
          std::int64_t ubx, uby;
          inside(u, ubx, uby);
          if (ubx != kbx || uby != kby) continue;
          split = true;
          break;
        }
      }
    }
    if (split) m.c_dx[k] = 0;
  }
}

// Keeps the cells that were not split, in their order, in lists of exactly that size.
void compact_cells() {
  OrtisMesh& m = mesh();
  const std::uint32_t n = m.c_dx.count;
  std::uint32_t kept = 0;
  for (std::uint32_t k = 0; k < n; ++k) kept += m.c_dx[k] > 0 ? 1 : 0;
  const char* where = "ortisMesh_calculate()";
  std::unique_ptr<double, decltype(&std::free)> dx(allocate<double>(kept, where), &std::free);
  std::unique_ptr<double, decltype(&std::free)> xs(allocate<double>(kept, where), &std::free);
  std::unique_ptr<double, decltype(&std::free)> ys(allocate<double>(kept, where), &std::free);
  std::unique_ptr<i32, decltype(&std::free)> lv(allocate<i32>(kept, where), &std::free);
  std::unique_ptr<i32, decltype(&std::free)> is(allocate<i32>(kept, where), &std::free);
  std::unique_ptr<i32, decltype(&std::free)> js(allocate<i32>(kept, where), &std::free);
  std::uint32_t w = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (!(m.c_dx[k] > 0)) continue;
    dx.get()[w] = m.c_dx[k];
    xs.get()[w] = m.c_x[k];
    ys.get()[w] = m.c_y[k];
    lv.get()[w] = m.c_level[k];
    is.get()[w] = m.c_i[k];
    js.get()[w] = m.c_j[k];
    ++w;
  }
  auto replace = [&](auto& list, const auto* values) {
    list.clearAndInit(kept, {});
    if (kept > 0) std::memcpy(list.data, values, kept * sizeof(values[0]));
  };
  replace(m.c_dx, dx.get());
  replace(m.c_x, xs.get());
  replace(m.c_y, ys.get());
  replace(m.c_level, lv.get());
  replace(m.c_i, is.get());
  replace(m.c_j, js.get());
  // The lookup is made again at the size of the kept cells (the split ones left it larger).
  index_cells();
}

i32 add_corner(double x, double y) {
  OrtisMesh& m = mesh();
  const i32 found = m.cornerIndex.find(m.frame, x, y, m.corner_x.data, m.corner_y.data);
  if (found >= 0) return found;
  return append_together([&](i32 k) { m.cornerIndex.insert(m.frame, k, x, y); }, std::tie(m.corner_x, m.corner_y), x, y);
}

// The faces of one direction: u-faces (c1 left, c2 right) or v-faces (c3 lower, c4 upper).
struct FaceLists {
  TList<i32>&a, &b;
  TList<std::uint8_t>& by_first;
  TList<double>&x, &y;
  PointIndex& index;
  const char* text;
};

FaceLists u_faces() {
  OrtisMesh& m = mesh();
  return {m.uf_c1, m.uf_c2, m.uf_by_first, m.uf_x, m.uf_y, m.ufIndex,
          "uFace at already exists bewteen c1 %u and c2 %u, not %u and %u\n"};
}
FaceLists v_faces() {
  OrtisMesh& m = mesh();
  return {m.vf_c3, m.vf_c4, m.vf_by_first, m.vf_x, m.vf_y, m.vfIndex,
          "vFace at already exists bewteen c3 %u and c4 %u, not %u and %u\n"};
}

// A new face takes its level, i and j from its first cell a, or its second b (by_first 0).
i32 add_face(const FaceLists& L, i32 a, i32 b, double x, double y, std::uint8_t by_first) {
  OrtisMesh& m = mesh();
  const i32 found = L.index.find(m.frame, x, y, L.x.data, L.y.data);
  if (found >= 0) {
    const auto f = static_cast<std::uint32_t>(found);
    if (L.a[f] != a || L.b[f] != b) {
      queue_error(kErrOther, L.x[f], L.y[f], L.text, static_cast<unsigned>(L.a[f]), static_cast<unsigned>(L.b[f]),
                  static_cast<unsigned>(a), static_cast<unsigned>(b));
    }
    return found;
  }
  return append_together([&](i32 k) { L.index.insert(m.frame, k, x, y); }, std::tie(L.a, L.b, L.x, L.y, L.by_first),
                         a, b, x, y, by_first);
}

// Faces and corners of every cell, side by side: south, east, north, west.
void sweep() {
  OrtisMesh& m = mesh();
  const FaceLists U = u_faces(), V = v_faces();
  const std::uint32_t n = m.c_dx.count;
  // The starts count only the cells swept, so a sweep cut short leaves a consistent list.
  m.c_cornerStart.clearAndInit(n + 1, 0);
  m.c_cornerStart.count = 1;
  for (std::uint32_t c = 0; c < n; ++c) {
    const double s = m.c_dx[c], x = m.c_x[c], y = m.c_y[c];
    const i32 me = static_cast<i32>(c);
    i32 corners[8];
    int nc = 0;
    auto set = [&](TList<i32>& list, i32 cell, i32 face) { list[static_cast<std::uint32_t>(cell)] = face; };

    corners[nc++] = add_corner(x - s / 2, y - s / 2);
    // South: the faces of the cells below (lower b, upper this cell).
    if (const i32 b = find_cell(x, y - s); b >= 0) {
      const i32 f = add_face(V, b, me, x, y - s / 2, 1);
      set(m.c_vf1, me, f), set(m.c_vf2, me, f), set(m.c_vf3, b, f), set(m.c_vf4, b, f);
    } else {
      bool half = false;
      if (const i32 b = find_cell(x - s / 4, y - 3 * s / 4); b >= 0) {
        const i32 f = add_face(V, b, me, x - s / 4, y - s / 2, 1);
        set(m.c_vf1, me, f), set(m.c_vf3, b, f), set(m.c_vf4, b, f);
        half = true;
      }
      if (const i32 b = find_cell(x + s / 4, y - 3 * s / 4); b >= 0) {
        const i32 f = add_face(V, b, me, x + s / 4, y - s / 2, 1);
        set(m.c_vf2, me, f), set(m.c_vf3, b, f), set(m.c_vf4, b, f);
        half = true;
      }
      if (half) corners[nc++] = add_corner(x, y - s / 2);
    }
    corners[nc++] = add_corner(x + s / 2, y - s / 2);
    // East: left this cell, right b; the face is the east side of the cell west of b.
    if (const i32 b = find_cell(x + s, y); b >= 0) {
      const i32 f = add_face(U, me, b, x + s / 2, y, 0);
      set(m.c_uf3, me, f), set(m.c_uf4, me, f), set(m.c_uf1, b, f), set(m.c_uf2, b, f);
    } else {
      bool half = false;
      if (const i32 b = find_cell(x + 3 * s / 4, y - s / 4); b >= 0) {
        const i32 f = add_face(U, me, b, x + s / 2, y - s / 4, 0);
        set(m.c_uf3, me, f), set(m.c_uf1, b, f), set(m.c_uf2, b, f);
        half = true;
      }
      if (const i32 b = find_cell(x + 3 * s / 4, y + s / 4); b >= 0) {
        const i32 f = add_face(U, me, b, x + s / 2, y + s / 4, 0);
        set(m.c_uf4, me, f), set(m.c_uf1, b, f), set(m.c_uf2, b, f);
        half = true;
      }
      if (half) corners[nc++] = add_corner(x + s / 2, y);
    }
    corners[nc++] = add_corner(x + s / 2, y + s / 2);
    // North: lower this cell, upper b; the face is the north side of the cell south of b.
    if (const i32 b = find_cell(x, y + s); b >= 0) {
      const i32 f = add_face(V, me, b, x, y + s / 2, 0);
      set(m.c_vf3, me, f), set(m.c_vf4, me, f), set(m.c_vf1, b, f), set(m.c_vf2, b, f);
    } else {
      bool half = false;
      if (const i32 b = find_cell(x - s / 4, y + 3 * s / 4); b >= 0) {
        const i32 f = add_face(V, me, b, x - s / 4, y + s / 2, 0);
        set(m.c_vf3, me, f), set(m.c_vf1, b, f), set(m.c_vf2, b, f);
        half = true;
      }
      if (const i32 b = find_cell(x + s / 4, y + 3 * s / 4); b >= 0) {
        const i32 f = add_face(V, me, b, x + s / 4, y + s / 2, 0);
        set(m.c_vf4, me, f), set(m.c_vf1, b, f), set(m.c_vf2, b, f);
        half = true;
      }
      if (half) corners[nc++] = add_corner(x, y + s / 2);
    }
    corners[nc++] = add_corner(x - s / 2, y + s / 2);
    // West: left b, right this cell.
    if (const i32 b = find_cell(x - s, y); b >= 0) {
      const i32 f = add_face(U, b, me, x - s / 2, y, 1);
      set(m.c_uf1, me, f), set(m.c_uf2, me, f), set(m.c_uf3, b, f), set(m.c_uf4, b, f);
    } else {
      bool half = false;
      if (const i32 b = find_cell(x - 3 * s / 4, y - s / 4); b >= 0) {
        const i32 f = add_face(U, b, me, x - s / 2, y - s / 4, 1);
        set(m.c_uf1, me, f), set(m.c_uf3, b, f), set(m.c_uf4, b, f);
        half = true;
      }
      if (const i32 b = find_cell(x - 3 * s / 4, y + s / 4); b >= 0) {
        const i32 f = add_face(U, b, me, x - s / 2, y + s / 4, 1);
        set(m.c_uf2, me, f), set(m.c_uf3, b, f), set(m.c_uf4, b, f);
        half = true;
      }
      if (half) corners[nc++] = add_corner(x - s / 2, y);
    }
    for (int k = 0; k < nc; ++k) m.c_corners.pushBack(corners[k]);
    m.c_cornerStart[c + 1] = m.c_corners.count;
    m.c_cornerStart.count = c + 2;
  }
}

// Links of every corner to the faces along it and the cells around it, each found at the
// finest level that has one.
void link_corners() {
  OrtisMesh& m = mesh();
  const std::uint32_t nk = m.corner_x.count;
  // The corner levels and weights are the mesh file's work lists, made when one is written.
  m.corner_z.clearAndInit(0, 0.0);
  m.corner_weight.clearAndInit(0, 0.0);
  m.corner_cells.clearAndInit(4 * nk, -1);
  m.corner_uf.clearAndInit(2 * nk, -1);
  m.corner_vf.clearAndInit(2 * nk, -1);
  m.uf_corners.clearAndInit(2 * m.uf_x.count, -1);
  m.vf_corners.clearAndInit(2 * m.vf_x.count, -1);
  auto uf_at = [&](double x, double y) { return m.ufIndex.find(m.frame, x, y, m.uf_x.data, m.uf_y.data); };
  auto vf_at = [&](double x, double y) { return m.vfIndex.find(m.frame, x, y, m.vf_x.data, m.vf_y.data); };
  // Quadrant points per slot (NE, NW, SW, SE), as multiples of d: the axis point first.
  static const int kQuadrant[4][3][2] = {{{1, 0}, {1, 1}, {0, 1}},
                                         {{0, 1}, {-1, 1}, {-1, 0}},
                                         {{-1, 0}, {-1, -1}, {0, -1}},
                                         {{0, -1}, {1, -1}, {1, 0}}};
  for (std::uint32_t k = 0; k < nk; ++k) {
    const double x = m.corner_x[k], y = m.corner_y[k];
    const i32 me = static_cast<i32>(k);
    bool below = false, above = false, left = false, right = false;
    bool slot_done[4] = {false, false, false, false};
    for (int lvl = 10; lvl >= 1; --lvl) {
      const double d = std::ldexp(m.baseDx, -lvl);
      if (!below) {
        if (const i32 f = uf_at(x, y - d); f >= 0) {
          m.corner_uf[2 * k] = f, m.uf_corners[2 * static_cast<std::uint32_t>(f) + 1] = me, below = true;
        }
      }
      if (!above) {
        if (const i32 f = uf_at(x, y + d); f >= 0) {
          m.corner_uf[2 * k + 1] = f, m.uf_corners[2 * static_cast<std::uint32_t>(f)] = me, above = true;
        }
      }
      if (!left) {
        if (const i32 f = vf_at(x - d, y); f >= 0) {
          m.corner_vf[2 * k] = f, m.vf_corners[2 * static_cast<std::uint32_t>(f) + 1] = me, left = true;
        }
      }
      if (!right) {
        if (const i32 f = vf_at(x + d, y); f >= 0) {
          m.corner_vf[2 * k + 1] = f, m.vf_corners[2 * static_cast<std::uint32_t>(f)] = me, right = true;
        }
      }
      for (int slot = 0; slot < 4; ++slot) {
        if (slot_done[slot]) continue;
        for (const auto& p : kQuadrant[slot]) {
          const i32 c = find_cell(x + p[0] * d, y + p[1] * d);
          if (c < 0) continue;
          slot_done[slot] = true;
          const auto u = static_cast<std::uint32_t>(c);
          const i32* own = m.cell_corners(u);
          if (std::find(own, own + m.corner_count(u), me) != own + m.corner_count(u)) m.corner_cells[4 * k + slot] = c;
          break;
        }
      }
      if (below && above && left && right && slot_done[0] && slot_done[1] && slot_done[2] && slot_done[3]) break;
    }
  }
}

// Every element list of the mesh: cells, faces and corners with their links.
template <class Fn>
void each_element_list(OrtisMesh& m, Fn&& fn) {
  for (TList<double>* list : {&m.c_dx, &m.c_x, &m.c_y, &m.uf_x, &m.uf_y, &m.vf_x, &m.vf_y, &m.corner_x, &m.corner_y,
                              &m.corner_z, &m.corner_weight}) {
    fn(*list);
  }
  for (TList<i32>* list : {&m.c_level, &m.c_i, &m.c_j, &m.c_uf1, &m.c_uf2, &m.c_uf3, &m.c_uf4, &m.c_vf1, &m.c_vf2,
                           &m.c_vf3, &m.c_vf4, &m.c_corners, &m.uf_c1, &m.uf_c2, &m.uf_corners,
                           &m.vf_c3, &m.vf_c4, &m.vf_corners,
                           &m.corner_cells, &m.corner_uf, &m.corner_vf}) {
    fn(*list);
  }
  fn(m.c_cornerStart);
  fn(m.uf_by_first);
  fn(m.vf_by_first);
}

// Once the mesh is complete its lists hold no room to grow (each grew by halves), and the
// cells' lookup, last read by the corner links, is given back.
void release_build_room() {
  OrtisMesh& m = mesh();
  m.cellIndex.release();
  m.cellIndexDropped = true;
  each_element_list(m, [](auto& list) { list.shrink(); });
}

}  // namespace

void calculate(i32* nCells, i32* nUFaces, i32* nVFaces, i32* nCorners, i32* error) {
  OrtisMesh& m = mesh();
  clear_errors();
  m.errCode = 0;
  m.ready = false;
  ++m.generation;
  try {
    i32 counts[4] = {0, 0, 0, 0};
    if (m.c_dx.count > 0) {
      mark_split_cells();
      compact_cells();
      const std::uint32_t n = m.c_dx.count;
      for (TList<i32>* slot : {&m.c_uf1, &m.c_uf2, &m.c_uf3, &m.c_uf4, &m.c_vf1, &m.c_vf2, &m.c_vf3, &m.c_vf4}) {
        slot->clearAndInit(n, -1);
      }
      for (TList<i32>* list : {&m.c_corners, &m.uf_c1, &m.uf_c2, &m.vf_c3, &m.vf_c4}) list->clear();
      m.uf_by_first.clear();
      m.vf_by_first.clear();
      for (TList<double>* list : {&m.uf_x, &m.uf_y, &m.vf_x, &m.vf_y, &m.corner_x, &m.corner_y}) list->clear();
      // About as many of each as there are cells: a table grows by doubling past that.
      for (PointIndex* index : {&m.ufIndex, &m.vfIndex, &m.cornerIndex}) {
        index->release();
        index->reserve(n);
      }
      sweep();
      // The corners' lookup is last read by the sweep, the faces' by the corner links.
      m.cornerIndex.release();
      link_corners();
      m.ufIndex.release();
      m.vfIndex.release();
      release_build_room();
      counts[0] = static_cast<i32>(m.c_dx.count);
      counts[1] = static_cast<i32>(m.uf_x.count);
      counts[2] = static_cast<i32>(m.vf_x.count);
      counts[3] = static_cast<i32>(m.corner_x.count);
    }
    m.ready = true;
    if (nCells) *nCells = counts[0];
    if (nUFaces) *nUFaces = counts[1];
    if (nVFaces) *nVFaces = counts[2];
    if (nCorners) *nCorners = counts[3];
  } catch (const TcpuMemoryException& e) {
    memory_error(e.where);
  } catch (const std::bad_alloc&) {
    memory_error("ortisMesh_calculate()");
  }
  if (error) *error = static_cast<i32>(m.err_codes.count);
}

void free_mesh() {
  OrtisMesh& m = mesh();
  m.baseDx = 0;
  m.snapTol = 0;
  m.layerCount = 0;
  m.frame = LookupFrame{};
  for (PointIndex* index : {&m.cellIndex, &m.ufIndex, &m.vfIndex, &m.cornerIndex}) index->release();
  m.cellIndexDropped = false;
  // The lists give their storage back: a freed mesh holds no element's record.
  each_element_list(m, [](auto& list) {
    list.clear();
    list.shrink();
  });
  for (OrtisMesh::BucketLists* b : {&m.cellBuckets, &m.ufBuckets, &m.vfBuckets}) *b = OrtisMesh::BucketLists{};
  m.vtkFileCount = UINT32_MAX;
  m.ready = false;
  ++m.generation;
}

}  // namespace kivran::ortis
