/*
 * Turns 1D control-file commands into fields of the shared nr::JoldaOptions object and writes the
 * settled values back as echo text. init_jolda_options sets the defaults for a level and has to
 * come first, since it resets the object; apply_jolda_option then looks a command up in the
 * keyword table and runs the handler of the first row that matches. jolda_option_echo clamps the
 * rate limits and builds groups of lines, which write_echo_groups posts. Handlers and echo share
 * the same numeric codes and flag combinations, so a change to one needs the same change in the
 * other. A value that a handler cannot read ends the run with ERROR 1308.
 */
#include "network_setup/jolda_option_table.h"

#include <algorithm>
#include <functional>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

namespace {

// Feet in a metre by the US survey ratio, 39.37 / 12. The US defaults below are built from it, so
// a different rounding would shift them.
constexpr double kFeet = 3.280833333;

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// One command line as the handlers see it. It holds views and a reference, all owned by the
// caller, so it is valid only during the call and handlers copy the text they keep.
struct Line {
  std::string_view command, value, line;
  const OptionLineContext& context;
};

// Does not return, which lets the callers below leave out a value for the failing path.
[[noreturn]] void bad_value(const Line& l) {
  core::post_message(0, "ERROR 1308 - Reading parameter/option in: \"" + std::string(core::trim(l.line)) + "\"");
  core::gis_exits();
}

// The first of the words that occurs in the value; ERROR 1308 when none does.
std::size_t word(const Line& l, std::initializer_list<std::string_view> words) {
  // The order of the list decides, not the order in the value: when two words occur, the index of
  // the one listed first is returned. Handlers use that index as a code or as an index into a code
  // table, so reordering a word list changes what is stored.
  std::size_t i = 0;
  for (std::string_view w : words) {
    if (has(l.value, w)) return i;
    ++i;
  }
  bad_value(l);
}
bool on_off(const Line& l) { return word(l, {"ON", "OFF"}) == 0; }

// The first n items of the value as numbers; ERROR 1308 when any is missing or not a number.
std::vector<double> numbers(const Line& l, std::size_t n) {
  const std::vector<std::string> items = core::free_form_items(l.value);
  std::vector<double> out(n, 0.0);
  // Too few items is an error, but items beyond the first n are ignored. This test must come
  // before the loop, which indexes items[i] up to n - 1.
  if (items.size() < n) bad_value(l);
  for (std::size_t i = 0; i < n; ++i)
    if (items[i].empty() || !core::text_to_real8(items[i], out[i])) bad_value(l);
  return out;
}
double number(const Line& l) { return numbers(l, 1)[0]; }
double non_negative(const Line& l) { return std::max(number(l), 0.0); }

// A dimension that must be above zero; one that is not ends the run with `not_positive`.
void set_positive(const Line& l, double& value, std::string_view not_positive) {
  value = number(l);
  // The limit is 0.001 rather than zero: 0.0005 ends the run, 0.001 is accepted. The value is
  // already stored by then, which does not matter because the failing path ends the run.
  if (value < 0.001) {
    core::post_message(0, not_positive);
    core::gis_exits();
  }
}

// DEFAULT: on with the default list; OFF: off, the list kept; otherwise on with the list read.
template <std::size_t N>
void zero_coefficients(const Line& l, bool& on, std::array<double, N>& values, const std::array<double, N>& defaults) {
  // DEFAULT and OFF are looked for before numbers are read, since those words would fail the
  // number test. DEFAULT also overwrites a list read from an earlier line.
  if (has(l.value, "DEFAULT")) {
    on = true;
    values = defaults;
  } else if (has(l.value, "OFF")) {
    on = false;
  } else {
    // N comes from the array, so a culvert list needs 5 numbers and a bridge list 4; a shorter one
    // ends the run.
    const std::vector<double> v = numbers(l, N);
    std::copy(v.begin(), v.end(), values.begin());
    on = true;
  }
}

// The flags for C to E build on one another, while A and F have flags of their own. Method D (m =
// 3) sets c and d; F (m = 5) sets c, d, e and f; B (m = 1) sets none. All five are assigned, so
// nothing of an earlier method or of the defaults remains.
void set_culvert_method(nr::JoldaOptions& o, std::size_t m) {  // 0 A .. 5 F
  o.culvert_a = m == 0;
  o.culvert_c = m >= 2;
  o.culvert_d = m >= 3;
  o.culvert_e = m >= 4;
  o.culvert_f = m == 5;
}

// The first distance above 1e-6 is kept and switches the search on. A later one only marks the
// distance as varying: 5 followed by 10 leaves 5 stored, and the echo prints it as the starting
// value. Zero or negative distances change nothing, so they do not switch the search off.
void pit_search_distance(nr::JoldaOptions& o, double d) {
  if (d <= 1e-6) return;
  if (!o.pit_search_on) {
    o.pit_search_distance = d;
    o.pit_search_on = true;
  } else {
    o.pit_search_varies = true;
  }
}

void check_file(const Line& l, nr::JoldaOptions& o) {
  const std::string v = core::str_adjustl_trim(l.value);
  // Only the first four characters are compared, with quotes removed. A path such as OFFICE gives
  // OFFI and is therefore not taken for OFF. The length is limited to v.size() so that a shorter
  // value is cut correctly.
  const std::string first4 = core::str_remove_quotes(v.substr(0, std::min<std::size_t>(4, v.size())));
  if (core::str_equal_nocase(first4, "OFF") || l.context.suppress_check_files) {
    o.check_files_on = false;
    return;
  }
  // A blank value keeps the prefix of an earlier line; the run name is used only when there is
  // still none.
  if (!core::str_is_blank(v)) o.check_prefix = core::path_join(l.context.folder, v);
  if (core::str_is_blank(o.check_prefix)) {
    // This test comes first so that back() below is not called on an empty prefix. A prefix ending
    // in a slash is a folder and gets the run name added: with run name M01, check/ becomes
    // check/M01. Otherwise the last part of the path is itself the start of the file names.
    o.check_prefix = o.run_name;
  } else if (const char c = o.check_prefix.back(); c == '\\' || c == '/') {
    o.check_prefix += o.run_name;
  }
  o.check_files_on = true;
}

void output_data_type(const Line& l, nr::JoldaOptions& o) {
  std::string list = core::str_adjustl_trim(l.value);
  // The list is cut to 80 characters before it is searched, so letters beyond that have no effect.
  if (list.size() > 80) list.resize(80);
  core::console_line("out>> " + std::string(core::trim(l.command)) + "..." + "set to " + list);
  // The position of a letter is its index in result_types: "HQ" sets entries 2 and 3. Entries are
  // only switched on here, so the types of several lines add up with those of the defaults.
  static constexpr std::string_view kLetters = "AEHQSV";
  for (std::size_t i = 0; i < kLetters.size(); ++i)
    if (has(list, kLetters.substr(i, 1))) o.result_types[i] = true;
  // What remains of the command names the output format that the list belongs to. With no format
  // named, the list goes to all three; a later line for one format then replaces just that entry.
  const std::string rest = core::str_replace_all_nocase(l.command, "OUTPUT DATA TYPE", "");
  if (has(rest, "CSV")) {
    o.type_lists[0] = list;
  } else if (has(rest, "JOF")) {
    o.type_lists[1] = list;
  } else if (has(rest, "NC")) {
    o.type_lists[2] = list;
  } else {
    o.type_lists.fill(list);
  }
}

void csv_columns(const Line& l, nr::JoldaOptions& o) {
  if (has(l.value, "UNLIMITED")) {
    o.csv_max_columns = nr::kCsvUnlimitedColumns;
    return;
  }
  const std::vector<std::string> items = core::free_form_items(l.value);
  std::int32_t n = 0;
  if (items.empty() || !core::text_to_int(items[0], n)) bad_value(l);
  core::console_line("set to " + std::string(core::trim(core::int_to_text(n))) + " columns");
  // Zero and negative counts mean no limit, the same as the word UNLIMITED.
  o.csv_max_columns = n <= 0 ? nr::kCsvUnlimitedColumns : n;
}

void manhole_type(const Line& l, nr::JoldaOptions& o) {
  static constexpr std::pair<std::string_view, std::int32_t> kTypes[] = {
      {"R", -1}, {"C", -2}, {"J", -3}, {"CR", -12}, {"CJR", -11}};
  for (const auto& [code, n] : kTypes) {
    // The whole value is compared, because the codes contain one another: a search for R would
    // also find it in CR and CJR. jolda_option_echo holds the same code pairs for the way back, so
    // a new type has to be added in both places.
    if (core::str_equal_nocase(l.value, code)) {
      o.manhole_type = n;
      return;
    }
  }
  bad_value(l);
}

using Handler = std::function<void(const Line&, nr::JoldaOptions&)>;
// One row of the option table. Rows are tried from the top and a match is by containment, so the
// place of a row is part of its meaning.
struct Keyword {
  std::string_view text;  // the keyword, or the first of two
  std::string_view other;  // a second keyword tested with it
  Handler handle;
  // When set, `text` is not compared with the command; matches() looks for READ GIS or READ MI
  // together with WLL instead. `text` still appears in the keyword list.
  bool read_gis_wll = false;
};

// A keyword that contains another must stand above it. "VEL RATE LIMIT MINIMUM" comes before "VEL
// RATE LIMIT", and the APPROACH, SX VELOCITY and SX forms of "STRUCTURE LOSSES" come before the
// plain one; the other way round, the shorter keyword would take their commands. The table is
// built once, on first use, and is not changed afterwards.
const std::vector<Keyword>& table() {
  using O = nr::JoldaOptions;
  static const std::vector<Keyword> kTable = {
      {"START TIME", {}, [](const Line& l, O& o) { o.start_time = number(l); }},
      {"END TIME", {}, [](const Line& l, O& o) { o.end_time = number(l); }},
      {"TIMESTEP", {}, [](const Line& l, O& o) { o.timestep = number(l); }},
      {"START OUTPUT", {}, [](const Line& l, O& o) { o.output_start = number(l); }},
      {"OUTPUT INTERVAL", {},
       [](const Line& l, O& o) { o.output_interval = number(l) / (has(l.command, "(s)") ? 3600.0 : 1.0); }},
      {"OUTPUT TIMES SAME AS 2D", {}, [](const Line& l, O& o) { o.output_times_as_2d = on_off(l); }},
      {"APPLY ALL INVERTS", {}, [](const Line& l, O& o) { o.apply_all_inverts = on_off(l); }},
      {"VEL RATE CREEP FACTOR", {}, [](const Line& l, O& o) { o.vel_creep = number(l); }},
      {"VEL RATE LIMIT MINIMUM", {}, [](const Line& l, O& o) { o.vel_limit_minimum = number(l); }},
      {"VEL RATE LIMIT", {}, [](const Line& l, O& o) { o.vel_limit = number(l); }},
      {"HEAD RATE CREEP FACTOR", {}, [](const Line& l, O& o) { o.head_creep = number(l); }},
      {"HEAD RATE LIMIT MINIMUM", {}, [](const Line& l, O& o) { o.head_limit_minimum = number(l); }},
      {"HEAD RATE LIMIT", {},
       [](const Line& l, O& o) {
         // ON replaces an earlier number with 0.1, OFF clears the switch but keeps the number, and
         // a number both sets the limit and switches it on.
         if (has(l.value, "ON")) {
           o.head_limit_on = true;
           o.head_limit = 0.1;
         } else if (has(l.value, "OFF")) {
           o.head_limit_on = false;
         } else {
           o.head_limit = number(l);
           o.head_limit_on = true;
         }
       }},
      {"PIT CHANNEL OFFSET", {}, [](const Line& l, O& o) { o.pit_channel_offset = number(l); }},
      {"PIT DEFAULT 2D CONNECTION", {},
       [](const Line& l, O& o) {
         // Leading blanks go first so that they do not use up the four characters kept; trailing
         // ones go after the cut. "  SXL  " is cut to "SXL " and stored as "SXL".
         std::string v = std::string(core::trim_left(l.value));
         if (v.size() > 4) v.resize(4);
         o.pit_default_connection = std::string(core::trim_right(v));
       }},
      {"PIT DEFAULT ROAD CROSSFALL", {}, [](const Line& l, O& o) { o.pit_road_crossfall = non_negative(l); }},
      {"PIT DEFAULT EXTRAPOLATE Q CURVE", {}, [](const Line& l, O& o) { o.pit_extrapolate_q = on_off(l); }},
      {"PIT NO 1D CONNECTION", {},
       [](const Line& l, O& o) { o.pit_virtual_pipe = word(l, {"ERROR", "VIRTUAL PIPE"}) == 1; }},
      {"PIT SEARCH DISTANCE", {}, [](const Line& l, O& o) { pit_search_distance(o, number(l)); }},
      {"MINIMUM NA", {},
       [](const Line& l, O& o) {
         // One row serves three settings, told apart by the rest of the command. PIT is tested
         // first, so a command with both PIT and (%) sets the pit value.
         if (has(l.command, "PIT")) {
           o.minimum_na_pit = number(l);
         } else if (has(l.command, "(%)")) {
           o.minimum_na_percent = number(l);
         } else {
           o.minimum_na = number(l);
         }
       }},
      {"MINIMUM CHANNEL STORAGE LENGTH", {}, [](const Line& l, O& o) { o.minimum_storage_length = number(l); }},
      {"MINIMUM CHANNEL CONVEYANCE LENGTH", {},
       [](const Line& l, O& o) { o.minimum_conveyance_length = number(l); }},
      {"STORAGE ABOVE STRUCTURE OBVERT", {},
       [](const Line& l, O& o) {
         // The channel-width choice stores -1.0 as a marker, as init_jolda_options does for early
         // levels. Any other value has to be a number and clears the choice.
         if (has(l.value, "CHANNEL WIDTH")) {
           o.obvert_channel_width = true;
           o.obvert_percent = false;
           o.obvert_value = -1.0;
           return;
         }
         o.obvert_channel_width = false;
         const double v = non_negative(l);
         o.obvert_percent = has(l.command, "(%)");
         // A percentage is stored as a fraction: 5 becomes 0.05, and the echo multiplies by 100
         // again.
         o.obvert_value = o.obvert_percent ? v / 100.0 : v;
       }},
      {"TAPER CLOSED NA TABLE", {}, [](const Line& l, O& o) { o.taper_closed_na = on_off(l); }},
      {"CREATE NODE", {}, [](const Line& l, O& o) { o.create_nodes = on_off(l); }},
      {"MANHOLE DEFAULT LOSS APPROACH", {},
       [](const Line& l, O& o) {
         // Two spellings share code 2, so the five words give four codes: MELBOURNE WATER is word
         // 4 and code 3. The codes index the kLoss names in the echo.
         static constexpr std::int32_t kCodes[] = {0, 1, 2, 2, 3};
         o.manhole_loss_approach = kCodes[word(l, {"NONE", "FIXED", "ENGELUND", "ENGELHUND", "MELBOURNE WATER"})];
       }},
      {"MANHOLE DEFAULT TYPE", {}, manhole_type},
      {"MANHOLE DEFAULT SIDE CLEARANCE", {},
       [](const Line& l, O& o) {
         set_positive(l, o.manhole_side_clearance,
                      "ERROR 1285 - Manhole Default Side Clearance must be greater than 0.0.");
       }},
      {"MANHOLE MINIMUM DIMENSION", {},
       [](const Line& l, O& o) {
         set_positive(l, o.manhole_minimum_dimension, "ERROR 1287 - Manhole Minimum Dimension must be greater than 0.0.");
       }},
      {"MANHOLE K MAXIMUM BEND/DROP", {}, [](const Line& l, O& o) { o.manhole_k_bend_drop = non_negative(l); }},
      {"MANHOLES AT ALL CULVERT JUNCTIONS", {},
       [](const Line& l, O& o) { o.manholes_all_junctions = o.manholes_in_use = on_off(l); }},
      {"MANHOLE DEFAULT R EXIT COEFFICIENT", {},
       [](const Line& l, O& o) {
         // A negative coefficient becomes 0. One above 1 is kept as given and only draws a
         // warning; the C exit coefficient below is treated the same way.
         o.manhole_r_exit = non_negative(l);
         if (o.manhole_r_exit > 1.0)
           core::post_message(0, "WARNING 1381 - Manhole Default R Exit Coefficient is greater than 1.");
       }},
      {"MANHOLE DEFAULT C EXIT COEFFICIENT", {},
       [](const Line& l, O& o) {
         o.manhole_c_exit = non_negative(l);
         if (o.manhole_c_exit > 1.0)
           core::post_message(0, "WARNING 1381 - Manhole Default C Exit Coefficient is greater than 1.");
       }},
      {"Manhole K Maximum Outlet Pipe Entrance", {},
       [](const Line& l, O& o) { o.manhole_k_outlet_entrance = non_negative(l); }},
      {"MANHOLE APPROACH", {},
       [](const Line& l, O& o) {
         // Method C sets both flags and B only the first, so code that tells them apart has to
         // test manhole_c before manhole_b.
         const std::size_t m = word(l, {"METHOD A", "METHOD B", "METHOD C"});
         o.manhole_b = m >= 1;
         o.manhole_c = m == 2;
       }},
      {"STRUCTURE ROUTINE", {}, [](const Line& l, O& o) { o.routines_2013 = word(l, {"2013", "ORIGINAL"}) == 0; }},
      {"VELTRY_UL", {}, [](const Line& l, O& o) { o.veltry_ul = on_off(l); }},
      {"M CHANNEL APPROACH", {}, [](const Line& l, O& o) { o.m_channel_b = word(l, {"METHOD A", "METHOD B"}) == 1; }},
      {"CULVERT FLOW", {},
       [](const Line& l, O& o) {
         set_culvert_method(o, word(l, {"METHOD A", "METHOD B", "METHOD C", "METHOD D", "METHOD E", "METHOD F"}));
       }},
      {"ZERO CULVERT COEFFICIENT", "CULVERT ZERO COEFFICIENT",
       [](const Line& l, O& o) { zero_coefficients(l, o.culvert_zero_on, o.culvert_zero, {1.0, 0.6, 0.9, 0.5, 1.0}); }},
      {"CULVERT CRITICAL H/D", {},
       [](const Line& l, O& o) {
         auto& hd = o.culvert_critical_hd;
         if (has(l.value, "OFF")) {
           hd.fill(99999.0);
         } else {
           // One number fills all three entries and three numbers fill them in order. Any other
           // count, two for example, ends the run.
           const int n = core::count_numbers_in_text(l.value);
           if (n == 1) {
             hd.fill(number(l));
           } else if (n == 3) {
             const std::vector<double> v = numbers(l, 3);
             std::copy(v.begin(), v.end(), hd.begin());
           } else {
             bad_value(l);
           }
         }
         // Lower bounds, applied whichever way the entries were filled: a single 1.1 ends up as
         // 1.2, 1.1, 1.1. The large OFF value is not affected.
         hd[0] = std::max(hd[0], 1.2);
         hd[1] = std::max(hd[1], 1.0);
         hd[2] = std::max(hd[2], 1.0);
       }},
      {"CULVERT ADD DYNAMIC HEAD", {}, [](const Line& l, O& o) { o.culvert_dynamic_head = on_off(l); }},
      {"BRIDGE FLOW", {}, [](const Line& l, O& o) { o.bridge_b = word(l, {"METHOD A", "METHOD B"}) == 1; }},
      {"BRIDGE PRESSURE FLOW", {},
       [](const Line& l, O& o) {
         o.bridge_pressure_b = word(l, {"METHOD A", "METHOD B"}) == 1;
         // The enforce option counts only together with Method B; with Method A it is cleared even
         // if the words are present.
         o.bridge_enforce_hbw = o.bridge_pressure_b && has(l.value, "ENFORCE HBW");
       }},
      {"BRIDGE ZERO COEFFICIENT", {},
       [](const Line& l, O& o) { zero_coefficients(l, o.bridge_zero_on, o.bridge_zero, {0.8, 0.5, 0.5, 1.0}); }},
      {"WEIR FLOW", {},
       [](const Line& l, O& o) {
         const std::size_t m = word(l, {"METHOD A", "METHOD B", "METHOD C"});
         // Unlike the manhole flags, these exclude each other: C sets weir_c alone, and A leaves
         // both clear.
         o.weir_b = m == 1;
         o.weir_c = m == 2;
       }},
      {"STRUCTURE FLOW LEVEL", {},
       [](const Line& l, O& o) { o.structure_energy_level = word(l, {"ENERGY", "WATER"}) == 0; }},
      {"STRUCTURE LOSSES APPROACH", {},
       [](const Line& l, O& o) { o.losses_approach_a = word(l, {"METHOD A", "METHOD B"}) == 0; }},
      {"STRUCTURE LOSSES SX VELOCITY", {},
       [](const Line& l, O& o) { o.sx_velocity_code = word(l, {"AVERAGE", "MAX"}) == 0 ? 1 : 2; }},
      {"STRUCTURE LOSSES SX", {},
       [](const Line& l, O& o) {
         // Code 0 is FIX, 1 is ADJUST and 2 is ADJUST with SKEW in the value. The echo uses the
         // code as an index into its three texts.
         if (word(l, {"ADJUST", "FIX"}) == 0) {
           o.sx_losses_code = has(l.value, "SKEW") ? 2 : 1;
         } else {
           o.sx_losses_code = 0;
         }
       }},
      {"ZERO SKEW ANGLE", {}, [](const Line& l, O& o) { o.zero_skew_angle = number(l); }},
      {"STRUCTURE LOSSES", {},
       [](const Line& l, O& o) {
         o.losses_adjust = word(l, {"ADJUST", "FIX"}) == 0;
         // ADJUST includes the BG tables unless the value excepts them; with FIX both flags are
         // off.
         o.losses_adjust_bg = o.losses_adjust && !has(l.value, "EXCEPT BG TABLE");
       }},
      {"HEAD CALCULATION", {},
       [](const Line& l, O& o) { o.head_calculation_b = word(l, {"METHOD A", "METHOD B"}) == 1; }},
      {"FLOW CALCULATION", {},
       [](const Line& l, O& o) { o.flow_calculation_a = word(l, {"METHOD A", "METHOD B"}) == 0; }},
      {"FLOW AREA", {}, [](const Line& l, O& o) { o.effective_flow_area = word(l, {"EFFECTIVE", "TOTAL"}) == 0; }},
      {"CONVEYANCE CALCULATION", {},
       [](const Line& l, O& o) { o.all_parallel = word(l, {"ALL PARALLEL", "CHANGE IN RESISTANCE"}) == 0; }},
      {"INTERPOLATE CROSS-SECTION", {}, [](const Line& l, O& o) { o.interpolate_xs = on_off(l); }},
      {"INTERPOLATE CULVERT INVERT", {}, [](const Line& l, O& o) { o.interpolate_culvert_inverts = on_off(l); }},
      {"MOMENTUM EQUATION", {},
       [](const Line& l, O& o) {
         // Called only for its check: a value without this text ends the run. No row of the table
         // switches current_momentum back on.
         word(l, {"PRE 2003-08-AD"});
         o.current_momentum = false;
       }},
      {"FROUDE CHECK", {}, [](const Line& l, O& o) { o.froude_check = non_negative(l); }},
      {"FROUDE DEPTH ADJUSTMENT", {}, [](const Line& l, O& o) { o.froude_depth_adjustment = on_off(l); }},
      {"S CHANNEL APPROACH", {},
       [](const Line& l, O& o) {
         // All three flags are assigned so that exactly one is true and the default set for the
         // level does not remain beside the choice.
         const std::size_t m = word(l, {"PRE 2004-06-AA", "METHOD A", "METHOD B"});
         o.s_channel_pre2004 = m == 0;
         o.s_channel_a = m == 1;
         o.s_channel_b = m == 2;
       }},
      {"OUTPUT FOLDER", {},
       [](const Line& l, O& o) {
         // The base ends in the run name, not in the folder, so that output files only add their
         // ending: folder results and run M01 give results/M01, from which the mass-balance file
         // becomes results/M01_MB1D.csv.
         o.output_base = core::path_join(l.context.folder, core::str_adjustl_trim(l.value)) + "/" + o.run_name;
       }},
      {"OUTPUT DATA TYPE", {}, output_data_type},
      {"WRITE MI CHECK FILE", "WRITE CHECK FILE", check_file},
      {"CSV FORMAT", {}, [](const Line& l, O& o) { o.csv_horizontal = word(l, {"HORIZONTAL", "VERTICAL"}) == 0; }},
      {"WRITE CSV ONLINE", {}, [](const Line& l, O& o) { o.csv_online = on_off(l); }},
      {"CSV TIME", {},
       [](const Line& l, O& o) {
         // The codes do not follow the word order: MINUTE is word 2 but code 3, and SECOND is word
         // 3 but code 2.
         static constexpr std::int32_t kCodes[] = {0, 1, 3, 2};
         o.csv_time_code = kCodes[word(l, {"DAY", "HOUR", "MINUTE", "SECOND"})];
       }},
      {"CSV MAXIMUM NUMBER COLUMN", {}, csv_columns},
      {"ORDER OUTPUT", {}, [](const Line& l, O& o) { o.order_output = on_off(l); }},
      {"DEPTH LIMIT FACTOR", {}, [](const Line& l, O& o) { o.depth_limit_factor = std::max(number(l), 0.01); }},
      {"MASS BALANCE TEST LIMIT", {}, [](const Line& l, O& o) { o.mass_balance_test_limit = non_negative(l); }},
      {"WLL", {}, [](const Line&, O& o) { o.wll_layers = true; }, true},
      {"WLL APPROACH", {}, [](const Line& l, O& o) { o.wll_method_a = word(l, {"METHOD A", "METHOD B"}) == 0; }},
      {"WLL AUTOMATIC", {},
       [](const Line& l, O& o) {
         o.wll_auto_culverts = word(l, {"CULVERT", "OFF"}) == 0;
         // CULVERT also switches the layers on. OFF leaves wll_layers alone, because a line that
         // reads a WLL layer may have set it.
         if (o.wll_auto_culverts) o.wll_layers = true;
       }},
      {"WLL NO WEIR", {}, [](const Line& l, O& o) { o.wll_no_weirs = on_off(l); }},
      {"WLL ADDITIONAL POINT", {},
       [](const Line& l, O& o) {
         const std::vector<std::string> items = core::free_form_items(l.value);
         std::int32_t n = 0;
         if (items.empty() || !core::text_to_int(items[0], n)) bad_value(l);
         // Only stored here. set_wll_points turns it into the point count after the pass, or
         // clears it under Method B, so the order of this line and the approach line does not
         // matter.
         o.wll_additional_points = n;
       }},
      {"WLL ADJUST XS WIDTH", {}, [](const Line& l, O& o) { o.wll_adjust_xs_width = on_off(l); }},
      {"WLLP INTERPOLATE BED", {}, [](const Line& l, O& o) { o.wllp_interpolate_bed = on_off(l); }},
      {"WLL VERTICAL OFFSET", {}, [](const Line& l, O& o) { o.wll_vertical_offset = number(l); }},
      {"JOF CHANNEL/NODE FORMAT", {}, [](const Line& l, O& o) { o.jof_full_format = word(l, {"FULL", "COMPACT"}) == 0; }},
  };
  return kTable;
}

// Containment without regard to case lets longer commands through: "Interpolate Cross-Sections"
// matches "INTERPOLATE CROSS-SECTION". The special row returns at once, so a command like "WLL
// Approach" is not caught by its bare WLL text.
bool matches(const Keyword& k, std::string_view command) {
  if (k.read_gis_wll) return (has(command, "READ GIS") || has(command, "READ MI")) && has(command, "WLL");
  return has(command, k.text) || (!k.other.empty() && has(command, k.other));
}

}  // namespace

