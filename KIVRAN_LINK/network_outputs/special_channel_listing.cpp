// The special channel listing of the 1D text results file and the set-up values it used to
// make while it was written. The values are made in one place, once, so that the 1D time step
// finds them whatever is written; the listing itself only reads.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "network_outputs/channel_rows.h"
#include "network_outputs/fixed_fields.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_outputs/special_channels.h"

namespace kivran::network_outputs {

namespace {

using network_reader::Channel1d;

// Type codes as Channel1d::kind holds them; the choices below depend on them, so they must agree
// with the codes the network reader assigns.
constexpr std::int32_t kW = 11, kWo = 15, kWv = 19, kWw = 20, kSp = 10, kDf = 31, kBb = 22;
constexpr std::int32_t kC = 2, kI = 3, kR = 7, kPf = 30, kP = 5, kQp = 24, kVpi = 25;
constexpr int kValuesPerLine = 250;

// Covers kW as well, which finish_special_channel_values then leaves out by a test of its own.
bool is_weir_type(std::int32_t code) { return (code >= 8 && code <= 20) || code == kDf; }
bool is_cir(std::int32_t code) { return code == kC || code == kI || code == kR; }

// Rows count from 1, so row 1 is the lowest level of a height table.
double row(const std::vector<real>& v, std::int32_t r) { return hw_row(v, r); }

std::string f(double v, int w, int d) { return core::edit_f(v, w, d); }

// The V-notch terms of a WV weir from its notch angle in degrees.
double v_notch_c(double t) { return 0.607165052 - 0.000874466963 * t + 0.00000610393334 * t * t; }
// At 90 degrees this gives about 0.0029, and v_notch_c about 0.578.
double v_notch_k(double t) {
  return 0.0144902648 - 0.00033955535 * t + 0.00000329819003 * t * t - 0.0000000106215442 * t * t * t;
}

// Writes the listing section by section from tables that are already finished. It changes neither
// tables nor channels, and it keeps references to the call and its tables, so both must outlive
// it.
class Listing {
 public:
  // The tables pointer is dereferenced here, so the caller must have ruled out null. The output
  // order is worked out once and shared by the sections that list by channel.
  explicit Listing(const ListingCall& call) : c_(call), t_(*call.tables), w_(call.channel_id_width) {
    file_ = core::unit_file(call.unit);
    order_ = output_positions(call.channel_output_order, call.channels.size());
  }

  // Returning early without a file matters, since line() uses the file pointer unchecked. The
  // older layout is a separate path and has no dam failure or pump section.
  void run() {
    if (file_ == nullptr) return;
    // Cut or padded to exactly 80 characters, so both layouts end their heading at a fixed column.
    std::string title = c_.title.substr(0, std::min<std::size_t>(c_.title.size(), 80));
    title.resize(80, ' ');
    if (c_.original) {
      original(title);
      return;
    }
    line();
    line();
    std::string head = blanks(11) + "SPECIAL CHANNEL DATA";
    // Padding to 50 makes the run title start in column 51.
    head.resize(50, ' ');
    line(head + title);
    line();
    if (t_.n_bridge_channels > 0 && !order_.empty()) bridges();
    if (t_.n_weir_channels > 0) weirs();
    // Called without a count test because it writes its heading only when it meets its first
    // channel.
    dam_failures();
    if (t_.n_vg_channels > 0) vgs();
    if (t_.n_culvert_channels >= 1) culverts();
    if (!order_.empty()) {
      pits();
      pumps();
    }
  }

 private:
  void line(std::string_view text = {}) { file_->write_line(text); }

