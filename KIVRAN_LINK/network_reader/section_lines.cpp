// Cross-section and BG lines of the table links bound to the channels they meet. A line
// crossing a channel midway gives it its section; lines at its ends give its end sections.
// Among midway lines the higher priority (a later table layer) wins, equal priorities are
// refused, and a line taken by one channel is refused to the next. A bridge reads the table
// of the BG line it takes and of an LC line that meets it.
// Module data: the lines each channel took and the bridge tables (reset with the module data).

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "kivran/module_reset.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/table_links.h"

namespace kivran::network_reader {

namespace {

SectionLines g_lines;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_lines.reset(); });

enum class Meets { kNone, kMidway, kUpstream, kDownstream };

std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

void at(double x, double y, bool& error, std::string_view line1, std::string_view line2 = {}) {
  if (line1.substr(0, 5) == "ERROR") error = true;
  core::post_message(1, line1, line2, {}, x, y);
}
void at_line(const TableLink& l, bool& error, std::string_view text) {
  at(l.location_x(), l.location_y(), error, text);
}

// Where a line meets the channel drawn through `obj`'s vertices.
Meets meeting(const TableLink& l, const NwkObject& obj) {
  const real tol = static_cast<real>(one_d_settings().snap_tolerance);
  const std::size_t n = std::min(obj.x.size(), obj.y.size());
  if (n < 2 || l.x.size() < 2) return Meets::kNone;
  const auto at_vertex = [&](std::size_t k, real px, real py) {
    return gis::same_point_tol(static_cast<real>(obj.x[k]), static_cast<real>(obj.y[k]), px, py, tol);
  };
  const auto where = [&](std::size_t k) {
    return k == 0 ? Meets::kUpstream : (k == n - 1 ? Meets::kDownstream : Meets::kMidway);
  };
  if (l.x.size() == 2) {
    const real x1 = static_cast<real>(l.x[0]), y1 = static_cast<real>(l.y[0]);
    const real x2 = static_cast<real>(l.x[1]), y2 = static_cast<real>(l.y[1]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const real ax = static_cast<real>(obj.x[k]), ay = static_cast<real>(obj.y[k]);
      const real bx = static_cast<real>(obj.x[k + 1]), by = static_cast<real>(obj.y[k + 1]);
      if (!gis::segments_intersect(x1, y1, x2, y2, ax, ay, bx, by)) continue;
      real px = 0, py = 0;
      if (gis::segment_intersection_point(x1, y1, x2, y2, ax, ay, bx, by, px, py)) {
        if (k == 0 && at_vertex(0, px, py)) return Meets::kUpstream;
        if (k + 2 == n && at_vertex(n - 1, px, py)) return Meets::kDownstream;
      }
      return Meets::kMidway;
    }
    return Meets::kNone;
  }
  for (std::size_t p = 0; p < l.x.size() && p < l.y.size(); ++p)
    for (std::size_t k = 0; k < n; ++k)
      if (at_vertex(k, static_cast<real>(l.x[p]), static_cast<real>(l.y[p]))) return where(k);
  return Meets::kNone;
}

struct LineWords {
  std::string_view taken, supersedes, superseded, same, echo;
};
constexpr LineWords kXsWords{
    "ERROR 1124 - Cross-section line for channel ",
    "CHECK 1121 - Higher priority cross-section line supersedes another for channel ",
    "CHECK 1122 - Cross-section line superseded for channel ",
    "ERROR 1123 - More than one cross-section line of same priority for channel ",
    "...using cross-section line with attributes: "};
constexpr LineWords kBgWords{"ERROR 1129 - BG line for channel ",
                             "CHECK 1126 - Higher priority BG line supersedes another for channel ",
                             "CHECK 1127 - BG line superseded for channel ",
                             "ERROR 1128 - More than one BG line of same priority for channel ",
                             "...using BG line with attributes: "};

void echo(const TableLink& l, std::string_view head) {
  if (one_d_settings().ta.detailed_messages)
    core::write_console_and_log(one_d_settings().log_unit, std::string(head) +
                                                               std::string(core::trim(l.source_as_read)) + "," +
                                                               std::string(core::trim(l.attributes)));
  else
    core::console_text(".");
}

