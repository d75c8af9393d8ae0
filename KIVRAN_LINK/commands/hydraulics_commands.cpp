// Bed resistance options, shallow-depth stability, negative depths and infiltration; bed
// resistance and flow constriction; wetting and drying, SX and HX links; hydraulic
// coefficients.

#include <algorithm>
#include <string>
#include <vector>

#include "commands/command_chain.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

// Defaults levels of the older generations: "X or older" is a level at or below kPreX.
constexpr int kPre2006_06 = 2005;
// The levels are compared through these constants with a greater-than test for newer behaviour. A
// level of 2007 is above this one and counts as the 2007 generation; 2006 is not.
constexpr int kPre2007_07 = 2006;
constexpr int kPre2008_08 = 2007;
constexpr int kPre2010_10 = 2009;
constexpr int kPre2011 = 2010;
constexpr int kPre2012 = 2011;
// The value is not simply the year in the name less one. With 2013 here, a level of 2014 or 2015
// already gets the 2016 behaviour, so tests have to use the constant and not a year worked out
// from its name.
constexpr int kPre2016 = 2013;
constexpr int kPre2017 = 2016;

// Feet per metre, for the length defaults of a US customary run.
constexpr double kFeetPerMetre = 3.280833333;

// These four accessors return references into the shared control settings, so an assignment
// through them is seen by later commands at once. The settings are reached afresh on each call and
// no copy is kept here.
StabilitySettings& stability() { return control_settings().hydraulics.stability; }
ResistanceSettings& resistance() { return control_settings().hydraulics.resistance; }
WettingSettings& wetting() { return control_settings().hydraulics.wetting; }
CoefficientSettings& coefficients() { return control_settings().hydraulics.coefficients; }

// The level comes from the first pass, so it is known before the commands here are handled and
// does not depend on where the defaults line stands.
int level() { return first_pass_view().defaults_level(); }
// Matches any part of the value and not whole words: CONSTANT, for instance, contains ON. The
// order in which a handler tests its words therefore matters.
bool has(std::string_view value, std::string_view word) { return core::str_contains_nocase(value, word); }
std::string as_text(real v) { return std::string(core::trim(core::real_to_text(v))); }
std::string switched(bool on) { return on ? "switched on" : "switched off"; }

// The count of numbers in a value whose count chooses its form. A value that holds
// something other than numbers is refused rather than read in part.
int number_count(std::string_view value) {
  // A negative count marks a value that is not made of numbers only. Checking it here keeps the
  // callers from taking such a value for one of their short forms.
  const int n = core::count_numbers_in_text(value);
  if (n < 0) option_error();
  return n;
}

// The shallow-depth limiter is given in metric form; a US customary run scales it by the
// ratio of the unit systems' gravities and the square of the Manning conversion.
void limiter_to_run_units() {
  // Metric runs leave here with the stored value untouched.
  if (!first_pass_view().units_us()) return;
  const control_passes::UnitConstants& u = control_passes::unit_constants();
  StabilitySettings& s = stability();
  // Division by 9.81 takes out the metric gravity and the run's own gravity takes its place. The
  // result overwrites the stored value, so every call scales whatever is stored at that moment.
  s.shallow_depth_stability_limiter_value =
      s.shallow_depth_stability_limiter_value * u.gravity / real(9.81) / u.manning_factor_squared;
}

// ---- bed resistance options, shallow depths, negative depths, infiltration ------------------

void bed_resistance_values(const CommandText& t) {
  // The two tables and the list of words go by the same position. MANNING M is position 2 and
  // stores -2. recalculate_chezy_interval writes the same field with its interval, so the later of
  // the two commands decides.
  static constexpr std::int32_t kCodes[] = {-1, -2, 0};
  static constexpr std::string_view kEchoes[] = {"set to Manning's n", "set to Manning's M",
                                                 "set to Chezy Coefficient"};
  const int k = option_index(t.value, {"MANNING N", "MANNING M", "CHEZY"});
  stability().bed_resistance_code = kCodes[k - 1];
  echo(kEchoes[k - 1]);
}

void bed_resistance_cell_sides(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to Average n", "set to Maximum n", "set to Average M",
                                                 "set to Interrogate"};
  const int k = option_index(t.value, {"AVERAGE n", "MAXIMUM n", "AVERAGE M", "INTERROGATE"});
  StabilitySettings& s = stability();
  // There is no flag for the third choice: AVERAGE M is the state in which all three are false.
  // Assigning each flag, and not just the chosen one, clears what an earlier line or the defaults
  // had set.
  s.cell_sides_average_n = k == 1;
  s.cell_sides_maximum_n = k == 2;
  s.cell_sides_interrogate = k == 4;
  echo(kEchoes[k - 1]);
}

void bed_resistance_depth_interpolation(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"set to Linear M", "set to Linear n", "set to Spline n"};
  const int k = option_index(t.value, {"LINEAR M", "LINEAR n", "SPLINE n"});
  StabilitySettings& s = stability();
  // LINEAR M is likewise expressed by both flags being false, so they are assigned together on
  // each line.
  s.depth_interpolation_linear_n = k == 2;
  s.depth_interpolation_spline_n = k == 3;
  echo(kEchoes[k - 1]);
}

