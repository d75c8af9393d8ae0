/*
 * Turns the set-up's node and channel tables into GIS check layers by building one comma-separated
 * text record and one drawing style for each object. Layers::run opens the wanted layers, writes
 * nodes, then channels, then connectors, and closes what it opened. Channel values pass through
 * attributes() first, so the pit, channel, hydraulic-property and end-invert records of one
 * channel agree. The layer ids are shared members that start at 0, and a value above 0 means the
 * layer was opened. Nodes and channels also go to the plot-output layers and list, whose ids
 * belong to the caller.
 */
#include "network_outputs/nwk_check_layers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "network_outputs/channel_rows.h"
#include "network_outputs/fixed_fields.h"

namespace kivran::network_outputs {

namespace {

using network_reader::Channel1d;
using network_reader::Node1d;

std::string q(std::string_view s) { return "\"" + std::string(s) + "\""; }
using core::trimmed_right;
// Cuts or pads with blanks to exactly w characters, so full("MH", 4) gives MH and two blanks. The
// layers that need fixed-width IDs and types rely on this.
std::string full(std::string_view s, std::size_t w) {
  std::string t(s.substr(0, std::min(s.size(), w)));
  t.resize(w, ' ');
  return t;
}
std::string f(double v, int w, int d) { return core::edit_f(v, w, d); }
std::string i(std::int64_t v, int w) { return core::edit_i(v, w); }
double row(const std::vector<real>& v, std::int32_t r) { return hw_row(v, r); }
// The text stops after the font name, so each caller must add the font style, the rotation and the
// closing bracket, as in "256,0)". A symbol used without that tail is an unfinished MIF clause.
std::string symbol(std::string_view body) { return "    Symbol (" + std::string(body) + ",\"MapInfo Symbols\"," ; }

// Node symbols of nwk_N and the plot-output points, by what meets the node.
std::string node_symbol(std::int32_t n_channels, bool manhole, bool pit, std::int32_t pit_type) {
  // The channel count is tested before the pit, and pit channels are not in that count. A node
  // with one pipe and one pit therefore shows the single-channel symbol, and pit_type matters just
  // at nodes where nothing but pits meet.
  if (n_channels >= 2) return manhole ? symbol("34,22015,10") + "256,0)" : symbol("35,16711680,8") + "256,0)";
  if (n_channels == 1) return symbol("35,16711935,12") + "16,0)";
  if (!pit) return symbol("33,16776960,16") + "16,0)";
  if (pit_type == 1) return symbol("38,16750640,9") + "256,0)";
  if (pit_type == 2) return symbol("38,65535,9") + "256,0)";
  if (pit_type == 11 || pit_type == 21) return symbol("38,1065535,9") + "256,0)";
  if (pit_type == 12 || pit_type == 22) return symbol("38,10065535,9") + "256,0)";
  return symbol("37,16711935,16") + "16,0)";
}

std::string channel_pen(const Channel1d& c) {
  // Kinds outside the list below, such as 8 to 10, keep the first colour. The pen pattern is
  // chosen apart from the colour, so a pit channel of kind 2 has the colour of kind 2 but pattern
  // 41.
  const std::int32_t t = c.kind;
  std::string colour = ",16750640)";
  if (t == 1 || t == 22) colour = ",255)";
  else if (t == 2) colour = ",16776960)";
  else if (t == 3) colour = ",61680)";
  else if (t == 7) colour = ",16711935)";
  else if (t >= 11 && t <= 20) colour = ",6332416)";
  else if (t == -4) colour = ",16711808)";
  else if (t == -3) colour = ",65535)";
  else if (t == -2) colour = ",65280)";
  return "    Pen (2," + std::string(c.pit_channel ? "41" : "59") + colour;
}

void write_object(int layer, bool point, std::span<const double> xs, std::span<const double> ys,
                  const std::string& record, const std::string& style) {
  gis_objects::write_check_vertices(layer, point, xs, ys, record, style);
}
void write_point(int layer, double x, double y, const std::string& record, const std::string& style) {
  gis_objects::write_check_point(layer, x, y, record, style);
}

// The attributes of one channel that nwk_C, pit_A and hydprop share.
struct ChannelAttributes {
  // These zeros are also what the layers show when attributes() finds no source for a value.
  // Height, for instance, is set just from a culvert or weir entry, so a channel in neither table
  // is written with height 0.
  double us_invert = 0, ds_invert = 0, form_loss = 0, p_blockage = 0;
  std::string inlet_type;
  double width = 0, height = 0;
  std::int64_t number_of = 0;
  std::array<double, 4> coefficients{};
};

// Lives for one call of write_nwk_check_layers and keeps a reference to the call, not a copy. The
// call and the tables its spans point to must stay unchanged and alive until run() returns.
class Layers {
 public:
  explicit Layers(const NwkCheckLayersCall& call) : c_(call) {}

