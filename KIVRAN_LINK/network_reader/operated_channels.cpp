// Operated (O), pipe-failure (PF) and breach (DF) channels: each is bound to the operating-
// control definition its Inlet_Type names and runs on a private copy of it, so that two
// channels naming one definition move independently. The copy must be of the kind the
// channel needs; the channel's own dimensions fill what the definition leaves unset.

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"
#include "output_formats/weir_defaults.h"

namespace kivran::network_reader {

namespace {

constexpr double kGiven = -99998.0;  // a definition value above this was given

std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

void at_object(const NwkObject& obj, bool& error, std::string_view line1, std::string_view line2 = {}) {
  if (line1.substr(0, 5) == "ERROR") error = true;
  core::post_message(1, line1, line2, {}, obj.label_x, obj.label_y);
}

struct KindRule {
  bool (*applies)(const NwkTypeFlags&);
  std::int32_t kind;
  const char* text;  // "ERROR 1529 - Operating Control is not a " text " Control Definition "
  const char* label;
};
// In the order the channel's flags are tested; the first mismatch is reported.
constexpr KindRule kKindRules[] = {
    {[](const NwkTypeFlags& f) { return f.w; }, kOcWeir, "Weir", "WO"},
    {[](const NwkTypeFlags& f) { return f.pump(); }, kOcPump, "Pump", "PO"},
    {[](const NwkTypeFlags& f) { return f.q; }, kOcQChannel, "Q Channel", "QO"},
    {[](const NwkTypeFlags& f) { return f.r && f.o; }, kOcCulvert, "Rectangular Culvert", "RO"},
    {[](const NwkTypeFlags& f) { return f.pf; }, kOcPipeFailure, "Rectangular Culvert", "RO"},
    {[](const NwkTypeFlags& f) { return f.rg; }, 5, "Sluice Gate", "SGO"},
    {[](const NwkTypeFlags& f) { return f.sg; }, kOcSluice, "Sluice Gate", "SGO"},
    {[](const NwkTypeFlags& f) { return f.sp; }, kOcSpillway, "Spillway", "SPO"},
};

// Breach checks of a DF channel's copy; slots as the operating-control reader keeps them.
void prepare_breach(const NwkObject& obj, OperatingControl& d, bool& error) {
  OcSettings& s = d.default_settings;
  const std::string name(core::trim(d.oc_name));
  if (s.parameter(1) < 0.0001)
    at_object(obj, error, "ERROR 1428 - Period Failure not defined for DF channel: " + name);
  if (s.parameter(10) > 0.0001 && s.parameter(9) < 0.0001)
    at_object(obj, error, "ERROR 1428 - Period Collapse not defined for DF channel: " + name);
  const double depth = s.parameter(2), width = s.parameter(3);
  const std::int32_t failed_code = s.mode(1);
  if (failed_code == 20) {
    if (depth > 0.5 * width * s.parameter(4))
      at_object(obj, error,
                "ERROR 1428 - Bottom width calculated from breach depth" + core::edit_f(depth, 10, 3) +
                    ", width" + core::edit_f(width, 10, 3) + " and side slope" +
                    core::edit_f(s.parameter(4), 10, 3) + " is less than zero for DF channel: " + name);
  } else if (failed_code == kOcUnsetInt) {
    // No failed weir named: the standard weir's coefficients.
    output_formats::WeirDefaults& w = output_formats::weir_defaults();
    fill_unset_oc_parameter(d, 11, w.at(1, 20));
    fill_unset_oc_parameter(d, 13, w.at(3, 20));
    fill_unset_oc_parameter(d, 14, w.at(4, 20));
    fill_unset_oc_parameter(d, 15, w.at(5, 20));
  } else {
    at_object(obj, error,
              "WARNING 1428 - Weir type other than \"WW\" is used for the failed part of DF channel. Side "
              "Slope is not "
              "applied");
    s.parameter(4) = static_cast<double>(std::numeric_limits<real>::max());
  }
  d.actual_value_2() = 0.0;  // the breach's current width
  if (s.parameter(10) > 0.0001 && s.parameter(26) < 0.0001) {
    // The collapse's top width in proportion to its depth over the breach's depth and width.
    const double top = width > 0.0 ? s.parameter(10) * depth / width : 0.0;
    at_object(obj, error, "WARNING 1429 - Top Width Collapse not defined for DF channel: " + name + ".",
              "Set proportional to Depth Collapse as: " + rtext(top));
    s.parameter(26) = top;
  }
}

}  // namespace

void bind_operating_control(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool& error) {
  const std::string name = core::get_field(obj.a.inlet_type, '|', 1);
  const std::string id(core::trim(obj.a.id));
  OperatingControls& all = operating_controls();
  std::int32_t found = 0;
  for (std::int32_t d = 1; d <= all.count() && found == 0; ++d)
    if (core::str_equal_nocase(core::trim(all.at(d).oc_name), name)) found = d;
  if (found == 0) {
    at_object(
        obj, error,
        "ERROR 1527 - Could not find Operating Control Definition " + name + " for Channel " + id + ".");
    return;
  }
  StructureTables& t = structure_tables();
  Channel1d& ch = network_1d().channel(channel);
  if (ch.oc_number == 0) {
    if (static_cast<std::int32_t>(t.operated.size()) >= kMaxOperatedChannels) {
      core::post_message(1, "ERROR 1528 - Exceeded limit of O Channels - please contact " +
                                std::string(core::kSupportContact));
      core::gis_exits();
    }
    t.operated.emplace_back();
    ch.oc_number = static_cast<std::int32_t>(t.operated.size());
  }
  OperatedChannel& slot = core::at1(t.operated, ch.oc_number);
  slot.channel = channel;
  slot.control = all.at(found);
  OperatingControl& d = slot.control;
  d.channel = channel;

  // A breach is never tested for its kind.
  if (!f.df)
    for (const KindRule& rule : kKindRules) {
      if (!rule.applies(f) || d.oc_type == rule.kind) continue;
      at_object(obj, error,
                std::string("ERROR 1529 - Operating Control is not a ") + rule.text + " Control Definition " +
                    name + " for " + rule.label + " Channel " + id + ".");
      return;
    }

  const NwkAttributes& a = obj.a;
  const double width = static_cast<double>(a.width_or_dia), height = static_cast<double>(a.height_or_wf);
  switch (d.oc_type) {
    case kOcWeir:
      fill_unset_oc_parameter(d, 2, height);
      fill_unset_oc_parameter(d, 3, width);
      break;
    case kOcSluice:
    case kOcSpillway:
      fill_unset_oc_parameter(d, 2, height);
      break;
    case kOcCulvert:
      // The gate's full travel: the barrel's height under a vertical gate, its width across.
      fill_unset_oc_parameter(d, 3, d.gate_type == 3 || d.gate_type == 4 ? width : height);
      break;
    case kOcPump:
      // Each pump discharges through an outlet pipe of the channel's diameter.
      fill_unset_oc_parameter(d, 2, 0.7853975 * width * width);
      fill_unset_oc_parameter(d, kOcPumpOutletHeight, width);
      fill_unset_oc_parameter(d, 5, std::max(a.number_of, 1));
      break;
    case kOcPipeFailure: {
      const double cd = d.default_settings.parameter(7);
      const std::string dname(core::trim(d.oc_name));
      if (cd < kGiven) {
        at_object(
            obj, error,
            "CHECK 1426 - Cd not set for Pipe Failure Channel " + dname + ". Set to default value of 0.6");
        fill_unset_oc_parameter(d, 7, 0.6);
      } else if (cd < 0.0) {
        core::post_message(
            1, "ERROR 1426 - Invalid Cd for Pipe Failure Channel " + dname + ". Value " + rtext(cd), {}, {},
            obj.label_x, obj.label_y);
        core::gis_exits();
      }
      fill_unset_oc_parameter(d, 2, height);
      fill_unset_oc_parameter(d, 3, width);
      break;
    }
    case kOcDamFailure:
      prepare_breach(obj, d, error);
      break;
    default:
      break;
  }

  set_oc_start_values(d);

  // An operated weir-like channel's row: the definition's coefficients where it gives them.
  if (ch.weir_row > 0) {
    WeirParameterRow& row = t.weir(ch.weir_row);
    const OcSettings& s = d.default_settings;
    const auto given = [&s](int k) { return s.parameter(k) > kGiven; };
    if (d.oc_type == kOcWeir) {
      for (int k = 10; k <= 12; ++k) row.at(k) = given(k) ? static_cast<real>(s.parameter(k)) : real(0);
    }
    if (f.sp) {
      row.at(1) = given(7) ? static_cast<real>(s.parameter(7)) : real(0.75);
      row.at(6) = given(8) ? static_cast<real>(s.parameter(8)) : row.at(1);
    }
  }
}

}  // namespace kivran::network_reader