void shallow_depth_stability_limiter(const CommandText& t) {
  StabilitySettings& s = stability();
  if (has(t.value, "OFF")) {
    // Only the switch is cleared; the number typed after OFF, if there is one, is not read.
    s.shallow_depth_stability_limiter = false;
    echo("set to OFF");
  } else {
    // Read and echoed in metric form, before the conversion at the end of the handler. In a US
    // customary run the echo thus shows the number as typed, while the stored one is scaled.
    s.shallow_depth_stability_limiter_value = read_real(t.value);
    echo("set to" + core::edit_f_whole(s.shallow_depth_stability_limiter_value, 4, 1));
    s.shallow_depth_stability_limiter = true;
  }
  limiter_to_run_units();
}

void shallow_depth_stability_factor(const CommandText& t) {
  StabilitySettings& s = stability();
  // Held between 0 and 10: 12 becomes 10 and -1 becomes 0. The echo follows the limiting and shows
  // the value in use.
  s.shallow_depth_stability_factor = std::max(std::min(read_real(t.value), real(10.0)), real(0.0));
  echo("set to" + core::edit_f_whole(s.shallow_depth_stability_factor, 4, 1));
  s.shallow_depth_stability_factor_given = true;
  // Giving a factor brings in a cut-off depth of 0.005 unless the user has set one. The order of
  // the two commands is free: an earlier cut-off is protected by its flag, and a later one
  // overwrites this value.
  if (!s.shallow_depth_stability_cutoff_given) s.shallow_depth_stability_cutoff = real(0.005);
}

void shallow_depth_stability_cutoff(const CommandText& t) {
  StabilitySettings& s = stability();
  s.shallow_depth_stability_cutoff = read_real(t.value);
  // Tells the factor command that this depth is the user's own, so that it does not put 0.005 in
  // its place.
  s.shallow_depth_stability_cutoff_given = true;
  echo("set to" + core::edit_f_whole(s.shallow_depth_stability_cutoff, 6, 3));
}

void shallow_depth_stability_approach(const CommandText& t) {
  const int k = option_index(t.value, {"METHOD A", "METHOD B"});
  stability().shallow_depth_stability_method_a = k == 1;
  echo(k == 1 ? "METHOD A" : "METHOD B");
}

void negative_depth_approach(const CommandText& t) {
  const int k = option_index(t.value, {"METHOD A", "METHOD B"});
  // The number of values given to the negative depth value command sets this flag too, so
  // whichever of the two lines is read last decides the method.
  stability().negative_depth_method_b = k == 2;
  echo(k == 1 ? "METHOD A" : "METHOD B");
}

void negative_depth_value(const CommandText& t) {
  StabilitySettings& s = stability();
  // The count selects the method as well as the values: one number means method A and four or more
  // mean method B, of which the first four are read. An empty value, two or three numbers are
  // refused.
  const int n = number_count(t.value);
  if (n == 1) {
    s.negative_depth_value = read_real(t.value);
    s.negative_depth_method_b = false;
    echo("set to" + core::edit_f_whole(s.negative_depth_value, 6, 3));
  } else if (n >= 4) {
    const std::vector<real> v = read_reals(t.value, 4);
    s.negative_depth_value = v[0];
    s.negative_depth_value_2 = v[1];
    s.negative_depth_value_3 = v[2];
    s.negative_depth_value_4 = v[3];
    s.negative_depth_method_b = true;
    echo("set to" + core::edit_f_whole(v[0], 8, 3) + core::edit_f_whole(v[1], 8, 3) +
         core::edit_f_whole(v[2], 8, 3) + core::edit_f_whole(v[3], 8, 3));
    // Applied after the echo, so the user sees the number as typed. A third value of 0 is shown as
    // 0.000 but stored as 0.001.
    s.negative_depth_value_3 = std::max(s.negative_depth_value_3, real(0.001));
  } else {
    option_error();
  }
  // Covers both forms, as each sets the first value. Zero, 0.1 and -0.00005 stop the run, while
  // -0.1 passes.
  if (s.negative_depth_value > real(-0.0001))
    fatal_message("ERROR 2371 - Negative Depth reporting value must be negative.");
}

void negative_depths_in_water_level_output(const CommandText& t) {
  const int k = option_index(t.value, {"INCLUDE", "REMOVE"});
  // The flag records removal but the echo speaks of inclusion, so INCLUDE gives false together
  // with the echo ON.
  stability().negative_depths_removed_from_water_level = k == 2;
  echo(k == 1 ? "ON" : "OFF");
}

void ga_iterate(const CommandText& t) {
  const bool on = on_off(t.value);
  stability().ga_iterate = on;
  echo(switched(on));
}

void ga_convergence_value(const CommandText& t) {
  const real v = read_real(t.value);
  echo("set to " + as_text(v));
  // The floor is applied after the echo: a value of 0 is echoed as typed but stored as 0.000001,
  // so the criterion stays above zero.
  stability().ga_convergence_value = std::max(v, real(0.000001));
}

void ga_maximum_iterations(const CommandText& t) {
  const std::int32_t n = read_int(t.value);
  echo("set to " + std::to_string(n));
  // At least one iteration is kept, so 0 or a negative number is stored as 1 although the echo
  // shows what was typed. The braces give the literal the same type as n, which std::max needs.
  stability().ga_maximum_iterations = std::max(n, std::int32_t{1});
}

void soil_initial_loss(const CommandText& t) {
  const int k = option_index(t.value, {"IGNORE MATERIAL IMPERVIOUS", "USE MATERIAL IMPERVIOUS"});
  // The position itself is the stored code: 1 ignores the material's imperviousness and 2 uses it.
  stability().soil_initial_loss = k;
  echo(k == 1 ? "ignoring material imperviousness" : "using material imperviousness");
}

