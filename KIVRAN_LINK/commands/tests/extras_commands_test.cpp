// GIS vector grid, netCDF, XMDF and GIS object options, blockage, sub-grid sampling and the late
// solver commands through the interpreter: the settings each line stores (in metric and US
// customary runs), the defaults of the command reset, the echoes, the numbered errors, the
// grid-solver parameter lines and the user hazard file.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>

#include "commands/command_chain.h"
#include "core/line_reader.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::ExtrasSettings;

// Expected for a value that a command rejects without a numbered message of its own, and also for
// a line that no rule takes, such as "Timing Mod Report == ON". The second use is why some cases
// add the echoed line as their detail.
constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";

// Returns a reference into the live settings, so a check made after a run sees what that run
// stored.
const ExtrasSettings& ex(const commands::ControlSettings& s) { return s.extras; }

// ---- settings stored -------------------------------------------------------------------------

struct ValueCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores. It must
  // also be unique across all four value tables, because they are joined into one suite.
  const char* name;
  // One or more control lines, each ended by a newline and run in order. Where a case is about a
  // default or a switch turned off, an earlier line first stores a different value, so that the
  // effect of the last line shows.
  const char* kcf;
  // Receives only the extras. A check on a value kept elsewhere, such as the map output settings,
  // fetches it through commands::control_settings().
  std::function<void(const ExtrasSettings&)> check;
};
// GoogleTest finds this overload by the type's namespace and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Each case runs in a metric and a US customary run: the numbers are stored as given.
class ExtrasValues : public InterpreterTest, public ::testing::WithParamInterface<std::tuple<ValueCase, bool>> {};

TEST_P(ExtrasValues, StoreTheValue) {
  const auto& [c, us] = GetParam();
  // The unit system has to be set before the lines are interpreted. The same check then runs for
  // both systems, so a command that converted its number in one of them would fail there.
  control_passes::unit_constants().us_customary = us;
  interpret(c.kcf);
  c.check(ex(cs()));
}

using I4 = std::array<std::int32_t, 4>;

