// The map-output files of two output zones created by the first pass's zone loop through the
// real netCDF and XMDF services, read back with ncdump and h5dump; the XMDF retry waits and
// the services that the build defaults reset.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>

#include "control_passes/tests/passes_test_support.h"
#include "control_passes/zone_outputs.h"
#include "map_output/map_output_services.h"
#include "map_output/map_state.h"
#include "map_output/nc_raster_file.h"
#include "map_output/xmdf_output_file.h"
#include "output_format_hooks.h"
#include "output_formats/ts_netcdf_names.h"
#include "output_formats/xmdf_retry.h"

#include <netcdf.h>

namespace kivran::testing {
namespace {

using namespace control_passes;

// The seconds each retry asked to wait, in order. Nothing really sleeps while the tests' callbacks
// are installed, so a test can compare the whole sequence at once.
std::vector<int> g_waits;
void record_wait(int seconds) { g_waits.push_back(seconds); }

// Runs against the program's global records (zones, services, run settings, retry callback), so
// SetUp puts them in a known state and TearDown puts them back; a test that changes another global
// must have it restored here too.
class ZoneFilesTest : public PassesTest {
 protected:
  // The real hooks go in first and the recording callback after them, so that a retry in any of
  // these tests returns at once instead of sleeping.
  void SetUp() override {
    PassesTest::SetUp();
    install_output_format_hooks();
    output_formats::set_xmdf_retry_sleep(&record_wait);
    g_waits.clear();
    zone_outputs().reset();
    zone_outputs().hazards.code.fill(-1);
    ZoneRunSettings& run = zone_outputs().run;
    run.domain_names = {"Domain_One"};
    // The super files repeat this text behind "KIVRAN_", as the expected lines of M01.ALL.sup
    // show.
    run.build_text = "Build: 2020-10-AC-iDP-w64";
    run.wind_boundary = false;
  }
  // Units are closed before the zone records are cleared, and the services and hooks go back to
  // default-constructed ones, so no later test runs with the real output formats by accident.
  void TearDown() override {
    core::close_all_units();
    zone_outputs().reset();
    zone_output_services() = ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    build_default_hooks() = BuildDefaultHooks{};
    output_formats::set_xmdf_retry_sleep(nullptr);
    map_output::map_run_settings().xmdf_check_file_status = false;
    PassesTest::TearDown();
  }