  void run() {
    // The layers must be open before the first node or channel is written, because the ids set
    // here are what the writing methods pass on and test.
    open("<NWK_C>", "nwk_C", "L", nwk_c_);
    open("<NWK_N>", "nwk_N", "P", nwk_n_);
    open("<IWL>", "iwl", "P", iwl_);
    open("<INVERTS>", "inverts", "P", inverts_);
    open("<HYDPROP>", "hydprop", "L", hydprop_);
    if (c_.manholes_read) open("<MHC>", "mhc", "P", mhc_);
    // The pit layer is opened when at least one channel is a pit channel. In a network without
    // pits pit_ stays 0, and channel() then leaves out the whole pit record.
    if (std::any_of(c_.channels.begin(), c_.channels.end(), [](const Channel1d& c) { return c.pit_channel; }))
      open("<PIT>", "pit_A", "P", pit_);
    for (std::int32_t k : output_positions(c_.node_output_order, c_.nodes.size())) node(k);
    for (std::int32_t j : output_positions(c_.channel_output_order, c_.channels.size())) channel(j);
    // Connectors are written into nwk_C itself, after the channels, so there is nothing to draw
    // them in when that layer was not opened.
    if (nwk_c_ > 0) connectors();
    // Closes just the layers opened above. The plot-output point and line layers are left open
    // because the caller opened them and may still add to them.
    for (int* id : {&nwk_c_, &nwk_n_, &iwl_, &inverts_, &hydprop_, &mhc_, &pit_})
      if (*id > 0) gis::gisCloseLayer(*id);
  }

 private:
  void open(std::string_view tag, std::string_view kind, std::string_view letters, int& id) {
    // Returning here leaves id at 0, the mark for a layer that is not open.
    if (!gis_objects::check_file_wanted(tag, 0)) return;
    gis_objects::write_files(kind, c_.check_prefix, "_check", letters, c_.gis_extension, c_.log_unit, id);
  }
  // Channel numbers count from 1, so with 10 channels both 0 and 11 are refused. ch() makes no
  // such test of its own, and its callers test first.
  bool valid_channel(std::int32_t j) const { return j >= 1 && static_cast<std::size_t>(j) <= c_.channels.size(); }
  const Channel1d& ch(std::int32_t j) const { return core::at1(c_.channels, j); }
  // Gives null for a number outside 1 to the table size, which is how a channel end without a node
  // shows up. Callers must test the pointer before they use it.
  const Node1d* nd(std::int32_t k) const {
    return k >= 1 && static_cast<std::size_t>(k) <= c_.nodes.size() ? &core::at1(c_.nodes, k) : nullptr;
  }
  std::string curve_name(std::int32_t k) const {
    if (k < 1 || static_cast<std::size_t>(k) > c_.curve_names.size()) return {};  // no curve: blank
    return trimmed_right(core::at1(c_.curve_names, k));
  }
  void list_line(std::initializer_list<std::string_view> texts) {
    core::UnitFile* f = core::unit_file(c_.plot_list_unit);
    if (f == nullptr) return;
    std::string text;
    // The comma depends on the text so far being empty. Since q() adds quotes even around a blank
    // text, a blank first item still counts as written and the separators stay right.
    for (std::string_view t : texts) text += (text.empty() ? "" : ",") + q(t);
    f->write_line(text);
  }