// ---- bed resistance and flow constriction ---------------------------------------------------

// The sign carries the meaning for the end stage, so the interval is stored as read.
void recalculate_chezy_interval(const CommandText& t) {
  const std::int32_t n = read_int(t.value);
  // This is the field that the bed resistance values command fills with -1, -2 or 0, so a later
  // line of either kind replaces the choice made by the other.
  stability().bed_resistance_code = n;
  echo("setting bed resistance to Chezy Coefficient and recalculating every" + core::pad_left(std::to_string(n), 5) +
       " timesteps");
}

void depth_ripple_height_factor_limit(const CommandText& t) {
  ResistanceSettings& r = resistance();
  r.depth_ripple_height_factor_limit = read_real(t.value);
  echo("set to" + core::edit_f_whole(r.depth_ripple_height_factor_limit, 10, 3));
}

void change_zero_material_values_to_one(const CommandText& t) {
  const bool on = on_off(t.value);
  resistance().change_zero_material_values_to_one = on;
  echo(switched(on));
}

// The geometry pass reads the layers; here the domain is only marked.
void flow_constriction_layers(const CommandText&) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  ResistanceSettings& r = resistance();
  // The layers are marked for the domain of this command only, and its state is set back to 0. The
  // present flag below is for the run, and stays set whichever domain asked for it.
  at1(r.fc_layers_given, d) = true;
  at1(r.fc_state, d) = 0;
  r.fc_present = true;
  r.activity_label = "Identifying Flow Constrictions";
  echo("to be read later on");
}

void global_fc_ch_factor(const CommandText& t) {
  ResistanceSettings& r = resistance();
  r.global_fc_ch_factor = read_real(t.value);
  echo("set to" + core::edit_f_whole(r.global_fc_ch_factor, 6, 3));
}

void layered_flc_default_approach(const CommandText& t) {
  struct Approach {
    std::int32_t code;
    std::string_view echo;
  };
  static constexpr Approach kApproaches[] = {
      {kFlcCumulate, "set to Accumulate"}, {kFlcCumulate, "set to Accumulate"},
      {kFlcPortion, "set to Proportion"},  {kFlcPortion, "set to Proportion"},
      {kFlcMethodC, "set to METHOD C"},    {kFlcMethodC, "set to METHOD C"},
      {kFlcMethodD, "set to METHOD D"},    {kFlcTmr, "set to TMR"},
  };
  // Eight words lead to five codes, as the first three methods have two spellings each. METHOD B
  // is position 4, so it reads the entry at index 3 and stores kFlcPortion, just as PORTION does
  // from index 2. The table must keep the order of this list.
  const int k = option_index(t.value, {"CUMULATE", "METHOD A", "PORTION", "METHOD B", "HYBRID", "METHOD C",
                                       "METHOD D", "TMR"});
  ResistanceSettings& r = resistance();
  r.layered_flc_default_approach = kApproaches[k - 1].code;
  // Records that the approach came from a command, which the stored code alone cannot show when it
  // equals the default.
  r.layered_flc_approach_given = true;
  echo(kApproaches[k - 1].echo);
}

// ---- wetting and drying, SX and HX links ----------------------------------------------------

void wetting_and_drying(const CommandText& t) {
  WettingSettings& w = wetting();
  if (has(t.value, "ON")) {
    const bool no_side_checks = has(t.value, "NO SIDE CHECKS");
    // The codes are not in rising order of strictness: 0 is on without side checks, 1 is off, and
    // 2 is on with them. ON NO SIDE CHECKS gives 0 and plain ON gives 2.
    w.wet_dry_mode = no_side_checks ? 0 : 2;
    echo(no_side_checks ? "switched on with no cell side checks" : "switched on with cell side checks");
    // Assigned on every ON line, so a line without METHOD B turns that method off even where the
    // defaults had it on. OFF leaves the choice as it was.
    w.wet_dry_method_b = has(t.value, "METHOD B");
  } else if (has(t.value, "OFF")) {
    w.wet_dry_mode = 1;
    echo("switched off");
  } else {
    option_error();
  }
}

void cell_wet_dry_depth(const CommandText& t) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  WettingSettings& w = wetting();
  const real depth = read_real(t.value);
  echo("set to" + core::edit_f_whole(depth, 6, 3) + " meters");
  if (level() > kPre2008_08) {
    // From the 2008 generation on, the depth has a floor of 0.0002 and the side depth is half of
    // the result. A depth of 0.05 gives 0.025 for the sides; 0.0001 is raised to 0.0002 and gives
    // 0.0001. The echo above shows the number as typed.
    at1(w.cell_wet_dry_depth, d) = std::max(depth, real(0.0002));
    at1(w.cell_side_wet_dry_depth, d) = at1(w.cell_wet_dry_depth, d) / real(2.0);
  } else {
    // Older generations take the depth without a floor and leave the side depth alone, because
    // there it has a command of its own.
    at1(w.cell_wet_dry_depth, d) = depth;
  }
  w.cell_wet_dry_depth_given = true;
}

// The side depth follows the cell depth from the 2008 generation on.
void cell_side_wet_dry_depth(const CommandText& t) {
  // For newer levels the command ends with a note before its value is read, so the side depth
  // derived from the cell depth is not overwritten, whichever line comes first.
  if (level() > kPre2008_08) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "NOTE - \"Cell Side Wet/Dry Depth ==\" is no longer used as of the 2008 release.  Please refer "
                  "to the manual.";
    core::write_message(1);
    return;
  }
  const auto d = static_cast<std::size_t>(domain_of_command());
  const real depth = read_real(t.value);
  at1(wetting().cell_side_wet_dry_depth, d) = depth;
  echo("set to" + core::edit_f_whole(depth, 6, 3) + " meters");
}

