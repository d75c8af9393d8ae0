// The structure steps of a channel object: the dimension checks of its type and its blockage
// (both passes), the sizes its tables need (counting pass), and in the reading pass its
// length, losses, slope and barrels, its culvert or weir row, the two-row section table that
// culverts, pump outlets, gates and weirs carry, the automatic weir over a culvert or bridge,
// and the hand-over to the matrix, operated-channel and ogee steps.
// Module data: the structure tables (reset with the module data).

#include "network_reader/channel_structures.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "output_formats/weir_defaults.h"

namespace kivran::network_reader {

namespace {

// Shared by the counting and the reading pass. Channels refer to rows here by 1-based number
// (culvert_row, weir_row), not by pointer, because the row vectors may move as they grow.
StructureTables g_tables;
StructureServices g_services;
// The bool exists so that the hook is registered during static initialisation; its value is not
// read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_tables.reset();
  g_services.reset();
});

constexpr double kCoefficientZero = 0.000001;  // a coefficient not above this is not given
constexpr double kPipeArea = 0.7853975;        // pi / 4 as the outlet pipe areas use it
constexpr double kWeirSectionHeight = 5.0;     // a weir's section reaches this above its crest
constexpr double kMaxBlockageLoss = 100000.0;

// The number is narrowed to real first, so a message shows it in the precision the tables hold.
std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }
std::string id_of(const NwkObject& obj) { return std::string(core::trim(obj.a.id)); }
std::string type_of(const NwkObject& obj) { return std::string(core::trim(obj.a.type)); }

// A numbered message at the object's label point; an ERROR sets the flag.
void at_object(const NwkObject& obj, bool& error, std::string_view line1, std::string_view line2 = {},
               std::string_view line3 = {}) {
  // The severity is taken from the text itself: a line that begins with WARNING or CHECK leaves
  // the flag as it was, so rewording the first word of a message changes control flow.
  if (line1.substr(0, 5) == "ERROR") error = true;
  core::post_message(1, line1, line2, line3, obj.label_x, obj.label_y);
}

[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line("Should not be here [" + std::string(tag) + "] - please contact " +
                     std::string(core::kSupportContact));
  // The function is declared noreturn, so gis_exits must not come back; find_or_append relies on
  // this to stop before it appends.
  core::gis_exits();
}

double gravity() { return static_cast<double>(control_passes::unit_constants().gravity); }

bool culvert(const NwkTypeFlags& f) { return f.c || f.r_flag() || f.i; }
bool weir_like(const NwkTypeFlags& f) { return f.w || f.rg || f.sg || f.sp || f.df; }
bool gate_has_weir_token(const NwkTypeFlags& f) {
  return (f.rg || f.sg) && f.gate_weir_code >= 12 && f.gate_weir_code <= 20;
}
// The code whose default coefficients a weir row takes: its own, or WW's when it has none.
int default_code(std::int32_t code) {
  return code >= output_formats::kFirstWeirCode && code <= output_formats::kLastWeirCode ? code : 20;
}
// default_code keeps the look-up within the known codes. The table number is not the column of the
// weir row: tables 1 to 5 supply columns 1, 2, 4, 7 and 8 in store_weir_row.
double weir_default(int table, std::int32_t code) {
  return output_formats::weir_defaults().at(table, default_code(code));
}

const commands::ExtrasSettings& blockage() { return commands::control_settings().extras; }

// The result is the open part, not the blocked one: read_blockage turns 0.75 into 25 percent.
real culvert_unblocked_fraction(const NwkObject& obj) {
  return need(g_services.set_culvert_blockage, "The culvert blockage matrix is")(obj.a.p_blockage, obj);
}

// The first number of a text, false when it holds none.
bool first_number(const std::string& text, real& value) {
  if (core::count_numbers_in_text(text) < 1) return false;
  const std::vector<std::string> items = core::free_form_items(text);
  // The first item must itself be a number; one found later in the text does not count. Use value
  // only when the result is true.
  return !items.empty() && core::text_to_real(items.front(), value);
}

// The row of `channel` in a table found again, else appended within the channel capacity.
template <class Row>
std::int32_t find_or_append(std::vector<Row>& rows, std::int32_t channel, std::string_view tag) {
  // A channel met again gets its earlier row, so repeated calls add no duplicates. Row numbers
  // start at 1, which leaves 0 to mean no row.
  for (std::size_t k = 0; k < rows.size(); ++k)
    if (rows[k].channel == channel) return static_cast<std::int32_t>(k + 1);
  // Tested before the append, so the table cannot outgrow the channel capacity; a capacity of zero
  // still admits one row.
  if (static_cast<std::int32_t>(rows.size()) >= std::max(network_1d().channel_capacity, 1))
    should_not_be_here(tag);
  rows.emplace_back();
  rows.back().channel = channel;
  return static_cast<std::int32_t>(rows.size());
}

