// The settings that the first pass reads before the logs exist, the unit constants and the
// build identity.

#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

// The text is split at the first "==" and both sides are trimmed. Without one, the whole text
// becomes the command and the value stays empty.
CommandLine command(const std::string& raw) {
  CommandLine c;
  c.raw = raw;
  const auto at = raw.find("==");
  c.command = std::string(core::trim(raw.substr(0, at)));
  c.value = at == std::string::npos ? std::string() : std::string(core::trim(raw.substr(at + 2)));
  return c;
}

class Settings : public PassesTest {
 protected:
  // Passes a fixed control folder and simulation name, which show up in the expected paths as
  // C:/model/ and M01. Returns whether the command was recognised.
  bool read(const std::string& raw) { return read_first_pass_setting(command(raw), "C:\\model\\", "M01", 0); }
};

// ---- defaults generation -----------------------------------------------------------------

struct DefaultsCase {
  const char* value;
  int level;
  std::array<bool, kLegacySwitches> legacy;
};

class DefaultsLevel : public Settings, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(DefaultsLevel, SetsTheLevelAndLegacySwitches) {
  ASSERT_TRUE(read(std::string("Defaults == ") + GetParam().value));
  EXPECT_EQ(first_pass_settings().defaults_level, GetParam().level);
  EXPECT_EQ(first_pass_settings().legacy, GetParam().legacy);
}

constexpr bool T = true;
constexpr bool F = false;
// The level is not simply the year in the text: PRE 2016 gives 2013, PRE 2012 gives 2011 and PRE
// 2020-10 gives 202001. PRE 2006-06 and PRE 2006-03-AB share level 2005 and differ only in the
// last legacy switch, so the level alone does not tell them apart.
INSTANTIATE_TEST_SUITE_P(Values, DefaultsLevel,
                         ::testing::Values(DefaultsCase{"Pre 2020-10-AB", 202010, {T, T, T, T, T, T, F}},
                                           DefaultsCase{"PRE 2020-10", 202001, {T, T, T, T, T, T, F}},
                                           DefaultsCase{"PRE 2016", 2013, {T, T, T, T, T, T, F}},
                                           DefaultsCase{"PRE 2012", 2011, {F, T, T, T, T, T, F}},
                                           DefaultsCase{"PRE 2008-08", 2007, {F, F, F, F, T, T, F}},
                                           DefaultsCase{"PRE 2006-06", 2005, {F, F, F, F, F, F, T}},
                                           DefaultsCase{"PRE 2006-03-AB", 2005, {F, F, F, F, F, F, F}}));

// ---- unit system ---------------------------------------------------------------------------

TEST_F(Settings, UsCustomaryUnitsSwitchTheConstantsAndTheUnitDefaults) {
  // These are the metric values that SetUp puts back before each test.
  EXPECT_EQ(unit_constants().gravity, real(9.81));
  EXPECT_EQ(unit_constants().manning_factor, real(1.0));
  EXPECT_EQ(run_defaults().pit_channel_offset, real(10.0));
  // The part before the bar sets the model's units and the part after it those of the output, so
  // the two can differ.
  ASSERT_TRUE(read("Units == us customary | metric"));
  // Held by reference, so the checks after the second command see the changed values.
  const UnitConstants& u = unit_constants();
  EXPECT_TRUE(u.us_customary);
  EXPECT_EQ(first_pass_settings().output_units_code, 2);
  // The US values follow from the metric ones: 9.81 times 3.2808333 feet per metre is 32.184975,
  // and the offset of 10 becomes 32.808333. The sweep coefficient is 2.906667 times the Manning
  // factor 1.4859176. The comparisons are exact, so the constants must keep all these digits.
  EXPECT_EQ(u.gravity, real(32.18497499673));
  EXPECT_EQ(u.gravity_copy, real(32.18497499673));
  EXPECT_EQ(u.manning_factor, real(1.48591758623519));
  EXPECT_EQ(u.manning_factor_squared, real(2.207951073083014));
  EXPECT_EQ(u.sweep_coefficient, real(4.319067617841443));
  EXPECT_EQ(u.length_unit, "ft");
  EXPECT_EQ(run_defaults().pit_channel_offset, real(32.80833333));
  EXPECT_EQ(run_defaults().wll_vertical_offset, real(32.80833333));
  EXPECT_NE(out().find("English units specified.\nMetric units specified for output.\n"), std::string::npos);

  // Going back to metric has to restore each constant, not just the flag.
  ASSERT_TRUE(read("Units == Metric | Imperial"));
  EXPECT_FALSE(u.us_customary);
  EXPECT_EQ(first_pass_settings().output_units_code, 1);
  EXPECT_EQ(u.gravity, real(9.81));
  EXPECT_EQ(u.sweep_coefficient, real(2.906667));
  EXPECT_EQ(u.length_unit, "m");
  EXPECT_EQ(run_defaults().pit_channel_offset, real(10.0));
}

