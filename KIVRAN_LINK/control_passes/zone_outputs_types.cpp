// The data-type list of a map-output format slot: which output types the slot writes.
// Codes are found by case-insensitive containment in a fixed order; a found code that a
// shorter one could match inside is removed before the next test.

#include <string>

#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/text.h"

namespace kivran::control_passes {
namespace {

// Turns a slot's data-type list into request flags by searching the text for known codes one after
// another. read_data_types clears the request and drives ListReader, which edits the shared
// working list, so each search sees what earlier ones left and a changed order can change the
// result. Solver and module settings then veto some of the flags. The request and the hazard marks
// describe one slot, while hazard entries and output switches build up over the run.
struct HazardCode {
  const char* code;
  int number;
};

// In the order they are looked for, after the ZUD codes.
constexpr HazardCode kHazardCodes[] = {
    {"ZNZ1", 51}, {"Z0", 0},     {"Z1", 1},     {"Z2", 2},     {"Z3", 3},     {"Z4", 4},    {"Z5", 5},
    {"Z6", 6},    {"Z7", 7},     {"Z8", 8},     {"Z9", 9},     {"ZUK0", 10},  {"ZUK1", 11}, {"ZUK2", 12},
    {"ZUK3", 13}, {"ZMW1", 21},  {"ZMW2", 22},  {"ZMW3", 23},  {"ZPA", 31},   {"ZPC", 32},  {"ZPI", 33},
    {"ZAEM1", 24}, {"ZTMR", 27}, {"ZMBRC", 28}, {"ZQRA", 29},  {"ZUSA1", 41}, {"ZGC1", 42}, {"ZPMH", 45},
};

class ListReader {
 public:
  ListReader(ZoneOutputs& z, std::string_view list) : z_(z), r_(z.request) {
    z_.working_list = std::string(core::trim(list));
    // A blank list stands for "hV": the later searches for "h" and "v" then set types 1 and 3.
    if (z_.working_list.empty()) z_.working_list = "hV";
  }

  bool found(std::string_view code) const { return core::str_contains_nocase(z_.working_list, code); }
  void remove(std::string_view code) {
    z_.working_list = std::string(core::trim(core::str_replace_first_nocase(z_.working_list, code, "")));
  }
  // Sets the type's flag from the list and removes the code when found.
  bool take(std::string_view code, int type) {
    const bool f = found(code);
    r_.type[static_cast<std::size_t>(type)] = f;
    if (f) remove(code);
    return f;
  }
  // Unlike take, this leaves the code in the list, so later searches can still match inside it.
  // Both write false when the code is absent.
  bool flag(std::string_view code, int type) {
    const bool f = found(code);
    r_.type[static_cast<std::size_t>(type)] = f;
    return f;
  }

  // Finds or adds the run-wide entry of a hazard number and marks it for the current slot. A
  // number already listed keeps its entry, so a second slot asking for Z0 does not use up another
  // of the ten.
  void hazard(std::string_view code, int number) {
    if (!found(code)) return;
    HazardOutputList& h = z_.hazards;
    int entry = 0;
    for (int i = 1; i <= h.count; ++i) {
      if (h.code[static_cast<std::size_t>(i)] == number) entry = i;
    }
    if (entry == 0) {
      // A hazard output is only kept when a formula computes it.
      const ZoneOutputServices& s = zone_output_services();
      // With no check installed, the number is accepted without asking for a formula.
      if (s.hazard_has_formula != nullptr && !s.hazard_has_formula(number)) {
        core::post_message(1, "ERROR 2398 - Hazard output " + std::string(code) + " has no hazard formula.");
        core::gis_exits();
      }
      // The arrays hold entries 1 to 10, so an eleventh distinct hazard would index past their
      // end.
      if (h.count >= kMaxHazardOutputs) {
        core::message_record().detail(1) = std::string("Limit = ") + std::to_string(kMaxHazardOutputs);
        core::post_message(1, "ERROR 2381 - Exceeded the limit of hazard outputs per simulation.");
        core::gis_exits();
      }
      entry = ++h.count;
      h.code[static_cast<std::size_t>(entry)] = number;
    }
    h.mark[static_cast<std::size_t>(entry)] = 1;
    remove(code);
  }

