/*
 * Matches external link points to 1D nodes by position and records each link on both sides: the
 * external node's slot holds the 1D node, and the 1D node holds its link type. A first loop clears
 * the nodes' link types and gathers their positions, the second makes the links, and the third
 * looks for nodes whose code still asks for one. Making a link overwrites the node's connection
 * code, which is how the third loop tells served nodes from unserved ones. Errors from the last
 * two loops are collected before the run ends.
 */
#include "network_outputs/x1d_links.h"
// Module data: X1dLinkState (whether any external link was made).

#include <algorithm>
#include <vector>

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;

namespace {

X1dLinkState g_state;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });

// Taken as a level link when a point lands on a node with this code, and written to a node once it
// is linked, so that the closing check passes over it.
constexpr std::string_view kUnspecified = "----";
// Link types are kept on the node and choose the name used in messages; the kinds below go to the
// caller's per-point array, so the two pairs of numbers must not be mixed.
constexpr std::int32_t kLevelLink = 1, kFlowLink = 2;
constexpr std::int32_t kLevelKind = 3, kFlowKind = 4;
constexpr std::int32_t kExternalLevelBc = 4;

using core::trimmed_right;
std::string count_text(std::int32_t n) { return std::string(core::trim(core::int_to_text(n))); }
std::string_view kind_text(std::int32_t link_type) { return link_type == kFlowLink ? "X1DQ" : "X1DH"; }

void already_linked(const nr::Node1d& node, std::int32_t wanted, std::int32_t held) {
  core::post_message(
      1,
      "ERROR 1391 - Cannot link Node " + trimmed_right(node.id) + " with a " +
          std::string(kind_text(wanted)) +
          " link as the node is already linked to an external 1D domain via a " +
          std::string(kind_text(held)) + " link.",
      "To link two or more nodes to the same external 1D node, connect the nodes and have one link to "
      "the external node.",
      {}, node.x, node.y);
}

}  // namespace

X1dLinkState& x1d_link_state() { return g_state; }

void link_x1d_to_network(int log_unit, const X1dLinkPoints& points, std::span<std::int32_t> slots,
                         std::span<std::int32_t> kinds) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Searching for any external 1D scheme links to 1D network...");
  // Zero marks an external node as free, so old entries must go before the first point is tried.
  // The kinds are not cleared: a point that makes no link keeps the caller's value.
  std::fill(slots.begin(), slots.end(), 0);
  nr::Network1d& net = nr::network_1d();
  const std::int32_t n_nodes = std::min<std::int32_t>(net.total_node_count, static_cast<std::int32_t>(net.nodes.size()));
  std::vector<double> node_x, node_y;
  std::vector<std::string> node_ids;
  for (std::int32_t n = 1; n <= n_nodes; ++n) {
    nr::Node1d& node = net.node(n);
    node.x1d_link_type = 0;
    node_x.push_back(node.x);
    node_y.push_back(node.y);
    node_ids.push_back(node.id);
  }
  const double tolerance = nr::one_d_settings().snap_tolerance;
  std::int32_t explicit_h = 0, unspecified_h = 0, flow = 0;
  bool failed = false;
  const std::size_t n_points = std::min({points.external.size(), points.x.size(), points.y.size(), points.id.size()});
  for (std::size_t i = 0; i < n_points; ++i) {
    std::string found;
    const std::int32_t n = core::find_node_at_xy(points.x[i], points.y[i], node_x, node_y, node_ids, n_nodes,
                                                 nr::kIdLength, found, tolerance);
    // A point with no node near it is passed over without a message; a node left with an X1 code
    // is reported by the closing check.
    if (n < 1) continue;
    nr::Node1d& node = net.node(n);
    const std::int32_t e = points.external[i];
    if (e < 1 || e > static_cast<std::int32_t>(slots.size())) continue;
    std::int32_t& slot = core::at1(slots, e);
    const std::string code = trimmed_right(node.connection_code);
    const bool level = code == "X1DH" || code == kUnspecified;
    if (!level && code != "X1DQ") {
      core::post_message(1,
                         "ERROR 1392 - Node " + trimmed_right(node.id) + " is linked to a 2D domain via a " +
                             code + " link.  Cannot link to an external 1D Scheme.",
                         {}, {}, node.x, node.y);
      failed = true;
      continue;
    }
    const std::int32_t wanted = level ? kLevelLink : kFlowLink;
    // A node already linked to another external node is refused, not relinked.
    const std::int32_t held = slot > 0 ? kLevelLink : slot < 0 ? kFlowLink : node.x1d_link_type;
    if (held == kLevelLink || held == kFlowLink) {
      already_linked(node, wanted, held);
      failed = true;
      continue;
    }
    if (level) {
      ++(code == kUnspecified ? unspecified_h : explicit_h);
      slot = n;
      // A level link changes the node's boundary code; a flow link leaves it as it was.
      node.bc_code = kExternalLevelBc;
    } else {
      ++flow;
      slot = -n;
    }
    node.connection_code = std::string(kUnspecified);
    node.x1d_link_type = wanted;
    if (i < kinds.size()) kinds[i] = level ? kLevelKind : kFlowKind;
    core::post_message(0,
                       "CHECK 1393 - Node " + trimmed_right(node.id) + " linked to external 1D scheme Node " +
                           trimmed_right(points.id[i]) + " using a " + std::string(kind_text(wanted)) +
                           " link.",
                       {}, {}, node.x, node.y);
  }
  core::write_console_and_log(log_unit, "...found " + count_text(explicit_h) + " X1DH external 1D scheme links to 1D network.");
  core::write_console_and_log(log_unit, "...created " + count_text(unspecified_h) +
                                            " unspecified X1DH external 1D scheme links to 1D network.");
  core::write_console_and_log(log_unit, "...found " + count_text(flow) + " X1DQ external 1D scheme links to 1D network.");
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Checking for any unconnected external 1D scheme links...");
  for (std::int32_t n = 1; n <= n_nodes; ++n) {
    const nr::Node1d& node = net.node(n);
    // Tests for the prefix X1, so any such code left after linking is an error, including that of
    // a node refused above. An unlinked node with "----" passes.
    if (node.connection_code.rfind("X1", 0) != 0) continue;
    core::post_message(1,
                       "ERROR 1394 - No external 1D scheme node linked or snapped to Node " +
                           trimmed_right(node.id) + " or invalid attribute value.",
                       "If using a X connector check direction (end of connector snaps to external node).",
                       "Conn Attribute = " + trimmed_right(node.connection_code), node.x, node.y);
    failed = true;
  }
  // Ending here and not at the first error lets one run report several bad links.
  if (failed) {
    core::post_message(1, "ERRORs were found.");
    core::gis_exits();
  }
  g_state.links_present = explicit_h + unspecified_h + flow > 0;
}

}  // namespace kivran::network_outputs