// Sends the command through the whole pass, to show that the constants still hold the US values
// when the pass has ended.
TEST_F(Settings, UnitsCommandOfTheControlFileReachesTheConstants) {
  file("m.kcf", "Units == English\n");
  run_first_pass("m.kcf");
  EXPECT_EQ(unit_constants().gravity, real(32.18497499673));
  EXPECT_EQ(unit_constants().manning_factor, real(1.48591758623519));
}

// ---- bad option values -------------------------------------------------------------------

class BadValue : public Settings, public ::testing::WithParamInterface<const char*> {};

TEST_P(BadValue, IsTheStandardCommandError) {
  const std::string raw = GetParam();
  const std::string o = fatal([&] { read(raw); });
  EXPECT_NE(o.find("ERROR 2179 - Reading parameter(s) or option for command below, or command is ambiguous."),
            std::string::npos);
  // The message must repeat the command line as it was written.
  EXPECT_NE(o.find("Line = " + raw), std::string::npos) << o;
}

// Some values are only partly wrong: in "Metric | cubits" the second half alone is bad, and "1 2"
// has two numbers where three are accepted further down.
INSTANTIATE_TEST_SUITE_P(Values, BadValue,
                         ::testing::Values("Defaults == PRE 1999", "Units == furlongs", "Units == Metric | cubits",
                                           "GIS Projection Check == maybe", "User Defined == perhaps",
                                           "UD Number of Arrays == 1 2", "GIS Format == KML", "Grid Format == TIF",
                                           "Check MI Save Date == sometimes", "Force File IO Display == always",
                                           "Stderr Reporting Level == loud", "Write Empty GIS File == out | KML"));

// ---- other settings -------------------------------------------------------------------------

TEST_F(Settings, CheckFilePrefixIsJoinedToTheControlFolder) {
  // A trailing backslash marks a folder, so the simulation name is added to it. Without one, the
  // last part is itself the start of the file names, as with run_.
  read("Write Check File == checks\\");
  EXPECT_EQ(first_pass_settings().check_file_prefix, "C:/model/checks/M01");
  read("Write Check File == checks\\run_");
  EXPECT_EQ(first_pass_settings().check_file_prefix, "C:/model/checks/run_");
  // ALL leaves the prefix as it was, while OFF clears it.
  read("Write Check File == ALL");
  EXPECT_EQ(first_pass_settings().check_file_prefix, "C:/model/checks/run_");
  read("Write Check File == OFF");
  EXPECT_EQ(first_pass_settings().check_file_prefix, "");
  // The run option outranks the command, so the prefix stays empty even though a folder is given.
  core::run_options().no_check_files = true;
  read("Write Check File == checks\\");
  EXPECT_EQ(first_pass_settings().check_file_prefix, "");
}

TEST_F(Settings, LogFoldersAndDrives) {
  // This value is taken as a folder even without a trailing separator, unlike the check file
  // prefix.
  read("Log Folder == log");
  EXPECT_EQ(first_pass_settings().log_base_path, "C:/model/log/M01");
  // A network path is absolute, so it is not joined to the control folder. Its slashes are turned
  // and a closing one is added.
  read("Simulations Log Folder == \\\\server\\logs");
  EXPECT_EQ(first_pass_settings().simulations_log_folder, "//server/logs/");
  EXPECT_TRUE(first_pass_settings().simulations_log_folder_given);
  read("Input Drive == e");
  EXPECT_EQ(core::exit_state().input_drive_letter, 'E');
  // A drive given as a switch outranks the command, so D stays and the console says that the
  // command was ignored.
  core::run_options().output_drive_given = true;
  core::exit_state().output_drive_letter = 'D';
  read("Output Drive == f");
  EXPECT_EQ(core::exit_state().output_drive_letter, 'D');
  EXPECT_NE(out().find("Ignoring \"Output Drive\" command in .kcf, input switch has priority.\n"
                       "Output redirected to D: drive"),
            std::string::npos);
}

TEST_F(Settings, SmallerSettings) {
  // Commas and blanks both separate the numbers, and the second of the three is the number of real
  // arrays.
  read("UD Number of Arrays == 3, 4 5");
  EXPECT_EQ(first_pass_settings().ud_real_arrays, 4);
  EXPECT_NE(out().find("Number of UD Real Arrays    = 4"), std::string::npos);
  // An empty value is accepted, unlike a list of two numbers, and the logical count is then 0.
  read("UD Number of Arrays == ");
  EXPECT_EQ(first_pass_settings().ud_logical_arrays, 0);
  read("Set Route Cut Off Value == 0.1, 0.3 1.0");
  EXPECT_EQ(first_pass_settings().n_route_cutoff_values, 3);
  // The extension keeps the case it was typed in and gains a dot, whereas GIS Format below gives a
  // lower-case one.
  read("Check MI Save Ext == TAB");
  EXPECT_EQ(first_pass_settings().save_extension, ".TAB");
  read("GIS Format == SHP");
  EXPECT_EQ(first_pass_settings().gis_output_extension, ".shp");
  // PRE 2016 maps to 2013 here too, as it does for Defaults.
  read("Command Line Processing == PRE 2016");
  EXPECT_EQ(first_pass_settings().command_line_processing, 2013);
  read("Stderr Reporting Level == ERROR");
  EXPECT_EQ(core::message_channels().stderr_level, 3);
  EXPECT_NE(out().find("set to error"), std::string::npos);
  // With the level given as a run option, the command is ignored and the level stays at 3.
  core::run_options().stderr_given = true;
  read("Stderr Reporting Level == NONE");
  EXPECT_EQ(core::message_channels().stderr_level, 3);
  // A command that is not a first-pass setting returns false and raises no error.
  EXPECT_FALSE(read("Timestep == 2"));
}

