#pragma once
// The inside of the boundary control reader (bc_reader.h), shared by its files:
//   bc_reader.cpp          a domain's start and end, its other lines, global rainfall and SA regions
//   bc_reader_layers.cpp   the grid's side of a 2d_bc command (bc_layer_commands.h): its walk, its
//                          objects and the inputs of its 1D connection pass
//   bc_reader_objects.cpp  each boundary object onto its cells, slots and tables
//   bc_reader_fixed.cpp    fixed-field records and the tables that follow them
//   bc_reader_links.cpp    HX, SX and SH/SD links and the automatic pit/node connections
//   bc_reader_check.cpp    the counter rows, and the check layer's cells

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "boundaries_2d/bc_layer_commands.h"
#include "boundaries_2d/bc_object_stage.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_store.h"
#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_link_cells.h"
#include "boundary_database/bc_messages.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/kgc_layer_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/lookup_routines.h"

namespace kivran::boundaries_2d::reader_detail {

// A boundary that moves a bed (an HX cell raised to its node, an SX region lowered to it)
// leaves the run without a bed that stays as the mesh was first written.
inline void bed_changed() { geometry_control::kgc_layer_state().static_elevations = false; }

using core::str_contains_nocase;

inline constexpr const char* kKindLabel[kKindCount] = {
    "HT", "HS", "HQ", "QTA", "QC", "VT", "VC", "WT", "ST and/or RF", "SH or SD", "SX", "HX", "VG", "QT"};
// The types a fixed-field line may have (the sizing pass counts no others).
inline constexpr std::string_view kRecordTypes = boundary_database::kFixedRecordTypes;

inline std::string itext(long long v) { return std::to_string(v); }

// One boundary as the object stage hands it on.
struct Object {
  std::string shown_type;  // as read (or the default)
  std::string type;        // working type, upper case
  std::string stored;      // written to the check layer and looked up
  std::string flags, name;
  double f = 0, d = 0, td = 0, a = 0, b = 0, b_read = 0;
  std::vector<bd::WalkVertex> vertices;
  std::vector<double> x, y;  // world vertices (messages, connections)
  bool region = false, point = false;
  bool no_cell = false;  // global rainfall, SA pseudo objects, negative fixed-field start
  int pair_i = 0, pair_j = 0;  // what an object without cells keeps in its slot's cell pair
  bool fixed = false;
  bool converted_qt = false, link_2d = false, auto_hq = false;
  bool automatic = false;  // an automatic pit/node connection
  std::string layer_file;
  std::string description, location;
  int colour = 0;
  int description_number = 0;
  BcTable looked_up;  // the object's table as read
  bool has_table = false;
};

// A boundary type's code in the cell's kind grid, and the kind of slot it takes; the slots
// and table rows the sizing pass reserved for a kind.
int kind_code(const std::string& t);
BcKind slot_kind(const std::string& t);
int requested(const BcReaderCall& call, BcKind k);
int row_capacity(const BcReaderCall& call, BcKind k);
// Every boundary the sizing pass reserved, SX cell slots counted one by one.
std::int64_t requested_total(const BcReaderCall& call);

// A factor as the ten-character text the older input carried: the same decimals every
// input form ends up with.
double through_text(double v, bool blank_small, double blank_value);

class GridBcStore;

class Reader final : private BcCommandStore {
 public:
  Reader(BcReaderCall& call, bd::BcCellPicker& picker);
  ~Reader() override;
  void run();

 private:
  // The grid's side of the layer commands (bc_layer_commands.h).
  void command_started(const bd::BcLayerCommand& c) override { raw_ = c.raw; }
  BcObjectStage& bc_objects(const bd::BcLayerCommand& c) override;
  bool connection_pass_inputs(ConnectionPassCall& call) override;
  bd::BcReaderContext& connection_links() override { return x_.links; }
  std::vector<double>& connection_values() override { return sc_value_; }
  bool unused_connection_is_error() const override { return s_.unused_connection_is_error; }
  void bc_layer_read(const bd::BcLayer& layer, bd::BcObjectRead& read) override;
  void bc_layers_read() override;
  SaRegionTable& sa_regions(SaLayerCall& call) override;
  void sa_region_made(const SaNewRegion& r) override;
  void global_rainfall_object(const std::string& name) override;
  void other_line(const std::string& raw) override;