  // The older routine's listing: bridges in entry order with their adjusted rows, the W
  // factors, then variable geometry, culverts and Q pits as the newer one lists them.
  void original(const std::string& title) {
    // With none of the four kinds present nothing is written, so pits on their own do not appear
    // in this layout.
    if (t_.n_bridge_channels == 0 && t_.n_weir_channels == 0 && t_.n_culvert_channels == 0 && t_.n_vg_channels == 0)
      return;
    line();
    line();
    line(blanks(11) + "SPECIAL CHANNEL DATA" + title);
    // The smaller of the stated count and the table's size, so a count that is too high cannot
    // read past the end. The other sections bound their entries in the same way.
    const std::int32_t n_entries = std::min<std::int32_t>(t_.n_bridge_entries, static_cast<std::int32_t>(t_.bridges.size()));
    for (std::int32_t e = 1; e <= n_entries; ++e) {
      const BridgeEntry& b = core::at1(t_.bridges, e);
      if (valid(b.channel)) bridge(b, false);
    }
    if (t_.n_weir_channels > 0) {
      line();
      line(" " + right("WEIR CHANNEL", 36) + " " + right("FACTOR", 14));
      line();
      for (std::int32_t e = 1; e <= weir_entries(); ++e) {
        const WeirEntry& we = core::at1(t_.weirs, e);
        if (!valid(we.channel)) continue;
        // A weir entry of another type in this layout ends the run, since its c[0] would not be
        // the reciprocal of a factor that the next line takes it for.
        if (ch(we.channel).kind != kW) internal("Should not be here [cnchin_w] - please contact ");
        // The table holds one over the factor: a stored 0.5 prints as 2.000.
        line(" " + right(id(we.channel), 36) + " " + f(1.0 / we.c[0], 14, 3));
      }
    }
    if (t_.n_vg_channels > 0) vgs();
    if (t_.n_culvert_channels >= 1) culverts();
    pits();
  }

  // Ends the run after a console message. The support contact is added in the older layout only,
  // whose texts lead up to it. Being declared noreturn, it must not come back from gisExits.
  [[noreturn]] void internal(const std::string& text) {
    core::console_line();
    core::console_line(text + (c_.original ? std::string(core::kSupportContact) : std::string()));
    gis::gisExits();
  }
  // Takes a channel number counted from 1; callers test it with valid() first.
  const Channel1d& ch(std::int32_t i) const { return core::at1(c_.channels, i); }
  bool valid(std::int32_t i) const { return i >= 1 && static_cast<std::size_t>(i) <= c_.channels.size(); }
  std::string id(std::int32_t i) const { return std::string(core::trim_right(ch(i).id)); }
  // Null for a number outside the curve list, which callers take to mean that the pit has no inlet
  // curve.
  static const PitInletCurve* inlet_curve(std::int32_t k) {
    const std::vector<PitInletCurve>& curves = pit_inlet_curves();
    return k >= 1 && static_cast<std::size_t>(k) <= curves.size() ? &core::at1(curves, k) : nullptr;
  }
  std::string curve_name(std::int32_t k) const {
    if (k < 1 || static_cast<std::size_t>(k) > c_.curve_names.size()) return {};  // no curve: blank
    return std::string(core::trim_right(core::at1(c_.curve_names, k)));
  }

  // A row's leading part and its values, at most 250 to a line; each further line starts
  // with 30 blanks, and a row filling its line exactly begins an empty one.
  void value_row(const std::string& lead, const std::vector<double>& v) {
    // For 250 values one full line is written, then an empty one. For 251 the second line holds 30
    // blanks and the last value, with no empty line after it.
    std::string text = lead;
    for (std::size_t k = 0; k < v.size(); ++k) {
      if (k > 0 && k % kValuesPerLine == 0) {
        line(text);
        text = blanks(30);
      }
      text += f(v[k], 10, 3);
    }
    line(text);
    if (!v.empty() && v.size() % kValuesPerLine == 0) line();
  }

  // Lists in output order, and a channel with several entries gets a block for each of them, in
  // entry order.
  void bridges() {
    const std::int32_t n_entries = std::min<std::int32_t>(t_.n_bridge_channels, static_cast<std::int32_t>(t_.bridges.size()));
    for (std::int32_t chn : order_)
      for (std::int32_t e = 1; e <= n_entries; ++e) {
        const BridgeEntry& b = core::at1(t_.bridges, e);
        if (b.channel == chn && valid(chn)) bridge(b, true);
      }
  }