// The four elements belong to the outputs in the order V, Q, W, TAU, as the prefixed lines show. A
// prefix changes one element only, so TAU with POINT gives {2, 2, 2, 1}, where 2 is the untouched
// default and 1 is POINT. Without a prefix the line sets all four.
const ValueCase kGisCases[] = {
    {"VectorTypeTauOnly", "TAU GIS Grid Vector Type == POINT\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.gis_grid_vector_type, (I4{2, 2, 2, 1})); }},
    {"VectorTypeAllFour", "GIS Grid Vector Type == point\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.gis_grid_vector_type, (I4{1, 1, 1, 1})); }},
    {"VectorDirectionEachOutput",
     "V GIS Grid Vector Direction == Bearing\nQ GIS Grid Vector Direction == VERBOSE\n"
     "W GIS Grid Vector Direction == Bearing\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.gis_grid_vector_direction, (I4{2, 3, 2, 1})); }},
    {"ScaleFactorSinglePrecision", "Q GIS Grid Vector SF == 2.5\nGIS Grid Vector TTF == 0.1\n",
     [](const ExtrasSettings& x) {
       // The Q prefix changes the second element alone and the others keep their default of 1.
       EXPECT_EQ(x.gis_grid_vector_scale_factor, (std::array<float, 4>{1.0f, 2.5f, 1.0f, 1.0f}));
       // The array holds floats, so exact equality works only against float literals: 0.1f is
       // rounded in the same way as a stored 0.1, which a double 0.1 would not match.
       EXPECT_EQ(x.gis_grid_vector_ttf, (std::array<float, 4>{0.1f, 0.1f, 0.1f, 0.1f}));
     }},
    {"NetcdfCompressionLevel", "NetCDF Output Compression == 5\n",
     [](const ExtrasSettings& x) {
       // A number sets the switch and the level together, so no separate ON line is needed.
       EXPECT_TRUE(x.netcdf_output_compression);
       EXPECT_EQ(x.netcdf_output_compression_level, 5);
     }},
    {"NetcdfCompressionNoneKeepsLevel", "NetCDF Output Compression == 7\nNetCDF Output Compression == NONE\n",
     [](const ExtrasSettings& x) {
       EXPECT_FALSE(x.netcdf_output_compression);
       // NONE clears only the switch and leaves the level of the previous line. The echo test
       // relies on the same rule when it expects "compression off" followed by "set to: 7".
       EXPECT_EQ(x.netcdf_output_compression_level, 7);
     }},
    {"NetcdfCompressionOnIsLevelOne", "NetCDF Output Compression == -1\nNetCDF Output Compression == on\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.netcdf_output_compression);
       // The first line uses -1, the lowest level accepted, so the 1 found here must come from the
       // word "on" and not from what was stored before.
       EXPECT_EQ(x.netcdf_output_compression_level, 1);
     }},
    {"NetcdfStartDateTrimmedTo40",
     "NetCDF Output Start Date ==    2000-01-01 00:00 and a long tail that is clipped here\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.netcdf_output_start_date, "2000-01-01 00:00 and a long tail that is"); }},
    {"NetcdfStartDateOff", "NetCDF Output Start Date == 2000-01-01\nNetCDF Output Start Date == OFF\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.netcdf_output_start_date, ""); }},
    {"NetcdfDirectionUnitFormat",
     "NetCDF Output Direction == Bearing\nNetCDF Output Time Unit == minutes\nNetCDF Output Format == Generic\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.netcdf_output_direction, 2);
       // The word "minutes" is accepted although the error text for this command names "MIN", so
       // the longer form has to keep working.
       EXPECT_EQ(x.netcdf_output_time_unit, 2);
       // Generic is stored as 1. The next case shows that an unrecognised word such as ABC raises
       // no error but selects 2, the FEWS format, unlike the direction and time unit commands,
       // which end the run on a bad word.
       EXPECT_EQ(x.netcdf_output_format, 1);
     }},
    {"NetcdfFormatUnknownIsFews", "NetCDF Output Format == Generic\nNetCDF Output Format == ABC\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.netcdf_output_format, 2); }},
    {"BlueKenueDashes", "Blue Kenue Start Date == 2015-06-30\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.bluekenue_start_date, (std::array<std::int32_t, 3>{2015, 6, 30})); }},
    {"BlueKenueSlashes", "Blue Kenue Start Date == 2015/06/30\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.bluekenue_start_date, (std::array<std::int32_t, 3>{2015, 6, 30})); }},
    {"BlueKenueYearOnly", "Blue Kenue Start Date == 2015\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.bluekenue_start_date, (std::array<std::int32_t, 3>{2015, 1, 1})); }},
    {"BlueKenueExtraNumbers", "Blue Kenue Start Date == 2015-06-30-12\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.bluekenue_start_date, (std::array<std::int32_t, 3>{2015, 6, 30})); }},
    {"WrrAndXmdf",
     "WRR Write Method == FAST\nXMDF Output Compression == 3\nXMDF Check File Status == ON\n"
     "XMDF Check File Status == maybe\n",
     [](const ExtrasSettings& x) {
       // FAST is stored as 1. The following case shows that another word, "quick", moves the
       // setting to 2 without an error.
       EXPECT_EQ(x.wrr_write_method, 1);
       EXPECT_TRUE(x.xmdf_output_compression);
       EXPECT_EQ(x.xmdf_output_compression_level, 3);
       // The last line gives the word "maybe", which is neither on nor off. It leaves the switch
       // as the ON line set it and does not end the run.
       EXPECT_TRUE(x.xmdf_check_file_status);
     }},
    {"WrrOtherWordIsLarge", "WRR Write Method == FAST\nWRR Write Method == quick\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.wrr_write_method, 2); }},
    {"GisObjects", "GIS Supported Object Ignored == ERROR\nGIS Unsupported Object == WARNING | 2\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.gis_supported_object_ignored_error);
       EXPECT_FALSE(x.gis_unsupported_object_error);
       // The level follows the bar after the word, so "WARNING | 2" sets two fields from one line.
       EXPECT_EQ(x.gis_unsupported_object_level, 2);
     }},
    {"UnsupportedLevelOutOfRange", "GIS Unsupported Object == ERROR | 0\nGIS Unsupported Object == ERROR | 10\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.gis_unsupported_object_error);
       // Levels 0 and 10 are both outside the accepted range. They fall back to level 1 with a
       // message and do not end the run, while the word before the bar still takes effect. The
       // echo test shows the same fallback for level 5.
       EXPECT_EQ(x.gis_unsupported_object_level, 1);
     }},
};

const ValueCase kBlockageCases[] = {
    {"Categories", "Blockage Override ==   Culverts A  \nBlockage Default == Bridges\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.blockage_override_given);
       // Blanks around the category are removed, but the blank inside it and its letter case stay,
       // so the name can be compared later as the user typed it.
       EXPECT_EQ(x.blockage_override, "Culverts A");
       EXPECT_TRUE(x.blockage_default_given);
       EXPECT_EQ(x.blockage_default, "Bridges");
     }},
    {"PmfAri", "Blockage PMF ARI == 10000\n",
     [](const ExtrasSettings& x) { EXPECT_DOUBLE_EQ(x.blockage_pmf_ari, 10000.0); }},
    {"PmfAepOnePerCent", "Blockage PMF AEP == 1\n",
     [](const ExtrasSettings& x) { EXPECT_NEAR(x.blockage_pmf_ari, 99.49916, 1e-4); }},
    {"EventAepWithoutReturnPeriod", "Blockage AEP == 50\n",
     [](const ExtrasSettings& x) {
       // An AEP line given without a Blockage Return Period line settles the kind itself. That is
       // why an ARI line followed by an AEP line is an error in the table further down.
       EXPECT_EQ(x.blockage_return_period_kind, commands::kReturnPeriodAep);
       // The AEP in per cent is stored as an ARI by -1 / ln(1 - AEP / 100). For 50 this is 1 /
       // 0.693147 = 1.442695, and the PMF case with 1 gives 1 / 0.0100503 = 99.49916. At 0 and 100
       // the formula has no usable result, and both are rejected with error 1621.
       EXPECT_NEAR(x.blockage_event_ari, 1.442695, 1e-5);
     }},
    {"TwoEventAris", "Blockage Return Period == ARI\nBlockage ARI == 100\nBlockage ARI == 20\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.blockage_return_period_kind, commands::kReturnPeriodAri);
       // A repeated event ARI replaces the earlier one, so 20 remains and not 100.
       EXPECT_DOUBLE_EQ(x.blockage_event_ari, 20.0);
     }},
    {"MethodsAndMatrix",
     "Blockage ELM Method == FLC\nBlockage Method == RAM\nBlockage Matrix File == bc\\blockage.csv\n"
     "Matrix Blockage == ON\n",
     [](const ExtrasSettings& x) {
       // "Blockage ELM Method" and "Blockage Method" differ by one word but fill separate fields,
       // so neither line may be taken by the rule of the other.
       EXPECT_EQ(x.blockage_loss_method, commands::kBlockageLossFlc);
       EXPECT_EQ(x.blockage_method, commands::kBlockageRam);
       // A relative name is joined to the folder of the control file. The expected value is built
       // with the same join function, so the test does not depend on which separator that function
       // writes.
       EXPECT_EQ(x.blockage_matrix_file, core::path_join(control_passes::control_file_run().control_folder, "bc\\blockage.csv"));
       // The command stores only the path. The flag stays false because the matrix has not been
       // read at this point.
       EXPECT_FALSE(x.blockage_matrix_file_read);
       // "Matrix Blockage" is an alternative spelling of "Blockage Matrix" and sets the same
       // switch.
       EXPECT_TRUE(x.blockage_matrix);
     }},
    {"MethodNoneAndMatrixOff", "Blockage Method == ELM\nBlockage Method == none\nBlockage Matrix == OFF\n",
     [](const ExtrasSettings& x) {
       // The ELM line comes first so that "none" has something to undo. OFF is not a synonym for
       // it here: "Blockage Method == OFF" is among the errors.
       EXPECT_EQ(x.blockage_method, commands::kBlockageNone);
       EXPECT_FALSE(x.blockage_matrix);
     }},
};

const ValueCase kSgsCases[] = {
    {"SwitchOnAlone", "SGS == ON\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs);
       // Switching sampling on also turns on its check file, and the OFF case below expects both
       // to be cleared again.
       EXPECT_TRUE(x.sgs_check_file);
       EXPECT_TRUE(x.sgs_switched_on);
       // With no approach line, the switch leaves the approach at its default of 2.
       EXPECT_EQ(x.sgs_approach, 2);
     }},
    {"SwitchOff", "SGS == ON\nSGS == OFF\n",
     [](const ExtrasSettings& x) {
       EXPECT_FALSE(x.sgs);
       EXPECT_FALSE(x.sgs_check_file);
     }},
    {"ApproachMethodC", "SGS Approach == Method C\n",
     [](const ExtrasSettings& x) {
       // Naming an approach switches sampling on by itself, with no "SGS == ON" line needed.
       EXPECT_TRUE(x.sgs);
       // Method C is stored as 12 and not as the next number in sequence. It also turns on
       // material sampling with approach 2, so one line changes four fields.
       EXPECT_EQ(x.sgs_approach, 12);
       EXPECT_TRUE(x.sgs_material);
       EXPECT_EQ(x.sgs_material_approach, 2);
     }},
    {"Approaches",
     "SGS Approach == Method A\nSGS Z Shape Line Approach == Method A\nSGS SX Z Flag Approach == METHOD A\n"
     "SGS Zpt Max/Min Approach == CENTRE\nSGS Radius Approach == Hydraulic\nHR Interpolation Approach == Method C\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.sgs_approach, 1);
       // Method A, unlike Method C, leaves material sampling off.
       EXPECT_FALSE(x.sgs_material);
       EXPECT_EQ(x.sgs_z_shape_line_approach, 1);
       EXPECT_EQ(x.sgs_sx_z_flag_approach, 1);
       // These words map to numbers that other settings compare against, so the order of the codes
       // is fixed: CENTRE is 3 here, while Method A is 1 for the two approaches above.
       EXPECT_EQ(x.sgs_zpt_max_min_approach, 3);
       EXPECT_TRUE(x.sgs_radius_approach_given);
       EXPECT_EQ(x.sgs_radius_approach, 1);
       // The HR interpolation approach is kept with the map output settings and not with the
       // extras, so it is read from there.
       EXPECT_EQ(commands::control_settings().map_output.hr_interpolation_approach, 3);
     }},
    {"CheckFileExtended", "SGS Check File == HOOPLA\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_check_file);
       // A keyword on this line asks for the extended check file and at the same time turns the
       // check file on.
       EXPECT_TRUE(x.sgs_check_file_extended);
     }},
    {"CheckFileOnWinsOverExtended", "SGS Check File == ON KELVO\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_check_file);
       // When ON stands on the line together with an extra word, ON decides: the check file is
       // written in its normal form and the extended flag stays false.
       EXPECT_FALSE(x.sgs_check_file_extended);
     }},
    {"AreaRatioBelowRange", "SGS Minimum Cell Area Ratio == 0.001\n",
     [](const ExtrasSettings& x) { EXPECT_NEAR(x.sgs_minimum_cell_area_ratio, 0.01, 1e-7); }},
    {"AreaRatioAboveRange", "SGS Minimum Cell Area Ratio == 2\n",
     [](const ExtrasSettings& x) { EXPECT_DOUBLE_EQ(x.sgs_minimum_cell_area_ratio, 1.0); }},
    {"AreaRatioKept", "SGS Minimum Cell Area Ratio == 0.7\n",
     [](const ExtrasSettings& x) { EXPECT_NEAR(x.sgs_minimum_cell_area_ratio, 0.7, 1e-7); }},
    {"DepthOutputMean", "SGS Depth Output == MEAN\n",
     [](const ExtrasSettings& x) {
       // MEAN and AVERAGE select the same mode, 3, and the echo prints AVERAGE for either.
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 3);
       // This command sets the depth mode and the map cutoff mode together. The replaced command
       // further down sets only the first, so the two have to stay separate fields.
       EXPECT_EQ(commands::control_settings().map_output.map_cutoff_sgs_mode, 3);
       EXPECT_DOUBLE_EQ(x.sgs_depth_output_factor, 1.0);
     }},
    {"DepthOutputCellAvg", "SGS Depth Output == CELL AVG\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.sgs_depth_interpolation_mode, 6); }},
    {"DepthOutputPercentile", "SGS Depth Output == PERC | 20\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 5);
       EXPECT_EQ(commands::control_settings().map_output.map_cutoff_sgs_mode, 5);
       // The percentile is typed in per cent and stored as a fraction: 20 becomes 0.2. The
       // tolerance leaves room for rounding to single precision.
       EXPECT_NEAR(x.sgs_depth_interpolation_percentile, 0.2, 1e-7);
     }},
    {"DepthOutputNegativePercentile", "SGS Depth Output == PERC | -5\n",
     [](const ExtrasSettings& x) {
       // A negative percentile is not an error. For -5 the mode becomes 1 instead of the
       // percentile mode 5, and the stored fraction is 0.
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 1);
       EXPECT_EQ(commands::control_settings().map_output.map_cutoff_sgs_mode, 1);
       EXPECT_DOUBLE_EQ(x.sgs_depth_interpolation_percentile, 0.0);
     }},
    {"DepthOutputPercentileBounded", "SGS Depth Output == PERC | 100\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 5);
       // The fraction is capped at 0.999, so 100 per cent does not become 1.0. The old command
       // applies the same cap, as its case with 150 shows.
       EXPECT_NEAR(x.sgs_depth_interpolation_percentile, 0.999, 1e-7);
     }},
    {"ReplacedDepthCommandSetsOnlyTheDepthMode", "SGS Depth Interpolation Approach == AVERAGE\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_depth_interpolation_given);
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 3);
       // The cutoff mode keeps its default of 2 although the depth mode has changed to 3. With
       // "SGS Depth Output" both would be 3.
       EXPECT_EQ(commands::control_settings().map_output.map_cutoff_sgs_mode, 2);
     }},
    {"ReplacedDepthCommandPercentile", "SGS Depth Interpolation Approach == PERC | 150\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.sgs_depth_interpolation_mode, 5);
       EXPECT_NEAR(x.sgs_depth_interpolation_percentile, 0.999, 1e-7);
     }},
    {"SwitchesAndAreas",
     "SGS Velocity Based Output == SGS Depth Output\nSGS Face Elevation Warning == ON\n"
     "SGS Partial Grid Update Warning == ON\nSGS Partial Grid Update Warning == perhaps\n"
     "SGS Infiltration Approach == Total Area\nSGS Negative Rainfall Approach == total area\n",
     [](const ExtrasSettings& x) {
       // The phrase "SGS Depth Output" on the right-hand side clears the cell average flag; here
       // it is a value and not the command of that name.
       EXPECT_FALSE(x.sgs_velocity_output_cell_average_depth);
       EXPECT_TRUE(x.sgs_face_elevation_warning);
       // The word "perhaps" on the second line leaves the switch on, in the same way as an unknown
       // word for the XMDF file status check.
       EXPECT_TRUE(x.sgs_partial_grid_update_warning);
       // Total area is stored as 0 for both commands, whatever its letter case.
       EXPECT_EQ(x.sgs_infiltration_approach, 0);
       EXPECT_EQ(x.sgs_negative_rainfall_approach, 0);
     }},
    {"MapExtentTrimAll", "SGS Map Extent Trim == ALL\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_map_extent_all);
       EXPECT_EQ(x.sgs_map_extent_mode, 2);
       // Trim ALL writes 2 into every element of the array as well as into the mode, so code that
       // looks at a single output type gets the same answer as code that looks at the mode.
       for (std::int32_t m : x.sgs_map_extent) EXPECT_EQ(m, 2);
     }},
    // h sets type 1, ZH type 12 only (not also h), V types 3 and 51
    {"MapExtentFullList", "SGS Map Extent Full == ZH V\n",
     [](const ExtrasSettings& x) {
       EXPECT_FALSE(x.sgs_map_extent_all);
       EXPECT_EQ(x.sgs_map_extent_mode, 1);
       // Codes count from 1 and at1 makes the shift, so code 12 is element 11. Full gives the
       // listed types 1 and the rest 2. The loop covers all 100 codes to catch a type that was set
       // by accident, such as h through the letter inside ZH.
       for (std::size_t code = 1; code <= 100; ++code)
         EXPECT_EQ(commands::at1(x.sgs_map_extent, code), code == 12 || code == 3 || code == 51 ? 1 : 2) << code;
     }},
    {"MapExtentTrimHazard", "SGS Map Extent Trim == hazard d\n",
     [](const ExtrasSettings& x) {
       // Trim works the other way round from Full: the listed types get 2 and the rest 1. One word
       // can cover a range, since "hazard" marks codes 41 to 50, while "d" marks code 2 alone.
       for (std::size_t code = 1; code <= 100; ++code)
         EXPECT_EQ(commands::at1(x.sgs_map_extent, code), (code >= 41 && code <= 50) || code == 2 ? 2 : 1) << code;
     }},
    {"SampleFrequencies", "SGS Sample Frequency == 4,2,1\n",
     [](const ExtrasSettings& x) {
       EXPECT_EQ(x.sgs_sample_frequency[0], 4);
       EXPECT_EQ(x.sgs_sample_frequency[1], 2);
       EXPECT_EQ(x.sgs_sample_frequency[2], 1);
       // Places after the last number given hold -1, which marks them as unused. The numbers must
       // be separated by commas, as "4 2 1" is rejected with error 3537.
       EXPECT_EQ(x.sgs_sample_frequency[3], -1);
     }},
    {"MaterialOriginal", "SGS Material == ORIGINAL\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_material);
       // ORIGINAL turns material sampling on with approach 1, where Method C of the approach
       // command uses 2.
       EXPECT_EQ(x.sgs_material_approach, 1);
     }},
    {"BreaklineOn", "SGS Breakline Detection Delta == 0.05\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.sgs_breakline_detection);
       EXPECT_NEAR(x.sgs_breakline_detection_delta, 0.05, 1e-7);
     }},
    {"BreaklineZeroDisables", "SGS Breakline Detection Delta == 0\n",
     [](const ExtrasSettings& x) {
       EXPECT_FALSE(x.sgs_breakline_detection);
       // A delta of 0 switches detection off and is stored as -1, not as the 0 that was typed. The
       // echo still prints 0.000 and a warning follows.
       EXPECT_DOUBLE_EQ(x.sgs_breakline_detection_delta, -1.0);
     }},
};