// Lists the first keyword of each row in table order; second keywords are left out. The views
// refer to string literals in the table, so they stay valid for the whole run.
const std::vector<std::string_view>& jolda_option_keywords() {
  static const std::vector<std::string_view> kWords = [] {
    std::vector<std::string_view> w;
    for (const Keyword& k : table()) w.push_back(k.text);
    return w;
  }();
  return kWords;
}

void init_jolda_options(const nr::DefaultsLevel& lv) {
  nr::JoldaOptions& o = nr::jolda_options();
  // Resetting first means that only fields differing by level or unit need setting below. It also
  // wipes everything read so far, so this has to run before the option pass.
  o.reset();
  o.level = lv;
  const bool us = lv.us_units;
  o.length_unit = us ? "ft" : "m";
  o.apply_all_inverts = !lv.pre_2006_06();
  // The metric defaults expressed in feet; the rate limit, for example, becomes 0.1 * 3.280833333
  // = 0.3280833333. The minimum areas equal kFeet squared, since an area takes the factor twice.
  // Values given in the control file are not converted, so they are taken in the units of the
  // model.
  if (us) {
    o.vel_limit_minimum = 0.0001 * kFeet;
    o.vel_limit = 0.1 * kFeet;
    o.head_limit_minimum = 0.001 * kFeet;
    o.head_limit = 0.1 * kFeet;
    o.minimum_na_pit = o.minimum_na = 10.76386736;
    o.pit_channel_offset = 10.0 * kFeet;
    o.manhole_side_clearance = 0.9842499999;
    o.manhole_minimum_dimension = 3.44487499965;
    o.wll_vertical_offset = 10.0 * kFeet;
  }
  // The same three fields that STORAGE ABOVE STRUCTURE OBVERT == CHANNEL WIDTH sets, with -1.0 as
  // the marker.
  if (lv.pre_2006_06()) {
    o.obvert_channel_width = true;
    o.obvert_percent = false;
    o.obvert_value = -1.0;
  }
  o.taper_closed_na = !lv.pre_2006_06();
  o.m_channel_b = !lv.pre_2012();
  o.flow_calculation_a = lv.pre_2006_06();
  o.all_parallel = !lv.pre_2006_06();
  o.interpolate_xs = o.interpolate_culvert_inverts = !lv.pre_2008_08();
  // The two tests are opposites, so exactly one of Method A and Method B is the default.
  o.s_channel_b = !lv.pre_2010_10();
  o.s_channel_a = lv.pre_2010_10();
  o.depth_limit_factor = lv.pre_2006_06() ? 1.0 : 10.0;
  o.legacy_primary_matching = lv.pre(2016);

  o.routines_2013 = !lv.pre(2013);
  // These follow the cumulative pattern of set_culvert_method. A level that is pre_2008_08 but not
  // pre_2007_07 or pre_2006_06 sets c and d but not e, which is Method D.
  o.culvert_c = !lv.pre_2006_06();
  o.culvert_d = !lv.pre_2007_07();
  o.culvert_e = !lv.pre_2008_08();
  if (lv.pre_2007_07()) o.culvert_critical_hd.fill(1.5);
  // On only for a band of levels: those that are pre_2007_07 without being pre_2006_06. Both older
  // and newer levels leave it off.
  o.culvert_dynamic_head = lv.pre_2007_07() && !lv.pre_2006_06();
  o.bridge_b = !lv.pre_2006_06();
  o.bridge_zero_on = !lv.pre(2016);
  // Method C; A with PRE 2016, B with PRE 2013, A again with PRE 2008-08.
  o.weir_c = !lv.pre(2016);
  o.weir_b = lv.pre(2013) && !lv.pre_2008_08();
  o.structure_energy_level = !lv.pre(2013);
  o.losses_approach_a = lv.pre_2010_10();
  o.losses_adjust = !lv.pre_2006_06();
  // Also a band: BG tables are adjusted by default only when the level is pre_2010_10 but not
  // pre_2006_06. Newer levels adjust losses except for BG tables, and older ones adjust neither.
  o.losses_adjust_bg = lv.pre_2010_10() && !lv.pre_2006_06();

  // The same codes as in the MANHOLE DEFAULT LOSS APPROACH row: 0 is NONE and 2 is ENGELUND.
  o.manhole_loss_approach = lv.pre_2010_10() ? 0 : 2;
  o.manholes_all_junctions = o.manholes_in_use = !lv.pre_2010_10();
  // Both flags together mean Method C; with neither set the approach is Method A.
  o.manhole_b = o.manhole_c = !lv.pre_2012();

  // Entry 4 is the letter S in the list used by output_data_type.
  o.result_types[4] = !lv.pre(2016);
  o.wll_method_a = lv.pre_2006_06();
  o.wllp_interpolate_bed = !lv.pre_2007_07();
}