  // One bridge entry: its heading, levels and loss rows (`newer`: the 2013 rows).
  void bridge(const BridgeEntry& b, bool newer) {
    const std::int32_t chn = b.channel;
    {
      {
        const Channel1d& c = ch(chn);
        const std::string L = c.adjust_flag ? "Adjusted" : "Fixed";
        const std::string M = b.spline ? "SPLINE" : "LINEAR";
        // A negative point count becomes zero; converted to a size for the columns below it would
        // be enormous.
        const std::int32_t n = std::max(b.n_points, 0);
        line();
        line();
        // The entry keeps the reciprocal of the factor, so it is inverted again for print.
        line(blanks(3) + "BRIDGE CHANNEL " + right(id(chn), 36) + blanks(4) + "FACTOR " + f(1.0 / b.inverse_factor, 10, 3) +
             blanks(5) + M + " INTERPOLATION     Energy Losses " + L);
        line();
        // The deck term is one over the coefficient squared: 1.5625 prints as 0.800.
        if (newer && c.kind == kBb) line("    Bridge Deck Discharge Coeff   " + f(1.0 / std::sqrt(b.deck_term), 10, 3));
        auto column = [&](auto value) {
          std::vector<double> v(static_cast<std::size_t>(n));
          for (std::int32_t r = 0; r < n; ++r) v[static_cast<std::size_t>(r)] = value(static_cast<std::size_t>(r));
          return v;
        };
        value_row(blanks(4) + "Water Level" + blanks(19), column([&](std::size_t r) { return b.levels[r]; }));
        if (n > kValuesPerLine) line(newer ? " " : "");
        // Outside kBb an adjusted bridge's loss values already include the fixed form loss. The
        // rows split them: a total of 0.5 with a form loss of 0.2 shows 0.2, 0.3 and 0.5.
        const double fl = static_cast<double>(c.form_loss);
        auto loss = [&](std::string_view label, auto value) { value_row(blanks(4) + std::string(label), column(value)); };
        auto losses = [&](std::size_t r) { return b.losses[r]; };
        // For kBb the loss values are the fixed part alone, so entrance and exit losses are added:
        // 0.2, 0.5 and 1.0 make 1.7.
        auto total = [&](std::size_t r) { return b.losses[r] + b.entrance_loss + b.exit_loss; };
        if (!newer && !c.adjust_flag) {
          loss("Energy Loss Coeff             ", losses);
        } else if (!newer) {
          loss("Fixed Energy Loss Coeff       ", [&](std::size_t) { return fl; });
          loss("Adjusted Energy Loss Coeff    ", [&](std::size_t r) { return b.losses[r] - fl; });
          loss("Total (Adjusted) Coeff        ", losses);
        } else if (c.kind != kBb && !c.adjust_flag) {
          loss("Energy Loss Coeff             ", losses);
        } else if (c.kind != kBb) {
          loss("Fixed Energy Loss Coeff       ", [&](std::size_t) { return fl; });
          loss("Unadjusted Energy Loss Coeff  ", [&](std::size_t r) { return b.losses[r] - fl; });
          loss("Total (Unadjusted) Loss Coeff ", losses);
        } else {
          // The flag changes only the labels in this branch; the numbers are the same for fixed
          // and adjusted losses.
          const bool adj = c.adjust_flag;
          loss("Fixed Energy Loss Coeff       ", losses);
          loss(adj ? "Unadjusted Entrance Loss Coeff" : "Fixed Entrance Loss Coeff     ",
               [&](std::size_t) { return b.entrance_loss; });
          loss(adj ? "Unadjusted Exit Loss Coeff    " : "Fixed Exit Loss Coeff         ",
               [&](std::size_t) { return b.exit_loss; });
          loss(adj ? "Total (Unadjusted) Loss Coeff " : "Total Loss Coeff              ", total);
        }
      }
    }
  }

  std::int32_t weir_entries() const {
    return std::min<std::int32_t>(t_.n_weir_channels, static_cast<std::int32_t>(t_.weirs.size()));
  }

  // Calls `each` for the weir entries whose channel type `take` accepts, in output order and then
  // entry order. valid() has to come before take, because the type is read through ch().
  template <class Take, class Row>
  void weir_rows(Take take, Row each) {
    for (std::int32_t chn : order_)
      for (std::int32_t e = 1; e <= weir_entries(); ++e) {
        const WeirEntry& we = core::at1(t_.weirs, e);
        if (we.channel == chn && valid(chn) && take(ch(chn).kind)) each(chn, we);
      }
  }

