// A control file with the whole model and the output zone North, read by the first pass with
// the interpreter, its end stage and the output formats installed: the zone loop that follows
// takes the interpreted settings and creates each zone's map-output files, type lists and
// mass-balance files. The netCDF and XMDF files are read back with ncdump and h5dump.

#include <array>
#include <cstdio>
#include <memory>

#include <netcdf.h>

#include "commands/end_stage.h"
#include "commands/interpretation_pass.h"
#include "commands/zone_settings_source.h"
#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "interpreter_test_support.h"
#include "map_output/map_output_services.h"
#include "output_format_hooks.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

class ZoneBridge : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    commands::reset_end_stage_services();
    install_interpreter_hooks();
    install_output_format_hooks();
    zone_outputs().reset();
    fs::copy(data_dir() / "zone_bridge", dir_ / "model", fs::copy_options::recursive);
  }
  void TearDown() override {
    core::close_all_units();
    zone_outputs().reset();
    zone_output_services() = ZoneOutputServices{};
    map_output::map_output_services() = map_output::MapOutputServices{};
    build_default_hooks() = BuildDefaultHooks{};
    commands::reset_end_stage_services();
    InterpreterTest::TearDown();
  }

  // Runs the first pass over the fixture, with `extra` lines added to its control file.
  void run_model(const std::string& extra = {}) {
    const fs::path main = dir_ / "model" / "M01.kcf";
    write_text(main, read_text(main) + extra);
    run_first_pass("model/M01.kcf");
    for (auto& [unit, f] : core::unit_table().files) f->flush();
  }
  fs::path results(const std::string& name) const { return dir_ / "model" / "results" / name; }
  static const ZoneOutputRecord& zone(int z) { return zone_outputs().zones.at(static_cast<std::size_t>(z)); }
};

