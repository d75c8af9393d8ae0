/*
 * Turns the points of one GIS layer into 1D nodes held in the caller's arrays. Each record is
 * parsed against the field table of its layer kind, copied into one common layout, and then
 * ignored, used as a connector invert, merged into a coinciding node or appended as a new one. The
 * sizing pass and the building pass run the same loop and must reach the same decisions, since
 * node numbers depend on the order of additions. Identity, position and 2D connection are
 * therefore written in both passes, while the hydraulic values are written in the building pass.
 */
#include "structure_hydraulics/node_layers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "structure_hydraulics/sh_messages.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {
namespace {

using Field = AttributeField;
using Value = AttributeValue;
using Parse = RecordParse;
// The order of these tables is fixed by the indices used in working_record, and their length is
// the least number of items a record may have. Fields that are not copied onwards still have to
// parse, so they cannot be dropped or reordered here alone.
constexpr Field kManholeFields[] = {{'t', 36}, {'t', 4}, {'t', 4}, {'t', 1}, {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0},
                                    {'r', 0},  {'r', 0}, {'r', 0}, {'t', 4}, {'r', 0}, {'r', 0}, {'r', 0}};
constexpr Field kNodeFields[] = {{'t', 36}, {'t', 4}, {'t', 1}, {'r', 0}, {'r', 0},
                                 {'t', 4},  {'r', 0}, {'r', 0}, {'r', 0}, {'r', 0}};
constexpr Field kNetworkFields[] = {{'t', 36}, {'t', 8}, {'t', 1},  {'t', 1},   {'r', 0}, {'r', 0}, {'r', 0},
                                    {'r', 0},  {'r', 0}, {'t', 50}, {'t', 256}, {'t', 50}, {'i', 0}, {'r', 0},
                                    {'r', 0},  {'i', 0}, {'r', 0},  {'r', 0},   {'r', 0}, {'r', 0}};

// Every point brought into the network layer's layout, with a manhole's own values.
struct Working {
  // Members a layer kind does not supply keep these defaults. The -99999 of us_invert matters when
  // merging: the larger upper value is kept, so a manhole or node point does not lower one already
  // stored.
  std::string id, type, ignore, conn_2d, loss_approach;
  real len_or_ana = 0, us_invert = real(-99999.0), ds_invert = 0, form_loss = 0, width_or_dia = 0;
  std::int32_t conn_no = 0;
  real k_fixed = 0, km = 0, flow_width = 0, flow_length = 0;
};

// Indexes v without checking, so it may be called only after the parse returned ok for the same
// kind's field table.
Working working_record(NodeLayerKind kind, const std::vector<Value>& v) {
  Working w;
  w.id = v[0].text;
  w.type = v[1].text;
  switch (kind) {
    case NodeLayerKind::manhole:
      w.loss_approach = v[2].text;
      w.ignore = v[3].text;
      w.ds_invert = v[4].number;
      w.flow_width = v[5].number;
      w.flow_length = v[6].number;
      w.len_or_ana = v[7].number;
      w.k_fixed = v[8].number;
      w.km = v[9].number;
      break;
    case NodeLayerKind::node:
      w.ignore = v[2].text;
      w.ds_invert = v[3].number;
      w.len_or_ana = v[4].number;
      w.conn_2d = v[5].text;
      w.width_or_dia = v[6].number;
      break;
    case NodeLayerKind::network:
      w.ignore = v[2].text;
      w.len_or_ana = v[4].number;
      w.us_invert = v[6].number;
      w.ds_invert = v[7].number;
      w.form_loss = v[8].number;
      w.conn_2d = v[11].text;
      w.conn_no = v[12].integer;
      w.width_or_dia = v[13].number;
      break;
  }
  return w;
}

bool has_any(std::string_view text, std::string_view letters) {
  return text.find_first_of(letters) != std::string_view::npos;
}

void both(std::string_view text) { console_and_log_1d(text); }

std::string node_no(std::int32_t n, std::int32_t limit) {
  return ": (No" + core::edit_i(n, 6) + " of" + core::edit_i(limit, 6) + ")  ";
}

}  // namespace