 private:
  ZoneOutputs& z_;
  SlotRequest& r_;
};

}  // namespace

std::string hazard_output_label(int n) {
  const ZoneOutputServices& s = zone_output_services();
  return s.hazard_label != nullptr ? s.hazard_label(n) : std::to_string(n);
}

// Number 0 maps to 3 and the other accepted numbers to 100 plus themselves, so ZUK2 (12) gives
// 112. Of the ZUD hazards, numbered 61 to 65, only the first gets a code (161); 62 gives -1.
std::int32_t map_type_solver_code(int n) {
  if (n == 0) return 3;
  if ((n >= 1 && n <= 13) || (n >= 21 && n <= 24) || (n >= 27 && n <= 29) || (n >= 31 && n <= 33) || n == 41 ||
      n == 42 || n == 45 || n == 51 || n == 61)
    return 100 + n;
  return -1;
}

void read_data_types(std::string_view list, bool zone_maxima) {
  ZoneOutputs& z = zone_outputs();
  ZoneRunSettings& run = z.run;
  OutputSwitches& sw = z.switches;
  SlotRequest& r = z.request;
  const bool classic = run.solver_select == 1;
  // Every flag, the AD and time outputs included, describes this slot only.
  r = SlotRequest{};
  ListReader l(z, list);

  // These go first because later codes match inside them: SS in BSS, f in FLC and CWF, r in Cr and
  // IR, d in dGW.
  for (const auto& [code, type] : {std::pair{"FLC", kTypeFlc}, {"CWF", kTypeCwf}, {"BSS", kTypeBss}, {"SP", kTypeSp},
                                   {"Cr", kTypeCr}, {"CI", kTypeCi}, {"IR", kTypeIr}, {"dGW", kTypeDgw}})
    l.take(code, type);
  // The code leaves the list even when the classic solver refuses it; otherwise the searches for
  // "d" and "t" would both match it.
  if (l.take("dt", kTypeDt)) {
    if (classic) {
      core::post_message(1, "WARNING 2386 - Output data type \"dt\" not valid for Classic solution scheme.");
      r.type[kTypeDt] = false;
    } else {
      sw.dt = true;
    }
  }
  if (l.take("RFML", kTypeCml)) sw.cml = true;
  if (l.take("tau", kTypeTau)) sw.tau = true;
  // Setting the run's own switch makes this last: once a zone with maxima has been read, later
  // lists request times too, whatever their zone's maxima setting.
  if (run.time_output || zone_maxima) {
    run.time_output = true;
    r.type[kTypeTimes] = true;
  }
  // Removed even when the AD module is off, since its letters would otherwise request types 2 (d)
  // and 10 (f).
  if (l.found("AD OFF")) {
    l.remove("AD OFF");
  } else if (run.ad_module) {
    for (int c = 1; c <= std::min(run.ad_constituents, kAdOutputs); ++c) {
      r.ad[static_cast<std::size_t>(c)] = true;
      if (run.ad_mass_balance) r.ad_mass[static_cast<std::size_t>(c)] = true;
    }
  }
  z.hazards.mark.fill(0);
  // ZUD codes must be gone before the UD codes are tried, because UD1 matches inside ZUD1.
  for (int n = 1; n <= 5; ++n) l.hazard(std::string("ZUD") + std::to_string(n), 60 + n);
  // Counting down takes UD10 before UD1, which would match its first three characters and leave a
  // stray 0.
  for (int n = kUdOutputs; n >= 1; --n) {
    const std::string code = std::string("UD") + std::to_string(n);
    if (!l.found(code)) continue;
    l.remove(code);
    r.ud[static_cast<std::size_t>(n)] = classic;
  }
  // ZNZ1 leads the table because Z1 matches inside it, and the whole table precedes RC, which
  // matches inside ZMBRC.
  for (const HazardCode& h : kHazardCodes) l.hazard(h.code, h.number);
  // Solvers other than classic drop these without a message, but the code still leaves the list.
  for (const auto& [code, type] : {std::pair{"MB1", kTypeMb1}, {"MB2", kTypeMb2}, {"RC", kTypeRc}}) {
    if (l.take(code, type) && !classic) r.type[static_cast<std::size_t>(type)] = false;
  }
  l.take("ZH", kTypeZh);
  if (l.take("RFR", kTypeRfr)) sw.rainfall = true;
  if (l.take("RFC", kTypeRfc)) sw.rainfall = true;
  // Must precede the search for "v", which would match inside VA.
  l.take("VA", kTypeVAng);

  // Codes kept in the list: "n" is looked for without removal, so "n2" also requests n.
  for (const auto& [code, type] : {std::pair{"h", kTypeH}, {"v", kTypeV}, {"d", kTypeD}, {"q", kTypeQ},
                                   {"e", kTypeE}, {"f", kTypeF}})
    l.flag(code, type);
  for (const auto& [code, type] : {std::pair{"n", kTypeN}, {"t", kTypeT}, {"SS", kTypeSs}}) {
    if (l.flag(code, type) && run.gpu_solver) r.type[static_cast<std::size_t>(type)] = false;
  }
  for (const auto& [code, type] : {std::pair{"n2", kTypeN2}, {"r", kTypeR}, {"S1", kTypeS1}, {"WI10", kTypeWind}}) {
    if (l.flag(code, type) && !classic) r.type[static_cast<std::size_t>(type)] = false;
  }
  // Tested after the solver veto, so "r" turns this switch on only with the classic solver.
  if (r.type[kTypeR]) sw.flow_regime = true;
  if (l.flag("AP", kTypeAp) && !(run.cyclone && classic)) r.type[kTypeAp] = false;

  // An empty optional is not the same as false: an unknown wind boundary keeps the request and
  // records that it is unchecked, while a known absence clears it at once.
  if (r.type[kTypeWind]) {
    if (!run.wind_boundary.has_value()) {
      // Kept until the boundary scan says whether the model has a wind boundary.
      sw.wind_output_unchecked = true;
    } else if (!*run.wind_boundary) {
      core::post_message(1, "CHECK 2387 - Wind output specified with no wind boundary.",
                         run.external_stress ? "For external wind stress please use output type \"tau\"." : "");
      r.type[kTypeWind] = false;
    }
  }
}

}  // namespace kivran::control_passes