  // Works out what meets the node from its channel list, then writes the same point to several
  // layers with a different record in each. The counts have to be complete before the symbol is
  // chosen, so nothing is written until the loop has ended.
  void node(std::int32_t k) {
    const Node1d* pn = nd(k);
    if (pn == nullptr) return;
    const Node1d& n = *pn;
    const ManholeView mh = manhole_of(n);
    const bool manhole = c_.manholes_read && mh.present();
    const std::string type = manhole ? "MH" : "Node";
    // The 1D link types replace whatever code the node carries. As "----" stands for no
    // connection, it also forces the width below to 0, while X1DH and X1DQ let the stored width
    // through without its sign.
    std::string conn = n.connection_code.empty() ? "----" : n.connection_code;
    if (n.x1d_link_type == 1) conn = "X1DH";
    if (n.x1d_link_type == 2) conn = "X1DQ";
    const double conn_width =
        trimmed_right(conn) == "----" ? 0.0 : std::abs(static_cast<double>(n.conn_width));
    std::int32_t n_channels = 0, inlets = 0, outlets = 0;
    bool pit = false;
    for (std::int32_t j : n.channels) {
      // The list ends at the first number outside the channel table, so a 0 ends it. Channel
      // numbers must therefore stand at the front of the list without gaps.
      if (!valid_channel(j)) break;
      const Channel1d& c = ch(j);
      if (c.pit_channel)
        pit = true;
      else
        ++n_channels;
      // Inlets and outlets are counted at manholes alone, for channels whose third link flag is
      // set. A channel that has its upstream end here carries flow away and is an outlet; one with
      // its downstream end here is an inlet. Pit channels pass through this test too.
      if (!manhole || !c.mh_link[2]) continue;
      if (c.us_node == k && c.mh_link[0])
        ++outlets;
      else if (c.ds_node == k && c.mh_link[1])
        ++inlets;
    }
    const std::string node_style = node_symbol(n_channels, manhole, pit, n.pit_type);
    std::string mh_record, mh_style;
    if (mh.present()) {
      const std::int32_t s = mh.shape, a = mh.loss_approach;
      const std::string code = s == -2 ? "41" : s == -1 ? "39" : s == -3 ? "57" : "1";
      const std::string colour = a == 1 ? "65535" : a == 2 ? "0" : a == 3 ? "16776960" : "0";
      const std::string font = a == 1 ? "17" : a == 2 ? "256" : a == 3 ? "17" : "256";
      // The flow width loses its fraction before it is doubled. A width of 1.05 with two outlets
      // gives (1 * 2 + 10) * 2 = 24.
      const std::int64_t size = (static_cast<std::int64_t>(mh.flow_width) * 2 + 10) * outlets;
      mh_style = "    Symbol (" + code + "," + colour + "," + std::to_string(size) + ",\"MapInfo Symbols\"," + font + ",0)";
      // The empty text and the zeros hold places in the record, and leaving one out would shift
      // the values after it. The last level is the soffit less half the flow length: a soffit of
      // 10.0 with a length of 1.0 shows 9.50.
      mh_record = q(trimmed_right(n.id)) + "," +
                  q(s == -2   ? "C"
                    : s == -1 ? "R"
                    : s == -3 ? "J"
                              : "?") +
                  "," +
                  q(a == 1   ? "FX"
                    : a == 2 ? "EN"
                    : a == 3 ? "MW"
                             : "??") +
                  ",F," + f(n.bed_level, 10, 3) + "," + f(mh.flow_width, 10, 2) + "," +
                  f(mh.flow_length, 10, 2) + "," + f(n.ana, 10, 2) + "," + f(mh.k_fixed, 10, 2) + "," +
                  f(mh.km, 10, 2) + "," + f(mh.k_bend_max, 10, 2) + "," + q("") + "," + f(0, 2, 0) + "," +
                  f(0, 2, 0) + "," + f(0, 2, 0) + "," + i(n.layer, 5) + "," + i(inlets, 5) + "," +
                  i(outlets, 5) + "," + f(mh.soffit - 0.5 * mh.flow_length, 10, 2) + "," +
                  f(mh.surface_area, 10, 2);
    }
    const std::string id36 = full(n.id, network_reader::kIdLength);
    // The channel count leaves pits out and the closing Y or N reports them, so a node with two
    // pipes and a pit shows 2 and Y.
    write_point(nwk_n_, n.x, n.y,
                q(id36) + "," + q(full(type, 4)) + ",F," + f(n.bed_level, 10, 2) + "," + f(n.ana, 10, 2) + "," +
                    q(full(conn, 4)) + "," + f(conn_width, 10, 2) + "," + f(0, 10, 2) + "," + f(0, 10, 2) + "," +
                    f(0, 10, 2) + "," + i(n.layer, 4) + "," + i(n_channels, 4) + "," + q(pit ? "Y" : "N"),
                node_style);
    write_point(iwl_, n.x, n.y, f(n.head, 10, 3), "");
    // The second value is "Node" here and "U/S" or "D/S" in end_inverts(), which tells bed levels
    // and channel-end inverts apart in the one layer.
    write_point(inverts_, n.x, n.y, q(id36) + "," + q("Node") + "," + f(n.bed_level, 10, 3),
                symbol("60,16776960,8") + "16,0)");
    if (mh.present()) write_point(mhc_, n.x, n.y, mh_record, mh_style);
    // The plot layer and the list line carry the same ID, label and result code, "H_" for nodes
    // and "Q_V_" for channels. Change the two together.
    write_point(c_.plot_point_layer, n.x, n.y, q(id36) + "," + q("Node") + "," + q("H_"), node_style);
    list_line({id36, "Node", "H_", "P"});
  }

