#pragma once
// The text cards of the ASCII mesh file and the small companion files written beside it
// (mesh counts, material definitions, the lines appended to each super file). Every card
// is laid out in fixed-width fields; a value too wide for its field fills it with '*'.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kivran::packaging {

// Material ids written on 2D cell elements: the cell code plus this base.
inline constexpr std::int32_t kCellMaterialBase = 50000;
inline constexpr std::int32_t kWllMaterial = 60001;

// Output unit factor of an output unit conversion code (1 metres to feet, 2 feet to metres).
double output_unit_factor(int conversion);

// Right-justified fields: a real with `decimals` decimals, an integer.
std::string real_field(double value, int width, int decimals);
std::string int_field(std::int64_t value, int width);

struct GridHeader {
  double x0 = 0.0, y0 = 0.0;
  double angle_radians = 0.0;
  std::int32_t n_first = 0, n_second = 0;  // cells along the first and second grid axes
  double cell_size = 0.0;
  double wll_offset = 0.0;
};
// The geo-referenced header (lengths already multiplied by the output factor).
std::string mesh2d_card(const GridHeader& g);
inline constexpr const char* kNoMoveCentreCard = "NO_MOVE_EQ9_CENTER_NODE";
std::string meshpart_card(const std::string& name);

std::string node_2d_card(std::int64_t id, double x, double y, double z);
// A node of a 1D water level line: z with the vertical offset, then the highest elevation
// left of the channel, the one at the channel and the highest right of it.
std::string node_1d_card(std::int64_t id, double x, double y, double z, const std::array<double, 3>& levels);
// A triangle of the 1D water level line mesh, with its two channel letters.
std::string wll_triangle_card(std::int64_t id, const std::array<std::int64_t, 3>& nodes, const std::string& letters);

struct CellPlace {
  std::int32_t material = 0;
  std::int32_t row = 0, col = 0;
  std::int32_t domain = 1;
};
std::string quad_card(std::int64_t id, const std::int64_t (&nodes)[4], const CellPlace& c);
std::string triangle_card(std::int64_t id, const std::int64_t (&nodes)[3], const CellPlace& c);
// Nine nodes: corners and side mid-points alternating counter-clockwise, then the centre.
std::string quad9_card(std::int64_t id, const std::int64_t (&nodes)[9], const CellPlace& c);

struct MeshInfoCounts {
  std::int64_t wll_elements = 0, wll_nodes = 0;
  std::int64_t cell_elements = 0, cell_nodes = 0;
  std::int64_t total_elements = 0, total_nodes = 0;
  std::int32_t domains = 0, meshparts = 0;
};
std::vector<std::string> mesh_info_lines(const MeshInfoCounts& c);

// Material definitions: the fixed materials, then (materials taken by id) one entry per
// material of the model with the given colours.
struct MaterialColour {
  std::int32_t id = 0;
  std::int32_t red = 0, green = 0, blue = 0;
};
std::vector<std::string> material_lines(std::span<const MaterialColour> extra);
// Colours of the model's materials: three uniform draws per entry from a fixed sequence, so
// that one model always gets the same colours.
std::vector<MaterialColour> random_material_colours(std::span<const std::int32_t> ids);

// The counts appended to a super file; the last line is left open for the output times.
std::vector<std::string> super_file_lines(std::int64_t elements, std::int64_t nodes);
inline constexpr const char* kOutputTimesOpen = "OutputTimes ==";

}  // namespace kivran::packaging
