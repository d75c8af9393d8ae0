// The network and pit layer reader: one object at a time into the network record, its type
// decoded, its ends moved by connectors and resolved to nodes (found or created and named
// after the lowest channel ID meeting there), its ID checked against the channels read so
// far, pits set up as short channels from a new inlet node, and in the storing reading the
// channel's fields and structure data written.
// Module data: the structure-step table (reset with the module data).

#include "network_reader/nwk_layer_reader.h"
#include "network_reader/wll_layer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_lookups.h"
#include "network_reader/phase_services.h"
#include "structure_hydraulics/node_layers.h"
#include "structure_hydraulics/package_sections.h"

namespace kivran::network_reader {

namespace {

namespace sh = kivran::structure_hydraulics;

// One table serves all layers and both passes, and nwk_structure_steps() hands out this same
// object, so what one layer puts in it is still there for the next until the module data is reset.
NwkStructureSteps g_steps;
// The constant exists so that the reset is registered during static initialisation; its value is
// not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_steps = NwkStructureSteps{}; });

constexpr std::size_t kNamedIdLength = 34;  // an ID with its two-character suffix fits 36
// Pits with a blank ID all get this same text. They are kept out of the ID map, otherwise the
// second one would look like a duplicate of the first.
constexpr std::string_view kPitWithoutId = "$$PIT$$";
constexpr double kPitChannelLength = 0.001;

using sh::AttributeField;
// The order matters, as read_values picks values by position. The first twenty fields are the
// mandatory ones and the last ten the extra ones, so a layer is parsed with the first 20 or with
// all 30.
constexpr AttributeField kNetworkFields[] = {
    {'t', 36}, {'t', 8}, {'t', 1},   {'t', 1},  {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'t', 50},
    {'t', 256}, {'t', 50}, {'i', 0}, {'r', 0}, {'r', 0}, {'i', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0},
    {'t', 50}, {'t', 50}, {'r', 0},  {'r', 0},  {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}};
// Eleven fields, of which the last, the number of pits, is parsed when the layer has that many
// attributes. pit_record picks them by position.
constexpr AttributeField kPitFields[] = {{'t', 36}, {'t', 8}, {'i', 0}, {'t', 32}, {'r', 0}, {'r', 0},
                                         {'r', 0},  {'t', 8}, {'i', 0}, {'r', 0}, {'r', 0}};

using core::trimmed;
std::string n_text(std::int32_t n) { return trimmed(core::int_to_text(n)); }
using core::quoted;
// The first letter decides: "T", "true" and "yes" drop the object, while a blank flag or "F" keeps
// it.
bool ignored(std::string_view flag) {
  const std::string f = trimmed(flag);
  return !f.empty() && (f[0] == 'T' || f[0] == 't' || f[0] == 'Y' || f[0] == 'y');
}
bool has_letter(std::string_view text, std::string_view letters) {
  return core::str_upper(text).find_first_of(letters) != std::string::npos;
}
// An ID cut to leave room for a suffix.
std::string named_id(std::string_view id) {
  // A 36-character ID loses its last two characters here, so that with ".1" added it is 36 long
  // again. Shorter IDs only lose their outer blanks.
  std::string s(core::trim_right(id.substr(0, std::min(id.size(), kNamedIdLength))));
  return trimmed(s);
}

// The nodes by position: the cells of a grid of the snap tolerance, so that looking up the
// node at a point visits the few nodes near it and still finds the lowest index that snaps.
class NodeIndex {
 public:
  // The tolerance is the cell size and a divisor, so zero or a negative value is replaced by a
  // tiny positive one.
  explicit NodeIndex(double tolerance) : tol_(tolerance > 0.0 ? tolerance : 1e-9) {}
  // The cell is worked out once from the position given here, so a node that is moved afterwards
  // would no longer be found at its new place.
  void add(std::int32_t n, double x, double y) { cells_[key(cell(x), cell(y))].push_back(n); }
  template <class Accept>
  std::int32_t find(const Network1d& net, double x, double y, Accept accept) const {
    // Searching the nine cells around the point is enough because a cell is as wide as the
    // tolerance. With 0.1, a point at 0.95 lies in cell 9 and a node at 1.02 in cell 10, the
    // neighbour. The result is -1 when no node snaps and is accepted.
    std::int32_t best = -1;
    const std::int64_t cx = cell(x), cy = cell(y);
    for (std::int64_t i = cx - 1; i <= cx + 1; ++i)
      for (std::int64_t j = cy - 1; j <= cy + 1; ++j) {
        const auto it = cells_.find(key(i, j));
        if (it == cells_.end()) continue;
        for (const std::int32_t n : it->second) {
          // A node with a higher index than the best so far cannot win, whatever the order in
          // which the cells are visited. This keeps the lowest index as the answer, which both
          // passes depend on to number alike.
          if (best > 0 && n >= best) continue;
          const Node1d& node = core::at1(net.nodes, n);
          if (snaps(node.x, node.y, x, y, tol_) && accept(node)) best = n;
        }
      }
    return best;
  }

 private:
  // Rounding down, not towards zero, keeps the cells equally wide across the origin: with 0.1,
  // -0.05 falls in cell -1 and 0.05 in cell 0.
  std::int64_t cell(double v) const { return static_cast<std::int64_t>(std::floor(v / tol_)); }
  // Two cells can share a key, for example (0, 1000003) and (1, 0). That costs only some extra
  // tests, because find checks the real position of each node it meets.
  static std::int64_t key(std::int64_t i, std::int64_t j) { return i * 1000003 + j; }
  double tol_;
  std::unordered_map<std::int64_t, std::vector<std::int32_t>> cells_;
};

// One instance makes one pass over one layer. For each object run() fills obj_ from the record,
// decodes the type into f_, and place_channel sets index_; the later steps read these members
// instead of taking arguments, so they must follow in that order. The tables belong to the caller
// and are changed in place.
class LayerReader {
 public:
  LayerReader(const NwkReadCall& call, Network1d& net, NwkCounters& counters, bool& error)
      : call_(call), net_(net), counters_(counters), error_(error), o_(jolda_options()),
        tol_(one_d_settings().snap_tolerance), nodes_(one_d_settings().snap_tolerance) {
    const commands::ControlSettings& cs = commands::control_settings();
    display_ = cs.files.verbose_not_low;
    timing_ = cs.extras.timing_mod;
    classic_ = cs.solver_select == 1;
    year_ = o_.level.year;
    pit_search_ = o_.pit_search_on;
    pit_handling_ = !o_.level.pre_2008_08();
    four_char_codes_ = !o_.level.pre_2010_10();
  }
  void run();

 private:
  // A skipped object lets the layer go on, while end_layer stops the loop but still adds the
  // channels placed so far to the network's total.
  enum class Placed { skipped, stored, end_layer };
  // Here skip passes over one pit, whereas unreadable gives up the whole layer without its totals.
  enum class Values { ok, skip, unreadable };

  void both(std::string_view text) const { core::write_console_and_log(call_.log_unit, text); }
  void message(std::string_view l1, double x, double y, std::string_view l2 = {}) {
    core::post_message(0, l1, l2, {}, x, y);
  }
  // A fault raises the error flag and reading goes on, so that one run can report several of them.
  // Faults that leave the tables unusable go through stop instead.
  void fault(std::string_view l1, double x, double y, std::string_view l2 = {}) {
    message(l1, x, y, l2);
    error_ = true;
  }
  // The abort keeps the promise of not returning, whatever gis_exits does.
  [[noreturn]] void stop(std::string_view l1, std::string_view l2 = {}, double x = core::kNoLocation,
                         double y = core::kNoLocation) {
    core::post_message(0, l1, l2, {}, x, y);
    core::gis_exits();
    std::abort();
  }
  bool counting() const { return call_.counting; }
  bool network_layer() const { return call_.layer_kind != 2; }
  // The network's own count is raised only at the end of the layer, so during the layer both parts
  // have to be added.
  std::int32_t channels_so_far() const { return net_.channel_count + layer_channels_; }

