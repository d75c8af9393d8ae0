// The hydraulic command families through the interpreter: bed resistance and shallow-depth
// options, flow constrictions, wetting and drying with the SX and HX links, and the hydraulic
// coefficients. Each table row runs a small control file under a defaults level and unit
// system and checks what it stores, or the numbered message that ends the run.

#include <cmath>
#include <functional>
#include <ostream>

#include "commands/command_chain.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::HydraulicsSettings;

// The highest defaults level used here. Levels are plain numbers, and rows with a smaller one,
// from 2005 to 2016, expect older defaults, so a row that must prove a command did something often
// picks a level whose default is the opposite.
constexpr int kBuild = 202011;
constexpr bool kMetric = false;
constexpr bool kUs = true;
// The US customary scaling of the shallow-depth limiter: gravity ratio over the squared
// Manning conversion.
const double kLimiterUs = 32.18497499673 / 9.81 / 2.207951073083014;
// Length ratio for expected US values. Lengths take it once (0.005 becomes 0.016404) and the
// second viscosity coefficient takes it squared, because it is an area rate: 0.05 becomes about
// 0.5382.
constexpr double kFt = 3.280833333;

// Tolerance that suits both precisions.
void near(double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-9 + 2e-6 * std::fabs(expected)); }

// Shared by the table-driven suites and the single tests below. It adds no set-up of its own: a
// test that depends on a level or unit system must call under() before it interprets anything,
// because the command reset picks its defaults from both.
class HydraulicsTest : public InterpreterTest {
 protected:
  // Puts the run under a defaults level and a unit system. Metric rows go through the same steps
  // as US ones, so both paths through the unit set-up are covered.
  void under(int level, bool us) {
    settings().defaults_level = level;
    control_passes::unit_constants().us_customary = us;
    // Called after the flag is stored because it takes no argument: the flag is what tells it
    // which system to set up.
    control_passes::set_us_units();
  }
  // Hands out a reference to the live settings, not a copy. The defaults test relies on this to
  // spoil values before a run, and the checks use it to read what the run left behind.
  static HydraulicsSettings& h() { return cs().hydraulics; }
};

// ---- defaults of the command reset ---------------------------------------------------------

