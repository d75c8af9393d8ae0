// The last sections of the end stage: the hydraulic switches and the numbered settings list,
// the output folders and prefixes of every zone, restart, rainfall-loss and hardware
// completion, and the final checks. Control files are read through the interpreter; the
// sections run either through the whole stage or one by one.

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "commands/end_stage.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::EndStageSettings;

// What the device hook was handed.
std::vector<std::int32_t> g_device_counts;
void record_device_count(std::int32_t n) { g_device_counts.push_back(n); }

class EndCompletion : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    commands::reset_end_stage_services();
    g_device_counts.clear();
    naming().simulation_name = "M01";
    settings().log_base_path = "logs/M01";
    open_log();
  }
  void TearDown() override {
    commands::reset_end_stage_services();
    commands::interpreter_state().log_unit = 0;
    InterpreterTest::TearDown();
  }
  static EndStageSettings& es() { return cs().end_stage; }

  // Reads a control file through the interpreter with the log open. The end stage runs
  // only once install_end_stage() was called.
  void read(const std::string& text) {
    file("model.kcf", text);
    read_file(path("model.kcf"));
  }
  void read_file(const std::string& control_file) {
    run().control_file = control_file;
    run().control_folder = core::path_folder(control_file);
    int unit = 0;
    core::open_unit(unit, "I ", control_file, 0);
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    commands::kdsetup(unit, log_unit_, n1, n2, start_, end_, step_);
  }
  // The sections alone, on the settings as the commands left them.
  void hydraulics() {
    commands::EndStageContext ctx{0, log_unit_, start_, end_, step_};
    commands::end_stage_hydraulics(ctx);
  }
  void reports() {
    commands::EndStageContext ctx{0, log_unit_, start_, end_, step_};
    commands::end_stage_reports(ctx);
  }
  void completion() {
    commands::EndStageContext ctx{0, log_unit_, start_, end_, step_};
    commands::end_stage_completion(ctx);
  }
  std::string log_text() {
    core::close_unit(log_unit_);
    return read_text(path(log_name_));
  }
  // A further run in the same test: settings from the start, a new log (a fatal path closes
  // every unit).
  void again() {
    commands::reset_control_settings();
    gis::reset_gis_exits_guard();
    core::close_unit(log_unit_);
    open_log();
  }
  void open_log() {
    log_name_ = "run" + std::to_string(++n_logs_) + ".klf";
    core::open_unit(log_unit_, "O ", path(log_name_), 0);
    core::message_channels().log_unit = log_unit_;
  }
  // The log from the first line that starts with `from`.
  std::string log_from(const std::string& from) {
    const std::string text = log_text();
    const std::size_t at = text.find("\n" + from);
    return at == std::string::npos ? "(no line " + from + ")\n" + text : text.substr(at + 1);
  }

  int log_unit_ = 0;
  int n_logs_ = 0;
  std::string log_name_;
  real start_ = 0;
  real end_ = 0;
  real step_ = 0;
};

bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// ---- the whole stage -------------------------------------------------------------------------

std::string with_folder(std::string text, const std::string& folder) {
  const std::string key = "{folder}";
  for (std::size_t p = text.find(key); p != std::string::npos; p = text.find(key, p)) text.replace(p, key.size(), folder);
  return text;
}