  friend class GridBcStore;  // the grid's slots as the object stage's store
  BcReaderCall& c_;
  BcReaderContext& x_;
  BcReaderSettings& s_;
  bd::BcCellPicker& picker_;  // the cells of the domain's grid
  BcSlots local_slots_;
  BcSlots& slots() { return c_.slots ? *c_.slots : local_slots_; }
  std::vector<BcNode> no_nodes_;
  std::vector<BcNode>& nodes() { return c_.nodes ? *c_.nodes : no_nodes_; }
  std::vector<BcUnit> no_units_;
  std::vector<BcUnit>& units() { return c_.units ? *c_.units : no_units_; }
  int n_net() { return static_cast<int>(nodes().size()); }
  // A node number that names a unit of the outside river package (0 when it names none).
  int unit_of(int node) {
    const int u = node - n_net();
    return u >= 1 && u <= static_cast<int>(units().size()) ? u : 0;
  }
  BcUnit& unit(int u) { return core::at1(units(), u); }
  // The bed of a network node or a unit; false for none (0, virtual nodes).
  bool node_bed(int node, double& bed) {
    if (node >= 1 && node <= n_net()) {
      bed = core::at1(nodes(), node).bed;
      return true;
    }
    if (const int u = unit_of(node); u > 0) {
      bed = unit(u).bed;
      return true;
    }
    return false;
  }
  int unit_ = 0;
  std::string folder_, kbc_name_;
  std::string raw_;
  std::vector<std::uint8_t> region_flags_, region_work_;
  std::unordered_map<int, bd::HxHolder> hx_at_;  // cell id -> its HX object and slot (from 1)
  int hx_at_object_start_ = 0;
  // The object being applied: its applied-cell count and the first slot of its table.
  int applied_ = 0;
  int first_slot_ = 0;
  bool qt_slot_made_ = false;
  int object_node_ = 0;           // SX: the node of the link
  int sh_p_ = -1, sh_q_ = -1;     // SH/SD: the source link
  std::vector<double> sc_value_;  // SC connections ending on a cell: their second local coordinate
  int pending_error_2050_ = 0;
  // SX object: its bed, whether a cell reaches it, the lowest cell elevation met, and the
  // automatic connection's own rules.
  real sx_bed_ = 0;
  bool sx_reached_ = false, sx_first_cell_ = true, sx_auto_ = false, sx_adjust_ = false, sx_force_z_ = false;
  double sx_low_ = 99999;
  int sx_node_ = 0;
  bool sx_pit_ = false;  // the automatic connection's node is a pit: its tables move too
  int fixed_node_ = 0;  // the node number a fixed-field SX or HX line gives
  // A fixed-field line that repeats an earlier boundary (flag R): the slot whose table its
  // cells continue, and whether the line gives its own a.
  int repeat_slot_ = 0;
  bool a_given_ = false;
  std::mt19937 rng_{12345u};

