/*
 * Reads the model's main control file four times through one open unit: for the variables' values,
 * for the event sources, for the tag added to cache names, and last to copy. The last walk depends
 * on the first three, because written names are expanded over the gathered variables and each copy
 * is given the tag. In it ControlWalk hands out one command at a time, and CopyWalk picks the
 * packaging routine by keyword and feeds control files back into the same walk.
 */
#include "packaging/package_model.h"

#include <filesystem>

#include "control_passes/build_identity.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"
#include "packaging/package_files.h"
#include "packaging/package_gather.h"
#include "packaging/package_settings.h"
#include "packaging/package_state.h"
#include "packaging/package_tables.h"

namespace kivran::packaging {

namespace fs = std::filesystem;

namespace {

using core::str_contains_nocase;

void missing(const std::string& path) { pm_line("CHECK 0711 - File does not exist: " + path); }

// The walk that packages every input the model's commands name.
class CopyWalk {
 public:
  CopyWalk(ControlWalk& walk, std::string xf_tag, std::string main_path)
      : walk_(walk), tag_(std::move(xf_tag)), main_path_(std::move(main_path)) {}

  // The tests look for a keyword inside the command, ignoring case, and the first match wins. A
  // longer keyword therefore has to stand above one it contains: "Read GRID RF" above "Read GRID",
  // "AD BC Database" above "BC Database". A command that matches none is passed over without a
  // message.
  void command(const std::string& c, const std::string& v) {
    const auto has = [&](std::string_view word) { return str_contains_nocase(c, word); };
    if (core::is_read_gis_command(c, "TABLE LINK")) {
      for (const std::string& p : resolve(v))
        present(p, kKindByExtension, [&] { pm_table_link_sources(p, tag_); });
    } else if (core::is_read_gis_command(c, "NETWORK")) {
      for (const std::string& p : resolve(v))
        present(p, kKindByExtension, [&] { pm_nwk_inlet_sources(p, {}); });
    } else if (core::is_read_gis(c) || has("Create TIN Zpt")) {
      for (const std::string& p : parts(v)) {
        package_file(p, kKindByExtension, tag_);
        // A points file may lie beside the layer: "bank.SHP" gives "bank_pts.shp", as the
        // extension comes back in lower case. It is optional, so its absence is not reported here.
        const std::string points = core::path_without_extension(p) + "_pts" + core::file_extension_lower(p);
        if (input_exists(points)) package_file(points, kKindByExtension, tag_);
      }
    } else if (has("Read GRID RF")) {
      for (const std::string& p : parts(v)) {
        package_file(p, kKindByExtension, tag_);
        if (core::file_extension_lower(p) == ".csv" && input_exists(p)) package_grid_rf_list(p, tag_);
      }
    } else if (core::is_read_mid(c) || has("Read GRID") || has("Read TIN")) {
      for (const std::string& p : parts(v)) package_file(p, kKindByExtension, tag_);
    } else if (has("Geometry Control File") || has("BC Control File") || has("Read File") || has("AD Control File") ||
               has("Rainfall Control File") || has("Event File") ||
               (has("Quadtree Control File") && !str_contains_nocase(v, "Single Level"))) {
      const bool same_folder = has("Read File");
      for (const std::string& p : resolve(v)) control_file(p, same_folder);
    } else if (has("JOLDA Control File")) {
      // "JOLDA Control File == AUTO" as well as the value-less "JOLDA Control File AUTO".
      const bool automatic = has("Auto") || core::iequals(core::trim(v), "Auto");
      // With Auto the name comes from the main control file, so "m01.tcf" gives "m01.jcf";
      // main_path_ is already a full path and needs no join with the walk's folder.
      const auto files = automatic ? pm_expand_filename(core::path_without_extension(main_path_) + ".jcf") : resolve(v);
      for (const std::string& p : files) control_file(p, false);
    } else if (has("AD Global Database") || has("AD BC Database")) {
      for (const std::string& p : resolve(v)) present(p, kKindSingle, [&] { package_ad_dbase(p, c, tag_); });
    } else if (has("BC Database")) {
      for (const std::string& p : resolve(v)) present(p, kKindSingle, [&] { package_bc_dbase_events(p, tag_); });
    } else if (has("PIT INLET DATABASE") || has("DEPTH DISCHARGE DATABASE")) {
      for (const std::string& p : resolve(v)) present(p, kKindSingle, [&] { package_bc_dbase(p, tag_); });
    } else if (has("Read Materials File")) {
      for (const std::string& p : resolve(core::get_field(v, '|', 1)))
        present(p, kKindSingle, [&] {
          if (core::file_extension_lower(p) == ".csv") pm_material_sources(p, tag_);
        });
    } else if (has("Read Soil File") || has("Read Soils File") || has("Read Operating Controls File") ||
               has("Read Operating Control File") || has("XS Database")) {
      for (const std::string& p : resolve(v)) package_file(p, kKindSingle, tag_);
    } else if (has("MI Projection")) {
      const std::string p = core::path_join(walk_.folder(), v);
      if (core::file_extension_lower(p) == ".mif") package_file(p, kKindMapInfo, tag_);
    } else if (has("SHP Projection")) {
      const std::string p = core::path_join(walk_.folder(), v);
      const std::string ext = core::file_extension_lower(p);
      if (ext == ".prj" || ext == ".shp") package_file(p, kKindShapefile, tag_);
    }
  }

