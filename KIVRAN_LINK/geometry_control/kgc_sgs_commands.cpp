// Sub-grid sampling parameters of the working domain and sub-grid Zpts cached by an
// earlier run.

#include <string>
#include <vector>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_commands.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"

namespace kivran::geometry_control {

std::string kgc_real_text(double v);

namespace {

using core::str_contains_nocase;

// Ceiling for the optional frequency limit in the second field of a sample distance command. A
// larger value is lowered with a warning rather than refused, so 200 is stored as 127.
inline constexpr int kMaxSampleFrequency = 127;

using core::trimmed;
// The first n numbers of the value: none there is the end of the record, a word the
// common read error.
std::vector<double> value_numbers(const KgcContext& ctx, std::size_t n) {
  // Only the text before the first bar is split, so numbers after it never count towards n: "5 |
  // 9" read with n = 2 ends the run. Items beyond the first n are ignored.
  const std::vector<std::string> items = core::free_form_items(core::get_field(ctx.line.value, '|', 1));
  std::vector<double> out(n, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    if (k >= items.size())
      kgc_fatal("ERROR 2092 - Unexpected end of geometry control file encountered, kdrdgcf");
    if (!core::parse_real(core::trim(items[k]), out[k])) kgc_bad_data_line(ctx);
  }
  return out;
}

std::string number_text(double v) { return kgc_real_text(v); }

void set_to(const KgcContext& ctx, const std::string& values) { report(ctx, "set/updated to " + values); }

// The order of the enumerators is the index into the two message tables of sample_distance, so the
// three must be kept in step.
enum class Distance { both, grid, tin };

// Stores a distance for the current domain from the first field, then an optional frequency limit
// from the second. Both ignored cases return before anything is parsed, so a bad number in an
// ignored command goes unreported. Method C is tested first and its warning is the one given even
// when SGS is off.
void sample_distance(KgcContext& ctx, Distance which) {
  const KgcRunSettings& rs = kgc_run_settings();
  KgcLayerState& ls = kgc_layer_state();
  KgcRunState& st = kgc_run_state();
  static const char* const kMethodC[] = {
      "WARNING 3526 - SGS Sample Distance command is ignored in SGS Approach == Method C.",
      "WARNING 3526 - SGS Sample GRID Distance command is ignored in SGS Approach == Method C.",
      "WARNING 3526 - SGS Sample TIN Distance command is ignored in SGS Approach == Method C."};
  static const char* const kOff[] = {"WARNING 3526 - SGS Sample Distance specified, but SGS == Off.",
                                     "WARNING 3526 - SGS Grid Sample Distance specified, but SGS == Off.",
                                     "WARNING 3526 - SGS TIN Sample Distance specified, but SGS == Off."};
  const int k = static_cast<int>(which);
  if (rs.sgs_approach == 12) {
    core::post_message(1, kMethodC[k]);
    return;
  }
  if (!rs.sgs_active) {
    core::post_message(1, kOff[k]);
    return;
  }
  // The test that follows is a negated comparison, which a NaN would fail along with zero and
  // negative distances.
  const double d = value_numbers(ctx, 1)[0];
  // Samples must lie some distance apart: zero or less gives no sampling grid at all.
  if (!(d > 0))
    kgc_fatal("ERROR 3542 - SGS sample distance must be greater than zero.",
              "Invalid Command = " + trimmed(ctx.line.raw));
  const int domain = domains_2d().current;
  // Each test excludes the other kind, so Distance::both passes the two of them and writes both
  // arrays.
  if (which != Distance::tin) ls.sgs_sample_distance[domain] = d;
  if (which != Distance::grid) ls.sgs_tin_sample_distance[domain] = d;
  set_to(ctx, number_text(d));

  // Leaving the second field out is allowed: unless it holds exactly one number, the command ends
  // here with the distance stored and the limits as they were.
  const std::string field = core::get_field(ctx.line.value, '|', 2).substr(0, 64);
  if (core::count_numbers_in_text(field) != 1) return;
  double f = 0;
  if (!core::parse_real(core::trim(core::free_form_items(field).front()), f)) kgc_bad_parameters(ctx);
  // The cast drops the fraction, so 15.9 gives a limit of 15.
  int limit = static_cast<int>(f);
  auto clamp = [&] {
    if (limit <= kMaxSampleFrequency) return;
    core::post_message(1, "WARNING 3508 - SGS Sample frequency greater than limit of " +
                              trimmed(core::int_to_text(kMaxSampleFrequency)));
    limit = kMaxSampleFrequency;
  };
  auto echo_limit = [&] { report(ctx, "set/updated frequency limit to " + trimmed(core::int_to_text(limit))); };
  // The two branches log differently. With 200 given, the combined command clamps first and echoes
  // 127, while a grid or TIN command echoes 200 and then stores 127.
  if (which == Distance::both) {
    clamp();
    st.sgs_frequency_limit = {limit, limit};
    echo_limit();
  } else {
    echo_limit();  // the value as read
    clamp();
    // Slot 0 is the grid limit and slot 1 the TIN limit; the other slot keeps its value.
    st.sgs_frequency_limit[which == Distance::grid ? 0 : 1] = limit;
  }
}

bool in_unit_range(double v) { return v >= 0 && v <= 1; }

// A fraction from 0 to 1; one outside ends the run with `invalid`.
void set_fraction(KgcContext& ctx, double& fraction, std::string_view invalid) {
  // The range is checked before `fraction` is written, so the stored setting never holds a
  // rejected value.
  const double f = value_numbers(ctx, 1)[0];
  if (!in_unit_range(f)) kgc_fatal(invalid);
  fraction = f;
  set_to(ctx, number_text(f));
}

}  // namespace

// Picks the setting by a case-blind search for the command's words. A command that matches none of
// the tests is taken as the pair of partial update null fractions, so a new SGS setting needs its
// own test above that last part.
void sgs_setting(KgcContext& ctx) {
  KgcLayerState& ls = kgc_layer_state();
  const std::string& c = ctx.line.command;
  if (str_contains_nocase(c, "SGS SAMPLE DISTANCE")) return sample_distance(ctx, Distance::both);
  if (str_contains_nocase(c, "SGS GRID SAMPLE DISTANCE")) return sample_distance(ctx, Distance::grid);
  if (str_contains_nocase(c, "SGS TIN SAMPLE DISTANCE")) return sample_distance(ctx, Distance::tin);
  if (str_contains_nocase(c, "SGS ZH SAMPLE RATIO"))
    return set_fraction(ctx, ls.sgs_zh_sample_ratio,
                        "ERROR 3509 - Invalid SGS ZH SAMPLE RATIO. This value should be 0 ~ 1.");
  if (str_contains_nocase(c, "SGS GRID MAX NULL FRAC"))
    return set_fraction(ctx, ls.sgs_grid_max_null_frac,
                        "ERROR 3527 - Invalid SGS GRID MIN FRAC. This value should be 0 ~ 1.");
  // The pair must be in ascending order, though equal values pass: "0.2 0.5" and "0.2 0.2" are
  // stored, "0.5 0.2" ends the run. Neither is stored until both have passed.
  const std::vector<double> f = value_numbers(ctx, 2);
  if (!in_unit_range(f[0]) || !in_unit_range(f[1]))
    kgc_fatal("ERROR 3527 - Invalid SGS PARTIAL GRID UPDATE NULL FRAC 1. This value should be 0 ~ 1.");
  if (f[0] > f[1]) kgc_fatal("ERROR 3527 - SGS PARTIAL GRID UPDATE NULL FRAC 1 should be smaller than FRAC 2.");
  ls.sgs_partial_null_frac_1 = f[0];
  ls.sgs_partial_null_frac_2 = f[1];
  set_to(ctx, number_text(f[0]) + " " + number_text(f[1]));
}

void read_xf_sgs_zpt(KgcContext& ctx) {
  const KgcRunSettings& rs = kgc_run_settings();
  // The command does nothing, and says nothing, unless sub-grid sampling is on with method C.
  if (!(rs.sgs_active && rs.sgs_approach == 12)) return;
  std::string value = ctx.line.value;
  if (rs.solver_select == 3) {
    const int level = domains_2d().current;
    if (core::count_substring(value, "|") < level)
      core::post_message(1, "WARNING 3536 - Number of XF files less than Quadtree domains. Skipping domain " +
                                std::to_string(level));
    // The quadtree level picks its own field, so level 2 of "a | b" reads b. A blank field means
    // no file for this level and ends the command at the next test.
    value = core::get_field(value, '|', level);
  }
  if (core::str_is_blank(value)) return;
  const std::string file = core::path_join(ctx.folder, core::trim(value));
  KgcLayerServices& sv = kgc_layer_services();
  core::need(sv.sgs_step, "Sub-grid sampling is");
  core::startup_timer_stage("Start Read XF SGS Zpt " + file);
  KgcLayerState& ls = kgc_layer_state();
  KgcRunState& st = kgc_run_state();
  // These are run-wide and may still hold the options of an earlier command, so they are cleared
  // before the steps run. The count starts from zero because it is reported at the end.
  st.zpt_add = st.zpt_min = st.zpt_max = false;
  ls.clip_layer_given = false;
  ls.clip_layer_name = "dummy";
  ls.zpt_modified_count = 0;
  // The steps get a copy whose value is the full path, which leaves the caller's line as it was
  // read. The copy still points at the same grids.
  KgcContext sub = ctx;
  sub.line.value = file;
  sv.sgs_step("read xf sgs", file, sub);
  sv.sgs_step("store elevations", "", sub);
  sv.sgs_step("free", "", sub);
  core::startup_timer_stage("End Read XF SGS Zpt " + file);
  report(ctx, " Modified " + trimmed(core::int_to_text(ls.zpt_modified_count)) + " SGS Zpts");
}

}  // namespace kivran::geometry_control