  // Gathers the values in a fixed order: inverts and losses from the channel, sizes and
  // coefficients from the special-channel tables, then widths and numbers from the flow-width
  // rows. Later steps overwrite earlier ones for the kinds they name.
  ChannelAttributes attributes(std::int32_t j) const {
    const Channel1d& c = ch(j);
    const std::int32_t t = c.kind;
    ChannelAttributes a;
    // The invert at mid-length: the section table's first level (a structure's own table
    // when it has no other).
    const double z = !c.section.level.empty() ? static_cast<double>(c.section.level.front())
                     : !c.hw_level.empty()    ? row(c.hw_level, 1)
                                              : network_reader::channel_bed(c),  // a Q pit: its inverts
                 half = 0.5 * static_cast<double>(c.slope) * static_cast<double>(c.length);
    // For these kinds z is taken at mid-length and half the fall is added upstream and taken off
    // downstream. With z 10.0, slope 0.01 and length 50, half is 0.25 and the inverts are 10.25
    // and 9.75. Other kinds show z at both ends.
    const bool sloped = t == -3 || t == -2 || t == 2 || t == 3 || t == 5 || t == 7;
    a.us_invert = sloped ? z + half : z;
    a.ds_invert = sloped ? z - half : z;
    const double loss = c.form_loss > real(network_reader::kUnset + 1) ? static_cast<double>(c.form_loss) : 0.0;
    // The stored term is turned back into a loss coefficient in a way that depends on the kind.
    // With g 9.81 a stored 0.05 shows 0.981 for kinds 2, 3 and 7; for the remaining kinds a stored
    // 0.002 over 100 m shows 0.4.
    if (t == 1 || t == 22)
      a.form_loss = loss;
    else if (t == 2 || t == 3 || t == 7)
      a.form_loss = 2.0 * c_.g * loss;
    else
      a.form_loss = 2.0 * loss * static_cast<double>(c.length);
    // An open fraction of 0.8 shows as 20 percent blocked. A negative fraction shows as 0, not as
    // more than 100.
    a.p_blockage = c.open_fraction >= 0 ? (1.0 - static_cast<double>(c.open_fraction)) * 100.0 : 0.0;
    // The kind numbers mean different things for pits and for channels, so pit_channel has to be
    // tested with them. Kind 25 has a curve just as a pit, kinds 5 and 23 just as a channel.
    if ((c.pit_channel && (t == 24 || t == 25)) || (!c.pit_channel && (t == 5 || t == 23 || t == 24)))
      a.inlet_type = curve_name(c.curve_index);
    const double rise = row(c.hw_level, 2) - row(c.hw_level, 1);
    if (c_.tables != nullptr) {
      const auto& cv = c_.tables->culverts;
      const auto v = std::find_if(cv.begin(), cv.end(), [&](const CulvertEntry& e) { return e.channel == j; });
      if (v != cv.end()) {
        a.number_of = v->n_barrels;
        if (t == 2) {
          // One dimension describes this kind, so the height stays 0. channel() reads this width
          // as the diameter when it works out the full area.
          a.width = rise;
        } else if (t == 7) {
          a.width = row(c.hw_width, 1);
          a.height = rise;
        } else if (t == 3) {
          // The section can be widest at any level, so every row is looked at for the width, while
          // the height spans the first to the last row.
          const std::int32_t top = hw_row_count(c);
          a.height = row(c.hw_level, top) - row(c.hw_level, 1);
          for (std::int32_t r = 1; r <= top; ++r) a.width = std::max(a.width, row(c.hw_width, r));
        }
        // The fourth value is shown as one minus the stored one: a stored 0.2 appears as 0.8.
        a.coefficients = {v->c[0], v->c[1], v->c[2], 1.0 - v->c[3]};
      }
      const auto& wr = c_.tables->weirs;
      const auto w = std::find_if(wr.begin(), wr.end(), [&](const WeirEntry& e) { return e.channel == j; });
      if (w != wr.end()) {
        const std::array<double, 4> four = {w->c[0], w->c[3], w->c[6], w->c[7]};
        // Where the ninth stored value rounds to 21 the coefficients stay at zero in the layer,
        // except for kind 10, which shows them regardless.
        const bool code_21 = rounded(w->c[8]) == 21;
        if (t >= 8 && t <= 10) {
          a.height = rise;
          if (!code_21 || t == 10) a.coefficients = four;
        } else if (t == 11) {
          a.height = 1.0 / w->c[0];
        } else if ((t >= 12 && t <= 20) || t == 31) {
          a.height = c.oc_number < 1 ? w->c[1] : rise;
          if (!code_21) a.coefficients = four;
        } else {
          // A weir entry is expected just for kinds 8 to 20 and 31. With another kind the tables
          // contradict each other, so the message is given and gisExits is called.
          core::console_line();
          core::console_line("Should not be here [eng_fwr]");
          gis::gisExits();
        }
      }
    }
    // Row 1 of the flow-width table holds the width and row 2 the number, so rows of 0.9 and 2.0
    // mean two pits 0.9 wide. This replaces a number taken from the culvert table.
    if (c.pit_channel && t >= 24 && t <= 26) {
      // A pit without a width table keeps its width and number of pits of its own.
      a.width = c.hw_flow_width.empty() ? static_cast<double>(c.structure_width) : row(c.hw_flow_width, 1);
      a.number_of = c.hw_flow_width.empty() ? c.barrels : rounded(row(c.hw_flow_width, 2));
    }
    if (t == 5 || (t >= 8 && t <= 10) || (t >= 12 && t <= 20) || t == 31) {
      a.width = row(c.hw_flow_width, 1);
      a.number_of = t >= 12 && t <= 20 ? 1 : rounded(row(c.hw_flow_width, 2));
    }
    return a;
  }

