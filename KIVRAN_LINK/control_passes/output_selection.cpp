/*
 * Answers whether a tagged check file or time-series output is wanted, and holds the one water
 * level that the automatic initial level may take. The selections and the level live in file-level
 * state that other code fills through the accessors. size_check_file_selections() must run before
 * a domain's record is set or asked for.
 */
#include "control_passes/output_selection.h"

#include <algorithm>
#include <cmath>

#include "core/exit_state.h"
#include "core/messages.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

std::vector<OutputSelection> g_check(1);
OutputSelection g_ts;
AutoIwl g_iwl;

constexpr double kIwlTolerance = 0.01;

// Plain substring search: the angle brackets around each tag keep a short tag from matching inside
// a longer one.
bool listed(std::string_view list, std::string_view tag) { return list.find(tag) != std::string_view::npos; }

}  // namespace

bool OutputSelection::selects(std::string_view tag) const {
  switch (mode) {
    case kSelectAll: return true;
    case kSelectAllExcept: return !listed(exclude_list, tag);
    case kSelectOnly: return listed(include_list, tag);
    case kSelectOnlyExcept: return !listed(exclude_list, tag) && listed(include_list, tag);
    default: return false;
  }
}

std::vector<OutputSelection>& check_file_selections() { return g_check; }
OutputSelection& ts_output_selection() { return g_ts; }
AutoIwl& auto_iwl() { return g_iwl; }

void reset_output_selections() {
  g_check.assign(1, OutputSelection{});
  g_ts = OutputSelection{};
  g_iwl = AutoIwl{};
}

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_output_selections);

void size_check_file_selections(int n_domains) {
  // One more than the domain count, for the model-wide record 0; records that remain keep their
  // settings.
  g_check.resize(static_cast<std::size_t>(std::max(n_domains, 0)) + 1);
}

bool check_file_wanted(std::string_view tag, int record) {
  if (record >= 0) {
    // A record beyond the sized range answers no.
    return static_cast<std::size_t>(record) < g_check.size() &&
           g_check[static_cast<std::size_t>(record)].selects(tag);
  }
  for (const OutputSelection& s : g_check)
    if (s.selects(tag)) return true;
  return false;
}

bool ts_output_wanted(std::string_view tag) { return g_ts.selects(tag); }

void set_auto_iwl(real value) {
  // Still at the -99999 start value, so this is the first boundary. Later values are compared with
  // this first one, not with each other: after 10.000, both 9.995 and 10.005 pass.
  if (g_iwl.held_value < real(-99998.0)) {
    g_iwl.held_value = value;
    g_iwl.held = true;
    return;
  }
  // "Differ by 0.01 or more" as written in decimal: 10.000 and 10.010 differ, although
  // their binary difference falls a hair below 0.01.
  const double diff = std::abs(static_cast<double>(g_iwl.held_value) - static_cast<double>(value));
  if (!g_iwl.held || diff < kIwlTolerance - 1.0e-9) return;
  const core::MessageRecord& rec = core::message_record();
  core::post_message(
      1, "ERROR 0037 - Could not apply Set IWL == AUTO.  More than one different water level boundary found.",
      {}, {}, rec.msg_x, rec.msg_y);
  core::gis_exits();
}

}  // namespace kivran::control_passes