// Resets out to one default value per field before anything else, so nothing carries over from the
// previous record. Items beyond the last field are ignored. After unreadable, the fields before
// the bad one are filled and the rest are still defaults.
RecordParse parse_attribute_record(std::string_view line, std::span<const AttributeField> fields,
                                   std::vector<AttributeValue>& out) {
  const std::vector<std::string> items = core::quoted_list_items(line);
  out.assign(fields.size(), AttributeValue{});
  if (items.size() < fields.size()) return RecordParse::too_few;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string item(core::trim(items[i]));
    AttributeValue& v = out[i];
    switch (fields[i].kind) {
      // The width cuts after trimming, so leading blanks do not use up characters.
      case 't': v.text = item.substr(0, static_cast<std::size_t>(fields[i].width)); break;
      case 'r': {
        double d = 0;
        if (!item.empty() && !core::parse_real(item, d)) return RecordParse::unreadable;
        v.number = static_cast<real>(d);
        break;
      }
      // A whole number written as a real is accepted, so 12.0 gives 12, while 12.5 is unreadable.
      // An empty item leaves 0.
      default: {
        std::int64_t k = 0;
        double d = 0;
        if (item.empty()) break;
        if (core::parse_int(item, k)) v.integer = static_cast<std::int32_t>(k);
        else if (core::parse_real(item, d) && d == std::trunc(d)) v.integer = static_cast<std::int32_t>(d);
        else return RecordParse::unreadable;
      }
    }
  }
  return RecordParse::ok;
}

// The manhole test comes first, so a command text holding both words is a manhole layer; a text
// with neither word falls through to network.
NodeLayerKind node_layer_kind(std::string_view command_text) {
  if (core::ifind(command_text, "MANHOLE") != std::string_view::npos) return NodeLayerKind::manhole;
  if (core::ifind(command_text, "NODE") != std::string_view::npos) return NodeLayerKind::node;
  return NodeLayerKind::network;
}