  // The table grows on demand, and growth moves its entries. A reference to a node must therefore
  // not be held across a call that may ask for a higher index; the same goes for channel().
  Node1d& node(std::int32_t n) {
    if (static_cast<std::int32_t>(net_.nodes.size()) < n) net_.nodes.resize(static_cast<std::size_t>(n));
    return core::at1(net_.nodes, n);
  }
  Channel1d& channel(std::int32_t c) {
    if (static_cast<std::int32_t>(net_.channels.size()) < c) net_.channels.resize(static_cast<std::size_t>(c));
    return core::at1(net_.channels, c);
  }

  bool accepted(const gis::GisObject& g) const;
  Values read_values(const std::string& record);
  bool pit_record(const std::vector<sh::AttributeValue>& v);
  void pit_geometry();
  Placed place_channel();
  // Nodes marked as pit inlets are passed over, so that a channel ending near a pit does not
  // attach itself to the pit's inlet.
  std::int32_t free_node_at(double x, double y) {
    return nodes_.find(net_, x, y, [](const Node1d& n) { return n.pit_inlet_mark == 0; });
  }
  // Pit inlets count here too. This serves the checks on whether a place is already taken and
  // whether an old channel had the same ends.
  std::int32_t any_node_at(double x, double y) {
    return nodes_.find(net_, x, y, [](const Node1d&) { return true; });
  }
  bool resolve_end(std::int32_t c, std::int32_t& n, const char* suffix, double x, double y);
  void name_node(std::int32_t n, std::int32_t c, const char* suffix);
  bool pit_search(double px, double py, std::int32_t& ds);
  void list_channel(std::int32_t n, std::int32_t c);
  void pit_connection(std::int32_t c);
  void store_fields(std::int32_t c, bool weir_channel);
  std::int32_t find_curve() const;
  void pit_curve(std::int32_t c);
  void channel_curve(std::int32_t c);
  void end_of_layer(std::int32_t nodes_at_start);
  void open_sources();
  void close_sources();
  void outside_section(std::int32_t c);