// A structure's two-row section: levels, flow width (row 1 the width, row 2 its number of
// like units, by which the hydraulics multiply its flow area), storage width and a fourth
// column (a pump's outlet area, else unused). A culvert keeps its width in both flow-width
// rows: its routines read that column by level.
void set_section(Channel1d& ch, double z1, double z2, double width, double units, double fourth,
                 std::string_view code) {
  const real w = static_cast<real>(width), n = static_cast<real>(units);
  ch.hw_level = {static_cast<real>(z1), static_cast<real>(z2)};
  // The second row is a count, not a width: a weir 2 wide with 3 units is stored as {2, 3}.
  // Culvert callers pass the width in place of the count and set n_units themselves afterwards.
  ch.hw_flow_width = {w, n};
  ch.hw_width = {w, w};
  ch.hw_area = {static_cast<real>(fourth), static_cast<real>(fourth)};
  ch.hw_rows = 2;
  ch.hw_code = core::pad(code, 4);
  // These two repeat the width and the number of units outside the table, where area_multipliers
  // reads them.
  ch.width_multiplier = w;
  ch.n_units = n;
}

double length_of(const NwkObject& obj, Channel1d& ch, bool& error) {
  double length = static_cast<double>(obj.a.len_or_ana);
  // A positive length attribute wins over the drawn length; zero or a negative value means the
  // object's own length is used.
  if (length <= 0.0) length = obj.length;
  const double minimum = jolda_options().minimum_conveyance_length;
  if (length < minimum) {
    at_object(obj, error, "WARNING 1120 - Channel " + id_of(obj) + " length set to minimum value.",
              "Original Length = " + rtext(length), "Final Length = " + rtext(minimum));
    // The raised value is also returned, because the form loss and the slope are divided by it and
    // must agree with the stored length.
    length = minimum;
  }
  ch.length = static_cast<real>(length);
  return length;
}

void store_form_loss_and_slope(const NwkObject& obj, const NwkTypeFlags& f, Channel1d& ch, double length,
                               bool& error) {
  const NwkAttributes& a = obj.a;
  const double form = static_cast<double>(a.form_loss);
  // The stored term differs by type. Bridges and gates with a weir code keep the coefficient as
  // given, culverts hold K / 2g, and the remaining types hold half the loss per unit length. Weirs
  // and gates without such a code stay at 0.
  double term = 0.0;
  if (f.b || f.bb || gate_has_weir_token(f)) {
    term = std::max(form, 0.0);
  } else if (culvert(f)) {
    term = 0.5 * std::max(form, 0.0) / gravity();
  } else if (!weir_like(f) && length > 0.0) {
    // A form loss of 0.4 over a length of 100 gives 0.5 * 0.4 / 100 = 0.002. The exit loss below
    // is not divided by the length, so 0.1 adds 0.05 whatever the length is.
    term = 0.5 * form / length;
    const double exit = static_cast<double>(a.exit_loss);
    if (exit > 0.0) term += 0.5 * exit;
    // The limit lies just under 0.1, so a value entered as 0.1 already warns. The warning does not
    // change the term.
    if (exit > 0.099)
      at_object(obj, error,
                "WARNING 1132 - Channel " + id_of(obj) +
                    " assigned an unusually high form loss per unit length via the Exit_Loss attribute.");
  }
  ch.form_loss = static_cast<real>(term);
  // Positive when the bed falls downstream: inverts of 10 and 9 over a length of 50 give 0.02.
  // Other types, and lengths up to 0.001, get 0.
  const bool sloped = f.g || f.s || f.r_flag() || f.c || f.i || f.pump();
  ch.slope =
      sloped && length > 0.001
          ? static_cast<real>((static_cast<double>(a.us_invert) - static_cast<double>(a.ds_invert)) / length)
          : real(0);
}

// Coefficients not given that the zero-coefficient options (or a pit layer) supply.
void culvert_zero_coefficients(const NwkObject& obj, const NwkTypeFlags& f, NwkAttributes& a) {
  const JoldaOptions& o = jolda_options();
  // Objects from a pit layer take the option values even when the option is off.
  if (!o.culvert_zero_on && !obj.from_pit_layer) return;
  const auto take = [](real& v, double option) {
    // A coefficient entered as 0 cannot be told from one left out, so it is replaced too.
    if (v <= real(kCoefficientZero)) v = static_cast<real>(option);
  };
  // A circular culvert takes one option value for both contractions; the other shapes have one for
  // each.
  if (f.c) {
    take(a.height_cont, o.culvert_zero[0]);
    take(a.width_cont, o.culvert_zero[0]);
  } else {
    take(a.height_cont, o.culvert_zero[1]);
    take(a.width_cont, o.culvert_zero[2]);
  }
  take(a.entry_loss, o.culvert_zero[3]);
  take(a.exit_loss, o.culvert_zero[4]);
}

void bridge_coefficients(NwkAttributes& a) {
  const JoldaOptions& o = jolda_options();
  a.number_of = std::max(a.number_of, 1);
  real* values[4] = {&a.height_cont, &a.width_cont, &a.entry_loss, &a.exit_loss};
  if (o.bridge_zero_on)
    for (int k = 0; k < 4; ++k)
      if (*values[k] <= real(kCoefficientZero))
        *values[k] = static_cast<real>(o.bridge_zero[static_cast<std::size_t>(k)]);
  // Runs after the options, so it also catches an option value that is itself zero. The two losses
  // have no such fallback and may stay at 0.
  if (a.height_cont <= real(kCoefficientZero)) a.height_cont = real(0.8);
  if (a.width_cont <= real(kCoefficientZero)) a.width_cont = real(0.5);
}