const ValueCase kLateCases[] = {
    {"FilesReadElsewhere",
     "Rainfall Control File == rf\\rain.trfc\nExternal Stress File == es.kesf\nCommand Line Processing == x\n"
     "FEWS Input File == f.xml\nSet Route Cut Off == 1\nSTDERR Reporting Level == 2\n",
     [](const ExtrasSettings& x) {
       // For the rainfall and stress files only a flag is set here. The other four lines are
       // included to show that the interpreter accepts them, and they have no stored value to
       // check.
       EXPECT_TRUE(commands::control_settings().interface.gridded_rainfall);
       EXPECT_TRUE(x.external_stress_file);
     }},
    {"ForwardSlashTrue", "Use Forward Slash == TRUE\n", [](const ExtrasSettings& x) { EXPECT_TRUE(x.use_forward_slash); }},
    {"ForwardSlashNo", "Use Forward Slash == ON\nUse Forward Slash == NO\n",
     [](const ExtrasSettings& x) { EXPECT_FALSE(x.use_forward_slash); }},
    {"SolverSwitches",
     "GPU Viscosity Approach == Method A\nProcess All Grid == OFF\nSX RVP Unit Type Error == WARNING\n"
     "Timing Mod == ON\n",
     [](const ExtrasSettings& x) {
       // Method A is 1 and Method B is 0. The next case sets A first so that the 0 from B can be
       // told from a value never set, and it uses the "Viscosity Method" spelling of the same
       // command.
       EXPECT_EQ(x.gpu_viscosity_approach, 1);
       EXPECT_FALSE(x.process_all_grid);
       // WARNING clears the error flag. The echo test gives ON to the same command and expects
       // "set to error", so ON and WARNING are opposites here.
       EXPECT_FALSE(x.sx_rvp_unit_type_error);
       EXPECT_TRUE(x.timing_mod);
     }},
    {"GpuViscosityMethodB", "GPU Viscosity Method == Method A\nGPU Viscosity Method == Method B\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(x.gpu_viscosity_approach, 0); }},
    {"VelixParameters", "TOK LUP FEN Set VELIX iParam == 5, 3\nTOK LUP FEN Set VELIX fParam == 64 0.25\n",
     [](const ExtrasSettings& x) {
       EXPECT_TRUE(x.velix_parameters_enabled);
       // The first number picks the parameter, counted from 1, and the second is its value: "5, 3"
       // puts 3 into parameter 5. The given flag tells a parameter that was set from one that
       // merely holds its initial value, so neighbour 4 must stay unset.
       EXPECT_TRUE(commands::at1(x.velix_iparam, 5).given);
       EXPECT_EQ(commands::at1(x.velix_iparam, 5).value, 3);
       EXPECT_FALSE(commands::at1(x.velix_iparam, 4).given);
       // 64 is the highest parameter number accepted, and 65 is an error. This line also shows
       // that a blank separates the two numbers as well as a comma does.
       EXPECT_TRUE(commands::at1(x.velix_fparam, 64).given);
       EXPECT_NEAR(commands::at1(x.velix_fparam, 64).value, 0.25, 1e-7);
     }},
    {"VelixExtraNumberWarns", "tok lup fen Set VELIX iParam == 5, 3, 9\n",
     [](const ExtrasSettings& x) { EXPECT_EQ(commands::at1(x.velix_iparam, 5).value, 3); }},
};

// Joins the tables so that one instantiation covers them all. A new table has to be added here,
// otherwise its cases never run.
std::vector<ValueCase> all_value_cases() {
  std::vector<ValueCase> all;
  all.insert(all.end(), std::begin(kGisCases), std::end(kGisCases));
  all.insert(all.end(), std::begin(kBlockageCases), std::end(kBlockageCases));
  all.insert(all.end(), std::begin(kSgsCases), std::end(kSgsCases));
  all.insert(all.end(), std::begin(kLateCases), std::end(kLateCases));
  return all;
}

// Combine pairs each case with false and true, so every entry gives two tests, one metric and one
// US customary.
INSTANTIATE_TEST_SUITE_P(Lines, ExtrasValues, ::testing::Combine(::testing::ValuesIn(all_value_cases()), ::testing::Bool()),
                         [](const auto& info) {
                           // The suffix keeps the two runs of a case apart, for example
                           // PmfAri_Metric and PmfAri_Us, since GoogleTest requires unique names.
                           // The std::string is needed because two character pointers cannot be
                           // added.
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Us" : "_Metric");
                         });

// ---- echoes and non-fatal messages -----------------------------------------------------------

TEST_F(InterpreterTest, ExtrasCommandsEchoTheirValues) {
  // All lines run in one go, so commands repeated with different values leave several echoes in
  // the same output. None of these lines may end the run, or the echoes after it would be absent.
  interpret(
      "NetCDF Output Compression == 7\nNetCDF Output Compression == NONE\nNetCDF Output Compression == 5\n"
      "XMDF Output Compression == ON\nNetCDF Output Start Date == 2000-01-01 00:00\n"
      "NetCDF Output Start Date == off\nNetCDF Output Time Unit == Day\nNetCDF Output Format == ABC\n"
      "Blue Kenue Start Date == 2015-06-30-12\nGIS Unsupported Object == ERROR | 5\n"
      "GIS Supported Object Ignored == Warning\nBlockage Override == Culverts A\nBlockage PMF AEP == 1\n"
      "Blockage AEP == 50\nBlockage Matrix == ON\nSGS Minimum Cell Area Ratio == 2\n"
      "SGS Depth Output == MEAN\nSGS Depth Output == PERC | 20\nSGS Depth Interpolation Approach == EXACT\n"
      "SGS Map Extent Trim == ALL\nSGS Breakline Detection Delta == 0\nSGS Zpt Max/Min Approach == median\n"
      "Use Forward Slash == TRUE\nUse Forward Slash == NO\nProcess All Grid == ON\nTiming Mod == OFF\n"
      "SX RVP Unit Type Error == ON\nRainfall Control File == rf.trfc\n");
  // The output is fetched once, and each expected text is searched from its start, so the order of
  // the messages is not tested. One line can give several: an area ratio of 2 is first cut to 1.0,
  // then echoed as 1.000, then warned about for exceeding 0.5.
  const std::string o = out();
  for (const char* line : {
           "   << NetCDF Output Compression...NETCDF compression off.\nset to: 7\n",
           "   << NetCDF Output Compression...set to: 5\n",
           "   << XMDF Output Compression...XMDF compression on.\nset to: 1\n",
           "   << NetCDF Output Start Date...Set to: 2000-01-01 00:00\n",
           "   << NetCDF Output Start Date...Start date suppressed.\n",
           "   << NetCDF Output Time Unit...set to day\n",
           "   << NetCDF Output Format...set to FEWS format\n",
           "WARNING 2511 - Expecting date in Isodate 8601 \"yyyy-mm-dd\" format or part thereof.",
           "   Ignoring reading additional arguments.",
           "   << GIS Unsupported Object...set to error\n",
           "CHECK 2507 - Defaulting to \"GIS UNSUPPORTED OBJECT ==  level 1\"",
           "      Checking level set to 1\n",
           "   << GIS Supported Object Ignored...set to warning\n",
           "   << Blockage Override...Blockage Override set to Culverts A\n",
           "   << Blockage PMF AEP...BLOCKAGE PMF AEP set to 1.\n",
           "   << Blockage AEP...BLOCKAGE AEP for current event set to 50.\n",
           "   << Blockage Matrix...Blockage Matrix method on.\n",
           "CHECK 3515 - SGS Minimum Cell Area Ratio > 1.0, setting to 1.0",
           "\nset to  1.000\n",
           "WARNING 3515 - SGS Minimum Cell Area Ratio > 0.5.",
           "   << SGS Depth Output...AVERAGE\n",
           "   << SGS Depth Output...read SGS Depth Output Percentile value of  20.00\n",
           "WARNING 3530 - \"SGS Depth Interpolation Approach\" command has been replaced by \"SGS Depth Output\"",
           "   << SGS Map Extent Trim...setting for all output types\n",
           "   << SGS Breakline Detection Delta...read SGS breakline detection delta value of  0.000\n",
           "WARNING 3538 - SGS Breakline Detection Delta <=0. Disabling Check.",
           "   << SGS Zpt Max/Min Approach...MEDIAN\n",
           "   << Use Forward Slash...Using forward slash in output names.\n",
           "   << Use Forward Slash...Using back slash in output names.\n",
           "   << Process All Grid...switched on\n",
           "   << Timing Mod...switched off\n",
           "   << SX RVP Unit Type Error...set to error\n",
           "   << Rainfall Control File...processed elsewhere\n",
       })
    EXPECT_NE(o.find(line), std::string::npos) << line << "\n" << o;
  // the replaced command warns also when its value is valid, once
  EXPECT_EQ(o.find("WARNING 3530 - \"SGS Depth Interpolation Approach == AVERAGE\""), std::string::npos);
}

// The blockage echoes go to the simulation log as well.
TEST_F(InterpreterTest, BlockageEchoesAreLogged) {
  // This test calls kdsetup itself instead of using interpret, because it needs a log unit of its
  // own to read back.
  int log_unit = 0;
  core::open_unit(log_unit, "O ", path("run.klf"), 80);
  // The control file has to exist before it is opened for reading on the next lines.
  file("model.kcf", "Blockage Default == Bridges\nBlockage ARI == 100\n");
  int unit = 0;
  core::open_unit(unit, "I ", path("model.kcf"), 0);
  // The run must know the path of the control file as well as hold it open, so both are set before
  // the call.
  run().control_file = path("model.kcf");
  // kdsetup takes variables for the time settings, but this test has no interest in their values.
  std::int32_t n1 = 0, n2 = 0;
  real start = 0, end = 0, step = 0;
  commands::kdsetup(unit, log_unit, n1, n2, start, end, step);
  // The log is closed before it is read, so that buffered lines have reached the file.
  core::close_unit(log_unit);
  const std::vector<std::string> log = read_lines(dir_ / "run.klf");
  // std::find compares whole lines, so the log must hold the text without the "   << command..."
  // prefix that the screen echo carries.
  EXPECT_NE(std::find(log.begin(), log.end(), "Blockage Default set to Bridges"), log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "BLOCKAGE ARI for current event set to 100."), log.end());
}