struct DefaultsCase {
  // Becomes the last part of the test's name through the generator at the instantiation, so it
  // must be unique within the table and hold only letters, digits and underscores, as GoogleTest
  // requires.
  const char* name;
  int level;
  bool us;
  // Holds the row's own assertions, so each row can look at just the settings that its level or
  // units affect. It runs after the interpreter has finished.
  std::function<void(HydraulicsSettings&)> check;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. Without it a failing row would be shown as raw bytes instead of its name.
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

// Joins the interpreter fixture with the row parameter, so every row becomes a separate test with
// its own set-up and tear-down.
class HydraulicsDefaults : public HydraulicsTest, public ::testing::WithParamInterface<DefaultsCase> {};

TEST_P(HydraulicsDefaults, FollowTheLevelAndUnits) {
  // Comes before the run because the level and units decide what the reset stores.
  under(GetParam().level, GetParam().us);
  // A run whose settings were changed before: the reset must restore them.
  h().stability.negative_depth_value = 5;
  // These spoiled values differ from what the rows expect (storage approach 4 or 0, negative depth
  // -0.1, cell size 0), so a reset that skipped a field shows up as a failure. Slot 6 of the cell
  // sizes also shows that the reset reaches beyond the first domain.
  h().wetting.sx_storage_approach = 3;
  h().coefficients.cell_size[6] = 12;
  // A line that sets no hydraulic option, so what the check sees afterwards is the reset's work
  // alone.
  interpret("Timestep == 1\n");
  GetParam().check(h());
}

// The rows step down through the levels. Each one asserts what has changed and often a neighbour
// that has not, which brackets a change between two levels: negative depth method B is still on at
// 2011 and off at 2009, so moving that cutoff outside the range breaks a row.
const DefaultsCase kDefaultsCases[] = {
    {"BuildMetric", kBuild, kMetric,
     [](HydraulicsSettings& s) {
       // -1 stands for Manning n. The same field takes -2 for Manning M, 0 for Chezy, and a
       // recalculation interval such as 10, as the rows further down show.
       EXPECT_EQ(s.stability.bed_resistance_code, -1);
       EXPECT_TRUE(s.stability.cell_sides_interrogate);
       EXPECT_FALSE(s.stability.cell_sides_average_n || s.stability.cell_sides_maximum_n);
       EXPECT_TRUE(s.stability.depth_interpolation_spline_n);
       EXPECT_TRUE(s.stability.shallow_depth_stability_limiter);
       near(s.stability.shallow_depth_stability_limiter_value, 100000.0);
       EXPECT_TRUE(s.stability.negative_depth_method_b);
       near(s.stability.negative_depth_value, -0.1);
       near(s.stability.negative_depth_value_3, 1.0);
       near(s.stability.negative_depth_value_4, 1.0);
       EXPECT_TRUE(s.stability.negative_depths_removed_from_water_level);
       near(s.stability.ga_convergence_value, 0.001);
       EXPECT_EQ(s.stability.ga_maximum_iterations, 10);
       EXPECT_FALSE(s.resistance.change_zero_material_values_to_one);
       EXPECT_EQ(s.resistance.layered_flc_default_approach, 10);
       near(s.resistance.global_fc_ch_factor, 0.8);
       // A high index is checked although the control file opens no domain: the reset must fill
       // the slots whether or not a domain uses them. -1 marks a domain without flow constriction
       // layers; the three-domain test expects 0 once layers are given.
       EXPECT_EQ(s.resistance.fc_state[99], -1);
       EXPECT_EQ(s.wetting.wet_dry_mode, 2);
       EXPECT_TRUE(s.wetting.wet_dry_method_b);
       near(s.wetting.cell_wet_dry_depth[99], 0.002);
       // Half of the cell depth, 0.002 / 2. The commands keep the same ratio at this level.
       near(s.wetting.cell_side_wet_dry_depth[0], 0.001);
       EXPECT_TRUE(s.wetting.cell_side_check_method_b);
       EXPECT_FALSE(s.wetting.sx_head_adjustment);
       EXPECT_TRUE(s.wetting.sx_flow_distribution_auto && s.wetting.sx_flow_distribution_cutoff);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.005);
       EXPECT_TRUE(s.wetting.sx_head_distribution_auto && s.wetting.sx_head_distribution_cutoff);
       EXPECT_EQ(s.wetting.sx_storage_approach, 4);
       near(s.wetting.sx_storage_factor, 1.0);
       near(s.wetting.sx_storage_second_value, 20.0);
       near(s.coefficients.free_overfall_factor, 0.6);
       EXPECT_EQ(s.coefficients.free_overfall_mode, 2);
       EXPECT_EQ(s.coefficients.viscosity_formulation, 2);
       near(s.coefficients.viscosity_coefficient, 0.5);
       near(s.coefficients.viscosity_coefficient_2, 0.05);
       EXPECT_TRUE(s.coefficients.viscosity_approach_method_b);
       near(s.coefficients.cell_size[6], 0.0);
     }},
    {"BuildUsCustomary", kBuild, kUs,
     [](HydraulicsSettings& s) {
       // 100000 times about 1.48592 gives roughly 148592. The explicit 0.05 is tighter than
       // near(), which would allow about 0.3 here, yet still leaves room for single precision,
       // whose steps are about 0.016 at this size.
       EXPECT_NEAR(s.stability.shallow_depth_stability_limiter_value, 100000.0 * kLimiterUs, 0.05);
       near(s.stability.negative_depth_value, -0.3280833333);
       near(s.stability.negative_depth_value_3, 3.280833333);
       // The third value scales like a length while the fourth stays at 1.0 in both unit systems,
       // so the four values cannot all be converted alike.
       near(s.stability.negative_depth_value_4, 1.0);
       near(s.stability.ga_convergence_value, 0.003280833333);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.016404166665);
       // The first viscosity coefficient is the same in both unit systems; the second is converted
       // with the squared length ratio.
       near(s.coefficients.viscosity_coefficient, 0.5);
       near(s.coefficients.viscosity_coefficient_2, 0.05 * kFt * kFt);
     }},
    {"Pre2017", 2016, kMetric,
     [](HydraulicsSettings& s) {
       // At this level the SX flow cutoff is a fixed depth without the automatic choice, while the
       // head distribution has neither. The storage settings are zero instead of 4, 1 and 20.
       EXPECT_FALSE(s.wetting.sx_flow_distribution_auto);
       EXPECT_TRUE(s.wetting.sx_flow_distribution_cutoff);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.005);
       EXPECT_FALSE(s.wetting.sx_head_distribution_auto || s.wetting.sx_head_distribution_cutoff);
       EXPECT_EQ(s.wetting.sx_storage_approach, 0);
       near(s.wetting.sx_storage_factor, 0.0);
       near(s.wetting.sx_storage_second_value, 0.0);
       EXPECT_EQ(s.resistance.layered_flc_default_approach, 10);
     }},
    {"Pre2016UsCustomary", 2013, kUs,
     [](HydraulicsSettings& s) {
       // One step further back the flow cutoff is gone as well, and its depth is zero rather than
       // a leftover 0.0164. The layered approach drops from 10 to 0 between this level and 2016.
       EXPECT_FALSE(s.wetting.sx_flow_distribution_cutoff);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.0);
       EXPECT_EQ(s.resistance.layered_flc_default_approach, 0);
       EXPECT_TRUE(s.stability.negative_depths_removed_from_water_level);
     }},
    {"Pre2012", 2011, kMetric,
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.stability.negative_depths_removed_from_water_level);
       EXPECT_TRUE(s.stability.negative_depth_method_b);
       near(s.coefficients.free_overfall_factor, 0.6);
     }},
    {"Pre2010_10", 2009, kMetric,
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.stability.negative_depth_method_b);
       // The older free overfall factor; the 2011 row still expects 0.6. The limiter is on here
       // and off at 2007, which places its change between these two levels.
       near(s.coefficients.free_overfall_factor, 0.8);
       EXPECT_TRUE(s.stability.shallow_depth_stability_limiter);
     }},
    {"Pre2008_08", 2007, kMetric,
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.stability.depth_interpolation_spline_n);
       EXPECT_FALSE(s.stability.shallow_depth_stability_limiter);
       EXPECT_FALSE(s.wetting.wet_dry_method_b);
       EXPECT_FALSE(s.coefficients.viscosity_approach_method_b);
       // Cell side interrogation and side check method B outlast the other switches in this row;
       // both are off one level down, at 2006.
       EXPECT_TRUE(s.stability.cell_sides_interrogate);
       EXPECT_TRUE(s.wetting.cell_side_check_method_b);
       EXPECT_FALSE(s.resistance.change_zero_material_values_to_one);
     }},
    {"Pre2007_07", 2006, kMetric,
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.stability.cell_sides_interrogate);
       EXPECT_FALSE(s.wetting.cell_side_check_method_b);
       // Zero material values are changed to one at this level but not at 2007. SX head adjustment
       // is still off here and turns on at 2005.
       EXPECT_TRUE(s.resistance.change_zero_material_values_to_one);
       EXPECT_FALSE(s.wetting.sx_head_adjustment);
     }},
    {"Pre2006_06", 2005, kMetric, [](HydraulicsSettings& s) { EXPECT_TRUE(s.wetting.sx_head_adjustment); }},
};