 private:
  std::vector<std::string> resolve(const std::string& text) const {
    return pm_expand_filename(core::path_join(walk_.folder(), text));
  }
  // Each of the value's "|"-separated names, resolved by itself.
  std::vector<std::string> parts(const std::string& value) const {
    std::vector<std::string> out;
    // At most ten fields are read. A blank field is skipped rather than taken as the end, so a
    // name after it still counts, and one field can add several files when it holds variables.
    for (int k = 1; k <= 10; ++k) {
      const std::string field = core::get_field(value, '|', k);
      if (core::str_is_blank(field)) continue;
      for (std::string& p : resolve(field)) out.push_back(std::move(p));
    }
    return out;
  }
  // The follow-up runs only for a file that exists and after that file has been handed to
  // package_file, so the routines passed as then can count on their source being there.
  template <class Then>
  void present(const std::string& path, int kind, Then then) {
    if (!input_exists(path)) return missing(path);
    package_file(path, kind, tag_);
    then();
  }
  // A control file is packaged and read next; a "Read File" keeps the including file's folder.
  void control_file(const std::string& path, bool same_folder) {
    if (!input_exists(path)) return missing(path);
    package_file(path, kKindSingle, tag_);
    // The file's own commands come back through command(). If "m/a.tcf" has a "Read File" naming
    // "inc/b.trd", names inside b.trd resolve against "m/"; with the other control file commands
    // they would resolve against "m/inc/".
    walk_.include(path, same_folder ? walk_.folder() : core::path_folder(path));
  }

