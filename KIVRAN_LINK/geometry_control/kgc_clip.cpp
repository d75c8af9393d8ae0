/*
 * Reads polygons from a GIS layer one object at a time and marks which grid elements lie inside
 * each. A ClipLayer is opened, then next or next_on_lattice is called until it returns none; both
 * go through read, which leaves the vertices in vx_ and vy_. The region is then turned into the
 * domain's local frame and shifted so that one fill routine suits every kind of point.
 */
#include "geometry_control/kgc_clip.h"

#include <span>

#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"

namespace kivran::geometry_control {

// Must run for the current domain before ClipLayer::next, which clears and fills these grids but
// does not size them.
void ZptMasks::size_to(const Domain2D& dom) {
  const std::size_t n = static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  for (auto& k : kind) k.assign(n, 0);
  work.assign(n, 0);
}

void ZptMasks::set_all(std::uint8_t v) {
  for (auto& k : kind) std::fill(k.begin(), k.end(), v);
}

ClipLayer::~ClipLayer() { close(); }

void ClipLayer::open(const std::string& path) {
  // Lets one object be used for several layers in turn without leaving the earlier one open.
  close();
  id_ = gis::OpenGIS(path, "", "I ", false);
  if (id_ > 0) gis::gisReadHeader(id_);
  vx_.assign(gis::kMaxGisVertices + 1, 0.0);
  vy_.assign(gis::kMaxGisVertices + 1, 0.0);
}

// A layer that is closed or did not open counts as ended, so reading it yields none.
bool ClipLayer::at_end() const { return id_ <= 0 || gis::gis_layer_table()[id_].end_of_data; }

// Tells an object that is not a region apart from the end of the data, so a caller can skip the
// first and stop at the second.
ClipLayer::Next ClipLayer::read(gis::GisObject& obj, int& n) {
  n = 0;
  if (at_end()) return Next::none;
  if (!gis::gisObjectType(id_, obj)) return Next::none;
  std::string record(gis::kMaxRecordText, ' ');
  gis::gisReadRecord(id_, obj, record, gis::kMaxRecordText);
  double angle = 0, length = 0;
  if (!obj.is_region) {
    for (int s = 0; s < obj.n_sections; ++s)
      gis::gisReadObject(id_, obj, std::span<double>(vx_), std::span<double>(vy_), gis::kMaxGisVertices, n, x_, y_,
                         angle, length, false);
    return Next::not_region;
  }
  gis::gisReadObject(id_, obj, std::span<double>(vx_), std::span<double>(vy_), gis::kMaxGisVertices, n, x_, y_, angle,
                     length, true);
  return Next::region;
}

// Replaces the masks with those of the next region. They are left as they were when the object is
// not a region or the data has ended.
ClipLayer::Next ClipLayer::next(const Domain2D& dom, ZptMasks& masks, int& count) {
  count = 0;
  gis::GisObject obj;
  int n = 0;
  if (const Next got = read(obj, n); got != Next::region) return got;
  std::vector<real> u(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
  const std::array<double, 4> shift_j{2.5, 2.0, 2.5, 2.0};  // ZC, ZU, ZV, ZH along the second index
  const std::array<double, 4> shift_i{2.5, 2.5, 2.0, 2.0};
  for (int kind = 0; kind < 4; ++kind) {
    // Element (i, j) of this kind lies at ((j - shift_j) dx, (i - shift_i) dy) in the grid
    // frame; the fill tests (j dx, i dy), so the region moves by the shift instead.
    for (int k = 0; k < n; ++k) {
      double lu = 0, lv = 0;
      dom.to_local(vx_[static_cast<std::size_t>(k)], vy_[static_cast<std::size_t>(k)], lu, lv);
      // With 10 m cells, the ZC element at index 3 lies at 5 m. The region moves by 25 m and the
      // fill tests 3 * 10 = 30 m, the same relative place. The origin is taken off in double
      // before the value is narrowed to real, which spares the digits of large map coordinates.
      u[static_cast<std::size_t>(k)] = static_cast<real>(lu + shift_j[static_cast<std::size_t>(kind)] * dom.cell_a);
      v[static_cast<std::size_t>(k)] = static_cast<real>(lv + shift_i[static_cast<std::size_t>(kind)] * dom.cell_b);
    }
    auto& grid = masks.kind[static_cast<std::size_t>(kind)];
    std::fill(grid.begin(), grid.end(), 0);
    const gis::GridWindow w = gis::fill_grid_inside_polygon_op(
        grid.data(), masks.work.data(), dom.nx, dom.ny, static_cast<real>(dom.cell_a), static_cast<real>(dom.cell_b), 0,
        0, true, gis::FillValue{}, u.data(), v.data(), n, &obj.ir[1], obj.nr);
    // The sum runs over all four kinds, so zero means that the region holds no element of any
    // kind.
    count += w.count;
  }
  return Next::region;
}

// Does the same for one regular lattice and sizes both arrays itself. The first point's position
// is given in the domain's local frame.
ClipLayer::Next ClipLayer::next_on_lattice(const Domain2D& dom, std::vector<std::uint8_t>& mask,
                                           std::vector<std::uint8_t>& work, int n_rows, int n_cols, double spacing,
                                           double x_first, double y_first, int& count) {
  count = 0;
  gis::GisObject obj;
  int n = 0;
  if (const Next got = read(obj, n); got != Next::region) return got;
  // Lattice point (r, c) sits at (c s, r s) once the region is moved by one spacing less
  // the lattice's first point.
  std::vector<real> u(static_cast<std::size_t>(n)), v(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    double lu = 0, lv = 0;
    dom.to_local(vx_[static_cast<std::size_t>(k)], vy_[static_cast<std::size_t>(k)], lu, lv);
    // With a spacing of 5 and a first point at 2 the region moves by 3, so that point is tested at
    // 5, the place of column 1.
    u[static_cast<std::size_t>(k)] = static_cast<real>(lu + spacing - x_first);
    v[static_cast<std::size_t>(k)] = static_cast<real>(lv + spacing - y_first);
  }
  const std::size_t size = static_cast<std::size_t>(n_rows) * static_cast<std::size_t>(n_cols);
  mask.assign(size, 0);
  work.assign(size, 0);
  const gis::GridWindow w =
      gis::fill_grid_inside_polygon_op(mask.data(), work.data(), n_rows, n_cols, static_cast<real>(spacing),
                                       static_cast<real>(spacing), 0, 0, true, gis::FillValue{}, u.data(), v.data(), n,
                                       &obj.ir[1], obj.nr);
  count = w.count;
  return Next::region;
}

// Clearing the id makes a second call harmless, as when the destructor follows an explicit close.
void ClipLayer::close() {
  if (id_ > 0) gis::gisCloseLayer(id_);
  id_ = 0;
}

}  // namespace kivran::geometry_control
