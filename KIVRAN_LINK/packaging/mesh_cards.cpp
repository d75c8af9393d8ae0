/*
 * Builds the lines of the mesh file and its companions as strings; nothing is opened or written
 * here. Numbers on the mesh cards pass through real_field or int_field, which both end in fit, so
 * a card keeps its column positions even when a value overflows. The element cards of the 2D cells
 * share place_fields for material, row and column. No state is kept between calls, and lengths are
 * taken as given, without a unit factor applied.
 */
#include "packaging/mesh_cards.h"

#include <cmath>
#include <random>

#include "core/numbers.h"
#include "core/text.h"

namespace kivran::packaging {
namespace {

// Degrees from radians with the same pi the grid orientation was read with.
constexpr double kPi = 3.14159265359;

// Pads on the left, or gives a full field of stars when the text is empty or too long, so later
// columns never shift: 1234567 in width 6 becomes six stars. A text that exactly fills the field
// touches the one before it.
std::string fit(const std::string& s, int width) {
  const auto w = static_cast<std::size_t>(width);
  if (s.empty() || s.size() > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

std::string place_fields(const CellPlace& c) {
  return int_field(c.material, 6) + int_field(c.row, 7) + int_field(c.col, 7) + "  2 ";
}

// The tab goes in only once some text is there, so the first field must not be empty or its column
// would vanish.
std::string tab_line(std::initializer_list<std::string> fields) {
  std::string s;
  for (const std::string& f : fields) {
    if (!s.empty()) s += '\t';
    s += f;
  }
  return s;
}

struct FixedMaterial {
  std::int32_t id;
  const char* name;
  std::int32_t red, green, blue, style;
};
constexpr FixedMaterial kFixedMaterials[] = {
    {49998, "1D Override", 255, 0, 0, 16},
    {49999, "Null", 204, 204, 204, 0},
    {50000, "Land", 51, 153, 51, 0},
    {50001, "Water", 0, 204, 255, 0},
    {50002, "Boundary or 2D HX Link", 255, 102, 0, 9},
    {50003, "Flow Constriction", 255, 0, 204, 13},
    {60001, "1D WLL Element", 100, 100, 100, 0},
    {0, "Disable", 0, 255, 51, 1},
};

}  // namespace

double output_unit_factor(int conversion) {
  if (conversion == 1) return 3.280833333;
  if (conversion == 2) return 0.30480061;
  return 1.0;
}

std::string real_field(double value, int width, int decimals) {
  // Infinities and NaN become stars before formatting, so they look the same as a value too wide
  // for the field.
  if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(width), '*');
  return fit(core::format_fixed(value, decimals), width);
}

std::string int_field(std::int64_t value, int width) { return fit(std::to_string(value), width); }

std::string mesh2d_card(const GridHeader& g) {
  return "MESH2D" + real_field(g.x0, 16, 3) + real_field(g.y0, 16, 3) +
         real_field(g.angle_radians * 180.0 / kPi, 12, 6) + int_field(g.n_first, 8) +
         int_field(g.n_second, 8) + real_field(g.cell_size, 10, 3) + real_field(g.cell_size, 10, 3) +
         real_field(g.wll_offset, 8, 3);
}

std::string meshpart_card(const std::string& name) {
  std::string n = name;
  while (!n.empty() && n.back() == ' ') n.pop_back();
  return "MESHPART \"" + n + "\"";
}

std::string node_2d_card(std::int64_t id, double x, double y, double z) {
  return "ND " + int_field(id, 9) + real_field(x, 16, 3) + real_field(y, 16, 3) + real_field(z, 12, 3) +
         "  2  0. 0. 0.";
}

std::string node_1d_card(std::int64_t id, double x, double y, double z, const std::array<double, 3>& levels) {
  std::string s = "ND " + int_field(id, 9) + real_field(x, 16, 3) + real_field(y, 16, 3) + real_field(z, 12, 3) + "  1 ";
  for (const double v : levels) s += real_field(v, 12, 3);
  return s;
}

// Keeps the layout of triangle_card up to the domain, with -1 for both row and column and a 1 in
// place of the 2; the letters then stand where the domain number would.
std::string wll_triangle_card(std::int64_t id, const std::array<std::int64_t, 3>& nodes, const std::string& letters) {
  std::string s = "E3T " + int_field(id, 9);
  for (std::int64_t n : nodes) s += int_field(n, 10);
  return s + int_field(kWllMaterial, 6) + int_field(-1, 7) + int_field(-1, 7) + "  1 " + letters;
}

std::string quad_card(std::int64_t id, const std::int64_t (&nodes)[4], const CellPlace& c) {
  std::string s = "E4Q " + int_field(id, 9);
  for (std::int64_t n : nodes) s += int_field(n, 10);
  return s + place_fields(c) + int_field(c.domain, 3);
}

std::string triangle_card(std::int64_t id, const std::int64_t (&nodes)[3], const CellPlace& c) {
  std::string s = "E3T " + int_field(id, 9);
  for (std::int64_t n : nodes) s += int_field(n, 10);
  return s + place_fields(c) + int_field(c.domain, 3);
}

// Unlike the quad and triangle cards, this one ends after place_fields: c.domain is not written.
std::string quad9_card(std::int64_t id, const std::int64_t (&nodes)[9], const CellPlace& c) {
  std::string s = "E9Q " + int_field(id, 9);
  for (std::int64_t n : nodes) s += int_field(n, 10);
  return s + place_fields(c);
}

std::vector<std::string> mesh_info_lines(const MeshInfoCounts& c) {
  auto line = [](const char* key, std::int64_t v) { return std::string(key) + " == " + std::to_string(v); };
  return {line("Number 1D WLL Elements", c.wll_elements),
          line("Number 1D WLL Nodes", c.wll_nodes),
          line("Number 2D Cell Elements", c.cell_elements),
          line("Number 2D Cell Nodes", c.cell_nodes),
          line("Total Number Elements", c.total_elements),
          line("Total Number Nodes", c.total_nodes),
          line("Number 2D Domains", c.domains),
          line("Number MeshParts", c.meshparts)};
}

std::vector<std::string> material_lines(std::span<const MaterialColour> extra) {
  std::vector<std::string> lines{"MAT", "NO_OVERRIDE_EXISTING"};
  for (const FixedMaterial& m : kFixedMaterials) {
    const std::string id = std::to_string(m.id);
    lines.push_back(tab_line({"MN", id, m.name}));
    lines.push_back(
        tab_line({"MC", id, std::to_string(m.red), std::to_string(m.green), std::to_string(m.blue)}));
    lines.push_back(tab_line({"MS", id, std::to_string(m.style)}));
  }
  // Entries are numbered by the material id the cells carry on their elements, so that a
  // viewer matches each element with its colour; an id wider than the field widens it.
  for (const MaterialColour& m : extra) {
    const std::string n = std::to_string(m.id);
    // Padding by hand rather than through int_field lets a long id through: 7 becomes two blanks
    // and 7, while 50012 stays whole instead of turning into stars.
    const std::string k = n.size() < 3 ? std::string(3 - n.size(), ' ') + n : n;
    lines.push_back("MN " + k + "  Mat_" + std::string(core::trim(core::int_to_text_zero_padded(m.id, 5))));
    lines.push_back("MC " + k + int_field(m.red, 5) + int_field(m.green, 5) + int_field(m.blue, 5));
    lines.push_back("MS " + k + int_field(0, 5));
  }
  return lines;
}

std::vector<MaterialColour> random_material_colours(std::span<const std::int32_t> ids) {
  // The standard fixes the output of mt19937 for a given seed, so the colours repeat from run to
  // run. They follow the position in ids, not the id value: inserting or removing an entry shifts
  // the colours of those after it.
  std::mt19937 gen(20201);
  auto draw = [&gen] {
    const double u = static_cast<double>(gen()) / 4294967296.0;  // [0, 1)
    // Gives whole numbers from 0 to 255: u = 0.5 makes 128, and the largest u, just under 1, makes
    // 255.
    return static_cast<std::int32_t>(std::floor(u * 255.0 + 0.5));
  };
  std::vector<MaterialColour> out;
  for (std::int32_t id : ids) {
    MaterialColour c;
    c.id = id;
    // Separate statements fix the order of the draws; as arguments of one function call their
    // order would be unspecified.
    c.red = draw();
    c.green = draw();
    c.blue = draw();
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> super_file_lines(std::int64_t elements, std::int64_t nodes) {
  return {"NumberElements == " + std::to_string(elements), "NumberNodes == " + std::to_string(nodes),
          kOutputTimesOpen};
}

}  // namespace kivran::packaging