// With defaults before 2008-08 culverts and W weirs hand their data on as fixed-column
// records of the scratch channel file, which the special-channel reader reads back.
void write_channel_record(std::string_view kind, std::int32_t channel, std::int32_t count,
                          std::initializer_list<real> values) {
  const int unit = network_1d().scratch_channel_unit;
  if (unit <= 0) {
    core::console_line("Should not be here [cnch unit] - please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  std::string record = std::string(kind) + "   " + core::edit_i(channel, 10);
  // Without a count the gap is filled with 13 blanks, the width of the count and its padding, so
  // the values start in the same column of either kind of record.
  record += count > 0 ? core::edit_i(count, 8) + std::string(5, ' ') : std::string(13, ' ');
  for (const real v : values) record += core::edit_f(static_cast<double>(v), 10, 4);
  core::write_unit_line(unit, record);
}

void store_culvert_row(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, NwkAttributes& a,
                       Channel1d& ch) {
  // Works on the caller's copy: the raised number is also what the caller uses for ch.barrels and
  // the section table.
  if (!jolda_options().level.pre_2007_07()) a.number_of = std::max(a.number_of, 1);
  culvert_zero_coefficients(obj, f, a);
  // At these levels the record replaces the table row: the function ends here, culvert_row is not
  // set and the energy-loss blockage below is not applied. The last value is the exit factor, so
  // an exit loss of 0.3 is written as 0.7.
  if (jolda_options().level.pre_2008_08()) {
    write_channel_record("CV", channel, std::max(a.number_of, 1),
                         {a.height_cont, a.width_cont, a.entry_loss, real(1) - std::clamp(a.exit_loss, real(0), real(1))});
    return;
  }
  StructureTables& t = g_tables;
  const std::int32_t k = find_or_append(t.culverts, channel, "icv > mcc");
  // Taken after find_or_append, since an append may move the rows and leave an earlier reference
  // dangling.
  CulvertParameterRow& row = t.culvert(k);
  const bool circular = f.c && !f.r_flag() && !f.i;
  const auto contraction = [](real v, double fallback) {
    // Not given means the fallback, and larger values are capped: 1.4 becomes 1.
    return v <= real(kCoefficientZero) ? static_cast<real>(fallback) : std::min(v, real(1));
  };
  row.barrels = a.number_of;
  row.height_contraction = contraction(a.height_cont, circular ? 1.0 : 0.6);
  row.width_contraction = contraction(a.width_cont, circular ? 1.0 : 0.9);
  row.entry_loss = std::clamp(a.entry_loss, real(0), real(1));
  row.exit_factor = real(1) - std::clamp(a.exit_loss, real(0), real(1));
  ch.culvert_row = k;

  // Blockage as an energy loss: the loss of the blocked entry in the form loss or beside it.
  const commands::ExtrasSettings& b = blockage();
  if (b.blockage_matrix && b.blockage_method == commands::kBlockageElm && (f.c || f.r_flag())) {
    // The floor keeps the division below finite for a fully blocked culvert.
    const double fraction = std::max(static_cast<double>(culvert_unblocked_fraction(obj)), 0.001);
    // With an entry loss of 0.25 and half the entry open this is (1.5 / 0.5 - 1) squared = 4.
    // Fully open it returns the entry loss itself, 0.25. The cap matters for tiny openings: a
    // fraction of 0.001 would give over two million.
    const double kb =
        std::min(std::pow((1.0 + std::sqrt(static_cast<double>(row.entry_loss))) / fraction - 1.0, 2.0),
                 kMaxBlockageLoss);
    switch (b.blockage_loss_method) {
      case commands::kBlockageLossFlc:
        // The whole loss moves to the form loss, in the same K / 2g terms that
        // store_form_loss_and_slope used, so that step must have run first. The entry loss is then
        // cut to 0.001 so that it is not counted twice.
        ch.form_loss = static_cast<real>(static_cast<double>(ch.form_loss) + 0.5 * kb / gravity());
        row.entry_loss = real(0.001);
        a.entry_loss = real(0.001);
        break;
      case commands::kBlockageLossSplit:
        // Here the entry loss stays in the row and only the excess goes to the form loss: with 4
        // against 0.25, that is 3.75 / 2g.
        if (kb > static_cast<double>(a.entry_loss))
          ch.form_loss = static_cast<real>(static_cast<double>(ch.form_loss) +
                                           0.5 * (kb - static_cast<double>(a.entry_loss)) / gravity());
        break;
      case commands::kBlockageLossEntry:
        core::post_message(1, "ERROR - Not yet implemented arr_loss_method .eq. arr_loss_entry.");
        core::gis_exits();
      default:
        core::post_message(1, "ERROR - Should not be here arr_loss_method > arr_loss_entry.");
        core::gis_exits();
    }
    // Replaces the fraction the caller set, with a minus sign to mark this method.
    // store_section_table takes the magnitude, so it must run after this.
    ch.open_fraction = static_cast<real>(-fraction);
  }
}

void store_pump_or_q(const NwkObject& obj, const NwkTypeFlags& f, NwkAttributes& a, Channel1d& ch,
                     bool& error) {
  if (a.width_or_dia < real(kStructureZero)) {
    // Pits and plain Q channels fall back to a width of 1, which leaves their curve unscaled. A
    // pump that is not a pit has no such default, as its outlet area comes from the diameter.
    if (obj.point || (f.q && !f.o && !f.pump()))
      a.width_or_dia = real(1);
    else if (f.pump())
      at_object(obj, error,
                "ERROR 1040 - Diameter of P (Pump) channel outlet pipe is less than or equal to zero.");
  }
  ch.structure_width = a.width_or_dia;
  ch.barrels = std::max(a.number_of, 1);
  // A Q channel or pit has no section of its own: its width scales its depth-discharge
  // curve and its number of units multiplies it, as the two flow-width rows of a structure do.
  ch.width_multiplier = a.width_or_dia;
  ch.n_units = static_cast<real>(ch.barrels);
}

void store_weir_row(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, NwkAttributes& a,
                    bool& error) {
  StructureTables& t = g_tables;
  // The row of a weir over the top belongs to its automatic weir channel.
  const std::int32_t owner = f.weir_over_top ? channel + 1 : channel;
  const std::int32_t k = find_or_append(t.weirs, owner, "iwr > mcc");
  WeirParameterRow& row = t.weir(k);
  // The row may be one found again, so values from an earlier visit are cleared before columns are
  // filled selectively.
  row.e.fill(real(0));
  // The owner can be channel + 1, which may lie beyond the last channel.
  if (owner <= network_1d().channel_capacity) network_1d().channel(owner).weir_row = k;
  const auto given = [](real v) { return v >= real(kStructureZero); };
  if (f.weir_over_top) {
    // Column 1 holds the reciprocal: a fifth attribute of 1.25 gives 0.8, and one not given counts
    // as 1. The other columns stay 0.
    real en5 = a.en[4];
    if (!given(en5)) en5 = real(1);
    row.at(1) = real(1) / en5;
    return;
  }
  // Later lines override earlier ones: a spillway becomes 10 and a gate takes the code of its weir
  // token, which may be 0. Column 9 keeps that code, while weir_default maps an unknown one to 20.
  std::int32_t code = f.weir_code;
  if (f.sp) code = 10;
  if (f.rg || f.sg) code = f.gate_weir_code;
  if (code == 0 && f.w) code = 11;  // the original weir
  row.at(9) = static_cast<real>(code);
  if (given(a.height_cont)) {
    row.at(1) = a.height_cont;
  } else if (f.weir_code == 14) {
    at_object(obj, error, "ERROR 1114 - Weir discharge coefficient for WD channel is not specified.");
  } else if (f.weir_code == 15) {
    // For this type a value that is not given may be negative, and the sign has a meaning:
    // ogee_weir_coefficient reads it as a design head. It must therefore pass through without a
    // default.
    row.at(1) = a.height_cont;
  } else {
    row.at(1) = static_cast<real>(weir_default(1, code));
  }
  // For gates, spillways and operated weirs the height attribute is an opening height, not a
  // factor, so column 2 is fixed at 1.
  row.at(2) = f.sp || f.rg || f.sg || f.o
                  ? real(1)
                  : (given(a.height_or_wf) ? a.height_or_wf : static_cast<real>(weir_default(2, code)));
  row.at(4) = given(a.width_cont) ? a.width_cont : static_cast<real>(weir_default(3, code));
  // The drop between the inverts, whichever is higher: 12 and 10 give 2. The ogee step reads it as
  // P.
  row.at(5) = std::abs(a.us_invert - a.ds_invert);
  row.at(7) = given(a.entry_loss) ? a.entry_loss : static_cast<real>(weir_default(4, code));
  row.at(8) = given(a.exit_loss) ? a.exit_loss : static_cast<real>(weir_default(5, code));
  // Set in the copy; store_structure_data moves it to ch.manning_n once this function has
  // returned.
  if (f.rg && a.n_or_n_f < real(kStructureZero)) a.n_or_n_f = real(0.7);
  if (f.sg && a.n_or_n_f < real(kStructureZero)) a.n_or_n_f = real(0.6);
}

void store_section_table(const NwkObject& obj, const NwkTypeFlags& f, const NwkAttributes& a, Channel1d& ch,
                         bool& error) {
  const double us = static_cast<double>(a.us_invert), ds = static_cast<double>(a.ds_invert);
  // A pit without an invert takes its level from the 2D cell it drains: its section is made
  // at 0 and moved there, for a section made at the unset level keeps too few digits.
  const double inv = obj.point && 0.5 * (us + ds) < kUnset + 1.0 ? 0.0 : 0.5 * (us + ds);
  // Weirs and gates stand on the higher invert, whereas culverts, pumps and pits use the mean of
  // the two.
  const double crest = std::max(us, ds);
  // The sign only marks how blockage was applied; the size of the opening is the magnitude.
  const double fraction = std::abs(static_cast<double>(ch.open_fraction));
  const double width = static_cast<double>(a.width_or_dia);
  const double barrels = std::max(a.number_of, 1);
  const bool operated_sp = f.sp && f.o;
  // The order of the branches decides for objects with several flags. The two blocks for pits and
  // Q channels further down run afterwards and replace any section made here.
  if (f.r_flag()) {
    set_section(ch, inv, inv + static_cast<double>(a.height_or_wf), fraction * width, fraction * width, 0.0, "");
    // set_section has just stored the width as the number of units, so the real count must be set
    // after it.
    ch.n_units = static_cast<real>(barrels);
  } else if (f.c) {
    // The square root makes the area, not the diameter, scale with the opening: a quarter open
    // halves the diameter.
    const double d = std::sqrt(fraction) * width;
    set_section(ch, inv, inv + d, d, d, 0.0, "");
    ch.n_units = static_cast<real>(barrels);
  } else if (f.pump()) {
    // A pit area takes precedence over the pipe area; a pipe of 0.5 gives about 0.196.
    const double area =
        ch.pit_area > real(kCoefficientZero) ? static_cast<double>(ch.pit_area) : kPipeArea * width * width;
    set_section(ch, inv, inv + width, width, barrels, area, "A");
  } else if (f.rg || f.sg || operated_sp) {
    set_section(ch, crest, crest + static_cast<double>(a.height_or_wf), fraction * width, barrels, 0.0, "");
  } else if ((f.weir_code != 0 && f.weir_code != 20) || f.sp) {
    set_section(ch, crest, crest + kWeirSectionHeight, fraction * width, barrels, 0.0, "");
    // Code 19 is exempt because its width attribute is an angle, which has its own test below.
    if (width <= 0.001 && f.weir_code != 19)
      at_object(obj, error,
                "ERROR 1087 - Width of weir or spillway channel " + id_of(obj) + " not specified.",
                "Width = " + rtext(width));
  }
  if (obj.point && f.w && f.weir_code == 0) {
    // A weir pit: a W weir of the pit's width over its inlet level; no cross-section reaches a
    // pit, so it takes a weir's section of its own.
    set_section(ch, inv, inv + kWeirSectionHeight, fraction * width, barrels, 0.0, "");
  }
  if (f.q && !f.o && !obj.point) {
    // A depth-discharge channel measures its curve's depth over its invert and its flow area
    // over its width: a section of its own, as a weir's, for no cross-section gives it one.
    set_section(ch, inv, inv + kWeirSectionHeight, fraction * width, barrels, 0.0, "");
  }
  if (f.weir_code == 19) {
    // Blockage narrows the angle before the test: 90 degrees half open is 45 and passes, 30 half
    // open is 15 and fails. The small margins let exactly 20 and 100 through after rounding.
    const double theta = width * fraction;
    if (theta < 19.999 || theta > 100.001)
      at_object(obj, error,
                "ERROR 1086 - Angle of WV channel " + id_of(obj) +
                    " must be within the range of 20 to 100 degrees.",
                "Angle (Theta) = " + rtext(theta));
  }
  if (operated_sp && ds > us + 0.00001)
    at_object(obj, error,
              "ERROR 1050 - The DS_Invert (Gate Seat Level) for gated spillway channel " + id_of(obj) +
                  " is above the US_Invert (Crest) when it should be at or below the crest.",
              "US_Invert (Crest) = " + rtext(us), "DS_Invert (Gate Seat) = " + rtext(ds));
}

}  // namespace

StructureTables& structure_tables() { return g_tables; }
StructureServices& structure_services() { return g_services; }

// Returns the same 1-based number that find_or_append gave, or 0 when the channel has no row.
std::int32_t StructureTables::culvert_row_of(std::int32_t channel) const {
  for (std::size_t k = 0; k < culverts.size(); ++k)
    if (culverts[k].channel == channel) return static_cast<std::int32_t>(k + 1);
  return 0;
}

// The row of a weir over the top is filed under the number of its automatic weir, one above the
// structure's, so ask with that number.
std::int32_t StructureTables::weir_row_of(std::int32_t channel) const {
  for (std::size_t k = 0; k < weirs.size(); ++k)
    if (weirs[k].channel == channel) return static_cast<std::int32_t>(k + 1);
  return 0;
}

// Changes nothing but the error flag and only reports, so it can run in either pass. The first
// matching branch alone is applied: a weir pit is tested for width before the general weir rules,
// and gates or operated weirs need a height as well.
void check_structure_dimensions(const NwkObject& obj, const NwkTypeFlags& f, bool& error) {
  const NwkAttributes& a = obj.a;
  const bool no_width = a.width_or_dia < real(kStructureZero);
  const bool no_height = a.height_or_wf < real(kStructureZero);
  const std::string id = id_of(obj);
  const bool weir_12_18 = f.weir_code >= 12 && f.weir_code <= 18;
  if (f.c) {
    if (no_width)
      at_object(obj, error, "ERROR 1104 - Diameter of C culvert " + id + " is less than or equal to zero.");
  } else if (f.r_flag()) {
    if (no_width || no_height)
      at_object(obj, error,
                "ERROR 1105 - Width and/or height of R culvert " + id + " is less than or equal to zero.");
  } else if (obj.point && f.w) {
    if (no_width)
      at_object(obj, error, "ERROR 1106 - Width of W pit channel " + id + " is less than or equal to zero.");
  } else if (f.i) {
    if (!jolda_options().culvert_e)
      at_object(
          obj, error,
          "ERROR 1107 - Irregular culverts only available for Culvert Flow == Method E or later.  Channel " +
              id + ".");
  } else if (f.rg || f.sg || ((weir_12_18 || f.sp) && f.o)) {
    if (no_width || no_height)
      at_object(obj, error,
                "ERROR 1038 - Width and/or height of " + type_of(obj) + " structure " + id +
                    " is less than or equal to zero.");
  } else if (weir_12_18 || f.sp) {
    if (no_width)
      at_object(
          obj, error,
          "ERROR 1039 - Width of " + type_of(obj) + " structure " + id + " is less than or equal to zero.");
  }
  // Stands outside the chain, so it can be reported in addition to a width error.
  if (f.o && (f.weir_code == 19 || f.weir_code == 20))
    at_object(
        obj, error,
        "ERROR 1109 - Weir type " + type_of(obj) + " specified for channel " + id + " cannot be operated.");
}

// Returns the percentage blocked, which store_structure_data turns into an open fraction.
real read_blockage(const NwkObject& obj, const NwkTypeFlags& f, bool reading_pass, bool& error) {
  if (obj.layer_kind != 1) return real(0);
  const commands::ExtrasSettings& b = blockage();
  const std::string& text = obj.a.p_blockage;
  real value = 0;
  if (b.blockage_matrix && (f.c || f.r_flag())) {
    const real fraction = culvert_unblocked_fraction(obj);
    // Only the RAM method reduces the opening here: a fraction of 0.8 gives 20. Otherwise 0 is
    // returned, and the energy-loss method is applied later in store_culvert_row; returning a
    // percentage as well would count the blockage twice.
    return b.blockage_method == commands::kBlockageRam ? real(100) - real(100) * fraction : real(0);
  }
  if (first_number(text, value)) return value;
  if (b.blockage_matrix) {
    // With the matrix on, a blank text simply means no blockage.
    if (!core::str_is_blank(text))
      at_object(obj, error,
                "ERROR 1601 - Channel ID " + id_of(obj) + " has an unexpected non numeric pBlockage.",
                "Non numeric blockages only valid for culverts and when using Matrix Blockage.");
  } else if (reading_pass) {
    // Given in the reading pass only, so that the user does not see it twice.
    at_object(obj, error,
              "WARNING 1602 - Channel ID " + id_of(obj) + " has an unexpected non numeric pBlockage.",
              "Non numeric blockages only valid for culverts and when using Matrix Blockage == ON.",
              "Channel has blockage set to 0.0");
  }
  return real(0);
}

void size_structure_tables(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t& largest_table, bool&) {
  if (obj.point) return;
  StructureTables& t = g_tables;
  // The same condition guards bind_operating_control in store_structure_data; the two must stay in
  // step or the count will not match what is bound.
  if (f.o || f.pf || f.df) ++t.operated_counted;
  if (f.b || f.bb) ++section_lines().bridge_channels_counted;
  if (f.m || (f.q && f.o)) {
    // Channel 0 and false ask for counting only; the reading pass repeats the call with the real
    // channel and true.
    read_flow_matrix(obj, f, 0, false);
    // Read after the call above, so that this object's matrix is included.
    largest_table = std::max(largest_table, t.largest_matrix);
  } else if (f.v) {
    read_variable_weir(obj, 0, false);
  }
  // A structure's own section table has two rows; the automatic weir over one has four.
  if (culvert(f) || f.pump() || weir_like(f) || (f.q && !f.o))
    largest_table = std::max(largest_table, f.weir_over_top ? 4 : 2);
}

// The order matters. The open fraction and form loss come before the culvert step, which may
// change both; the defaults filled into the copy come before the section table, which uses them;
// the ogee step comes last, since it needs a finished weir row.
void store_structure_data(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel,
                          real blockage_percent, bool& error) {
  Network1d& net = network_1d();
  Channel1d& ch = net.channel(channel);
  NwkAttributes a = obj.a;  // the defaults below fill this copy
  const double length = length_of(obj, ch, error);
  // Blockage is capped at 99, so at least 0.01 stays open: 25 percent gives 0.75, and 100 gives
  // 0.01.
  ch.open_fraction = (real(100) - std::clamp(blockage_percent, real(0), real(99))) / real(100);
  store_form_loss_and_slope(obj, f, ch, length, error);
  assign_section_lines(obj, f, channel, error);

  const bool legacy = jolda_options().level.pre_2008_08();
  if (f.bb) {
    bridge_coefficients(a);
    ch.bridge_coefficients = {a.height_cont, a.width_cont, a.entry_loss, a.exit_loss};
  }
  if (culvert(f)) store_culvert_row(obj, f, channel, a, ch);
  // After the culvert step, which may have raised the number in the copy.
  ch.barrels = std::max(a.number_of, 1);
  if (((f.w && f.weir_code == 0 && !f.weir_over_top) || f.b || f.bb) && a.number_of > 1) {
    at_object(obj, error,
              "WARNING 1048 - For B or W channel " + id_of(obj) +
                  " ignoring Number_of attribute value which is greater than 1.");
    ch.barrels = 1;
  }
  // Before the section table, which needs the width of 1 that this may fill in.
  if (f.pump() || f.q) store_pump_or_q(obj, f, a, ch, error);
  if (weir_like(f)) {
    // The original W weir goes out as a record at these levels and gets no weir row.
    if (legacy && f.w && f.weir_code == 0 && !f.weir_over_top)
      write_channel_record("WR", channel, 0, {a.height_or_wf >= real(kStructureZero) ? a.height_or_wf : real(1)});
    else
      store_weir_row(obj, f, channel, a, error);
    if (f.rg || f.sg) ch.manning_n = a.n_or_n_f;
  }
  store_section_table(obj, f, a, ch, error);

  if (f.m || (f.q && f.o)) read_flow_matrix(obj, f, channel, true);
  if (f.v) read_variable_weir(obj, channel, true);
  if (f.o || f.pf || f.df) bind_operating_control(obj, f, channel, error);
  if (f.weir_code == 15 && ch.weir_row > 0) ogee_weir_coefficient(obj, g_tables.weir(ch.weir_row), error);
}

// The structure must be stored first: its length, layer and section are read here. Rows are
// rebuilt from empty, so a repeated call replaces the weir's section.
void complete_weir_over_top(Network1d& net, const NwkObject& obj, const NwkTypeFlags& f, std::int32_t structure,
                            std::int32_t weir, bool& error) {
  const Channel1d& s = net.channel(structure);
  Channel1d& w = net.channel(weir);
  const NwkAttributes& a = obj.a;
  w.length = s.length;
  w.ucs_flag = s.ucs_flag;
  w.angle = static_cast<real>(obj.orientation);
  w.manning_n = real(0);
  w.slope = real(0);
  w.form_loss = real(0);
  w.barrels = 0;
  w.layer = s.layer;

  // Beside the structure, the pit channel offset away at right angles, bowed out over its
  // middle half.
  const double offset = jolda_options().pit_channel_offset;
  const double theta = static_cast<double>(obj.orientation) * std::acos(-1.0) / 180.0;
  // A line at 0 degrees moves the weir by the offset in +y, to the left of the direction of the
  // line.
  w.x = obj.label_x - std::sin(theta) * offset;
  w.y = obj.label_y + std::cos(theta) * offset;
  w.mid_x = w.x;
  w.mid_y = w.y;
  // The inner vertices lie a quarter of the length either side of the shifted point: for a length
  // of 40 at 0 degrees, 10 before and 10 after it. The ends stay on the structure's own ends.
  const double quarter = 0.25 * obj.length;
  w.vertex_x = {obj.x.front(), w.x - std::cos(theta) * quarter, w.x + std::cos(theta) * quarter,
                obj.x.back()};
  w.vertex_y = {obj.y.front(), w.y - std::sin(theta) * quarter, w.y + std::sin(theta) * quarter,
                obj.y.back()};

  // The structure's section: its own two rows (culverts) or the section it was given.
  const bool own_rows = !s.hw_level.empty();
  const std::vector<real>& levels = own_rows ? s.hw_level : s.section.level;
  static const std::vector<real> kNone;
  const std::vector<real>& widths =
      own_rows ? s.hw_flow_width : (s.section.columns.empty() ? kNone : s.section.columns[0]);
  double width = static_cast<double>(a.en[0]);
  if (width <= 0.001) {
    if (f.c || f.r_flag()) {
      // A width given in the first attribute wins; otherwise all barrels count, so 3 of 1.2 give
      // 3.6.
      width = std::max(a.number_of, 1) * static_cast<double>(a.width_or_dia);
    } else if (!widths.empty()) {
      width = jolda_options().routines_2013
                  ? static_cast<double>(*std::max_element(widths.begin(), widths.end()))
                  : static_cast<double>(widths.back());
    } else if (static_cast<double>(a.en[0]) < 0.0011) {
      const std::string text =
          "Channel " + std::string(core::trim(w.id)) +
          " cannot be assigned a width as underlying B or I channel does not have a midway "
          "cross-section.";
      // The prefix decides the outcome: before 2013 the flag stays unset and the run goes on with
      // a width of 0.
      at_object(obj, error, (jolda_options().level.pre(2013) ? "WARNING 1094 - " : "ERROR 1094 - ") + text);
      width = 0.0;
    }
  }
  // The blockage percentage counts only when the third attribute gives a height of at least 0.001.
  // Without one the value is 100, which leads to the plain two-row section below.
  const double blocked =
      std::clamp(static_cast<double>(a.en[2]) >= 0.001 ? static_cast<double>(a.en[3]) : 100.0, 0.0, 100.0);
  const double open = (100.0 - blocked) / 100.0;
  w.open_fraction = static_cast<real>(open);
  // Without a section row the crest stands on the structure's higher invert.
  const double top = levels.empty() ? static_cast<double>(std::max(a.us_invert, a.ds_invert))
                                    : static_cast<double>(levels.back());
  const double crest = top + static_cast<double>(a.en[1]);
  const double rise = static_cast<double>(a.en[2]);
  std::vector<double> z, b;
  if (open < 0.001) {
    // Nothing passes below the rise, so the crest itself is lifted by it.
    z = {crest + rise, crest + rise + kWeirSectionHeight};
    b = {width, width};
  } else {
    // With crest 10, rise 1, width 4 and a quarter open, the levels are 10, 11, 11.001 and 16 and
    // the widths 1, 1, 4 and 4. The 0.001 step keeps the levels increasing where the width jumps.
    // These are the four rows size_structure_tables allows for.
    z = {crest, crest + rise, crest + rise + 0.001, crest + rise + kWeirSectionHeight};
    b = {open * width, open * width, width, width};
  }
  w.hw_level.clear();
  w.hw_flow_width.clear();
  for (std::size_t k = 0; k < z.size(); ++k) {
    w.hw_level.push_back(static_cast<real>(z[k]));
    w.hw_flow_width.push_back(static_cast<real>(b[k]));
  }
  w.hw_width = w.hw_flow_width;
  w.hw_area.assign(z.size(), real(0));
  w.hw_rows = static_cast<std::int32_t>(z.size());
  w.hw_code = core::pad("", 4);
  // Taken from the table, so it includes the rise when the lower part is fully blocked.
  w.crest = w.hw_level.front();
  w.us_invert = w.ds_invert = w.crest;
}

void take_own_section(Channel1d& ch) {
  // Bounded by both the row count and the stored levels; a negative count is treated as 0, and the
  // existing section is then left alone.
  const std::size_t n = std::min(ch.hw_level.size(), static_cast<std::size_t>(std::max(ch.hw_rows, 0)));
  if (n == 0) return;
  const auto column = [n](const std::vector<real>& v) {
    std::vector<real> out(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), n)));
    // Short or empty columns are filled with zeros, so every column has as many rows as the
    // levels. Perimeter and n, which set_section does not fill, come out as 0 unless set
    // elsewhere.
    out.resize(n, real(0));
    return out;
  };
  LevelTable1d& t = ch.section;
  t.level = column(ch.hw_level);
  t.columns.assign(5, {});
  t.columns[kSectionFlowWidth] = column(ch.hw_flow_width);
  t.columns[kSectionArea] = column(ch.hw_area);
  t.columns[kSectionPerimeter] = column(ch.hw_perimeter);
  t.columns[kSectionN] = column(ch.hw_n);
  t.columns[kSectionStorageWidth] = column(ch.hw_width.empty() ? ch.hw_flow_width : ch.hw_width);
  // The old fits and progress belong to the table just replaced.
  t.fits.clear();
  t.done = 0;
  t.flags = core::pad(ch.hw_code, 4);
}