  // Writes one channel to the pit, channel, hydraulic-property, plot and invert layers from a
  // single set of attributes, with one pen for its lines.
  void channel(std::int32_t j) {
    if (!valid_channel(j)) return;
    const Channel1d& c = ch(j);
    const ChannelAttributes a = attributes(j);
    const std::int32_t t = c.kind;
    const std::string type = trimmed_right(c.type);
    const std::string pen = channel_pen(c);
    if (c.pit_channel && pit_ > 0) {
      // Without a virtual pipe record the flow factor is the number of pits times their open
      // fraction, so 2 pits at 0.75 give 1.5. A valid vp_index replaces it and fills the surcharge
      // and the largest flow.
      double sur = 0, qmax = 0, qf = static_cast<double>(a.number_of) * static_cast<double>(c.open_fraction);
      // Three cases can be told apart in the layer: -1 for a negative index, 0 for none, and
      // otherwise the network number of the record.
      std::int64_t vp_network = c.vp_index < 0 ? -1 : 0;
      if (c.vp_index >= 1 && static_cast<std::size_t>(c.vp_index) <= c_.virtual_pipes.size()) {
        const VirtualPipeRecord& v = core::at1(c_.virtual_pipes, c.vp_index);
        vp_network = v.network_id;
        sur = v.surcharge_index;
        qmax = v.max_flow;
        qf = v.flow_factor;
      }
      // The inlet node's 2D connection and connection number.
      const Node1d* inlet = nd(c.us_node);
      const std::string conn = inlet != nullptr ? trimmed_right(inlet->connection_code) : std::string();
      const std::int64_t conn_no = inlet != nullptr ? inlet->conn_no : 0;
      // The pit is marked at the second vertex of its line, at the first when there is just one,
      // and at the channel's own x and y when there are none.
      const std::size_t second = c.vertex_x.size() > 1 ? 1 : 0;
      const double x = c.vertex_x.empty() ? c.x : c.vertex_x[second], y = c.vertex_y.empty() ? c.y : c.vertex_y[second];
      write_point(pit_, x, y,
                  q(trimmed_right(c.id)) + "," + q(type) + "," + i(vp_network, 10) + "," +
                      q(a.inlet_type.substr(0, std::min<std::size_t>(a.inlet_type.size(), 32))) + "," +
                      f(sur, 10, 3) + "," + f(qmax, 10, 3) + "," + f(a.width, 10, 3) + "," +
                      q(conn.substr(0, std::min<std::size_t>(conn.size(), 8))) + "," + i(conn_no, 10) + "," +
                      f(a.p_blockage, 10, 3) + "," + i(a.number_of, 10) + "," + f(a.us_invert, 10, 3) + "," +
                      f(qf, 10, 4) + "," + i(c.layer, 10),
                  symbol("38,16750640,9") + "256,0)");
    }
    // The order, widths and decimals here are repeated by hand in connectors(), which writes to
    // the same layer. The slope goes out as a percentage, 0.012 as 1.2.
    write_object(nwk_c_, false, c.vertex_x, c.vertex_y,
                 q(trimmed_right(c.id)) + "," + q(type) + ",F," + q(c.ucs_flag ? "Y" : "N") + "," +
                     f(c.length, 10, 3) + "," + f(c.manning_n, 10, 3) + "," + f(a.us_invert, 10, 3) + "," +
                     f(a.ds_invert, 10, 3) + "," + f(a.form_loss, 10, 3) + "," + f(a.p_blockage, 10, 3) +
                     "," + q(a.inlet_type) + "," + q("") + "," + i(0, 10) + "," + f(a.width, 10, 3) + "," +
                     f(a.height, 10, 3) + "," + i(a.number_of, 6) + "," + f(a.coefficients[0], 10, 4) + "," +
                     f(a.coefficients[1], 10, 4) + "," + f(a.coefficients[2], 10, 4) + "," +
                     f(a.coefficients[3], 10, 4) + "," + i(c.layer, 4) + "," + f(100.0 * c.slope, 5, 1),
                 pen);
    if (hydprop_ > 0) {
      // Asks for row 1 even when the channel counts no rows, as rows are numbered from 1.
      const std::int32_t top = std::max<std::int32_t>(c.hw_rows, 1);
      const double N = static_cast<double>(a.number_of), D = a.width;
      double area = 0, p = 0;
      if (t == 2) {
        // A pipe flowing full has area pi/4 D squared and perimeter pi D, times the number of
        // barrels. Two barrels of diameter 1 give 1.5708 and 6.2832.
        area = 0.785398175 * N * D * D;
        p = 3.1415927 * N * D;
      } else if (t == 7) {
        area = a.height * N * a.width;
        p = 2.0 * N * (a.height + a.width);
      } else {
        // The table describes a single opening. A number of 0, left by kinds that have none,
        // counts as one so that the area does not vanish.
        area = row(c.hw_area, top) * std::max(N, 1.0);
        p = row(c.hw_perimeter, top) * std::max(N, 1.0);
      }
      const bool no_k = t == 1 || t == 4 || t == 5 || (t >= 8 && t <= 20) || (t >= 22 && t <= 26) || t == 31;
      const double n_top = row(c.hw_n, top);
      // Manning conveyance, area times hydraulic radius to the power 2/3 over n. Area 4, perimeter
      // 8 and n 0.02 give 4 * 0.63 / 0.02, about 126. Kinds without one show -1, and a zero n or
      // perimeter shows 0 instead of dividing by it.
      const double k = no_k ? -1.0 : n_top > 0.0 && p > 0.0 ? area * std::pow(area / p, 2.0 / 3.0) / n_top : 0.0;
      const Node1d* us = nd(c.us_node);
      const Node1d* ds = nd(c.ds_node);
      write_object(hydprop_, false, c.vertex_x, c.vertex_y,
                   q(full(c.id, network_reader::kIdLength)) + "," + q(full(us ? us->id : "", network_reader::kIdLength)) +
                       "," + q(full(ds ? ds->id : "", network_reader::kIdLength)) + "," + q(full(c.type, 8)) + "," +
                       f(c.manning_n, 6, 3) + "," + f(row(c.hw_level, top), 16, 2) + "," +
                       f(row(c.hw_level, top) - row(c.hw_level, 1), 16, 2) + "," + f(row(c.hw_flow_width, top), 16, 2) +
                       "," + f(row(c.hw_width, top), 16, 2) + "," + f(area, 16, 2) + "," + f(k, 16, 2),
                   pen);
    }
    const std::string id36 = full(c.id, network_reader::kIdLength);
    const std::string label = "Chan [" + type + "]";
    write_object(c_.plot_line_layer, false, c.vertex_x, c.vertex_y, q(id36) + "," + q(label) + "," + q("Q_V_"), pen);
    list_line({id36, label, "Q_V_", "L"});
    if (inverts_ > 0) end_inverts(c, a);
  }