TEST_F(ZoneBridge, EachZoneGetsTheFilesAndTypeListsOfItsSettings) {
  run_model();
  ASSERT_EQ(zone_outputs().zones.size(), 3u);
  const std::string folder = core::path_ensure_separator(core::path_join(run().control_folder, "results\\"));
  EXPECT_EQ(zone(0).settings.output_prefix, folder + "M01");
  // North has no folder of its own: a sub-folder of the results named after it.
  EXPECT_EQ(zone(1).settings.output_prefix, folder + "North/M01_{North}");
  EXPECT_EQ(zone(1).name_part, "M01_{North}");
  // South names its own folder, beside the control file.
  EXPECT_EQ(zone(2).settings.output_prefix,
            core::path_ensure_separator(core::path_join(run().control_folder, "south_out\\")) + "M01_{South}");

  for (const char* f : {"M01.2dm", "M01.2dm.info", "M01.mat", "M01.hV.sup", "M01.ALL.sup", "M01.xmdf.sup", "M01_h.dat",
                        "M01_V.dat", "M01_q.dat", "M01_MB1.dat", "M01.xmdf", "M01.nc", "North/M01_{North}.2dm",
                        "North/M01_{North}.xmdf.sup", "North/M01_{North}.xmdf", "North/M01_{North}.nc", "../south_out/M01_{South}.nc"})
    EXPECT_TRUE(fs::exists(results(f))) << f;
  // Only the whole model writes DAT files; the grid format has no files of its own here.
  for (const char* f : {"M01_d.dat", "M01_n2.dat", "North/M01_{North}_h.dat", "North/M01_{North}.hV.sup", "M01.asc",
                        "../south_out/M01_{South}.xmdf"})
    EXPECT_FALSE(fs::exists(results(f))) << f;
  // No file was created under its model name with the backslashes left in.
  for (const fs::path& where : {dir_ / "model", fs::current_path()}) {
    for (const auto& entry : fs::directory_iterator(where))
      EXPECT_EQ(entry.path().filename().string().find('\\'), std::string::npos) << entry.path();
  }

  const std::string build = "KIVRAN_" + build_identity().build_text;
  EXPECT_EQ(read_lines(results("M01.hV.sup")), (std::vector<std::string>{"SUPER", build, "MESH2D \"M01.2dm\"",
                                                                          "DATA \"M01_V.dat\"", "DATA \"M01_h.dat\""}));
  EXPECT_EQ(read_lines(results("M01.ALL.sup")),
            (std::vector<std::string>{"SUPER", build, "MESH2D \"M01.2dm\"", "DATA \"M01_MB1.dat\"", "DATA \"M01_q.dat\"",
                                      "DATA \"M01_V.dat\"", "DATA \"M01_h.dat\""}));
  EXPECT_EQ(read_lines(results("North/M01_{North}.xmdf.sup")),
            (std::vector<std::string>{"SUPER", build, "MESH2D \"M01_{North}.2dm\"", "DATA \"M01_{North}.xmdf\""}));

  // Hazards are numbered in the order the zones and slots first name them.
  const HazardOutputList& hazards = zone_outputs().hazards;
  ASSERT_EQ(hazards.count, 2);
  EXPECT_EQ(hazards.code[1], 11);  // ZUK1
  EXPECT_EQ(hazards.code[2], 21);  // ZMW1
  EXPECT_NE(out().find("Found a total of 2 hazard map outputs."), std::string::npos);

  // Type numbers written per format (1 written, -1 not), maxima on and minima off everywhere.
  struct Row {
    const char* what;
    std::int32_t actual;
    std::int32_t expected;
  };
  const MapOutputState& w = zone(0).state;
  const MapOutputState& n = zone(1).state;
  const TypeRow& asc = zone(0).format_type_table[kSlotAsc];
  const TypeRow& asc_north = zone(1).format_type_table[kSlotAsc];
  for (const Row& r : std::initializer_list<Row>{
           {"asc h", asc[kTypeH], 1}, {"asc d", asc[kTypeD], 1}, {"asc V", asc[kTypeV], 1},
           {"asc |V|", asc[kTypeVMag], 1}, {"asc times", asc[kTypeTimes], 1}, {"asc q", asc[kTypeQ], -1},
           {"asc hazard", asc[41], -1}, {"north asc h", asc_north[kTypeH], 1}, {"north asc V", asc_north[kTypeV], 1},
           // "n2" also asks for n; the mesh formats drop n2 below high resolution.
           {"xmdf n", w.xmdf_dataset_flags[kTypeN], 1}, {"xmdf n2", w.xmdf_dataset_flags[kTypeN2], -1},
           {"xmdf ZUK1", w.xmdf_dataset_flags[41], 1}, {"xmdf times", w.xmdf_dataset_flags[kTypeTimes], 1},
           {"xmdf |V|", w.xmdf_dataset_flags[kTypeVMag], 1}, {"xmdf q", w.xmdf_dataset_flags[kTypeQ], -1},
           {"nc h", w.nc.value[kTypeH][0], 1}, {"nc V", w.nc.value[kTypeV][0], -1},
           {"nc ZUK1", w.nc.value[41][0], 1}, {"nc max h", w.nc.maximum[kTypeH][0], 1},
           {"nc max ZUK1", w.nc.maximum[41][0], 1}, {"nc min h", w.nc.minimum[kTypeH][0], -1},
           {"north nc ZMW1", n.nc.value[42][0], 1}, {"north nc ZUK1", n.nc.value[41][0], -1},
           {"north nc d", n.nc.value[kTypeD][0], -1},
           // A zone's blank format slot takes the zone's general list, which the zone took
           // from the whole model (h V d).
           {"north xmdf d", n.xmdf_dataset_flags[kTypeD], 1}, {"north xmdf V", n.xmdf_dataset_flags[kTypeV], 1},
           {"north dat h", n.dat_units[kTypeH], -1}})
    EXPECT_EQ(r.actual, r.expected) << r.what;
  EXPECT_GT(w.dat_units[kTypeMb1], 0);
  EXPECT_EQ(zone_outputs().type_statistic[42], 1);
  EXPECT_TRUE(zone(1).settings.maxima);
  EXPECT_FALSE(zone(1).settings.minima);

  // The outside readers: the netCDF files once closed, the XMDF file as created.
  for (int z : {0, 1, 2}) ASSERT_EQ(nc_close(zone(z).state.nc.ncid), NC_NOERR);
  if (have_program("ncdump")) {
    // Compression is on by default: the netCDF-4 format.
    EXPECT_EQ(program_output("ncdump -k '" + results("M01.nc").string() + "'"), "netCDF-4\n");
    // ncdump writes the braces of the name escaped.
    for (const char* f : {"North/M01_{North}.nc", "../south_out/M01_{South}.nc"})
      EXPECT_NE(program_output("ncdump -h '" + results(f).string() + "'").find("netcdf M01_\\{"), std::string::npos) << f;
  }
  if (have_program("h5dump")) {
    const std::string dump = program_output("h5dump -A '" + results("North/M01_{North}.xmdf").string() + "'");
    EXPECT_NE(dump.find("ATTRIBUTE \"File Type\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"Xmdf\""), std::string::npos) << dump;
  }
}

