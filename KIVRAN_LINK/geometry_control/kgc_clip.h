#pragma once
// Clip layers of the geometry commands: a GIS layer of regions, read object by object,
// each region marking the elevation points of the working grid that lie inside it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_object.h"

namespace kivran::geometry_control {

// One selection grid per element kind (index 0 ZC, 1 ZU, 2 ZV, 3 ZH), padded size, first
// index fastest; a point takes part where its byte is 1.
struct ZptMasks {
  std::array<std::vector<std::uint8_t>, 4> kind;
  std::vector<std::uint8_t> work;
  void size_to(const Domain2D& dom);
  void set_all(std::uint8_t v);
  bool selected(int kind_1_to_4, int i, int j, int nx) const {
    return core::at1(kind, kind_1_to_4)[core::index0(i) + core::index0(j) * static_cast<std::size_t>(nx)] ==
           1;
  }
};

class ClipLayer {
 public:
  enum class Next { none, not_region, region };
  ClipLayer() = default;
  ClipLayer(const ClipLayer&) = delete;
  ClipLayer& operator=(const ClipLayer&) = delete;
  ~ClipLayer();
  // Opens the layer and reads its header (a layer that cannot be opened ends the run).
  void open(const std::string& path);
  bool at_end() const;
  // Reads the next object; a region clears the masks and marks the points inside it, each
  // kind at its own position, and returns their count in `count`.
  Next next(const Domain2D& dom, ZptMasks& masks, int& count);
  // The same on a sample lattice of n_rows by n_cols points at `spacing`, its point (1, 1)
  // at (x_first, y_first) in the grid's frame: `mask` (first index fastest) is cleared and
  // marked with the region's points.
  Next next_on_lattice(const Domain2D& dom, std::vector<std::uint8_t>& mask, std::vector<std::uint8_t>& work,
                       int n_rows, int n_cols, double spacing, double x_first, double y_first, int& count);
  // Where the object reader located the last object.
  double x() const { return x_; }
  double y() const { return y_; }
  void close();

 private:
  // The next object's record and vertices (a region's in vx_, vy_, n of them).
  Next read(gis::GisObject& obj, int& n);
  int id_ = 0;
  std::vector<double> vx_, vy_;
  double x_ = -99999.0, y_ = -99999.0;
};

}  // namespace kivran::geometry_control
