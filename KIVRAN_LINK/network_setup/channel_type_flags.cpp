// Channel type labels and flags. A label is taken out of the field once found, so that the
// longer labels tested first (Q(VPI), PF, the W-letter weirs, RG, SP, BB) are not read again as
// single letters; the flags come out before the single-letter labels for the same reason.

#include "network_setup/channel_type_flags.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"

namespace kivran::network_setup {

namespace nr = network_reader;

namespace {

// These bounds size the counter array, here 36 entries; a type code outside them needs the range
// widened first.
constexpr std::int32_t kFirstCode = -4, kLastCode = 31;
constexpr std::int32_t kNormal = -1;

// Counters by type code, -4 to 31.
struct TypeCounts {
  std::array<std::int32_t, kLastCode - kFirstCode + 1> n{};
  // Shifts the code to an index: -4 becomes 0 and 31 becomes 35. There is no range check, so
  // callers must pass a code within the bounds.
  std::int32_t& operator[](std::int32_t code) { return n[static_cast<std::size_t>(code - kFirstCode)]; }
};

bool in(std::int32_t code, std::initializer_list<std::int32_t> set) {
  for (const std::int32_t c : set)
    if (c == code) return true;
  return false;
}
bool culvert_code(std::int32_t c) { return in(c, {2, 3, 7}); }
bool adjustable_code(std::int32_t c) { return in(c, {1, 2, 3, 7}); }
bool gate_or_weir_code(std::int32_t c) { return in(c, {8, 9, 10}) || (c >= 12 && c <= 20); }
// The weir range ends at 18, so a V-notch (19) or standard weir (20) with an operating control is
// refused with ERROR 1333.
bool operable_code(std::int32_t c) { return in(c, {5, 7, 8, 9, 10, 23, 30, 31}) || (c >= 12 && c <= 18); }

// One channel's decoding: the shrinking working field and the conflict marker.
class FieldDecoder {
 public:
  // field_ must be declared before work_, because members are initialised in declaration order and
  // work_ is copied from it.
  FieldDecoder(const nr::Channel1d& ch, TypeCounts& counts, bool& error)
      : ch_(ch),
        counts_(counts),
        error_(error),
        field_(core::str_upper(core::trim(ch.type))),
        work_(field_) {}

  // The label's code when it is in the field and nothing was found before it; else `so_far`.
  std::int32_t take_label(std::string_view label, std::int32_t so_far, std::int32_t code) {
    const std::size_t at = work_.find(label);
    if (at == std::string::npos || conflict_) return so_far;
    // In "CR", C gives 2 and R then meets a non-zero code, so the conflict is posted and C's code
    // is kept. The marker makes later labels return at once, which limits this message to one per
    // channel.
    if (so_far != 0) {
      located("ERROR 1332 - Conflicting types (");
      conflict_ = true;
      return so_far;
    }
    work_.erase(at, label.size());
    work_ = std::string(core::trim(work_));
    // Counted as soon as the label is taken, which is why a later change of type must move the
    // count too.
    ++counts_[code];
    // Open-channel types have negative codes and keep the blank label.
    if (code > 0) label_ = core::pad(label.substr(0, 2), 2);
    return code;
  }
  // Removes one occurrence only; a repeated letter stays in the working field.
  bool take_flag(char letter) {
    const std::size_t at = work_.find(letter);
    if (at == std::string::npos) return false;
    work_.erase(at, 1);
    return true;
  }
  // Adds the closing bracket itself, so each heading passed in must end with an open one. It only
  // records the error, and the caller decides whether to go on.
  void located(std::string_view head) {
    error_ = true;
    core::post_message(1, std::string(head) + field_ + ") for channel " + std::string(core::trim(ch_.id)), {},
                       {}, ch_.x, ch_.y);
  }
  bool blank() const { return core::str_is_blank(work_); }
  const std::string& label() const { return label_; }

