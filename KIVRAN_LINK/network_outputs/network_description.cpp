/*
 * Reports a 1D network as fixed-width text tables and CSV rows, then writes the references that
 * name the result files. Each pass walks an order list held in the call and writes to whichever
 * units are open, a unit of zero or less being skipped. Text columns line up on the ID widths lc
 * and ln from the call, the kind of widths full_id_widths measures. Channel rows show values
 * rebuilt from the solver's stored form by channel_derived, so the network keeps its own. The
 * exception is the channel type, which the channel pass upper-cases in the network itself.
 */
#include "network_outputs/network_description.h"

#include <algorithm>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/report_lines.h"

namespace kivran::network_outputs {

namespace nr = network_reader;
using core::edit_f;
using core::edit_i;

namespace {

// Both tests against this limit are strict. A value of exactly -99998 therefore counts as not
// given for an obvert, yet does not raise message 1275 for an invert.
constexpr double kUnsetBelow = -99998.0;

using core::quoted;
using core::trimmed;
std::string count_text(std::int32_t n) { return trimmed(core::int_to_text(n)); }
// Column arithmetic such as lc - 17 can go negative, and a negative count cast to size_t would ask
// for an enormous string, so it is held at zero.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

// The empty test must come first, since front() on an empty vector is undefined.
double first_or_unset(const std::vector<real>& v) { return v.empty() ? nr::kUnset : static_cast<double>(v.front()); }
double last_or_unset(const std::vector<real>& v) { return v.empty() ? nr::kUnset : static_cast<double>(v.back()); }

// The IDs of the channels attached to a node, from the front of its list while positive.
std::vector<std::int32_t> attached(const nr::Node1d& n) {
  std::vector<std::int32_t> out;
  for (std::int32_t c : n.channels) {
    // The first zero or negative entry ends the list, so {4, 7, 0, 9} gives 4 and 7.
    if (c <= 0) break;
    out.push_back(c);
  }
  return out;
}

std::string primary_id(const nr::Network1d& net, std::int32_t c) {
  // The cast is there to call the accessor on a const network; the ID is only read and copied, so
  // nothing changes through it.
  return c > 0 ? trimmed(const_cast<nr::Network1d&>(net).channel(c).id) : std::string("------");
}

// The ID of a channel end's node; blank for an end without one.
const std::string& end_id(nr::Network1d& net, std::int32_t n) {
  // Static because the function returns a reference, which has to outlive the call.
  static const std::string kNone;
  // The lower bound is needed as well as the size test: node 0 would pass the size test alone.
  return n >= 1 && static_cast<std::size_t>(n) <= net.nodes.size() ? net.node(n).id : kNone;
}

void jof(int unit, std::string_view line) {
  if (unit > 0) core::write_unit_line(unit, line);
}

}  // namespace

// Right-justifies the trimmed ID. "C1" at width 8 gets six leading blanks, while an ID longer than
// the width keeps its first characters, so later columns never shift.
std::string id_field(std::string_view id, int width) {
  const std::string t = trimmed(id);
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  return t.size() >= w ? t.substr(0, w) : std::string(w - t.size(), ' ') + t;
}

// Works on a copy of the values and leaves the channel alone. The results are in the units a
// reader expects, not those the solver stores.
ChannelDerived channel_derived(const nr::Channel1d& ch, double gravity) {
  ChannelDerived d;
  // Without section levels the top equals the bed, which makes the section height zero and any
  // derived obvert equal to its invert.
  const double z = nr::channel_bed(ch), top = ch.section.level.empty() ? z : last_or_unset(ch.section.level);
  // The bed level belongs to mid-length, so each end lies half the fall away. With bed 10, slope
  // 0.01 and length 100, h is 0.5 and the inverts are 10.5 and 9.5.
  const double length = static_cast<double>(ch.length), h = static_cast<double>(ch.slope) * 0.5 * length;
  d.us_invert = z + h;
  d.ds_invert = z - h;
  for (std::size_t k = 0; k < 4; ++k) {
    const double given = static_cast<double>(ch.obverts[k]);
    // The first two obverts belong to the upstream end and the last two to the downstream end. One
    // that is not given becomes its end's invert plus the section height: with inverts 10.5 and
    // 9.5, bed 10 and top 12, that is 12.5 and 11.5.
    d.obverts[k] = given > kUnsetBelow ? given : (k < 2 ? d.us_invert : d.ds_invert) + (top - z);
  }
  const double loss = static_cast<double>(ch.form_loss);
  switch (ch.kind) {
    case 1: case 8: case 9: case 22: d.form_loss = loss; break;  // bridges and gates: as given
    // Undoes the stored scaling: a loss of 0.5 is held as 0.5 * 0.5 / 9.81, about 0.0255, and
    // comes back as 0.5. The gravity passed in must be the one used for storing.
    case 2: case 3: case 7: d.form_loss = 2.0 * gravity * loss; break;  // culverts keep 0.5 loss / g
    default:
      if (ch.kind >= 10 && ch.kind <= 20) d.form_loss = 0.0;  // weirs have no form loss
      else d.form_loss = length == 0.0 ? 0.0 : loss * 2.0 * length;  // open channels keep 0.5 loss / length
  }
  const double open = static_cast<double>(ch.open_fraction);
  // A negative open fraction is reported as no blockage; 0.75 open gives 25 percent.
  d.blockage = open < 0.0 ? 0.0 : (1.0 - open) * 100.0;
  return d;
}

void full_id_widths(const nr::Network1d& net, std::int32_t n_channels, std::int32_t n_nodes, int& lc, int& ln) {
  // The floor of 12 keeps heading offsets such as lc - 11 positive when all IDs are short.
  lc = ln = 12;
  for (std::int32_t c = 1; c <= n_channels; ++c)
    lc = std::max(lc, static_cast<int>(core::trim(core::at1(net.channels, c).id).size()));
  for (std::int32_t n = 1; n <= n_nodes; ++n)
    ln = std::max(ln, static_cast<int>(core::trim(core::at1(net.nodes, n).id).size()));
}

// Sets error but never clears it, so the caller's earlier value survives a clean pass. The invert
// check runs even when neither unit is open.
void write_channel_pass(const DescriptionCall& call, int csv_unit, bool& error) {
  nr::Network1d& net = *call.net;
  const int lc = call.lc, ln = call.ln, u = call.jof_unit;
  jof(u, "      CHANNEL DATA");
  jof(u, "");
  // The offsets subtract the length of each heading word, so headings end where the
  // right-justified IDs end: "Channel" finishes at lc + 8, as does the 6-wide number, two blanks
  // and lc-wide ID below.
  jof(u, "    #" + blanks(lc - 4) + "Channel" + blanks(ln - 6) + "U/S Node" + blanks(ln - 6) + "D/S Node" +
             "     Flags   Length  Form Loss   n or Cd  Init Vel    U/S & D/S Bed Levels  %Blockage");
  jof(u, "");
  if (csv_unit > 0) core::write_unit_line(csv_unit, kChannelInfoHeader);
  for (std::int32_t n : call.channel_order) {
    nr::Channel1d& ch = net.channel(n);
    // Changes the stored channel, so code that reads the type after this pass sees upper case.
    ch.type = core::str_upper(ch.type);
    const ChannelDerived d = channel_derived(ch, call.gravity);
    const std::string& us = end_id(net, ch.us_node);
    const std::string& ds = end_id(net, ch.ds_node);
    if (u > 0) {
      geometry_control::next_report_column(1, 1);
      jof(u, edit_i(n, 6) + "  " + id_field(ch.id, lc) + "  " + id_field(us, ln) + "  " + id_field(ds, ln) + "  " +
                 id_field(ch.type, 8) + edit_f(static_cast<double>(ch.length), 10, 0) + edit_f(d.form_loss, 10, 3) +
                 edit_f(static_cast<double>(ch.manning_n), 10, 3) +
                 edit_f(static_cast<double>(ch.initial_velocity), 10, 3) + edit_f(d.us_invert, 12, 3) +
                 edit_f(d.ds_invert, 12, 3) + edit_f(d.blockage, 11, 0));
    }
    if (csv_unit > 0) {
      std::string row =
          edit_i(n, 6) + "," + quoted(core::trim(ch.id)) + "," + quoted(core::trim(us)) + "," +
          quoted(core::trim(ds)) + "," + quoted(core::trim(primary_id(net, ch.primary_us_channel))) + "," +
          quoted(core::trim(primary_id(net, ch.primary_ds_channel))) + "," + quoted(core::trim(ch.type)) +
          "," + edit_f(static_cast<double>(ch.length), 16, 1) + "," + edit_f(d.form_loss, 8, 3) + "," +
          edit_f(static_cast<double>(ch.manning_n), 8, 3) + "," +
          edit_f(static_cast<double>(ch.slope) * 100.0, 6, 1) + "," + edit_f(d.us_invert, 10, 3) + "," +
          edit_f(d.ds_invert, 10, 3);
      for (double o : d.obverts) row += "," + edit_f(o, 10, 3);
      row += "," + edit_f(d.blockage, 10, 3);
      core::write_unit_line(csv_unit, row);
    }
    if (d.us_invert < kUnsetBelow || d.ds_invert < kUnsetBelow) {
      // Earlier-behaviour runs get a warning and carry on; otherwise the same condition also sets
      // the error flag.
      const char* cls = call.pre_2007_07 ? "WARNING" : "ERROR";
      core::post_message(0, std::string(cls) + " 1275 - Upstream and/or downstream channel invert is below -99998m.",
                         "Channel ID = " + trimmed(ch.id), {}, ch.x, ch.y);
      if (!call.pre_2007_07) error = true;
    }
  }
}

void write_primary_table(const DescriptionCall& call) {
  const int u = call.jof_unit, lc = call.lc;
  if (u <= 0) return;
  nr::Network1d& net = *call.net;
  // Heading and row gaps differ because the heading text is 19 wide and the IDs are lc wide. At lc
  // 12 the gaps are 3 and 10, so both columns advance by 22.
  const std::string gap = blanks(std::max(lc - 17, 3)), row_gap = blanks(std::max(22 - lc, 3));
  jof(u, "");
  jof(u, "     #" + blanks(lc - 5) + "Channel" + gap + "U/S Primary Channel" + gap + "D/S Primary Channel");
  for (std::int32_t n : call.channel_order) {
    const nr::Channel1d& ch = net.channel(n);
    // Pit channels are left out here, though the channel pass lists them.
    if (ch.pit_channel) continue;
    jof(u, edit_i(n, 6) + "  " + id_field(ch.id, lc) + row_gap + id_field(primary_id(net, ch.primary_us_channel), lc) +
               row_gap + id_field(primary_id(net, ch.primary_ds_channel), lc));
  }
}

void write_node_pass(const DescriptionCall& call, int csv_unit) {
  nr::Network1d& net = *call.net;
  const int u = call.jof_unit, lc = call.lc, ln = call.ln;
  if (u > 0) {
    jof(u, "");
    jof(u, "");
    jof(u, core::pad("     NODE DATA", 50) + core::pad(call.title, 80));
    jof(u, "");
    jof(u, "     #" + blanks(ln - 3) + " Node     BC Flag Init Head" + blanks(lc - 11) + "Connected Channel(s)");
    // The label's four characters end at ln + 27, the right edge of the initial head in the rows:
    // 6 + 2 + ln + 8 + 1 + 10.
    jof(u, blanks(ln + 23) + core::pad(call.length_label, 8).substr(0, 4));
    jof(u, "");
  }
  if (csv_unit > 0) core::write_unit_line(csv_unit, kNodeInfoHeader);
  // The smaller of the two counts keeps the loop inside node_order when more nodes are reported
  // than it holds.
  const std::int32_t n_rows = std::min<std::int32_t>(call.reported_nodes, static_cast<std::int32_t>(call.node_order.size()));
  for (std::int32_t k = 0; k < n_rows; ++k) {
    const std::int32_t n = call.node_order[static_cast<std::size_t>(k)];
    const nr::Node1d& node = net.node(n);
    const std::vector<std::int32_t> chans = attached(node);
    if (csv_unit > 0) {
      std::string row = edit_i(n, 6) + "," + quoted(core::trim(node.id)) + "," +
                        edit_f(first_or_unset(node.storage.level), 12, 3) + "," +
                        edit_f(last_or_unset(node.storage.level), 12, 3) + "," +
                        edit_i(static_cast<std::int64_t>(chans.size()), 5);
      // Keeps one empty channel field in the row when the network has no channel columns.
      // Otherwise rows vary in length, with one ID per attached channel.
      if (net.max_channels_per_node < 1) row += ",\"\"";
      for (std::int32_t c : chans) row += "," + quoted(core::trim(net.channel(c).id));
      core::write_unit_line(csv_unit, row);
    }
    if (u > 0) {
      geometry_control::next_report_column(1, 1);
      // bc_kind may be shorter than the node list; a node beyond its end is treated as having no
      // boundary.
      const std::int32_t kind = core::index0(n) < call.bc_kind.size() ? core::at1(call.bc_kind, n) : 0;
      // The boundary kind wins over the pit type: kind 2 with pit type 12 prints Q, not V.
      const char flag = kind == 1 ? 'H' : kind == 2 ? 'Q' : (node.pit_type == 12 || node.pit_type == 22) ? 'V' : ' ';
      std::string row = edit_i(n, 6) + "  " + id_field(node.id, ln) + blanks(8) + flag + edit_f(node.head, 10, 3);
      for (std::int32_t c : chans) row += " " + id_field(net.channel(c).id, lc);
      jof(u, row);
    }
  }
}

// Takes the first route that applies: an open kpc_unit, else a separate info file. Returns true
// with csv_prefix set, or false with csv_prefix untouched.
bool write_result_references(const ReferenceCall& call, std::string& csv_prefix) {
  const std::string run(core::trim(call.run_name));
  auto native = [](const std::string& p) { return core::path_native_separators(p); };
  if (call.kpc_unit > 0) {
    const int u = call.kpc_unit;
    const std::string r = ".\\csv\\" + run;
    const std::int32_t n = call.reported_nodes, c = call.channels;
    const bool csv = call.ts_csv;
    auto line = [u](std::string_view key, const std::string& value) { core::write_unit_line(u, std::string(key) + value); };
    // A result that will not be written is still listed, with NONE as its value, so the key is
    // present either way.
    auto file = [&](bool on, std::string_view suffix) { return on ? native(r + std::string(suffix)) : std::string("NONE"); };
    core::write_unit_line(u, "");
    line("Number 1D Nodes == ", count_text(n));
    line("Number 1D Channels == ", count_text(c));
    core::write_unit_line(u, "");
    line("1D Node Info == ", file(n >= 1, "_1d_Node.csv"));
    line("1D Channel Info == ", file(c >= 1, "_1d_Chan.csv"));
    core::write_unit_line(u, "");
    line("1D Node Maximums == ", file(n >= 1, "_1d_Nmx.csv"));
    line("1D Water Levels == ", file(n >= 1 && csv, "_1d_H.csv"));
    line("1D Energy Levels == ", file(n >= 1 && csv && call.type_e, "_1d_E.csv"));
    line("1D Mass Balance Errors == ", file(n >= 1 && csv, "_1d_TSMB.csv"));
    line("1D Node Regime == ", file(n >= 1 && csv, "_1d_NF.csv"));
    core::write_unit_line(u, "");
    line("1D Channel Maximums == ", file(c >= 1, "_1d_Cmx.csv"));
    line("1D Flows == ", file(c >= 1 && csv, "_1d_Q.csv"));
    line("1D Velocities == ", file(c >= 1 && csv, "_1d_V.csv"));
    line("1D Flow Areas == ", file(c >= 1 && csv && call.type_a, "_1d_A.csv"));
    line("1D Channel Losses == ", file(c >= 1 && csv, "_1d_L.csv"));
    line("1D Channel Regime == ", file(c >= 1 && csv, "_1d_CF.csv"));
    // The lines above use names relative to .\csv\, while the prefix handed back starts from the
    // plot folder.
    csv_prefix = native(std::string(core::trim(call.plot_folder)) + "csv\\" + run);
    struct Kind {
      std::string_view what, series_key, series, max_key, max;
    };
    // The order must match rl_counts, which is read with the same index: points, lines, regions.
    static constexpr Kind kKinds[] = {
        {"Points", "Reporting Location Points Water Levels == ", "_RLP_H.csv", "Reporting Location Points Maximums == ",
         "_RLP_Hmx.csv"},
        {"Lines", "Reporting Location Lines Flows == ", "_RLL_Q.csv", "Reporting Location Lines Maximums == ",
         "_RLL_Qmx.csv"},
        {"Regions", "Reporting Location Regions Volumes == ", "_RLR_Vol.csv",
         "Reporting Location Regions Maximums == ", "_RLR_Volmx.csv"}};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::int32_t count = call.rl_counts[k];
      core::write_unit_line(u, "");
      line("Number Reporting Location " + std::string(kKinds[k].what) + " == ", count_text(count));
      if (count < 1) continue;
      line(kKinds[k].series_key, file(csv, kKinds[k].series));
      line(kKinds[k].max_key, file(true, kKinds[k].max));
    }
    return true;
  }
  if (!call.ts_2013 || call.link_nodes_only) return false;
  // The info file sits in the csv folder beside the output base and names its files from the
  // run name alone; the files themselves take exactly those names beside it.
  const std::string info = std::string(core::trim(call.output_base)) + "_1d.info";
  // With output base results\M01, the info file is results\csv\M01_1d.info before the separators
  // are made native.
  const std::string folder = core::path_folder(info) + "csv\\";
  csv_prefix = native(folder + run);
  int unit = 0;
  core::open_unit(unit, "O ", native(folder + core::file_stem(info) + ".info"), 0);
  // Unlike the first route, these names do not depend on the counts or on ts_csv, and they carry
  // no folder.
  for (const std::string& l :
       {std::string("Format Version == 1"), std::string(call.us_units ? "Units == ENGLISH" : "Units == METRIC"),
        "Simulation ID == " + run, "Number Channels == " + count_text(call.channels),
        "Number Nodes == " + count_text(call.reported_nodes), "Channel Info == " + run + "_1d_Chan.csv",
        "Node Info == " + run + "_1d_Node.csv", "Water Levels == " + run + "_1d_H.csv",
        "Flows == " + run + "_1d_Q.csv", "Velocities == " + run + "_1d_V.csv"})
    core::write_unit_line(unit, l);
  core::close_unit(unit);
  return true;
}

}  // namespace kivran::network_outputs