// ---- numbered errors -------------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  // May hold several lines where the error depends on an earlier one: "Blockage ARI == 100" is
  // valid alone but makes a following AEP line fail.
  const char* kcf;
  const char* message;
  // Defaults to an empty string and not to a null pointer, because the test reads its first
  // character to decide whether there is a detail to look for.
  const char* detail = "";  // a further line of the message
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.kcf; }

class ExtrasErrors : public InterpreterTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ExtrasErrors, EndTheRunWithTheirMessage) {
  const ErrorCase& c = GetParam();
  // fatal_interpret expects the run to end and returns its text, so a line that is wrongly
  // accepted cannot pass unnoticed.
  const std::string text = fatal_interpret(c.kcf);
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  if (*c.detail != '\0') {
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  }
}

// Some numbers are shared by different commands: 3514 covers the max/min approach and both depth
// commands, and 1617 covers the return period and the GPU viscosity. The message therefore
// includes enough wording to tell them apart, not just the number.
const ErrorCase kErrors[] = {
    // GIS grids and output formats
    {"VectorTypeWord", "GIS Grid Vector Type == LINE\n",
     "ERROR 2502 - Expecting either \"POINT\" or \"REGION\" for \"GIS GRID VECTOR TYPE == \""},
    {"VectorDirectionWord", "GIS Grid Vector Direction == north\n",
     "ERROR 2503 - Expecting either \"ANGLE\", \"BEARING\" or \"VERBOSE\""},
    {"VectorScaleWord", "V GIS Grid Vector SF == big\n", kOptionError, "Line = V GIS Grid Vector SF == big"},
    {"NetcdfLevel10", "NetCDF Output Compression == 10\n", "ERROR 2711 - Maximum NETCDF Compression Level is 9"},
    {"NetcdfLevelMinus2", "NetCDF Output Compression == -2\n",
     "ERROR 2711 - Minimum NETCDF Compression Level is -1 (uncompressed)"},
    {"XmdfLevel10", "XMDF Output Compression == 10\n", "ERROR 2504 - Maximum XMDF Compression Level is 9"},
    {"XmdfLevelWord", "XMDF Output Compression == high\n", kOptionError},
    {"NetcdfDirectionWord", "NetCDF Output Direction == north\n",
     "ERROR 2712 - Expecting either \"ANGLE\" or \"BEARING\" for \"NETCDF OUTPUT DIRECTION == \""},
    {"NetcdfTimeUnitWord", "NetCDF Output Time Unit == seconds\n",
     "ERROR 2713 - Expecting either \"HOUR\", \"MIN\" or \"DAY\" for \"NETCDF OUTPUT TIME UNIT == \""},
    {"BlueKenueWord", "Blue Kenue Start Date == x\n",
     "ERROR 2510 - Expecting date in Isodate 8601 \"yyyy-mm-dd\" format or part thereof."},
    {"BlueKenueFraction", "Blue Kenue Start Date == 2015.5\n", kOptionError},
    {"SupportedObjectWord", "GIS Supported Object Ignored == ignore\n",
     "ERROR 2505 - Expecting either \"ERROR\" or \"WARNING\" for \"GIS SUPPORTED OBJECT IGNORED == \""},
    {"UnsupportedObjectWord", "GIS Unsupported Object == ignore | 1\n",
     "ERROR 2506 - Expecting either \"ERROR\" or \"WARNING\" for \"GIS UNSUPPORTED OBJECT == \""},
    // blockage
    {"OverrideBlank", "Blockage Override ==   \n",
     "ERROR 1611 - Blockage Category must be specified with \"Blockage Override == \" command"},
    {"DefaultBlank", "Blockage Default ==\n",
     "ERROR 1612 - Blockage Category must be specified with \"Blockage Default == \" command"},
    {"PmfAriBlank", "Blockage PMF ARI == \n", "ERROR 1613 - ARI must be specified with \"BLOCKAGE PMF ARI == \""},
    {"PmfAepBlank", "Blockage PMF AEP == \n", "ERROR 1613 - AEP must be specified with \"BLOCKAGE PMF AEP == \""},
    {"PmfAriWord", "Blockage PMF ARI == large\n", kOptionError},
    {"PmfAepZero", "Blockage PMF AEP == 0\n", "ERROR 1621 - AEP must be greater than 0 and less than 100",
     "AEP = 0."},
    {"PmfAepHundred", "Blockage PMF AEP == 100\n", "ERROR 1621 - AEP must be greater than 0 and less than 100"},
    {"EventAepAboveHundred", "Blockage AEP == 150\n", "ERROR 1621 - AEP must be greater than 0 and less than 100"},
    {"EventAepNegative", "Blockage AEP == -1\n", "ERROR 1621 - AEP must be greater than 0 and less than 100"},
    {"ReturnPeriodWord", "Blockage Return Period == PMF\n",
     "ERROR 1617 - Invalid \"Blockage Return Period == \" command", "  Expecting \"ARI\" or \"AEP\""},
    {"AriAfterReturnPeriodAep", "Blockage Return Period == AEP\nBlockage ARI == 100\n",
     "ERROR 1624 - \"BLOCKAGE ARI == \" incompatible with \"Blockage Return Period == AEP\""},
    {"AepAfterAri", "Blockage ARI == 100\nBlockage AEP == 1\n",
     "ERROR 1624 - \"BLOCKAGE AEP == \" incompatible with \"Blockage Return Period == ARI\""},
    {"EventAriBlank", "Blockage ARI == \n", "ERROR 1614 - ARI must be specified with \"BLOCKAGE ARI == \" command"},
    {"EventAepBlank", "Blockage AEP == \n", "ERROR 1614 - AEP must be specified with \"BLOCKAGE AEP == \" command"},
    {"LossSplitEntry", "Blockage ELM Method == SPLIT ENTRY\n",
     "ERROR 1615 - \"BLOCKAGE Loss Method == ENTRY\" not yet implemented"},
    {"LossWord", "Blockage ELM Method == weir\n", "ERROR 1616 - Invalid \"BLOCKAGE Loss Method == \" command"},
    {"MethodOff", "Blockage Method == OFF\n", kOptionError},
    {"MatrixWord", "Blockage Matrix == maybe\n", kOptionError},
    // sub-grid sampling
    {"SgsApproachMethodD", "SGS Approach == Method D\n", "ERROR 3503 - Unrecognised SGS Approach"},
    {"ZShapeMethodC", "SGS Z Shape Line Approach == Method C\n", "ERROR 3512 - Unrecognised SGS Z Shape Line Approach"},
    {"SxZFlagWord", "SGS SX Z Flag Approach == lowest\n", "ERROR 3513 - Unrecognised SGS SX Z Flag Approach"},
    {"ZptWord", "SGS Zpt Max/Min Approach == highest\n", "ERROR 3514 - Unrecognised SGS MAX/MIN Approach"},
    {"AreaRatioWord", "SGS Minimum Cell Area Ratio == half\n", kOptionError},
    {"RadiusWord", "SGS Radius Approach == wetted\n", "ERROR 3516 - Unrecognised SGS Radius Approach"},
    {"DepthOutputWord", "SGS Depth Output == MAXIMUM\n", "ERROR 3514 - Unrecognised SGS Depth Output option"},
    {"DepthOutputTwoPercentiles", "SGS Depth Output == PERC | 20 30\n", kOptionError},
    {"DepthOutputPercentileMissing", "SGS Depth Output == PERC\n", kOptionError},
    {"DepthInterpolationWord", "SGS Depth Interpolation Approach == MAXIMUM\n",
     "ERROR 3514 - Unrecognised SGS Depth Interpolation Approach"},
    {"VelocityOutputWord", "SGS Velocity Based Output == exact\n", kOptionError},
    {"InfiltrationWord", "SGS Infiltration Approach == half\n", kOptionError},
    {"NegativeRainfallAuto", "SGS Negative Rainfall Approach == AUTO\n", kOptionError},
    {"MapExtentNoMode", "SGS Map Extent == ALL\n", kOptionError},
    {"SampleFrequencyBlanks", "SGS Sample Frequency == 4 2 1\n",
     "ERROR 3537 - Invalid SGS sample frequency. Input value is not a positive integer number"},
    {"SampleFrequencyZero", "SGS Sample Frequency == 4,0\n", "ERROR 3537 - Invalid SGS sample frequency."},
    {"SampleFrequencyWord", "SGS Sample Frequency == fine\n", "ERROR 3537 - Invalid SGS sample frequency."},
    {"MaterialWord", "SGS Material == partly\n", kOptionError},
    {"BreaklineWord", "SGS Breakline Detection Delta == small\n", kOptionError},
    {"HrMethodD", "HR Interpolation Approach == Method D\n", kOptionError},
    // late solver commands
    {"GpuViscosityWord", "GPU Viscosity Approach == Method C\n", "ERROR 1617 - Unrecognised GPU Viscosity Approach"},
    {"TimingModIsAnEqualityTest", "Timing Mod Report == ON\n", kOptionError, "Line = Timing Mod Report == ON"},
    {"VelixIndexOutOfRange", "TOK LUP FEN Set VELIX iParam == 65, 3\n",
     "ERROR 2475 - Invalid parameter number, expecting the 1st number between 1 and 64"},
    {"VelixIndexZero", "TOK LUP FEN Set VELIX fParam == 0, 3\n",
     "ERROR 2475 - Invalid parameter number, expecting the 1st number between 1 and 64"},
    {"VelixOneNumber", "TOK LUP FEN Set VELIX iParam == 5\n",
     "ERROR 2475 - Number of VELIX parameter values, expecting 2."},
    {"VelixIntegerValueFraction", "TOK LUP FEN Set VELIX iParam == 5, 2.5\n", kOptionError},
    {"VelixWithoutPhrase", "Set VELIX iParam == 5, 3\n", kOptionError, "Line = Set VELIX iParam == 5, 3"},
    {"PhraseWithoutKeyword", "TOK LUP FEN Set Something == 5, 3\n", kOptionError},
};

