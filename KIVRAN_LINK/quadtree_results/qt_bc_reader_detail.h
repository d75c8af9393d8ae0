#pragma once
// The inside of the quadtree boundary reader (qt_bc_reader.h), shared by its files:
//   qt_bc_reader.cpp    the two forms' frame, the global rainfall object, and the mesh's side of
//                       the layer commands (boundaries_2d/bc_layer_commands.h)
//   qt_bc_objects.cpp   the store of the 2d_bc objects (boundaries_2d/bc_store.h), their HT, HQ
//                       and QT records; SA, RF and stream objects
//   qt_bc_links.cpp     the pit-connection pass of the 1D nodes, SX objects and HX lines

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "boundaries_2d/bc_layer_commands.h"
#include "boundaries_2d/bc_object_fields.h"
#include "boundaries_2d/bc_object_stage.h"
#include "boundaries_2d/bc_rainfall.h"
#include "boundary_database/region_layer_loop.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_link_cells.h"
#include "boundary_database/bc_messages.h"
#include "boundary_database/bc_region_object.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "boundary_database/bc_settings_lines.h"
#include "boundary_database/bc_sizing_pass.h"
#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/gis_items.h"
#include "gis_objects/zero_rainfall.h"
#include "kivran/module_reset.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_bc_reader.h"
#include "quadtree_results/qt_bc_tables.h"
#include "quadtree_results/qt_mesh_picker.h"
#include "quadtree_results/qt_sx_spread.h"
#include "subgrid_sampling/sgs_update.h"

