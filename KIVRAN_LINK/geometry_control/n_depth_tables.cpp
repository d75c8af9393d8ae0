#include "geometry_control/n_depth_tables.h"

#include <string_view>

#include "commands/materials_files.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::geometry_control {

NDepthTables& n_depth_tables() {
  static NDepthTables t;
  return t;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { n_depth_tables().reset(); });

namespace {

void post(std::string_view line1, std::string_view line2 = {}, std::string_view detail = {}) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!line2.empty()) rec.line(2) = std::string(line2);
  if (!detail.empty()) rec.detail(1) = std::string(detail);
  core::gis_write_message(0, core::kNoLocation, core::kNoLocation);
}

[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}) {
  post(line1, line2);
  core::gis_exits();
}

std::string dq(std::string_view s) {
  std::string r(1, '"');
  r.append(s);
  r.push_back('"');
  return r;
}

void console_and_log(int log_unit, std::string_view text) {
  core::console_line(text);
  core::write_unit_line(log_unit, text);
}

}  // namespace

void read_n_vs_depth_csv(int material_number, commands::MaterialRecord& material,
                         const std::string& materials_file, const std::string& n_entry, int log_unit,
                         bool& error) {
  NDepthTables& t = n_depth_tables();
  const bool error_on_entry = error;
  const std::string file = core::get_field(n_entry, '|', 1);
  const std::string depth_label = core::get_field(n_entry, '|', 2);
  const std::string n_label = core::get_field(n_entry, '|', 3);
  const std::string& name = material.material_name;
  material.n_table_points = 0;

  if (core::file_extension_lower(file) != ".csv") {
    post("ERROR 2356 - Data source " + dq(file) + " is not a recognised format for n vs y curves.");
    error = true;
    return;
  }
  const std::string path = core::path_join(core::path_folder(materials_file), file);
  const std::string quoted = dq(path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* in = core::unit_file(unit);

  std::string line;
  int depth_col = 1, n_col = 2;
  bool pending = false;  // `line` is the first data line, already read
  if (depth_label.empty()) {
    for (;;) {
      if (in == nullptr || !in->read_line(line))
        fatal("ERROR 2350 - Reached end of file, " + path +
              ", whilst looking for depth values in first column.");
      if (core::starts_with_number(line)) break;
    }
    pending = true;
  } else {
    for (;;) {
      if (in == nullptr || !in->read_line(line))
        fatal("ERROR 2351 - Could not find depth column label " + dq(depth_label), "in " + quoted);
      depth_col = core::list_position_nocase(line, depth_label, 0);
      if (depth_col > 0) break;
    }
    if (n_label.empty()) {
      n_col = depth_col + 1;
    } else {
      n_col = core::list_position_nocase(line, n_label, 0);
      if (n_col <= 0)
        fatal("ERROR 2352 - Could not find Manning n 2 column label " + dq(n_label) +
                  " in same line as depth label " + dq(depth_label),
              "in " + quoted);
    }
  }
  post("Extracting depth vs n data for Material " + name +
       " from columns: " + std::string(core::trim(core::int_to_text(depth_col))) + "," +
       std::string(core::trim(core::int_to_text(n_col))));

  int count = 0;
  while (pending || (in != nullptr && in->read_line(line))) {
    pending = false;
    real depth = 0, n = 0;
    if (!core::list_item_real(line, depth_col, depth)) {
      if (count == 0) continue;
      break;
    }
    if (!core::list_item_real(line, n_col, n)) break;
    if (count == commands::kMaxNTablePoints) {
      core::message_record().detail(1) =
          "Limit = " + std::string(core::trim(core::int_to_text(commands::kMaxNTablePoints)));
      post("ERROR 2353 - Exceeded number of allowable n vs depth values.");
      error = true;
      break;
    }
    material.n_table_depth[static_cast<std::size_t>(count)] = depth;
    material.n_table_n[static_cast<std::size_t>(count)] = n;
    ++count;
  }
  core::console_line("...Finished Extracting Data");
  core::close_unit(unit);

  if (count == 0) {
    post("ERROR 2354 - No data values found for n vs depth curve (zero array size).");
    error = true;
    return;
  }
  if (count == 1) {
    post("ERROR 2355 - Must be at least two points for an n vs depth curve - only one found.");
    error = true;
    return;
  }
  // Friction interpolates between neighbouring points by depth: a table whose depths do
  // not increase would give a division by zero or a search that never finds its interval.
  for (int k = 1; k < count; ++k) {
    if (!(material.n_table_depth[static_cast<std::size_t>(k)] > core::at1(material.n_table_depth, k))) {
      post("ERROR 2368 - Depths of n vs depth curve for Material " + name + " in " + quoted +
               " must increase from one point to the next.",
           {},
           "Point " + std::string(core::trim(core::int_to_text(k + 1))) +
               " Depth = " + core::real_to_text(material.n_table_depth[static_cast<std::size_t>(k)]));
      error = true;
      return;
    }
  }
  material.n_table_points = count;
  if (count > 2 && material_number >= 1 && material_number <= commands::kMaxMaterials) {
    t.n_depth_search[static_cast<std::size_t>(material_number)] = true;
    t.n_depth_any_search = true;
  } else if (count > 2) {
    t.n_depth_any_search = true;
  }
  t.n_depth_tables_used = true;
  console_and_log(log_unit, "Read n vs depth table in " + path + " for Material " + name);
  if (error || error_on_entry) return;
  core::write_unit_line(log_unit, "Extracted Manning's n vs Depth Relationship for Material " + name + ":");
  core::write_unit_line(log_unit, "  #     Depth         n");
  for (int k = 0; k < count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    core::write_unit_line(log_unit, core::pad_left(std::string(core::trim(core::int_to_text(k + 1))), 3) +
                                        core::pad_left(core::format_fixed(material.n_table_depth[i], 4), 10) +
                                        core::pad_left(core::format_fixed(material.n_table_n[i], 3), 10));
  }
  core::write_unit_line(log_unit, "");
}

void read_material_n_vs_depth(int number, commands::MaterialRecord& material, const std::string& file,
                              const std::string& entry, bool& error) {
  read_n_vs_depth_csv(number, material, file, entry, core::message_channels().log_unit, error);
}

}  // namespace kivran::geometry_control