// The entry name alone is the test name, so it must be unique within kErrors.
INSTANTIATE_TEST_SUITE_P(Lines, ExtrasErrors, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// A line after the WARNING of a third number still sets the parameter.
TEST_F(InterpreterTest, VelixThirdNumberWarns) {
  // A surplus number only warns, while a missing one, as in "iParam == 5", ends the run with the
  // same message number.
  interpret("TOK LUP FEN Set VELIX iParam == 5, 3, 9\n");
  EXPECT_NE(out().find("WARNING 2475 - Number of VELIX parameter values, expecting 2, found 3"), std::string::npos)
      << out();
}

// The access phrase is a setting: another phrase unlocks the lines, the old one no longer does.
TEST_F(InterpreterTest, VelixAccessPhraseIsASetting) {
  // Confirms the default first, so that the change on the next line is known to make a difference.
  EXPECT_EQ(cs().extras.velix_access_phrase, "TOK LUP FEN");
  cs().extras.velix_access_phrase = "EXPERT";
  // The phrase is matched without regard to letter case: "Expert" on the line unlocks a setting
  // stored as "EXPERT".
  interpret("Expert Set VELIX fParam == 12, 1.5\nTimestep == 1\n");
  EXPECT_TRUE(commands::at1(cs().extras.velix_fparam, 12).given);
  EXPECT_NEAR(commands::at1(cs().extras.velix_fparam, 12).value, 1.5, 1e-7);

  // The line that works under the default phrase now fails with the general option error, the same
  // one that a line without any phrase gets.
  const std::string text = fatal_interpret("TOK LUP FEN Set VELIX fParam == 12, 1.5\n");
  EXPECT_NE(text.find(kOptionError), std::string::npos) << text;
  // Each run begins with the command reset, and the phrase has come through two of them, so the
  // reset must leave it alone.
  EXPECT_EQ(cs().extras.velix_access_phrase, "EXPERT");
}

// ---- defaults ----------------------------------------------------------------------------------

// The command reset sets its own fields back and keeps the build defaults and the values that
// only hold before any command.
TEST_F(InterpreterTest, CommandResetKeepsBuildDefaults) {
  // Refers to the live settings. Each field gets a value that differs from its default, so that
  // after the run a kept field and a reset field can be told apart.
  ExtrasSettings& before = cs().extras;
  before.netcdf_output_compression_level = 4;  // build default: kept
  before.wrr_write_method = 1;                 // kept
  before.use_forward_slash = true;             // kept
  before.timing_mod = true;                    // kept
  before.blockage_default = "Old";             // kept
  before.sgs_switched_on = true;               // kept
  before.xmdf_output_compression_level = 7;    // reset
  before.gis_unsupported_object_level = 2;     // reset
  before.blockage_pmf_ari = 5;                 // reset
  before.blockage_matrix = true;               // reset
  before.sgs_approach = 1;                     // reset
  before.sgs_map_extent.fill(1);               // reset
  before.sgs_sample_frequency.fill(3);         // reset
  before.process_all_grid = false;             // reset
  commands::at1(before.velix_iparam, 3).given = true;  // reset
  // The line touches none of the extras, so whatever changes in them comes from the reset that
  // precedes the commands.
  interpret("Timestep == 1\n");

  const ExtrasSettings& x = cs().extras;
  EXPECT_EQ(x.netcdf_output_compression_level, 4);
  EXPECT_EQ(x.wrr_write_method, 1);
  EXPECT_TRUE(x.use_forward_slash);
  EXPECT_TRUE(x.timing_mod);
  EXPECT_EQ(x.blockage_default, "Old");
  EXPECT_TRUE(x.sgs_switched_on);
  EXPECT_EQ(x.xmdf_output_compression_level, 1);
  EXPECT_EQ(x.gis_unsupported_object_level, 1);
  // -99 marks an ARI that has not been given, as no real return period is negative.
  EXPECT_DOUBLE_EQ(x.blockage_pmf_ari, -99.0);
  EXPECT_FALSE(x.blockage_matrix);
  EXPECT_EQ(x.sgs_approach, 2);
  // The default of the first output type is 1, which is also what the array was filled with above.
  // The elements checked next go from 1 to 2 and are the ones that show the reset.
  EXPECT_EQ(x.sgs_map_extent[0], 1);
  EXPECT_EQ(x.sgs_map_extent[1], 2);
  EXPECT_EQ(x.sgs_map_extent[99], 2);
  EXPECT_EQ(x.sgs_sample_frequency[0], -1);
  EXPECT_TRUE(x.process_all_grid);
  EXPECT_FALSE(commands::at1(x.velix_iparam, 3).given);
}

// ---- the chain -----------------------------------------------------------------------------------

struct Taken {
  const char* command;
  // The keyword of the rule expected to win, which can be shorter than the command: "SGS Map
  // Extent Full" is taken by "SGS MAP EXTENT".
  const char* keyword;  // blank: no rule takes it
};
// Needs no interpreter fixture, because find_rule is asked directly and no control file is run.
class ExtrasChainOrder : public ::testing::TestWithParam<Taken> {};

TEST_P(ExtrasChainOrder, FirstMatchWins) {
  const commands::CommandRule* rule = commands::find_rule(GetParam().command);
  if (*GetParam().keyword == '\0') {
    // The message dereferences the rule, which is sound because GoogleTest evaluates it only when
    // the check fails, and then the pointer is not null.
    EXPECT_EQ(rule, nullptr) << rule->keyword;
    return;
  }
  // ASSERT leaves the test on a null pointer, so the next line can use the rule.
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->keyword, GetParam().keyword);
}