  // An empty name gives the prefix results/M01 and "North" gives results/M01_{North}. The same
  // type list goes to every entry of data_types, so the zone's formats all share one selection.
  ZoneOutputRecord& add_zone(const std::string& name, std::initializer_list<int> formats, const std::string& types) {
    ZoneOutputRecord& z = zone_outputs().zones.emplace_back();
    z.settings.output_prefix = path("results/M01") + (name.empty() ? "" : "_{" + name + "}");
    for (int f : formats) z.settings.format[static_cast<std::size_t>(f)] = true;
    for (std::string& t : z.settings.data_types) t = types;
    return z;
  }
  std::string results(const std::string& name) const { return path("results/" + name); }
};

TEST_F(ZoneFilesTest, TwoZonesWithXmdfDatNetcdfAndGrids) {
  fs::create_directories(path("results"));
  // The two zones differ on purpose: the first has the DAT slot and velocity, the second has
  // neither but asks for a hazard, so an output leaking from one zone to the other shows up in the
  // checks.
  add_zone("", {kSlotXmdf, kSlotDat, kSlotNc, kSlotAsc}, "h V d");
  add_zone("North", {kSlotXmdf, kSlotNc, kSlotAsc}, "h ZUK1");
  zone_outputs().run.solver_select = 2;
  prepare_output_zones(false);

  for (const char* f : {"M01.xmdf", "M01.nc", "M01_h.dat", "M01_V.dat", "M01_d.dat", "M01.xmdf.sup", "M01.hV.sup",
                        "M01.ALL.sup", "M01_{North}.xmdf", "M01_{North}.nc", "M01_{North}.xmdf.sup"})
    EXPECT_TRUE(fs::exists(results(f))) << f;
  // North did not ask for the DAT slot, so a file here would mean that the first zone's formats
  // had been applied to it.
  EXPECT_FALSE(fs::exists(results("M01_{North}_h.dat")));
  // The whole file is compared, order included: the types were asked for as h, V, d and their DATA
  // lines come out as d, V, h.
  EXPECT_EQ(read_lines(results("M01.ALL.sup")),
            (std::vector<std::string>{"SUPER", "KIVRAN_Build: 2020-10-AC-iDP-w64", "MESH2D \"M01.2dm\"",
                                      "DATA \"M01_d.dat\"", "DATA \"M01_V.dat\"", "DATA \"M01_h.dat\""}));
  const ZoneOutputRecord& north = zone_outputs().zones[1];
  EXPECT_EQ(north.format_type_table[kSlotAsc][41], 1);  // the hazard's type, 40 + its entry
  EXPECT_EQ(north.state.xmdf_dataset_flags[41], 1);
  EXPECT_EQ(north.state.xmdf_file_id, 0);  // closed until the first output time
  EXPECT_EQ(zone_outputs().hazards.count, 1);
  EXPECT_NE(out().find("Attempting to create XMDF file \"" + results("M01_{North}.xmdf") + "\"\n\nCreated XMDF file"),
            std::string::npos)
      << out();
  EXPECT_NE(out().find("Created NetCDF file.\nUsing FEWS compatible format."), std::string::npos);
  EXPECT_NE(out().find("Found a total of 1 hazard map outputs."), std::string::npos);

  // Without h5dump only this look inside the file is left out; the rest of the test still runs.
  if (have_program("h5dump")) {
    const std::string dump = program_output("h5dump -A '" + results("M01_{North}.xmdf") + "'");
    EXPECT_NE(dump.find("ATTRIBUTE \"File Type\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Xmdf\""), std::string::npos) << dump;
  }

  // The raster file, defined as set-up stage 3 will from the zone's switches, then closed.
  for (int z : {0, 1}) {
    const NcMapRecord& rec = zone_outputs().zones[static_cast<std::size_t>(z)].state.nc;
    map_output::NcRasterFile file;
    // The id opened by prepare_output_zones is used again, so the definitions go into the zone's
    // own file.
    file.ncid = rec.ncid;
    file.deflate_level = rec.deflate_level;
    file.has_static_time = rec.fews;
    for (int t = 1; t <= kMapOutputTypes; ++t) {
      for (int s : {0, 1}) {
        // The comparison stores 1 or 0, so these entries enter nc_raster_define as switches for
        // the wanted types, not as netCDF variable ids.
        file.type_varid[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] = rec.value[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] > 0;
        file.max_varid[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] = rec.maximum[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)] > 0;
      }
    }
    map_output::NcRasterLayout layout;
    layout.title = z == 0 ? "M01" : "M01_{North}";
    layout.maxima = true;
    layout.nx = 3;
    layout.ny = 2;
    // The coordinates written are cell centres: with an origin of 100 and cells of 10, x is 105,
    // 115, 125, and from 200 the two rows give y as 205, 215.
    layout.x0 = 100;
    layout.y0 = 200;
    layout.cell_size = 10;
    map_output::nc_raster_define(false, file, layout, 0);
    // Closed before ncdump reads it, since definitions may still be in the library's buffers until
    // then.
    ASSERT_EQ(nc_close(file.ncid), NC_NOERR);
  }
  // The test is reported as skipped here, but the checks above have already been made and still
  // count.
  if (!have_program("ncdump")) GTEST_SKIP() << "ncdump not installed";
  const std::string whole = program_output("ncdump '" + results("M01.nc") + "'");
  for (const char* expected : {"x = 3 ;", "y = 2 ;", "static_time = 1 ;", "time = UNLIMITED", "float water_level(time, y, x)",
                               "float magnitude_of_velocity(time, y, x)", "float direction_of_velocity(time, y, x)",
                               "float depth(time, y, x)", "float maximum_water_level(static_time, y, x)",
                               "float maximum_magnitude_of_velocity(static_time, y, x)",
                               "float maximum_direction_of_velocity(static_time, y, x)",
                               "time:units = \"hours since 2000-01-01 00:00\"", ":title = \"M01\"", ":version = 2 ;",
                               "x = 105, 115, 125 ;", "y = 205, 215 ;"})
    EXPECT_NE(whole.find(expected), std::string::npos) << expected << "\n" << whole;
  const std::string zone1 = program_output("ncdump -h '" + results("M01_{North}.nc") + "'");
  EXPECT_NE(zone1.find("float hazard_z0(time, y, x)"), std::string::npos) << zone1;
  EXPECT_NE(zone1.find("float maximum_z0(static_time, y, x)"), std::string::npos) << zone1;
  // North asked for no velocity, so the word may not appear anywhere in the header, be it as a
  // value, a direction or a maximum.
  EXPECT_EQ(zone1.find("velocity"), std::string::npos) << zone1;
}

// One type letter can make several files: V gives both M01_Vmc.tmo and M01_Vac.tmo. The folder is
// then listed in full, so a file with a question mark in its name is caught even if it is not
// among those expected.
TEST_F(ZoneFilesTest, TmoFilesOfTheWholeModelHaveLegalNames) {
  add_zone("", {kSlotTmo}, "h V n2");
  prepare_output_zones(false);
  for (const char* f : {"M01_wd.tmo", "M01_hc.tmo", "M01_Vmc.tmo", "M01_Vac.tmo", "M01_nc.tmo", "M01_n2c.tmo"})
    EXPECT_TRUE(fs::exists(results(f))) << f;
  for (const auto& entry : fs::directory_iterator(path("results")))
    EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();
}

TEST_F(ZoneFilesTest, XmdfCreationIsRetriedUntilTheFolderExists) {
  // The folder appears during the second wait.
  static std::string folder;
  // Static, because the callback below captures nothing and can reach only names that outlive the
  // function's locals.
  folder = path("late");
  output_formats::set_xmdf_retry_sleep([](int seconds) {
    g_waits.push_back(seconds);
    if (g_waits.size() == 2) fs::create_directories(folder);
  });
  std::int32_t id = 0;
  map_output::create_xmdf_output(path("late/M01.xmdf"), 0, id);
  // The attempts before each wait fail for want of the folder and the third succeeds, hence waits
  // of 1 and 2 seconds and no more.
  EXPECT_EQ(g_waits, (std::vector<int>{1, 2}));
  // Creation leaves the file closed, which an id of 0 stands for.
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(fs::exists(path("late/M01.xmdf")));
  // A success sets the count back, so the next trouble starts again from a wait of one second.
  EXPECT_EQ(output_formats::xmdf_retry_state().attempts, 0);
  EXPECT_NE(out().find("ERROR 2421 - Could not create XMDF output file."), std::string::npos) << out();
  EXPECT_NE(out().find("Retry XMDF file operation in 2 seconds (Attempt 2)..."), std::string::npos) << out();
  // Opened and closed again around an output time.
  map_output::open_xmdf_output(path("late/M01.xmdf"), id);
  EXPECT_GT(id, 0);
  map_output::close_xmdf_output(id);
  EXPECT_EQ(id, 0);
  map_output::close_xmdf_output(id);  // nothing open: nothing to do
}

// With "XMDF Check File Status == ON" the file is looked at before each output time's
// opening: held by another program (a viewer's lock) it is waited for with the retry waits;
// gone, it ends the run at once.
int g_viewer = -1;
TEST_F(ZoneFilesTest, CheckedXmdfFileHeldIsWaitedForAndOneGoneEndsTheRun) {
  std::int32_t id = 0;
  const std::string file = path("M01.xmdf");
  map_output::create_xmdf_output(file, 0, id);
  map_output::map_run_settings().xmdf_check_file_status = true;

  // A flock belongs to the open file description, so a second open in this same process can play
  // the part of another program.
  g_viewer = ::open(file.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(g_viewer, LOCK_SH), 0);
  // The viewer lets go of the file during the second wait.
  output_formats::set_xmdf_retry_sleep([](int seconds) {
    g_waits.push_back(seconds);
    // Closing the only descriptor of that description releases its lock, so the attempt after the
    // second wait gets through.
    if (g_waits.size() == 2) ::close(g_viewer);
  });
  map_output::open_xmdf_output(file, id);
  EXPECT_GT(id, 0);
  EXPECT_EQ(g_waits, (std::vector<int>{1, 2}));
  EXPECT_EQ(output_formats::xmdf_retry_state().attempts, 0);
  EXPECT_NE(out().find("ERROR 2422 - Could not open XMDF output file.\nXMDF file opened by another application.\n"),
            std::string::npos)
      << out();
  map_output::close_xmdf_output(id);

  fs::remove(file);
  const std::string gone = fatal([&] { map_output::open_xmdf_output(file, id); });
  EXPECT_NE(gone.find("ERROR 2422 - Could not open XMDF output file.\nXMDF does not exist any more!\n"),
            std::string::npos)
      << gone;
  // The list was not cleared after the first half, so the two waits recorded there must still be
  // the only ones.
  EXPECT_EQ(g_waits.size(), 2u);  // no wait for a file that is gone
  EXPECT_EQ(id, 0);
}

// The wait equals the attempt number up to 11 seconds and is 60 from the twelfth attempt on, so
// thirteen failures show the change and that it lasts. After a reset the next wait is 1 again,
// whatever the error code.
TEST_F(ZoneFilesTest, RetryWaitsGrowToAMinute) {
  for (int k = 0; k < 13; ++k) output_formats::xmdf_error_retry(-1, "ERROR 2428 - Could not initialise XMDF scalar data.");
  EXPECT_EQ(g_waits, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60, 60}));
  EXPECT_NE(out().find("XMDF Error = -1.  Check disk space, file access or locked by another application."),
            std::string::npos);
  EXPECT_NE(out().find("Retry XMDF file operation in 60 seconds (Attempt 12)..."), std::string::npos);
  output_formats::xmdf_retry_reset();
  output_formats::xmdf_error_retry(-3, "ERROR 2428 - Could not initialise XMDF scalar data.");
  EXPECT_EQ(g_waits.back(), 1);
}