// For the two passes to number nodes alike, both must start from the same node_count and see the
// same settings, connectors and line ends. error is raised but not cleared here. Bad attribute
// values are reported and the loop goes on, so one pass can list several of them; a record that
// does not parse ends the layer.
void jordmi_nodes(std::string& layer_path, const NodeArrays& nodes, std::int32_t node_limit,
                  std::int32_t& node_count, std::int32_t& storage_level, const ConnectorEnds& connectors,
                  const LineEnds& lines, std::int32_t layer_number, NodeLayerKind kind, bool sizing, bool& error) {
  const StructureSettings& set = structure_settings();
  const int log = set.log_unit_1d;
  const bool manhole_layer = kind == NodeLayerKind::manhole;
  both("");
  both(manhole_layer ? "Looking for Manhole points..." : "Looking for JOLDA node points...");
  layer_path = core::path_join(set.input_folder_1d, layer_path);
  int id = gis::OpenGIS(layer_path, "", "I ", false);
  gis::gisReadHeader(id);
  core::console_line();
  const std::span<const Field> fields = manhole_layer             ? std::span<const Field>(kManholeFields)
                                        : kind == NodeLayerKind::node ? std::span<const Field>(kNodeFields)
                                                                      : std::span<const Field>(kNetworkFields);
  const real tol = set.point_tolerance;
  const auto same = [&](real ax, real ay, real bx, real by) { return gis::same_point_tol(ax, ay, bx, by, tol); };
  const auto at = [](auto s, std::int32_t n) -> auto& { return core::at1(s, n); };
  std::int32_t added = 0;
  gis::GisObject obj;
  std::string record;
  std::vector<Value> values;
  double x_read = 0.0, y_read = 0.0;
  while (gis::gis_next_point(id, obj, record, gis::kMaxRecordText, x_read, y_read)) {
    // Narrowed to real before comparing, because the stored node, connector and line coordinates
    // have that precision.
    const real px = static_cast<real>(x_read), py = static_cast<real>(y_read);

    const Parse parsed = parse_attribute_record(record, fields, values);
    // This exit skips the update of node_count, so points already written from this layer are left
    // uncounted in the arrays.
    if (parsed != Parse::ok) {
      sh_message(0, -99999.0, -99999.0,
                 parsed == Parse::too_few ? "ERROR 1209 - End of File encountered reading node network data"
                                          : "ERROR 1208 - Reading node network data.  Check 1d_nwk layer has correct "
                                            "attributes.");
      error = true;
      gis::gisCloseLayer(id);
      return;
    }
    const Working w = working_record(kind, values);
    if (has_any(w.ignore, "TtYy")) continue;

    // A point at a connector's start gives that connector its invert only.
    std::int32_t connector = 0;
    // Ends are stored in pairs, so the start of connector c is at index 2c - 2: connector 3 starts
    // at index 4 and its end is at index 5. The first match wins.
    for (std::int32_t c = 1; c <= connectors.n && connector == 0; ++c)
      if (same(px, py, connectors.x[static_cast<std::size_t>(2 * c - 2)], connectors.y[static_cast<std::size_t>(2 * c - 2)]))
        connector = c;
    if (connector > 0) {
      if (sizing)
        sh_message(0, px, py,
                   "CHECK 1200 - Node at start of connector can only be used for setting up channel inverts and pit "
                   "channels.");
      else
        at(connectors.invert, connector) = w.ds_invert;
      // The point is used up here and does not become a node in either pass.
      continue;
    }

    const bool manhole = manhole_layer;
    // One of these letters anywhere in the type makes a pit. Manholes are excluded first because
    // their types R and C would match too.
    const bool pit = !manhole && has_any(w.type, "CQRWcqrw");
    std::int32_t merged = 0;
    if (set.merge_nodes) {
      // The range includes nodes added earlier in this loop, so points within the same layer also
      // merge. With merging off, each remaining point gets a node of its own.
      for (std::int32_t k = 1; k <= node_count + added && merged == 0; ++k)
        if (same(at(nodes.x, k), at(nodes.y, k), px, py)) merged = k;
      if (merged > 0 && sizing) {
        const char* opening = manhole ? "CHECK 1206 - Manhole occurs at the same location as node, pit or another manhole [IDs: "
                              : pit   ? "CHECK 1206 - Pit occurs at the same location as a node, manhole or another pit [IDs: "
                                      : "CHECK 1206 - Node occurs at the same location as manhole, pit or another node [IDs: ";
        sh_message(0, px, py,
                   std::string(opening) + "\"" + std::string(core::trim(at(nodes.id, merged))) + "\" and \"" +
                       std::string(core::trim(w.id)) + "\"].");
      }
      // Applies to unmerged pits only: one that lies on neither end of any line read so far is
      // dropped, in both passes alike, before it can take a node number.
      if (merged == 0 && pit && set.pit_search_on) {
        bool on_line_end = false;
        for (std::int32_t l = 0; l < 2 * lines.n && !on_line_end; ++l)
          on_line_end = same(px, py, lines.x[static_cast<std::size_t>(l)], lines.y[static_cast<std::size_t>(l)]);
        if (!on_line_end) continue;
      }
    }
    // With 10 nodes on entry and 2 added so far, an unmerged point becomes node 13.
    std::int32_t n = merged;
    if (n == 0) {
      n = node_count + added + 1;
      ++added;
    }
    // Has to stand ahead of the first access to slot n, since a new n may lie beyond the arrays.
    if (n > node_limit) sh_fatal(0, -99999.0, -99999.0, "ERROR 1201 - Exceeded number of allowable nodes.");

    // Saved now because the id is overwritten further down, while the messages about merging still
    // need the earlier name.
    const std::string old_id(core::trim(at(nodes.id, n)));
    if (sizing) {
      if (w.len_or_ana > real(0.001)) storage_level = std::max(storage_level, 2);
    } else {
      // Widths are stored as negatives whatever their sign in the layer. Taking the minimum on a
      // merge therefore keeps the wider one: -0.6 and -1.2 give -1.2. Pits and manholes leave this
      // entry untouched.
      const real width = -std::abs(w.width_or_dia);
      real& conn_width = nodes.conn_width[static_cast<std::size_t>((n - 1) * nodes.conn_width_stride)];
      if (merged == 0) {
        at(nodes.bed, n) = w.ds_invert;
        at(nodes.upper, n) = w.us_invert;
        at(nodes.area, n) = w.len_or_ana;
        at(nodes.source_layer, n) = layer_number;
        at(nodes.form_loss, n) = w.form_loss;
        at(nodes.connection_no, n) = w.conn_no;
        if (!pit && !manhole) conn_width = width;
      } else {
        // Merging keeps the highest upper and lowest bed value and sums area and form loss, so
        // areas 50 and 20 become 70. The connection number is simply replaced by the latest
        // point's, and source layer -1 marks a node built from more than one point.
        at(nodes.upper, n) = std::max(at(nodes.upper, n), w.us_invert);
        at(nodes.source_layer, n) = -1;
        at(nodes.bed, n) = std::min(at(nodes.bed, n), w.ds_invert);
        at(nodes.area, n) += w.len_or_ana;
        at(nodes.form_loss, n) += w.form_loss;
        at(nodes.connection_no, n) = w.conn_no;
        if (!pit && !manhole) conn_width = std::min(conn_width, width);
      }
      if (manhole) {
        if (!set.manhole_switch) sh_contact_fatal("Should not be here [jordmi_nodes - mh] - please contact");
        if (merged > 0)
          sh_message(0, at(nodes.x, n), at(nodes.y, n),
                     "CHECK 1277 - Overwriting with manhole [Original ID: " + old_id + ";  New ID: " +
                         std::string(core::trim(w.id)) + "].");
        // The latest manhole at a node wins: its loss values and flow dimensions replace the
        // earlier ones outright instead of being combined. Type and loss codes keep their previous
        // content when the attribute is invalid.
        ManholeData& mh = at(nodes.manhole, n);
        const std::string type(core::trim(w.type));
        if (core::str_is_blank(w.type)) {
          // A default below -10 counts as not set, which makes a blank type an error.
          if (set.default_manhole_type >= -10) {
            mh.type_code = set.default_manhole_type;
          } else {
            sh_message(0, px, py,
                       "ERROR 1207 - Default manhole type for digitised manholes with blank Type must be C, J or R - "
                       "use \"Manhole Default Type == \".");
            error = true;
          }
        } else if (core::str_equal_nocase(type, "R")) {
          mh.type_code = -1;
        } else if (core::str_equal_nocase(type, "C")) {
          mh.type_code = -2;
        } else if (core::str_equal_nocase(type, "J")) {
          mh.type_code = -3;
        } else {
          sh_message(0, px, py, "ERROR 1202 - Invalid Type specified for Manhole.", "Type Specified = " + type);
          error = true;
        }
        const std::string loss(core::trim(w.loss_approach));
        if (core::str_is_blank(loss)) mh.loss_code = set.default_manhole_loss;
        else if (core::str_equal_nocase(loss, "NO")) mh.loss_code = 0;
        else if (core::str_equal_nocase(loss, "FX")) mh.loss_code = 1;
        else if (core::str_equal_nocase(loss, "EN")) mh.loss_code = 2;
        else {
          sh_message(0, px, py, "ERROR 1205 - Invalid Loss Method specified for Manhole.",
                     "Loss Method Specified = " + loss);
          error = true;
        }
        mh.k_fixed = w.k_fixed;
        mh.km = w.km;
        mh.flow_width = w.flow_width;
        mh.flow_length = w.flow_length;
      }
      if (set.progress_report_on) {
        const std::string pid(core::trim(w.id));
        std::string line;
        if (manhole) line = merged > 0 ? "...Overwrote Node" + node_no(n, node_limit) + old_id + " using Manhole " + pid
                                       : "...Added Manhole Node" + node_no(n, node_limit) + pid;
        else if (pit) line = merged > 0 ? "...Supplemented Node" + node_no(n, node_limit) + old_id + " with info from Pit " + pid
                                        : "...Added Node at Pit" + node_no(n, node_limit) + pid;
        else line = merged > 0 ? "...Supplemented Node" + node_no(n, node_limit) + old_id + " with info from Node " + pid
                               : "...Added Standard Node" + node_no(n, node_limit) + pid;
        both(line);
      } else {
        core::console_text(".");
      }
    }

    // Identity and 2D connection, both passes.
    if (merged == 0) {
      // Needed in the sizing pass as well, because later points are compared with these
      // coordinates. A merge leaves them alone, so the node stays where its first point was.
      at(nodes.id, n) = w.id;
      at(nodes.x, n) = px;
      at(nodes.y, n) = py;
    } else if (!core::str_is_blank(w.id)) {
      // A merged point renames the node only if it has an id of its own; a blank one keeps the
      // earlier name.
      at(nodes.id, n) = w.id;
    }
    if (set.conn_2d_on && !core::str_is_blank(w.conn_2d)) {
      // Blanks are removed and letters raised first, so "sx l" is tested below as "SXL".
      std::string c;
      for (const char ch : w.conn_2d)
        if (ch != ' ') c += core::to_upper_ascii(ch);
      if (c.empty()) c = std::string(core::trim(set.pit_default_conn_2d));
      // Any text beginning with NO clears the connection, and on a merge that empties what an
      // earlier point had set.
      if (c.rfind("NO", 0) == 0) c.clear();
      // The length is limited to 3 only when merging is off; with merging on, longer text is cut
      // to 4 characters without a message.
      if (!set.merge_nodes && c.size() > 3) {
        sh_message(0, px, py, "ERROR 1203 - Invalid Conn_2D attribute at node.  Cannot exceed 3 characters.",
                   "Conn_2D = " + c);
        error = true;
      } else {
        at(nodes.conn_2d, n) = c.substr(0, 4);
        // Looks for an L from the third character on. Being limited to the sizing pass, the
        // message is not repeated when the layer is read again. From defaults year 2017 it also
        // raises error; before that it is a warning and the stored value stands.
        if (sizing && !pit && !manhole && c.rfind("SX", 0) == 0 && c.find('L', 2) != std::string::npos) {
          const bool hard = set.defaults_year >= 2017;
          sh_message(0, px, py,
                     std::string(hard ? "ERROR" : "WARNING") +
                         " 1214 - Invalid Conn_2D attribute at node - \"SXL\" only valid for pit nodes.");
          if (hard) error = true;
        }
      }
    }
  }
  const std::string count = core::edit_i(added, 6);
  core::console_line(std::string(sizing ? " Found" : " Read") + count + (sizing ? " new 1D nodes." : " 1D nodes."));
  core::write_unit_line(log, std::string(sizing ? "Found" : "Read") + count + (sizing ? " new 1D nodes." : " 1D nodes."));
  // Added after the loop, not inside it, because the numbering and the merge search use node_count
  // + added and would otherwise count new nodes twice.
  node_count += added;
  gis::gisCloseLayer(id);
}

}  // namespace kivran::structure_hydraulics