// The pairs guard the order and kind of the rules. "Blockage Matrix File" must reach its own rule
// and not the shorter "Blockage Matrix", while "SGS" and "Timing Mod" match only the whole
// command, so "SGS Extra" finds nothing. A new rule that matches by its beginning could break
// these.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ExtrasChainOrder,
    ::testing::Values(Taken{"Blockage PMF ARI", "BLOCKAGE PMF ARI"}, Taken{"Blockage PMF AEP", "BLOCKAGE PMF AEP"},
                      Taken{"Blockage ELM Method", "BLOCKAGE ELM METHOD"},
                      Taken{"Blockage Matrix File", "BLOCKAGE MATRIX FILE"},
                      Taken{"Matrix Blockage File", "MATRIX BLOCKAGE FILE"},
                      Taken{"SGS Depth Interpolation Approach", "SGS DEPTH INTERPOLATION APPROACH"},
                      Taken{"SGS Map Extent Full", "SGS MAP EXTENT"}, Taken{"SGS", "SGS"},
                      Taken{"SGS Extra", ""}, Taken{"Timing Mod", "TIMING MOD"}, Taken{"Timing Mod Report", ""}));

// ---- the user hazard table ---------------------------------------------------------------------

std::filesystem::path hazard_data(const char* name) { return data_dir() / "extras_hazard" / name; }