  // Places the two end inverts a little way along the channel instead of on the nodes, so the ends
  // of several channels at one node do not hide each other.
  void end_inverts(const Channel1d& c, const ChannelAttributes& a) {
    const Node1d* us = nd(c.us_node);
    const Node1d* ds = nd(c.ds_node);
    if (us == nullptr || ds == nullptr || c.vertex_x.size() < 2) return;
    // One twentieth of the straight distance between the nodes: 100 m apart puts each mark 5 m
    // from its node.
    const double offset = std::hypot(ds->x - us->x, ds->y - us->y) / 20.0;
    // Steps from the node towards a target point by the offset. When the target lies on the node
    // there is no direction, and the mark stays at the node.
    auto toward = [&](const Node1d& from, double tx, double ty, double& x, double& y) {
      const double d = std::hypot(tx - from.x, ty - from.y);
      x = from.x + (d > 0.0 ? (tx - from.x) / d * offset : 0.0);
      y = from.y + (d > 0.0 ? (ty - from.y) / d * offset : 0.0);
    };
    const std::size_t nv = c.vertex_x.size();
    double ux = 0, uy = 0, dx = 0, dy = 0;
    // The nearest inner vertex gives the direction, so the mark follows a bent line. With two
    // vertices these are simply the opposite ends.
    toward(*us, c.vertex_x[1], c.vertex_y[1], ux, uy);
    toward(*ds, c.vertex_x[nv - 2], c.vertex_y[nv - 2], dx, dy);
    const std::string id36 = full(c.id, network_reader::kIdLength);
    write_point(inverts_, ux, uy, q(id36) + "," + q("U/S") + "," + f(a.us_invert, 10, 3),
                symbol("60,65535,14") + "16,0)");
    write_point(inverts_, dx, dy, q(id36) + "," + q("D/S") + "," + f(a.ds_invert, 10, 3),
                symbol("60,16711935,14") + "16,0)");
  }