  // Both callers pass ten characters, which keeps the columns after it in line. The leading blanks
  // follow the width of the channel IDs.
  std::string weir_heading(std::string_view bkh) const {
    return blanks(w_ - 6) +
           "Channel       Type    Number         Invert      TOP Width      C (exc g)      Cadj        C Final      "
           "C (inc g)       Exp     Sub a     Sub b              P     " +
           std::string(bkh) + "       Upstream Head        Ka        Kp        Np";
  }

  // The coefficient part of a weir row: width, C, Cadj, C Final, C (inc g), Exp.
  std::string coefficients(std::int32_t type, const Channel1d& c, const WeirEntry& we) const {
    // Starts from given_c, not c[0], which finish_special_channel_values has already multiplied by
    // the adjustment; using c[0] would apply it twice. C 1.7 with an adjustment of 0.9 gives 1.53,
    // and with g at 9.81 the value including g is 4.792.
    const double C = we.given_c, Cadj = we.c[1], Exp = we.c[3], K = we.c[5];
    const double CF = C * Cadj, Cg = std::sqrt(c_.g) * CF, width = row(c.hw_width, 1);
    const std::string B = " ";
    // Three cases, tested in this order: a K above 0.0001 makes the final coefficient vary;
    // otherwise a C of zero or more is constant and printed; a negative C stands for one that
    // varies.
    if (type == kWo) {
      const std::string head = B + f(width, 14, 2);
      if (K > 0.0001)
        return head + B + f(C, 14, 3) + B + f(Cadj, 9, 3) + B + right("Varies", 14) + B + right("Varies", 14) + B +
               f(Exp, 9, 3);
      if (C >= 0.0)
        return head + B + f(C, 14, 3) + B + f(Cadj, 9, 3) + B + f(CF, 14, 3) + B + right("-", 14) + B + f(Exp, 9, 3);
      return head + B + right("Varies", 14) + B + f(Cadj, 9, 3) + B + right("Varies", 14) + B + right("Varies", 14) +
             B + f(Exp, 9, 3);
    }
    std::string wtext = f(width, 14, 2);
    // The width is a number only when the table has exactly two rows whose widths agree within
    // 0.001. Otherwise one figure could not describe the section.
    if (type == kWw && !(c.hw_rows == 2 && std::abs(row(c.hw_width, 1) - row(c.hw_width, 2)) < 0.001))
      wtext = right("Varies", 14);
    return B + wtext + B + f(C, 14, 3) + B + f(Cadj, 9, 3) + B + f(CF, 14, 3) + B + f(Cg, 14, 3) + B + f(Exp, 9, 3);
  }

  std::string submergence(double sa, double sb) const { return " " + f(sa, 9, 3) + " " + f(sb, 9, 3); }
  std::string head_text(const Channel1d& c) const { return right(c.adjust_flag ? "Energy Level" : "Water Level", 20); }
  std::string start(const std::string& name, const std::string& type_text, std::int64_t number, double invert) const {
    return " " + right(name, w_) + blanks(3) + right(type_text, 8) + core::edit_i(number, 10) + " " + f(invert, 14, 3);
  }
  static std::string na9x3() { return " " + right("n/a", 9) + " " + right("n/a", 9) + " " + right("n/a", 9); }
  // The third value is a count held as a real, so its fraction is cut off, not rounded.
  static std::string controls(const WeirEntry& we) {
    return " " + f(we.c[9], 9, 3) + " " + f(we.c[10], 9, 3) + core::edit_i(static_cast<std::int64_t>(std::trunc(we.c[11])), 10);
  }

