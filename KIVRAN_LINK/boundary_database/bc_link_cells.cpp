/*
 * Works out how a 1D link meets its 2D cells and raises the messages that go with it. The weights
 * of a segment give an HX cell its two nodes, while a holder kept by the caller settles which
 * object has the cell. A node's code is split into type and flags, and flags of that form decide
 * pit, offset and spreading.
 */
#include "boundary_database/bc_link_cells.h"

#include <string>

#include "boundary_database/bc_messages.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::boundary_database {

int sx_cn_connection(BcReaderContext& c) {
  for (int v = 1; v <= c.nvert(); ++v) {
    int k = -1;
    // A connection without a node does not end the search, so the earliest vertex that reaches a
    // node wins.
    if (find_connection_at_point(c, v, 0, k) && core::at1(c.connections, k).node != 0) return k;
  }
  return 0;
}

HxCellShare hx_cell_share(const StretchWeights& w, double t, const BcReaderRules& r) {
  // The node with the larger sum over both ends becomes p; s0 and s1 are the other node's weights
  // at the ends. With wa 0.9 and 0.3 and wb 0.1 and 0.7, p is a: t = 0.5 gives b a share of 0.4,
  // and t = 1 gives 0.7, so b becomes main with weight 0.3.
  const bool a_side = w.wa_p + w.wa_q >= real(1);
  const int p = a_side ? w.a : w.b, q = a_side ? w.b : w.a;
  const real s0 = a_side ? w.wb_p : w.wa_p, s1 = a_side ? w.wb_q : w.wa_q;
  const double rise =
      r.hx_share_in_real ? static_cast<double>(s1 - s0) : static_cast<double>(s1) - static_cast<double>(s0);
  const double share = std::clamp(static_cast<double>(s0) + t * rise, 0.0, 1.0);
  if (share > 0.5) return {q, p, 1.0 - share};
  return {p, q, share};
}

bool hx_cell_refused(HxHolder& h, int object, int slot, int start, bool qt_line, const BcReaderRules& r,
                     double x, double y) {
  if (h.object == 0) {
    h = {object, slot};
    return false;
  }
  // With `start` 0 the bound is still 1, so slot 1 is reported and slot 2 is not.
  if (r.hx_repeat_checked && h.slot <= std::max(1, start))
    core::post_message(1, "CHECK 2108 - 2D HX link applied more than once at cell.", {}, {}, x, y);
  if (r.qt_contest_frees && qt_line && h.object != object) {
    // The cell is freed but still refused to this QT line; the next HX object to meet it can take
    // it.
    h = {};
    report_contested_qt_cell(x, y);
  }
  return true;
}

PitCode pit_code(std::string_view connection) {
  PitCode p;
  p.code = std::string(connection);
  // Pads or cuts to four characters so both substr calls stay in range: "sxg" gives type "SX" and
  // flags "g ", their case kept.
  p.code.resize(4, ' ');
  p.passed_over = p.code == "----";
  p.type = core::str_upper(p.code.substr(0, 2));
  p.flags = p.code.substr(2, 2);
  return p;
}

PitConnection pit_connection(std::string_view flags, int kind, bool by_kind, bool by_p_flag,
                             double pit_offset, const BcReaderRules& r) {
  PitConnection c;
  if (by_kind) {
    c.pit = kind == 1 || kind == 2 || kind == 11 || kind == 21;
    c.offset = c.pit && kind != 2 ? pit_offset : 0.0;
  } else if (by_p_flag) {
    c.pit = (flags.size() > 1 && (flags[1] == 'P' || flags[1] == 'p')) ||
            (r.pit_mark_xx && core::str_upper(flags) == "XX");
    c.offset = c.pit ? pit_offset : 0.0;
  } else {
    c.offset = pit_offset;
  }
  // G is tested before S, so flags holding both spread as a pit.
  c.spread_as_pit = core::str_contains_nocase(flags, "G")   ? true
                    : core::str_contains_nocase(flags, "S") ? false
                                                            : c.pit;
  return c;
}

namespace {
std::string real_text(real w) { return std::string(core::trim(core::real_to_text(w))); }
}  // namespace

void report_pit_cell_limit(int limit, std::optional<real> width, int wanted, double x, double y) {
  std::string third = width ? "Pit Width = " + real_text(*width) : std::string();
  if (wanted >= 0)
    third += (third.empty() ? "" : "  ") + std::string("Number Cells Wanted = ") + std::to_string(wanted);
  core::post_message(1, kPitCellLimit, "Limit of connected cells = " + std::to_string(limit), third, x, y);
}

void report_spread_shortfall(bool pit_rule, const SpreadShortfall* counts, double x, double y) {
  const char* text = pit_rule
                         ? "ERROR 2216 - Could not find enough 2D cells to spread 1D pit connection over."
                         : "ERROR 2217 - Could not find enough 2D cells to spread 1D node connection over.";
  if (counts == nullptr) {
    core::post_message(1, text, {}, {}, x, y);
    return;
  }
  core::post_message(1, text,
                     std::string(pit_rule ? "Pit Width = " : "Node Width = ") + real_text(counts->width),
                     "Number Cells Wanted = " + std::to_string(counts->wanted) +
                         "  Number Cells Found = " + std::to_string(counts->found),
                     x, y);
}

void report_sx_lowered(std::string_view label, double amount, double warning_from, std::string_view unit,
                       int blank_lines, const BcReaderRules& r, double x, double y) {
  // An amount equal to the threshold is already a WARNING, and a WARNING is never sent to the log
  // alone.
  const bool warning = !(amount < warning_from);
  core::post_message(warning || !r.lowered_check_log_only ? blank_lines : -1,
                     lowered_sx_zpt(label, amount, warning, unit), {}, {}, x, y);
}

void report_sx_above_bed(bool error, double top, double bed, const BcReaderRules& r, double x, double y) {
  // The difference is taken in double before narrowing, so its last digit may not match the two
  // figures shown.
  const std::string t = "ZC + Wet/Dry Depth = " + real_text(static_cast<real>(top)),
                    b = "1D Node Bed = " + real_text(static_cast<real>(bed)),
                    d = "Difference = " + real_text(static_cast<real>(top - bed));
  if (r.sx_bed_beside_top)
    core::post_message(1, sx_link_above_bed(error), t + "  " + b, d, x, y);
  else
    core::post_message(1, sx_link_above_bed(error), t, b + "  " + d, x, y);
}

}  // namespace kivran::boundary_database