TEST_F(Settings, MapInfoProjectionFromAFileOrAsText) {
  file("proj.mif", "Version 300\nCharset \"WindowsLatin1\"\n CoordSys Earth Projection 1, 104\nColumns 1\n");
  // Called directly and not through the helper, because the file lies in the scratch folder and
  // not in C:\model\.
  read_first_pass_setting(command("MI Projection == proj.mif"), dir_.string() + "/", "M01", 0);
  // The line is found below the other header lines and stored without its leading blank.
  EXPECT_EQ(first_pass_settings().mi_projection, "CoordSys Earth Projection 1, 104");
  read("MI Projection == CoordSys NonEarth Units \"m\"");
  EXPECT_EQ(first_pass_settings().mi_projection, "CoordSys NonEarth Units \"m\"");
  // Text without the keyword only gives a warning. It is stored as typed and still passed on to
  // the GIS settings below.
  read("MI Projection == Earth Projection 1, 104");
  EXPECT_NE(out().find("WARNING 2104 - \"CoordSys\" text could not be found"), std::string::npos);
  hand_settings_to_gis();
  EXPECT_EQ(gis::gis_settings().gis_coordsys_line, "Earth Projection 1, 104");

  // A .prj file is fatal for this command, and so is a .mif file that has no CoordSys line.
  const std::string prj = fatal([&] { read("MI Projection == model.prj"); });
  EXPECT_NE(prj.find("ERROR 2104 - \"MI Projection\" command does not support Shapefile projection"), std::string::npos);
  file("bare.mif", "Version 300\nColumns 1\n");
  const std::string bare =
      fatal([&] { read_first_pass_setting(command("MI Projection == bare.mif"), dir_.string() + "/", "M01", 0); });
  EXPECT_NE(bare.find("ERROR 2104 - CoordSys line could not be found in \"MI Projection\" .mif file."),
            std::string::npos);
}

TEST_F(Settings, ShapefileProjectionReadsThePrjOfTheLayer) {
  const std::string wkt =
      "PROJCS[\"GDA94_MGA_zone_56\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137.0,"
      "298.257222101]],PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_"
      "Mercator\"],PARAMETER[\"Central_Meridian\",153.0],UNIT[\"Meter\",1.0]]";
  file("gis/zone.prj", wkt + "\n");
  // The command names the .shp, but only the .prj exists, so the projection is read from the file
  // beside the layer.
  read_first_pass_setting(command("SHP Projection == gis\\zone.shp"), dir_.string() + "/", "M01", 0);
  EXPECT_EQ(first_pass_settings().shp_projection, wkt);
  // The GIS settings already hold the projection here, without a call to hand_settings_to_gis.
  EXPECT_NE(gis::gis_settings().model_projection.name.find("GDA94_MGA_zone_56"), std::string::npos);
}

// ---- build identity --------------------------------------------------------------------------

TEST_F(PassesTest, BuildIdentityFollowsThePrecision) {
  const BuildIdentity& b = build_identity();
  // The expected texts follow the size of real, so the same test serves the single and the double
  // precision build.
  EXPECT_EQ(b.build_text, std::string("Build: 2020-10-AC-") + (kRealBytes == 8 ? "iDP" : "iSP") + "-w64");
  EXPECT_EQ(b.cache_extension, kRealBytes == 8 ? ".xf8" : ".xf4");
  EXPECT_TRUE(b.compiler_text.ends_with(kRealBytes == 8 ? "; Double Precision; 64-bit" : "; Single Precision; 64-bit"));
  EXPECT_EQ(b.release_text, "2020-10");
  EXPECT_EQ(b.platform_text, "w64");
  EXPECT_GT(b.build_number, 0);
  EXPECT_NE(out().find("\nMax CPU threads available = " + std::to_string(b.thread_count) + "\n"), std::string::npos);
  // A request for no threads is raised to one.
  EXPECT_EQ(usable_thread_count(0), 1);
  // SetUp calls set_build_defaults with false for its first argument, which gives 4 solver
  // threads; true gives 8.
  EXPECT_EQ(run_defaults().solver_cpu_threads, 4);
  set_build_defaults(true, false);
  EXPECT_EQ(run_defaults().solver_cpu_threads, 8);
}

}  // namespace
}  // namespace kivran::testing