  // The kW channels come first with their factor alone. The others follow with the full set of
  // settings, apart from kDf, which dam_failures lists.
  void weirs() {
    line();
    line("ORIGINAL WEIR (W) CHANNEL FACTORS");
    line();
    weir_rows([](std::int32_t k) { return k == kW; },
              [&](std::int32_t chn, const WeirEntry& we) { line(" " + right(id(chn), 36) + " " + f(1.0 / we.c[0], 14, 3)); });
    line();
    line("NEW WEIR (Wx) CHANNEL COEFFICIENTS AND SETTINGS");
    line();
    // The column heading waits for the first row, so it is left out when no channel qualifies.
    bool first = true;
    weir_rows([](std::int32_t k) { return k != kW && k != kDf; },
              [&](std::int32_t chn, const WeirEntry& we) {
                if (first) line(weir_heading("B/Kh/H0/Cg"));
                first = false;
                const Channel1d& c = ch(chn);
                const std::int32_t type = c.kind;
                const double K = we.c[5];
                // kWw always shows 1 as its number; the other types show their unit count rounded.
                std::string text = start(id(chn), c.type, type == kWw ? 1 : rounded(c.n_units), row(c.hw_level, 1));
                text += coefficients(type, c, we);
                text += submergence(we.c[6], we.c[7]);
                // For kWo a K below zero counts as not given and prints n/a, while zero is still
                // printed as a value.
                if (type == kWo && K >= 0.0)
                  text += " " + f(we.c[4], 14, 3) + " " + f(K, 14, 3);
                else if (type == kWo)
                  text += " " + f(we.c[4], 14, 3) + " " + right("n/a", 14);
                else if (type == kWv || type == kSp)
                  text += " " + right("n/a", 14) + " " + f(K, 14, 3);
                else
                  text += " " + right("n/a", 14) + " " + right("n/a", 14);
                text += head_text(c);
                // The control values are shown only for a channel tied to an operating control;
                // n/a keeps the columns filled for the rest.
                text += c.oc_number >= 1 ? controls(we) : na9x3();
                line(text);
              });
  }

  // Each channel gets two rows, the intact weir and the failed one. The title waits for the first
  // such channel, so a network without any adds no text.
  void dam_failures() {
    bool first = true;
    weir_rows([](std::int32_t k) { return k == kDf; },
              [&](std::int32_t chn, const WeirEntry& we) {
                if (first) {
                  line();
                  line("1D DAM FAILURE (DF) CHANNEL COEFFICIENTS AND SETTINGS");
                  line();
                  line(weir_heading("   B/Kh/H0"));
                }
                first = false;
                const Channel1d& c = ch(chn);
                // The table is indexed by channel number and may be shorter than the channel list;
                // a channel beyond its end gets default values.
                const DamFailureRows d = static_cast<std::size_t>(chn) <= c_.dam_failures.size()
                                             ? core::at1(c_.dam_failures, chn)
                                             : DamFailureRows{};
                const std::string letters_i(core::trim(network_reader::channel_type_letters(d.intact_type)));
                const std::string letters_f(core::trim(network_reader::channel_type_letters(d.failed_type)));
                const bool wo = d.intact_type == kWo;
                // The intact crest is the channel's lowest level plus the offset, and the failed
                // row uses the lowest level itself: 10.0 with an offset of 2.5 shows 12.5, then
                // 10.0.
                std::string text = start(id(chn) + "(Intact)", letters_i, 1, row(c.hw_level, 1) + d.intact_crest_offset);
                // An intact type other than kWo is passed as 0, which gives the plain form with a
                // numeric width.
                text += coefficients(wo ? kWo : 0, c, we);
                text += submergence(we.c[6], we.c[7]);
                if (wo)
                  text += " " + f(we.c[4], 14, 3) + " " + (we.c[5] >= 0.0 ? f(we.c[5], 14, 3) : right("n/a", 14));
                else
                  text += " " + right("n/a", 14) + " " + right("n/a", 14);
                text += head_text(c) + controls(we);
                line(text);
                // The failed weir's coefficients are not adjusted beforehand, so the product is
                // made here.
                const double cf = d.cd_failed * d.cf_failed;
                text = start(id(chn) + "(Failed)", letters_f, 1, row(c.hw_level, 1));
                text += " " + f(d.failed_top_width, 14, 2) + " " + f(d.cd_failed, 14, 3) + " " + f(d.cf_failed, 9, 3) +
                        " " + f(cf, 14, 3) + " " + f(std::sqrt(c_.g) * cf, 14, 3) + " " + f(d.ex_failed, 9, 3);
                text += submergence(d.sa_failed, d.sb_failed);
                text += " " + right("n/a", 14) + " " + right("n/a", 14) + head_text(c) + na9x3();
                line(text);
              });
  }