void sx_zc_check(const CommandText& t) {
  WettingSettings& w = wetting();
  if (has(t.value, "ON")) {
    w.sx_zc_check = true;
    // No limit is expressed as a very large number, so a limit left by an earlier line does not
    // stay in force after a plain ON.
    w.sx_zc_check_limit = real(99999.0);
    echo("switched on with no limit");
  } else if (has(t.value, "OFF")) {
    w.sx_zc_check = false;
    echo("switched off");
  } else {
    // A number in place of ON or OFF is accepted only from level 2011 on. The test comes before
    // the reading, so for older levels the value is treated as an unknown option.
    if (level() <= kPre2011) option_error();
    w.sx_zc_check_limit = read_real(t.value);
    w.sx_zc_check = true;
    echo("switched on with limit of " + core::format_fixed(w.sx_zc_check_limit, 3));
  }
}

void cell_side_check(const CommandText& t) {
  const int k = option_index(t.value, {"METHOD B", "METHOD A"});
  // METHOD B is listed first here, so position 1 means B; most other method lists in this group
  // start with A.
  wetting().cell_side_check_method_b = k == 1;
  echo(k == 1 ? "set to METHOD B" : "set to METHOD A");
}

void zpt_range_check(const CommandText& t) {
  WettingSettings& w = wetting();
  // Two numbers are expected, the lower bound first. They are stored in the order in which they
  // are given.
  const std::vector<real> v = read_reals(t.value, 2);
  w.zpt_range_min = v[0];
  w.zpt_range_max = v[1];
  echo("set to " + as_text(v[0]) + ", " + as_text(v[1]));
}

void sx_head_adjustment(const CommandText& t) {
  const bool on = on_off(t.value);
  wetting().sx_head_adjustment = on;
  echo(on ? "set to ON" : "set to OFF");
}

// AUTO, or a fixed cut-off depth; a depth that is practically zero means no fixed cut-off.
void distribution_cutoff_depth(const CommandText& t, bool& automatic, bool& cutoff, real& depth) {
  // With AUTO only the automatic flag changes. The cut-off switch and depth keep what the defaults
  // or an earlier line put there.
  if (has(t.value, "AUTO")) {
    automatic = true;
    echo("set to AUTO");
    return;
  }
  const real v = read_real(t.value);
  automatic = false;
  // A depth must be above 0.0001 to count as a cut-off. With 0.005 the switch is on and the depth
  // is kept; with 0.0001 or less the switch is off and exactly 0 is stored, though the echo still
  // shows the number given.
  cutoff = v > real(0.0001);
  depth = cutoff ? v : real(0.0);
  echo("set to " + as_text(v));
}

void sx_flow_distribution_cutoff_depth(const CommandText& t) {
  WettingSettings& w = wetting();
  // The three settings are passed by reference, so the flow and head commands follow one rule
  // while each changes only its own fields.
  distribution_cutoff_depth(t, w.sx_flow_distribution_auto, w.sx_flow_distribution_cutoff,
                            w.sx_flow_distribution_cutoff_depth);
}

void sx_head_distribution_cutoff_depth(const CommandText& t) {
  WettingSettings& w = wetting();
  distribution_cutoff_depth(t, w.sx_head_distribution_auto, w.sx_head_distribution_cutoff,
                            w.sx_head_distribution_cutoff_depth);
}

void sx_storage_approach(const CommandText& t) {
  static constexpr std::int32_t kCodes[] = {kSxStorageCellOnly, kSxStorageNodeMaximum, kSxStorageNodeAverage,
                                            kSxStorageGisObject};
  static constexpr std::string_view kEchoes[] = {"set to CELL ONLY", "set to 1D NODE MAX", "set to 1D NODE AVERAGE",
                                                 "set to GIS OBJECT"};
  const int k = option_index(t.value, {"CELL ONLY", "1D NODE MAX", "1D NODE AVERAGE", "GIS OBJECT"});
  // The stored codes are looked up by position and do not depend on the order of the words,
  // provided that the three lists stay in step.
  wetting().sx_storage_approach = kCodes[k - 1];
  echo(kEchoes[k - 1]);
}

void sx_storage_factor(const CommandText& t) {
  WettingSettings& w = wetting();
  const int n = number_count(t.value);
  if (n == 1) {
    // A single number sets the factor alone, and the second value keeps its default or the value
    // from an earlier line.
    w.sx_storage_factor = read_real(t.value);
    echo("set to " + as_text(w.sx_storage_factor));
  } else if (n == 2) {
    const std::vector<real> v = read_reals(t.value, 2);
    w.sx_storage_factor = v[0];
    w.sx_storage_second_value = v[1];
    echo("set to " + as_text(v[0]) + ", " + as_text(v[1]));
  } else {
    option_error();
  }
}

void sx_node_cell_selection(const CommandText& t) {
  const int k = option_index(t.value, {"METHOD A", "METHOD B"});
  // Stored as 1 for METHOD A and 2 for METHOD B, not as a flag.
  wetting().sx_node_cell_selection = k;
  echo(k == 1 ? "set to METHOD A" : "set to METHOD B");
}

void hx_additional_flc(const CommandText& t) {
  WettingSettings& w = wetting();
  w.hx_additional_flc = read_real(t.value);
  echo("set to " + as_text(w.hx_additional_flc));
}

