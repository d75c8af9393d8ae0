// Blockage of 1D structures by event: the matrix file and method, the loss method, the event's
// return period (ARI in years or AEP in per cent) and the default and overriding categories.

#include <cmath>
#include <vector>

#include "commands/extras_commands.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::commands {

namespace {

bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// Echoes of these commands complete the command's console line and are logged as well.
void echo_and_log(std::string_view text) {
  echo(text);
  core::write_unit_line(interpreter_state().log_unit, text);
}

std::string category(std::string_view value) {
  return std::string(core::trim(core::str_adjustl_trim(value).substr(0, 50)));
}

// The ARI (years) of an AEP (per cent). Only 0 < AEP < 100 has one: 0 would be an infinite
// ARI and 100 or more no real one, so those end the run instead of reaching the structures.
real ari_of_aep(real aep, std::string_view command) {
  if (!(aep > real(0.0) && aep < real(100.0)))
    fatal_lines("ERROR 1621 - AEP must be greater than 0 and less than 100 (per cent) for \"" +
                    std::string(command) + " == \"",
                "AEP = " + number_text(aep));
  return static_cast<real>(-1.0 / std::log1p(-static_cast<double>(aep) / 100.0));
}

// A category the command must name, with the message that ends the run when it does not and
// the echo the category follows.
void set_category(const CommandText& t, std::string_view missing, std::string_view echo_text, bool& given,
                  std::string& name) {
  if (core::str_is_blank(t.value)) fatal_lines(missing);
  given = true;
  name = category(t.value);
  echo_and_log(std::string(echo_text) + name);
}

void blockage_override(const CommandText& t) {
  ExtrasSettings& x = extras();
  set_category(t, "ERROR 1611 - Blockage Category must be specified with \"Blockage Override == \" command",
               "Blockage Override set to ", x.blockage_override_given, x.blockage_override);
}

void blockage_default(const CommandText& t) {
  ExtrasSettings& x = extras();
  set_category(t, "ERROR 1612 - Blockage Category must be specified with \"Blockage Default == \" command",
               "Blockage Default set to ", x.blockage_default_given, x.blockage_default);
}

void blockage_pmf_ari(const CommandText& t) {
  if (core::str_is_blank(t.value))
    fatal_lines("ERROR 1613 - ARI must be specified with \"BLOCKAGE PMF ARI == \" command");
  extras().blockage_pmf_ari = read_real(t.value);
  echo_and_log("BLOCKAGE PMF ARI set to " + number_text(extras().blockage_pmf_ari));
}

void blockage_pmf_aep(const CommandText& t) {
  if (core::str_is_blank(t.value))
    fatal_lines("ERROR 1613 - AEP must be specified with \"BLOCKAGE PMF AEP == \" command");
  const real aep = read_real(t.value);
  echo_and_log("BLOCKAGE PMF AEP set to " + number_text(aep));
  extras().blockage_pmf_ari = ari_of_aep(aep, "BLOCKAGE PMF AEP");
}

void blockage_return_period(const CommandText& t) {
  if (has(t.value, "AEP"))
    extras().blockage_return_period_kind = kReturnPeriodAep;
  else if (has(t.value, "ARI"))
    extras().blockage_return_period_kind = kReturnPeriodAri;
  else
    fatal_lines("ERROR 1617 - Invalid \"Blockage Return Period == \" command", "  Expecting \"ARI\" or \"AEP\"");
}

// The event's return period is given in one way only: ARI lines after an AEP line (or a
// return period of AEP) are refused, and the other way round.
void blockage_ari(const CommandText& t) {
  ExtrasSettings& x = extras();
  if (x.blockage_return_period_kind == kReturnPeriodAep)
    fatal_lines("ERROR 1624 - \"BLOCKAGE ARI == \" incompatible with \"Blockage Return Period == AEP\"");
  x.blockage_return_period_kind = kReturnPeriodAri;
  if (core::str_is_blank(t.value))
    fatal_lines("ERROR 1614 - ARI must be specified with \"BLOCKAGE ARI == \" command");
  x.blockage_event_ari = read_real(t.value);
  echo_and_log("BLOCKAGE ARI for current event set to " + number_text(x.blockage_event_ari));
}

void blockage_aep(const CommandText& t) {
  ExtrasSettings& x = extras();
  if (x.blockage_return_period_kind == kReturnPeriodAri)
    fatal_lines("ERROR 1624 - \"BLOCKAGE AEP == \" incompatible with \"Blockage Return Period == ARI\"");
  x.blockage_return_period_kind = kReturnPeriodAep;
  if (core::str_is_blank(t.value))
    fatal_lines("ERROR 1614 - AEP must be specified with \"BLOCKAGE AEP == \" command");
  const real aep = read_real(t.value);
  echo_and_log("BLOCKAGE AEP for current event set to " + number_text(aep));
  x.blockage_event_ari = ari_of_aep(aep, "BLOCKAGE AEP");
}

// ENTRY is tested before SPLIT: "SPLIT ENTRY" asks for the method that does not exist yet.
void blockage_loss_method(const CommandText& t) {
  if (has(t.value, "FLC"))
    extras().blockage_loss_method = kBlockageLossFlc;
  else if (has(t.value, "ENTRY"))
    fatal_lines("ERROR 1615 - \"BLOCKAGE Loss Method == ENTRY\" not yet implemented");
  else if (has(t.value, "SPLIT"))
    extras().blockage_loss_method = kBlockageLossSplit;
  else
    fatal_lines("ERROR 1616 - Invalid \"BLOCKAGE Loss Method == \" command");
}

void blockage_method(const CommandText& t) {
  static constexpr std::int32_t kMethods[] = {kBlockageRam, kBlockageElm, kBlockageNone};
  extras().blockage_method = kMethods[option_index(t.value, {"RAM", "ELM", "NONE"}) - 1];
}

// The matrix itself is read with the 1D structure set-up, from the name kept here.
void blockage_matrix_file(const CommandText& t) {
  ExtrasSettings& x = extras();
  x.blockage_matrix_file = joined_name(t.value).substr(0, 1000);
  x.blockage_matrix_file_read = false;
}

void blockage_matrix(const CommandText& t) {
  extras().blockage_matrix = on_off(t.value);
  echo_and_log(extras().blockage_matrix ? "Blockage Matrix method on." : "Blockage Matrix method off.");
}

// The PMF and matrix-file forms contain the shorter keywords after them.
constexpr CommandRule kBlockageRules[] = {
    {"BLOCKAGE OVERRIDE", MatchKind::contains, {}, {}, blockage_override, "Blockage Override"},
    {"BLOCKAGE DEFAULT", MatchKind::contains, {}, {}, blockage_default, "Blockage Default"},
    {"BLOCKAGE PMF ARI", MatchKind::contains, {}, {}, blockage_pmf_ari, "Blockage PMF ARI"},
    {"BLOCKAGE PMF AEP", MatchKind::contains, {}, {}, blockage_pmf_aep, "Blockage PMF AEP"},
    {"BLOCKAGE RETURN PERIOD", MatchKind::contains, {}, {}, blockage_return_period, "Blockage Return Period"},
    {"BLOCKAGE ARI", MatchKind::contains, {}, {}, blockage_ari, "Blockage ARI"},
    {"BLOCKAGE AEP", MatchKind::contains, {}, {}, blockage_aep, "Blockage AEP"},
    {"BLOCKAGE ELM METHOD", MatchKind::contains, {}, {}, blockage_loss_method, "Blockage ELM Method"},
    {"BLOCKAGE METHOD", MatchKind::contains, {}, {}, blockage_method, "Blockage Method"},
    {"BLOCKAGE MATRIX FILE", MatchKind::contains, {}, {}, blockage_matrix_file, "Blockage Matrix File"},
    {"MATRIX BLOCKAGE FILE", MatchKind::contains, {}, {}, blockage_matrix_file, "Matrix Blockage File"},
    {"BLOCKAGE MATRIX", MatchKind::contains, {}, {}, blockage_matrix, "Blockage Matrix"},
    {"MATRIX BLOCKAGE", MatchKind::contains, {}, {}, blockage_matrix, "Matrix Blockage"},
};

}  // namespace

// The late solver commands that come right after these (GPU viscosity .. SX RVP unit type)
// join the span here. Module data: none (the span is made once and never changed).
std::span<const CommandRule> blockage_rules() {
  static const std::vector<CommandRule> rules = [] {
    std::vector<CommandRule> all(std::begin(kBlockageRules), std::end(kBlockageRules));
    const std::span<const CommandRule> late = elsewhere_after_blockage_rules();
    all.insert(all.end(), late.begin(), late.end());
    return all;
  }();
  return rules;
}

void reset_blockage_commands() {
  ExtrasSettings& x = extras();
  x.blockage_override_given = false;
  x.blockage_default_given = false;
  x.blockage_pmf_ari = real(-99.0);
  x.blockage_return_period_kind = kReturnPeriodNotGiven;
  x.blockage_loss_method = kBlockageLossSplit;
  x.blockage_method = kBlockageNone;
  x.blockage_matrix_file.clear();
  x.blockage_matrix_file_read = false;
  x.blockage_matrix = false;
}

}  // namespace kivran::commands
