/*
 * Resolves the network triggers of variable Z shapes before a run. One pass over the caller's
 * shapes arms each state, matches the trigger point of a node or control trigger to a 1D node, and
 * writes the node or control number into the shape's second b entry. Shapes that resolve are then
 * drawn on the check layer if there is one. Failures are posted as messages and raise the caller's
 * flag, and the loop goes on, so one call reports the problems of all shapes.
 */
#include "network_setup/varz_triggers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "classic_solver/variable_z.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/mif_styles.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"

namespace kivran::network_setup {
namespace {

namespace cs = kivran::classic_solver;
namespace nr = kivran::network_reader;

using core::quoted;

// The operating control acting on one of the node's channels; the last such wins. 0: none.
std::int32_t control_on_node(const nr::Node1d& node) {
  std::int32_t found = 0;
  const nr::OperatingControls& oc = nr::operating_controls();
  for (std::int32_t k = 1; k <= oc.count(); ++k) {
    // Controls are numbered from 1, so 0 is free to mean none. The test for a positive channel
    // keeps an unset definition from matching a filler such as -1 in the node's channel list.
    const std::int32_t channel = core::at1(oc.definitions, k).channel;
    if (channel > 0 && std::find(node.channels.begin(), node.channels.end(), channel) != node.channels.end())
      found = k;
  }
  return found;
}

// The shape's object: a point or a cell side, placed in cells from the domain's origin.
void draw(int layer, const geometry_control::VarZRow& r, const std::string& node_id) {
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  // Cell indices become offsets in cell widths, where a whole number is a cell's far edge and half
  // a cell less is its middle. Kind 2 at (4, 3) gives p = 2 and q = 1, so the point lies 1.5 cells
  // along i and 0.5 along j.
  const double p = r.a[0] - 2, q = r.b[0] - 2;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool line = false;
  switch (r.type) {
    case 1: dom.position(p, q, x1, y1); break;
    case 2: dom.position(p - 0.5, q - 0.5, x1, y1); break;
    case 3: dom.position(p, q - 0.5, x1, y1); break;
    case 4: dom.position(p - 0.5, q, x1, y1); break;
    // The side spans one cell along j at a fixed i; kind 14 is the same along i at a fixed j.
    case 13:
      dom.position(p, q - 1, x1, y1);
      dom.position(p, q, x2, y2);
      line = true;
      break;
    case 14:
      dom.position(p - 1, q, x1, y1);
      dom.position(p, q, x2, y2);
      line = true;
      break;
    default: break;  // other kinds have no place of their own
  }
  const bool point = r.type <= 10;
  const double dz = r.e[1];
  const std::string style = gis_objects::variable_z_style(point, dz);
  const std::string when = ("1D Node used for Trigger is " + std::string(core::trim(node_id))).substr(0, 100);
  // The order of values must match the layer's columns: change, final level, kind, period, trigger
  // text and two blanks. A start of 20 with a change of 0.5 gives a final level of 20.5.
  const std::string record = core::edit_f(dz, 10, 2) + "," + core::edit_f(r.e[0] + dz, 12, 2) + "," +
                             quoted(point ? "Point" : "Side") + "," + core::edit_f(r.c[1], 8, 2) + "," +
                             quoted(when) + "," + quoted("") + "," + quoted("");
  if (line)
    gis_objects::write_check_line(layer, x1, y1, x2, y2, record, style);
  else
    gis_objects::write_check_point(layer, x1, y1, record, style);
}

}  // namespace

void check_varz_triggers(const VarzTriggerCall& call, bool& error_flag) {
  nr::Network1d& net = nr::network_1d();
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // size.
  const std::size_t n_nodes = std::min(net.nodes.size(), static_cast<std::size_t>(std::max(net.total_node_count, 0)));
  std::vector<double> nx(n_nodes), ny(n_nodes), bed(n_nodes);
  for (std::size_t k = 0; k < n_nodes; ++k) {
    nx[k] = net.nodes[k].x;
    ny[k] = net.nodes[k].y;
    bed[k] = static_cast<double>(net.nodes[k].bed_level);
  }
  for (std::size_t i = 0; i < call.shapes.size(); ++i) {
    geometry_control::VarZRow& r = call.shapes[i];
    // Done before the trigger kind is looked at, so time triggers and shapes that fail below are
    // armed too.
    if (i < call.states.size()) call.states[i] = cs::kVarZArmed;
    const std::int32_t kind = r.a[1];
    if (kind != cs::kVarZTriggerNode && kind != cs::kVarZTriggerControl) continue;
    // Reset for each shape, so a failed match cannot pick up the previous shape's node.
    int node = -1;
    double node_bed = 0;
    gis_objects::match_point_in_list(r.trigger_x, r.trigger_y, node, nx, ny, call.moved_x, call.moved_y, bed, 1,
                                     node_bed, {}, false);
    if (node < 1) {
      core::post_message(1, "ERROR 2304 - Could not find 1D Node at Variable Z Trigger for Variable Z Shape.", {}, {},
                         r.trigger_x, r.trigger_y);
      error_flag = true;
      continue;
    }
    const nr::Node1d& found = net.node(node);
    if (kind == cs::kVarZTriggerNode) {
      r.b[1] = node;
      // Equal levels pass. A bed of 6 against a trigger level of 5 is an error, yet the shape
      // keeps its node and is still drawn.
      if (node_bed > r.c[0]) {
        core::post_message(1, "ERROR 2303 - 1D Node bed level is higher than Variable Z Trigger level.", {}, {},
                           found.x, found.y);
        error_flag = true;
      }
    } else {
      // A shape waiting on a control that never acts on this node would never move: it is
      // an error here, not a target left from before.
      const std::int32_t control = control_on_node(found);
      if (control == 0) {
        core::post_message(1,
                           "ERROR 2299 - No operating control acts on the 1D Node at Variable Z Trigger for "
                           "Variable Z Shape.",
                           "1D Node = " + std::string(core::trim(found.id)), {}, r.trigger_x, r.trigger_y);
        error_flag = true;
        continue;
      }
      r.b[1] = control;
    }
    if (call.check_layer > 0) draw(call.check_layer, r, found.id);
  }
}

}  // namespace kivran::network_setup