// Returns the width and the number of units: {2, 3} for a weir 2 wide with 3 units. Values still
// at the unset level become 1 and the number of barrels, at least 1.
std::array<real, 2> area_multipliers(const Channel1d& ch) {
  const auto given = [](real v) { return v > real(kUnset + 1.0); };
  return {given(ch.width_multiplier) ? ch.width_multiplier : real(1),
          given(ch.n_units) ? ch.n_units : static_cast<real>(std::max(ch.barrels, 1))};
}

// The sign of column 1 selects the method: positive is a fixed coefficient, negative a design
// head, and near zero neither. Column 1 is overwritten, so a second call on the same row would
// take the result for a fixed coefficient; store_weir_row must refill it first.
void ogee_weir_coefficient(const NwkObject& obj, WeirParameterRow& row, bool& error) {
  const double p = static_cast<double>(row.at(5));
  if (row.at(5) < real(kStructureZero))
    at_object(obj, error,
              "ERROR 1114 - P for Ogee Weir (WO) channel is invalid: " + rtext(p) +
                  " Check US_Invert and DS_Invert attributes.");
  const double c = static_cast<double>(row.at(1));
  if (row.at(1) > real(kStructureZero)) {
    at_object(obj, error,
              "CHECK 1114 - Used fixed discharge coefficient for Ogee Weir (WO) channel. HConF_or_WC "
              "attributes = " +
                  rtext(c) + " > 0");
    // A -1 in column 6 stands for no design head.
    row.at(6) = real(-1);
  } else if (row.at(1) < real(-kStructureZero)) {
    // The design head through the fitted curve of the discharge coefficient against P / H0.
    const double h0 = std::abs(c);
    row.at(6) = static_cast<real>(h0);
    // The branch condition keeps h0 above zero, so the division is defined.
    const double r = p / h0;
    if (r > 3.0)
      at_object(obj, error,
                "CHECK 1114 - P/H0 = " + rtext(r) +
                    " for Ogee Weir (WO) channel exceeds the upper limit of Figure 9-23 USBR (1987). Apply "
                    "upper limit of "
                    "C0 = 3.95");
    const double t = std::pow(r, 1.20312657231);
    // With P and H0 both 2 the ratio and t are 1, c0 is about 3.888 and the stored coefficient
    // about 0.727. The clamp limits that coefficient to about 0.738 at the upper end.
    const double c0 = std::clamp((3.98134685501 * t + 0.3625223287769759) / (t + 0.11723543), 3.1, 3.95);
    row.at(1) = static_cast<real>(c0 / 5.673180325 / 0.942809);
    at_object(obj, error,
              "CHECK 1114 - Using design head (H0) to calculate the discharge coefficient for Ogee Weir (WO) "
              "channel. H0 = " +
                  rtext(h0) + " C0 = " + rtext(static_cast<double>(row.at(1))));
  } else {
    at_object(obj, error,
              "CHECK 1114 - Neither design head (H0) nor discharge coefficient (C0) is specified for Ogee "
              "Weir (WO) "
              "channel. Use effective head to calculate C0.");
    // A -1 in both columns marks that the coefficient is still to be found from the effective
    // head.
    row.at(1) = real(-1);
    row.at(6) = real(-1);
  }
}

}  // namespace kivran::network_reader
