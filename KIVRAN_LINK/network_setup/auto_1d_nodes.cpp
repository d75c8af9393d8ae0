#include "network_setup/auto_1d_nodes.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "boundary_database/bc_sizing_pass.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/snapping.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"

namespace kivran::network_setup {

AutoNodeList& auto_node_list() {
  static AutoNodeList list;
  return list;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { auto_node_list().reset(); });

namespace {

namespace bd = boundary_database;

constexpr int kMaxLayersPerCommand = 10;
constexpr int kBcAttributes = 8;

constexpr std::string_view kBlockMismatch =
    "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands "
    "while reading .kbc [1D] file.";

class Scan {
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
                                    static_cast<std::int64_t>(y.size())})),
        blocks_(call.unit, call.scenarios, call.events, "[06]", "[07]") {}

  void run() {
    std::string raw, command, value;
    // Old fixed-format boundary records carry no "==": they are no commands of this scan.
    while (blocks_.next(raw, command, value, true)) {
      command = core::str_adjustl_trim(command);
      if (blocks_.handle(command, value)) continue;
      if (core::str_contains_nocase(command, "PAUSE")) {
        core::console_line();
        core::console_line(raw);
        core::pause_simulation();
      } else if (core::is_read_gis_command(command, "BC")) {
        read_layers(value);
      }
    }
    if (blocks_.depth() != 0) stop(std::string(kBlockMismatch));
  }

 private:
  const BcNodeScanCall& c_;
  std::int32_t& qt_count_;
  std::int32_t& link_vertex_count_;
  std::span<real> x_, y_;
  std::int64_t capacity_;
  boundary_database::ScenarioBlocks blocks_;

  [[noreturn]] static void stop(const std::string& message) {
    core::post_message(1, message);
    gis::gisExits();
  }
  [[noreturn]] void stop_both(const std::string& text) const {
    core::write_console_and_log(c_.log_unit, text);
    gis::gisExits();
  }

  // List entries live from the list's first position on, after the earlier domains' ones.
  std::int64_t list_index(std::int64_t k) const { return auto_node_list().first_position - 1 + k; }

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
      ++qt_count_;
      add_node(o.x[0], o.y[0]);
    } else if (type == "2D") {
      for (std::size_t k = 0; k < o.x.size(); ++k) {
        ++link_vertex_count_;
        const double x = o.x[k], y = o.y[k];
        if (!listed_near(x, y)) add_node(x, y);
      }
    }
  }

  void read_layers(const std::string& value) {
    std::vector<std::string> paths;
    std::vector<int> ids;
    const std::string v = core::str_adjustl_trim(value);
    for (int f = 1; f <= kMaxLayersPerCommand; ++f) {
      const std::string field(core::trim(core::get_field(v, '|', f)));
      if (field.empty()) continue;
      const std::string path = core::path_join(c_.folder, field);
      int id = gis::OpenGIS(path, "", "I ", false);
      gis::gisReadHeader(id);
      if (gis::gisNumberAttributes(id) < kBcAttributes) {
        const std::string name = core::file_name_part(path);
        const std::string hint = core::str_contains_nocase(name, "1d_bc")
                                     ? "    File appears to be a 1d_bc file and not a 2d_bc. "
                                     : "";
        core::post_message(1, "ERROR 2340 - Less than 8 attributes for 2d_bc file: " + name, hint);
        gis::gisExits();
      }
      paths.push_back(path);
      ids.push_back(id);
    }
    core::write_console_and_log(c_.log_unit, "Number of Input Layers: " + std::to_string(ids.size()));
    for (std::size_t k = 0; k < paths.size(); ++k)
      core::write_console_and_log(c_.log_unit, "Input Layer " + std::to_string(k + 1) + ": " + paths[k]);

    for (int& id : ids) {
      bd::BcObjectRead read;
      read.id = id;
      read.log_unit = c_.log_unit;
      bd::BcObject o;
      while (bd::next_bc_object(read, o, false)) object(o);
      gis::gisCloseLayer(id);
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
