#include "flood_viewer/waterride_start.h"

#include <filesystem>
#include <system_error>

#include "core/paths.h"
#include "core/not_available.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"

namespace kivran::flood_viewer {
namespace {

// The flood viewer's frame of domain d: its origin, the step of one cell along its x axis
// (the j direction), its cell sizes, its rotation and its active window, which set-up has
// trimmed by the time the grid files are headed.
WrrFrame domain_frame(int domain) {
  namespace gc = geometry_control;
  const gc::Domains2D& all = gc::domains_2d();
  const gc::Domain2D& dom = domain >= 1 && static_cast<std::size_t>(domain) <= all.list.size()
                                ? all.list[static_cast<std::size_t>(domain - 1)]
                                : gc::domain_2d();
  WrrFrame f;
  f.x0 = dom.x0;
  f.y0 = dom.y0;
  f.cx = dom.a;
  f.cy = dom.b;
  f.dx = dom.cell_a;
  f.dy = dom.cell_b;
  f.rotation = dom.angle;
  f.window = {dom.first_row, dom.last_row, dom.first_col, dom.last_col};
  return f;
}

WaterRideStartServices own_waterride_start_services() {
  WaterRideStartServices s;
  s.domain_frame = &domain_frame;
  return s;
}

WaterRideStartServices g_services = own_waterride_start_services();
std::vector<WaterRideZoneFiles> g_zones;

WaterRideZoneFiles& zone_files(int zone) {
  if (g_zones.size() <= static_cast<std::size_t>(zone)) g_zones.resize(static_cast<std::size_t>(zone) + 1);
  return g_zones[static_cast<std::size_t>(zone)];
}

}  // namespace

WaterRideStartServices& waterride_start_services() { return g_services; }
void WaterRideStartServices::reset() { *this = own_waterride_start_services(); }
std::vector<WaterRideZoneFiles>& waterride_zones() { return g_zones; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_services.reset();
  g_zones.clear();
});

void start_waterride_zone(int zone, const std::string& output_prefix, int n_domains, void (*make_current)(int)) {
  WaterRideZoneFiles& files = zone_files(zone);
  files = WaterRideZoneFiles{};
  const std::string folder = core::path_folder(output_prefix);
  const std::string base = core::file_name_part(output_prefix);
  core::open_unit(files.control_unit, "O ", output_prefix + ".wrc", 0);
  waterride_zone_codes(files);
  // The result files go into a folder of their own; a model's output folder may not have it yet.
  std::error_code ec;
  std::filesystem::create_directories(core::output_host_path(core::path_subfolder(folder, "waterride")), ec);
  if (n_domains > kWaterRideUnits)
    write_waterride_failure("control file", output_prefix + ".wrc",
                            "More than " + std::to_string(kWaterRideUnits) + " domains.");
  for (int d = 1; d <= n_domains; ++d) {
    if (make_current != nullptr) make_current(d);
    const std::string relative = core::path_join("waterride", base + "_D" + std::to_string(d) + ".wrr");
    const std::size_t k = static_cast<std::size_t>(d - 1);
    core::open_unit(files.domain_units[k], "BO", folder + relative, 0);
    // The block of maxima is written at the end through the path the unit opened.
    const core::UnitFile* opened = core::unit_file(files.domain_units[k]);
    files.domain_paths[k] = opened != nullptr ? opened->path() : folder + relative;
    core::write_unit_line(files.control_unit, relative);
    write_wrr_header(files.domain_units[k], files,
                     core::need(g_services.domain_frame, "The grid frame of a 2D domain is")(d));
  }
  if (g_services.zone_link_output != nullptr && g_services.zone_link_output(zone)) {
    const std::string relative = core::path_join("waterride", base + ".wrb");
    core::open_unit(files.further_units[0], "BO", folder + relative, 0);
    core::write_unit_line(files.control_unit, relative);
    write_wrb_header(files.further_units[0], files,
                     core::need(g_services.zone_mesh, "The 1D/2D link mesh of an output zone is")(zone));
  }
}

void close_waterride_zone(int zone) {
  if (zone < 0 || static_cast<std::size_t>(zone) >= g_zones.size()) return;
  close_waterride_files(g_zones[static_cast<std::size_t>(zone)]);
}

}  // namespace kivran::flood_viewer