TEST_F(ZoneFilesTest, BuildDefaultsResetTheRetryStateAndTheSeriesNames) {
  // Both records are made dirty first; otherwise the checks would pass even if the defaults
  // touched nothing.
  output_formats::xmdf_retry_state().attempts = 5;
  output_formats::ts_format_records()[3].selected = true;
  set_build_defaults(false, false);
  EXPECT_EQ(output_formats::xmdf_retry_state().attempts, 0);
  EXPECT_FALSE(output_formats::ts_format_records()[3].selected);
  EXPECT_EQ(output_formats::ts_format_records()[3].types_1d, "H Q S V");
  const auto& t = output_formats::ts_nc_tables();
  EXPECT_EQ(t.kind_1d[3].variable, "water_levels_1d");
  EXPECT_EQ(t.kind_2d[23].name.variable, "depths_2d");
  // The two output codes that select this kind of 2D series; a location with either one is written
  // under depths_2d.
  EXPECT_EQ(t.kind_2d[23].po_codes, (std::array<int, 2>{16, 17}));
  EXPECT_EQ(t.rl_type[3].variable, "volumes_rl");
}

TEST_F(ZoneFilesTest, NetcdfFailureEndsTheRun) {
  // Missing folders are made; a folder that cannot be (a file of that name) ends the run.
  write_text(dir_ / "taken", "a file, not a folder\n");
  const std::string text = fatal([this] { map_output::create_nc_map_file(path("taken/M01.nc"), true); });
  EXPECT_NE(text.find("ERROR 2720 - With NETCDF call nf90_create"), std::string::npos) << text;
  EXPECT_NE(text.find("    Netcdf error message: "), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