  [[noreturn]] void too_many(const std::string& message) {
    x_.count_stop = 2041;
    gis_objects::gis_error_exit(message);
  }
  void both(const std::string& s) const {
    core::console_line(s);
    if (c_.log_unit > 0) core::write_unit_line(c_.log_unit, s);
  }
  [[noreturn]] void stop(const std::string& line1, const std::string& line2 = {}) const {
    core::post_message(1, line1, line2);
    gis::gisExits();
  }
  [[noreturn]] void stop_located(const std::string& line1, double x, double y,
                                 const std::string& line2 = {}) const {
    core::post_message(1, line1, line2, {}, x, y);
    gis::gisExits();
  }
  [[noreturn]] void refuse_short_hq_curve(const Object& o) const;
  void rows(bool read_row) const {
    both(bc_counter_header());
    if (read_row) both(bc_read_row(x_));
    both(bc_requested_row(c_));
  }
  void cell_centre(int i, int j, double& x, double& y) const {
    const bd::SizingGrid& g = c_.grid;
    const double u = (j - 0.5) * g.dj, v = (i - 0.5) * g.di;
    x = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
    y = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
  }
  void start();
  void finish();
  // The 2d_bc command being read: its walk, its stage and the store of its objects.
  bd::WalkSettings command_walk_;
  std::optional<BcStageSettings> command_stage_;
  std::unique_ptr<GridBcStore> command_store_;
  BcObjectCounts command_counts_;
  std::optional<BcObjectStage> command_objects_;
  std::vector<double> unit_x_, unit_y_;  // the outside units, as the connection pass snaps to them
  // A layer object as the object stage hands it on: read (every object), its kind and nodes
  // decided with its table looked up (the number of rows), made ready for its cells, placed.
  void open_layer_object(Object& o, const BcPlacedObject& p, const std::string& file);
  int decided_layer_object(Object& o, const BcPlacedObject& p);
  void ready_layer_object(Object& o, const BcPlacedObject& p, const bd::BcShape& shape);
  bool hq_total() const { return !c_.grid_solver || c_.velix_hq_total; }
  // Below the message of an object that selects no cell.
  std::string no_cells_detail() const {
    return c_.method == bd::CellMethod::kC ? "Check line crosses 2D cell cross-hairs." : "";
  }
  void fixed_line(const std::string& raw);
  // An object the reader made itself (fixed-field, pit, rainfall and SA objects): its table,
  // its links, its cells and what follows from them, as a layer object's go through the stage.
  void process(Object& o, const bd::WalkSettings& ws);
  void begin_object(Object& o);
  void prepare_cells(Object& o);
  void after_cells(Object& o, const bd::WalkSettings& w);
  void look_up(Object& o, BcKind k);
  bool method_c_accepts(const Object& o, int i, int j);
  void apply_cell(Object& o, int i, int j, int segment);
  void table_slot(Object& o, BcKind k, BcSlot& slot);
  void rain_table(const Object& o, BcTable& t);
  void hx_cell(Object& o, int i, int j, int segment);
  void sx_object(Object& o);
  void sx_cell(Object& o, int i, int j);
  void end_sx_object(const Object& o);
  void pit_phase();
  void pit_node(BcNode& n, int k);
  // Fixed-field lines may name cells beyond the grid: the fields are never touched there.
  bool in_grid(int i, int j) const { return i >= 1 && j >= 1 && i <= c_.grid.n_rows && j <= c_.grid.n_cols; }
  bool active(int i, int j) const {
    const BcDomainFields& f = c_.fields;
    return f.code == nullptr || f.code[f.at(i + 2, j + 2)] == 1;
  }
  double elevation(int i, int j) const {
    const BcDomainFields& f = c_.fields;
    return f.zc == nullptr ? 0.0 : -static_cast<double>(f.zc[f.at(i + 2, j + 2)]);
  }
  void hx_levels(const Object& o, BcSlot& s, int i, int j);
  void hx_losses(const Object& o, int i, int j);
  void hx_units(BcSlot& s, int i, int j);
  void oblique(const Object& o, const bd::WalkSettings& w);
  void sh_object(Object& o);
  void write_check_cell(const Object& o, int i, int j);
  int virtual_node(double x, double y, bool reuse);
};

// The grid's slots as the object stage's store: the cells the stage picked for the object
// being processed go onto their slots, tables and kind grids one by one, each with the
// segment that selected it (an HX cell's share of its segment, an SX cell's place in its
// object, METHOD C's acceptance all follow from the cell and the object, whatever its kind).
class GridBcStore final : public BcStore {
 public:
  // The objects of a layer command's layers, each read into the store's own record.
  explicit GridBcStore(Reader& reader) : r_(reader), o_(&own_) {}
  // One object the reader made itself.
  GridBcStore(Reader& reader, Object& o) : r_(reader), o_(&o) {}
  // The layer whose objects follow.
  void layer(std::string file) { file_ = std::move(file); }
  void begin(const BcPlacedObject& p) override { r_.open_layer_object(own_, p, file_); }
  int table_rows(const BcPlacedObject& p, std::string_view) override { return r_.decided_layer_object(own_, p); }
  void ready(const BcPlacedObject& p, const bd::BcShape& shape) override { r_.ready_layer_object(own_, p, shape); }
  void placed(const BcPlacedObject&, const bd::BcShape& shape, int) override { r_.after_cells(own_, *shape.walk); }
  void ht_line(const BcPlacedObject&, std::span<const BcPlacedCell> cells) override { apply(cells); }
  void hq_line(const BcPlacedObject&, std::span<const BcPlacedCell> cells) override { apply(cells); }
  // A QT object's line: its first cell makes the flow table's slot (apply_cell).
  void hx_line(const BcPlacedObject&, std::span<const BcPlacedCell> cells) override { apply(cells); }
  void sx_cells(const BcPlacedObject&, std::span<const BcPlacedCell> cells) override { apply(cells); }
  void other_cells(const BcPlacedObject&, std::span<const BcPlacedCell> cells) override { apply(cells); }
  void stream_cells(int, std::span<const BcPlacedCell>) override {
    gis::gis_internal_error("[kdrdbcf - a stream layer on the grid]");
  }

 private:
  Reader& r_;
  Object own_;
  Object* o_;
  std::string file_;
  void apply(std::span<const BcPlacedCell> cells) {
    for (const BcPlacedCell& c : cells) r_.apply_cell(*o_, c.i, c.j, c.segment);
  }
};

}  // namespace kivran::boundaries_2d::reader_detail