void hx_force_weir_equation(const CommandText& t) {
  WettingSettings& w = wetting();
  if (has(t.value, "ON")) {
    // ON and OFF change the switch only, so the weir value stays as it was. A number sets the
    // value and turns the switch on as well, with no need for a separate ON line.
    w.hx_force_weir_equation = true;
    echo("set to ON");
  } else if (has(t.value, "OFF")) {
    w.hx_force_weir_equation = false;
    echo("set to OFF");
  } else {
    w.hx_force_weir_value = read_real(t.value);
    w.hx_force_weir_equation = true;
    echo("set to " + as_text(w.hx_force_weir_value));
  }
}

void hx_zc_check(const CommandText& t) {
  const bool on = on_off(t.value);
  wetting().hx_zc_check = on;
  echo(switched(on));
}

// ---- hydraulic coefficients -----------------------------------------------------------------

void grid_output_interpolation(const CommandText& t) {
  // The codes follow the order of the words below: CC EXCLUDE H gives 2, CC ALL gives 3 and TIN
  // gives 1.
  static constexpr std::int32_t kCodes[] = {2, 3, 1};
  int k = 0;
  for (std::string_view word : {"CC EXCLUDE H", "CC ALL", "TIN"}) {
    ++k;
    // The first word found decides and ends the handler without an echo. The fatal message after
    // the loop is reached only when none of the three words is present.
    if (has(t.value, word)) {
      coefficients().grid_output_interpolation = kCodes[k - 1];
      return;
    }
  }
  fatal_message("ERROR 2841 - Unexpected GRID Output Interpolation Method.");
}

void free_overfall_factor(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.free_overfall_factor = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.free_overfall_factor, 6, 3));
}

void free_overfall(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  if (has(t.value, "ON")) {
    const bool without_weirs = has(t.value, "WITHOUT WEIRS");
    // The codes match those of wetting and drying: 0 is on in the reduced form, 1 is off and 2 is
    // the full form. ON WITHOUT WEIRS therefore gives 0.
    c.free_overfall_mode = without_weirs ? 0 : 2;
    echo(without_weirs ? "switched on without auto-switching to/from weir flow"
                       : "switched on with auto-switching to/from weir flow");
  } else if (has(t.value, "OFF")) {
    c.free_overfall_mode = 1;
    echo("switched off");
  } else {
    option_error();
  }
}

void supercritical(const CommandText& t) {
  static constexpr std::string_view kEchoes[] = {"switched on", "switched on to pre 2002-11-AD method",
                                                 "switched off"};
  const int k = option_index(t.value, {"ON", "PRE 2002-11-AD", "OFF"});
  CoefficientSettings& c = coefficients();
  // The earlier method is a variant of on, so position 2 sets both flags, ON sets just the first
  // and OFF clears both.
  c.supercritical = k != 3;
  c.supercritical_pre_2002_11 = k == 2;
  echo(kEchoes[k - 1]);
}

void froude_check(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.froude_check = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.froude_check, 6, 3));
}

void froude_depth_adjustment(const CommandText& t) {
  const bool on = on_off(t.value);
  coefficients().froude_depth_adjustment = on;
  echo(switched(on));
}

void global_weir_factor(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.global_weir_factor = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.global_weir_factor, 6, 3));
}

void shallow_depth_weir_factor_multiplier(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  // This is the factor at zero depth; the cut-off depth of the next command is where it reaches
  // 1.0. Each command stores its own end, so the two may come in either order.
  c.shallow_depth_weir_factor_multiplier = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.shallow_depth_weir_factor_multiplier, 6, 3) +
       " at zero depth and 1.0 at cut-off depth");
}

void shallow_depth_weir_factor_cutoff_depth(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.shallow_depth_weir_factor_cutoff_depth = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.shallow_depth_weir_factor_cutoff_depth, 6, 3) + " meters");
}

void viscosity_formulation(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  // Set before the value is examined, so it shows that the command was present and not which
  // formulation was chosen.
  c.viscosity_formulation_given = true;
  auto choose = [&c](std::int32_t code, std::string_view text) {
    c.viscosity_formulation = code;
    echo(text);
  };
  if (has(t.value, "CONSTANT")) {
    // The longer option contains the word CONSTANT as well, so the two are told apart inside this
    // branch. VELOCITY DEPENDENT is accepted up to level 2007 and stops the run for newer
    // defaults.
    if (!has(t.value, "VELOCITY DEPENDENT")) {
      choose(kViscosityConstant, "to use a constant value");
    } else if (level() > kPre2008_08) {
      fatal_message(
          "SORRY - Viscosity Formulation == CONSTANT VELOCITY DEPENDENT option has been disabled for 2008 defaults.");
    } else {
      choose(kViscosityConstantVelocityDependent, "to use constant value with velocity dependence");
    }
  } else if (has(t.value, "SMAGORINSKY")) {
    choose(kViscositySmagorinsky, "to use Smagorinsky method");
  } else if (has(t.value, "PRANDTL")) {
    choose(kViscosityPrandtl, "to use Prandtl method");
  } else if (has(t.value, "NON-NEWTONIAN") || has(t.value, "NON NEWTONIAN")) {
    choose(kViscosityNonNewtonian, "to use Non-Newtonian method");
  } else if (has(t.value, "WU")) {
    choose(kViscosityWu, "to use Wu");
  } else {
    option_error();
  }
}

