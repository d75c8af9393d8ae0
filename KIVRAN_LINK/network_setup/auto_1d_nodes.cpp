/*
 * Scans one boundary control file and collects the locations that will need automatic 1D nodes.
 * scan_1d_bc_scenarios builds a Scan and hands it to read_bc_lines, which calls back into
 * layers(); each object of a boundary layer then passes through object() to add_node(). The list's
 * start and length are static and shared by successive scans, while the coordinates sit in the
 * caller's arrays, so later domains must be given arrays that still hold the earlier entries.
 */
#include "network_setup/auto_1d_nodes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/snapping.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"

namespace kivran::network_setup {

AutoNodeList& auto_node_list() {
  static AutoNodeList list;
  return list;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { auto_node_list().reset(); });

namespace {

namespace bd = boundary_database;

class Scan final : public bd::BcLineReader {
 public:
  Scan(const BcNodeScanCall& call, std::int32_t& qt_count, std::int32_t& link_vertex_count, std::span<real> x,
       std::span<real> y, std::int32_t capacity)
      : c_(call),
        qt_count_(qt_count),
        link_vertex_count_(link_vertex_count),
        x_(x),
        y_(y),
        // Never beyond the arrays the caller handed over, whatever capacity it names.
        capacity_(
            std::min<std::int64_t>({std::max<std::int32_t>(capacity, 0), static_cast<std::int64_t>(x.size()),
                                    static_cast<std::int64_t>(y.size())})) {}

  void run() {
    bd::BcLoopCall loop;
    loop.unit = c_.unit;
    loop.scenarios = &c_.scenarios;
    loop.events = &c_.events;
    bd::read_bc_lines(bd::kNodeScanRules, loop, *this);
  }
  // Other kinds of layer command are passed over without opening their files.
  void layers(const bd::BcLayerCommand& c) override {
    if (c.kind == bd::BcLayerKind::kBc) read_layers(c.value);
  }

 private:
  const BcNodeScanCall& c_;
  std::int32_t& qt_count_;
  std::int32_t& link_vertex_count_;
  std::span<real> x_, y_;
  std::int64_t capacity_;
  [[noreturn]] void stop_both(const std::string& text) const {
    core::write_console_and_log(c_.log_unit, text);
    gis::gisExits();
  }

  // List entries live from the list's first position on, after the earlier domains' ones.
  std::int64_t list_index(std::int64_t k) const { return auto_node_list().first_position - 1 + k; }

  // Entry k, counted from 0, sits at first_position - 1 + k: with first_position 11 and 3 nodes
  // listed, the next goes to index 13. The range test comes before the write, and a negative index
  // arises only from a first_position below 1.
  void add_node(double x, double y) {
    AutoNodeList& list = auto_node_list();
    const std::int64_t at = list_index(list.auto_1d_node_count);
    if (at < 0 || at >= capacity_)
      stop_both("SORRY - Exceeded temporary memory for xa1dn - contact " +
                std::string(core::kSupportContact));
    x_[static_cast<std::size_t>(at)] = static_cast<real>(x);
    y_[static_cast<std::size_t>(at)] = static_cast<real>(y);
    ++list.auto_1d_node_count;
  }

  // Looks through the whole list, so nodes from QT objects and from earlier domains also count as
  // neighbours.
  bool listed_near(double x, double y) const {
    const AutoNodeList& list = auto_node_list();
    for (std::int64_t k = 0; k < list.auto_1d_node_count; ++k) {
      const std::size_t at = static_cast<std::size_t>(list_index(k));
      if (core::snaps(x, y, static_cast<double>(x_[at]), static_cast<double>(y_[at]), c_.snap_tolerance))
        return true;
    }
    return false;
  }

  void object(const bd::BcObject& o) {
    const std::string type = core::str_upper(core::trim(o.bc.type));
    if (type == "QT") {
      // An "A" flag applies the flow to the 2D cells directly: no node.
      if (core::ifind(o.bc.flags, "A") != std::string::npos) return;
      // A QT node is listed without a nearness test, so it may coincide with an entry already
      // there.
      ++qt_count_;
      add_node(o.x[0], o.y[0]);
    } else if (type == "2D") {
      for (std::size_t k = 0; k < o.x.size(); ++k) {
        // Counted before the nearness test: two links of 3 well-spaced vertices that share one
        // vertex raise the count by 6 but add at most 5 nodes.
        ++link_vertex_count_;
        const double x = o.x[k], y = o.y[k];
        if (!listed_near(x, y)) add_node(x, y);
      }
    }
  }

  void read_layers(const std::string& value) {
    std::vector<bd::BcLayer> layers = bd::open_bc_layers(value, c_.folder, c_.log_unit);
    for (bd::BcLayer& layer : layers) {
      bd::BcObjectRead read;
      read.id = layer.id;
      read.log_unit = c_.log_unit;
      bd::BcObject o;
      while (bd::next_bc_object(read, o)) object(o);
      gis::gisCloseLayer(layer.id);
      // Tested once the layer has been read to its end and closed, so the run stops before the
      // next layer is read.
      if (read.error_flag) stop_both("ERRORS were found.  Search .klf file or _messages layer");
    }
  }
};

}  // namespace

void scan_1d_bc_scenarios(const BcNodeScanCall& call, std::int32_t& qt_count, std::int32_t& link_vertex_count,
                          std::span<real> node_x, std::span<real> node_y, std::int32_t capacity) {
  Scan(call, qt_count, link_vertex_count, node_x, node_y, capacity).run();
}

}  // namespace kivran::network_setup