namespace kivran::quadtree_results::qt_bc_detail {

namespace bd = boundary_database;
namespace b2 = boundaries_2d;
using cell_selection::qt_model;
using cell_selection::QtModel;
using core::str_contains_nocase;

// What the two forms keep between them: who holds each cell as an HX cell (by the object's
// running number, 0 while free) and the flow-table lines handled so far.
struct ReaderModule {
  std::vector<bd::HxHolder> hx_cells;
  int qt_lines = 0, qt_index = 0;
  void reset() { *this = ReaderModule{}; }
};
ReaderModule& reader_module();

inline constexpr double kNone = core::kNoLocation;
inline constexpr double kSquareFeetPerSquareMile = 27878400.0;

inline std::string itext(long long v) { return std::string(core::trim(core::int8_to_text(v))); }
inline std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

inline void both(int log_unit, const std::string& s) { core::write_console_and_log(log_unit, s); }

[[noreturn]] inline void fatal(std::string_view line1, std::string_view line2 = {}, double x = kNone,
                               double y = kNone) {
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

inline void log_line(int log_unit, const std::string& s) {
  if (log_unit > 0) core::write_unit_line(log_unit, s);
}

// One row of a histogram table to the log: step, time, value.
void histogram_rows(int log_unit, const std::vector<real>& t, const std::vector<real>& v);

using gis_objects::GisItem;
inline bool attr_real(const GisItem& o, std::size_t k, real& v) { return gis_objects::attribute_real(o, k, v); }
inline std::string attr_text(const GisItem& o, std::size_t k, std::size_t width) {
  return gis_objects::attribute_text(o, k, width);
}

class Reader final : private b2::BcCommandStore, private b2::BcStore, private bd::RegionStore {
 public:
  Reader(int kbc, int log, bool sizing, QtBcNetwork& net, const QtBcSettings& s, bd::BcCellPicker& picker)
      : kbc_(kbc), log_(log), sizing_(sizing), net_(net), s_(s), z_(qt_bc_sizing()), m_(reader_module()),
        q_(qt_model()), picker_(picker),
        stage_settings_{.sizing = sizing,
                        .check_inside_grid = s.check_inside_grid,
                        .hq_total = s.hq_total,
                        .dynamic_head = s.dynamic_head,
                        .region_centre_fallback = s.region_centre_fallback},
        stage_(stage_settings_, picker, z_, *this, error_) {}
  void run();

 private:
  // The mesh's side of the layer commands (boundaries_2d/bc_layer_commands.h).
  void command_started(const bd::BcLayerCommand& c) override;
  b2::BcObjectStage& bc_objects(const bd::BcLayerCommand&) override { return stage_; }
  bool connection_pass_inputs(b2::ConnectionPassCall& call) override;
  bd::BcReaderContext& connection_links() override { return links_; }
  std::vector<double>& connection_values() override { return connection_bed_; }
  bool unused_connection_is_error() const override { return s_.unused_connection_is_error; }
  // Every object read takes a colour for its check objects, those passed over too.
  void bc_layer_read(const bd::BcLayer&, bd::BcObjectRead&) override { coloured_ = 0; }
  void bc_items_read(int items) override {
    for (; coloured_ < items; ++coloured_)
      colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  }
  void bc_object_read(const bd::BcObject& o) override {
    qt_line_ = false;
    o_ = o.item;
    stage_settings_.blank_hq_slope = bd::sizing_state().blank_hq_slope;  // as the lines so far set it
  }
  void stream_layer_counted() override { z_.stream = true; }
  bd::RegionStore& region_store() override { return *this; }
  void stream_object(const GisItem& item) override;
  void global_rainfall_object(const std::string& name) override;
  int coloured_ = 0;

  int kbc_, log_;
  bool sizing_;
  QtBcNetwork& net_;
  const QtBcSettings& s_;
  QtBcSizing& z_;
  ReaderModule& m_;
  QtModel& q_;
  bool error_ = false;      // deferred faults of the whole file
  bool cmd_error_ = false;  // deferred faults of one Read GIS command
  std::vector<int> pit_cells_;
  bool have_pit_cells_ = false;
  std::vector<int> cells_;
  std::string context_;
  bd::GlobalRainfallParameters rain_;
  std::mt19937 random_{12345};
  double colour_ = 0;
  int bcc_ = -1;
  void draw(int cell, const std::string& type) {
    ortis_write_bc_check_object(bcc_, colour_, cell, type, type == "HQ" ? std::string() : flags_,
                                type == "HQ" ? "Slope: " + hq_slope_text_ : (type == "HT" ? name_ : std::string()));
  }
  std::string hq_slope_text_;
  // The object being read.
  GisItem o_;
  std::string type_, flags_, name_, label_;
  std::string full_name_;  // the 2d_bc object's name as read
  real f_ = 0, d_ = 0, a_ = 0, b_ = 0;
  bool qt_line_ = false;
  bd::BcReaderContext links_;
  std::vector<double> connection_bed_;  // per connection: its node's bed
  int node_ = 0;
  double bed_ = 0;

  int cell_count() const { return static_cast<int>(q_.cells.size()); }
  int nnet() const { return static_cast<int>(net_.nodes.size()); }
  // A node's bed: the first level of its storage table (of its levels without one); an
  // outside unit's bed level.
  double node_bed(int node) const {
    if (node > nnet()) return static_cast<double>(net_.units.at(static_cast<std::size_t>(node - nnet() - 1)).bed);
    const QtBcNode& n = net_.nodes.at(static_cast<std::size_t>(node - 1));
    if (!n.store_level.empty()) return static_cast<double>(n.store_level[0]);
    return n.levels.empty() ? -99999.0 : static_cast<double>(n.levels[0]);
  }
  [[noreturn]] void internal(const std::string& tag) { gis::gis_internal_error("[ortis_rdbcf - " + tag + "]"); }
  void raise_list(int n) { z_.largest_list = std::max(z_.largest_list, n); }
  void cell_centre(int cell, double& x, double& y) const {
    const cell_selection::QtCell& c = q_.cell(cell);
    real px[8] = {}, py[8] = {};
    cell_selection::qt_level_points(q_.level(c.level), c.i, c.j, "C", px, py);
    x = static_cast<double>(px[0]);
    y = static_cast<double>(py[0]);
  }
  double vx() const { return o_.x.empty() ? kNone : o_.x[0]; }
  double vy() const { return o_.y.empty() ? kNone : o_.y[0]; }
  // The "CHECK INSIDE GRID" rule for an object that selects nothing.
  void nothing_selected(const std::string& what) {
    if (b2::report_no_selection(stage_settings_, what, label_, vx(), vy())) error_ = true;
  }
  bool selection_made(int n, bool line) {
    b2::BcPlacedObject o;
    o.label = label_;
    o.x = vx();
    o.y = vy();
    return stage_.selection_made(n, line, o);
  }

  // The mesh's picker: the 2d_bc objects go through the object stage, which hands them back to
  // the store below; the SA and RF objects come with their cells from the region layer walk.
  bd::BcCellPicker& picker_;
  b2::BcStageSettings stage_settings_;
  b2::BcObjectStage stage_;
  void begin(const b2::BcPlacedObject& o) override;
  int table_rows(const b2::BcPlacedObject& o, std::string_view type) override {
    name_ = o.name;
    return series_count(std::string(type));
  }
  void ht_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) override;
  void hq_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) override;
  void hx_line(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) override;
  void sx_cells(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) override;
  // The mesh refuses the grid's other types (ERROR 2815) before their cells are chosen.
  void other_cells(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell>) override {
    internal("other_cells " + o.kind);
  }
  void stream_cells(int order, std::span<const b2::BcPlacedCell> cells) override {
    for (const b2::BcPlacedCell& c : cells) q_.cell(c.i).stream_order = order;
  }
  // The object's name and its mesh cells, as the stage handed them on.
  void take(const b2::BcPlacedObject& o, std::span<const b2::BcPlacedCell> cells) {
    name_ = o.name;
    cells_.clear();
    for (const b2::BcPlacedCell& c : cells) cells_.push_back(c.i);
  }
  int point_cell(double x, double y) {
    bd::BcCell c;
    return picker_.point_cell(x, y, c) ? c.i : 0;
  }
  int series_count(const std::string& type) {
    bool err = false;
    const int n = ortis_read_bc_series(log_, name_, type, context_, {}, {}, err);
    if (err) error_ = true;
    return n;
  }
  void read_series(const std::string& type, cell_selection::QtSeries& s) {
    bool err = false;
    s.n = ortis_read_bc_series(log_, name_, type, context_, s.time, s.value, err);
    s.time.resize(static_cast<std::size_t>(s.n));
    s.value.resize(static_cast<std::size_t>(s.n));
    if (err) error_ = true;
  }
  // A rainfall series' factors and losses, then its rates (the quadtree steps its rainfall).
  void hyetograph_losses(cell_selection::QtSeries& s, real object_factor, real initial_loss, real continuing_loss) {
    b2::rainfall_histogram_losses(log_, s.time, s.value, s_.rainfall_factor * object_factor, initial_loss,
                                  continuing_loss, s_.us_units, &histogram_rows);
  }
  void hyetograph_rates(cell_selection::QtSeries& s) {
    if (!s_.rainfall_stepped)
      fatal(
          core::quadtree_unsupported("Quadtree currently only supports \"Rainfall Boundaries == Stepped\"."));
    b2::check_rainfall_times(s.time, name_);
    s.value = b2::rainfall_rates(s.time, s.value, s_.us_units);
  }
  void list_points(const cell_selection::QtSeries& s, const char* what, bool on) {
    if (!on) return;
    for (int i = 0; i < s.n; ++i)
      both(log_, "step: " + itext(i + 1) + " time: " + rtext(s.time[static_cast<std::size_t>(i)]) + " " + what +
                     ": " + rtext(s.value[static_cast<std::size_t>(i)]));
  }