  void connectors() {
    // Matches the nwk_C record of channel() value for value, with type X and nothing else filled
    // in. A column added there must be added here as well.
    std::string record = q("") + "," + q("X") + ",F," + q("F");
    for (int k = 0; k < 6; ++k) record += "," + f(0, 10, 3);
    record += "," + q("") + "," + q("") + "," + i(0, 10) + "," + f(0, 10, 3) + "," + f(0, 10, 3) + "," + i(0, 6);
    for (int k = 0; k < 4; ++k) record += "," + f(0, 10, 4);
    record += "," + i(0, 4) + "," + f(0, 5, 1);
    for (const network_reader::NwkLineEnds& e : c_.connectors) {
      const double xs[2] = {e.x[0], e.x[1]}, ys[2] = {e.y[0], e.y[1]};
      write_object(nwk_c_, false, xs, ys, record, "    Pen (2,54,16711935)");
    }
  }

  const NwkCheckLayersCall& c_;
  int nwk_c_ = 0, nwk_n_ = 0, iwl_ = 0, inverts_ = 0, hydprop_ = 0, mhc_ = 0, pit_ = 0;
};

}  // namespace

ManholeView manhole_of(const Node1d& n) {
  // The indices are one below the numbers in the header's list, so integer 1 is ints[0] and real 7
  // is reals[6]. The values are copied, and the view does not depend on the node afterwards.
  ManholeView m;
  m.shape = n.manhole.ints[0];
  m.loss_approach = n.manhole.ints[1];
  const auto& r = n.manhole.reals;
  m.k_fixed = r[0];
  m.km = r[1];
  m.k_bend_max = r[2];
  m.flow_width = r[3];
  m.flow_length = r[4];
  m.soffit = r[5];
  m.surface_area = r[6];
  return m;
}

void write_nwk_check_layers(const NwkCheckLayersCall& call) {
  if (!call.wanted) return;
  Layers(call).run();
}

}  // namespace kivran::network_outputs