  ControlWalk& walk_;
  std::string tag_;
  std::string main_path_;
};

// The walks share the main unit, so it has to be set back to its start before the next one begins.
void rewind(int unit) {
  if (core::UnitFile* f = core::unit_file(unit)) f->rewind();
}

}  // namespace

void package_model(const std::string& control_file) {
  PackageState& s = package_state();
  // Has to come first: it clears settings and tables left by an earlier run, and placed any later
  // it would wipe the options copied below.
  s.reset();
  const core::RunOptions& options = core::run_options();
  s.copy_all = options.package_all;
  s.list_only = options.package_list;
  s.xf_mode = options.xf_package_option;

  core::console_line();
  core::console_line("create a copy of: " + control_file);
  std::error_code ec;
  const fs::path full = fs::absolute(core::to_host_path(control_file), ec);
  // fs::absolute does not ask whether the file exists, so a blank name needs its own test; passing
  // ec keeps a path error from being thrown.
  if (ec || core::str_is_blank(control_file)) {
    core::console_line();
    core::console_line("ERROR - getting full filepath of a copy of: " + control_file);
    core::gis_exits();
  }
  s.control_full = full.lexically_normal().string();
  core::console_line();
  core::console_line("Full input filepath: " + s.control_full);

  PackageSettings& settings = s.settings;
  if (options.package_ini) read_package_settings(options.package_ini_path);
  s.model_folder = core::path_folder(s.control_full);
  if (core::str_is_blank(settings.base_folder))
    settings.base_folder = core::full_path(core::path_native_separators(s.model_folder), 2);
  // Defaults are set after the settings file is read, and only where it left a blank. For
  // "/work/runs/m01.tcf" the package goes to "/work/runs/pm_m01/"; the name is appended directly,
  // so the folder must end in a separator.
  if (core::str_is_blank(settings.copy_dest))
    settings.copy_dest = core::path_native_separators(s.model_folder) + "pm_" + core::file_stem(control_file) + "/";
  settings.copy_dest = core::path_native_separators(settings.copy_dest);
  check_package_root();

  // The package root is made with its log.
  bool exists = false;
  std::int32_t status = 0;
  std::string message;
  core::make_folder_tree(settings.copy_dest, true, exists, status, message);
  // A failed status is accepted when the folder is there all the same; only a folder that is still
  // absent goes to pm_make_folder.
  if (status != 0 && !exists) pm_make_folder(settings.copy_dest);
  int main_unit = 0;
  core::open_unit(main_unit, "I ", s.control_full, 0);
  core::open_unit(s.log_unit, "O ", core::path_join(settings.copy_dest, "pm.log"), 0);
  pm_line(core::trim(control_passes::build_identity().build_text));
  pm_line_after_blank("Creating a fast model copy of: " + control_file);
  pm_line_after_blank(
      "This functionality attempts to copy inputs for all events and scenarios and does not test for input errors.");
  pm_line_after_blank("Base Folder in:  " + settings.base_folder);
  pm_line("Base Folder out: " + settings.copy_dest);
  if (s.list_only) core::open_unit(s.list_unit, "O ", core::path_join(settings.copy_dest, "pm.tcl"), 0);

  const std::string separator = "!" + std::string(79, '_');
  const std::string folder(core::trim(s.model_folder));
  pm_line_after_blank(separator);
  {
    // The variables come first because pm_expand_filename needs them to turn a written name into
    // files. The tag is found only by the third walk, so this one and the next are passed none.
    ControlWalk walk(main_unit, s.control_full, folder, true);
    pm_get_variables(walk, {});
  }
  pm_line_after_blank(separator);
  rewind(main_unit);
  {
    ControlWalk walk(main_unit, s.control_full, folder, true);
    pm_get_event_sources(walk, {});
  }
  pm_line_after_blank(separator);
  rewind(main_unit);
  {
    ControlWalk walk(main_unit, s.control_full, folder, true);
    s.xf_tag = pm_get_xf_tag(walk);
  }
  pm_line_after_blank(separator);
  pm_line("Starting file copy");

  // The main control file is what the walk reads, not something its commands are expected to name,
  // so it is packaged here.
  package_file(s.control_full, kKindSingle, s.xf_tag);
  rewind(main_unit);
  {
    ControlWalk walk(main_unit, s.control_full, folder, false);
    CopyWalk copy(walk, s.xf_tag, s.control_full);
    std::string command, value;
    while (walk.next(command, value)) copy.command(command, value);
  }
  pm_line_after_blank("Finished model package.");
  core::close_unit(main_unit);
  core::close_unit(s.log_unit);
  if (s.list_only) core::close_unit(s.list_unit);
}

}  // namespace kivran::packaging