  // Rows follow entry order, not the output order that the other channel sections use.
  void vgs() {
    line();
    line();
    line(blanks(10) + "VARIABLE GEOMETRY CHANNELS");
    line();
    std::string h1 = blanks(4) + "VARIABLE" + blanks(10) + "DEPTH" + blanks(10) + "WIDTH";
    for (int k = 0; k < 3; ++k) h1 += blanks(9) + "BOTTOM" + blanks(11) + "SIDE";
    line(h1);
    std::string h2 = blanks(1) + "CHANNEL NO.";
    for (int k = 0; k < 2; ++k) h2 += blanks(10) + "LIMIT";
    for (int k = 0; k < 2; ++k) h2 += blanks(5) + "INIT. VEL.";
    for (int k = 0; k < 2; ++k) h2 += blanks(4) + "RATE FACTOR";
    for (int k = 0; k < 2; ++k) h2 += blanks(10) + "POWER";
    line(h2);
    line();
    line();
    const std::int32_t n = std::min<std::int32_t>(t_.n_vg_channels, static_cast<std::int32_t>(t_.vgs.size()));
    for (std::int32_t e = 1; e <= n; ++e) {
      const VgEntry& v = core::at1(t_.vgs, e);
      // An entry whose channel number is out of range keeps its row, with a blank ID.
      std::string text = " " + right(valid(v.channel) ? id(v.channel) : std::string(), 36) + " ";
      // The first four values get 3 decimals, the next two 6 because rate factors can be very
      // small, and the last two 1.
      for (int k = 0; k < 8; ++k) text += f(v.v[static_cast<std::size_t>(k)], 15, k < 4 ? 3 : k < 6 ? 6 : 1);
      line(text);
    }
  }

  // One row per culvert channel in output order, with its inverts and obverts worked out at both
  // ends from the table's levels.
  void culverts() {
    line();
    line();
    line();
    line("          CULVERT AND PIPE DATA");
    line();
    line();
    line(blanks(w_ + 29) +
         "Inverts             Obverts        Length     Slope       n      Diameter    Height     Inlet Contraction  "
         "        Energy Loss Coeffs        Ent/Exit");
    line(blanks(w_ - 2) +
         "Channel      Type   No      U/S       D/S       U/S       D/S                 (%)               or Width    "
         "            Height     Width    Entrance      Exit     Fixed     Losses ");
    const std::int32_t n = std::min<std::int32_t>(t_.n_culvert_channels, static_cast<std::int32_t>(t_.culverts.size()));
    for (std::int32_t chn : order_) {
      const CulvertEntry* v = nullptr;
      // The search stops at the first entry for the channel, the same one that scales its full
      // area in finish_special_channel_values.
      for (std::int32_t e = 1; e <= n && v == nullptr; ++e)
        if (core::at1(t_.culverts, e).channel == chn) v = &core::at1(t_.culverts, e);
      if (v == nullptr || !valid(chn)) continue;
      const Channel1d& c = ch(chn);
      // Half the fall along the channel, as the table's levels stand for mid length. Length 40 and
      // slope 0.01 give 0.2, so a lowest level of 5.0 prints as 5.2 upstream and 4.8 downstream.
      const double hf = static_cast<double>(c.slope) * 0.5 * static_cast<double>(c.length);
      const double z1 = row(c.hw_level, 1), zt = row(c.hw_level, hw_row_count(c));
      // Each form fills the same 22 columns, two numbers or a text in their place, so the columns
      // after it stay in line.
      std::string D;
      if (c.kind == kC) {
        D = f(row(c.hw_level, 2) - z1, 12, 3) + "     -----";
      } else if (c.kind == kR || c.kind == kPf) {
        D = f(row(c.hw_width, 1), 12, 3) + f(row(c.hw_level, 2) - z1, 10, 3);
      } else if (c.kind == kI) {
        D = blanks(10) + "Irregular" + blanks(3);
      } else {
        // A culvert entry on any other channel type ends the run, so D is set whenever the row is
        // written.
        internal(c_.original ? "Should not be here [chncin CRI] - please contact " : "Should not be here [chncin CRI]");
      }
      // The barrel count comes from the entry, not the channel. The slope is a fraction and is
      // printed in percent, and the exit loss prints as 1 - c[3], so a stored 0 shows 1.000.
      line(blanks(5) + right(id(chn), w_) + blanks(2) + right(c.type, 8) + core::edit_i(v->n_barrels, 5) + f(z1 + hf, 10, 3) +
           f(z1 - hf, 10, 3) + f(zt + hf, 10, 3) + f(zt - hf, 10, 3) + f(c.length, 10, 1) + f(100.0 * c.slope, 10, 2) +
           f(c.manning_n, 10, 3) + D + f(v->c[0], 12, 3) + f(v->c[1], 10, 3) + f(v->c[2], 12, 3) +
           f(1.0 - v->c[3], 10, 3) + f(c.form_loss, 10, 3) + blanks(4) + right(c.adjust_flag ? "Adjusted" : "Fixed", 8));
    }
  }

