// Set-up of the netCDF map files from what the first pass left: a raster file of the whole
// model (water level with its maximum, depth cut-offs) and its cell-centred file on a domain
// of 3 rows by 2 columns, defined from the zone's switches and the run's settings, read back
// with ncdump.

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>

#include "commands/control_settings.h"
#include "control_passes/zone_outputs.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "gis_objects/domain_2d.h"
#include "map_output/nc_raster_file.h"
#include "output_formats/output_zone_cells.h"
#include "run_outputs/nc_map_setup.h"
#include "run_state/setup_s2_state.h"
#include "run_state/stage_services_record.h"

namespace kivran::testing {
namespace {

namespace cp = kivran::control_passes;
namespace mo = kivran::map_output;

class NcMapSetup : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    // Skipping here leaves SetUp at once and the test body does not run, but TearDown still does,
    // so it must cope with a half-made state.
    if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
    cp::ZoneOutputRecord& zone = cp::zone_outputs().zones.emplace_back();
    zone.name_part = "M01";
    zone.settings.maxima = true;
    commands::ControlSettings& cs = commands::control_settings();
    // The start of 2 hours is written in the chosen time unit, minutes, which gives the
    // static_time of 120 checked below.
    cs.times.start_time = 2;
    cs.extras.netcdf_output_time_unit = 2;
    cs.map_output.time_output_cutoff = true;
    cs.map_output.time_output_cutoff_kind = -1;
    cs.map_output.time_output_cutoff_count = 1;
    // The single cut-off of 0.5 appears with two decimals in the variable names, as in
    // time_of_first_depth_above_0.50.
    cs.map_output.time_output_cutoff_values[0] = real(0.5);
    run_state::MapGrid& g = run_state::setup_s2_state().map_grid;
    // With the window below, the first column centre is 100 + (2 - 0.5) * 10 = 115 and the first
    // row centre 200 + 0.5 * 10 = 205.
    g.xo = 100;
    g.yo = 200;
    g.dxo = g.dyo = 10;
    output_formats::ZoneCells& cells = output_formats::output_zone_cells().zone(0);
    cells.from_layer = true;  // a window of 3 by 2 from the second column
    cells.first_col = 2;
    cells.last_col = 4;
    cells.first_row = 1;
    cells.last_row = 2;
    // The service selects the domain and then gives it a grid of 3 rows by 2 columns, from which
    // the cell-centred file takes its row and col sizes.
    run_state::stage_services().kdinit_2d_domain = [](std::int32_t d) {
      gis_objects::kdinit_2d_domain(d);
      gis_objects::domain_2d().set_grid(0, 0, 0, 5, 3, 2);
    };
  }
  void TearDown() override {
    // Closes files that a failed assertion left open; without this their netCDF ids would stay in
    // use for the tests that follow.
    for (const mo::NcZoneFiles& f : mo::nc_zone_files()) {
      if (f.raster.ncid > 0) nc_close(f.raster.ncid);
      if (f.cell_centred.ncid > 0) nc_close(f.cell_centred.ncid);
    }
    mo::nc_zone_files().clear();
    CoreServicesTest::TearDown();
  }
  // Stands in for the first pass: it creates the file and leaves its id with the switches for the
  // water level, its maximum and its times in the zone's record.
  static void create(cp::NcMapRecord& r, const std::string& file) {
    r.ncid = mo::create_nc_map_file(file, true);
    r.version = 2;
    r.deflate_level = 1;
    r.fews = true;
    r.value[1] = {1, 0};
    r.maximum[1] = {1, 0};
    r.time[1] = {1, 0};
  }
};

TEST_F(NcMapSetup, RasterAndCellCentredFilesOfTheWholeModel) {
  cp::ZoneOutputRecord& zone = cp::zone_outputs().zones.front();
  zone.settings.format[cp::kSlotNc] = zone.settings.format[cp::kSlotCc] = true;
  create(zone.state.nc, path("M01.nc"));
  create(zone.state.cc, path("M01_CC.nc"));
  run_outputs::define_netcdf_map_files(0);
  const mo::NcZoneFiles& files = mo::nc_zone_files().front();
  // netCDF numbers variables from 0, so an id above 0 also shows that another variable was defined
  // before this one.
  EXPECT_GT(files.raster.type_varid[1][0], 0);
  EXPECT_GT(files.cell_centred.max_varid[1][0], 0);
  // Closing writes out what the library still buffers, so ncdump, a separate program, can read the
  // complete file.
  ASSERT_EQ(nc_close(files.raster.ncid), NC_NOERR);
  ASSERT_EQ(nc_close(files.cell_centred.ncid), NC_NOERR);
  // The ids are closed already; the list is emptied so that TearDown does not close them a second
  // time.
  mo::nc_zone_files().clear();
  const std::string raster = program_output("ncdump " + path("M01.nc"));
  for (const char* part :
       {":title = \"M01\" ;", "time:units = \"minutes since 2000-01-01 00:00\" ;", "float water_level(time, y, x) ;",
        "float maximum_water_level(static_time, y, x) ;", "float time_of_peak_h(static_time, y, x) ;",
        "float time_of_first_depth_above_0.50(static_time, y, x) ;",
        "float duration_above_depth_0.50(static_time, y, x) ;", "x = 115, 125, 135 ;", "y = 205, 215 ;",
        "static_time = 120 ;"})
    EXPECT_NE(raster.find(part), std::string::npos) << part << "\n" << raster;
  // The header is enough here, as only dimensions, declarations and attributes are checked; the
  // raster file is dumped in full for its coordinate values.
  const std::string cc = program_output("ncdump -h " + path("M01_CC.nc"));
  for (const char* part :
       {"col = 2 ;", "row = 3 ;", "float water_level(time, col, row) ;", ":data_type = 2 ;"})
    EXPECT_NE(cc.find(part), std::string::npos) << part << "\n" << cc;
}

TEST_F(NcMapSetup, AZoneWhoseFileWasNotCreatedEndsTheRun) {
  // The format is asked for but create() is not called, so the record holds no file id and the
  // definition has to stop the run.
  cp::zone_outputs().zones.front().settings.format[cp::kSlotNc] = true;
  const std::string text = fatal_console_text(out_, [] { run_outputs::define_netcdf_map_files(0); });
  EXPECT_NE(text.find("ERROR - should not be here [nc_map_format and nc%ncid=0]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
