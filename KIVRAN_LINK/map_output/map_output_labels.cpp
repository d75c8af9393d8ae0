/*
 * Builds the fixed-width label of a map output type from two constant tables and a few numbered
 * patterns. The three-argument form works from its arguments alone. The two-argument form first
 * looks up the hazard formula of types 41..50 in the run's hazard outputs, asks the installed
 * label service for its name, and then hands over to the other form.
 */
#include "map_output/map_output_labels.h"

#include <array>
#include <string_view>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/text.h"
#include "map_output/map_output_services.h"

namespace kivran::map_output {
namespace {

// One type's three spellings, in the order pick() takes them: short, abbreviated, long.
struct TypeRow {
  std::string_view short_label, abbreviated, long_name;
};

// Types 1..30 and 51..60. Type 6 (Manning n2) has no short label of its own: "n2" stands in
// for three question marks, which would give file names that Windows refuses.
constexpr std::array<TypeRow, 30> kFirst = {{
    {"h", "h", "Water Level"},
    {"d", "Dep", "Depth"},
    {"V", "Vel", "Vector Velocity"},
    {"q", "q", "Vector Unit Flow"},
    {"n", "n", "Manning n"},
    {"n2", "n2", "Manning n2"},
    {"t", "eVis", "Viscosity Coeff"},
    {"R", "R", "Flow Regime"},
    {"E", "E", "Energy"},
    {"Fr", "Fr", "Froude No"},
    {"RFR", "RFR", "RF Rate"},
    {"ZH", "ZH", "Bathymetry"},
    {"S1", "S1", "Morphology"},
    {"RFC", "RFC", "RF Cumulative"},
    {"SS", "SS", "Source Flow"},
    {"Wind", "Wind", "Vector Wind"},
    {"Pres", "Pres", "Atmospheric Pressure"},
    {"FLC", "FLC", "Form Loss Coeff"},
    {"CWF", "CWF", "Cell Width Factor"},
    {"Cr", "Cr", "Courant No."},
    {"RC", "RC", "Route Category"},
    {"Time", "Time", "Time Outputs"},
    {"BSS", "BSS", "Bed Shear Stress"},
    {"SP", "SP", "Stream Power"},
    {"MB1", "MB1", "MB1"},
    {"MB2", "MB2", "MB2"},
    {"CI", "CI", "Cumulative Infiltration"},
    {"IR", "IR", "Infiltration Rate"},
    {"dGW", "dGW", "Depth to Groundwater"},
    {"dt", "dt", "Minimum dt"},
}};
// Row 0 is type 51. The vector types 3, 4 and 16 return here under the same short labels, so a
// short label alone does not tell type 3 from type 51.
constexpr std::array<TypeRow, 10> kFifties = {{
    {"V", "Vel", "Velocity"},
    {"q", "q", "Unit Flow"},
    {"Wind", "Wind", "Wind"},
    {"VAng", "VAng", "Flow Direction"},
    {"cml", "cml", "Cum. Mat. Loss"},
    {"tau", "tau", "Shear Stress"},
    {"n/a", "n/a", "057"},
    {"n/a", "n/a", "058"},
    {"n/a", "n/a", "059"},
    {"n/a", "n/a", "060"},
}};

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Any style other than 1, 2 and 4 falls through to the short label.
std::string pick(int style, std::string_view s, std::string_view a, std::string_view l) {
  if (style == 1) return std::string(a);
  if (style == 2 || style == 4) return std::string(l);
  return std::string(s);
}

// `hazard` is used for types 41..50 alone, and there every style gives the same text.
std::string label_of(int type, int style, const std::string& hazard) {
  if (type >= 1 && type <= 30) {
    const TypeRow& r = kFirst[static_cast<std::size_t>(type - 1)];
    return pick(style, r.short_label, r.abbreviated, r.long_name);
  }
  // Type 31 gives UD1 and type 40 gives UD10, without a leading zero.
  if (type >= 31 && type <= 40) return "UD" + std::to_string(type - 30);
  if (type >= 41 && type <= 50) return hazard;
  if (type >= 51 && type <= 60) {
    const TypeRow& r = kFifties[static_cast<std::size_t>(type - 51)];
    return pick(style, r.short_label, r.abbreviated, r.long_name);
  }
  // Concentrations carry the constituent number as it is; the writers name them from the
  // constituents' own names, so only statistics names reach this.
  if (type >= 61 && type <= 80) return "AD" + std::to_string(type - 60);
  // Here the number has two digits: type 83 is AD03, MA03 or AD03_Mass by style, whereas type 63
  // is AD3 in every style.
  if (type >= 81 && type <= 100) {
    const std::string n = two_digits(type - 80);
    return pick(style, "AD" + n, "MA" + n, "AD" + n + "_Mass");
  }
  // A type outside 1..100 ends up as a wholly blank label, not as an error.
  return {};
}

}  // namespace

// The hazard label is trimmed first, so that a label that comes in already padded is padded afresh
// to the one width.
std::string map_output_type_label(int type, int style, const std::string& hazard_label) {
  return core::pad(label_of(type, style, std::string(core::trim(hazard_label))), kLabelWidth);
}

// Slots count from 1 and index `code` directly. A slot out of range gives -1, which the label
// lookup treats like a negative formula id.
std::int32_t hazard_slot_id(int k) {
  const control_passes::HazardOutputList& h = control_passes::zone_outputs().hazards;
  if (k < 1 || k > control_passes::kMaxHazardOutputs) return -1;
  return h.code[static_cast<std::size_t>(k)];
}

int hazard_slot_count() { return control_passes::zone_outputs().hazards.count; }

std::string map_output_type_label(int type, int style) {
  std::string hazard;
  if (type >= 41 && type <= 50) {
    // Type 41 is slot 1 and type 50 is slot 10. The id is checked before the label service is
    // asked for, and the other types never need that service.
    const std::int32_t id = hazard_slot_id(type - 40);
    if (id < 0) {
      core::console_line("Should not be here [Hz_label] - please contact " + std::string(core::kSupportContact) +
                         ".");
      core::gis_exits();
    }
    MapOutputServices& s = map_output_services();
    hazard = core::need(s.hazard_label, "The hazard labels are")(id);
  }
  return map_output_type_label(type, style, hazard);
}

}  // namespace kivran::map_output
