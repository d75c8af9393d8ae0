#include "core/array_compare.h"

#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/stand_in.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

DebugGrid g_grid;
PointsLayerOpener g_opener = &open_mif_points_layer;

std::size_t element_count(int first_dim, int second_dim) {
  return first_dim > 0 && second_dim > 0
             ? static_cast<std::size_t>(first_dim) * static_cast<std::size_t>(second_dim)
             : 0;
}

// A real in a right-justified field of 16 with 8 decimals; "NaN" and "Infinity" as words.
std::string real_field(double v) {
  std::string s;
  if (std::isnan(v))
    s = "NaN";
  else if (std::isinf(v))
    s = v > 0 ? "Infinity" : "-Infinity";
  else
    s = format_fixed(v, 8);
  return s.size() > 16 ? std::string(16, '*') : pad_left(s, 16);
}

class MifPointsLayer final : public PointsLayer {
 public:
  MifPointsLayer(int mif, int mid) : mif_(mif), mid_(mid) {}
  ~MifPointsLayer() override { close(); }
  void write_point(double x, double y, std::string_view record) override {
    if (UnitFile* f = unit_file(mif_))
      f->write_line("Point " + format_shortest(x) + " " + format_shortest(y));
    if (UnitFile* f = unit_file(mid_)) f->write_line(record);
  }
  void close() override {
    close_unit(mif_);
    close_unit(mid_);
  }

 private:
  int mif_;
  int mid_;
};

}  // namespace

DebugGrid& debug_grid() { return g_grid; }
void reset_debug_grid() { g_grid = DebugGrid{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_debug_grid();
  g_opener = &open_mif_points_layer;
});

PointsLayerOpener set_points_layer_opener(PointsLayerOpener opener) {
  return stand_in(g_opener, opener, &open_mif_points_layer);
}

std::unique_ptr<PointsLayer> open_mif_points_layer(std::string_view layer_name,
                                                   const std::vector<PointField>& fields) {
  std::string base(trim(layer_name));
  const std::string ext = file_extension_lower(base);
  if (ext == ".mif" || ext == ".mid") base = path_without_extension(base);
  int mif = 0;
  int mid = 0;
  open_unit(mif, "O ", base + ".mif", 1);
  open_unit(mid, "O ", base + ".mid", 1);
  if (UnitFile* f = unit_file(mif)) {
    f->write_line("Version 300");
    f->write_line("Charset \"WindowsLatin1\"");
    f->write_line("Delimiter \",\"");
    f->write_line("Columns " + std::to_string(fields.size()));
    for (const PointField& field : fields) f->write_line("  " + field.name + " " + field.type);
    f->write_line("Data");
    f->write_line("");
  }
  return std::make_unique<MifPointsLayer>(mif, mid);
}

void debug_write_realarray(int first_dim, int second_dim, std::string_view file_name,
                           std::span<const real> field) {
  const std::size_t n = std::min(element_count(first_dim, second_dim), field.size());
  int unit = 0;
  open_unit(unit, "BO", trim(file_name), 1);
  if (UnitFile* f = unit_file(unit)) f->write_bytes(field.data(), n * sizeof(real));
  close_unit(unit);
}

void debug_read_realarray(int first_dim, int second_dim, std::string_view file_name, std::span<real> field) {
  const std::size_t n = element_count(first_dim, second_dim);
  int unit = 0;
  open_unit(unit, "BI", trim(file_name), 1);
  UnitFile* f = unit_file(unit);
  const bool ok = f != nullptr && n <= field.size() && f->read_bytes(field.data(), n * sizeof(real));
  close_unit(unit);
  if (!ok) {
    console_line("Debug - unexpected end of file reading: " + std::string(trim(file_name)));
    gis_exits();
  }
}

void debug_compare_realarray(std::string_view layer_name, std::string_view element_kind, bool compare_all,
                             std::span<const real> first_field, std::span<const real> second_field) {
  console_line("Debug - comparing real arrays");
  const std::string kind(trim(element_kind));
  double ci = 0.0;
  double cj = 0.0;
  if (kind == "C") {
    ci = 2.5, cj = 2.5;
  } else if (kind == "U") {
    ci = 2.5, cj = 2.0;
  } else if (kind == "V") {
    ci = 2.0, cj = 2.5;
  } else if (kind == "H") {
    ci = 2.0, cj = 2.0;
  } else {
    // Checked before the layer is opened, so that no half-made layer is left behind.
    console_line("Should not be here - debug_compare_realarray (loc_str)");
    gis_exits();
  }
  const DebugGrid& g = g_grid;
  const std::size_t n = element_count(g.first_dim, g.second_dim);
  if (first_field.size() < n || second_field.size() < n) {
    console_line("Should not be here - debug_compare_realarray (size)");
    gis_exits();
  }
  std::unique_ptr<PointsLayer> layer = g_opener(layer_name, {{"n", "Integer"},
                                                             {"m", "Integer"},
                                                             {"Type", "Char(1)"},
                                                             {"val1", "Float"},
                                                             {"val2", "Float"},
                                                             {"dif", "Float"}});
  const std::string quoted_kind = "\"" + kind + "\"";
  for (int j = 1; j <= g.second_dim; ++j) {
    for (int i = 1; i <= g.first_dim; ++i) {
      const std::size_t k = core::index0(j) * g.first_dim + (i - 1);
      const double v1 = first_field[k];
      const double v2 = second_field[k];
      // Comparing the build's reals as they are: not-a-number never equals anything.
      if (!compare_all && first_field[k] == second_field[k]) continue;
      const double x = g.x0 + g.a * (j - cj) - g.b * (i - ci);
      const double y = g.y0 + g.a * (i - ci) + g.b * (j - cj);
      layer->write_point(x, y,
                         pad_left(std::to_string(i), 10) + "," + pad_left(std::to_string(j), 10) + "," +
                             quoted_kind + "," + real_field(-v1) + "," + real_field(-v2) + "," +
                             real_field(v2 - v1));
    }
  }
  layer->close();
}

}  // namespace kivran::core
