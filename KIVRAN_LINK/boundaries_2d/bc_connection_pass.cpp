/*
 * Goes through the layers of a command once, picks out the connection lines and appends one table
 * entry and one value for each that is accepted. The two vectors are cleared and filled together,
 * so an index found in the table also finds its value. CN and EC lines must snap to a node, while
 * an SC line that finds none is kept as a link to a cell.
 */
#include "boundaries_2d/bc_connection_pass.h"

#include <cmath>
#include <span>

#include "boundaries_2d/bc_object_fields.h"
#include "boundary_database/bc_cell_picker.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_header_read.h"

namespace kivran::boundaries_2d {

namespace bd = boundary_database;

bool connection_pass(const std::vector<bd::BcLayer>& layers, const ConnectionPassCall& call,
                     bd::BcReaderContext& links, std::vector<double>& values) {
  const bd::BcReaderRules& rules = *call.rules;
  links.connections.clear();
  values.clear();
  bool snapped_all = true;
  // Without a bed function, a matched node's value is 0.
  auto bed = [&](int node) { return call.bed ? call.bed(node) : 0.0; };
  auto found_line = [&] {
    core::write_console_and_log(call.log_unit,
                                "Found" + core::edit_i(static_cast<long long>(links.connections.size()), 6) +
                                    " 1D connections");
  };
  for (std::size_t n = 0; n < layers.size(); ++n) {
    if (rules.connection_layer_lines)
      core::write_console_and_log(call.log_unit, "...Reading coordinates of any 1D connections from Layer " +
                                                     std::to_string(n + 1));
    gis::gisGotoBeginningOfData(layers[n].id);
    bd::BcObjectRead read;
    read.id = layers[n].id;
    read.log_unit = call.log_unit;
    read.rules = call.rules;
    read.quiet = rules.connections_quiet;
    bd::BcObject o;
    while (bd::next_bc_object(read, o)) {
      if (o.region && !rules.connection_regions) continue;
      // An object without vertices: passed over, or a CN line that snaps to nothing.
      if (o.x.empty() && rules.empty_objects_passed_over) continue;
      const std::string type = bc_object_fields(o.bc, rules, call.blank_type).type;
      // An SC line needs at least one vertex because its coordinates are indexed below; a CN line
      // without vertices still goes to the snap.
      const bool cn = type == "CN" || type == "EC", sc = rules.sc_connections && type == "SC" && !o.x.empty();
      if (!cn && !sc) continue;
      bd::BcConnection e;
      const std::size_t last = o.x.empty() ? 0 : o.x.size() - 1;
      const std::span<const double> lx = o.x, ly = o.y;
      double value = 0;
      if (cn) {
        // A line that fails to snap adds neither entry nor value, so the vectors stay in step, and
        // later lines are still tried.
        if (!bd::cn_line_connection(lx, ly, call.nodes, call.units, call.snap_tolerance,
                                    std::string(core::trim(o.bc.name)), o.bc.f, e)) {
          snapped_all = false;
          continue;
        }
        value = bed(e.node);
      } else {
        e.kind = 1;
        // Starts at the last vertex and is handed to the node search; the entry takes its position
        // from the vertex `far` names afterwards.
        std::size_t far = last;
        if (const int node = bd::connection_line_node(lx, ly, call.nodes, call.units, call.snap_tolerance, far);
            node > 0) {
          e.node = node;
          e.x = o.x[far];
          e.y = o.y[far];
          value = bed(node);
        } else {
          // An SC to a cell: its far end in the grid's own axes.
          e.x = o.x[0];
          e.y = o.y[0];
          const bd::SizingGrid g = call.grid != nullptr ? *call.grid : bd::SizingGrid{};
          // Rotates the far end into grid axes. With an angle of 90 degrees, dx = 0 and dy = 10
          // give f = 10 and value = 0.
          const double dx = o.x[last] - g.x0, dy = o.y[last] - g.y0;
          e.f = static_cast<real>(dx * std::cos(g.angle) + dy * std::sin(g.angle));
          value = dy * std::cos(g.angle) - dx * std::sin(g.angle);
        }
      }
      bd::check_connection_room(links.connections.size(), call.capacity);
      links.connections.push_back(e);
      values.push_back(value);
    }
    // The count is the running total of the command: layers with 2 and 3 connections report 2,
    // then 5.
    if (rules.connection_layer_lines) found_line();
    // The object pass reads the same open layers next, so each must stand at its first object
    // again.
    gis::gisGotoBeginningOfData(layers[n].id);
  }
  if (!rules.connection_layer_lines && !links.connections.empty()) found_line();
  return snapped_all;
}

}  // namespace kivran::boundaries_2d
