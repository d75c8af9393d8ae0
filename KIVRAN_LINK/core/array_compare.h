#pragma once
// Developer aids: save a 2D field of the current domain to a binary file, read it back, and
// compare two fields element by element into a points layer that can be viewed over the
// model. No stage of the engine calls them.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::core {

// The padded grid of the current 2D domain as the comparison places its points: element
// (i, j) of kind C, U, V or H lies at x = x0 + a(j - cj) - b(i - ci), y = y0 + a(i - ci) +
// b(j - cj) with (ci, cj) = (2.5, 2.5), (2.5, 2), (2, 2.5), (2, 2). Making a domain current
// fills it.
struct DebugGrid {
  int first_dim = 0;
  int second_dim = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  double a = 1.0;
  double b = 0.0;
};
DebugGrid& debug_grid();
void reset_debug_grid();

// One attribute of a points layer.
struct PointField {
  std::string name;
  std::string type;  // "Integer", "Float", "Char(n)"
};

// A points layer open for output.
class PointsLayer {
 public:
  virtual ~PointsLayer() = default;
  // One point with its attribute record (comma-separated, texts in double quotes).
  virtual void write_point(double x, double y, std::string_view record) = 0;
  virtual void close() = 0;
};

// Opens a points layer for output. The GIS layers install their own opener; the default
// writes a MapInfo .mif/.mid pair through the unit table.
using PointsLayerOpener = std::unique_ptr<PointsLayer> (*)(std::string_view layer_name,
                                                           const std::vector<PointField>& fields);
PointsLayerOpener set_points_layer_opener(PointsLayerOpener opener);  // nullptr: the default
std::unique_ptr<PointsLayer> open_mif_points_layer(std::string_view layer_name,
                                                   const std::vector<PointField>& fields);

// Field of first_dim x second_dim reals, first index fastest.
void debug_write_realarray(int first_dim, int second_dim, std::string_view file_name,
                           std::span<const real> field);
// Reads it back; a short file ends the run ("Debug - unexpected end of file reading: ").
void debug_read_realarray(int first_dim, int second_dim, std::string_view file_name, std::span<real> field);
// Writes a point for every element of the current domain's grid that differs (not-a-number
// counts as different), or for every element when `compare_all`.
void debug_compare_realarray(std::string_view layer_name, std::string_view element_kind, bool compare_all,
                             std::span<const real> first_field, std::span<const real> second_field);

}  // namespace kivran::core