 private:
  const nr::Channel1d& ch_;
  TypeCounts& counts_;
  bool& error_;
  std::string field_;  // as read, upper case, for the messages
  std::string work_;
  std::string label_ = "  ";
  bool conflict_ = false;
};

struct CountLine {
  std::int32_t code;  // kOperated for the operated structures
  std::string_view text;
};
// Lies outside the counter range, so it must be compared before a line's code is used as an index.
constexpr std::int32_t kOperated = 1000;
constexpr CountLine kCountLines[] = {
    {-1, "Number of Normal (Blank) Channels ....... "},
    {1, "Number of B  (Bridge) Structures ........ "},
    {22, "Number of BB (Bridge) Structures ........ "},
    {2, "Number of C  (Circular) Culverts ........ "},
    {-3, "Number of G  (Gradient) Channels ........ "},
    {3, "Number of I  (Irregular) Culverts ....... "},
    {4, "Number of M  (hQh Matrix) Channels ...... "},
    {-4, "Number of N  (Non-Inertial) Channels .... "},
    {kOperated, "Number of O  (Operated) Structures ...... "},
    {5, "Number of P  (Pump) Channels ............ "},
    {23, "Number of Q  (Depth-Discharge) Channels . "},
    {24, "Number of Q  (Depth-Discharge) Pits ..... "},
    {25, "Number of VPI Virtual Pipe Inlet Pits ... "},
    {26, "Number of VPO Virtual Pipe Outlet Pits .. "},
    {7, "Number of R  (Rectangular) Structures ... "},
    {8, "Number of RG (Radial Gate) Structures ... "},
    {-2, "Number of S  (Sloping Open) Channels .... "},
    {9, "Number of SG (Sluice Gate) Structures ... "},
    {10, "Number of SP (Spillway) Structures ...... "},
    {11, "Number of W  (Original Weir) Structures.. "},
    {12, "Number of WB (Broad-crested Weirs)....... "},
    {13, "Number of WC (Crump Weirs)............... "},
    {14, "Number of WD (User-defined Weirs)........ "},
    {15, "Number of WO (Ogee-crested Weirs)........ "},
    {16, "Number of WR (Rectangular Weirs)......... "},
    {18, "Number of WT (Trapezoidal Weirs)......... "},
    {19, "Number of WV (V-Notch Weirs)............. "},
    {20, "Number of WW (Standard Weirs)............ "},
    {30, "Number of PF (1D Pipe Failure).......... "},
    {31, "Number of DF (1D Dam Failure)........... "},
};
// The screen has long shown these two lines spelt so.
constexpr std::string_view kScreenPf = "Number of PF (1D Pipe Failture).......... ";
constexpr std::string_view kScreenDf = "Number of DF (1D Dam Failture)........... ";

std::string itext(std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); }

// Decodes channel `ch`; an invalid type leaves its fields as they were at entry.
void decode(nr::Channel1d& ch, TypeCounts& counts, std::int32_t& operated, bool& error) {
  FieldDecoder d(ch, counts, error);
  std::int32_t primary = 0;
  primary = d.take_label("Q(VPI)", primary, 25);
  primary = d.take_label("Q(VPO)", primary, 26);
  primary = d.take_label("Q(PIT)", primary, 24);
  primary = d.take_label("PF", primary, 30);
  std::int32_t weir = d.take_label("DF", primary, 31);
  static constexpr std::pair<std::string_view, std::int32_t> kWeirs[] = {
      {"WB", 12}, {"WC", 13}, {"WD", 14}, {"WO", 15}, {"WR", 16}, {"WT", 18}, {"WV", 19}, {"WW", 20}};
  for (const auto& [label, code] : kWeirs) weir = d.take_label(label, weir, code);
  primary = d.take_label("RG", primary, 8);
  primary = d.take_label("SG", primary, 9);
  const std::int32_t sp = d.take_label("SP", primary, 10);
  // The weir and DF labels run in their own chain, which gives the type only when the other chain
  // found nothing: "WB" leaves sp at 0 and yields 12, while "SG" yields 9.
  primary = sp == 0 ? weir : sp;

  // Labels of two or more letters are gone by now, so "WOE" has only its E left to read as a flag,
  // and its O is not taken for an operated structure.
  const bool a = d.take_flag('A'), fd = d.take_flag('D'), e = d.take_flag('E'), fl = d.take_flag('F');
  const bool h = d.take_flag('H'), n = d.take_flag('N'), u = d.take_flag('U'), v = d.take_flag('V');
  const bool o = d.take_flag('O');

  // BB has to stand before B, or "BB" would be taken as a plain bridge with a letter left over.
  static constexpr std::pair<std::string_view, std::int32_t> kSingles[] = {
      {"BB", 22}, {"B", 1}, {"C", 2}, {"G", -3}, {"I", 3}, {"M", 4}, {"P", 5}};
  for (const auto& [label, code] : kSingles) primary = d.take_label(label, primary, code);
  // A bare Q depends on the channel: a pit gets 24, the same code as Q(PIT), and anything else 23.
  primary = d.take_label("Q", primary, ch.pit_channel ? 24 : 23);
  primary = d.take_label("R", primary, 7);
  primary = d.take_label("S", primary, -2);
  primary = d.take_label("W", primary, 11);

  // No label was found. Letters still left make the type invalid, whereas an empty remainder is a
  // normal channel, so "U" alone is a normal channel with flag_u set.
  if (primary == 0) {
    if (!d.blank()) {
      d.located("ERROR 1331 - Invalid type (");
      return;
    }
    primary = kNormal;
    ++counts[kNormal];
  }
  const nr::JoldaOptions& opt = nr::jolda_options();
  ch.type_label = d.label();
  // Sets the default that the A and F flags below may override: culverts and the other types each
  // follow their own run option, and BB is always adjusted.
  ch.adjust_flag = culvert_code(primary) ? opt.losses_adjust : (primary == 22 ? true : opt.losses_adjust_bg);
  if (ch.oc_number > 0) {
    if (operable_code(primary))
      ++operated;
    else
      d.located("ERROR 1333 - Invalid flags (");
  }
  if (u) ch.flag_u = true;
  if (v) {
    if (primary < 0 || primary == 11)
      ch.flag_v = true;
    else
      d.located("ERROR 1333 - Invalid flags (");
  }
  // A and F are each tested against the other, so "CAF" posts the conflict twice and keeps the
  // default set above.
  if (a) {
    if (!adjustable_code(primary))
      d.located("ERROR 1333 - Invalid flags (");
    else if (fl)
      d.located("ERROR 1332 - Conflicting flags (");
    else
      ch.adjust_flag = true;
  }
  if (fl) {
    if (adjustable_code(primary)) {
      if (a)
        d.located("ERROR 1332 - Conflicting flags (");
      else
        ch.adjust_flag = false;
    } else if (primary == -2) {
      // On a sloping channel F selects mode 3 instead of switching off the loss adjustment. The
      // later default of 1 respects it, so "S" ends with 1 and "SF" with 3.
      ch.sloping_mode = 3;
    } else {
      d.located("ERROR 1333 - Invalid flags (");
    }
  }
  // Goes round once for E and once for H, so "SGEH" gets a conflict message for each.
  for (const auto& [given, other] : {std::pair{e, h}, std::pair{h, e}}) {
    if (!given) continue;
    if (!gate_or_weir_code(primary))
      d.located("ERROR 1333 - Invalid flags (");
    else if (other)
      d.located("ERROR 1332 - Conflicting flags (");
  }
  if (fd) {
    if (culvert_code(primary))
      ch.flag_d = 1;
    else
      d.located("ERROR 1333 - Invalid flags (");
  }
  // An O flag needs an operating control to run on; without one the type is refused.
  if (o && ch.oc_number <= 0) d.located("ERROR 1333 - Invalid flags (");
  if (primary == -3) ch.is_gradient = true;
  if (primary == -2 && ch.sloping_mode != 3) ch.sloping_mode = 1;
  // Must follow the gradient and sloping settings, which depend on the original code. "GN" ends as
  // kind -4 with is_gradient still true, and its count moves from -3 to -4 so that the totals stay
  // right.
  if (n) {
    if (in(primary, {-3, -2, -1})) {
      --counts[primary];
      primary = -4;
      ch.type_label = "N ";
      ++counts[-4];
    } else {
      d.located("ERROR 1333 - Invalid flags (");
    }
  }
  // Comes after the flags so that no open-channel type keeps an adjustment, whatever the run
  // options gave it.
  if (primary < 0) ch.adjust_flag = false;
  ch.kind = primary;
  ch.structure_switches[2] = culvert_code(primary) && !ch.pit_channel;
}

}  // namespace