// One, two, three or five coefficients; the count chooses which formulation's values they are.
void viscosity_coefficient(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.viscosity_coefficient_given = true;
  // The handler does not look at the formulation, so the coefficient line can stand before or
  // after the formulation line.
  const int n = number_count(t.value);
  if (n == 5) {
    const std::vector<real> v = read_reals(t.value, 5);
    c.viscosity_coefficient = v[0];
    c.viscosity_coefficient_2 = v[1];
    // The last three of five numbers belong to the non-Newtonian method: its low and high
    // viscosity bounds and its tau0. Its first two parameters are copied from the general
    // coefficients at the end. This form has no echo.
    c.non_newtonian_nu_low = v[2];
    c.non_newtonian_nu_high = v[3];
    c.non_newtonian_tau0 = v[4];
  } else if (n == 3) {
    const std::vector<real> v = read_reals(t.value, 3);
    c.viscosity_coefficient = v[0];
    c.viscosity_coefficient_2 = v[1];
    // With three numbers the third is the limit for the Wu formulation, and the first two have the
    // same place as in the shorter forms.
    c.viscosity_wu_n_limit = v[2];
    echo("set to " + as_text(v[0]) + ", " + as_text(v[1]) + ", " + as_text(v[2]));
  } else if (n >= 2) {
    const std::vector<real> v = read_reals(t.value, 2);
    c.viscosity_coefficient = v[0];
    c.viscosity_coefficient_2 = v[1];
    echo("set to " + as_text(v[0]) + ", " + as_text(v[1]));
  } else {
    // A single number means that there is no second component, so the default that the reset put
    // there is replaced by zero.
    c.viscosity_coefficient_2 = real(0.0);
    c.viscosity_coefficient = read_real(t.value);
    echo("set to " + as_text(c.viscosity_coefficient));
  }
  // The values are handed to the other formulations whatever the count was, as the choice among
  // them may still follow. For 0.5, 0.05 the Prandtl coefficient and non_newtonian_k become 0.5,
  // while non_newtonian_n and the velix value become 0.05. The copies have to come after the
  // branches that read the numbers.
  c.prandtl_viscosity_coefficient = c.viscosity_coefficient;
  c.non_newtonian_k = c.viscosity_coefficient;
  c.non_newtonian_n = c.viscosity_coefficient_2;
  c.velix_viscosity_coefficient_2 = c.viscosity_coefficient_2;
}

void viscosity_approach(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  c.viscosity_approach_given = true;
  // The given flag above keeps a METHOD A chosen by the user apart from one that comes from the
  // defaults.
  c.viscosity_approach_method_b = option_index(t.value, {"METHOD A", "METHOD B"}) == 2;
}

void cell_size(const CommandText& t) {
  const auto d = static_cast<std::size_t>(domain_of_command());
  const real size = read_real(t.value);
  // Kept per domain, so each domain needs its own line to change its size, and a line for one
  // domain leaves the others alone.
  at1(coefficients().cell_size, d) = size;
  echo("set to" + core::edit_f_whole(size, 10, 3) + " meters");
}

void latitude(const CommandText& t) {
  CoefficientSettings& c = coefficients();
  // The sign is kept: a latitude of 30 degrees south is given and stored as -30.
  c.latitude = read_real(t.value);
  echo("set to" + core::edit_f_whole(c.latitude, 10, 3) +
       " degrees relative to the equator (-ve indicates south)");
}

// ---- the rules, in chain order ----------------------------------------------------------------

constexpr CommandRule kStabilityRules[] = {
    {"BED RESISTANCE VALUES", MatchKind::contains, {}, {}, bed_resistance_values, "Bed Resistance Values"},
    {"BED RESISTANCE CELL SIDES", MatchKind::contains, {}, {}, bed_resistance_cell_sides,
     "Bed Resistance Cell Sides"},
    {"BED RESISTANCE DEPTH INTERPOLATION", MatchKind::contains, {}, {}, bed_resistance_depth_interpolation,
     "Bed Resistance Depth Interpolation"},
    {"SHALLOW DEPTH STABILITY LIMITER", MatchKind::contains, {}, {}, shallow_depth_stability_limiter,
     "Shallow Depth Stability Limiter"},
    {"SHALLOW DEPTH STABILITY FACTOR", MatchKind::contains, {}, {}, shallow_depth_stability_factor,
     "Shallow Depth Stability Factor"},
    {"SHALLOW DEPTH STABILITY CUTOFF", MatchKind::contains, {}, {}, shallow_depth_stability_cutoff,
     "Shallow Depth Stability Cutoff"},
    {"SHALLOW DEPTH STABILITY APPROACH", MatchKind::contains, {}, {}, shallow_depth_stability_approach,
     "Shallow Depth Stability Approach"},
    {"NEGATIVE DEPTH APPROACH", MatchKind::contains, {}, {}, negative_depth_approach, "Negative Depth Approach"},
    {"NEGATIVE DEPTH VALUE", MatchKind::contains, {}, {}, negative_depth_value, "Negative Depth Value"},
    {"NEGATIVE DEPTHS IN WATER LEVEL OUTPUT", MatchKind::contains, {}, {}, negative_depths_in_water_level_output,
     "Negative Depths in Water Level Output"},
    {"GA ITERATE", MatchKind::contains, {}, {}, ga_iterate, "GA Iterate"},
    {"GA CONVERGENCE VALUE", MatchKind::contains, {}, {}, ga_convergence_value, "GA Convergence Value"},
    {"GA MAXIMUM ITERATION", MatchKind::contains, {}, {}, ga_maximum_iterations, "GA Maximum Iterations"},
    {"SOIL INITIAL LOSS", MatchKind::contains, {}, {}, soil_initial_loss, "Soil Initial Loss"},
};