TEST_F(EndCompletion, WholeControlFileGivesSettingsListNamingAndSettings) {
  const fs::path model = dir_ / "model";
  fs::copy(data_dir() / "end_completion", model, fs::copy_options::recursive);
  settings().model_output_zones = {"North", "South"};
  commands::interpreter_hooks().end_stage = &commands::run_end_stage;
  read_file((model / "model.kcf").string());

  const std::string folder = model.string() + "/";
  const std::string expected = with_folder(read_text(model / "expected_list.txt"), folder);
  // The numbered list and the naming lines, then the settings summary follows.
  const std::string log = log_from("1. Wetting");
  EXPECT_EQ(log.substr(0, expected.size()), expected);
  EXPECT_NE(log.find("! GEOGRAPHIC REFERENCE COMMANDS", expected.size()), std::string::npos);

  // North named its own folder; South writes into a sub-folder of the whole model's.
  EXPECT_EQ(cs().zone(0).zone_output_folder, folder + "results/");
  EXPECT_EQ(cs().zone(1).zone_output_folder, folder + "north_out/");
  EXPECT_EQ(cs().zone(2).zone_output_folder, folder + "results/South/");
  EXPECT_EQ(es().zone_output_prefix,
            (std::vector<std::string>{folder + "results/M01", folder + "north_out/M01_{North}",
                                      folder + "results/South/M01_{South}"}));
  EXPECT_EQ(es().zone_uses_default_folder, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(cs().files.output_folder, folder + "results/");

  // The first restart write is the first whole interval after 1 h that is not before 6 h.
  EXPECT_TRUE(es().write_restart);
  EXPECT_DOUBLE_EQ(cs().interface.write_restart_start_time, 7.0);
  // Plot output from the start (6 h) to 9 h each minute: 180 intervals and two end slots.
  EXPECT_EQ(es().time_series_output_count, 182);
  EXPECT_EQ(es().wind_output_count, 0);
  EXPECT_EQ(es().zone_extrema_mode, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_TRUE(es().any_zone_maxima);
  EXPECT_FALSE(es().any_zone_minima);
  EXPECT_DOUBLE_EQ(es().last_maximum_time, 6.0);
  EXPECT_FALSE(cs().solver.ram_optimisation);  // the classic solver has none
  EXPECT_EQ(cs().iterations.number_iterations, 2);
  EXPECT_EQ(cs().series_display.screen_log_display_interval, 1);
  EXPECT_TRUE(es().wetting_and_drying_on);
  EXPECT_FALSE(es().dry_side_wall_checks);
  EXPECT_TRUE(es().free_overfall_on);
  EXPECT_TRUE(es().weirs_on);
  EXPECT_FALSE(es().velocity_dependent_viscosity);
}

// ---- hydraulic switches and the numbered list ------------------------------------------------

struct ListCase {
  const char* name;
  const char* control_lines;
  std::int32_t defaults_level;
  std::vector<std::string> lines;  // each a whole line of the log
};

class SettingsList : public EndCompletion, public ::testing::WithParamInterface<ListCase> {};

TEST_P(SettingsList, WritesTheLinesOfTheSwitches) {
  const ListCase& c = GetParam();
  settings().defaults_level = c.defaults_level;
  read(std::string("Timestep == 2\nStart Time == 0\nEnd Time == 1\n") + c.control_lines);
  hydraulics();
  const std::string text = log_text();
  for (const std::string& line : c.lines) EXPECT_TRUE(has_line(text, line)) << line << "\n--- log:\n" << text;
}

const ListCase kListCases[] = {
    {"WettingOff", "Wetting and Drying == OFF\n", 202011, {"1. Wetting & Drying OFF"}},
    {"WettingWithSideChecks", "Wetting and Drying == ON\n", 202011,
     {"1. Wetting & Drying ON with dry side wall checks"}},
    {"ManningM", "Bed Resistance Values == MANNING M\n", 202011, {"2. Use Manning M in geometry file"}},
    {"Chezy", "Bed Resistance Values == CHEZY\n", 202011, {"2. Use Chezy and Re-calculate OFF"}},
    // Supercritical switching needs weir flow, whatever FREE OVERFALL said.
    {"SupercriticalKeepsWeirs", "Supercritical == ON\nFree Overfall == OFF\n", 202011,
     {"9. Free-overfall ON & Weirs ON (FoF =0.60 and Global_WrF =1.00)"}},
    {"WithoutWeirsFactorOne",
     "Supercritical == OFF\nFree Overfall == ON WITHOUT WEIRS\nFree Overfall Factor == 1.0\n", 202011,
     {"   Supercritical Flow Switching OFF", "9. Free-overfall ON & Weirs OFF (FoF =1.0)"}},
    {"OverfallOff", "Supercritical == OFF\nFree Overfall == OFF\n", 202011, {"9. Free-overfall OFF & Weirs OFF"}},
    {"VelixFirstOrder", "Solution Scheme == VELIX 1st\n", 202011, {"9. VELIX Weir Factors (C1 =0.55 and C2 =0.78)"}},
    {"VelixSecondOrder", "Solution Scheme == VELIX\n", 202011, {"9. VELIX Weir Factors (C1 =0.30 and C2 =0.78)"}},
    {"VelixGivenWeirFactors", "Solution Scheme == VELIX\nVELIX Weir Factor == 0.4, 0.9\n", 202011,
     {"9. VELIX Weir Factors (C1 =0.40 and C2 =0.90)"}},
    {"VelixWuFromDefaults", "Solution Scheme == VELIX\n", 202001,
     {"10. Use Wu Viscosity Coefficient", "10. Velocity Dependent Viscosity Coefficient ON"}},
    {"ClassicSmagorinsky", "", 202011,
     {"10. Use Smagorinsky Diffusion Coefficient", "10. Velocity Dependent Viscosity Coefficient ON"}},
    {"DisplayZero", "Screen/Log Display Interval == 0\n", 202011, {"13. Display/log status every   1 timesteps"}},
    {"DisplayWide", "Screen/Log Display Interval == 250\n", 202011, {"13. Display/log status every 250 timesteps"}},
    {"DisplayDepthErrorsOnly", "Screen/Log Display Interval == -2\n", 202011,
     {"13. Display status OFF, but depth errors ON"}},
    {"DisplayOff", "Screen/Log Display Interval == -1\n", 202011, {"13. Display status & depth errors both OFF"}},
    {"WindBelowTimestep", "Wind Output Interval == 1\n", 202011, {"No Wind Output Specified"}},
    {"WindOutput", "Start Wind Output At Time == 0.5\nWind Output Interval == 60\n", 202011,
     {"Start Time Wind Output (h):...........     0.500", "Output Interval Wind Output (s):......    60.000"}},
    {"OldOptions",
     "Oblique Boundary Method == ON METHOD 2\nOblique Boundary Alignment == CENTRE TO CENTRE\n"
     "Apply Wave Radiation Stresses == ON\nWater Level Checks == OFF\n"
     "Extrapolate Heads at Flow Boundaries == ON\nAdjust Head at JOLDA Interface == OFF\n",
     202011,
     {"3. Wave Radiation Stresses ON", "5. Water Level Checks OFF", "6. Extrapolate Heads at Flow Boundaries ON",
      "7. Use Static Head at JOLDA Interface", "8. Oblique Boundary Method 2 ON",
      "   Oblique Boundary Alignment Default == CENTRE TO CENTRE"}},
    {"FroudeOptions", "Froude Check == 1.5\nFroude Depth Adjustment == OFF\n", 202011,
     {"   Supercritical Flow Switching ON; Froude No. Check = 1.5; Froude Depth Adjustment OFF"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SettingsList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndCompletion, WuDefaultsSetTheCoefficientOnlyWhenNoneWasGiven) {
  settings().defaults_level = 202001;
  read("Solution Scheme == VELIX\n");
  hydraulics();
  EXPECT_TRUE(es().wu_viscosity);
  EXPECT_DOUBLE_EQ(cs().hydraulics.coefficients.viscosity_coefficient, 7.0);
  EXPECT_DOUBLE_EQ(cs().hydraulics.coefficients.viscosity_coefficient_2, 0.0);
  EXPECT_DOUBLE_EQ(cs().hydraulics.coefficients.velix_viscosity_coefficient_2, 0.0);
  // the grid solvers track no minima in any zone
  EXPECT_FALSE(cs().zone(0).map.minima);
}

TEST_F(EndCompletion, MaterialsFileTurnsManningNIntoMaterialValues) {
  read("");
  cs().materials.materials_file_read = true;
  hydraulics();
  EXPECT_TRUE(has_line(log_text(), "2. Use Manning n based on material specifications"));
  EXPECT_TRUE(es().manning_n_from_materials);
  EXPECT_EQ(es().bed_resistance_code, -3);
  EXPECT_EQ(cs().hydraulics.stability.bed_resistance_code, -3);
}

// The report takes the settled bed resistance and zone 0's data types: materials with the
// default Manning's n are reported, and the ZTMR hazard without material 100 is warned of.
TEST_F(EndCompletion, MaterialReportFollowsTheSettledSwitches) {
  const fs::path model = dir_ / "model";
  fs::copy(data_dir() / "materials_model", model, fs::copy_options::recursive);
  write_text(model / "types.kcf", "Map Output Data Types == h V ZTMR\n");
  std::string text = read_text(model / "model.kcf") + "Read File == types.kcf\n";
  write_text(model / "model.kcf", text);
  read_file((model / "model.kcf").string());
  hydraulics();
  reports();
  text = log_text();
  EXPECT_TRUE(has_line(text, "Material Values:")) << text;
  EXPECT_NE(text.find("WARNING 2466 - Materials ID 100 not found for ZTMR hazard."), std::string::npos) << text;
  EXPECT_TRUE(has_line(text, "GA Iterate == ON")) << text;

  // Manning's M leaves the materials unreported; the soils still are.
  again();
  write_text(model / "types.kcf", "Bed Resistance Values == MANNING M\n");
  read_file((model / "model.kcf").string());
  cs().materials.materials_file_read = false;  // as without a materials file
  hydraulics();
  reports();
  text = log_text();
  EXPECT_FALSE(has_line(text, "Material Values:")) << text;
  EXPECT_TRUE(has_line(text, "Soil Parameters:")) << text;
}

TEST_F(EndCompletion, MassBalanceAndPlotOutputTiming) {
  // Not given: the smaller of the plot and map intervals; with the grid solver alone the map
  // interval. Given: at least one time step.
  struct Case {
    const char* lines;
    double expected;
  } const cases[] = {
      {"Time Series Output Interval == 60\n", 60.0},
      {"Time Series Output Interval == 600\n", 300.0},
      {"Time Series Output Interval == 60\nSolution Scheme == VELIX\n", 300.0},
      {"Mass Balance Output Interval == 1\n", 2.0},
  };
  for (const Case& c : cases) {
    again();
    read(std::string("Timestep == 2\nStart Time == 0\nEnd Time == 1\n") + c.lines);
    cs().map_output.map_output_interval = 300;  // as the time section settles it
    hydraulics();
    EXPECT_DOUBLE_EQ(cs().series_display.mass_balance_output_interval, c.expected) << c.lines;
  }
  // The plot output interval not given becomes the time step; with adaptive steps the span
  // grows by twenty of the smallest steps.
  again();
  read("Timestep == 2\nStart Time == 0\nEnd Time == 1\nMaximum Courant Number == 1.0\n");
  hydraulics();
  EXPECT_TRUE(es().time_series_output_interval_defaulted);
  EXPECT_DOUBLE_EQ(cs().output_timing.time_series_output_interval, 2.0);
  EXPECT_EQ(es().time_series_output_count, (3600 + 40) / 2 + 2);
}

struct FatalCase {
  const char* name;
  const char* control_lines;
  const char* message;
};

class SettingsListErrors : public EndCompletion, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(SettingsListErrors, EndTheRun) {
  const FatalCase& c = GetParam();
  read(std::string("Timestep == 2\nStart Time == 0\nEnd Time == 1\n") + c.control_lines);
  if (std::string(c.name) == "MaterialsWithManningM") cs().materials.materials_file_read = true;
  const std::string text = fatal([&] { hydraulics(); });
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
}

const FatalCase kListErrors[] = {
    {"MaterialsWithManningM", "Bed Resistance Values == MANNING M\n",
     "ERROR 2126 - Material resistance values can only be specified for Manning's n at present."},
    {"ForceWeirWithoutWeirs", "Supercritical == OFF\nFree Overfall == ON WITHOUT WEIRS\nHX Force Weir Equation == ON\n",
     "ERROR 2307 - Cannot use HX Force Weir Equation == unless weir flow is set."},
    {"OverfallFactorHalf", "Free Overfall Factor == 0.5\n", "ERROR 2127 - Free overfall factor must be >0.5 and <=1."},
    {"OverfallFactorAboveOne", "Free Overfall Factor == 1.01\n", "ERROR 2127 - Free overfall factor must be >0.5 and <=1."},
    {"ClassicWu", "Viscosity Formulation == WU\n",
     "ERROR 2367 - Wu eddy viscosity approach not yet available for KIVRAN Classic solver."},
};
INSTANTIATE_TEST_SUITE_P(Cases, SettingsListErrors, ::testing::ValuesIn(kListErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- output naming, restart, hardware, final checks -----------------------------------------

TEST_F(EndCompletion, RestartAndPauseTimesStartFromTheRun) {
  struct Case {
    const char* lines;
    double first_write;
  } const cases[] = {
      {"Write Restart File At Time == 1\nWrite Restart File Interval == 2\n", 7.0},
      {"Write Restart File At Time == 6\nWrite Restart File Interval == 2\n", 6.0},
      {"Write Restart File At Time == 8.5\nWrite Restart File Interval == 2\n", 8.5},
      {"Write Restart File Interval == 2\n", 6.0},
  };
  for (const Case& c : cases) {
    again();
    read(std::string("Geometry Control File == m.kgc\nBC Control File == m.kbc\nStart Time == 6\nEnd Time == 12\n") +
         c.lines);
    completion();
    EXPECT_DOUBLE_EQ(cs().interface.write_restart_start_time, c.first_write) << c.lines;
    EXPECT_TRUE(es().write_restart);
  }
  // A pause far behind the start moves on by whole intervals, the same as one by one.
  again();
  read("Geometry Control File == m.kgc\nBC Control File == m.kbc\nStart Time == 100000\nEnd Time == 100001\n");
  cs().pauses.simulation_pause = true;
  cs().pauses.simulation_pause_start = real(0.5);
  cs().pauses.simulation_pause_interval = real(0.25);
  completion();
  EXPECT_DOUBLE_EQ(cs().pauses.simulation_pause_start, 100000.0);
}

TEST_F(EndCompletion, RestartVersionOfTheGridSolvers) {
  g_device_counts.clear();
  commands::end_stage_services().set_solver_device_count = &record_device_count;
  read("Geometry Control File == m.kgc\nBC Control File == m.kbc\nSolution Scheme == VELIX\n"
       "Write Restart File Version == 1\nWrite Restart File Interval == 1\nRead Restart File == old.krf\n");
  completion();
  EXPECT_EQ(cs().interface.write_restart_file_version, 2);
  EXPECT_EQ(es().read_restart_file_version, 2);  // without opening the file
  EXPECT_TRUE(has_line(log_text(), "For VELIX solver setting Write Restart File Version to 2"));

  again();
  read("Geometry Control File == m.kgc\nBC Control File == m.kbc\nWrite Restart File Version == 1\n"
       "Write Restart File Interval == 1\n");
  completion();
  EXPECT_EQ(cs().interface.write_restart_file_version, 1);
}

// A restart file of length-framed records; the third begins with the format version.
void write_restart_file(const fs::path& p, int n_records, std::int32_t version) {
  std::string bytes;
  auto record = [&bytes](const std::string& body) {
    const auto n = static_cast<std::int32_t>(body.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    bytes += body;
    bytes.append(reinterpret_cast<const char*>(&n), 4);
  };
  for (int r = 1; r <= n_records; ++r) {
    std::string body = r == 3 ? std::string(reinterpret_cast<const char*>(&version), 4) + "rest" : "header " + std::to_string(r);
    record(body);
  }
  write_text(p, bytes);
}

TEST_F(EndCompletion, ClassicSolverReadsTheRestartFileVersion) {
  write_restart_file(dir_ / "old.krf", 3, 3);
  read("Geometry Control File == m.kgc\nBC Control File == m.kbc\nRead Restart File == old.krf\n");
  completion();
  EXPECT_EQ(es().read_restart_file_version, 3);
  const std::string text = log_text();
  EXPECT_TRUE(has_line(text, "Determining restart file version...")) << text;
  EXPECT_TRUE(has_line(text, "   Restart File Version: 3")) << text;

  write_restart_file(dir_ / "short.krf", 2, 3);
  again();
  read("Geometry Control File == m.kgc\nBC Control File == m.kbc\nRead Restart File == short.krf\n");
  const std::string fatal_text = fatal([&] { completion(); });
  EXPECT_NE(fatal_text.find("End of file encountered, kdsetup"), std::string::npos) << fatal_text;
  EXPECT_NE(fatal_text.find("ERRORS were found.  Search .klf file or view _messages layer."), std::string::npos);
}

TEST_F(EndCompletion, GlobalRainfallMaterialLosses) {
  struct Case {
    const char* lines;
    std::int32_t level;
    bool losses;
    bool expected;
  } const cases[] = {
      {"", 202001, true, false},  // classic below 2020-10
      {"", 202010, true, true},
      {"", 202011, false, false},  // no material has losses
      {"Solution Scheme == VELIX\n", 202001, true, true},
      {"Global Rainfall Use Material Loss == OFF\n", 202011, true, false},
      {"Global Rainfall Use Material Loss == ON\n", 202001, false, true},
  };
  commands::end_stage_services().set_solver_device_count = &record_device_count;
  for (const Case& c : cases) {
    settings().defaults_level = c.level;
    again();
    read(std::string("Geometry Control File == m.kgc\nBC Control File == m.kbc\n") + c.lines);
    cs().materials.material_losses_present = c.losses;
    completion();
    EXPECT_EQ(es().use_material_losses_for_global_rainfall, c.expected) << c.lines << c.level;
  }
}

TEST_F(EndCompletion, DomainControlFiles) {
  // A model without domain blocks has one domain, which needs both files.
  std::string text = fatal([&] { read(""), completion(); });
  EXPECT_NE(text.find("ERROR 2128 - No Geometry File Specified for 2D Domain Domain_001."), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 2129 - No Boundary File Specified for 2D Domain Domain_001."), std::string::npos);
  EXPECT_NE(text.find("ERRORs found - check Console Window or .klf file."), std::string::npos);

  // A legacy geometry file still needs its boundary file.
  again();
  text = fatal([&] { read("Geometry Control File == m.kgf\n"), completion(); });
  EXPECT_EQ(text.find("ERROR 2128"), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 2129 - No Boundary File Specified for 2D Domain Domain_001."), std::string::npos);

  // A .kgc without a .kbc is only a warning; a sub-domain needs neither file.
  again();
  read("Start 2D Domain == Upper\nGeometry Control File == u.kgc\nEnd 2D Domain\n"
       "Start 2D Domain == Lower\nRead GIS Sub Domain == gis\\lower.shp\nEnd 2D Domain\n");
  completion();
  text = log_text();
  EXPECT_NE(text.find("WARNING 2072 - No Boundary (.kbc) File Specified for 2D Domain Upper."), std::string::npos)
      << text;
  EXPECT_TRUE(has_line(text, "No .kgc required for sub domain  i2d: 2")) << text;
  EXPECT_TRUE(has_line(text, "No .kbc required for sub domain  i2d: 2"));
  // No numbered error (the settings summary has "== ERROR" option values of its own).
  EXPECT_FALSE(std::regex_search(text, std::regex("ERROR [0-9]{4}"))) << text;
}

TEST_F(EndCompletion, GuxHighResolutionOutput) {
  const std::string files = "Geometry Control File == m.kgc\nBC Control File == m.kbc\n";
  commands::end_stage_services().set_solver_device_count = &record_device_count;
  // Beside XMDF it is fine for the classic solver ...
  read(files + "Map Output Format == GUX HIGH RES XMDF\n");
  completion();
  // ... not for the grid solver,
  again();
  std::string text = fatal([&] { read(files + "Solution Scheme == VELIX\nMap Output Format == GUX HIGH RES XMDF\n"), completion(); });
  EXPECT_NE(text.find("ERROR 2509 - Cannot use GUX HIGH RES Map Output Format with the VELIX Solver."),
            std::string::npos)
      << text;
  // ... and never beside a grid format, even of another zone.
  again();
  settings().model_output_zones = {"North"};
  text = fatal([&] {
    read(files + "Map Output Format == GUX HIGH RES\nDefine Output Zone == North\nMap Output Format == ASC\nEnd Define\n"),
        completion();
  });
  EXPECT_NE(text.find("ERROR 0047 - Cannot as yet use GUX HIGH RES Map Output Format option with other output formats."),
            std::string::npos)
      << text;
}

TEST_F(EndCompletion, CpuThreadsOfTheGridSolvers) {
  const std::string files = "Geometry Control File == m.kgc\nBC Control File == m.kbc\n";
  commands::end_stage_services().set_solver_device_count = &record_device_count;
  read(files + "Solution Scheme == VELIX\nCPU Threads == 8\n");
  cs().solver.cpu_threads_found = 4;
  completion();
  EXPECT_EQ(cs().solver.cpu_threads, 4);
  EXPECT_EQ(g_device_counts, (std::vector<std::int32_t>{1}));
  std::string text = log_text();
  EXPECT_NE(text.find("CHECK 0243 - Requested 8 CPU threads, but machine only has a maximum of 4. Reducing request to maximum."),
            std::string::npos)
      << text;

  // The command line's threads win; the quadtree solver runs on one.
  again();
  core::run_options().thread_count = 3;
  read(files + "Solution Scheme == VELIX\nCPU Threads == 8\n");
  cs().solver.cpu_threads_found = 4;
  cs().solver_select = 3;
  completion();
  EXPECT_EQ(cs().solver.cpu_threads, 1);
  EXPECT_NE(log_text().find("WARNING 2803 - When running Quadtree solver on CPU, only a single CPU thread can be used.  "
                      "Reduced from: 3"),
            std::string::npos);

  // Devices from the command line replace those of the control file.
  again();
  g_device_counts.clear();
  core::run_options().gpu_device_count = 2;
  core::run_options().gpu_devices[0] = 5;
  core::run_options().gpu_devices[1] = 7;
  read(files + "Solution Scheme == VELIX\nHardware == GPU\n");
  completion();
  EXPECT_EQ(cs().solver.gpu_device_count, 2);
  EXPECT_EQ(cs().solver.gpu_device_ids[0], 5);
  EXPECT_EQ(cs().solver.gpu_device_ids[1], 7);
  EXPECT_EQ(g_device_counts, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(EndCompletion, StopsThatEndTheRun) {
  const std::string files = "Geometry Control File == m.kgc\nBC Control File == m.kbc\n";
  // Ending after the maxima needs maxima.
  std::string text = fatal([&] { read(files + "End After Maximums == 2\nMaximums and Minimums == OFF\n"), completion(); });
  EXPECT_NE(text.find("ERROR 2207 - If using \"End After Maximums ==\", maximums must be tracked using "
                      "\"Maximums and Minimums == \"."),
            std::string::npos)
      << text;
  // A grid solver without the device set-up of this build.
  again();
  text = fatal([&] { read(files + "Solution Scheme == VELIX\n"), completion(); });
  EXPECT_NE(text.find("ERROR 0090 - The device set-up of the grid solvers is not available in this build."),
            std::string::npos)
      << text;
  // A 1D network without its plot output set-up.
  again();
  text = fatal([&] { read(files + "Start 1D Domain\nEnd 1D Domain\n"), completion(); });
  EXPECT_NE(text.find("ERROR 0090 - The plot output of the 1D network is not available in this build."),
            std::string::npos)
      << text;
  // The wet/dry depth error counted earlier ends the run before anything is named.
  again();
  read(files);
  commands::control_settings().end_checks.pending_error_count = 1;
  text = fatal([&] { completion(); });
  EXPECT_EQ(text.find("Output Files to be Pre-fixed by"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