  void pit_pass();
  void pit_node(int i);
  void shift_node_levels(QtBcNode& n, double by);
  void node_storage(int node, std::size_t first_entry, bool pit);
  void line_loop();
  // The SA and RF objects, read and their cells picked by the region layer walk (which refuses
  // their lines and passes over the rainfall points). Every object read takes a colour.
  void object_read() override;
  void region_object(const bd::RegionLayerObject& o) override;
  void sa_object(const bd::RegionObject& region);
  void rf_object(const bd::RegionObject& region);
  void qt_table();
  void process_sx();
  void process_hx();
  bool claim_hx_cell(int cell);
  void process_sa(const bd::RegionObject& region);
  void lower_note(const std::string& what, double dz, double x, double y) {
    bd::report_sx_lowered(what, dz, static_cast<double>(s_.lowering_warning), s_.length_unit, 0, bd::kMeshReaderRules,
                          x, y);
  }
  // An SX link none of whose cells reaches the node's bed: `top` is the lowest ZC plus the
  // wet/dry depth.
  void link_above_bed(double top, double bed, double x, double y) {
    const bool err = s_.sx_zc_check;
    bd::report_sx_above_bed(err, top, bed, bd::kMeshReaderRules, x, y);
    if (err) error_ = true;
  }
  // A lowered element's sub-grid description follows it (kind 2 a cell, 3 a u-face, 4 a
  // v-face; the mesh holds sub-grid curves and statistics for its cells only).
  void sgs_update(int kind, int element, double elevation, double delta) {
    if (!s_.sgs) return;
    std::array<real, 4> curve{}, stats{};
    std::array<real*, 6> q{};
    std::array<real*, 5> e{};
    cell_selection::QtCellSgs* cell = kind == 2 ? &q_.cell_sgs_to_write(element) : nullptr;
    if (cell != nullptr) {
      const std::array<double*, 4> held{&cell->sgs_top, &cell->sgs_exact, &cell->sgs_mean, &cell->sgs_median};
      for (std::size_t k = 0; k < 4; ++k) {
        curve[k] = static_cast<real>(cell->sgs[k]);
        stats[k] = static_cast<real>(*held[k]);
        q[k] = &curve[k];
        e[k] = &stats[k];
      }
    }
    subgrid_sampling::sgs_z_by_flag_approach_ortis(log_, kind, element, static_cast<real>(elevation),
                                                   static_cast<real>(delta), q, e);
    if (cell != nullptr) {
      const std::array<double*, 4> held{&cell->sgs_top, &cell->sgs_exact, &cell->sgs_mean, &cell->sgs_median};
      for (std::size_t k = 0; k < 4; ++k) {
        cell->sgs[k] = static_cast<double>(curve[k]);
        *held[k] = static_cast<double>(stats[k]);
      }
    }
  }
};

}  // namespace kivran::quadtree_results::qt_bc_detail