  // A node number outside the list gives a bed level of 0, which then prints like a real one.
  double bed(std::int32_t node) const {
    return node >= 1 && static_cast<std::size_t>(node) <= c_.nodes.size()
               ? static_cast<double>(core::at1(c_.nodes, node).bed_level)
               : 0.0;
  }

  void pits() {
    bool first = true;
    for (std::int32_t chn : order_) {
      if (!valid(chn)) continue;
      const Channel1d& c = ch(chn);
      // The older layout picks pits by their type label alone; the newer one needs the pit flag
      // and one of the two pit types.
      const bool q_pit = c_.original ? core::trim_right(c.type_label) == "Q" : c.pit_channel && (c.kind == kQp || c.kind == kVpi);
      if (!q_pit) continue;
      if (first) {
        line();
        line();
        line();
        line("          Q PIT DATA");
        line();
        line();
        line(blanks(w_ + 24) + "Ground    Bottom     Depth     Width      Area     Orifice       Width    Inlet");
        line(blanks(w_ - 2) +
             "Channel      Conn   No     Level     Level                                     Width  Multiplier    Curve");
      }
      first = false;
      // A pit without a height table stands at its inverts, its inlet's level.
      const double ground = c.hw_level.empty() ? network_reader::channel_bed(c) : row(c.hw_level, 1),
                   bottom = bed(c.ds_node);
      // Without one it has its own width, and its inlet curve's flow area and entry (orifice)
      // width.
      const PitInletCurve* curve = inlet_curve(c.curve_index);
      const double width = c.hw_width.empty() ? static_cast<double>(c.structure_width) : row(c.hw_width, 1);
      // The pit's own area counts as given when it is more than 1 above the unset value, a margin
      // that does not depend on exact equality. After it comes the inlet curve's flow area, then
      // zero.
      const double area = c.pit_area > real(network_reader::kUnset + 1.0) ? static_cast<double>(c.pit_area)
                          : curve != nullptr                              ? curve->flow_area
                                                                          : 0.0;
      // The second width row holds the orifice width, so the table must have two rows before it is
      // read; otherwise the inlet curve's entry width or zero is used.
      const double orifice = c.hw_width.size() >= 2 ? row(c.hw_width, 2) : curve != nullptr ? curve->entry_width : 0.0;
      line(blanks(5) + right(id(chn), w_) + blanks(2) + right(c.kind == kQp ? "Channel" : "Virtual", 8) +
           core::edit_i(rounded(c.n_units), 5) + f(ground, 10, 3) + f(bottom, 10, 3) + f(ground - bottom, 10, 3) +
           f(width, 10, 3) + f(area, 10, 2) + f(orifice, 12, 3) + f(c.width_multiplier, 12, 3) + blanks(4) +
           curve_name(c.curve_index));
    }
  }

  void pumps() {
    bool first = true;
    for (std::int32_t chn : order_) {
      if (!valid(chn) || ch(chn).kind != kP) continue;
      const Channel1d& c = ch(chn);
      if (first) {
        line();
        line();
        line();
        line("          P (PUMP) DATA");
        line();
        line();
        line(blanks(w_ + 26) + "Pump     Inlet    Outlet      Pipe    Pump Flow");
        line(blanks(w_ - 2) + "Channel      Type   No    Soffit    Invert    Invert  Diameter    Curve");
      }
      first = false;
      // Operating control wins over a pump curve, and a pump with neither is shown as constant.
      const std::string K = c.oc_number >= 1 ? "OPERATED" : c.curve_index >= 1 ? curve_name(c.curve_index) : "Constant";
      // Lowest level plus half the fall plus the pipe diameter, which the first width row holds:
      // 2.0 + 0.1 + 0.6 = 2.7.
      const double soffit = row(c.hw_level, 1) + static_cast<double>(c.slope) * 0.5 * static_cast<double>(c.length) +
                            row(c.hw_width, 1);
      line(blanks(5) + right(id(chn), w_) + blanks(2) + right(c.type, 8) + core::edit_i(rounded(c.n_units), 5) +
           f(soffit, 10, 3) + f(bed(c.us_node), 10, 3) + f(bed(c.ds_node), 10, 3) + f(row(c.hw_width, 1), 10, 3) +
           blanks(4) + K);
    }
  }

