/*
 * Reads type and label from an object's attribute record, rewrites type texts into their line
 * forms and reports objects a reader does not take. The rules passed in decide whether a fault is
 * returned, flagged or ends the run. Errors that let reading continue are carried by error_flag,
 * not by the status, so a caller must look at both.
 */
#include "gis_objects/po_attributes.h"

#include <algorithm>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/text.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/read_record_items.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kTypeWidth = 256;
constexpr std::size_t kLabelWidth = 30;

[[noreturn]] void located_fatal(int blank_lines, std::string_view line1, std::string_view line2, double x,
                                double y) {
  core::post_message(blank_lines, line1, line2, {}, x, y);
  core::gis_exits();
}

// The replacement is padded with blanks to `span` and takes the place of that many characters:
// "HU_Q_" with "H1" and span 3 becomes "H1 Q_". Without a match the text comes back unchanged.
std::string replace_first(std::string text, std::string_view pair, std::string_view with, std::size_t span) {
  const std::size_t p = core::ifind(text, pair);
  if (p == std::string::npos) return text;
  std::string repl(with);
  repl.resize(span, ' ');
  text.replace(p, std::min(span, text.size() - p), repl);
  return text;
}

}  // namespace

PoAttributeStatus read_po_attributes(const std::string& record, PoGeometry geometry, bool reporting_location,
                                     const PoAttributeRules& rules, std::string_view activity, double x,
                                     double y, PoRecord& po, bool& error_flag) {
  // Clears what an earlier object left, since a reporting location reads no type.
  po = PoRecord{};
  RecordItems items(record);
  if (!reporting_location) items.text_item(po.type, kTypeWidth);
  items.text_item(po.label, kLabelWidth);
  if (!items.ok()) {
    if (!rules.record_fault_2823) {
      if (items.status() == RecordItems::Status::kBadValue) gis_error_exit(activity);
      return PoAttributeStatus::kShort;
    }
    error_flag = true;
    located_fatal(rules.message_blank_lines, "ERROR 2823 - Reading PO / RL attribute data.",
                  "GIS attributes" + std::string(core::trim(record)), x, y);
  }
  // The record of a reporting location holds no type, so the geometry supplies it; a region is
  // accepted only when the rules name a type for it.
  if (reporting_location) {
    if (geometry == PoGeometry::kPoint) {
      po.type = "H#";
    } else if (geometry == PoGeometry::kLine) {
      po.type = "Q#";
    } else if (!rules.rl_region_type.empty()) {
      po.type = std::string(rules.rl_region_type);
    } else {
      error_flag = true;
      located_fatal(rules.message_blank_lines,
                    "ERROR 0506 - Reporting Location " + std::string(core::trim(po.label)) +
                        " must either be a single point or line/polyline object.",
                    {}, x, y);
    }
    po.type_length = po.type.size();
    return PoAttributeStatus::kOk;
  }
  // Trailing blanks do not count towards the length, though they stay in the text.
  po.type_length = core::trim_right(po.type).size();
  // The match may be anywhere in the type text, and the status returned is still kOk.
  if (rules.sq_is_error && core::ifind(po.type, "SQ") != std::string::npos) {
    error_flag = true;
    core::post_message(rules.message_blank_lines,
                       "ERROR 2551 - PO type \"SQ\" is invalid for a structure group, please use \"QS\".", {},
                       {}, x, y);
  }
  return PoAttributeStatus::kOk;
}

std::string po_line_types(std::string types, const PoLineAliasRules& rules) {
  types = replace_first(types, "V_", "VL", 2);
  if (!rules.level_forms) return types;
  types = replace_first(types, "H_", "HL", 2);
  types = replace_first(types, "D_", "DL", 2);
  types = replace_first(types, "HU", "H1", rules.structure_span);
  return replace_first(types, "HD", "H2", rules.structure_span);
}

void report_ignored_object(const IgnoredObjectRule& rule, const std::string& type_name, double x, double y,
                           bool& error_flag) {
  const std::string text =
      std::string(rule.is_error ? "ERROR" : "WARNING") + " 2073 - Object ignored.  " + std::string(rule.used);
  const int blank = rule.blank_line_when_unlocated && x == core::kNoLocation ? 1 : 0;
  core::post_message(blank, text, "GIS Object = " + type_name, {}, x, y);
  // A warning returns to the caller with error_flag untouched; an error sets it and then leaves
  // through gis_exits.
  if (!rule.is_error) return;
  error_flag = true;
  core::gis_exits();
}

}  // namespace kivran::gis_objects