// Visits the lines of one kind: the midway choice by priority, the end lines as met.
void choose(const NwkObject& obj, bool bg, const std::string& id, ChannelSectionLines& s, bool& error) {
  const LineWords& w = bg ? kBgWords : kXsWords;
  std::vector<TableLink>& lines = table_links().entries;
  std::int32_t& chosen = bg ? s.bg : s.midway;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    TableLink& l = lines[k];
    const std::int32_t number = static_cast<std::int32_t>(k + 1);
    // A bridge's LC line comes with its BG line (bridge_tables).
    if (bg ? !l.is_bridge_line() || l.is_loss_table() : !l.is_cross_section_line()) continue;
    Meets m = meeting(l, obj);
    if (m == Meets::kNone) continue;
    if (bg) m = Meets::kMidway;
    // A line at a channel end also serves the next channel's end at that node; only a midway
    // line belongs to one channel.
    if (m == Meets::kMidway && l.taken()) {
      at_line(l, error, std::string(w.taken) + id + " already allocated to another channel");
      continue;
    }
    if (m == Meets::kUpstream) {
      s.upstream = number;
      s.upstream_values = l.bank_tops;
      continue;
    }
    if (m == Meets::kDownstream) {
      s.downstream = number;
      s.downstream_values = l.bank_tops;
      continue;
    }
    if (chosen == 0) {
      chosen = number;
      continue;
    }
    TableLink& old = core::at1(lines, chosen);
    if (l.layer > old.layer) {
      at_line(l, error, std::string(w.supersedes) + id);
      at_line(old, error, std::string(w.superseded) + id);
      chosen = number;
    } else if (l.layer == old.layer) {
      at_line(l, error, std::string(w.same) + id);
      at_line(old, error, std::string(w.same) + id);
    }
  }
  if (chosen > 0) {
    TableLink& l = core::at1(lines, chosen);
    l.mark_taken();
    echo(l, w.echo);
  }
  if (!bg) {
    if (s.upstream > 0)
      echo(core::at1(lines, s.upstream), "...using upstream cross-section line with attributes: ");
    if (s.downstream > 0)
      echo(core::at1(lines, s.downstream), "...using downstream cross-section line with attributes: ");
  }
}

// A line's table is its entry.
std::int32_t table_of(std::int32_t line) { return std::max(line, 0); }

void bind_sections(const NwkObject& obj, const NwkTypeFlags& f, const std::string& id, ChannelSectionLines& s,
                   bool& error) {
  if (s.midway > 0) {
    s.section = jolda_options().interpolate_xs ? -table_of(s.midway) : table_of(s.midway);
    if ((f.g || f.s) && (s.upstream > 0 || s.downstream > 0))
      at(obj.label_x, obj.label_y, error,
         "CHECK 1152 - For channel " + id +
             ", using centre cross-section and ignoring end cross-section(s).");
    return;
  }
  if (!(f.g || f.s)) return;  // end lines serve open channels only
  if (jolda_options().interpolate_xs) {
    s.upstream_section = table_of(s.upstream);
    s.downstream_section = table_of(s.downstream);
  }
  const double x = obj.x.empty() ? obj.label_x : obj.x.front(),
               y = obj.y.empty() ? obj.label_y : obj.y.front();
  if (s.upstream > 0) {
    s.section = table_of(s.upstream);
    if (s.downstream == 0)
      at(x, y, error,
         "CHECK 1153 - For channel " + id +
             ", no downstream end cross-section specified (using upstream end cross-section).");
  } else if (s.downstream > 0) {
    // As the note says: the downstream end's section serves the channel.
    s.section = table_of(s.downstream);
    at(x, y, error,
       "CHECK 1154 - For channel " + id +
           ", no upstream end cross-section specified (using downstream end cross-section).");
  }
}