// FC is matched as a Read GIS command and not as part of any text, since so short a key would also
// be found in GLOBAL FC Ch FACTOR and take that command from its own row below.
constexpr CommandRule kResistanceRules[] = {
    {"RECALCULATE CHEZY INTERVAL", MatchKind::contains, {}, {}, recalculate_chezy_interval,
     "Recalculate Chezy Interval"},
    {"DEPTH/RIPPLE HEIGHT FACTOR LIMIT", MatchKind::contains, {}, {}, depth_ripple_height_factor_limit,
     "Depth/Ripple Height Factor Limit"},
    {"CHANGE ZERO MATERIAL VALUES TO ONE", MatchKind::contains, {}, {}, change_zero_material_values_to_one,
     "Change Zero Material Values to One"},
    {"FC", MatchKind::read_gis, {}, {}, flow_constriction_layers, "Read GIS FC"},
    {"GLOBAL FC Ch FACTOR", MatchKind::contains, {}, {}, global_fc_ch_factor, "Global FC Ch Factor"},
    {"LAYERED FLC DEFAULT APPROACH", MatchKind::contains, {}, {}, layered_flc_default_approach,
     "Layered FLC Default Approach"},
};

// The two spellings with AND and & need a row each, because neither contains the other. The cell
// depth key does not occur in the cell side command, as SIDE comes between its words, so those two
// rows can stand in either order.
constexpr CommandRule kWettingRules[] = {
    {"WETTING AND DRYING", MatchKind::contains, {}, {}, wetting_and_drying, "Wetting and Drying"},
    {"WETTING & DRYING", MatchKind::contains, {}, {}, wetting_and_drying, "Wetting & Drying"},
    {"CELL WET/DRY DEPTH", MatchKind::contains, {}, {}, cell_wet_dry_depth, "Cell Wet/Dry Depth"},
    {"CELL SIDE WET/DRY DEPTH", MatchKind::contains, {}, {}, cell_side_wet_dry_depth, "Cell Side Wet/Dry Depth"},
    {"SX ZC CHECK", MatchKind::contains, {}, {}, sx_zc_check, "SX ZC Check"},
    {"CELL SIDE CHECK", MatchKind::contains, {}, {}, cell_side_check, "Cell Side Check"},
    {"ZPT RANGE CHECK", MatchKind::contains, {}, {}, zpt_range_check, "ZPT Range Check"},
    {"SX HEAD ADJUSTMENT", MatchKind::contains, {}, {}, sx_head_adjustment, "SX Head Adjustment"},
    {"SX FLOW DISTRIBUTION CUTOFF DEPTH", MatchKind::contains, {}, {}, sx_flow_distribution_cutoff_depth,
     "SX Flow Distribution Cutoff Depth"},
    {"SX HEAD DISTRIBUTION CUTOFF DEPTH", MatchKind::contains, {}, {}, sx_head_distribution_cutoff_depth,
     "SX Head Distribution Cutoff Depth"},
    {"SX STORAGE APPROACH", MatchKind::contains, {}, {}, sx_storage_approach, "SX Storage Approach"},
    {"SX STORAGE FACTOR", MatchKind::contains, {}, {}, sx_storage_factor, "SX Storage Factor"},
    {"SX NODE CELL SELECTION", MatchKind::contains, {}, {}, sx_node_cell_selection, "SX Node Cell Selection"},
    {"HX ADDITIONAL FLC", MatchKind::contains, {}, {}, hx_additional_flc, "HX Additional FLC"},
    {"HX FORCE WEIR EQUATION", MatchKind::contains, {}, {}, hx_force_weir_equation, "HX Force Weir Equation"},
    {"HX ZC CHECK", MatchKind::contains, {}, {}, hx_zc_check, "HX ZC Check"},
};

// FREE OVERFALL FACTOR has to come before FREE OVERFALL. In the reverse order the shorter key
// would take the factor command and refuse its number, as that handler looks for ON or OFF.
constexpr CommandRule kCoefficientRules[] = {
    {"GRID OUTPUT INTERPOLATION", MatchKind::contains, {}, {}, grid_output_interpolation,
     "Grid Output Interpolation"},
    {"FREE OVERFALL FACTOR", MatchKind::contains, {}, {}, free_overfall_factor, "Free Overfall Factor"},
    {"FREE OVERFALL", MatchKind::contains, {}, {}, free_overfall, "Free Overfall"},
    {"SUPERCRITICAL", MatchKind::contains, {}, {}, supercritical, "Supercritical"},
    {"FROUDE CHECK", MatchKind::contains, {}, {}, froude_check, "Froude Check"},
    {"FROUDE DEPTH ADJUSTMENT", MatchKind::contains, {}, {}, froude_depth_adjustment, "Froude Depth Adjustment"},
    {"GLOBAL WEIR FACTOR", MatchKind::contains, {}, {}, global_weir_factor, "Global Weir Factor"},
    {"SHALLOW DEPTH WEIR FACTOR MULTIPLIER", MatchKind::contains, {}, {}, shallow_depth_weir_factor_multiplier,
     "Shallow Depth Weir Factor Multiplier"},
    {"SHALLOW DEPTH WEIR FACTOR CUT OFF DEPTH", MatchKind::contains, {}, {}, shallow_depth_weir_factor_cutoff_depth,
     "Shallow Depth Weir Factor Cut Off Depth"},
    {"VISCOSITY FORMULATION", MatchKind::contains, {}, {}, viscosity_formulation, "Viscosity Formulation"},
    {"VISCOSITY COEFFICIENT", MatchKind::contains, {}, {}, viscosity_coefficient, "Viscosity Coefficients"},
    // The GPU viscosity approach is a solver-extras command further down the chain.
    {"VISCOSITY APPROACH", MatchKind::contains, {}, "GPU VISCOSITY APPROACH", viscosity_approach,
     "Viscosity Approach"},
    {"CELL SIZE", MatchKind::contains, {}, {}, cell_size, "Cell Size"},
    {"LATITUDE", MatchKind::contains, {}, {}, latitude, "Latitude"},
};

}  // namespace

