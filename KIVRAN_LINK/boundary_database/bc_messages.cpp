/*
 * Composes the numbered boundary messages from the values the callers pass in. Some functions only
 * return the text, leaving the caller to choose its level and place; others post it themselves. Of
 * those that post, only the HX flag check and the SA choice check also end the run, so after the
 * rest control returns to the caller. No state is kept between calls.
 */
#include "boundary_database/bc_messages.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/quadtree_messages.h"
#include "core/text.h"

namespace kivran::boundary_database {

namespace {

// Rainfall counts as negative only below this bound, so a value of -1e-17 passes without a warning
// while -0.001 is reported.
constexpr real kNegativeRain = real(-2.2e-16);

std::string num(real v) { return std::string(core::trim(core::real_to_text(v))); }

}  // namespace

void report_unexpected_geometry(const char* geometry, const std::string& label, double x, double y) {
  core::post_message(1, "ERROR 2835 - Not expecting " + std::string(geometry) + " for bc type: " + label, {}, {},
                     x, y);
}

void report_unrecognised_connection(const std::string& code, double x, double y) {
  core::post_message(1, "ERROR 2016 - Unrecognisable 2D connection specified for node or pit.",
                     "Connection specified = " + code, {}, x, y);
}

// Either flag alone passes, in upper or lower case; the message has to be posted before the exit
// call that ends the run.
void check_hx_flags(std::string_view flags, double x, double y) {
  if (!core::str_contains_nocase(flags, "S") || !core::str_contains_nocase(flags, "V")) return;
  core::post_message(1, "ERROR 2025 - Incompatible Flags set for 2D HX boundary.",
                     "Specified Flags = " + std::string(core::trim(flags)), {}, x, y);
  core::gis_exits();
}

void report_contested_qt_cell(double x, double y) {
  core::post_message(1, "ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned another boundary or link.",
                     {}, {}, x, y);
}

std::string too_many_tables(std::string_view what) {
  return "ERROR 2041 - Too many " + std::string(what) + " tables.";
}

// `error` changes only the leading word; the level is passed separately, so the caller must keep
// the two consistent.
void report_sx_unit_type(bool error, int level, double x, double y) {
  core::post_message(level,
                     std::string(error ? "ERROR" : "WARNING") +
                         " 2043 - 2D SX cell has been assigned to a RIVANTA non-HTBDY unit.",
                     "Heads from 2D SX cells can only be assigned to RIVANTA HTBDY units.", {}, x, y);
}

std::string sx_link_above_bed(bool error) {
  return std::string(error ? "ERROR" : "WARNING") + " 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.";
}

// The unit is trimmed and joined straight to the number: label ZC, amount 1.5 and unit "m" read
// "Lowered SX ZC Zpt by 1.50m".
std::string lowered_sx_zpt(std::string_view label, double amount, bool warning, std::string_view unit) {
  return std::string(warning ? "WARNING" : "CHECK") + " 2118 - Lowered SX " + std::string(label) + " Zpt by " +
         core::trimmed(core::format_fixed(amount, 2)) + core::trimmed(unit) + " to 1D node bed level.";
}

void report_no_pit_cells(const std::string& name, double x, double y) {
  core::post_message(1, "ERROR 2212 - No 2D SX pit cells within SA PIT inflow polygon.", "SA PIT polygon Name = " + name,
                     {}, x, y);
}

void check_sa_choices(const BcLayerCommand& c, const BcReaderRules& rules) {
  std::string refused;
  // The count is tested first, so TRIGGER together with PO gives ERROR 2213 even where the rules
  // refuse both. At most one message is posted before the run ends.
  if (c.sa_choices() > 1)
    refused = "ERROR 2213 - Only one of ALL, PITS, PO and TRIGGER can be used for Read GIS SA.";
  else if (c.trigger && rules.sa_trigger_refused)
    refused = core::quadtree_unsupported("SA Trigger not currently supported for Quadtree.");
  else if (c.po && rules.sa_po_refused)
    refused = core::quadtree_unsupported("SA PO not currently supported for Quadtree.");
  if (refused.empty()) return;
  core::post_message(1, refused);
  core::gis_exits();
}

std::string blank_hq_slope_used(double slope) {
  return "CHECK 2241 - 2D BC HQ object has no name or slope.  Using HQ slope value of " +
         num(static_cast<real>(slope)) + " specified in .kbc";
}

double bc_object_slope(std::string_view type, double b, std::string_view name, double blank_slope,
                       const BcReaderRules& rules, bool hq_total) {
  // A name normally keeps the object's own slope; it stops counting only when the rule is set and
  // the caller passes hq_total as false.
  const bool unnamed = name.empty() || (rules.blank_hq_slope_when_cell_hq && !hq_total);
  // An unnamed HQ object with b = 0 and a blank slope of 0.01 is given 0.01; with b = 0.002 it
  // keeps 0.002. Without a positive blank slope b comes back unchanged, even when zero or
  // negative, so the caller still has to deal with a flat slope.
  const bool blank = rules.blank_hq_slope_taken && type == "HQ" && b <= 0 && unnamed && blank_slope > 0;
  return blank ? blank_slope : b;
}

bool report_untyped_object(std::string_view type, const std::string& name, double x, double y,
                           const BcReaderRules& rules) {
  // False means either that a type is present or that the rules accept its absence, so the caller
  // cannot take it as proof of a type.
  if (!rules.untyped_refused || !type.empty()) return false;
  core::post_message(1, "ERROR 2017 - 2D BC object has no Type specified.", "BC Name = " + name, {}, x, y);
  return true;
}

void report_negative_rainfall(const std::vector<real>& values) {
  // Each offending value gets its own message, with steps counted from 1: a negative third value
  // is reported as step 3.
  for (std::size_t k = 0; k < values.size(); ++k)
    if (values[k] < kNegativeRain)
      core::post_message(1, "WARNING 2243 - Negative rainfall value in SA RF boundary.  Step: " + std::to_string(k + 1) +
                                ", Value: " + num(values[k]));
}

// The two losses are tested separately, so one call may post two warnings, one or none; a loss of
// zero is passed over because nothing is being ignored.
void report_material_losses(real initial_loss, real continuing_loss, bool us_units) {
  if (initial_loss > real(0))
    core::post_message(1,
                       "WARNING 2244 - With \"Global Rainfall Use Material Loss == ON\" ignoring Global Rainfall "
                       "Initial Loss and using losses in materials file.",
                       "Ignored global rainfall initial loss value of " + num(initial_loss) + (us_units ? "inches" : "mm"));
  if (continuing_loss > real(0))
    core::post_message(1,
                       "WARNING 2244 - With \"Global Rainfall Use Material Loss == ON\" ignoring Global Rainfall "
                       "Continuining Loss and using losses in materials file.",
                       "Ignored global rainfall continuing loss value of " + num(continuing_loss) +
                           (us_units ? "inches/h" : "mm/h"));
}

void report_stream_words(const BcLayerCommand& c, const BcReaderRules& rules) {
  // The two words differ exactly when one of them is given, which is the valid form; past this
  // point `only` alone tells both from neither.
  if (c.only != c.ignore) return;
  const std::string detail = "Unexpected Flag = " + (rules.quoted_line_trimmed ? core::trimmed(c.command) : c.command);
  if (c.only)
    core::post_message(1, "WARNING 2462 - Only one of ONLY or IGNORE can be used for Read GIS SA STREAM option.", detail);
  else
    core::post_message(1, "WARNING 2462 - Expecting one of \"ONLY\" or \"IGNORE\" after Read GIS SA STREAM option.",
                       detail);
}

}  // namespace kivran::boundary_database