// The lambda turns the row name into a std::string, the type GoogleTest wants from a name
// generator. The tests are then listed as Levels/HydraulicsDefaults.FollowTheLevelAndUnits/Pre2017
// and so on, which makes a single row easy to filter.
INSTANTIATE_TEST_SUITE_P(Levels, HydraulicsDefaults, ::testing::ValuesIn(kDefaultsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- command lines and what they store -----------------------------------------------------

struct ValueCase {
  const char* name;
  int level;
  bool us;
  // One or more complete command lines, each ended by a newline and run in order, so a row can
  // show how a later line acts on what an earlier one stored.
  const char* kcf;
  std::function<void(HydraulicsSettings&)> check;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class HydraulicsValues : public HydraulicsTest, public ::testing::WithParamInterface<ValueCase> {};

// The run resets the settings first and then applies the row's lines. A value that no line touches
// therefore shows the default of the row's level and units, and several rows assert such values on
// purpose.
TEST_P(HydraulicsValues, StoreTheSettings) {
  under(GetParam().level, GetParam().us);
  interpret(GetParam().kcf);
  GetParam().check(h());
}

// Rows often move a setting away from its default first, or choose a level where it starts out
// different. Manning n is already the default, so its row sets Chezy before it; otherwise a
// command that did nothing would pass. Upper, lower and mixed case are used to show that options
// match without regard to case.
const ValueCase kStabilityCases[] = {
    {"ManningM", kBuild, kMetric, "Bed Resistance Values == Manning M\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.stability.bed_resistance_code, -2); }},
    {"ManningNAfterChezy", kBuild, kMetric, "Bed Resistance Values == CHEZY\nBed Resistance Values == manning n\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.stability.bed_resistance_code, -1); }},
    {"Chezy", kBuild, kMetric, "Bed Resistance Values == Chezy\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.stability.bed_resistance_code, 0); }},
    {"CellSidesAverageMClearsAll", kBuild, kMetric,
     "Bed Resistance Cell Sides == Maximum n\nBed Resistance Cell Sides == Average M\n",
     [](HydraulicsSettings& s) {
       // Average M has no flag of its own: it is the state in which all three are off. Maximum n
       // before it and the default interrogation both have to be cleared.
       EXPECT_FALSE(s.stability.cell_sides_average_n);
       EXPECT_FALSE(s.stability.cell_sides_maximum_n);
       EXPECT_FALSE(s.stability.cell_sides_interrogate);
     }},
    {"CellSidesMaximumN", kBuild, kMetric, "Bed Resistance Cell Sides == MAXIMUM N\n",
     [](HydraulicsSettings& s) {
       // Choosing one option must also drop the interrogation that the defaults switched on, since
       // the flags exclude one another.
       EXPECT_TRUE(s.stability.cell_sides_maximum_n);
       EXPECT_FALSE(s.stability.cell_sides_average_n || s.stability.cell_sides_interrogate);
     }},
    {"DepthInterpolationLinearN", kBuild, kMetric, "Bed Resistance Depth Interpolation == Linear n\n",
     [](HydraulicsSettings& s) {
       EXPECT_TRUE(s.stability.depth_interpolation_linear_n);
       EXPECT_FALSE(s.stability.depth_interpolation_spline_n);
     }},
    {"DepthInterpolationLinearM", kBuild, kMetric, "Bed Resistance Depth Interpolation == Linear M\n",
     [](HydraulicsSettings& s) {
       // Linear M is again the state with no flag set, so the default spline has to be cleared
       // without turning linear n on.
       EXPECT_FALSE(s.stability.depth_interpolation_linear_n || s.stability.depth_interpolation_spline_n);
     }},
    {"LimiterMetric", 2007, kMetric, "Shallow Depth Stability Limiter == 250\n",
     [](HydraulicsSettings& s) {
       // The limiter is off by default at 2007, so the number itself must switch it on as well as
       // set the value.
       EXPECT_TRUE(s.stability.shallow_depth_stability_limiter);
       near(s.stability.shallow_depth_stability_limiter_value, 250.0);
     }},
    {"LimiterUs", kBuild, kUs, "Shallow Depth Stability Limiter == 250\n",
     [](HydraulicsSettings& s) {
       // The number is read in metric terms and converted: 250 becomes about 371.48.
       EXPECT_TRUE(s.stability.shallow_depth_stability_limiter);
       near(s.stability.shallow_depth_stability_limiter_value, 250.0 * kLimiterUs);
     }},
    // OFF rescales too; the value only matters again once a number replaces it.
    {"LimiterOffUs", kBuild, kUs, "Shallow Depth Stability Limiter == OFF\n",
     [](HydraulicsSettings& s) {
       // The default is scaled by the reset, 100000 to about 148592, and scaled once more by this
       // line, to about 220795. That is why the factor appears twice in the expected value.
       EXPECT_FALSE(s.stability.shallow_depth_stability_limiter);
       EXPECT_NEAR(s.stability.shallow_depth_stability_limiter_value, 100000.0 * kLimiterUs * kLimiterUs, 0.1);
     }},
    {"FactorClampedHighSetsCutoff", kBuild, kMetric, "Shallow Depth Stability Factor == 25\n",
     [](HydraulicsSettings& s) {
       // Factors are held between 0 and 10, so 25 is stored as 10. With no cutoff given, the
       // factor also fills in 0.005, but the given flag stays off because no command supplied it.
       near(s.stability.shallow_depth_stability_factor, 10.0);
       EXPECT_TRUE(s.stability.shallow_depth_stability_factor_given);
       near(s.stability.shallow_depth_stability_cutoff, 0.005);
       EXPECT_FALSE(s.stability.shallow_depth_stability_cutoff_given);
     }},
    {"FactorClampedLowKeepsGivenCutoff", kBuild, kMetric,
     "Shallow Depth Stability Cutoff == 0.02\nShallow Depth Stability Factor == -1\n",
     [](HydraulicsSettings& s) {
       // The lower end of the range: -1 becomes 0. The cutoff of 0.02 was given earlier, so the
       // factor must not replace it with 0.005.
       near(s.stability.shallow_depth_stability_factor, 0.0);
       near(s.stability.shallow_depth_stability_cutoff, 0.02);
     }},
    {"CutoffAfterFactorReplaces", kBuild, kMetric,
     "Shallow Depth Stability Factor == 2\nShallow Depth Stability Cutoff == 0.02\nShallow Depth Stability "
     "Approach == Method A\n",
     [](HydraulicsSettings& s) {
       // The opposite order to the row above: the factor fills in 0.005 first and the explicit
       // cutoff then overwrites it, so a given cutoff wins whichever comes first.
       near(s.stability.shallow_depth_stability_factor, 2.0);
       near(s.stability.shallow_depth_stability_cutoff, 0.02);
       EXPECT_TRUE(s.stability.shallow_depth_stability_cutoff_given);
       EXPECT_TRUE(s.stability.shallow_depth_stability_method_a);
     }},
    {"NegativeDepthOneValueIsMethodA", kBuild, kMetric, "Negative Depth Value == -0.05\n",
     [](HydraulicsSettings& s) {
       // The number of values chooses the method. A single value selects method A even at a level
       // where method B is the default.
       near(s.stability.negative_depth_value, -0.05);
       EXPECT_FALSE(s.stability.negative_depth_method_b);
     }},
    {"NegativeDepthFourValuesAreMethodB", 2009, kMetric, "Negative Depth Value == -0.1, 0, 0, 1\n",
     [](HydraulicsSettings& s) {
       // Level 2009 starts with method B off, so the four values must be what turns it on. The
       // third value is raised from 0 to 0.001, while the second may stay at zero.
       EXPECT_TRUE(s.stability.negative_depth_method_b);
       near(s.stability.negative_depth_value, -0.1);
       near(s.stability.negative_depth_value_2, 0.0);
       near(s.stability.negative_depth_value_3, 0.001);
       near(s.stability.negative_depth_value_4, 1.0);
     }},
    {"NegativeDepthApproachAndOutput", kBuild, kMetric,
     "Negative Depth Approach == Method A\nNegative Depths in Water Level Output == Include\n",
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.stability.negative_depth_method_b);
       EXPECT_FALSE(s.stability.negative_depths_removed_from_water_level);
     }},
    {"InfiltrationLimits", kBuild, kUs,
     "GA Iterate == OFF\nGA Convergence Value == 0\nGA Maximum Iterations == 0\nSoil Initial Loss == Use Material "
     "Imperviousness\n",
     [](HydraulicsSettings& s) {
       // Both limits are raised to a floor: convergence 0 becomes 0.000001 and 0 iterations become
       // 1. The row runs in US units to show that the convergence floor is not converted; the
       // scaled figure would be about 0.00000328.
       EXPECT_FALSE(s.stability.ga_iterate);
       near(s.stability.ga_convergence_value, 0.000001);
       EXPECT_EQ(s.stability.ga_maximum_iterations, 1);
       EXPECT_EQ(s.stability.soil_initial_loss, 2);
     }},
};

// The on and off rows for zero material values use levels where the default is the opposite, 2006
// (on) and the build level (off), so each has something to change.
const ValueCase kResistanceCases[] = {
    {"ResistanceValues", kBuild, kMetric,
     "Recalculate Chezy Interval == 10\nDepth/Ripple Height Factor Limit == 0.5\nGlobal FC Ch Factor == 0.65\n",
     [](HydraulicsSettings& s) {
       // The recalculation interval shares the field that holds the bed resistance code, so this
       // line replaces the Manning n setting rather than adding to it.
       EXPECT_EQ(s.stability.bed_resistance_code, 10);
       near(s.resistance.depth_ripple_height_factor_limit, 0.5);
       near(s.resistance.global_fc_ch_factor, 0.65);
     }},
    {"ChezyIntervalKeepsItsSign", kBuild, kMetric, "Recalculate Chezy Interval == -3\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.stability.bed_resistance_code, -3); }},
    {"ChangeZeroMaterialOff", 2006, kMetric, "Change Zero Material Values to One == OFF\n",
     [](HydraulicsSettings& s) { EXPECT_FALSE(s.resistance.change_zero_material_values_to_one); }},
    {"ChangeZeroMaterialOn", kBuild, kMetric, "Change Zero Material Values to One == ON\n",
     [](HydraulicsSettings& s) { EXPECT_TRUE(s.resistance.change_zero_material_values_to_one); }},
    {"FlcMethodB", 2013, kMetric, "Layered FLC Default Approach == Method B\n",
     [](HydraulicsSettings& s) {
       // The default at 2013 is 0, so 10 can come only from the command. The given flag tells a
       // chosen approach from a default with the same number.
       EXPECT_EQ(s.resistance.layered_flc_default_approach, 10);
       EXPECT_TRUE(s.resistance.layered_flc_approach_given);
     }},
    {"FlcHybrid", kBuild, kMetric, "Layered FLC Default Approach == Hybrid\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.resistance.layered_flc_default_approach, 20); }},
    {"FlcCumulate", kBuild, kMetric, "Layered FLC Default Approach == Cumulate\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.resistance.layered_flc_default_approach, 0); }},
    {"FlcMethodD", kBuild, kMetric, "Layered FLC Default Approach == METHOD D\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.resistance.layered_flc_default_approach, 30); }},
    {"FlcTmr", kBuild, kMetric, "Layered FLC Default Approach == TMR\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.resistance.layered_flc_default_approach, 100); }},
};

const ValueCase kWettingCases[] = {
    {"WetDryOnMethodB", 2007, kMetric, "Wetting and Drying == ON METHOD B\n",
     [](HydraulicsSettings& s) {
       // Mode 2 is on, 1 is off and 0 is on without side checks, so zero must not be read as off.
       EXPECT_EQ(s.wetting.wet_dry_mode, 2);
       EXPECT_TRUE(s.wetting.wet_dry_method_b);
     }},
    {"WetDryOnClearsMethodB", kBuild, kMetric, "Wetting & Drying == On\n",
     [](HydraulicsSettings& s) {
       // Plain ON chooses the method as well: it clears the method B that the defaults had set.
       // The ampersand spelling has to reach the same rule.
       EXPECT_EQ(s.wetting.wet_dry_mode, 2);
       EXPECT_FALSE(s.wetting.wet_dry_method_b);
     }},
    {"WetDryOffKeepsMethodB", kBuild, kMetric, "Wetting and Drying == ON METHOD B\nWetting and Drying == OFF\n",
     [](HydraulicsSettings& s) {
       // Unlike plain ON, OFF changes just the mode and leaves the method flag as it was.
       EXPECT_EQ(s.wetting.wet_dry_mode, 1);
       EXPECT_TRUE(s.wetting.wet_dry_method_b);
     }},
    {"WetDryNoSideChecks", kBuild, kMetric, "Wetting and Drying == ON NO SIDE CHECKS\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.wetting.wet_dry_mode, 0); }},
    {"CellDepthRaisedAndSideHalved", kBuild, kMetric, "Cell Wet/Dry Depth == 0.0001\n",
     [](HydraulicsSettings& s) {
       // The cell depth has a floor of 0.0002 at this level, and the side depth is half of the
       // raised value. Halving before raising would give 0.00005 instead of 0.0001.
       near(s.wetting.cell_wet_dry_depth[0], 0.0002);
       near(s.wetting.cell_side_wet_dry_depth[0], 0.0001);
       EXPECT_TRUE(s.wetting.cell_wet_dry_depth_given);
     }},
    {"CellDepthsAsGivenAtOldDefaults", 2007, kMetric,
     "Cell Wet/Dry Depth == 0.0001\nCell Side Wet/Dry Depth == 0.004\n",
     [](HydraulicsSettings& s) {
       // At 2007 there is no floor and the side depth has its own command, so both numbers are
       // stored as written.
       near(s.wetting.cell_wet_dry_depth[0], 0.0001);
       near(s.wetting.cell_side_wet_dry_depth[0], 0.004);
     }},
    {"CellSideDepthIgnoredNow", kBuild, kMetric, "Cell Side Wet/Dry Depth == 0.004\n",
     [](HydraulicsSettings& s) {
       // At the build level the side command changes nothing: the side depth stays at half the
       // default cell depth, and the line does not count as a given cell depth. The echo test
       // expects the note it prints.
       near(s.wetting.cell_side_wet_dry_depth[0], 0.001);
       EXPECT_FALSE(s.wetting.cell_wet_dry_depth_given);
     }},
    {"SxZcLimit", kBuild, kMetric, "SX ZC Check == OFF\nSX ZC Check == 0.5\n",
     [](HydraulicsSettings& s) {
       // A number both sets the limit and switches the check back on after OFF.
       EXPECT_TRUE(s.wetting.sx_zc_check);
       near(s.wetting.sx_zc_check_limit, 0.5);
     }},
    {"SxZcOnLiftsTheLimit", kBuild, kMetric, "SX ZC Check == 0.5\nSX ZC Check == ON\n",
     [](HydraulicsSettings& s) {
       // ON after a number puts the limit back to 99999 instead of keeping 0.5.
       EXPECT_TRUE(s.wetting.sx_zc_check);
       near(s.wetting.sx_zc_check_limit, 99999.0);
     }},
    {"ChecksAndRanges", kBuild, kMetric,
     "SX ZC Check == OFF\nCell Side Check == Method A\nZPT Range Check == -100, 500\nSX Head Adjustment == ON\n"
     "HX ZC Check == OFF\n",
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.wetting.sx_zc_check);
       EXPECT_FALSE(s.wetting.cell_side_check_method_b);
       near(s.wetting.zpt_range_min, -100.0);
       near(s.wetting.zpt_range_max, 500.0);
       EXPECT_TRUE(s.wetting.sx_head_adjustment);
       EXPECT_FALSE(s.wetting.hx_zc_check);
     }},
    {"TinyFlowCutoffIsNoCutoff", kBuild, kUs, "SX Flow Distribution Cutoff Depth == 0.00005\n",
     [](HydraulicsSettings& s) {
       // A cutoff as small as 0.00005 counts as none: the automatic choice and the cutoff are both
       // switched off and the depth is zero, not the US default of 0.0164.
       EXPECT_FALSE(s.wetting.sx_flow_distribution_auto);
       EXPECT_FALSE(s.wetting.sx_flow_distribution_cutoff);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.0);
     }},
    {"HeadCutoffThenAuto", 2016, kMetric,
     "SX Head Distribution Cutoff Depth == 0.02\nSX Flow Distribution Cutoff Depth == AUTO\n",
     [](HydraulicsSettings& s) {
       // Flow and head distribution keep separate settings. A number turns on a fixed cutoff for
       // the head, and AUTO gives the flow its 0.005 without touching the head's 0.02.
       EXPECT_FALSE(s.wetting.sx_head_distribution_auto);
       EXPECT_TRUE(s.wetting.sx_head_distribution_cutoff);
       near(s.wetting.sx_head_distribution_cutoff_depth, 0.02);
       EXPECT_TRUE(s.wetting.sx_flow_distribution_auto);
       near(s.wetting.sx_flow_distribution_cutoff_depth, 0.005);
     }},
    {"SxStorageNodeMaximumOneFactor", kBuild, kMetric,
     "SX Storage Approach == 1D Node Maximum\nSX Storage Factor == 1.5\nSX Node Cell Selection == Method A\n",
     [](HydraulicsSettings& s) {
       EXPECT_EQ(s.wetting.sx_storage_approach, 3);
       near(s.wetting.sx_storage_factor, 1.5);
       // With a single factor the second value keeps its default of 20. The next row runs at 2016,
       // where the storage defaults are zero, so there both numbers must come from the line.
       near(s.wetting.sx_storage_second_value, 20.0);
       EXPECT_EQ(s.wetting.sx_node_cell_selection, 1);
     }},
    {"SxStorageGisObjectTwoFactors", 2016, kMetric,
     "SX Storage Approach == GIS Object\nSX Storage Factor == 0.8, 15\n",
     [](HydraulicsSettings& s) {
       EXPECT_EQ(s.wetting.sx_storage_approach, 2);
       near(s.wetting.sx_storage_factor, 0.8);
       near(s.wetting.sx_storage_second_value, 15.0);
     }},
    {"HxWeirValue", kBuild, kMetric, "HX Additional FLC == 0.5\nHX Force Weir Equation == 0.05\n",
     [](HydraulicsSettings& s) {
       near(s.wetting.hx_additional_flc, 0.5);
       EXPECT_TRUE(s.wetting.hx_force_weir_equation);
       near(s.wetting.hx_force_weir_value, 0.05);
     }},
    {"HxWeirOff", kBuild, kMetric, "HX Force Weir Equation == ON\nHX Force Weir Equation == OFF\n",
     [](HydraulicsSettings& s) {
       EXPECT_FALSE(s.wetting.hx_force_weir_equation);
       // The value is 0.002 even though the equation is off, so the flag, not a non-zero value,
       // tells whether the weir equation is forced.
       near(s.wetting.hx_force_weir_value, 0.002);
     }},
};

const ValueCase kCoefficientCases[] = {
    {"InterpolationCcAll", kBuild, kMetric, "Grid Output Interpolation == CC All\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.grid_output_interpolation, 3); }},
    {"InterpolationCcExcludeH", kBuild, kMetric, "Grid Output Interpolation == CC Exclude H\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.grid_output_interpolation, 2); }},
    {"InterpolationTin", kBuild, kMetric, "Grid Output Interpolation == TIN\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.grid_output_interpolation, 1); }},
    {"FreeOverfallWithoutWeirs", kBuild, kMetric, "Free Overfall Factor == 0.7\nFree Overfall == ON WITHOUT WEIRS\n",
     [](HydraulicsSettings& s) {
       near(s.coefficients.free_overfall_factor, 0.7);
       // Here 0 means on without weirs, 1 means off and 2 is the ordinary on state of the
       // defaults, so the number must not be tested as true or false.
       EXPECT_EQ(s.coefficients.free_overfall_mode, 0);
     }},
    {"FreeOverfallOff", kBuild, kMetric, "Free Overfall == OFF\n",
     [](HydraulicsSettings& s) {
       EXPECT_EQ(s.coefficients.free_overfall_mode, 1);
       near(s.coefficients.free_overfall_factor, 0.6);
     }},
    {"SupercriticalPre2002", kBuild, kMetric, "Supercritical == Pre 2002-11-AD\n",
     [](HydraulicsSettings& s) {
       EXPECT_TRUE(s.coefficients.supercritical);
       EXPECT_TRUE(s.coefficients.supercritical_pre_2002_11);
     }},
    {"SupercriticalOff", kBuild, kMetric, "Supercritical == Pre 2002-11-AD\nSupercritical == OFF\n",
     [](HydraulicsSettings& s) {
       // The older variant sets two flags, and OFF has to clear both.
       EXPECT_FALSE(s.coefficients.supercritical);
       EXPECT_FALSE(s.coefficients.supercritical_pre_2002_11);
     }},
    {"FroudeAndWeirs", kBuild, kUs,
     "Froude Check == 1.5\nFroude Depth Adjustment == OFF\nGlobal Weir Factor == 0.9\nShallow Depth Weir Factor "
     "Multiplier == 0.5\nShallow Depth Weir Factor Cut Off Depth == 0.1\n",
     [](HydraulicsSettings& s) {
       near(s.coefficients.froude_check, 1.5);
       EXPECT_FALSE(s.coefficients.froude_depth_adjustment);
       near(s.coefficients.global_weir_factor, 0.9);
       near(s.coefficients.shallow_depth_weir_factor_multiplier, 0.5);
       // The depth is stored as typed although the row runs in US units: input is taken in the
       // model's own units, and 0.1 does not become 0.328.
       near(s.coefficients.shallow_depth_weir_factor_cutoff_depth, 0.1);
     }},
    {"NonNewtonianWithABlank", kBuild, kMetric, "Viscosity Formulation == Non Newtonian\n",
     [](HydraulicsSettings& s) {
       EXPECT_EQ(s.coefficients.viscosity_formulation, 4);
       EXPECT_TRUE(s.coefficients.viscosity_formulation_given);
     }},
    {"Constant", kBuild, kMetric, "Viscosity Formulation == Constant\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.viscosity_formulation, 0); }},
    {"Wu", kBuild, kMetric, "Viscosity Formulation == Wu\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.viscosity_formulation, 5); }},
    {"Prandtl", kBuild, kMetric, "Viscosity Formulation == Prandtl\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.viscosity_formulation, 3); }},
    {"VelocityDependentAtOldDefaults", 2007, kMetric, "Viscosity Formulation == Constant Velocity Dependent\n",
     [](HydraulicsSettings& s) { EXPECT_EQ(s.coefficients.viscosity_formulation, 1); }},
    {"TwoCoefficients", kBuild, kMetric, "Viscosity Coefficients == 0.5, 0.05\n",
     [](HydraulicsSettings& s) {
       // The values are spread to the fields of several formulations, though no formulation line
       // is present: the first goes to the general, Prandtl and non-Newtonian K fields, the second
       // to their counterparts.
       const commands::CoefficientSettings& c = s.coefficients;
       EXPECT_TRUE(c.viscosity_coefficient_given);
       near(c.viscosity_coefficient, 0.5);
       near(c.viscosity_coefficient_2, 0.05);
       near(c.prandtl_viscosity_coefficient, 0.5);
       near(c.non_newtonian_k, 0.5);
       near(c.non_newtonian_n, 0.05);
       near(c.velix_viscosity_coefficient_2, 0.05);
     }},
    {"OneCoefficientClearsTheSecond", kBuild, kUs, "Viscosity Coefficient == 0.2\n",
     [](HydraulicsSettings& s) {
       near(s.coefficients.viscosity_coefficient, 0.2);
       // With one value the second coefficient becomes 0 in each field that shares it. Leaving it
       // alone would keep the US default of about 0.5382.
       near(s.coefficients.viscosity_coefficient_2, 0.0);
       near(s.coefficients.non_newtonian_n, 0.0);
       near(s.coefficients.velix_viscosity_coefficient_2, 0.0);
     }},
    {"ThreeCoefficientsForWu", kBuild, kMetric, "Viscosity Coefficients == 7 0 0.1\n",
     [](HydraulicsSettings& s) {
       near(s.coefficients.viscosity_coefficient, 7.0);
       near(s.coefficients.viscosity_coefficient_2, 0.0);
       // Three values send the third to the Wu limit. Blanks separate values as well as commas do.
       near(s.coefficients.viscosity_wu_n_limit, 0.1);
     }},
    {"FourCoefficientsReadTwo", kBuild, kMetric, "Viscosity Coefficients == 1, 2, 3, 4\n",
     [](HydraulicsSettings& s) {
       near(s.coefficients.viscosity_coefficient, 1.0);
       near(s.coefficients.viscosity_coefficient_2, 2.0);
       // With four values the last two are dropped: the Wu limit is 99, not 3.
       near(s.coefficients.viscosity_wu_n_limit, 99.0);
     }},
    {"FiveCoefficientsNonNewtonian", kBuild, kMetric, "Viscosity Coefficients == 0.1, 0.9, 0.001, 10, 50\n",
     [](HydraulicsSettings& s) {
       const commands::CoefficientSettings& c = s.coefficients;
       // Five values are taken by position as K, n, lower and upper viscosity, then the yield
       // term, so their order on the line matters.
       near(c.non_newtonian_k, 0.1);
       near(c.non_newtonian_n, 0.9);
       near(c.non_newtonian_nu_low, 0.001);
       near(c.non_newtonian_nu_high, 10.0);
       near(c.non_newtonian_tau0, 50.0);
     }},
    {"ApproachCellSizeLatitude", kBuild, kMetric,
     "Viscosity Approach == Method A\nCell Size == 5\nLatitude == -33.5\n",
     [](HydraulicsSettings& s) {
       EXPECT_TRUE(s.coefficients.viscosity_approach_given);
       EXPECT_FALSE(s.coefficients.viscosity_approach_method_b);
       // With no 2D domain block in the file, the cell size goes to the first slot. Once a file
       // has such a block, the same line outside it ends the run, as the last error row shows.
       near(s.coefficients.cell_size[0], 5.0);
       near(s.coefficients.latitude, -33.5);
     }},
};

// The four tables feed one test body. The prefixes keep their test names apart, so a row name
// needs to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Stability, HydraulicsValues, ::testing::ValuesIn(kStabilityCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Resistance, HydraulicsValues, ::testing::ValuesIn(kResistanceCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Wetting, HydraulicsValues, ::testing::ValuesIn(kWettingCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Coefficients, HydraulicsValues, ::testing::ValuesIn(kCoefficientCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- lines that end the run ------------------------------------------------------------------

constexpr const char* kOptionError =
    "ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.";
constexpr const char* kNotNegative = "ERROR 2371 - Negative Depth reporting value must be negative.";

// There is no unit field: these rows all run in metric.
struct ErrorCase {
  const char* name;
  int level;
  const char* kcf;
  const char* message;
  const char* detail;  // a further text the output must show; blank for none
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class HydraulicsErrors : public HydraulicsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(HydraulicsErrors, EndTheRunWithTheirMessage) {
  under(GetParam().level, kMetric);
  // The fatal path hands back the text it produced instead of ending the test process, so the
  // message can be examined.
  const std::string text = fatal_interpret(GetParam().kcf);
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  // The first character is read directly, so a row without further text must hold an empty string,
  // not a null pointer.
  if (*GetParam().detail != '\0') {
    EXPECT_NE(text.find(GetParam().detail), std::string::npos) << text;
  }
}

// Several rows are the counterpart of a line accepted above. A negative depth of -0.00005 is
// refused although -0.05 is stored, so being below zero is not enough. Two values fit neither the
// one-value nor the four-value form. The SX ZC limit fails at 2010 but works at the build level,
// and the velocity dependent formulation works at 2007 but not at the build level, so these rows
// depend on their level.
const ErrorCase kErrorCases[] = {
    {"BedResistanceUnknown", kBuild, "Bed Resistance Values == Manning\n", kOptionError,
     "Line = Bed Resistance Values == Manning"},
    {"LimiterNotANumber", kBuild, "Shallow Depth Stability Limiter == high\n", kOptionError, ""},
    {"NegativeDepthZero", kBuild, "Negative Depth Value == 0\n", kNotNegative, ""},
    {"NegativeDepthAlmostZero", kBuild, "Negative Depth Value == -0.00005\n", kNotNegative, ""},
    {"NegativeDepthFourValuesFirstPositive", kBuild, "Negative Depth Value == 0.1 0 0 1\n", kNotNegative, ""},
    {"NegativeDepthTwoValues", kBuild, "Negative Depth Value == -0.1, 0\n", kOptionError, ""},
    {"NegativeDepthTrailingWord", kBuild, "Negative Depth Value == -0.1 metres\n", kOptionError, ""},
    {"WaterLevelOutputUnknown", kBuild, "Negative Depths in Water Level Output == Keep\n", kOptionError, ""},
    {"SoilInitialLossUnknown", kBuild, "Soil Initial Loss == Material\n", kOptionError, ""},
    {"ChezyIntervalNotInteger", kBuild, "Recalculate Chezy Interval == 2.5\n", kOptionError, ""},
    {"FlcMethodE", kBuild, "Layered FLC Default Approach == Method E\n", kOptionError,
     "Line = Layered FLC Default Approach == Method E"},
    {"WetDryNeither", kBuild, "Wetting and Drying == Method B\n", kOptionError, ""},
    {"SxZcLimitBeforePre2011", 2010, "SX ZC Check == 0.5\n", kOptionError, ""},
    {"SxStorageThreeFactors", kBuild, "SX Storage Factor == 1 2 3\n", kOptionError, ""},
    {"SxStorageApproachUnknown", kBuild, "SX Storage Approach == Node\n", kOptionError, ""},
    {"ZptRangeOneValue", kBuild, "ZPT Range Check == -100\n", kOptionError, ""},
    {"GridInterpolationCc", kBuild, "Grid Output Interpolation == CC\n",
     "ERROR 2841 - Unexpected GRID Output Interpolation Method.", ""},
    {"FreeOverfallNeither", kBuild, "Free Overfall == Weirs\n", kOptionError, ""},
    {"VelocityDependentDisabled", kBuild, "Viscosity Formulation == CONSTANT VELOCITY DEPENDENT\n",
     "SORRY - Viscosity Formulation == CONSTANT VELOCITY DEPENDENT option has been disabled for 2008 defaults.", ""},
    {"ViscosityFormulationUnknown", kBuild, "Viscosity Formulation == Laminar\n", kOptionError, ""},
    {"ViscosityCoefficientTrailingWord", kBuild, "Viscosity Coefficients == 0.5, 0.05 m2/s\n", kOptionError, ""},
    {"ViscosityCoefficientNone", kBuild, "Viscosity Coefficients ==\n", kOptionError, ""},
    {"CellSizeOutsideDomains", kBuild, "Start 2D Domain\nEnd 2D Domain\nCell Size == 5\n",
     "ERROR 2107 - Command below must occur within a Start/End 2D Domain block.", "Cell Size == 5"},
};

INSTANTIATE_TEST_SUITE_P(Lines, HydraulicsErrors, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- echoes ------------------------------------------------------------------------------------

TEST_F(HydraulicsTest, EchoesShowTheValuesAsRead) {
  // No call to under() here, so the run uses the level and units the base fixture leaves; the
  // metres in the wet/dry echo and the side depth note depend on them.
  interpret(
      "Recalculate Chezy Interval == 10\nCell Wet/Dry Depth == 0.0001\nGA Convergence Value == 0\n"
      "GA Maximum Iterations == 0\nNegative Depth Value == -0.1, 0, 0, 1\nShallow Depth Stability Factor == 25\n"
      "Viscosity Coefficients == 0.5, 0.05\nSX ZC Check == 0.5\nLatitude == -33.5\nBed Resistance Cell Sides == "
      "Average M\nCell Side Wet/Dry Depth == 0.004\nLayered FLC Default Approach == Cumulate\n");
  const std::string text = out();
  // Most echoes show the number typed, not the one stored: 0 iterations are stored as 1, and the
  // third negative depth value prints as 0.000 though 0.001 is stored. The stability factor is
  // different and prints 10.0 after its clamp. Spacing is part of the match, including the missing
  // blank in "to10.0".
  for (const char* expected : {
           "   << Recalculate Chezy Interval...setting bed resistance to Chezy Coefficient and recalculating every   "
           "10 timesteps\n",
           "   << Cell Wet/Dry Depth...set to 0.000 meters\n",
           "   << GA Convergence Value...set to 0.\n",
           "   << GA Maximum Iterations...set to 0\n",
           "   << Negative Depth Value...set to  -0.100   0.000   0.000   1.000\n",
           "   << Shallow Depth Stability Factor...set to10.0\n",
           "   << Viscosity Coefficients...set to 0.5, 0.05\n",
           "   << SX ZC Check...switched on with limit of 0.500\n",
           "   << Latitude...set to   -33.500 degrees relative to the equator (-ve indicates south)\n",
           "   << Bed Resistance Cell Sides...set to Average M\n",
           "NOTE - \"Cell Side Wet/Dry Depth ==\" is no longer used as of the 2008 release.  Please refer to the "
           "manual.",
           "   << Layered FLC Default Approach...set to Accumulate\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << "missing: " << expected << "\n" << text;
  }
}

// ---- per-domain settings of a model with three domains -------------------------------------

TEST_F(HydraulicsTest, DomainSettingsGoToTheirOwnDomain) {
  interpret_file((data_dir() / "hydraulics_domains" / "model.kcf").string());
  const HydraulicsSettings& s = h();
  // The three sizes all differ, so a value written to the wrong domain's slot, or to every slot,
  // is caught.
  near(s.coefficients.cell_size[0], 10.0);
  near(s.coefficients.cell_size[1], 2.5);
  near(s.coefficients.cell_size[2], 20.0);
  near(s.wetting.cell_wet_dry_depth[0], 0.01);
  // Half of this domain's own depth, 0.01 / 2; the second domain likewise gets 0.004 / 2.
  near(s.wetting.cell_side_wet_dry_depth[0], 0.005);
  near(s.wetting.cell_wet_dry_depth[1], 0.004);
  near(s.wetting.cell_side_wet_dry_depth[1], 0.002);
  near(s.wetting.cell_wet_dry_depth[2], 0.002);  // the default stays where no command was given
  near(s.wetting.cell_side_wet_dry_depth[2], 0.001);
  // One flag for the whole run, while the arrays below record which domains have layers. The third
  // domain has none and keeps the -1 from the reset.
  EXPECT_TRUE(s.resistance.fc_present);
  EXPECT_EQ(s.resistance.fc_layers_given[0], true);
  EXPECT_EQ(s.resistance.fc_layers_given[1], true);
  EXPECT_EQ(s.resistance.fc_layers_given[2], false);
  EXPECT_EQ(s.resistance.fc_state[0], 0);
  EXPECT_EQ(s.resistance.fc_state[1], 0);
  EXPECT_EQ(s.resistance.fc_state[2], -1);
  EXPECT_EQ(s.resistance.activity_label, "Identifying Flow Constrictions");
  // The included run-wide lines.
  EXPECT_EQ(s.wetting.wet_dry_mode, 2);
  EXPECT_TRUE(s.wetting.wet_dry_method_b);
  // Differs from the default of 0.5, so it shows that the included lines were applied. The wetting
  // mode and method above equal their defaults and could not show that.
  near(s.coefficients.viscosity_coefficient, 0.4);
  near(s.coefficients.latitude, -27.5);
  // The constriction layer is noted at this stage and its reading is put off, so the test looks
  // for the echo rather than for any layer data.
  EXPECT_NE(out().find("   << Read MI FC...to be read later on\n"), std::string::npos) << out();
}

// ---- the order of the chain ------------------------------------------------------------------

TEST(HydraulicsChain, SpellingsReachTheirRules) {
  using commands::find_rule;
  // A rule is found by a keyword inside the line, not by its whole text: the words before FC do
  // not stop the match. The keyword is in capitals although the line is not.
  const commands::CommandRule* rule = find_rule("Read MI FC");
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->keyword, "FC");
  rule = find_rule("Cell Size Reduction Factor");
  ASSERT_NE(rule, nullptr);
  // This line starts with the same words as the plain cell size command, so the longer keyword has
  // to win. If it did not, a reduction factor would be stored as a cell size.
  EXPECT_EQ(rule->keyword, "CELL SIZE REDUCTION FACTOR");
  // The GPU viscosity approach belongs to a rule further down the chain.
  rule = find_rule("GPU Viscosity Approach");
  // Either result is accepted, no rule or a different one, since the point is just that the plain
  // viscosity rule must not claim the line. The null test comes first so that the keyword is not
  // read through a null pointer.
  EXPECT_TRUE(rule == nullptr || rule->keyword != "VISCOSITY APPROACH");
}

}  // namespace
}  // namespace kivran::testing