// Blank lines, comment lines and a variable between the rows; a tab-separated row.
TEST_F(InterpreterTest, HazardFileFillsTheTable) {
  // The variable has to exist before the file is read, since a row uses it. Its 2.5 turns up as
  // the third limit of the third row.
  core::set_variable("DV_LIMIT", "2.5");
  std::filesystem::create_directories(dir_ / "hazard");
  // The file is copied into a subfolder of the test folder so that the command can name it by a
  // relative path with a backslash.
  std::filesystem::copy_file(hazard_data("hazard.csv"), dir_ / "hazard" / "hazard.csv");
  interpret("Read Hazard File == hazard\\hazard.csv\n");
  const output_formats::HazardSettings& h = output_formats::hazard_settings();
  // The count is one more than the number of rows, because three sets of limits divide the range
  // into four categories. ASSERT stops here if the file was not read as expected.
  ASSERT_EQ(h.user_categories, 4);
  // Each row holds depth, speed and depth times speed, in the order of the columns of the file.
  const double expected[3][3] = {{0.3, 2.0, 0.3}, {0.6, 2.0, 0.6}, {1.2, 4.0, 2.5}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(h.user_depth[i], expected[i][0]) << i;
    EXPECT_DOUBLE_EQ(h.user_speed[i], expected[i][1]) << i;
    EXPECT_DOUBLE_EQ(h.user_depth_speed[i], expected[i][2]) << i;
  }
  // The entry after the last row stays at zero, so nothing was read beyond the three rows.
  EXPECT_DOUBLE_EQ(h.user_depth[3], 0.0);
  // The reset of the interpreter's settings keeps the table.
  interpret("Timestep == 1\n");
  EXPECT_EQ(output_formats::hazard_settings().user_categories, 4);
  const std::string o = out();
  EXPECT_NE(o.find("   << Read Hazard File...Reading User Defined Hazard File...\n"), std::string::npos) << o;
  // The counter follows the rows with values and skips blank and comment lines, so the third row
  // is number 3. The row is echoed after the variable has been replaced, which is why 2.5 appears
  // in the next text.
  EXPECT_NE(o.find("  1...Processing: 0.3, 2.0, 0.3"), std::string::npos) << o;
  EXPECT_NE(o.find("  3...Processing: 1.2, 4.0, 2.5"), std::string::npos) << o;
  // A result of 0 means that no unit holds the file.
  EXPECT_EQ(core::unit_holding((dir_ / "hazard" / "hazard.csv").string()), 0);  // closed again
}