// These four functions are the only way out for the tables, which are local to this unit. The
// spans stay valid for the whole run, as the tables have static storage.
std::span<const CommandRule> stability_rules() { return kStabilityRules; }
std::span<const CommandRule> resistance_rules() { return kResistanceRules; }
std::span<const CommandRule> wetting_rules() { return kWettingRules; }
std::span<const CommandRule> coefficient_rules() { return kCoefficientRules; }

// ---- the command reset ----------------------------------------------------------------------

void reset_hydraulics_commands() {
  HydraulicsSettings& h = control_settings().hydraulics;
  // Puts every member back to its default first, the given flags and the values per domain
  // included. The lines below then change only what depends on the defaults level or the units, so
  // anything set before this point is lost.
  h = HydraulicsSettings{};
  const int lv = level();
  const bool us = first_pass_view().units_us();
  // Lengths below are written in metres and multiplied by this factor, which is 1 in a metric run.
  const real ft = us ? real(kFeetPerMetre) : real(1.0);

  StabilitySettings& s = h.stability;
  // Newer defaults switch on with a greater-than test: this one holds from level 2007, and the two
  // below it from 2008.
  s.cell_sides_interrogate = lv > kPre2007_07;
  s.depth_interpolation_spline_n = lv > kPre2008_08;
  s.shallow_depth_stability_limiter = lv > kPre2008_08;
  // Works on the metric default that the assignment above has just restored, so it has to come
  // after that assignment.
  limiter_to_run_units();
  s.negative_depth_method_b = lv > kPre2010_10;
  // In a US customary run -0.1 becomes about -0.328. It stays below the -0.0001 that the negative
  // depth value command demands.
  s.negative_depth_value = real(-0.1) * ft;
  s.negative_depth_value_3 = real(1.0) * ft;
  s.negative_depths_removed_from_water_level = lv > kPre2012;
  s.ga_convergence_value = real(0.001) * ft;

  ResistanceSettings& r = h.resistance;
  // The test is reversed here: this is behaviour of the older generations, on up to level 2006 and
  // off after it.
  r.change_zero_material_values_to_one = lv <= kPre2007_07;
  // Up to level 2013 the layers are cumulated, and from 2014 on the portion approach is used. The
  // given flag stays clear, so this still counts as a default.
  r.layered_flc_default_approach = lv > kPre2016 ? kFlcPortion : kFlcCumulate;

  WettingSettings& w = h.wetting;
  // "PRE 2012" and the generations before it leave method B off, so their runs take the
  // METHOD A sweeps.
  w.wet_dry_method_b = lv > kPre2012;
  w.cell_side_check_method_b = lv > kPre2007_07;
  w.sx_head_adjustment = lv <= kPre2006_06;
  // The two limits form three bands. Level 2013 has no flow cut-off; levels 2014 to 2016 have a
  // fixed one of 0.005 m with the automatic choice off; from 2017 on the automatic choice is on as
  // well. The head cut-off has no middle band and starts with 2017.
  const bool pre_2016 = lv <= kPre2016;
  const bool pre_2017 = lv <= kPre2017;
  w.sx_flow_distribution_auto = !pre_2017;
  w.sx_flow_distribution_cutoff = !pre_2016;
  w.sx_flow_distribution_cutoff_depth = pre_2016 ? real(0.0) : real(0.005) * ft;
  w.sx_head_distribution_auto = !pre_2017;
  w.sx_head_distribution_cutoff = !pre_2017;
  // The storage settings change together at level 2017. Before it, cell only goes with a factor of
  // 0 and a second value of 0; from then on, the node average goes with 1 and 20. These are not
  // scaled by the length factor.
  w.sx_storage_approach = pre_2017 ? kSxStorageCellOnly : kSxStorageNodeAverage;
  w.sx_storage_factor = pre_2017 ? real(0.0) : real(1.0);
  w.sx_storage_second_value = pre_2017 ? real(0.0) : real(20.0);

  CoefficientSettings& c = h.coefficients;
  // Level 2009 and older give 0.8, and newer levels 0.6.
  c.free_overfall_factor = lv <= kPre2010_10 ? real(0.8) : real(0.6);
  // The constant component is a kinematic viscosity (length squared per second).
  c.viscosity_coefficient_2 = real(0.05) * ft * ft;
  // Copied after the unit conversion, so both hold the same number: 0.05 in a metric run and about
  // 0.538 in a US customary one. viscosity_coefficient keeps the two equal in the same way when
  // the user gives values.
  c.velix_viscosity_coefficient_2 = c.viscosity_coefficient_2;
  c.viscosity_approach_method_b = lv > kPre2008_08;
}

}  // namespace kivran::commands