TEST_F(ZoneBridge, MassBalanceFilesOfTheWholeModelHaveTheirHeaders) {
  run_model();
  // Classic scheme, one 2D domain: the combined file and the per-domain file.
  EXPECT_EQ(read_text(results("M01_MB.csv")), read_text(data_dir() / "zone_bridge" / "expected_MB.csv"));
  EXPECT_EQ(read_text(results("M01_MB2D.csv")), read_text(data_dir() / "zone_bridge" / "expected_MB2D.csv"));
  EXPECT_FALSE(fs::exists(results("M01_MB_VELIX.csv")));
}

// Run-wide settings as the zone loop receives them: lines added after the zone definitions,
// so they act on the whole model.
struct RunCase {
  const char* name;
  const char* lines;
  void (*check)(const std::string& console);
};

const RunCase kRunCases[] = {
    {"netcdf_classic_generic", "NetCDF Output Compression == OFF\nNetCDF Output Format == GENERIC\n",
     [](const std::string& console) {
       const NcMapRecord& nc = zone_outputs().zones[0].state.nc;
       EXPECT_FALSE(zone_outputs().run.netcdf_compression);
       EXPECT_EQ(nc.deflate_level, 0);
       EXPECT_FALSE(nc.fews);
       EXPECT_NE(console.find("Created NetCDF file.\nUsing generic netcdf format."), std::string::npos);
     }},
    {"xmdf_level", "XMDF Output Compression == 4\n",
     [](const std::string&) { EXPECT_EQ(zone_outputs().zones[0].state.xmdf_compression, 4); }},
    {"time_cutoffs", "Time Output Cutoff Depths == 0.1 0.3\n",
     [](const std::string&) {
       const NcMapRecord& nc = zone_outputs().zones[0].state.nc;
       EXPECT_EQ(zone_outputs().run.n_time_output_cutoffs, 2);
       EXPECT_EQ(nc.time[1], (SwitchPair{1, -1}));  // h, and no V: it is not in the netCDF list
       EXPECT_EQ(nc.time[2], (SwitchPair{1, 1}));
       EXPECT_EQ(nc.time[3], (SwitchPair{1, 1}));
       EXPECT_EQ(nc.time[4], (SwitchPair{-1, -1}));
     }},
    // MB1 in the DAT list switches the mass-balance files on again.
    {"mass_balance_off_with_mb1", "Mass Balance Output == OFF\n",
     [](const std::string&) {
       EXPECT_TRUE(zone_outputs().run.mass_balance_output);
       EXPECT_GT(zone_outputs().mb_combined_unit, 0);
       EXPECT_GT(zone_outputs().mb_2d_unit, 0);
     }},
    // The whole model tracks no maxima, North does: the solvers still track them, and the
    // whole model gets no time outputs, which only a zone read later switches on.
    {"maxima_off_whole_model", "Maximums and Minimums == OFF\n",
     [](const std::string&) {
       const ZoneOutputs& z = zone_outputs();
       EXPECT_FALSE(z.zones[0].settings.maxima);
       EXPECT_TRUE(z.zones[1].settings.maxima);
       EXPECT_TRUE(z.run.maximum_tracking);
       EXPECT_EQ(z.zones[0].state.xmdf_dataset_flags[kTypeTimes], -1);
       EXPECT_EQ(z.zones[0].state.nc.maximum[kTypeH][0], -1);
       EXPECT_EQ(z.zones[1].state.xmdf_dataset_flags[kTypeTimes], 1);
     }},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class ZoneBridgeRun : public ZoneBridge, public ::testing::WithParamInterface<RunCase> {};

TEST_P(ZoneBridgeRun, ReachesTheZoneLoop) {
  run_model(GetParam().lines);
  GetParam().check(out());
}

INSTANTIATE_TEST_SUITE_P(Settings, ZoneBridgeRun, ::testing::ValuesIn(kRunCases),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