void flgdec(std::int32_t structure_limit, bool& error) {
  nr::Network1d& net = nr::network_1d();
  const std::int32_t n = net.channel_count;
  for (std::int32_t c = 1; c <= n; ++c) {
    // Cleared for every channel before decoding, because decode returns early on an invalid type
    // and relies on these values: such a channel ends with kind 0 and a blank label.
    nr::Channel1d& ch = net.channel(c);
    ch.is_gradient = false;
    ch.sloping_mode = 0;
    ch.flag_u = ch.flag_v = false;
    ch.flag_d = 0;
    ch.kind = 0;
    ch.type_label = "  ";
  }
  TypeCounts counts;
  std::int32_t operated = 0;
  for (std::int32_t c = 1; c <= n; ++c) decode(net.channel(c), counts, operated, error);

  const int log = nr::one_d_settings().log_unit;
  core::console_line();
  core::write_unit_line(log, "");
  for (const CountLine& line : kCountLines) {
    const std::string count = itext(line.code == kOperated ? operated : counts[line.code]);
    const std::string_view screen = line.code == 30 ? kScreenPf : line.code == 31 ? kScreenDf : line.text;
    core::console_line(std::string(screen) + count);
    core::write_unit_line(log, std::string(line.text) + count);
  }
  // Starts at 1, so the open-channel types have no limit, and the matrix type (4) is exempt. A
  // count equal to the limit passes.
  for (std::int32_t code = 1; code <= kLastCode; ++code) {
    if (code == 4 || counts[code] <= structure_limit) continue;
    error = true;
    core::post_message(1, "ERROR 1334 - Too many " + std::string(nr::channel_type_letters(code)) +
                              " channels found.  Found " + itext(counts[code]) + ", but maximum should be " +
                              itext(structure_limit) + ".  Please contact " +
                              std::string(core::kSupportContact));
  }
}

void decode_network_channel_types(bool& error) {
  const nr::Network1d& net = nr::network_1d();
  // The limit is at least the number of channels, and one channel adds at most one to a given
  // type's counter, so ERROR 1334 cannot arise by this route.
  flgdec(std::max(net.channel_capacity, net.channel_count), error);
}

}  // namespace kivran::network_setup