void bridge_tables(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, const std::string& id,
                   const ChannelSectionLines& s, bool& error) {
  std::vector<BridgeEntry>& bridges = g_lines.bridges;
  const auto found = std::find_if(bridges.begin(), bridges.end(),
                                  [channel](const BridgeEntry& b) { return b.channel == channel; });
  const bool bridge = f.b || f.bb;
  if (s.bg > 0 && !bridge) {
    at_line(table_links().entry(s.bg), error,
            "ERROR 1163 - Bridge table link line intersects/snaps non-bridge channel " + id);
    return;
  }
  if (!bridge) return;
  if (s.bg == 0) {
    if (found != bridges.end()) {
      at(obj.label_x, obj.label_y, error,
         "CHECK 1162 - Overwriting bridge details for Channel " + id + ".  Note: No LC table exists.");
      found->lc_present = false;
    }
    return;
  }
  BridgeEntry* entry = nullptr;
  if (found != bridges.end()) {
    at(obj.label_x, obj.label_y, error, "CHECK 1162 - Overwriting bridge details for Channel " + id);
    entry = &*found;
  } else {
    if (static_cast<std::int32_t>(bridges.size()) >= g_lines.bridge_channels_counted) {
      at(obj.label_x, obj.label_y, error,
         "ERROR 1161 - Number of BG tables exceeds number of bridge channels.");
      if (static_cast<std::int32_t>(bridges.size()) >= std::max(network_1d().channel_capacity, 1)) {
        core::console_line("Should not be here [ibg > mcc] - please contact " +
                           std::string(core::kSupportContact));
        core::gis_exits();
      }
    }
    entry = &bridges.emplace_back();
    entry->channel = channel;
  }
  structure_hydraulics::read_1d_ta_tables(table_object(table_links().entry(s.bg)), ta_read_settings(), entry->bg,
                                          error);
  const std::vector<TableLink>& lines = table_links().entries;
  const auto lc = std::find_if(lines.begin(), lines.end(), [&obj](const TableLink& l) {
    return l.is_loss_table() && meeting(l, obj) != Meets::kNone;
  });
  entry->lc_present = lc != lines.end();
  if (!entry->lc_present) return;
  structure_hydraulics::read_1d_ta_tables(table_object(*lc), ta_read_settings(), entry->lc, error);
  const std::vector<real>& z = entry->lc.elevation;
  for (std::size_t k = 1; k < z.size(); ++k)
    if (z[k - 1] >= z[k])
      at(obj.label_x, obj.label_y, error,
         "ERROR 1164 - Bridge LC table elevations not in ascending order for bridge channel " + id,
         "Levels = " + rtext(static_cast<double>(z[k - 1])) + ", " + rtext(static_cast<double>(z[k])));
}

}  // namespace

SectionLines& section_lines() { return g_lines; }

ChannelSectionLines& SectionLines::of(std::int32_t channel) {
  if (static_cast<std::size_t>(channel) > channels.size()) channels.resize(static_cast<std::size_t>(channel));
  return core::at1(channels, channel);
}

namespace {

// A section the channel keeps as its own (no interpolation): its line's table read for the
// channel and held as its section rows, with the letters of the columns the table supplied.
void read_own_section(const NwkObject& obj, std::int32_t channel, const ChannelSectionLines& s, bool& error) {
  if (s.section <= 0 || s.section > table_links().count()) return;
  Channel1d& ch = network_1d().channel(channel);
  structure_hydraulics::TaObject t = table_object(table_links().entry(s.section));
  t.id = obj.a.id;
  t.channel_type = obj.a.type;
  structure_hydraulics::TaTable table;
  table.manning_n = ch.manning_n;
  structure_hydraulics::read_1d_ta_tables(t, ta_read_settings(), table, error);
  if (!table.cs_hw && !table.xz) return;
  ch.manning_n = table.manning_n;
  ch.hw_level = table.elevation;
  ch.hw_width = table.width;
  ch.hw_flow_width = table.flow_width;
  ch.hw_area = table.area;
  ch.hw_perimeter = table.perimeter;
  ch.hw_n = table.resistance_factor;
  ch.hw_rows = static_cast<std::int32_t>(table.elevation.size());
  ch.hw_code = core::pad(table.supplied, 4);
}

}  // namespace

void assign_section_lines(const NwkObject& obj, const NwkTypeFlags& f, std::int32_t channel, bool& error) {
  if (f.pump() || f.c || f.r_flag() || f.q || obj.point) return;
  const std::string id(core::trim(obj.a.id));
  ChannelSectionLines& s = g_lines.of(channel);
  s = ChannelSectionLines{};
  choose(obj, false, id, s, error);
  choose(obj, true, id, s, error);
  bind_sections(obj, f, id, s, error);
  read_own_section(obj, channel, s, error);
  if (s.section != 0) note_weir_section(obj, f, 1156);
  bridge_tables(obj, f, channel, id, s, error);
}

void note_weir_section(const NwkObject& obj, const NwkTypeFlags& f, int number) {
  // A weir given a section runs on it rather than on its own width; the number tells where
  // the section came from.
  if (!f.w || f.weir_over_top || obj.a.width_or_dia <= real(0.001)) return;
  bool error = false;
  at(obj.label_x, obj.label_y, error,
     "CHECK " + std::to_string(number) + " - Weir cross-section found (1d_nwk width ignored)");
}

}  // namespace kivran::network_reader