  const ListingCall& c_;
  const SpecialChannelTables& t_;
  int w_;
  // Null when the unit has no open file; run() is the only place that tests it.
  core::UnitFile* file_ = nullptr;
  // Channel numbers counted from 1, in the order in which they are listed.
  std::vector<std::int32_t> order_;
};

}  // namespace

// Turns the values read into those used later: adjusted weir coefficients, V-notch terms and
// culvert areas for all barrels. It changes both tables and channels in place.
void finish_special_channel_values(SpecialChannelTables& t, std::span<Channel1d> channels) {
  // The products below are not repeatable. A coefficient of 1.7 with an adjustment of 0.9 becomes
  // 1.53, and a second pass would make it 1.377. The flag lives in the tables, so it holds across
  // calls.
  if (t.values_finished) return;
  t.values_finished = true;
  const auto n = static_cast<std::int32_t>(channels.size());
  auto valid = [&](std::int32_t i) { return i >= 1 && i <= n; };
  auto channel = [&](std::int32_t i) -> Channel1d& { return core::at1(channels, i); };
  const std::int32_t n_weirs = std::min<std::int32_t>(t.n_weir_channels, static_cast<std::int32_t>(t.weirs.size()));
  for (std::int32_t e = 1; e <= n_weirs; ++e) {
    WeirEntry& w = core::at1(t.weirs, e);
    if (!valid(w.channel)) continue;
    const Channel1d& c = channel(w.channel);
    // A kW entry keeps the reciprocal of its factor in c[0], which the listing inverts, so it must
    // not be adjusted here.
    if (!is_weir_type(c.kind) || c.kind == kW) continue;
    if (c.kind == kWv) {
      // For this type the first width row holds the notch angle. A coefficient that was given is
      // kept and only one near zero is worked out, while the K term is always set from the angle.
      const double theta = row(c.hw_width, 1);
      if (w.c[0] < 0.000001) w.c[0] = v_notch_c(theta);
      w.c[5] = v_notch_k(theta);
    }
    // Must come before the product, since the listing shows the coefficient before adjustment. A
    // negative coefficient is left as it is, because its sign marks one that varies.
    w.given_c = w.c[0];
    if (w.c[0] > 0.0) w.c[0] *= w.c[1];
  }
  // A culvert's full area was stored for one barrel; the first entry of its channel scales it.
  const std::int32_t n_culverts = std::min<std::int32_t>(t.n_culvert_channels, static_cast<std::int32_t>(t.culverts.size()));
  // One place more than there are channels, because the numbers count from 1.
  std::vector<char> scaled(static_cast<std::size_t>(n) + 1, 0);
  for (std::int32_t e = 1; e <= n_culverts; ++e) {
    const CulvertEntry& v = core::at1(t.culverts, e);
    if (!valid(v.channel) || scaled[static_cast<std::size_t>(v.channel)] != 0) continue;
    scaled[static_cast<std::size_t>(v.channel)] = 1;
    // Three barrels of 1.131 become 3.393. The section table summary stores the area of a single
    // barrel in this same field, so it has to run before this step; afterwards it would undo the
    // scaling.
    channel(v.channel).culvert_full_area *= static_cast<real>(v.n_barrels);
  }
  // Goes through all channels, so one of these types is reset even when it has no culvert entry.
  for (Channel1d& c : channels)
    if (is_cir(c.kind)) c.culvert_aux_value = real(0);
}

// Without tables nothing happens. Otherwise the values are finished first, even if no results file
// is open, because the listing prints them and stops early without a file.
void write_special_channel_listing(const ListingCall& call) {
  if (call.tables == nullptr) return;
  finish_special_channel_values(*call.tables, call.channels);
  Listing(call).run();
}

}  // namespace kivran::network_outputs