  const NwkReadCall& call_;
  Network1d& net_;
  NwkCounters& counters_;
  bool& error_;
  const JoldaOptions& o_;
  double tol_;
  bool timing_ = false;
  bool display_ = true, classic_ = true, pit_search_ = false, pit_handling_ = true, four_char_codes_ = true;
  std::int32_t year_ = 0;
  std::int32_t extra_ = 0;   // extra attributes read: 0 or 10
  bool pit_eleventh_ = false;  // a pit layer with the number of pits
  std::int32_t layer_channels_ = 0;
  std::int32_t index_ = 0;  // the channel the object was placed at
  // The outside sources of channel sections: a cross-section file (".txt", ".pro" or ".dat")
  // and a network file of link channels, open over the layer, with the work table they fill.
  int xs_unit_ = 0, m11_unit_ = 0;
  std::string xs_kind_;
  std::int32_t ulma_id_length_ = 8;
  // In order the columns hold level, width, flow width, area, perimeter and n, as outside_section
  // copies them. They are reused for each channel.
  std::vector<real> work_[6];
  std::vector<real> points_[4];
  NodeIndex nodes_;
  std::unordered_map<std::string, std::int32_t> ids_;  // normalised ID -> first channel
  // The object being read.
  NwkObject obj_;
  NwkTypeFlags f_;
  std::int32_t pit_kind_ = 0;  // pit layer: 0 ordinary, 1 VPI, 2 VPO
  std::string pit_type_;       // as read from the pit layer
  real pit_blockage_ = 0;      // percent, pit layer
  bool pit_without_id_ = false;
  // The pit's nodal area has to be saved here, because pit_geometry puts the channel length in the
  // attribute that carried it.
  real inlet_area_ = 0;
  double us_level_ = kUnset, ds_level_ = kUnset;
  bool us_moved_ = false, ds_moved_ = false;
};

// With the pit search on, lines and points are taken in separate passes chosen by points_only,
// since a pit can only search among channel ends that are already placed. With the search off, a
// single pass takes both. A pit layer has nothing to offer but its points.
bool LayerReader::accepted(const gis::GisObject& g) const {
  const bool line = g.is_line || g.is_pline;
  if (network_layer()) {
    if (!pit_search_) return g.is_point || line;
    return call_.points_only ? g.is_point : line;
  }
  return g.is_point && (!pit_search_ || call_.points_only);
}

// Parses one record against the field list of the layer's kind and spreads it over obj_.a. A
// record that does not parse raises the error flag and ends the layer.
LayerReader::Values LayerReader::read_values(const std::string& record) {
  std::vector<sh::AttributeValue> v;
  const std::size_t n = network_layer() ? static_cast<std::size_t>(kNwkMandatoryAttributes + extra_)
                                        : static_cast<std::size_t>(pit_eleventh_ ? 11 : 10);
  const std::span<const AttributeField> fields =
      network_layer() ? std::span<const AttributeField>(kNetworkFields).first(n)
                      : std::span<const AttributeField>(kPitFields).first(n);
  const sh::RecordParse parsed = sh::parse_attribute_record(record, fields, v);
  if (parsed != sh::RecordParse::ok) {
    // A record with too few values is reported as the end of the file, and any other failure as
    // wrong attributes.
    const bool eof = parsed == sh::RecordParse::too_few;
    const std::string what = network_layer() ? "1D network layer" : "pit layer";
    core::post_message(0, eof ? "ERROR 1179 - End of File encountered reading " + what + "."
                              : "ERROR 1178 - Reading " + what + ".  Check " +
                                    (network_layer() ? "1d_nwk" : "1d_pit") + " layer has correct attributes.");
    error_ = true;
    return Values::unreadable;
  }
  // Starting from fresh attributes keeps the extra ones at their defaults when the layer has none,
  // so nothing is left over from the previous object.
  obj_.a = NwkAttributes{};
  obj_.extra_count = network_layer() ? extra_ : 0;
  obj_.layer_kind = call_.layer_kind;
  obj_.from_pit_layer = !network_layer();
  if (!network_layer()) return pit_record(v) ? Values::ok : Values::skip;
  NwkAttributes& a = obj_.a;
  a.id = v[0].text;
  a.type = v[1].text;
  a.ignore = v[2].text;
  a.ucs = v[3].text;
  a.len_or_ana = v[4].number;
  a.n_or_n_f = v[5].number;
  a.us_invert = v[6].number;
  a.ds_invert = v[7].number;
  a.form_loss = v[8].number;
  a.p_blockage = v[9].text;
  a.inlet_type = v[10].text;
  a.conn_2d = v[11].text;
  a.conn_no = v[12].integer;
  a.width_or_dia = v[13].number;
  a.height_or_wf = v[14].number;
  a.number_of = v[15].integer;
  a.height_cont = v[16].number;
  a.width_cont = v[17].number;
  a.entry_loss = v[18].number;
  a.exit_loss = v[19].number;
  // The extra attributes come as two texts at positions 20 and 21, followed by numbers from
  // position 22 on.
  if (extra_ == kNwkExtraAttributes) {
    a.es1 = v[20].text;
    a.es2 = v[21].text;
    for (std::size_t k = 0; k < a.en.size(); ++k) a.en[k] = v[22 + k].number;
  }
  return Values::ok;
}

// A pit layer's record in the network layout. False: the pit is skipped.
bool LayerReader::pit_record(const std::vector<sh::AttributeValue>& v) {
  NwkAttributes& a = obj_.a;
  const std::string id = v[0].text;
  pit_type_ = v[1].text;
  const std::string type = core::str_upper(pit_type_);
  if (type.find_first_of("CQRW") != std::string::npos) {
    pit_kind_ = 0;
  } else if (type.find("VPI") != std::string::npos || type.find('I') != std::string::npos) {
    pit_kind_ = 1;
  } else if (type.find("VPO") != std::string::npos || type.find('O') != std::string::npos) {
    pit_kind_ = 2;
  } else {
    fault(
        "ERROR 1108 - Pit " + trimmed(id) + " has an invalid type of " + quoted(core::trim(pit_type_)) + ".",
        obj_.label_x, obj_.label_y);
    return false;
  }
  // A missing, zero or negative number of pits counts as one pit.
  real pits = v.size() > 10 ? v[10].number : real(1);
  if (pits < real(0.001)) pits = real(1);
  pit_blockage_ = v[9].number;
  a.id = id;
  if (pit_kind_ == 0) {
    a.type = pit_type_;
  } else {
    // The classic solver carries no virtual pipe: the pit cannot take part in its run, so it
    // is refused where it is read rather than left to stop the set-up later.
    if (classic_)
      fault(std::string(pit_kind_ == 1 ? "ERROR 1600 - Virtual Pipe Inlet (VPI) Pit "
                                       : "ERROR 1600 - Virtual Pipe Outlet (VPO) Pit ") +
                quoted(core::trim(id)) + " will not flow. Not supported (yet) by Classic Solver.",
            obj_.label_x, obj_.label_y);
    net_.virtual_pits_present = true;
    // The counter is raised in the counting pass alone, while the record below is added in both
    // passes.
    if (pit_kind_ == 2 && counting()) ++counters_.vpo_count;
    VirtualPitRecord r;
    r.network = v[2].integer;
    r.kind = pit_kind_;
    r.value_6 = v[5].number;
    r.value_5 = v[4].number;
    // The blockage is a percentage: two pits at 25 percent blockage give 1.5 effective pits.
    r.effective_pits = (real(1) - pit_blockage_ / real(100)) * pits;
    // run() later takes the size of this list as the pit's index, so no other record may be added
    // before the pit has been placed.
    net_.virtual_pits.push_back(r);
    if (!counting() && r.effective_pits < real(0.001))
      fault("ERROR 1603 - Pit " + trimmed(id) + " has an invalid blockage.", obj_.label_x, obj_.label_y);
    // From here a virtual pit is handled as a Q pit, and pit_kind_ alone keeps the difference
    // between inlet and outlet.
    a.type = "Q";
  }
  a.ignore.clear();
  a.len_or_ana = a.n_or_n_f = a.form_loss = 0;
  // A pit layer has no invert columns in this layout, so both inverts start as unset.
  a.us_invert = a.ds_invert = real(kUnset);
  a.inlet_type = v[3].text;
  a.conn_2d = v[7].text;
  // The connection comes from the record if given, then from the default option, and as a last
  // resort it is "SX".
  if (core::str_is_blank(a.conn_2d)) a.conn_2d = o_.pit_default_connection;
  if (core::str_is_blank(a.conn_2d)) a.conn_2d = "SX";
  a.conn_no = v[8].integer;
  a.width_or_dia = v[6].number;
  a.height_or_wf = has_letter(pit_type_, "R") ? v[5].number : real(0);
  // The count is rounded to the nearest whole number, so 2.6 pits become 3 here, while pit_count
  // and the effective pits keep the fraction.
  a.number_of = static_cast<std::int32_t>(std::lround(static_cast<double>(pits)));
  a.height_cont = a.width_cont = a.entry_loss = a.exit_loss = 0;
  obj_.pit_count = pits;
  obj_.virtual_pipe_network = v[2].integer;
  return true;
}

// A pit point as a short channel from its inlet node (offset north) down to the point.
void LayerReader::pit_geometry() {
  // A pit at (100, 200) with an offset of 10 becomes a line from (100, 210) to (100, 200) with its
  // label at (100, 205). It points south, hence the orientation of -90 set below.
  const double px = obj_.x.back(), py = obj_.y.back();
  const double offset = o_.pit_channel_offset;
  obj_.x = {px, px};
  obj_.y = {py + offset, py};
  // The area must be taken before the next line replaces the attribute with the channel length. It
  // is raised to the minimum pit area of the options if smaller.
  inlet_area_ = std::max(obj_.a.len_or_ana, static_cast<real>(o_.minimum_na_pit));
  obj_.a.len_or_ana = static_cast<real>(kPitChannelLength);
  if (obj_.a.n_or_n_f < real(0.001)) obj_.a.n_or_n_f = real(0.012);
  obj_.orientation = -90;
  // The short channel is level, both ends taking the upstream invert.
  obj_.a.ds_invert = obj_.a.us_invert;
  obj_.label_x = px;
  obj_.label_y = py + offset / 2.0;
  pit_without_id_ = core::str_is_blank(obj_.a.id);
  if (pit_without_id_) obj_.a.id = std::string(kPitWithoutId);
  // With "F" store_fields leaves the channel's ucs_flag off, whatever the record said.
  obj_.a.ucs = "F";
}

void LayerReader::name_node(std::int32_t n, std::int32_t c, const char* suffix) {
  Node1d& nd = node(n);
  // The suffix tells which end of the channel lies here, ".1" upstream and ".2" downstream.
  // Keeping the channel in named_by lets a later channel with a lower ID take the name over.
  nd.id = named_id(channel(c).id) + suffix;
  nd.named_by = c;
  if (!counting()) nd.orientation = static_cast<real>(obj_.orientation);
}

// The node at one end of channel c: the one found there, or a new one. False when there is
// none and none may be made.
bool LayerReader::resolve_end(std::int32_t c, std::int32_t& n, const char* suffix, double x, double y) {
  if (n >= 1) {
    // A pit without an ID has no name to give, so it leaves the node's name alone.
    if (pit_without_id_) return true;
    const std::int32_t named = node(n).named_by;
    // Zero means that no channel has named the node yet. An ID it already carries, for example
    // from a node layer, is kept, and only a blank one is filled.
    if (named == 0) {
      if (core::str_is_blank(node(n).id)) name_node(n, c, suffix);
    } else if (named > 0) {
      // The lower ID wins whatever the reading order. If channel 10 named the node "10.1" and
      // channel 9 then ends here, the node becomes "9.2", because all-digit IDs are compared as
      // numbers.
      if (comparable_channel_id(channel(c).id) < comparable_channel_id(channel(named).id)) name_node(n, c, suffix);
    }
    return true;
  }
  if (!o_.create_nodes) {
    fault("ERROR 1182 - Failed to find a node connected to end of channel " + named_id(channel(c).id) + suffix, x, y);
    return false;
  }
  n = ++net_.read_node_count;
  if (n > net_.node_capacity) stop("ERROR 1181 - Exceeded number of allowable nodes");
  Node1d& nd = node(n);
  nd.x = x;
  nd.y = y;
  nd.id.clear();
  nd.named_by = 0;
  nd.pit_inlet_mark = nd.pit_type = 0;
  // Without this entry the next channel ending here would not find the node and would create a
  // second one.
  nodes_.add(n, x, y);
  // A node made by a pit without an ID stays blank with named_by at zero, so the next named
  // channel to meet it can still name it.
  if (!pit_without_id_) {
    nd.id = named_id(channel(c).id) + suffix;
    nd.named_by = c;
  }
  // The counting pass needs the node's position and name to number later ends the same way; the
  // other values are set when storing.
  if (counting()) return true;
  nd.bed_level = real(kUnset);
  nd.orientation = static_cast<real>(obj_.orientation);
  nd.layer = call_.layer_number;
  if (display_)
    both("...Created Node: (No" + core::edit_i(n, 6) + " of" + core::edit_i(net_.node_capacity, 6) + ")  " +
         trimmed(nd.id));
  else
    core::console_text(".");
  return true;
}

// The node below a pit that lies on no node: the nearest channel end within the search
// distance, the pit channel redrawn from the pit to it.
bool LayerReader::pit_search(double px, double py, std::int32_t& ds) {
  // The ends table may be longer or shorter than the channels placed so far, and the smaller count
  // keeps the index valid in both.
  const std::int32_t ends = std::min(net_.channel_end_count, net_.channel_count + layer_channels_);
  std::vector<double> ex, ey;
  std::vector<std::int32_t> en;
  ex.reserve(static_cast<std::size_t>(2 * std::max(ends, 0)));
  for (std::int32_t m = 1; m <= ends; ++m) {
    const NwkLineEnds& e = core::at1(net_.channel_ends, m);
    // Each channel adds two entries, its upstream end and then its downstream end, and the node
    // list runs in step with the coordinates.
    const Channel1d& ch = channel(m);
    ex.insert(ex.end(), {e.x[0], e.x[1]});
    ey.insert(ey.end(), {e.y[0], e.y[1]});
    en.insert(en.end(), {ch.us_node, ch.ds_node});
  }
  const NearestEnd found =
      nearest_point_index(px, py, ex, ey, en, ends, true, o_.pit_search_distance, true, tol_);
  // A result below one means that no end lies within reach, and the object's line is then left
  // unchanged.
  if (found.result < 1) return false;
  ds = found.result;
  // Channel and end both count from one: end 2 of channel 3 stands at position 2 * 2 + 1 = 5.
  const std::size_t k = static_cast<std::size_t>(2 * (found.channel - 1) + (found.end - 1));
  const double qx = ex[k], qy = ey[k];
  obj_.x = {px, qx};
  obj_.y = {py, qy};
  obj_.label_x = (px + qx) / 2.0;
  obj_.label_y = (py + qy) / 2.0;
  // The angle runs anticlockwise from east and is cut to whole degrees: an end 3 east and 4 north
  // of the pit lies at 53.13 degrees, giving 53.
  obj_.orientation =
      static_cast<std::int32_t>(std::atan2(qy - py, qx - px) * 180.0 / std::numbers::pi);
  return true;
}

void LayerReader::list_channel(std::int32_t n, std::int32_t c) {
  Node1d& nd = node(n);
  // Both passes count, but only the storing pass fills the list and checks its limits. A channel
  // with both ends on one node is counted there twice.
  ++nd.channel_count;
  if (counting()) return;
  if (nd.channel_count > net_.max_channels_per_node ||
      nd.channel_count > static_cast<std::int32_t>(nd.channels.size()))
    stop("ERROR 1116 - Exceeded pre-determined number of channels connected to a node.",
         "Please contact " + std::string(core::kSupportContact));
  core::at1(nd.channels, nd.channel_count) = c;
}

LayerReader::Placed LayerReader::place_channel() {
  // Ends on a connector's start are taken to its end to find their nodes.
  double fx = obj_.x.front(), fy = obj_.y.front(), lx = obj_.x.back(), ly = obj_.y.back();
  us_level_ = ds_level_ = kUnset;
  us_moved_ = ds_moved_ = false;
  // A pit's upstream end is the inlet made up by pit_geometry and not a drawn point, so it is not
  // tested against the connectors.
  bool us_done = obj_.point, ds_done = false;
  for (std::int32_t k = 1; k <= net_.connector_count && !(us_done && ds_done); ++k) {
    NwkLineEnds& c = core::at1(net_.connectors, k);
    // The first connector whose start snaps is used and the end is moved once; chains of
    // connectors are not followed. When storing, the connector's level is kept as a stand-by for a
    // missing invert.
    if (!us_done && snaps(fx, fy, c.x[0], c.y[0], tol_)) {
      fx = c.x[1];
      fy = c.y[1];
      us_done = true;
      if (counting()) ++c.start_snaps;
      else {
        us_level_ = c.level;
        us_moved_ = true;
      }
    }
    if (!ds_done && snaps(lx, ly, c.x[0], c.y[0], tol_)) {
      lx = c.x[1];
      ly = c.y[1];
      ds_done = true;
      if (counting()) {
        // A pit's point on a connector's start is moved like a channel end but is not counted as a
        // snap.
        if (!obj_.point) ++c.start_snaps;
      } else {
        ds_level_ = c.level;
        ds_moved_ = true;
      }
    }
  }

  core::inc_timer(2);
  // An ID read before: the same ends overwrite that channel, other ends are a fault.
  std::int32_t index = 0;
  const std::string norm = normalised_channel_id(obj_.a.id);
  // Pits from a pit layer and pits without an ID are not compared with earlier channels.
  if (network_layer() && !pit_without_id_) {
    const auto it = ids_.find(norm);
    if (it != ids_.end()) {
      const std::int32_t e = it->second;
      const Channel1d old = channel(e);
      // The comparison includes pit inlets, because the old channel may itself be a pit whose
      // upstream node free_node_at would pass over.
      const bool same = any_node_at(fx, fy) == old.us_node && any_node_at(lx, ly) == old.ds_node;
      // Different ends are reported in the storing pass. The counting pass treats such a channel
      // as a new one, so its totals include it.
      if (!counting()) {
        if (same) {
          message("CHECK 1111 - Overwriting channel " + trimmed(obj_.a.id) + " with same ID channel from ",
                  obj_.label_x, obj_.label_y, quoted(core::trim(call_.file)));
          index = e;
        } else {
          message("ERROR 1112 - Channel " + trimmed(obj_.a.id) + ", also occurs elsewhere in the model.",
                  obj_.label_x, obj_.label_y,
                  "        Channel ID must be unique.  If overwriting, channels must snap to same nodes.");
          fault("ERROR 1113 - Channel " + trimmed(old.id) + "'s ID was duplicated elsewhere in the model.", old.x,
                old.y);
          return Placed::skipped;
        }
      } else if (same) {
        // An overwriting object of these types ends the run already in the counting pass.
        if (f_.weir_over_top) stop("ERROR 1110 - Cannot overwrite an existing channel using an automatic weir channel.");
        if (f_.o || f_.pump() || f_.rg || f_.sg || f_.sp)
          stop("ERROR 1110 - Cannot overwrite an existing channel using an pump or operational channel.",
               "  Channel Type specified: " + obj_.a.type);
        index = e;
      }
    }
  }
  const bool overwrite = index > 0;
  core::inc_timer(9);

  // A new channel's index (two for a weir over the top).
  if (!overwrite) {
    // With 10 channels in the network and 4 from this layer, the new one gets index 15. A weir
    // over the top takes 15 and 16, the weir being the second. Only new channels reach this point,
    // so an overwrite leaves the count alone.
    index = channels_so_far() + 1;
    layer_channels_ += f_.weir_over_top ? 2 : 1;
    if (channels_so_far() > net_.channel_capacity)
      stop("ERROR 1115 - Exceeded number of allowable channels.  Limit is " + n_text(net_.channel_capacity));
    if (counting()) {
      core::console_text(display_ ? trimmed(obj_.a.id) + ", " : std::string("."));
    } else if (display_) {
      both("");
      both("Read Channel: (No" + core::edit_i(index, 6) + " of" + core::edit_i(net_.channel_capacity, 6) + ")  " +
           trimmed(obj_.a.id));
    } else {
      core::console_text(".");
    }
  }

  // ID and type.
  index_ = index;
  channel(index + (f_.weir_over_top ? 1 : 0));  // both entries exist before either is held
  Channel1d& ch = channel(index);
  ch.id = obj_.a.id;
  ch.normalised_id = norm;
  ch.pit_without_id = pit_without_id_;
  std::string type = core::str_upper(obj_.a.type);
  std::erase_if(type, [](char c) { return c == '"' || c == '\''; });
  // The main channel keeps its type without the W, a blank taking its place, and the second
  // channel keeps the W without the main letter. A type "CW" with this flag gives "C " here and "
  // W" for the weir.
  if (f_.weir_over_top) {
    std::string s = type;
    if (const std::size_t w = s.find('W'); w != std::string::npos) s[w] = ' ';
    ch.type = s;
  } else if (f_.v) {
    ch.type = "VW      ";
  } else if (!network_layer()) {
    ch.type = pit_kind_ == 1 ? "Q(VPI)  " : pit_kind_ == 2 ? "Q(VPO)  " : pit_type_;
  } else {
    ch.type = type;
  }
  // An existing entry is kept, so the map goes on pointing at the first channel with that ID.
  if (!pit_without_id_) ids_.emplace(norm, index);
  if (f_.weir_over_top) {
    // The second entry was created above, so this call cannot move the table and ch stays valid.
    Channel1d& w = channel(index + 1);
    w.id = named_id(obj_.a.id) + ".W";
    w.normalised_id = normalised_channel_id(w.id);
    const char* letters = f_.i ? "I" : f_.r_flag() ? "R" : f_.c ? "C" : f_.b ? "B" : "BB";
    std::string wt = type;
    if (const std::size_t p = wt.find(letters); p != std::string::npos) wt.replace(p, std::string_view(letters).size(), " ");
    w.type = wt;
    ids_.emplace(w.normalised_id, index + 1);
  }

  core::inc_timer(3);
  // The end nodes.
  const bool virtual_pit = !network_layer() && pit_kind_ != 0;
  // A pit always gets a new inlet node, so no search is made for its upstream end. A virtual pit
  // gets a new node below as well.
  std::int32_t us = obj_.point ? -1 : free_node_at(fx, fy);
  std::int32_t ds = virtual_pit ? -1 : free_node_at(lx, ly);
  std::int32_t pit_mark = 1;
  // Only a pit that lies on no node searches for a channel end. When the virtual pipe option is
  // on, a failed search is no fault and resolve_end deals with the lower node.
  if (obj_.point && !virtual_pit && ds < 1 && pit_search_) {
    const double px = obj_.x.back(), py = obj_.y.back();
    if (pit_search(px, py, ds)) {
      pit_mark = 2;
      // The search has redrawn the line to start at the pit itself, so the inlet node has to go
      // there and no longer at the offset position. The lower end needs no new coordinates because
      // its node is already known.
      fx = obj_.x.front();
      fy = obj_.y.front();
    } else if (!o_.pit_virtual_pipe) {
      fault("ERROR 1276 - Could not find any channel ends for Pit " + trimmed(obj_.a.id) +
                " within Pit Search Distance.",
            px, py);
    }
  }
  if (!counting()) {
    ch.us_end_moved = us_moved_;
    ch.ds_end_moved = ds_moved_;
  }
  if (!resolve_end(index, us, ".1", fx, fy)) return Placed::end_layer;
  // The mark is 1 for an inlet at the offset and 2 for one joined by the search. Either value
  // hides the node from free_node_at.
  if (obj_.point) node(us).pit_inlet_mark = node(us).pit_type = pit_mark;
  if (virtual_pit) {
    // The lower node of a virtual pit must be its own, so an existing node of any sort at that
    // place ends the run.
    const std::int32_t there = any_node_at(lx, ly);
    if (there >= 1)
      stop(
          "ERROR 1423 - Virtual Pit occurs at the same location as a user defined node, manhole or a pit "
          "[IDs: " +
              quoted(core::trim(obj_.a.id)) + " and " + quoted(core::trim(node(there).id)) + "].",
          {}, lx, ly);
  }
  if (!resolve_end(index, ds, ".2", lx, ly)) return Placed::end_layer;
  ch.us_node = us;
  ch.ds_node = ds;
  // The weir runs beside the main channel and so shares both of its nodes.
  if (f_.weir_over_top) {
    Channel1d& w = channel(index + 1);
    w.us_node = us;
    w.ds_node = ds;
    if (!counting()) {
      w.us_end_moved = us_moved_;
      w.ds_end_moved = ds_moved_;
    }
  }

  // The channels at each node; an overwrite is already listed there.
  if (!overwrite) {
    list_channel(us, index);
    list_channel(ds, index);
    if (f_.weir_over_top) {
      list_channel(us, index + 1);
      list_channel(ds, index + 1);
    }
  }
  core::inc_timer(4);
  return Placed::stored;
}

// The 2D connection of a pit's inlet node and the mark of the node below it.
void LayerReader::pit_connection(std::int32_t c) {
  Channel1d& ch = channel(c);
  Node1d& inlet = node(ch.us_node);
  std::string code;
  // Blanks are dropped wherever they stand and the letters raised, so "s x" and "SX" give the same
  // code.
  for (const char k : obj_.a.conn_2d)
    if (k != ' ') code += core::to_upper_ascii(k);
  if (pit_handling_) {
    if (code.empty()) {
      for (const char k : o_.pit_default_connection)
        if (k != ' ') code += core::to_upper_ascii(k);
    }
    // A code starting with "NO" means no connection and is stored as four blanks.
    if (code.rfind("NO", 0) == 0) code.clear();
    // Only the older code form is limited to three characters, because its fourth place is filled
    // with a P below.
    const std::size_t limit = four_char_codes_ ? 4 : 3;
    if (code.size() > limit) {
      fault(std::string("ERROR 1117 - Invalid Conn_2D attribute at pit or node.  Cannot exceed ") +
                (four_char_codes_ ? "4" : "3") + " characters.",
            obj_.x.front(), obj_.y.front(), "Conn_2D = " + code);
    } else {
      // The stored code is always four characters long: "SX" becomes "SX" and two blanks, or "SX
      // P" in the older form.
      code.resize(4, ' ');
      if (!four_char_codes_) code[3] = 'P';
      inlet.connection_code = code;
    }
  } else {
    code.resize(4, ' ');
    inlet.connection_code = code.substr(0, 4);
  }
  // The node below gives up any connection code it had, since the connection belongs to the inlet.
  node(ch.ds_node).connection_code = "----";
  ch.pit_channel = true;
  ch.section.flags = "----";  // a pit channel takes no section from the table links
}

std::int32_t LayerReader::find_curve() const {
  std::vector<std::string> names;
  names.reserve(net_.pit_curves.size());
  for (const PitCurveEntry& e : net_.pit_curves) names.push_back(e.name);
  // The index counts from one, and the callers take anything below one as not found.
  return find_id_index(obj_.a.inlet_type, names, static_cast<std::int32_t>(names.size()));
}

std::string depth_flow(double depth, double flow) {
  return trimmed(core::real_to_text(static_cast<real>(depth))) + ", " + trimmed(core::real_to_text(static_cast<real>(flow)));
}

// A Q pit's curve and width.
void LayerReader::pit_curve(std::int32_t c) {
  Channel1d& ch = channel(c);
  const std::int32_t k = find_curve();
  const std::string id = quoted(core::trim(obj_.a.id));
  if (k < 1) {
    ch.curve_index = 0;
    // A virtual outlet may do without a curve and gets -1. For other pits a missing curve is a
    // fault and the index stays 0.
    if (pit_kind_ == 2) {
      ch.curve_index = -1;
    } else {
      fault("ERROR 1118 - Could not find pit inlet type " + quoted(core::trim(obj_.a.inlet_type)) +
                " for Pit " + id + " in the pit inlet database.",
            obj_.label_x, obj_.label_y,
            "Check that it exists in the database and \"Pit Inlet Database ==\" has been specified.");
    }
  } else {
    ch.curve_index = k;
    const PitCurveEntry& e = core::at1(net_.pit_curves, k);
    // The curve has to start at 0,0, with a small margin for rounding. Depths or flows below zero
    // pass this test.
    if (e.first_depth >= 0.000001 || e.first_flow >= 0.000001)
      fault("ERROR 0116 - First pair of values for yQ curve " + quoted(core::trim(e.name)) + " for Pit " +
                id + " are not 0,0.",
            obj_.label_x, obj_.label_y,
            "First Depth-Flow Values = " + depth_flow(e.first_depth, e.first_flow));
  }
  // The inlet's width: pits of the kind times their width, times the curve's width.
  const real width = obj_.a.width_or_dia < real(0.0001) ? real(1) : obj_.a.width_or_dia;
  // A number of pits below one counts as one, so the width cannot become zero through the count.
  const std::int32_t n = std::max(obj_.a.number_of, 1);
  Node1d& inlet = node(ch.us_node);
  if (pit_kind_ == 2) {
    inlet.pit_width = static_cast<real>(n) * width;
  } else if (k >= 1) {
    const real curve_width = core::at1(net_.pit_curves, k).width;
    // Two pits of width 0.8 with a curve width of 1.5 give 2 * (1.5 * 0.8) = 2.4. A virtual outlet
    // leaves the curve's width out.
    inlet.pit_width = static_cast<real>(n) * (curve_width * width);
    if (pit_kind_ == 1)
      message("CHECK 1424 - Pit " + trimmed(obj_.a.id) + " width calculated as no. of pits [" + n_text(n) +
                  "] x 1d_pit width [" + trimmed(core::real_to_text(width)) + "] x pit database width [" +
                  trimmed(core::real_to_text(curve_width)) + "] - Total width = " +
                  trimmed(core::real_to_text(inlet.pit_width)),
              obj_.label_x, obj_.label_y);
  }
}

// The curve of a pump or a depth-discharge channel.
void LayerReader::channel_curve(std::int32_t c) {
  const std::int32_t k = find_curve();
  const std::string id = quoted(core::trim(obj_.a.id));
  // A curve that is not found is stored as 0, whatever value the lookup returned.
  channel(c).curve_index = std::max(k, 0);
  if (k < 1) {
    fault("ERROR 1118 - Could not find y-Q curve " + quoted(core::trim(obj_.a.inlet_type)) +
              " for P or Q channel " + id + " in the Depth Discharge Database.",
          obj_.label_x, obj_.label_y, "Check that it exists in the Pit Inlet or Depth Discharge database.");
    return;
  }
  const PitCurveEntry& e = core::at1(net_.pit_curves, k);
  // A pump's curve may start with a flow but should start at zero depth and end with zero flow; a
  // departure is only a warning. A Q channel's curve must start at 0,0, and there a departure is a
  // fault.
  if (f_.pump()) {
    if (e.first_depth > 0.000001 || e.last_flow > 0.000001)
      core::post_message(0,
                         "WARNING 1125 - yQ curve " + quoted(core::trim(e.name)) + " for Pump " + id +
                             " does not start at zero depth and/or does not finish with zero flow.",
                         "First Depth-Flow Values = " + depth_flow(e.first_depth, e.first_flow),
                         "Last Depth-Flow Values  = " + depth_flow(e.last_depth, e.last_flow), obj_.label_x,
                         obj_.label_y);
  } else if (e.first_depth >= 0.000001 || e.first_flow >= 0.000001) {
    fault("ERROR 0116 - First pair of values for yQ curve " + quoted(core::trim(e.name)) + " for Q Channel " +
              id + " are not 0,0.",
          obj_.label_x, obj_.label_y, "First Depth-Flow Values = " + depth_flow(e.first_depth, e.first_flow));
  }
}

void LayerReader::store_fields(std::int32_t c, bool weir_channel) {
  Channel1d& ch = channel(c);
  const NwkAttributes& a = obj_.a;
  // "F" and "N" switch the flag off. Any other value, blank included, leaves it on, except that
  // the 2013 routines switch it off for pumps and for Q channels that are not operated.
  const std::string ucs = core::str_upper(trimmed(a.ucs));
  if (ucs == "F" || ucs == "N")
    ch.ucs_flag = false;
  else
    ch.ucs_flag = !(o_.routines_2013 && (f_.pump() || (f_.q && !f_.o)));
  // The weir over the top takes only the flag here; complete_weir_over_top handles the rest later.
  if (weir_channel) return;
  ch.manning_n = a.n_or_n_f;
  // A given invert comes first, then the level of the connector the end was moved along, then the
  // bed level of the end's node. A pit keeps its own value even when it is unset.
  auto invert = [&](real given, double end_level, std::int32_t n) {
    if (given >= real(kNwkInvertUnset) || obj_.point) return given;
    if (end_level > kNwkInvertUnset) return static_cast<real>(end_level);
    return node(n).bed_level;
  };
  ch.us_invert = invert(a.us_invert, us_level_, ch.us_node);
  ch.ds_invert = invert(a.ds_invert, ds_level_, ch.ds_node);
  // With the later pit handling the form loss of a pit is dropped, since its channel stands for
  // the inlet alone.
  ch.form_loss = obj_.point && pit_handling_ ? real(0) : a.form_loss;
  ch.x = obj_.label_x;
  ch.y = obj_.label_y;
  // The channel's symbols in the result layers stand at its line's reference point.
  ch.mid_x = obj_.label_x;
  ch.mid_y = obj_.label_y;
  // The vertices are copied and not moved, because the structure steps read obj_ again after this.
  ch.vertex_x = obj_.x;
  ch.vertex_y = obj_.y;
  ch.angle = static_cast<real>(obj_.orientation);
  ch.layer = call_.layer_number;
  ch.pit_channel = obj_.point;
}

// This is the fixed length of the work columns for outside sections, also passed on as the limit
// for section points.
constexpr std::size_t kSectionWorkRows = 10000;

// The sources stay open for the whole layer, and a unit number above zero is the sign that one is
// open.
void LayerReader::open_sources() {
  if (!net_.xs_database_file.empty()) {
    core::open_unit(xs_unit_, "I ", net_.xs_database_file, 0);
    xs_kind_ = core::file_extension_lower(net_.xs_database_file);
    if (xs_kind_ == ".dat") {
      // The ID width of a ULMA model file's sections: 12 when its second line says so.
      core::UnitFile* f = core::unit_file(xs_unit_);
      std::string first, second;
      if (f == nullptr || !f->read_line(first) || !f->read_line(second)) stop("ERROR 1177 - Reading ULMA .dat file");
      // The width stands in characters 51 to 60 of the second line. A short line or a blank field
      // means 8, text that is not a number ends the run, and any number other than 12 also gives
      // 8.
      const std::string field = second.size() > 50 ? trimmed(second.substr(50, 10)) : std::string();
      std::int64_t n = 0;
      if (!field.empty() && !core::parse_int(field, n)) stop("ERROR 1177 - Reading ULMA .dat file");
      ulma_id_length_ = n == 12 ? 12 : 8;
      both("Setting ULMA .dat file ID character length to " + n_text(ulma_id_length_));
    }
  }
  if (!net_.m11_network_file.empty()) core::open_unit(m11_unit_, "I ", net_.m11_network_file, 0);
  // The work columns are only made when a source is open; outside_section returns early otherwise.
  if (xs_unit_ > 0 || m11_unit_ > 0) {
    for (auto& w : work_) w.assign(kSectionWorkRows, real(0));
    for (auto& w : points_) w.assign(kSectionWorkRows, real(0));
  }
}

// Both ways out of run() come through here, the early one after an unreadable record as well as
// the normal end.
void LayerReader::close_sources() {
  if (xs_unit_ > 0) core::close_unit(xs_unit_);
  if (m11_unit_ > 0) core::close_unit(m11_unit_);
}

// The section of a channel from an outside source, when one names it: its rows counted, or
// stored as the channel's structure section table.
void LayerReader::outside_section(std::int32_t c) {
  // Pits, M channels and operated Q channels take no outside section.
  if (obj_.point || f_.m || (f_.q && f_.o) || (xs_unit_ <= 0 && m11_unit_ <= 0)) return;
  NwkAttributes& a = obj_.a;
  // The attributes choose the source. "$Link" with an inlet type leads to the link channels, an
  // inlet type alone to the ".txt" file, and a connection text to the ".pro" or ".dat" file.
  const bool link = core::str_contains_nocase(a.conn_2d, "$Link");
  const bool inlet = !core::str_is_blank(a.inlet_type);
  sh::SectionReference ref;
  ref.channel_id = a.id;
  ref.channel_type = a.type;
  ref.manning_n = a.n_or_n_f;
  ref.us_invert = a.us_invert;
  ref.ds_invert = a.ds_invert;
  ref.branch = a.inlet_type;
  ref.topo_id = a.conn_2d;
  ref.chainage = a.conn_no;
  // The columns refer to work_, so the rows the readers write are picked up from there below.
  const sh::SectionColumns table{work_[0], work_[1], work_[2], work_[3], work_[4], work_[5]};
  std::int32_t rows = 0;
  int source_note = 1157;
  const std::string& file = net_.xs_database_file;
  if (xs_unit_ > 0 && xs_kind_ == ".txt" && inlet && !link) {
    sh::read_processed_sections(xs_unit_, file, ref, obj_.label_x, obj_.label_y, table, rows, counting(), error_);
  } else if (m11_unit_ > 0 && inlet && link) {
    source_note = 1158;
    // The length goes in as it was given and comes back through a second variable, so the reader
    // still sees the original while it sets the new one.
    real length = a.len_or_ana;
    sh::read_link_channel_sections(m11_unit_, net_.m11_network_file, ref, obj_.label_x, obj_.label_y, table, rows,
                                   a.len_or_ana, length, counting(), error_);
    a.len_or_ana = length;
  } else if (xs_unit_ > 0 && (xs_kind_ == ".pro" || xs_kind_ == ".dat") && !core::str_is_blank(a.conn_2d)) {
    const sh::XzPoints points{points_[0], points_[1], points_[2], points_[3],
                              static_cast<std::int32_t>(kSectionWorkRows)};
    source_note = 1159;
    std::array<real, 2> left{}, right{};
    sh::read_ulma_sections(xs_unit_, file, ref, a.n_or_n_f, obj_.label_x, obj_.label_y, points, table, left, right,
                           rows, xs_kind_ == ".dat", ulma_id_length_, counting(), error_);
  } else {
    return;
  }
  // The source may have changed the inverts. They have to be back in obj_ before store_fields
  // runs, which is why the section is read first.
  a.us_invert = ref.us_invert;
  a.ds_invert = ref.ds_invert;
  if (counting()) {
    // Even a section with fewer rows reserves two.
    counters_.largest_table = std::max({counters_.largest_table, rows, 2});
    return;
  }
  Channel1d& ch = channel(c);
  // Only the rows filled are copied, as the work columns keep whatever an earlier channel left
  // further down. A negative count copies nothing.
  const auto n = static_cast<std::ptrdiff_t>(std::max(rows, 0));
  ch.hw_level.assign(work_[0].begin(), work_[0].begin() + n);
  ch.hw_width.assign(work_[1].begin(), work_[1].begin() + n);
  ch.hw_flow_width.assign(work_[2].begin(), work_[2].begin() + n);
  ch.hw_area.assign(work_[3].begin(), work_[3].begin() + n);
  ch.hw_perimeter.assign(work_[4].begin(), work_[4].begin() + n);
  ch.hw_n.assign(work_[5].begin(), work_[5].begin() + n);
  ch.hw_rows = rows;
  // A processed section gives its areas, perimeters and resistance factors.
  ch.hw_code = "APF ";
  if (rows > 0) note_weir_section(obj_, f_, source_note);
}

void LayerReader::end_of_layer(std::int32_t nodes_at_start) {
  // Nodes are added to the network as they are made, so the number created is the growth since the
  // layer began.
  const std::int32_t created = net_.read_node_count - nodes_at_start;
  if (counting()) {
    core::console_line();
    core::console_line();
    core::write_unit_line(call_.log_unit, "");
    both(" Found " + n_text(layer_channels_) + " new JOLDA channels.  Maximum cross-section table size thus far: " +
         n_text(counters_.largest_table));
    if (o_.create_nodes) both(" Found " + n_text(created) + " JOLDA nodes to be created.");
  } else {
    core::console_line();
    core::write_unit_line(call_.log_unit, "");
    both(" Read " + n_text(layer_channels_) + " JOLDA channels.");
    if (o_.create_nodes) {
      core::console_line(" Created " + n_text(created) + " new JOLDA nodes.");
      core::write_unit_line(call_.log_unit, "Created " + n_text(created) + " new JOLDA nodes.");
    }
  }
  // From here the layer's channels belong to the network, and later layers number on after them.
  net_.channel_count += layer_channels_;
  core::inc_timer(1);
  if (timing_) {
    both("");
    both("Timing for reading 1D channels:");
    core::report_inc_timers(call_.log_unit);
  }
}

void LayerReader::run() {
  core::reset_inc_timers();
  core::console_line();
  core::write_unit_line(call_.log_unit, "");
  if (network_layer())
    both(counting() ? "Looking for 1D channels and pits..." : "Reading 1D channels and pits...");
  else
    both(counting() ? "Looking for 1D pits..." : "Reading 1D pits...");
  int id = gis::OpenGIS(call_.file, "", "I ", false);
  gis::gisReadHeader(id);
  open_sources();
  const int attributes = gis::gisNumberAttributes(id);
  if (network_layer()) {
    if (attributes < kNwkMandatoryAttributes) stop("ERROR 1101 - Less than the mandatory 20 1d_nwk attributes found.");
    // The extra attributes are all used or not at all: with 25 attributes the 5 surplus ones are
    // ignored, and with 34 the first 10 of the surplus are used.
    extra_ = std::min(attributes - kNwkMandatoryAttributes, kNwkExtraAttributes);
    if (extra_ != kNwkExtraAttributes) extra_ = 0;
  } else {
    if (attributes < kPitMandatoryAttributes) stop("ERROR 1101 - Less than the mandatory 10 1d_pit attributes found.");
    pit_eleventh_ = attributes >= 11;
  }

  // The tables as they stand: nodes by position, channels by ID (the first one kept).
  for (std::int32_t n = 1; n <= net_.read_node_count; ++n) nodes_.add(n, node(n).x, node(n).y);
  for (std::int32_t c = 1; c <= net_.channel_count; ++c) {
    Channel1d& ch = channel(c);
    // Channels stored without a normalised ID get it now, as the map could not match them
    // otherwise.
    if (ch.normalised_id.empty()) ch.normalised_id = normalised_channel_id(ch.id);
    if (!ch.pit_without_id) ids_.emplace(ch.normalised_id, c);
  }
  const std::int32_t nodes_at_start = net_.read_node_count;
  layer_channels_ = 0;

  // The buffers are reused for all objects and hold the largest number of vertices a read may
  // return.
  std::vector<double> xs(gis::kMaxGisVertices), ys(gis::kMaxGisVertices);
  std::string record;
  gis::GisObject g;
  while (!gis::gis_layer_table()[id].end_of_data) {
    if (!gis::gisObjectType(id, g)) break;
    const bool has_record = gis::gisReadRecord(id, g, record, gis::kMaxRecordText);
    int n_read = 0;
    double xc = 0, yc = 0, angle = 0, length = 0;
    if (!has_record || !accepted(g)) {
      // An object that is not wanted still has to be read section by section, so that the next
      // read starts at the next object.
      for (int s = 1; s <= g.n_sections; ++s) gis::gisReadObject(id, g, xs, ys, 2, n_read, xc, yc, angle, length, false);
      continue;
    }
    int n = 0;
    // The vertex count is taken from the first section; the others are read to get past them.
    for (int s = 1; s <= g.n_sections; ++s) {
      gis::gisReadObject(id, g, xs, ys, gis::kMaxGisVertices, n_read, xc, yc, angle, length, s == 1);
      if (s == 1) n = n_read;
    }
    obj_ = NwkObject{};
    obj_.layer_folder = core::path_folder(call_.file);
    obj_.point = g.is_point;
    // At least one vertex is taken, so that front() and back() are valid even for an object
    // without any.
    const auto count = static_cast<std::size_t>(std::max(n, 1));
    obj_.x.assign(xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(count));
    obj_.y.assign(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(count));
    // Two equal ends let the later code treat a point or a single vertex like a line.
    if (obj_.point || obj_.x.size() < 2) {
      obj_.x = {obj_.x.front(), obj_.x.front()};
      obj_.y = {obj_.y.front(), obj_.y.front()};
    }
    obj_.label_x = xc;
    obj_.label_y = yc;
    obj_.orientation = static_cast<std::int32_t>(std::lround(angle));
    obj_.length = length;
    // Only pit layers and pits set these two, so they are cleared before each object to keep one
    // pit's state from reaching the next.
    pit_kind_ = 0;
    pit_without_id_ = false;
    const Values read = read_values(record);
    if (read == Values::unreadable) {
      // The rest of the layer is not read and no counts are written for it.
      gis::gisCloseLayer(id);
      close_sources();
      return;
    }
    if (read == Values::skip) continue;
    // An X in the type drops the object just as the ignore flag does.
    if (ignored(obj_.a.ignore) || has_letter(obj_.a.type, "X")) continue;
    // Only lines must have an ID, since a pit without one gets the placeholder.
    if (!obj_.point && core::str_is_blank(obj_.a.id)) {
      fault("ERROR 1102 - Channel at " + trimmed(core::real_to_text_precise(obj_.label_x)) + "," +
                trimmed(core::real_to_text_precise(obj_.label_y)) + " does not have an ID.",
            obj_.label_x, obj_.label_y);
      continue;
    }
    f_ = decode_nwk_type(obj_.a.type, year_);
    if (f_.weir_over_top && obj_.extra_count != kNwkExtraAttributes) {
      core::post_message(0, "ERROR 1103 - Must have ten extra attributes appended to 1d_nwk layer to use the weir "
                            "over the top option.");
      error_ = true;
      continue;
    }
    if (obj_.point) {
      // Points of other types are no pits and are passed over. The rest must become short lines
      // before place_channel looks for their ends.
      if (!(f_.c || f_.q || f_.r_flag() || f_.w)) continue;
      pit_geometry();
    } else if (counting() && !core::str_is_blank(obj_.a.type) && !f_.g && !f_.s) {
      counters_.tables_to_reserve += f_.weir_over_top ? 2 : 1;
    }
    core::inc_timer(1);
    g_steps.check_dimensions(obj_, f_, error_);
    // Pit layers give the blockage themselves, while for network layers it is worked out from the
    // attributes.
    real blockage = network_layer() ? g_steps.blockage(obj_, f_, !counting(), error_) : pit_blockage_;
    const Placed placed = place_channel();
    if (placed == Placed::end_layer) break;
    if (placed == Placed::skipped) continue;
    // The index may be that of an older channel when this one overwrites it.
    const std::int32_t c = index_;
    if (o_.routines_2013 && obj_.a.number_of < 2) obj_.a.number_of = 1;
    if (obj_.point) {
      pit_connection(c);
      if (!counting()) {
        Node1d& inlet = node(channel(c).us_node);
        // The lower node of a virtual pit gets the same area below, and a bed 10 lower than the
        // inlet's.
        inlet.ana = inlet_area_;
        inlet.pit_invert = obj_.a.us_invert;
        inlet.bed_level = obj_.a.us_invert;
        inlet.conn_no = obj_.a.conn_no;
        if (pit_kind_ != 0) {
          Node1d& below = node(channel(c).ds_node);
          below.ana = inlet_area_;
          below.bed_level = inlet.bed_level - real(10);
        }
        // For C and R pits the width counts once per pit, so 3 pits of 0.9 give 2.7, while a W pit
        // takes the given width as it is. Q pits get theirs in pit_curve.
        if (f_.c || f_.r_flag())
          inlet.pit_width = static_cast<real>(std::max(obj_.a.number_of, 1)) * obj_.a.width_or_dia;
        else if (f_.w)
          inlet.pit_width = obj_.a.width_or_dia;
        if (inlet.ana <= real(0.001))
          fault("ERROR 1119 - Pit " + trimmed(inlet.id) +
                    " does not have a nodal area specified (use Length/ANA attribute)",
                obj_.label_x, obj_.label_y);
      }
      if (pit_kind_ != 0) {
        // pit_record has just added this pit's record, so the size of the list is its index
        // counted from one. The classic solver gets it with a minus sign.
        const auto k = static_cast<std::int32_t>(net_.virtual_pits.size());
        channel(c).vp_index = classic_ ? -k : k;
      }
    }
    core::inc_timer(1);
    outside_section(c);
    core::inc_timer(5);
    store_fields(c, false);
    if (f_.weir_over_top) store_fields(c + 1, true);
    if (!counting()) {
      // A pit uses a curve only if Q is its sole form, as the C, R and W pits have had their width
      // set above.
      if (obj_.point && f_.q && !(f_.c || f_.r_flag() || f_.w))
        pit_curve(c);
      else if (!obj_.point && (f_.pump() || f_.q) && !f_.o)
        channel_curve(c);
    }
    if (counting()) {
      counters_.max_vertices = std::max(counters_.max_vertices, static_cast<std::int32_t>(obj_.x.size()));
      // The weir over the top is reserved four vertices even when the line itself has fewer.
      if (f_.weir_over_top) counters_.max_vertices = std::max(counters_.max_vertices, 4);
      // One channel can add two here, once for being operated and once for its pf or df flag.
      counters_.operated_count += (f_.o ? 1 : 0) + (f_.pf || f_.df ? 1 : 0);
      if (channel(c).ucs_flag) counters_.uses_storage = true;
      if (!obj_.point) g_steps.size_tables(obj_, f_, counters_.largest_table, error_);
      // A pit's channel carries a two-row section of its own: a network of pits alone
      // still needs its tables.
      if (obj_.point) counters_.largest_table = std::max(counters_.largest_table, 2);
      // Culverts and pumps under automatic culvert WLLs reserve their WLLs now.
      if (!obj_.point && o_.wll_auto_culverts && (f_.c || f_.r_flag() || f_.pump())) {
        const std::int32_t slots =
            automatic_wll_slots(static_cast<std::int32_t>(obj_.x.size()), polyline_length(obj_.x, obj_.y));
        counters_.auto_wll_count += slots;
        if (slots > 0) counters_.auto_wll_max_points = kAutomaticWllPoints;
      }
    } else {
      // A blockage of 30 gives an open fraction of 0.7. Values above 100 give 0 and negative ones
      // 1.
      channel(c).open_fraction = std::clamp((real(100) - blockage) / real(100), real(0), real(1));
      g_steps.store(obj_, f_, c, blockage, error_);
      take_own_section(channel(c));
      // The main channel is stored first and the weir completed after it, from the same object and
      // flags.
      if (f_.weir_over_top && c + 1 <= net_.channel_capacity) {
        complete_weir_over_top(net_, obj_, f_, c, c + 1, error_);
        take_own_section(channel(c + 1));
      }
    }
  }
  gis::gisCloseLayer(id);
  close_sources();
  end_of_layer(nodes_at_start);
}

}  // namespace

NwkStructureSteps& nwk_structure_steps() { return g_steps; }

std::string normalised_channel_id(std::string_view id) {
  // Quotes and tabs go wherever they stand, then outer blanks, and case is ignored, so "ch 1" in
  // quotes and CH 1 are the same channel.
  std::string s;
  for (const char c : id)
    if (c != '"' && c != '\'' && c != '\t') s += c;
  return core::str_upper(core::trim(s));
}

std::string comparable_channel_id(std::string_view id) {
  const std::string t = trimmed(id);
  const bool digits = !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    std::string padded = t;
    // Leading zeros go first but one digit always stays: "007" becomes "7" and "000" becomes "0".
    // Padding to a common length then makes the text comparison follow the numbers, so 9 comes
    // before 10.
    padded.erase(0, std::min(padded.find_first_not_of('0'), padded.size() - 1));
    if (padded.size() < static_cast<std::size_t>(kIdLength)) padded.insert(0, kIdLength - padded.size(), '0');
    return padded;
  }
  std::string s;
  for (const char c : id)
    if (c != '\t') s += c;
  return core::str_upper(core::trim(s));
}

// The reader lives for this one call, so its node and ID lookups are built afresh from the tables
// for each layer and see what earlier layers added.
void read_1d_element_data(const NwkReadCall& call, Network1d& net, NwkCounters& counters, bool& error) {
  LayerReader(call, net, counters, error).run();
}

// The set-up's reading of one layer into the network tables.
void read_element_data_into_network(int log_unit, const std::string& file, bool second_reading, bool& error) {
  Network1d& net = network_1d();
  NwkReadCall call;
  call.log_unit = log_unit;
  call.file = file;
  call.layer_kind = net.nwk_layer_kind;
  call.counting = false;
  // The second reading takes the points, after the first has placed the lines they may search for.
  call.points_only = second_reading;
  call.layer_number = net.nwk_layer_count;
  // The reader needs a counters object, but a storing pass leaves it unchanged.
  static NwkCounters counters;
  read_1d_element_data(call, net, counters, error);
  note_found_network(net);
}

}  // namespace kivran::network_reader