// Returns true once a row has handled the command and false when none matches, so the caller can
// tell an unknown command. The search stops at the first match, and a bad value does not return at
// all.
bool apply_jolda_option(std::string_view command, std::string_view value, std::string_view line,
                        const OptionLineContext& context) {
  const Line l{command, value, line, context};
  for (const Keyword& k : table()) {
    if (!matches(k, command)) continue;
    k.handle(l, nr::jolda_options());
    return true;
  }
  return false;
}

void clamp_rate_limits() {
  nr::JoldaOptions& o = nr::jolda_options();
  auto clamp = [](double& limit, double& minimum, double& creep) {
    limit = std::max(limit, 0.0);
    // Relies on the limit having been clamped just above: a limit of -1 is 0 by now, and the
    // minimum follows it to 0 instead of going negative.
    minimum = std::min(limit, std::max(minimum, 0.0));
    creep = std::max(creep, 1.0);
  };
  clamp(o.vel_limit, o.vel_limit_minimum, o.vel_creep);
  clamp(o.head_limit, o.head_limit_minimum, o.head_creep);
}

namespace {

// Converts to the program's `real` type before formatting, so the text has the precision of that
// type and not always that of the stored double.
std::string r(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
using core::trimmed;
std::string on(bool b) { return b ? "ON" : "OFF"; }
std::string method(bool b_on) { return b_on ? "Method B" : "Method A"; }
std::string join(const double* v, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + r(v[i]);
  return s;
}

}  // namespace

// Builds the text without posting the groups, but it is more than a read: it clamps the rate
// limits first so that the echo shows the values in force, and it can end the run over the WLL
// approach. Call it after the pass. The groups hold at most three lines, which is what
// write_echo_groups can post.
std::vector<EchoGroup> jolda_option_echo(int output_zone_count) {
  clamp_rate_limits();
  const nr::JoldaOptions& o = nr::jolda_options();
  const std::string unit = std::string(core::trim(o.length_unit));
  std::vector<EchoGroup> g;
  auto add = [&g](int blank, std::vector<std::string> lines) { g.push_back({blank, std::move(lines)}); };

  // The interval is stored in hours and shown in seconds, so 0.25 prints as 900.
  add(1, {"Start Output == " + r(o.output_start), "Output Interval (s) == " + r(o.output_interval * 3600.0),
          "Output Times Same as 2D == " + on(o.output_times_as_2d)});
  add(1, {"Apply All Inverts == " + on(o.apply_all_inverts)});
  add(1, {"Create Nodes == " + on(o.create_nodes)});
  {
    std::vector<std::string> l{std::string("Flow Area == ") + (o.effective_flow_area ? "Effective" : "Total")};
    if (!o.current_momentum) l.push_back("Momentum Equation == PRE 2003-08-AD");
    add(1, l);
  }
  add(1, {std::string("Conveyance Calculation == ") + (o.all_parallel ? "ALL PARALLEL" : "CHANGE IN RESISTANCE"),
          "Interpolate Cross-Sections == " + on(o.interpolate_xs),
          "Interpolate Culvert Inverts == " + on(o.interpolate_culvert_inverts)});
  add(1, {std::string("S Channel Approach == ") +
          (o.s_channel_pre2004 ? "PRE 2004-06-AA" : o.s_channel_a ? "METHOD A" : "METHOD B")});
  add(1, {"Depth Limit Factor == " + r(o.depth_limit_factor)});
  add(1, {"Froude Check == " + r(o.froude_check), "Froude Depth Adjustment == " + on(o.froude_depth_adjustment)});
  {
    const std::string head = "Pit Search Distance (" + unit + ") == ";
    // Three forms: not enabled, varying with the first distance read, or one fixed distance.
    std::string search = !o.pit_search_on ? head + " ! Pit search feature not enabled."
                         : o.pit_search_varies
                             ? head + "<Varies>  ! Starting value is " + trimmed(core::real_to_text_precise(o.pit_search_distance))
                             : head + trimmed(core::real_to_text_precise(o.pit_search_distance));
    add(1, {"Pit Channel Offset (" + unit + ") == " + trimmed(core::real_to_text_decimals_2(o.pit_channel_offset, 1)), search,
            "Pit Default 2D Connection == " + std::string(core::trim(o.pit_default_connection))});
  }
  add(0, {std::string("Pit No 1D Connection == ") + (o.pit_virtual_pipe ? "VIRTUAL PIPE" : "ERROR")});
  add(0, {"Pit Default Road Crossfall == " + r(o.pit_road_crossfall) + "  ! Horizontal/Vertical"});
  add(0, {"Pit Default Extrapolate Q Curve == " + on(o.pit_extrapolate_q)});
  add(1, {"Manholes at All Culvert Junctions == " + on(o.manholes_all_junctions)});
  if (o.manholes_in_use) {
    static constexpr std::pair<std::int32_t, std::string_view> kTypes[] = {
        {-1, "R"}, {-2, "C"}, {-3, "J"}, {-11, "CJR"}, {-12, "CR"}};
    std::string type;
    // Turns the code back into its letters, the reverse of manhole_type. A code not in the list
    // leaves the text empty.
    for (const auto& [n, t] : kTypes)
      if (n == o.manhole_type) type = t;
    static constexpr std::string_view kLoss[] = {"NONE", "FIXED", "ENGELUND", "MELBOURNE WATER"};
    // The mask keeps the index within the four names whatever the code holds.
    add(0, {"Manhole Default Type == " + type + "  ! [ C | R | J | {CJR} | CR ]",
            "Manhole Default Loss Approach == " + std::string(kLoss[o.manhole_loss_approach & 3]) +
                "  ! [ NONE | FIXED | {ENGELUND} ]"});
    add(0, {"Manhole Default Side Clearance (" + unit + ") == " + trimmed(core::real_to_text_decimals_2(o.manhole_side_clearance, 2)),
            "Manhole Minimum Dimension (" + unit + ") == " + trimmed(core::real_to_text_decimals_2(o.manhole_minimum_dimension, 2))});
    add(0, {"Manhole Default C Exit Coefficient == " + trimmed(core::real_to_text_decimals_2(o.manhole_c_exit, 2)),
            "Manhole Default R Exit Coefficient == " + trimmed(core::real_to_text_decimals_2(o.manhole_r_exit, 2)),
            "Manhole K Maximum Bend/Drop == " + trimmed(core::real_to_text_decimals_2(o.manhole_k_bend_drop, 2))});
    // C is tested first because Method C sets manhole_b as well.
    if (o.manhole_c) {
      add(0, {"Manhole Approach == Method C"});
    } else if (o.manhole_b) {
      add(0, {"Manhole Approach == Method B"});
    }
  } else {
    add(0, {"! Manhole Default Loss Approach == n/a  ! No manholes specified  [ NONE | FIXED | {ENGELUND} ]"});
  }
  if (o.veltry_ul) add(1, {"VELTRY_UL == ON"});
  {
    // The order undoes the cumulative flags. Method F also sets c, d and e, so F is tested before
    // E, E before D and D before C; with no flag set the letter is B.
    const char letter = o.culvert_a ? 'A' : o.culvert_f ? 'F' : o.culvert_e ? 'E' : o.culvert_d ? 'D'
                                       : o.culvert_c ? 'C' : 'B';
    add(1, {std::string("Culvert Flow == Method ") + letter,
            "Culvert Critical H/D == " + join(o.culvert_critical_hd.data(), 3),
            "Culvert Add Dynamic Head == " + on(o.culvert_dynamic_head)});
  }
  add(1, {"Bridge Flow == " + method(o.bridge_b),
          std::string("Bridge Pressure Flow == ") +
              (!o.bridge_pressure_b ? "Method A" : o.bridge_enforce_hbw ? "Method B Enforce HBW" : "Method B")});
  add(0, {std::string("Weir Flow == ") + (o.weir_c ? "Method C" : o.weir_b ? "Method B" : "Method A"),
          std::string("Structure Flow Level == ") + (o.structure_energy_level ? "ENERGY" : "WATER")});
  add(1, {"M Channel Approach == " + method(o.m_channel_b)});
  add(1, {std::string("Structure Routines == ") + (o.routines_2013 ? "2013" : "ORIGINAL")});
  {
    std::string losses =
        !o.losses_adjust ? "Structure Losses == FIX  ! Default: No adjustment of culvert and B bridge losses.  BB "
                           "bridges are always adjusted."
        : o.losses_adjust_bg
            ? "Structure Losses == ADJUST ! (includes BG TABLES) ! All culverts and B bridges adjusted.  BB bridges "
              "are always adjusted."
            : "Structure Losses == ADJUST EXCEPT BG TABLES  ! Culverts and B bridges without BG tables adjusted.  BB "
              "bridges are always adjusted.";
    add(1, {losses, std::string("Structure Losses Approach == ") + (o.losses_approach_a ? "METHOD A" : "METHOD B"),
            "Culvert Zero Coefficients == " + (o.culvert_zero_on ? join(o.culvert_zero.data(), 5) : "OFF")});
  }
  {
    static constexpr std::string_view kSx[] = {
        "Structure Losses SX == FIX  ! Default: No adjustment of structure losses at SX links.",
        "Structure Losses SX == ADJUST  ! Adjust structure losses at SX links based on SX approach flow.",
        "Structure Losses SX == ADJUST APPLY SKEW ! Adjust structure losses at SX links based on SX approach flow "
        "and skew angle."};
    // The code is limited to 0 .. 2 to stay within the three texts.
    std::vector<std::string> l{std::string(kSx[std::clamp(o.sx_losses_code, 0, 2)])};
    if (o.sx_losses_code == 2) l.push_back("Zero Skew Angle == " + r(o.zero_skew_angle));
    add(1, l);
    if (o.sx_losses_code >= 1)
      add(0, {std::string("Structure Losses SX Velocity == ") + (o.sx_velocity_code == 2 ? "MAX" : "AVERAGE")});
  }
  add(0, {"Bridge Zero Coefficients == " + (o.bridge_zero_on ? join(o.bridge_zero.data(), 4) : "OFF")});
  add(1, {"Head Calculation == " + method(o.head_calculation_b),
          std::string("Flow Calculation == ") + (o.flow_calculation_a ? "Method A" : "Method B")});
  add(1, {"Output Folder == " + core::path_folder(o.output_base),
          o.check_files_on ? "Write Check Files == " + o.check_prefix : "Write Check Files == OFF"});
  add(1, {std::string("CSV Format == ") + (o.csv_horizontal ? "Horizontal" : "Vertical"),
          "Write CSV Online == " + on(o.csv_online), "Order Output == " + on(o.order_output)});
  add(1, {std::string("JOF Channel/Node Format == ") + (o.jof_full_format ? "FULL" : "COMPACT")});
  // Checked here because the approach is final only after the whole pass. The run ends before any
  // group is posted, since the groups are returned only at the end.
  if (o.wll_method_a && output_zone_count > 0) {
    core::post_message(1, "ERROR 1130 - WLL Approach == METHOD A cannot be used with Map Output Zones.");
    core::gis_exits();
  }
  // The approaches have their own settings: additional points and width adjustment are shown for
  // Method A, the automatic and no-weir choices for Method B.
  if (o.wll_method_a) {
    add(0, {"WLL Approach == Method A", "WLL Additional Points == " + std::string(core::trim(core::int_to_text(o.wll_additional_points))),
            "WLL Adjust XS Width == " + on(o.wll_adjust_xs_width)});
    add(0, {"!WLLP Interpolate Bed == ON | OFF", "WLL Vertical Offset == " + r(o.wll_vertical_offset)});
  } else {
    add(0, {"WLL Approach == Method B", std::string("WLL Automatic == ") + (o.wll_auto_culverts ? "CULVERTS" : "OFF"),
            "WLL No Weirs == " + on(o.wll_no_weirs)});
    add(0, {"WLLP Interpolate Bed == " + on(o.wllp_interpolate_bed), "WLL Vertical Offset == " + r(o.wll_vertical_offset)});
  }
  add(1, {"Vel Rate Limit == " + r(o.vel_limit), "Vel Rate Limit Minimum == " + r(o.vel_limit_minimum),
          "Vel Rate Creep Factor == " + r(o.vel_creep)});
  if (o.head_limit_on) {
    add(1, {"Head Rate Limit == " + r(o.head_limit), "Head Rate Limit Minimum == " + r(o.head_limit_minimum),
            "Head Rate Creep Factor == " + r(o.head_creep)});
  } else {
    add(1, {"Head Rate Limit == OFF"});
  }
  add(1, {"Minimum NA == " + r(o.minimum_na), "Minimum NA (%) == " + r(o.minimum_na_percent),
          "Minimum NA PIT == " + r(o.minimum_na_pit)});
  add(1, {"Minimum Channel Conveyance Length == " + r(o.minimum_conveyance_length),
          "Minimum Channel Storage Length == " + r(o.minimum_storage_length)});
  // The width choice is tested first, so its -1.0 marker is not printed as a value. A stored
  // fraction of 0.05 prints as 5 under the (%) form.
  add(0, {o.obvert_channel_width ? std::string("Storage Above Structure Obvert == CHANNEL WIDTH")
          : o.obvert_percent     ? "Storage Above Structure Obvert (%) == " + r(o.obvert_value * 100.0)
                                 : "Storage Above Structure Obvert == " + r(o.obvert_value) + "  ! m2",
          "Taper Closed NA Table == " + on(o.taper_closed_na)});
  return g;
}

void write_echo_groups(const std::vector<EchoGroup>& groups) {
  for (const EchoGroup& e : groups) {
    // Gives an empty text for a line the group does not have, because three are always passed.
    // Lines beyond the third would not be posted, so a longer group has to be split when it is
    // built.
    const auto at = [&e](std::size_t i) { return i < e.lines.size() ? std::string_view(e.lines[i]) : std::string_view(); };
    core::post_message(e.n_blank, at(0), at(1), at(2));
  }
}

}  // namespace kivran::network_setup