TEST_F(InterpreterTest, HazardFileWithOnlyItsHeader) {
  interpret("Read Hazard File == " + hazard_data("header_only.csv").string() + "\n");
  // A header without rows still gives one category, by the same rule of rows plus one. This
  // differs from 0, the count when no table has been read.
  EXPECT_EQ(output_formats::hazard_settings().user_categories, 1);
}

// Values after the third of a row are not read.
TEST_F(InterpreterTest, HazardFileRowWithFourValues) {
  interpret("Read Hazard File == " + hazard_data("four_values.csv").string() + "\n");
  // One row gives two categories, and its surplus fourth value neither raises an error nor changes
  // the count.
  EXPECT_EQ(output_formats::hazard_settings().user_categories, 2);
  EXPECT_DOUBLE_EQ(output_formats::hazard_settings().user_depth_speed[0], 0.3);
}

struct HazardError {
  const char* name;
  const char* file;
  const char* message;
  // Has no default, unlike the detail of ErrorCase, and is searched for in each case, so every
  // entry must supply one.
  const char* detail;
};
void PrintTo(const HazardError& c, std::ostream* os) { *os << c.file; }

class HazardFileErrors : public InterpreterTest, public ::testing::WithParamInterface<HazardError> {};

// Every malformed file ends the run with a message about the hazard file, never the materials
// file's, the table is left as it was and the file is closed.
TEST_P(HazardFileErrors, EndTheRunWithAHazardMessage) {
  const HazardError& c = GetParam();
  const std::string text = fatal_interpret("Read Hazard File == " + hazard_data(c.file).string() + "\n");
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  EXPECT_NE(text.find(c.detail), std::string::npos) << text;
  // The first letter is left out so that the search finds both "Materials" and "materials".
  EXPECT_EQ(text.find("aterials"), std::string::npos) << text;
  // The count stays 0 even when valid rows come before the bad one, so a partly read file must not
  // leave a shortened table behind.
  EXPECT_EQ(output_formats::hazard_settings().user_categories, 0);
  // The file must be closed on the error path too, otherwise its unit would stay in use after the
  // run has ended.
  EXPECT_EQ(core::unit_holding(hazard_data(c.file).string()), 0);
}

// An empty file fails for want of a header, whereas one with only a header is accepted. Ten rows
// are the limit, so the eleventh is the first to fail. For a bad value the detail quotes the whole
// row, so the user can find it in the file.
INSTANTIATE_TEST_SUITE_P(
    Files, HazardFileErrors,
    ::testing::Values(
        HazardError{"Missing", "missing.csv", "cannot be found or opened.", "ERROR 0009"},
        HazardError{"Empty", "empty.csv",
                    "ERROR 2130 - Error or end of file encountered reading user defined hazard file.",
                    "The file has no header line."},
        HazardError{"ElevenRows", "eleven_rows.csv",
                    "ERROR 2116 - Exceeded number of allowable User Defined Hazard categories.", "Limit = 10"},
        HazardError{"TwoValues", "two_values.csv",
                    "ERROR 2410 - Expecting depth, velocity and depth x velocity limits in user defined hazard file.",
                    "Hazard Line = 0.6,2.0"},
        HazardError{"WordValue", "word_value.csv",
                    "ERROR 2410 - Expecting depth, velocity and depth x velocity limits in user defined hazard file.",
                    "Hazard Line = 0.6,fast,0.6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, HazardFileElevenRowsStopsAtTheEleventh) {
  const std::string text = fatal_interpret("Read Hazard File == " + hazard_data("eleven_rows.csv").string() + "\n");
  // The tenth row is still accepted and echoed, with its number right-aligned in three columns.
  EXPECT_NE(text.find(" 10...Processing: 10.0,10.0,10.0"), std::string::npos) << text;
  // The limit is checked before a row is echoed, so number 11 must not appear in the output.
  EXPECT_EQ(text.find("11...Processing"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
