/*
 * Turns the boundary commands of a .kbc file and the GIS layers they name into boundary records on
 * a quadtree mesh. It works in two runs: a sizing run counts records and cells, and a filling run
 * stores them, relying on the totals the first left in qt_bc_sizing(). In both, Reader::run links
 * the network's nodes to cells first and then walks the commands, and each GIS object passes from
 * next_item through a cell selection into cells_. The filling run goes on to build SX, HX, HT, HQ,
 * SA or RF records from there and may lower cells and move node levels as it goes. Many faults are
 * gathered in error_ or cmd_error_ so that one run can report several before it stops.
 */
#include "quadtree_results/qt_bc_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "boundary_database/bc_sizing_pass.h"
#include "cell_selection/qt_mesh.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "core/exit_state.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "cell_selection/qt_elements.h"
#include "gis_objects/empty_templates.h"
#include "kivran/module_reset.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_bc_tables.h"
#include "quadtree_results/qt_sx_spread.h"
#include "subgrid_sampling/sgs_update.h"

namespace kivran::quadtree_results {

namespace bd = boundary_database;
using cell_selection::qt_model;
using cell_selection::QtModel;
using core::str_contains_nocase;

// One object for the whole program, because the totals must outlive the Reader that counted them.
// Each Reader holds it as z_.
QtBcSizing& qt_bc_sizing() {
  static QtBcSizing s;
  return s;
}

namespace {

// What the two forms keep between them: the per-cell boundary code of the HX claims (-1
// free, 16 taken by an HX line) and the flow-table lines handled so far.
struct ReaderModule {
  std::vector<int> bc_code;
  // qt_lines numbers the flow-table lines as extra nodes after the network's. qt_index counts the
  // tables already filled, so before qt_table runs it is also the zero-based index of the slot the
  // current line will use.
  int qt_lines = 0, qt_index = 0;
  void reset() { *this = ReaderModule{}; }
};
ReaderModule& reader_module() {
  static ReaderModule m;
  return m;
}

// Initialising this constant is what registers the function that clears both statics. Its value is
// not read, hence the attribute.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  qt_bc_sizing().reset();
  reader_module().reset();
});

constexpr double kNone = core::kNoLocation;
constexpr int kMaxLayers = 10;

std::string itext(long long v) { return std::string(core::trim(core::int8_to_text(v))); }
std::string rtext(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

void both(int log_unit, const std::string& s) { core::write_console_and_log(log_unit, s); }

// Posts the message and leaves through gis_exits, so code after a call may rely on the tested
// condition. Faults that can wait go into error_ or cmd_error_ instead.
[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}, double x = kNone, double y = kNone) {
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

// One row of a histogram table: step, time, value.
void histogram_rows(int log_unit, const std::vector<real>& t, const std::vector<real>& v) {
  // A unit of zero or less means that there is no log. The loop below ends with the shorter
  // column, so uneven columns are cut and not read past their end.
  if (log_unit <= 0) return;
  for (std::size_t i = 0; i < t.size() && i < v.size(); ++i)
    core::write_unit_line(log_unit, core::edit_i(static_cast<long long>(i) + 1, 5) +
                                        core::edit_f(static_cast<double>(t[i]), 12, 3) +
                                        core::edit_f(static_cast<double>(v[i]), 12, 4));
}

void log_line(int log_unit, const std::string& s) {
  if (log_unit > 0) core::write_unit_line(log_unit, s);
}

// One GIS object: its kind, its vertices (every ring of a region one after the other, the
// first ring's count in `first_ring`), its centre and its attribute values.
struct GisItem {
  bool point = false, line = false, region = false, other = false;
  std::vector<double> x, y;
  int first_ring = 0;
  double cx = kNone, cy = kNone;
  std::vector<std::string> attributes;
  std::string type_name;
  // False when the record could not be read. The object is still returned in that case, so its
  // reader has to test this before using the attributes.
  bool attributes_read = false;
};

// Fetches the layer's next object with geometry and attributes, or returns false at the end of the
// data. An entry whose type cannot be read is passed over unless the end was reached, so callers
// can simply loop until false.
bool next_item(int id, GisItem& o) {
  // The vertex buffers hold the largest permitted object and are allocated once for the program.
  // Two calls must not overlap, since both would write into them.
  static std::vector<double> bx(static_cast<std::size_t>(gis::kMaxGisVertices) + 2),
      by(static_cast<std::size_t>(gis::kMaxGisVertices) + 2);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  gis::GisObject obj;
  for (;;) {
    if (table.end_of_data) return false;
    if (!gis::gisObjectType(id, obj)) {
      if (table.end_of_data) return false;
      continue;
    }
    // Clears what the previous object left, because the loop below appends its vertices and would
    // otherwise add to the old ones.
    o = GisItem{};
    o.point = obj.is_point;
    o.line = obj.is_line || obj.is_pline || obj.is_pline_multiple;
    o.region = obj.is_region;
    o.other = !(o.point || o.line || o.region);
    o.type_name = obj.type_name;
    for (int k = 0; k < obj.n_sections; ++k) {
      int n = 0;
      double cx = kNone, cy = kNone, angle = 0, length = 0;
      gis::gisReadObject(id, obj, std::span<double>(bx), std::span<double>(by), gis::kMaxGisVertices, n, cx, cy,
                         angle, length, true);
      // The first section alone gives the centre and first_ring. A region with rings of 5 and 4
      // vertices ends with 9 vertices in x and y and first_ring 5, which lets region_cells find
      // the outer ring again.
      if (k == 0) {
        o.first_ring = n;
        o.cx = cx;
        o.cy = cy;
      }
      o.x.insert(o.x.end(), bx.begin(), bx.begin() + std::max(n, 0));
      o.y.insert(o.y.end(), by.begin(), by.begin() + std::max(n, 0));
    }
    std::string record(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    o.attributes_read = gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    if (o.attributes_read) o.attributes = core::quoted_list_items(record);
    return true;
  }
}

// Distinguishes an absent value from a blank one: a missing attribute returns false, while a blank
// one returns true with v at 0. Callers thus accept blanks as zero but stop on records that are
// too short.
bool attr_real(const GisItem& o, std::size_t k, real& v) {
  v = 0;
  if (k >= o.attributes.size()) return false;
  const std::string t(core::trim(o.attributes[k]));
  if (t.empty()) return true;
  return core::text_to_real(t, v);
}

// A missing attribute gives an empty text, and a longer one is cut: with width 2, "HXabc" becomes
// "HX".
std::string attr_text(const GisItem& o, std::size_t k, std::size_t width) {
  if (k >= o.attributes.size()) return {};
  std::string t = core::trimmed(o.attributes[k]);
  if (t.size() > width) t.resize(width);
  return t;
}

class Reader {
 public:
  // The network, settings, counts and mesh are held by reference, so they must outlive the reader.
  // Changes to node levels and skews reach the caller's network directly.
  Reader(int kbc, int log, bool sizing, QtBcNetwork& net, const QtBcSettings& s)
      : kbc_(kbc), log_(log), sizing_(sizing), net_(net), s_(s), z_(qt_bc_sizing()), m_(reader_module()),
        q_(qt_model()) {}
  void run();

 private:
  int kbc_, log_;
  bool sizing_;
  QtBcNetwork& net_;
  const QtBcSettings& s_;
  QtBcSizing& z_;
  ReaderModule& m_;
  QtModel& q_;
  bool error_ = false;      // deferred faults of the whole file
  bool cmd_error_ = false;  // deferred faults of one Read GIS command
  // Both lists have one entry per cell. owner_ holds the object_index_ of the line that claimed
  // the cell, with 0 for none, and pit_cells_ the number of the node linked to it, with 0 for
  // none.
  std::vector<int> owner_, pit_cells_;
  bool have_pit_cells_ = false;
  std::vector<int> cells_;
  std::string context_;
  // Settings of the Global Rainfall commands. global_rainfall uses them at the moment it runs, so
  // they affect the rainfall commands that come after them in the file.
  real area_factor_ = 1, il_ = 0, cl_ = 0;
  int object_index_ = 0;
  // The fixed seed makes the colours of the check layer repeat from run to run with the same
  // input.
  std::mt19937 random_{12345};
  double colour_ = 0;
  // Stays at -1 when no check layer is opened. ortis_write_bc_check_object returns at once for a
  // layer below 1, so callers of draw need no test of their own.
  int bcc_ = -1;
  void draw(int cell, const std::string& type) {
    ortis_write_bc_check_object(bcc_, colour_, cell, type, type == "HQ" ? std::string() : flags_,
                                type == "HQ" ? "Slope: " + hq_slope_text_ : (type == "HT" ? name_ : std::string()));
  }
  std::string hq_slope_text_;
  // The object being read.
  GisItem o_;
  std::string type_, flags_, name_, label_;
  real f_ = 0, d_ = 0, a_ = 0, b_ = 0;
  bool qt_line_ = false;
  bd::BcReaderContext links_;
  // Runs parallel to links_.connections: entry j is the bed level of connection j. Both lists must
  // grow and be cleared together.
  std::vector<real> connection_bed_;
  // 0 stands for no node, 1 to nnet() for a network node and larger numbers for an external unit.
  // With 120 nodes, 123 is the third unit.
  int node_ = 0;
  double bed_ = 0;

  int cell_count() const { return static_cast<int>(q_.cells.size()); }
  int nnet() const { return static_cast<int>(net_.nodes.size()); }
  [[noreturn]] void internal(const std::string& tag) { gis::gis_internal_error("[ortis_rdbcf - " + tag + "]"); }
  // Keeps the longest selection met so far, which is the buffer length the filling calls of
  // line_cells and region_cells use. It has to be called with the count before such a call.
  void raise_list(int n) { z_.largest_list = std::max(z_.largest_list, n); }
  void cell_centre(int cell, double& x, double& y) const {
    const cell_selection::QtCell& c = q_.cell(cell);
    real px[8] = {}, py[8] = {};
    cell_selection::qt_level_points(q_.level(c.level), c.i, c.j, "C", px, py);
    x = static_cast<double>(px[0]);
    y = static_cast<double>(py[0]);
  }
  // An object without vertices gives the no-location value, so messages can be posted for it
  // without an index fault.
  double vx() const { return o_.x.empty() ? kNone : o_.x[0]; }
  double vy() const { return o_.y.empty() ? kNone : o_.y[0]; }
  // The "CHECK INSIDE GRID" rule for an object that selects nothing.
  void nothing_selected(const std::string& what) {
    // Setting 0 keeps silent, 2 posts an error that stops the run later, and other values give a
    // warning.
    if (s_.check_inside_grid == 0) return;
    const bool err = s_.check_inside_grid == 2;
    core::post_message(1, std::string(err ? "ERROR" : "WARNING") + " 2836 - " + what + label_, {}, {}, vx(), vy());
    if (err) error_ = true;
  }

  // Cell selections: count first (list null), then into cells_.
  int point_cell(double x, double y) {
    int c = 0;
    return point_to_mesh_cell(x, y, 0, 0, &c, nullptr) ? c : 0;
  }
  // With fill false it returns the number of cells the line crosses and leaves cells_ alone. With
  // fill true it writes them into cells_. Callers compare the two results, since the sizes rest on
  // the count.
  int line_cells(bool fill) {
    int n = 0;
    const int room = std::max(z_.largest_list, 1);
    if (!fill) {
      get_cell_line(static_cast<int>(o_.x.size()), o_.x.data(), o_.y.data(), 0, n, nullptr, nullptr);
      return n;
    }
    // The buffer is as long as the largest selection and is cut to the real length afterwards:
    // with a largest list of 40 and 12 cells found, cells_ ends with 12. The segment numbers are
    // needed by the call but dropped here.
    cells_.assign(static_cast<std::size_t>(room), 0);
    std::vector<int> seg(static_cast<std::size_t>(room), 0);
    get_cell_line(static_cast<int>(o_.x.size()), o_.x.data(), o_.y.data(), room, n, cells_.data(), seg.data());
    cells_.resize(static_cast<std::size_t>(std::max(n, 0)));
    return n;
  }
  int region_cells(bool fill) {
    int n = 0;
    // The rings lie one after the other in x and y, so passing the full length would join them
    // into one false outline. The first ring alone bounds the selection.
    const int nv = o_.first_ring > 0 ? o_.first_ring : static_cast<int>(o_.x.size());
    if (!fill) {
      region_elements("C", nv, o_.x.data(), o_.y.data(), 0, 0, 0, n, nullptr);
      return n;
    }
    const int room = std::max(z_.largest_list, 1);
    cells_.assign(static_cast<std::size_t>(room), 0);
    region_elements("C", nv, o_.x.data(), o_.y.data(), 0, 0, room, n, cells_.data());
    cells_.resize(static_cast<std::size_t>(std::max(n, 0)));
    return n;
  }
  // Empty columns make this a counting read. A fault is kept in error_ and the count is still
  // returned.
  int series_count(const std::string& type) {
    bool err = false;
    const int n = ortis_read_bc_series(log_, name_, type, context_, {}, {}, err);
    if (err) error_ = true;
    return n;
  }
  // The columns go in as they stand, so the record must have been allocated with the count from
  // series_count beforehand. They are then cut to the rows read, which keeps n and both lengths
  // equal.
  void read_series(const std::string& type, cell_selection::QtSeries& s) {
    bool err = false;
    s.n = ortis_read_bc_series(log_, name_, type, context_, s.time, s.value, err);
    s.time.resize(static_cast<std::size_t>(s.n));
    s.value.resize(static_cast<std::size_t>(s.n));
    if (err) error_ = true;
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
  void command(const std::string& raw, const std::string& command, const std::string& value);
  void global_rainfall(const std::string& value);
  void read_gis(const std::string& command, const std::string& value);
  std::vector<bd::BcLayer> open_layers(const std::string& value, bool bc);
  void connection_pass(const std::vector<bd::BcLayer>& layers);
  void bc_object();
  void sa_object(const std::string& command, int sa_mode, int stream_mode);
  void rf_object();
  void stream_object();
  void ht_record();
  void hq_record();
  void qt_table();
  void process_sx();
  void process_hx();
  bool claim_hx_cell(int cell);
  void process_sa(bool all, bool pit, bool rf, int stream_mode, const std::array<real, 4>& rf_values);
  void lower_note(const std::string& what, double dz, double x, double y) {
    // The threshold itself already counts as a warning: with lowering_warning 0.5, a lowering of
    // 0.5 warns and one of 0.49 is a check.
    const bool warn = dz >= static_cast<double>(s_.lowering_warning);
    const std::string text = std::string(warn ? "WARNING" : "CHECK") + " 2118 - Lowered SX " + what + " Zpt by " +
                             core::format_fixed(dz, 2) + s_.length_unit + " to 1D node bed level.";
    // A CHECK goes to the log only; a WARNING to the console as well.
    core::post_message(warn ? 0 : -1, text, {}, {}, x, y);
  }
  // A lowered element's sub-grid description follows it (kind 2 a cell, 3 a u-face, 4 a
  // v-face; the mesh holds sub-grid curves and statistics for its cells only).
  void sgs_update(int kind, int element, double elevation, double delta) {
    if (!s_.sgs) return;
    std::array<real, 4> curve{}, stats{};
    std::array<real*, 6> q{};
    std::array<real*, 5> e{};
    cell_selection::QtCell* cell = kind == 2 ? &q_.cell(element) : nullptr;
    if (cell != nullptr) {
      // The mesh stores doubles and the update works on reals, so the values are copied out,
      // changed through the pointers and copied back below. For a face the pointers stay null, as
      // there is nothing to bring back.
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
  void end_command(bool bc);
};

// ---- the pit-connection pass ----------------------------------------------------------

void Reader::shift_node_levels(QtBcNode& n, double by) {
  for (real& v : n.levels) v = static_cast<real>(static_cast<double>(v) + by);
  for (int c : n.attached)
    if (c >= 1 && c <= static_cast<int>(net_.attached_levels.size()))
      for (real& v : net_.attached_levels[static_cast<std::size_t>(c - 1)])
        v = static_cast<real>(static_cast<double>(v) + by);
}

// The node's mean plan area over its level range: the trapezoidal integral from row 1 to
// row k - 1 (rows 1 to 2 below three rows) over the rise; a table of no rise takes the
// first plan area.
double mean_plan_area(const QtBcNode& n) {
  const int k = static_cast<int>(std::min(n.store_level.size(), n.store_area.size()));
  if (k < 1) return 0;
  // With levels 0, 1, 3, 4 and areas 10, 20, 20, 0 there are four rows, so the integral ends at
  // row 3: 15 * 1 + 20 * 2 = 55 over a rise of 3, or about 18.3. A single row gives last 2, which
  // is more than k, and returns its area.
  const int last = std::max(2, k - 1);
  if (last > k) return static_cast<double>(n.store_area[0]);
  double integral = 0;
  for (int r = 1; r < last; ++r) {
    const auto a = static_cast<std::size_t>(r - 1);
    integral += 0.5 * static_cast<double>(n.store_area[a] + n.store_area[a + 1]) *
                static_cast<double>(n.store_level[a + 1] - n.store_level[a]);
  }
  const double rise = static_cast<double>(n.store_level[static_cast<std::size_t>(last - 1)] - n.store_level[0]);
  // Written as a negated test so that a rise that is not a number also takes the first area and is
  // not divided by.
  if (!(std::fabs(rise) > 1e-9)) return static_cast<double>(n.store_area[0]);
  return integral / rise;
}

double max_plan_area(const QtBcNode& n) {
  double m = 0;
  for (real a : n.store_area) m = std::max(m, static_cast<double>(a));
  return m;
}

// Spreads a node's storage over the SX entries from index first to the end of the table, which are
// the ones its caller has just added. It has to run before entries of another node follow. Pits
// get no storage on their cells.
void Reader::node_storage(int node, std::size_t first, bool pit) {
  double measure = 0;
  const QtBcNode& n = net_.nodes.at(static_cast<std::size_t>(node - 1));
  switch (s_.sx_storage_approach) {
    case 2: measure = 1.0; break;
    case 3: measure = max_plan_area(n); break;
    case 4: measure = mean_plan_area(n); break;
    default: measure = 0;
  }
  double area = 0;
  for (std::size_t e = first; e < q_.sx.size(); ++e) {
    q_.sx[e].width = q_.cell(q_.sx[e].cell).size;
    area += q_.sx[e].width * q_.sx[e].width;
  }
  // Each entry gets storage per unit of cell area. With a measure of 40 and four cells of width 5,
  // the area is 100 and each entry gets 0.4 times the factor. The test on area keeps an empty or
  // zero-sized set from dividing by zero.
  for (std::size_t e = first; e < q_.sx.size(); ++e)
    q_.sx[e].storage = (pit || area <= 0) ? 0.0 : measure / area * static_cast<double>(s_.sx_storage_factor);
}

// Links one network node to the cell beneath it, and to more cells where a count or a pit width
// asks for it. The node's code gives the type in its first two characters and the flags in the
// next two. The filling run may lower cells or move the node's levels so that water can pass
// between the two.
void Reader::pit_node(int i) {
  QtBcNode& n = net_.nodes[static_cast<std::size_t>(i - 1)];
  std::string code = n.code;
  // Shorter codes are padded to four characters, because the flags and the P test read positions 3
  // and 4 directly.
  code.resize(4, ' ');
  if (code == "----") return;
  colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
  const std::string kind = core::str_upper(code.substr(0, 2));
  type_ = kind;
  flags_ = code.substr(2, 2);
  bool pit = false;
  double offset = 0;
  if (kind == "SX") {
    if (s_.current_node_codes) {
      pit = n.kind == 1 || n.kind == 2 || n.kind == 11 || n.kind == 21;
    } else {
      pit = !s_.pits_by_p_flag || core::to_upper_ascii(code[3]) == 'P';
    }
    // The offset is settled before the G and S flags are looked at. These flags change how the
    // node is treated as a pit, but not where its cell is looked for. G wins when both are given.
    if (pit && !(s_.current_node_codes && n.kind == 2)) offset = static_cast<double>(s_.pit_offset);
    if (str_contains_nocase(flags_, "G"))
      pit = true;
    else if (str_contains_nocase(flags_, "S"))
      pit = false;
  }
  const double px = n.x, py = n.y - offset;
  if (kind != "SX") {
    // A node without a connection code, or with X1, asks for no link and is left without a
    // message. Other codes are refused.
    if (core::trim(kind).empty() || kind == "X1") return;
    core::post_message(1, "ERROR 2016 - Unrecognisable 2D connection specified for node or pit.",
                       "Connection specified = " + code.substr(0, s_.current_node_codes ? 4 : 3), {}, px, py);
    error_ = true;
    return;
  }
  const int c0 = point_cell(px, py);
  // The sizing run needs to know only how many nodes meet a cell; pit_pass turns that into a bound
  // on the entries.
  if (sizing_) {
    if (c0 > 0)
      ++z_.nodes_in_cells;
    else
      core::post_message(1, "WARNING 2834 - 1D Node / Pit SX connection is not an active Quadtree cell.", {}, {}, px,
                         py);
    return;
  }
  // -99999 marks a bed that is not set, and the code below tests for values under -99998. The
  // entry must exist because levels[0] is read next.
  if (n.levels.empty()) n.levels.assign(1, real(-99999));
  double bed = static_cast<double>(n.levels[0]);
  // A node without a cell has its levels shifted so that the first becomes 99999: a bed of 12
  // moves by 99987. The attached ends move along, and no SX entry is written.
  if (c0 == 0) {
    shift_node_levels(n, -(bed - 99999.0));
    return;
  }
  const bool z_flag = str_contains_nocase(flags_, "Z"), l_flag = str_contains_nocase(flags_, "L");
  const double wd = static_cast<double>(s_.wet_dry);
  const bool bed_unset = bed < -99998.0;
  bool level_mode = l_flag || bed_unset;
  // Without L an unset bed follows the cell: ZC + wet/dry depth, as on the fixed grid.
  // Its cell drains to it by construction, whatever the rounding of the levels.
  const bool bed_from_cell = !l_flag && bed_unset;
  // With ZC 10 and a wet/dry depth of 0.002, an unset bed becomes 10.002. Clearing level_mode
  // afterwards keeps the loop below from lowering the cell as well.
  if (bed_from_cell) {
    shift_node_levels(n, q_.cell(c0).zc + wd - bed);
    bed = static_cast<double>(n.levels[0]);
    level_mode = false;
  }
  // The level handed to the spreading step, which runs before a cell is changed. With L the bed
  // value is a depth below the cell, so ZC 10 and bed 1.5 give 8.5. With Z it is the level the
  // cell will be lowered to.
  double target = q_.cell(c0).zc;
  if (l_flag)
    target = q_.cell(c0).zc - std::max(bed, 0.0);
  else if (z_flag && q_.cell(c0).zc + wd > bed)
    target = bed - wd;
  const int w = n.cells_wanted;
  std::vector<int> chosen{c0};
  SxSpread sp;
  sp.node = i;
  sp.first_cell = c0;
  sp.corner_mode = pit;
  sp.reference_level = target;
  sp.limit = s_.pit_cell_limit;
  if (w < 0) {
    if (-w > s_.pit_cell_limit)
      core::post_message(1, "WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.",
                         "Limit of connected cells = " + itext(s_.pit_cell_limit), "Number Cells Wanted = " + itext(-w),
                         n.x, n.y);
    // |w| cells in all: the first and |w| - 1 more, none spread for |w| of 1.
    if (-w > 1) {
      // The cell under the node is already in the list, so a wish for 4 cells, written as -4, asks
      // for 3 more.
      sp.extra_cells = -w - 1;
      ortis_spread_sx_connections(sp, pit_cells_, chosen);
    } else {
      pit_cells_[static_cast<std::size_t>(c0 - 1)] = i;
    }
  } else if (w > 1 || q_.cell(c0).size < n.pit_width) {
    // Here the pit's width may call for more cells than the count does. With a count of 0, a pit
    // 12 wide on a cell of 5 asks for no extra cells by number and leaves the spread to the width.
    sp.pit_width = n.pit_width;
    sp.extra_cells = std::max(w - 1, 0);
    ortis_spread_sx_connections(sp, pit_cells_, chosen);
  } else {
    pit_cells_[static_cast<std::size_t>(c0 - 1)] = i;
  }
  bool drains = bed_from_cell, free_z = z_flag;
  double lowest = 99999.0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    cell_selection::QtCell& cell = q_.cell(chosen[k]);
    // Runs for the first cell alone, under the L flag. With ZC 10, bed 1.5 and wet/dry depth
    // 0.002, the cell drops to 8.5 and the levels shift by 10.002 - 3 = 7.002, so the bed becomes
    // 8.502, just the wet/dry depth above the cell. Later cells are then fitted to that new bed.
    if (level_mode) {
      const double drop = std::max(bed, 0.0);
      const double old = cell.zc;
      cell.zc -= drop;
      // The bed follows the lowered cell; an unset bed becomes its ZC + wet/dry depth.
      shift_node_levels(n, bed < -99998.0 ? cell.zc + wd - bed : old + wd - 2 * drop);
      bed = static_cast<double>(n.levels[0]);
      drains = true;
      sgs_update(2, chosen[k], cell.zc, drop);
      level_mode = false;
      free_z = true;
      continue;
    }
    if (cell.zc + wd <= bed) {
      drains = true;
    } else if (free_z) {
      // With ZC 10, a wet/dry depth of 0.002 and a bed of 9.5, dz is 0.502 and the cell goes down
      // to 9.498. A cell that would need the maximum lowering or more keeps its level.
      const double dz = cell.zc + wd - bed;
      if (dz < static_cast<double>(s_.sx_zc_max_lowering)) {
        cell.zc = bed - wd;
        drains = true;
        sgs_update(2, chosen[k], cell.zc, dz);
        double cx = 0, cy = 0;
        cell_centre(chosen[k], cx, cy);
        lower_note("ZC", dz, cx, cy);
      } else if (!drains) {
        lowest = std::min(lowest, cell.zc);
      }
    } else if (!drains) {
      lowest = std::min(lowest, cell.zc);
    }
  }
  // One cell that drains to the node is enough for the link. lowest was gathered while none had
  // been found, so here it is the lowest cell of the whole set.
  if (!drains) {
    const bool err = s_.sx_zc_check;
    core::post_message(1,
                       std::string(err ? "ERROR" : "WARNING") +
                           " 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.",
                       "ZC + Wet/Dry Depth = " + rtext(lowest + wd) + "  1D Node Bed = " + rtext(bed),
                       "Difference = " + rtext(lowest + wd - bed), px, py);
    if (err) error_ = true;
  }
  const std::size_t first = q_.sx.size();
  for (int c : chosen) {
    // The table was reserved from the sizing total. Going past it means that the two runs
    // disagreed, which is treated as an internal fault and not met by growing the table.
    if (static_cast<int>(q_.sx.size()) >= z_.total_sx) internal("sx table full");
    ortis_write_bc_check_object(bcc_, colour_, c, "SX", flags_, "");
    cell_selection::QtSxEntry e;
    e.cell = c;
    e.node = i;
    e.zc = q_.cell(c).zc;
    q_.sx.push_back(e);
  }
  node_storage(i, first, pit);
}

// Handles the nodes' own SX links in both runs. It comes before the commands because SA regions
// with the PIT option look up their cells in pit_cells_, which is filled here.
void Reader::pit_pass() {
  both(log_, sizing_ ? "Counting Quadtree pit connections..." : "Processing Quadtree pit connections...");
  if (!sizing_) {
    try {
      pit_cells_.assign(static_cast<std::size_t>(cell_count()), 0);
    } catch (const std::bad_alloc&) {
      fatal("ERROR 2800 - Unable to allocate temporary memory for Quadtree processing of automatic SX connections.");
    }
    have_pit_cells_ = true;
  }
  for (int i = 1; i <= nnet(); ++i) pit_node(i);
  type_.clear();
  flags_.clear();
  if (sizing_) {
    // The number of cells a node will take is not known yet, so each node in a cell is counted at
    // the full limit: 30 nodes with a limit of 10 reserve 300 entries.
    z_.n_sx += z_.nodes_in_cells * s_.pit_cell_limit;
    if (z_.nodes_in_cells > 0) raise_list(s_.pit_cell_limit);
  }
  // Faults found at the nodes stop the run here, before a layer is read.
  if (error_) fatal("ERROR found processing .kbc file for Quadtree model.  See messages or log file above.");
  both(log_, "... Finished");
}

// ---- commands -------------------------------------------------------------------------

void Reader::run() {
  const int n_cells = cell_count();
  both(log_, "Allocating " + itext(n_cells / 250) + "Kb temporary memory for processing of Quadtree boundary file...");
  try {
    owner_.assign(static_cast<std::size_t>(n_cells), 0);
    m_.bc_code.assign(static_cast<std::size_t>(n_cells), -1);
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2800 - Unable to allocate temporary memory for processing automatic SX connections.");
  }
  both(log_, "... allocated.");
  QtBcTableState& ts = qt_bc_table_state();
  if (sizing_) {
    // The longest list is carried over the reset, so the buffers sized from it do not shrink when
    // sizing is repeated.
    const int largest = z_.largest_list;
    z_.reset();
    z_.largest_list = largest;
  } else {
    // The running counts start again because they serve as record numbers while filling. The
    // totals and qt_tables stay, since the lines below size the tables from them.
    z_.n_sa = z_.n_rf = z_.n_hq = z_.n_ht = z_.n_sx = z_.n_hx = 0;
    q_.sx.clear();
    q_.hx.clear();
    q_.sx.reserve(static_cast<std::size_t>(z_.total_sx));
    q_.hx.reserve(static_cast<std::size_t>(z_.total_hx));
    q_.qt_tables.assign(static_cast<std::size_t>(z_.qt_tables), cell_selection::QtFlowTable{});
    m_.qt_lines = m_.qt_index = 0;
    // Every selection fills the cell list, as long as the largest one counted.
    try {
      cells_.reserve(static_cast<std::size_t>(std::max(z_.largest_list, 1)));
    } catch (const std::bad_alloc&) {
      fatal("ERROR 2801 - Unable to allocate memory for storing Quadtree cell ids for boundaries.");
    }
    if (s_.bcc_layer && !core::str_is_blank(s_.check_prefix))
      gis_objects::write_empty_gis_file("BCC", s_.check_prefix, "_check", "R", s_.gis_extension, log_, bcc_);
    if (!core::str_is_blank(s_.check_prefix)) {
      const std::string path = s_.check_prefix + "_2d_bc_tables_check.csv";
      core::post_message(0, "Creating " + path);
      if (ts.tables_unit > 0) core::close_unit(ts.tables_unit);
      core::open_unit(ts.tables_unit, "O ", path, 0);
      core::write_unit_line(ts.tables_unit,
                            "Generated by \"" + control_passes::build_identity().build_text + "\"");
    }
  }
  if (core::UnitFile* f = core::unit_file(kbc_)) f->rewind();
  both(log_, sizing_ ? "Processing .kbc to determine required boundary sizes." : "Reading Quadtree boundary condition data.");
  // Degrees become radians, less the mesh's own angle, brought into the range of one turn. A skew
  // of 0 on a mesh turned by 0.1 gives -0.1 and so 6.18318. This overwrites the node's value, so
  // it belongs to the filling run alone and must come before process_sx sets skews in radians.
  if (!sizing_ && s_.skew_losses) {
    for (QtBcNode& n : net_.nodes) {
      double a = 3.14159 * n.skew / 180.0 - q_.angle;
      if (a < 0) a += 6.28318;
      if (a > 6.28318) a -= 6.28318;
      n.skew = a;
    }
  }
  if (nnet() > 0) pit_pass();
  line_loop();
  if (error_) fatal("ERROR found processing .kbc file for Quadtree model.  See messages or log file above.");
  if (sizing_) {
    z_.total_sa = z_.n_sa;
    z_.total_rf = z_.n_rf;
    z_.total_hq = z_.n_hq;
    z_.total_ht = z_.n_ht;
    z_.total_sx = z_.n_sx;
    z_.total_hx = z_.n_hx;
    // The switches follow from the counts, so a file without SX or HX cells turns the matching
    // option off in the model.
    z_.sx_present = z_.n_sx >= 1;
    z_.hx_present = z_.n_hx >= 1;
    qt_model().options.has_sx = z_.sx_present;
    qt_model().options.has_hx = z_.hx_present;
    both(log_, "Found " + itext(z_.n_sa) + " SA Boundaries for Quadtree Model");
    both(log_, "Found " + itext(z_.n_rf) + " RF Boundaries for Quadtree Model");
    both(log_, "Found " + itext(z_.n_hq) + " HQ Boundaries for Quadtree Model");
    both(log_, "Found " + itext(z_.n_ht) + " HT Boundaries for Quadtree Model");
    both(log_, "Found " + itext(z_.n_sx) + " SX Boundaries for Quadtree Model");
    both(log_, "Found " + itext(z_.n_hx) + " HX Boundaries for Quadtree Model");
    z_.n_sa = z_.n_rf = z_.n_hq = z_.n_ht = z_.n_sx = z_.n_hx = 0;
    ts.n_sa = z_.total_sa;
    ts.n_rf = z_.total_rf;
    ts.n_hq = z_.total_hq;
    ts.n_ht = z_.total_ht;
  } else {
    if (bcc_ > 0) gis::gisCloseLayer(bcc_);
    bcc_ = -1;
    pit_cells_.clear();
    have_pit_cells_ = false;
  }
  both(log_, "Deallocating temporary Quadtree boundary memory...");
  owner_.clear();
  both(log_, "... deallocated.");
}

void Reader::line_loop() {
  bd::ScenarioBlocks blocks(kbc_, s_.scenarios, s_.events, "[04]", "[05]");
  std::string raw, cmd, value;
  while (blocks.next(raw, cmd, value, true)) {
    // Scenario and event lines are used up here and do not reach command.
    if (blocks.handle(cmd, value)) continue;
    command(raw, cmd, value);
  }
  // A depth other than zero at the end of the file means that an If block was left open, so the
  // choice of lines read cannot be relied on.
  if (blocks.depth() != 0)
    fatal("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading .kbc "
          "file.");
}

// Commands are recognised by the words they contain, so the order of the tests matters: "BC
// Database" has to be caught before the tests for plain "BC". A command that matches no branch
// passes without a message.
void Reader::command(const std::string& raw, const std::string& command, const std::string& value) {
  bd::SizingState& st = bd::sizing_state();
  auto has = [&](std::string_view w) { return str_contains_nocase(command, w); };
  // "Read MI" names a layer; "Read MID" (and "Read RowCol") a cell list, which is refused.
  const bool cell_list = has("READ MID") || has("READ ROWCOL");
  const bool gis_read = !cell_list && (has("READ GIS") || has("READ MI"));
  if (has("PAUSE")) {
    core::console_line(raw);
    core::pause_simulation();
  } else if (has("BC DATABASE")) {
    st.database_path = core::path_join(s_.kbc_folder, core::trim(value));
  } else if (has("BC EVENT TEXT")) {
    if (s_.event_source_used) fatal("ERROR 0035 - Cannot use \"BC Event Text\" if \"BC Event Source\" has been used.");
    st.event_text = core::str_adjustl_trim(value);
    core::console_line("Setting BC Event Text to: " + st.event_text);
  } else if (has("BC EVENT NAME")) {
    if (s_.event_source_used) fatal("ERROR 0035 - Cannot use \"BC Event Name\" if \"BC Event Source\" has been used.");
    st.event_name = core::str_adjustl_trim(value);
    core::console_line("Setting BC Event Name to: " + st.event_name);
  } else if (has("BLANK BC TYPE")) {
    const std::string v = core::str_adjustl_trim(value);
    // The type is held as exactly two characters: "HQ line" becomes "HQ", "S" is filled with a
    // blank, and NONE gives two blanks.
    st.default_type = str_contains_nocase(v, "NONE") ? "  " : core::pad(v.substr(0, std::min<std::size_t>(2, v.size())), 2);
    both(log_, "Setting blank type in 2d_bc to " + st.default_type);
  } else if (has("BLANK HQ SLOPE")) {
    if (str_contains_nocase(value, "NONE")) {
      st.default_slope = 0;
    } else {
      real v = 0;
      if (!core::text_to_real(core::trim(value), v)) fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
      st.default_slope = static_cast<double>(v);
    }
  } else if (gis_read && (has("BC") || has("SA") || has("RF") || has("STREAM"))) {
    // A layer of stream orders creates no records, so the sizing run notes that one exists and
    // does not open it.
    if (has("STREAM") && !has("BC") && !has("SA") && !has("RF") && sizing_) {
      z_.stream = true;
      return;
    }
    read_gis(command, value);
  } else if (cell_list && (has("SA") || has("RF"))) {
    fatal("ERROR 2815 - \"Read RowCol\" or \"Read MID\" boundary is not yet supported for ORTIS.", "KBC line: " + raw);
  } else if (has("GLOBAL RAINFALL")) {
    real v = 0;
    // The number is parsed inside the branches that want one, because the value of a "Global
    // Rainfall BC" command is a name and would fail here.
    auto number = [&]() {
      if (!core::text_to_real(core::trim(value), v))
        fatal("ERROR 2052 - Reading Global Rainfall parameter.", "Incorrect Data = " + raw);
      return v;
    };
    if (has("BC"))
      global_rainfall(value);
    else if (has("AREA FACTOR"))
      area_factor_ = number();
    else if (has("INITIAL LOSS"))
      il_ = number();
    else if (has("CONTINUING LOSS"))
      cl_ = number();
    else
      fatal("ERROR 2015 - Invalid \"Global Rainfall\" option.", raw);
  }
}

// Builds one rainfall record for the whole model from a named series. It takes depths from the
// database, subtracts the losses, applies the area factor and ends with rates.
void Reader::global_rainfall(const std::string& value) {
  ++z_.n_rf;
  if (sizing_) return;
  name_ = core::str_adjustl_trim(value).substr(0, 32);
  const int n = series_count("RF");
  both(log_, "Processing global rainfall boundary with name: " + name_);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_rf = z_.n_rf;
  // The record gets a single cell entry, set to 1 below, and kind 1; the polygons of RF layers use
  // kind 2 and list their cells.
  ortis_allocate_rf(1, n);
  cell_selection::QtRfBoundary& r = q_.rf[static_cast<std::size_t>(ts.cur_rf - 1)];
  r.kind = 1;
  r.name = name_;
  r.cells[0] = 1;
  read_series("RF", r.series);
  list_points(r.series, "rf depth", s_.high_log_detail);
  real il = il_, cl = cl_;
  // Losses set per material replace the global ones, so these are zeroed after a warning and rain
  // is not reduced twice.
  if (s_.material_loss) {
    const std::string unit = s_.us_units ? "inches" : "mm";
    if (il > 0)
      core::post_message(1,
                         "WARNING 2244 - With \"Global Rainfall Use Material Loss == ON\" ignoring Global Rainfall "
                         "Initial Loss and using losses in materials file.",
                         "Ignored global rainfall initial loss value of " + rtext(il) + unit);
    if (cl > 0)
      core::post_message(1,
                         "WARNING 2244 - With \"Global Rainfall Use Material Loss == ON\" ignoring Global Rainfall "
                         "Continuining Loss and using losses in materials file.",
                         "Ignored global rainfall continuing loss value of " + rtext(cl) + unit + "/h");
    il = cl = 0;
  }
  rainfall_histogram_losses(log_, r.series.time, r.series.value, s_.rainfall_factor, 1, il, cl, s_.us_units);
  // The area factor comes after the losses: a depth of 10 with an initial loss of 4 and a factor
  // of 0.9 gives 5.4. Row one is skipped because depths_to_rates sets it to zero.
  for (std::size_t i = 1; i < r.series.value.size(); ++i) r.series.value[i] *= area_factor_;
  if (!s_.rainfall_stepped) fatal("ERROR 2815 - Quadtree currently only supports \"Rainfall Boundaries == Stepped\".");
  depths_to_rates(r.series.time, r.series.value, s_.us_units, name_);
  both(log_, "Finished processing rainfall bc: " + name_);
}

// ---- layers ---------------------------------------------------------------------------

std::vector<bd::BcLayer> Reader::open_layers(const std::string& value, bool bc) {
  std::vector<bd::BcLayer> layers;
  for (int k = 1; k <= kMaxLayers; ++k) {
    const std::string field = core::get_field(value, '|', k);
    // Blank fields between bars are passed over, so "a.shp | | b.shp" opens two layers. Fields
    // past the tenth are not looked at.
    if (core::str_is_blank(field)) continue;
    bd::BcLayer l;
    l.path = core::path_join(s_.kbc_folder, core::trim(field));
    l.id = gis::OpenGIS(l.path, "", "I ", false);
    gis::gisReadHeader(l.id);
    if (bc && gis::gisNumberAttributes(l.id) < bd::kMinBcAttributes) {
      const std::string name = core::file_name_part(l.path);
      fatal("ERROR 2340 - Less than 8 attributes for 2d_bc file: " + name,
            str_contains_nocase(name, "1d_bc") ? "    File appears to be a 1d_bc file and not a 2d_bc. " : "");
    }
    layers.push_back(l);
  }
  both(log_, "Number of Input Layers: " + itext(static_cast<long long>(layers.size())));
  for (std::size_t k = 0; k < layers.size(); ++k)
    both(log_, "Input Layer " + itext(static_cast<long long>(k) + 1) + ": " + layers[k].path);
  return layers;
}

// Runs one Read GIS command over its layers. The kind is decided once, in the order BC, SA, RF and
// then stream. For boundary layers of the filling run, the connection objects are collected before
// the main loop and checked for use after it.
void Reader::read_gis(const std::string& command, const std::string& value) {
  auto has = [&](std::string_view w) { return str_contains_nocase(command, w); };
  const bool bc = has("BC"), sa = !bc && has("SA"), rf = !bc && !sa && has("RF");
  context_ = "in " + std::string(core::trim(value));
  cmd_error_ = false;
  std::vector<bd::BcLayer> layers = open_layers(value, bc);
  // The link data are rebuilt for each command, so a connection object can serve only the lines
  // read by the same command.
  links_ = bd::BcReaderContext{};
  links_.vertex_capacity = bd::kMaxVertexLinksQuadtree;
  links_.reader_tag = "[ORTIS] ";
  links_.snap_tolerance = s_.snap_tolerance;
  for (const QtBcNode& n : net_.nodes) {
    links_.net_ids.push_back(core::pad(n.code, 36));
    links_.net_x.push_back(n.x);
    links_.net_y.push_back(n.y);
  }
  // The flow-table lines' own nodes after the network's.
  for (int v = 0; v < z_.qt_tables; ++v) {
    links_.net_ids.push_back(core::pad("QT line " + itext(v + 1), 36));
    links_.net_x.push_back(0);
    links_.net_y.push_back(0);
  }
  for (const QtBcUnit& u : net_.units) {
    links_.ext_ids.push_back(core::pad("", 12));
    links_.ext_x.push_back(u.x);
    links_.ext_y.push_back(u.y);
  }
  connection_bed_.clear();
  // A pass of its own over all layers lets an SX or HX object come before its connection line, or
  // lie in another layer of the command.
  if (bc && !sizing_ && z_.connections > 0) connection_pass(layers);
  // SA options.
  int sa_mode = 0, stream_mode = 1;
  if (sa) {
    // Counts how many of the exclusive options are present; sa_object refuses more than one. The
    // blank in " PO" keeps the letters from matching at the end of a longer word.
    const int picks = (has("ALL") ? 1 : 0) + (has("PIT") ? 1 : 0) + (has("TRIGGER") ? 1 : 0) + (has(" PO") ? 1 : 0);
    sa_mode = picks;
  }
  for (const bd::BcLayer& layer : layers) {
    gis::gisGotoBeginningOfData(layer.id);
    while (next_item(layer.id, o_)) {
      qt_line_ = false;
      colour_ = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
      if (bc)
        bc_object();
      else if (sa)
        sa_object(command, sa_mode, stream_mode);
      else if (rf)
        rf_object();
      else
        stream_object();
    }
  }
  // Faults kept for the command stop the run once its objects have been read, so they are reported
  // together.
  if (cmd_error_) {
    core::console_line();
    both(log_, "ERRORS were found.  Search .klf file or _messages layer");
    core::gis_exits();
  }
  if (bc && !sizing_) {
    both(log_, "Checking all connection objects are used...");
    for (const bd::BcConnection& c : links_.connections) {
      // The flag is set where a 2D object picks up the connection. One still unset joins nothing,
      // often because its end lies farther from the line than the snap tolerance.
      if (c.used) continue;
      const bool err = s_.unused_connection_is_error;
      core::post_message(1,
                         std::string(err ? "ERROR" : "WARNING") +
                             " 2051 - Connection object unused or not snapped to a 2D HX or 2D SX object.",
                         {}, {}, c.x, c.y);
      if (err) cmd_error_ = true;
    }
    both(log_, "...Finished.");
    if (cmd_error_) {
      core::console_line();
      both(log_, "ERRORS were found.  Search .klf file or _messages layer");
      core::gis_exits();
    }
  }
  bd::close_bc_layers(layers);
}

// Finds the 1D node at one end of each CN or EC object and stores the opposite end as the place
// where it meets the 2D line. Both ends are tried against the network's nodes before the external
// units are searched, so a network node wins.
void Reader::connection_pass(const std::vector<bd::BcLayer>& layers) {
  const std::vector<int> no_flags;
  const std::vector<double> no_table;
  std::vector<double> levels0;
  // First levels are taken as they stand after the node links, which may have moved them. Nodes
  // without levels get the unset mark.
  for (const QtBcNode& n : net_.nodes) levels0.push_back(n.levels.empty() ? -99999.0 : static_cast<double>(n.levels[0]));
  for (const bd::BcLayer& layer : layers) {
    gis::gisGotoBeginningOfData(layer.id);
    while (next_item(layer.id, o_)) {
      if (!(o_.point || o_.line) || o_.x.empty()) continue;
      const std::string type = core::str_upper(attr_text(o_, 0, 2));
      if (type != "CN" && type != "EC") continue;
      const std::size_t last = o_.x.size() - 1;
      int node = 0;
      double bed = -99999.0, ex = 0, ey = 0;
      for (std::size_t end : {std::size_t{0}, last}) {
        for (int k = 0; k < nnet() && node == 0; ++k) {
          const QtBcNode& n = net_.nodes[static_cast<std::size_t>(k)];
          if (std::fabs(n.x - o_.x[end]) < s_.snap_tolerance && std::fabs(n.y - o_.y[end]) < s_.snap_tolerance) {
            node = k + 1;
            bed = levels0[static_cast<std::size_t>(k)];
            // The connection sits at the object's other end, where it meets the 2D object.
            ex = o_.x[end == 0 ? last : 0];
            ey = o_.y[end == 0 ? last : 0];
          }
        }
        if (node != 0) break;
      }
      for (std::size_t end : {std::size_t{0}, last}) {
        for (std::size_t u = 0; u < net_.units.size() && node == 0; ++u) {
          if (std::fabs(net_.units[u].x - o_.x[end]) < s_.snap_tolerance &&
              std::fabs(net_.units[u].y - o_.y[end]) < s_.snap_tolerance) {
            // Units are numbered after the network's nodes: with 120 nodes, the first unit is 121.
            // process_sx undoes this by subtracting nnet().
            node = nnet() + static_cast<int>(u) + 1;
            bed = static_cast<double>(net_.units[u].bed);
            ex = o_.x[end == 0 ? last : 0];
            ey = o_.y[end == 0 ? last : 0];
          }
        }
      }
      if (node == 0) {
        core::post_message(1, "ERROR 2024 - Could not find a 1D node snapped to CN line.",
                           "CN Name = " + attr_text(o_, 2, 100), {}, o_.x[0], o_.y[0]);
        error_ = true;
        continue;
      }
      if (static_cast<int>(links_.connections.size()) >= z_.connections)
        fatal("ERROR 2023 - Exceeded maximum allowable connection (CN and SC) objects in a single 2d_bc layer.",
              "Maximum allowed = " + itext(z_.connections));
      bd::BcConnection c;
      c.x = ex;
      c.y = ey;
      c.node = node;
      c.kind = 0;
      real f = 0;
      attr_real(o_, 3, f);
      // A blank or tiny factor counts as 1, so an object without one does not cancel its link.
      c.f = f < real(1e-5) ? real(1) : f;
      links_.connections.push_back(c);
      connection_bed_.push_back(static_cast<real>(bed));
    }
  }
  if (!links_.connections.empty())
    both(log_, "Found" + core::edit_i(static_cast<long long>(links_.connections.size()), 6) + " 1D connections");
}

// Sorts one boundary object by its type and geometry, counts it and, in the filling run, passes
// its cells on. Lines and regions are selected by a counting call first; raise_list must then see
// the count before the filling call takes its buffer length from it.
void Reader::bc_object() {
  if (o_.other) {
    const std::string text = std::string(s_.ignored_object_is_error ? "ERROR" : "WARNING") +
                             " 2073 - Object ignored.  Only Points, Lines, Polylines & Region Centers used.";
    if (s_.ignored_object_is_error) fatal(text, "GIS Object = " + o_.type_name);
    core::post_message(1, text, "GIS Object = " + o_.type_name);
    return;
  }
  // The sixth attribute is read for its validity alone: text that is not a number stops the run,
  // but the value is not used.
  real sixth = 0;
  if (!o_.attributes_read || o_.attributes.size() < 8 || !attr_real(o_, 3, f_) || !attr_real(o_, 4, d_) ||
      !attr_real(o_, 5, sixth) || !attr_real(o_, 6, a_) || !attr_real(o_, 7, b_))
    fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
  type_ = core::str_upper(attr_text(o_, 0, 2));
  flags_ = attr_text(o_, 1, 3);
  std::string full_name = attr_text(o_, 2, 100);
  label_ = "BC layer with type: " + type_;
  static constexpr std::string_view kRefused[] = {"HS", "QC", "SC", "SD", "SH", "ST", "VT", "VG", "WT"};
  if (std::find(std::begin(kRefused), std::end(kRefused), type_) != std::end(kRefused)) {
    core::post_message(1, "ERROR 2815 - Boundary type " + type_ + " in 2d_bc is not supported for Quadtree",
                       "GIS Object = " + o_.type_name, {}, vx(), vy());
    error_ = true;
    return;
  }
  // Connections are counted here for the limit and stored by connection_pass, so the main loop has
  // nothing more to do with them.
  if (type_ == "CN" || type_ == "EC") {
    if (sizing_) ++z_.connections;
    return;
  }
  if (type_ != "HQ" && type_ != "HT" && type_ != "HX" && type_ != "QT" && type_ != "SX") return;
  ++object_index_;
  name_.clear();
  // The name doubles as the choice of a database read. HX and SX lines leave it empty, and an HQ
  // line gets one only when hq_total is on and its slope is zero or less.
  if (type_ == "HT" || type_ == "QT")
    name_ = full_name.substr(0, std::min<std::size_t>(32, full_name.size()));
  else if (type_ == "HQ" && s_.hq_total && b_ <= 0 && !full_name.empty())
    name_ = full_name.substr(0, std::min<std::size_t>(32, full_name.size()));
  // A QT line without the A flag is run as an HX line that carries a flow table, so kind becomes
  // "HX" below while type_ stays "QT". An a_ below 1, such as a blank, becomes 5.
  if (type_ == "QT" && !str_contains_nocase(flags_, "A")) {
    if (a_ < real(1)) a_ = real(5);
    qt_line_ = true;
  }
  const std::string kind = qt_line_ ? "HX" : type_;
  if (kind == "HX" && !s_.dynamic_head) gis::gis_internal_error("- Quadtree and static_head");
  if (o_.point) {
    if (kind == "HX") {
      core::post_message(1, "ERROR 2835 - Not expecting point for bc type: " + label_, {}, {}, vx(), vy());
      error_ = true;
      return;
    }
    // Of the types that reach this point, SX alone works from a point. The others are left without
    // a message.
    if (kind != "SX") return;
    const int c = point_cell(vx(), vy());
    if (c == 0) {
      nothing_selected("No cell selected by point object: ");
      return;
    }
    if (sizing_) {
      ++z_.n_sx;
      return;
    }
    cells_.assign(1, c);
    process_sx();
    return;
  }
  if (o_.line) {
    const int n = line_cells(false);
    if (n <= 0) {
      nothing_selected("No cells selected by line object: ");
      return;
    }
    core::console_line("Line object with type " + label_ + " found " + itext(n) + " cells.");
    raise_list(n);
    if (kind == "HT") {
      ++z_.n_ht;
      if (!sizing_) ht_record();
    } else if (kind == "HQ") {
      ++z_.n_hq;
      if (!sizing_) hq_record();
    } else if (kind == "HX") {
      // HX and SX are counted in cells, since their tables hold one entry per cell, whereas HT and
      // HQ are counted in lines. A line over 12 cells adds 12 here and 1 there.
      z_.n_hx += n;
      if (sizing_) {
        if (qt_line_) {
          ++z_.qt_tables;
          z_.longest_qt = std::max(z_.longest_qt, series_count("QT"));
        }
      } else {
        // The tables were sized from the counting call, so a filling call with another result is
        // an internal fault.
        if (line_cells(true) != n) internal("hxline");
        process_hx();
        if (qt_line_) qt_table();
      }
    } else if (kind == "SX") {
      z_.n_sx += n;
      if (!sizing_) {
        if (line_cells(true) != n) internal("sxline");
        process_sx();
      }
    } else {
      // A QT line with the A flag keeps the kind "QT" and ends here.
      fatal("ERROR 2815 - Quadtree does not support processing line geometry for bc type: " + label_, {}, vx(), vy());
    }
    return;
  }
  // A region.
  const int n = region_cells(false);
  if (kind == "HX") {
    core::post_message(1, "ERROR 2835 - Not expecting region for bc type: " + label_, {}, {}, vx(), vy());
    error_ = true;
    return;
  }
  if (n <= 0) {
    nothing_selected("No cells selected by region object: ");
    return;
  }
  core::console_line("Region object " + label_ + " selected " + itext(n) + " potential cells.");
  raise_list(n);
  if (kind != "SX") return;
  z_.n_sx += n;
  if (sizing_) return;
  if (region_cells(true) != n) internal("sxregion");
  process_sx();
}

void Reader::ht_record() {
  if (line_cells(true) <= 0) internal("htline");
  const int n = series_count("HT");
  QtBcTableState& ts = qt_bc_table_state();
  // The caller has already raised n_ht, so the count is this line's one-based record number.
  ts.cur_ht = z_.n_ht;
  ortis_allocate_ht(static_cast<int>(cells_.size()), n);
  cell_selection::QtHtBoundary& r = q_.ht[static_cast<std::size_t>(ts.cur_ht - 1)];
  r.cells = cells_;
  r.name = name_;
  r.flags = flags_;
  read_series("HT", r.series);
  list_points(r.series, "level", s_.high_log_detail);
  for (int c : r.cells) draw(c, "HT");
}

// Chooses between three sources for the outflow relation: the default slope from the .kbc, a named
// curve from the database, or the object's own slope.
void Reader::hq_record() {
  if (line_cells(true) <= 0) internal("hqline");
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_hq = z_.n_hq;
  const int k = ts.cur_hq;
  ortis_allocate_hq(static_cast<int>(cells_.size()));
  cell_selection::QtHqBoundary& r = q_.hq[static_cast<std::size_t>(k - 1)];
  r.cells = cells_;
  const double blank_slope = bd::sizing_state().default_slope;
  const bool named = !name_.empty();
  // With b_ 0 and a default of 0.01, a line without a name gets 0.01, and a named one does too
  // unless hq_total is on. A line with b_ 0.002 goes to the last branch and keeps it.
  if (b_ <= 0 && blank_slope > 0 && (!s_.hq_total || !named)) {
    r.slope = static_cast<real>(blank_slope);
    r.from_database = false;
    core::post_message(-1,
                       "CHECK 2241 - 2D BC HQ object has no name or slope.  Using HQ slope value of " +
                           rtext(blank_slope) + " specified in .kbc",
                       {}, {}, vx(), vy());
  } else if (b_ <= 0 && s_.hq_total && named) {
    const int n = series_count("HQ");
    ortis_allocate_hq_curve(k, n);
    r.name = name_;
    bool err = false;
    const int got = ortis_read_bc_series(log_, name_, "HQ", context_, r.curve.flow, r.curve.level, err);
    if (err) error_ = true;
    r.curve.n = r.npts = got;
    r.from_database = true;
  } else {
    r.slope = b_;
    r.from_database = false;
  }
  // draw puts this text in the check layer, so it must be set before the loop.
  hq_slope_text_ = rtext(r.slope);
  for (int c : r.cells) draw(c, "HQ");
  if (str_contains_nocase(flags_, "S")) {
    r.flags = core::pad(core::trimmed(r.flags) + "S", 3);
    core::post_message(1, "WARNING 2852 - \"S\" flag not yet supported for HQ types in Quadtree", {}, {}, vx(), vy());
  }
  r.height = d_;
}

// Fills the table whose node and S flag process_hx has just set. That step used qt_index as a
// zero-based slot; raising it here and using qt_index - 1 reaches the same slot. process_hx must
// therefore run first, and once per table.
void Reader::qt_table() {
  const int n = series_count("QT");
  std::vector<real> c1, c2;
  try {
    c1.assign(static_cast<std::size_t>(std::max(n, 0)), real(0));
    c2.assign(c1.size(), real(0));
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2800 - Unable to allocate temporary memory for Quadtree storing QT database.");
  }
  bool err = false;
  const int got = ortis_read_bc_series(log_, name_, "QT", context_, c1, c2, err);
  if (err) error_ = true;
  type_ = "HX";
  ++m_.qt_index;
  if (m_.qt_index > z_.qt_tables) {
    core::post_message(1, "ERROR 2041 - Too many QT tables." + (name_.empty() ? std::string() : "  QT Name = " + name_),
                       {}, {}, vx(), vy());
    cmd_error_ = true;
    return;
  }
  cell_selection::QtFlowTable& t = q_.qt_tables[static_cast<std::size_t>(m_.qt_index - 1)];
  t.active = true;
  t.npts = got;
  t.a = std::max(real(1), a_);
  // Values become d_ + f * value: with d_ 1, a blank f and a value of 2.5, the table holds 3.5.
  const real f = f_ < real(1e-5) ? real(1) : f_;
  t.col1.assign(c1.begin(), c1.begin() + got);
  t.col2.resize(static_cast<std::size_t>(got));
  for (int j = 0; j < got; ++j) t.col2[static_cast<std::size_t>(j)] = d_ + f * c2[static_cast<std::size_t>(j)];
}

// ---- SX objects -------------------------------------------------------------------------

void Reader::process_sx() {
  const int nc = static_cast<int>(cells_.size());
  core::console_line("Processing SX connection with " + itext(nc) + " cells.");
  const bool z = str_contains_nocase(flags_, "Z"), u = str_contains_nocase(flags_, "U"),
             a_flag = str_contains_nocase(flags_, "A");
  bool reached = false;
  double zmin = 99999.0;
  links_.set_object(o_.x, o_.y, attr_text(o_, 2, 100));
  int cn_node = 0;
  double cn_bed = 0;
  // Stops at the first connection found along the vertices, so one connection is marked as used
  // and gives the node.
  for (std::size_t v = 0; v < o_.x.size() && cn_node == 0; ++v)
    for (std::size_t j = 0; j < links_.connections.size(); ++j) {
      bd::BcConnection& c = links_.connections[j];
      if (c.kind == 0 && std::fabs(c.x - o_.x[v]) < s_.snap_tolerance && std::fabs(c.y - o_.y[v]) < s_.snap_tolerance) {
        c.used = true;
        cn_node = c.node;
        cn_bed = static_cast<double>(connection_bed_.at(j));
        break;
      }
    }
  int count = 0, last = -99999;
  double last_bed = 0;
  for (std::size_t v = 0; v < o_.x.size(); ++v) {
    int hit = 0;
    double hit_bed = 0;
    double px = o_.x[v], py = o_.y[v];
    // The pair list holds coordinates two by two. A vertex on the first of a pair is looked up at
    // the position of the second, and the node search below uses that moved position.
    for (std::size_t p = 0; p + 1 < net_.pair_x.size(); p += 2)
      if (std::fabs(net_.pair_x[p] - px) < s_.snap_tolerance && std::fabs(net_.pair_y[p] - py) < s_.snap_tolerance) {
        px = net_.pair_x[p + 1];
        py = net_.pair_y[p + 1];
        break;
      }
    for (int k = 0; k < nnet() && hit == 0; ++k) {
      const QtBcNode& n = net_.nodes[static_cast<std::size_t>(k)];
      if (n.excluded) continue;
      if (std::fabs(n.x - px) < s_.snap_tolerance && std::fabs(n.y - py) < s_.snap_tolerance) {
        hit = k + 1;
        hit_bed = n.store_level.empty() ? (n.levels.empty() ? -99999.0 : static_cast<double>(n.levels[0]))
                                        : static_cast<double>(n.store_level[0]);
      }
    }
    for (std::size_t e = 0; e < net_.units.size() && hit == 0; ++e)
      if (std::fabs(net_.units[e].x - o_.x[v]) < s_.snap_tolerance &&
          std::fabs(net_.units[e].y - o_.y[v]) < s_.snap_tolerance) {
        hit = nnet() + static_cast<int>(e) + 1;
        hit_bed = static_cast<double>(net_.units[e].bed);
      }
    if (hit == 0) continue;
    // A two-point line with both ends on the same node counts as one hit. Without this test, it
    // would be refused as having more than one node.
    if (!(o_.x.size() == 2 && v == 1 && hit == last)) ++count;
    last = hit;
    last_bed = hit_bed;
  }
  const std::string detail = "SX Name = " + core::trimmed(attr_text(o_, 2, 100));
  node_ = 0;
  // A node directly on the object is accepted together with a connection as long as both name the
  // same node. With no direct hit, the connection alone decides; two or more hits are an error
  // even if a connection exists.
  if (count == 1) {
    if (cn_node != 0 && cn_node != last) {
      core::post_message(1,
                         "ERROR 2026 - 1D node snapped to 2D SX object is different to 1D node at end of CN that is "
                         "also snapped to the SX object.",
                         detail, {}, vx(), vy());
      error_ = true;
    }
    node_ = last;
    bed_ = last_bed;
  } else if (count >= 2) {
    core::post_message(1, "ERROR 2027 - Found more than one 1D node snapped to 2D SX object.", detail, {}, vx(), vy());
    error_ = true;
  } else if (cn_node != 0) {
    node_ = cn_node;
    bed_ = cn_bed;
  } else {
    core::post_message(1, "ERROR 2028 - Could not find a CN object or 1D node snapped to 2D SX object.", detail, {}, vx(),
                       vy());
    error_ = true;
  }
  // Positive for an external unit: with 120 nodes, node 123 gives unit 3. When no node was found,
  // node_ is 0 and this block is passed over.
  const int ext = node_ - nnet();
  if (ext >= 1) {
    if (ext > static_cast<int>(net_.units.size())) gis::gis_internal_error("[imsx>nx1dn]");
    QtBcUnit& unit = net_.units[static_cast<std::size_t>(ext - 1)];
    unit.mark = 2;
    if (unit.type != 2 && unit.type != 65)
      for (int c : cells_) {
        double cx = 0, cy = 0;
        cell_centre(c, cx, cy);
        const bool err = s_.unit_type_error;
        core::post_message(0,
                           std::string(err ? "ERROR" : "WARNING") +
                               " 2043 - 2D SX cell has been assigned to a RIVANTA non-HTBDY unit.",
                           "Heads from 2D SX cells can only be assigned to RIVANTA HTBDY units.", {}, cx, cy);
        if (err) cmd_error_ = true;
      }
  }
  const double wd = static_cast<double>(s_.wet_dry);
  const std::size_t first = q_.sx.size();
  for (int c : cells_) {
    if (static_cast<int>(q_.sx.size()) >= z_.total_sx) internal("sx table full");
    draw(c, "SX");
    cell_selection::QtCell& cell = q_.cell(c);
    cell_selection::QtSxEntry e;
    e.cell = c;
    // The U and A flags are carried in the sign of the node number, so readers of the table need
    // the absolute value to find the node.
    e.node = (u || a_flag) ? -node_ : node_;
    if (cell.zc + wd <= bed_) {
      reached = true;
    } else if (z && cell.zc + wd - bed_ < static_cast<double>(s_.sx_zc_max_lowering)) {
      // The cell comes down to the wet/dry depth below the bed: with bed 9.5 and depth 0.002, ZC
      // 10 becomes 9.498. The entry's zc is taken after this, so it holds the lowered level.
      const double dz = cell.zc + wd - bed_;
      double cx = 0, cy = 0;
      cell_centre(c, cx, cy);
      lower_note("ZC", dz, cx, cy);
      cell.zc = bed_ - wd;
      reached = true;
      sgs_update(2, c, cell.zc, dz);
    } else if (!reached) {
      zmin = std::min(zmin, cell.zc);
    }
    e.zc = cell.zc;
    q_.sx.push_back(e);
    // Here b_ is a skew in degrees that replaces the node's own. 90 on an unturned mesh gives
    // 1.5708. Values close to zero, within 1.01 times zero_skew, count as no skew. Negative ones
    // down to -90 are converted without the mesh angle, so -45 gives -0.7854.
    if (s_.skew_losses && node_ >= 1 && node_ <= nnet()) {
      double& angle = net_.nodes[static_cast<std::size_t>(node_ - 1)].skew;
      const double b = static_cast<double>(b_), zs = static_cast<double>(s_.zero_skew);
      if (b > 0 && b <= 360)
        angle = b <= 1.01 * zs ? 6.28318 - q_.angle : b * 3.14159 / 180 - q_.angle;
      if (b > 0 && b <= 360 && angle > 6.28318) angle -= 6.28318;
      if (b >= -90 && b < 0) angle = b >= -1.01 * zs ? 0 : b * 3.14159 / 180;
    }
  }
  // Lowering the cells of a region is not enough, because faces left at their old level would
  // still hold water back between them. The faces between two selected cells are lowered to the
  // same level, under the same limit.
  if (o_.region && z) {
    const int nv = o_.first_ring > 0 ? o_.first_ring : static_cast<int>(o_.x.size());
    for (const char* kind : {"U", "V"}) {
      const bool is_u = kind[0] == 'U';
      std::vector<int> faces(static_cast<std::size_t>(2 * nc + 8), 0);
      int nf = 0;
      region_elements(kind, nv, o_.x.data(), o_.y.data(), 0, 0, static_cast<int>(faces.size()), nf, faces.data());
      std::vector<double>& zf = is_u ? q_.zu : q_.zv;
      for (int k = 0; k < nf; ++k) {
        const int f = faces[static_cast<std::size_t>(k)];
        const cell_selection::QtFace& face = (is_u ? q_.u_faces : q_.v_faces).at(static_cast<std::size_t>(f - 1));
        // Faces hold zero-based cell indices and cells_ holds one-based numbers, hence the + 1. A
        // face on the region's edge has a cell outside and is left alone.
        auto inside = [&](int cell0) { return std::find(cells_.begin(), cells_.end(), cell0 + 1) != cells_.end(); };
        if (!inside(face.cell_a) || !inside(face.cell_b) || static_cast<std::size_t>(f) > zf.size()) continue;
        double& zv = zf[static_cast<std::size_t>(f - 1)];
        const double dz = zv + wd - bed_;
        if (!(dz > 0 && dz < static_cast<double>(s_.sx_zc_max_lowering))) continue;
        real px[8] = {}, py[8] = {};
        cell_selection::qt_level_points(q_.level(face.level), face.i, face.j, kind, px, py);
        lower_note(is_u ? "ZU" : "ZV", dz, static_cast<double>(px[0]), static_cast<double>(py[0]));
        zv = bed_ - wd;
        sgs_update(is_u ? 3 : 4, f, zv, dz);
      }
    }
  }
  if (!reached) {
    const bool err = s_.sx_zc_check;
    core::post_message(1,
                       std::string(err ? "ERROR" : "WARNING") +
                           " 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.",
                       "ZC + Wet/Dry Depth = " + rtext(wd + zmin) + "  1D Node Bed = " + rtext(bed_),
                       "Difference = " + rtext(wd + zmin - bed_), vx(), vy());
    if (err) error_ = true;
  }
  double area = 0;
  for (std::size_t e = first; e < q_.sx.size(); ++e) {
    q_.sx[e].width = q_.cell(q_.sx[e].cell).size;
    // Storage starts at zero, so an a_ of -0.001 or less, which returns below, leaves the link
    // without added storage.
    q_.sx[e].storage = 0;
    area += q_.sx[e].width * q_.sx[e].width;
  }
  if (a_ <= real(-0.001)) return;
  // An a_ between the two limits, such as a blank, counts as a multiplier of 1.
  if (a_ < real(0.001)) a_ = real(1);
  double ratio = 0;
  const bool pointlike = o_.point || o_.region;
  if (ext < 1) {
    const bool none = u || a_flag || node_ < 1;
    // With a mean plan area of 40 and four cells of width 5, the ratio is 40 / 100 = 0.4. Links
    // with U or A, or without a node, get 0 in this approach and in the next one.
    if (s_.sx_storage_approach == 4)
      ratio = (none || area <= 0) ? 0 : mean_plan_area(net_.nodes[static_cast<std::size_t>(node_ - 1)]) / area;
    else if (s_.sx_storage_approach == 3)
      ratio = (none || area <= 0) ? 0 : max_plan_area(net_.nodes[static_cast<std::size_t>(node_ - 1)]) / area;
    else if (s_.sx_storage_approach == 2)
      ratio = pointlike ? 1.0 : nc;
  } else {
    // An external unit has one area and no table, so approach 4 divides that area by the cells'
    // total. An area of 0.001 or less counts as none.
    const QtBcUnit& unit = net_.units[static_cast<std::size_t>(ext - 1)];
    if (s_.sx_storage_approach == 4)
      ratio = (unit.area > real(0.001) && area > 0) ? static_cast<double>(unit.area) / area : 0;
    else if (s_.sx_storage_approach == 2 || s_.sx_storage_approach == 3)
      ratio = pointlike ? 1.0 : nc;
  }
  for (std::size_t e = first; e < q_.sx.size(); ++e)
    q_.sx[e].storage = static_cast<double>(s_.sx_storage_factor) * static_cast<double>(a_) * ratio;
}

// ---- HX lines ---------------------------------------------------------------------------

bool Reader::claim_hx_cell(int cell) {
  int& code = m_.bc_code.at(static_cast<std::size_t>(cell - 1));
  int& owner = owner_.at(static_cast<std::size_t>(cell - 1));
  if (code == -1) {
    code = 16;
    owner = object_index_;
    return false;
  }
  // A line may meet its own cell again, for example where two stretches join at a vertex, and that
  // passes quietly. An ordinary HX line also gives way silently to an earlier one, while a QT line
  // reports the clash.
  if (!qt_line_ || owner == object_index_) return true;
  code = -1;
  double x = 0, y = 0;
  cell_centre(cell, x, y);
  core::post_message(1, "ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned another boundary or link.",
                     {}, {}, x, y);
  return true;
}

// Turns the cells of an HX line into table entries that take their head from one or two 1D nodes.
// A QT line has itself as its only node and is finished early. Other lines are worked stretch by
// stretch between vertices, with weights that change along the stretch.
void Reader::process_hx() {
  core::console_line("Processing HX connection with " + itext(static_cast<long long>(cells_.size())) + " cells.");
  links_.set_object(o_.x, o_.y, attr_text(o_, 2, 100));
  const double wd = static_cast<double>(s_.wet_dry);
  auto add = [&](int cell, int n1, int n3, double weight, int flag) {
    if (static_cast<int>(q_.hx.size()) >= z_.total_hx) internal("hx table full");
    cell_selection::QtHxEntry e;
    e.cell = cell;
    e.node_a = n1;
    e.node_b = n3;
    // When both ends are the same node, there is nothing to share and the weight is 0.
    e.weight = n1 == n3 ? 0 : std::clamp(weight, 0.0, 1.0);
    e.link_flag = flag;
    // The lowest level for the cell lies just under its wetting level: ZC 10 with a depth of 0.002
    // gives 10.0019.
    e.min_level = q_.cell(cell).zc + wd - 0.0001;
    q_.hx.push_back(e);
  };
  if (qt_line_) {
    ++m_.qt_lines;
    const int v = nnet() + m_.qt_lines;
    const std::size_t at = static_cast<std::size_t>(v - 1);
    if (at < links_.net_x.size()) {
      links_.net_x[at] = vx();
      links_.net_y[at] = vy();
    }
    // qt_index still points at the slot that qt_table will fill after this function returns, so
    // the node is stored there ahead of the flow values.
    if (m_.qt_index < static_cast<int>(q_.qt_tables.size())) {
      cell_selection::QtFlowTable& t = q_.qt_tables[static_cast<std::size_t>(m_.qt_index)];
      t.node = v;
      t.s_flag = str_contains_nocase(flags_, "S");
    }
    for (int c : cells_) {
      if (claim_hx_cell(c)) continue;
      ortis_write_bc_check_object(bcc_, colour_, c, "QT", flags_, "");
      add(c, v, v, 0, 1);
    }
    return;
  }
  bool ok = true;
  bd::hx_line_connections(links_, ok);
  if (!ok) error_ = true;
  if (str_contains_nocase(flags_, "S") && str_contains_nocase(flags_, "V"))
    fatal("ERROR 2025 - Incompatible Flags set for 2D HX boundary.", "Specified Flags = " + core::trimmed(flags_), vx(),
          vy());
  // Without complete connections there are no weights to work out. error_ is already set, so the
  // run stops later.
  if (!ok) return;
  const int nv = static_cast<int>(o_.x.size());
  const int room = std::max(z_.largest_list, 1);
  // Cells and segment numbers of the whole line are found once. The loop then picks out the cells
  // of one stretch, k - 1, with their relative distance along it.
  std::vector<int> all(static_cast<std::size_t>(room), 0), segs(static_cast<std::size_t>(room), 0);
  int n_all = 0;
  get_cell_line(nv, o_.x.data(), o_.y.data(), room, n_all, all.data(), segs.data());
  std::vector<int> sc(static_cast<std::size_t>(room), 0);
  std::vector<double> frac(static_cast<std::size_t>(room), 0);
  for (int k = 2; k <= nv; ++k) {
    if (links_.link(k).node1 != links_.link(k - 1).node1) bd::swap_bc_entries(links_, k);
    int n = 0;
    line_cell_fractions(nv, o_.x.data(), o_.y.data(), room, n, sc.data(), frac.data(), all.data(), segs.data(), k - 1);
    if (n <= 0) continue;
    bd::StretchWeights w;
    if (!bd::connection_weights(links_, k - 1, k, w)) {
      error_ = true;
      continue;
    }
    int p = w.a, qn = w.b;
    double s0 = static_cast<double>(w.wb_p), s1 = static_cast<double>(w.wb_q);
    // The first node leads when its shares at the two ends add up to 1 or more; otherwise the
    // nodes change places and the other shares are used. s0 and s1 are the second node's shares at
    // the start and the end of the stretch.
    if (!(static_cast<double>(w.wa_p + w.wa_q) >= 1.0)) {
      p = w.b;
      qn = w.a;
      s0 = static_cast<double>(w.wa_p);
      s1 = static_cast<double>(w.wa_q);
    }
    for (int e = 0; e < n; ++e) {
      const int c = sc[static_cast<std::size_t>(e)];
      if (claim_hx_cell(c)) continue;
      ortis_write_bc_check_object(bcc_, colour_, c, "HX", flags_, "");
      const double t = frac[static_cast<std::size_t>(e)];
      // With shares of 0.2 and 0.8, a cell halfway gets 0.5 and one at 0.75 gets 0.65. The latter
      // is over one half, so its nodes are exchanged and the weight becomes 0.35. The first node
      // of an entry thus keeps at least half.
      const double wq = std::min(std::max(s0 + (s1 - s0) * t, 0.0), 1.0);
      int n1 = p, n3 = qn;
      double weight = wq;
      if (wq > 0.5) {
        n1 = qn;
        n3 = p;
        weight = 1 - wq;
      }
      add(c, n1, n3, weight, (n1 == n3 && s_.boundary_method_b) ? -1 : 0);
    }
  }
}

// ---- SA, RF and stream layers ----------------------------------------------------------

void Reader::sa_object(const std::string& command, int picks, int stream_mode) {
  auto has = [&](std::string_view w) { return str_contains_nocase(command, w); };
  if (!o_.attributes_read || o_.attributes.empty()) fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
  name_ = attr_text(o_, 0, 32);
  type_ = "SA";
  label_ = "SA boundary with name: " + name_;
  if (picks > 1) fatal("ERROR 2213 - Only one of ALL, PITS, PO and TRIGGER can be used for Read GIS SA.");
  if (has("TRIGGER")) fatal("ERROR 2815 - SA Trigger not currently supported for Quadtree.");
  if (has(" PO")) fatal("ERROR 2815 - SA PO not currently supported for Quadtree.");
  // Looked at in the filling run alone, so the warnings are not posted by both runs. IGNORE wins
  // when both words are present, which gives mode 3.
  if (!sizing_ && has("STREAM")) {
    const bool only = has("ONLY"), ignore = has("IGNORE");
    stream_mode = (only && !ignore) ? 2 : (ignore ? 3 : 1);
    if (only && ignore)
      core::post_message(1, "WARNING 2462 - Only one of ONLY or IGNORE can be used for Read GIS SA STREAM option.",
                         "Unexpected Flag = " + command);
    else if (!only && !ignore)
      core::post_message(1, "WARNING 2462 - Expecting one of \"ONLY\" or \"IGNORE\" after Read GIS SA STREAM option.",
                         "Unexpected Flag = " + command);
  }
  const bool rf = has("RF");
  std::array<real, 4> values{};
  // The four rainfall values are the area, the factor, the initial loss and the continuing loss,
  // in the order process_sa uses them. They follow the name in attributes 2 to 5.
  if (rf)
    for (std::size_t k = 0; k < 4; ++k)
      if (!attr_real(o_, k + 1, values[k])) fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
  const bool all = has("ALL"), pit = has("PIT");
  if (o_.line) {
    core::post_message(1, "ERROR 2835 - Not expecting line for bc type: " + label_, {}, {}, vx(), vy());
    error_ = true;
    return;
  }
  if (o_.point) {
    const int c = point_cell(vx(), vy());
    if (c == 0) {
      nothing_selected("No cell selected by point object: ");
      return;
    }
    ++z_.n_sa;
    if (sizing_) return;
    cells_.assign(1, c);
    process_sa(all, pit, rf, stream_mode, values);
    return;
  }
  const int n = region_cells(false);
  if (n > 0) {
    core::console_line("Region object " + label_ + " selected " + itext(n) + " potential cells.");
    raise_list(n);
    ++z_.n_sa;
    if (sizing_) return;
    if (region_cells(true) != n) gis::gis_internal_error("[ortis_rdbcf, ortis_get_cell_region]");
    process_sa(all, pit, rf, stream_mode, values);
    return;
  }
  const int centre = s_.region_centre_fallback ? point_cell(o_.cx, o_.cy) : 0;
  // Sizing counts the region before it is known whether the centre meets a cell. A centre outside
  // the mesh falls through to the error in the filling run.
  if (s_.region_centre_fallback && (sizing_ || centre > 0)) {
    ++z_.n_sa;
    if (sizing_) return;
    cells_.assign(1, centre);
    process_sa(all, pit, rf, stream_mode, values);
    return;
  }
  core::post_message(1, "ERROR 2836 - No cells selected by region object: " + label_, {}, {}, vx(), vy());
  error_ = true;
}

void Reader::process_sa(bool all, bool pit, bool rf, int stream_mode, const std::array<real, 4>& rf_values) {
  std::string description = context_;
  if (rf) {
    type_ = "RF";
    description = "based on SA region";
  }
  std::vector<int> cells = cells_;
  if (pit) {
    // Without network nodes, pit_pass does not run and the list is empty, so the lookup below
    // would read past its end.
    if (!have_pit_cells_)
      fatal("ERROR 2837 - SA region with pits flag when no pits.", {}, vx(), vy());
    cells.clear();
    for (int c : cells_)
      if (pit_cells_[static_cast<std::size_t>(c - 1)] >= 1) cells.push_back(c);
    if (cells.empty()) {
      // No record is written for a region that holds no pit cell: the run stops after the file.
      core::post_message(1, "ERROR 2212 - No 2D SX pit cells within SA PIT inflow polygon.",
                         "SA PIT polygon Name = " + name_, {},
                         vx(), vy());
      error_ = true;
      return;
    }
  }
  const int n = series_count(type_);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_sa = z_.n_sa;
  ortis_allocate_sa(static_cast<int>(cells.size()), n);
  cell_selection::QtSaInflow& r = q_.sa[static_cast<std::size_t>(ts.cur_sa - 1)];
  r.cells = cells;
  r.name = name_;
  // The source text of this read differs for rainfall, so context_ is changed for the call and
  // restored for the rest of the layer.
  const std::string keep = context_;
  context_ = description;
  read_series(type_, r.series);
  context_ = keep;
  list_points(r.series, "flow", s_.debug_output);
  // PIT takes precedence over ALL, and both over the setting for sharing by depth.
  r.type = pit ? 33 : all ? 32 : s_.sa_proportion_to_depth ? 34 : 31;
  if (rf) {
    std::vector<real>& v = r.series.value;
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] < real(-2.220446049250313e-16))
        core::post_message(1, "WARNING 2243 - Negative rainfall value in SA RF boundary.  Step: " +
                                  itext(static_cast<long long>(i) + 1) + ", Value: " + rtext(v[i]));
    const real area = rf_values[0];
    // Losses come off the depths first. 10 mm in one hour over 1000 m2 then gives 10 * 1000 / 1000
    // / 3600, about 0.0028 m3/s.
    rainfall_histogram_losses(log_, r.series.time, v, s_.rainfall_factor, rf_values[1], rf_values[2], rf_values[3],
                              s_.us_units);
    log_line(log_, "...Multiplying the excess rainfall by the catchment area of " + rtext(area) +
                       (s_.us_units ? " square miles..." : "m2..."));
    // In US units, the area is given in square miles and needs square feet: 0.5 becomes
    // 13,939,200.
    for (real& x : v) x *= s_.us_units ? area * real(2.78784e7) : area;
    if (!s_.rainfall_stepped) fatal("ERROR 2815 - Quadtree currently only supports \"Rainfall Boundaries == Stepped\".");
    depths_to_rates(r.series.time, v, s_.us_units, name_);
    log_line(log_, "SA Rainfall histogram conversion: Time (Col 1), and m3/s (Col 2) after losses and factors is:");
    histogram_rows(log_, r.series.time, v);
  }
  r.stream_mode = stream_mode;
}

// Builds the rainfall record of one polygon. The two factors are read before the geometry is
// looked at, so a record that cannot be read stops the run even for a point, which is otherwise
// ignored.
void Reader::rf_object() {
  real f1 = 0, f2 = 0;
  if (!o_.attributes_read || !attr_real(o_, 1, f1) || !attr_real(o_, 2, f2))
    fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
  name_ = attr_text(o_, 0, 32);
  type_ = "RF";
  label_ = "RF boundary with name: " + name_;
  if (o_.point) return;
  if (o_.line) {
    core::post_message(1, "ERROR 2835 - Not expecting line for bc type: " + label_, {}, {}, vx(), vy());
    error_ = true;
    return;
  }
  const int n = region_cells(false);
  if (n <= 0) {
    nothing_selected("No cells selected by region object: ");
    return;
  }
  core::console_line("Region object " + label_ + " selected " + itext(n) + " potential cells.");
  raise_list(n);
  ++z_.n_rf;
  if (sizing_) return;
  const int points = series_count("RF");
  if (region_cells(true) != n) gis::gis_internal_error("kbc [ortis_rdbcf, ortis_get_cell_region]");
  core::console_line("Processing rainfall polygon with name: " + name_);
  QtBcTableState& ts = qt_bc_table_state();
  ts.cur_rf = z_.n_rf;
  // Both sizes are known before the allocation: n from the counting selection, which the filling
  // one has just confirmed, and the rows from the database.
  ortis_allocate_rf(n, points);
  cell_selection::QtRfBoundary& r = q_.rf[static_cast<std::size_t>(ts.cur_rf - 1)];
  r.kind = 2;
  r.cells = cells_;
  r.name = name_;
  read_series("RF", r.series);
  list_points(r.series, "rf depth", s_.high_log_detail);
  // The factors are multiplied, so one zero removes all the rain. The setting decides whether that
  // is a warning or ends the run.
  if (std::fabs(static_cast<double>(f1)) < 1e-6 || std::fabs(static_cast<double>(f2)) < 1e-6) {
    if (s_.zero_rainfall_warning)
      core::post_message(1, "WARNING 2460 - RF f1 and/or f2 attribute set to zero - no rainfall will be applied.", {}, {},
                         vx(), vy());
    else
      fatal("ERROR 2460 - RF f1 and/or f2 attribute set to zero.",
            "   Use \"ZERO RAINFALL CHECK == WARNING\" to convert error to warning.", vx(), vy());
  }
  rainfall_histogram_losses(log_, r.series.time, r.series.value, s_.rainfall_factor, f1 * f2, 0, 0, s_.us_units);
  if (!s_.rainfall_stepped) fatal("ERROR 2815 - Quadtree currently only supports \"Rainfall Boundaries == Stepped\".");
  depths_to_rates(r.series.time, r.series.value, s_.us_units, name_);
  core::console_line("Finished processing rainfall bc: " + name_);
}

// Writes a stream order onto the cells an object touches. It creates no record; the orders are
// kept in the mesh cells themselves.
void Reader::stream_object() {
  real order = 0;
  if (!o_.attributes_read || !attr_real(o_, 0, order)) fatal("ERROR 2019 - Reading 2D BC data while allocating memory.");
  const int k = static_cast<int>(order);
  label_ = "Stream object with order: " + itext(k);
  // Orders below 1, a blank included, leave the cells as they are.
  if (k < 1) return;
  int n = 0;
  if (o_.point) {
    const int c = point_cell(vx(), vy());
    n = c > 0 ? 1 : 0;
    cells_.assign(static_cast<std::size_t>(n), c);
  } else if (o_.line) {
    n = line_cells(false);
    raise_list(n);
    if (n > 0) line_cells(true);
  } else {
    n = region_cells(false);
    raise_list(n);
    if (n > 0) region_cells(true);
  }
  if (n <= 0) {
    nothing_selected(o_.point ? "No cell selected by point object: "
                              : o_.line ? "No cells selected by line object: " : "No cells selected by region object: ");
    return;
  }
  // A cell met by several objects keeps the order of the one read last.
  for (int c : cells_) q_.cell(c).stream_order = k;
}

}  // namespace

// Scales the depths in v and takes off the losses, in place. The factors cover the full column,
// while the losses start at row two, because a depth belongs to the step that ends at its row.
void rainfall_histogram_losses(int log_unit, std::vector<real>& t, std::vector<real>& v, real global_factor,
                               real object_factor, real initial_loss, real continuing_loss, bool us_units) {
  const std::size_t n = std::min(t.size(), v.size());
  for (std::size_t i = 0; i < n; ++i) v[i] *= global_factor * object_factor;
  log_line(log_unit, "Rainfall histogram after rain gauge factor adjustment is:");
  histogram_rows(log_unit, t, v);
  log_line(log_unit, "...Applying an initial loss of " + rtext(initial_loss) + (us_units ? "inches..." : "mm..."));
  log_line(log_unit,
           "...Applying a continuing loss of " + rtext(continuing_loss) + (us_units ? "inches/h..." : "mm/h..."));
  double r = static_cast<double>(initial_loss);
  // Uses up the initial loss row by row. With a loss of 5 and depths 0, 3, 4, 6, the rows become
  // 0, 0, 2, 6. Negative depths are passed over, as they would otherwise add to the loss still to
  // be taken.
  for (std::size_t i = 1; i < n && r > 0; ++i) {
    if (v[i] < 0) continue;
    if (static_cast<double>(v[i]) < r) {
      r -= static_cast<double>(v[i]);
      v[i] = 0;
    } else {
      v[i] = static_cast<real>(static_cast<double>(v[i]) - r);
      r = 0;
    }
  }
  for (std::size_t i = 1; i < n; ++i) {
    if (v[i] < 0) continue;
    // The continuing loss is per hour, so it is multiplied by the step: 2 mm/h over half an hour
    // takes 1 mm off a depth of 4 and leaves 3. A loss larger than the depth gives zero.
    const double x = static_cast<double>(v[i]) - static_cast<double>(continuing_loss) * static_cast<double>(t[i] - t[i - 1]);
    v[i] = x <= 0 ? real(0) : static_cast<real>(x);
  }
  log_line(log_unit, "...Rainfall histogram conversion after IL and CL is:");
  histogram_rows(log_unit, t, v);
}

// Changes depths per step into rates per second in place. It expects the losses to have been taken
// already, since they are given as depths.
void depths_to_rates(const std::vector<real>& t, std::vector<real>& v, bool us_units, const std::string& name) {
  const std::size_t n = std::min(t.size(), v.size());
  // A step of no length would give an infinite rate.
  for (std::size_t i = 1; i < n; ++i)
    if (!(t[i] > t[i - 1]))
      fatal("ERROR 2054 - Rainfall hyetograph times must increase from row to row.",
            "Row " + std::to_string(i + 1) + " at time " + rtext(t[i]) + " of " + name);
  // The first row has no step before it, so it cannot hold a rate.
  if (n > 0) v[0] = 0;
  // Inches become feet and millimetres become metres. 10 mm over half an hour gives 0.01 / 0.5 /
  // 3600, about 0.0000056 m/s.
  const double unit = us_units ? 12.0 : 1000.0;
  for (std::size_t i = 1; i < n; ++i)
    v[i] = static_cast<real>(static_cast<double>(v[i]) / unit / static_cast<double>(t[i] - t[i - 1]) / 3600.0);
}

// Writes one cell's outline to the check layer with its type, flags and name. The fraction is the
// object's random colour, so the cells of one object look alike.
void ortis_write_bc_check_object(int layer, double fraction, int element, const std::string& type,
                                 const std::string& flags, const std::string& name) {
  if (layer < 1) return;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  const int cells[1] = {element};
  cell_selection::set_cell_outlines(cells, obj);
  gis::GisLayer& l = gis::gis_layer_table()[layer];
  if (l.kind == gis::kKindMapInfo) {
    // Spreads the fraction over the 24-bit colour range and rounds to the nearest whole number:
    // 0.5 gives 8388608.
    const double product = fraction * 16777215.0;
    const auto colour = static_cast<long long>(product >= 0 ? product + 0.5 : product - 0.5);
    l.mif.style1 = "    Pen (2,2," + core::edit_i(colour, 8) + ")";
    l.mif.style2 = "    Brush (2," + core::edit_i(colour, 8) + ")";
  }
  gis::gisWriteObject(layer, obj);
  // Quotes are doubled because the name is placed between quotes in the record text.
  std::string n = core::str_double_quotes(core::trim(name));
  if (n.size() > 1000) n.resize(1000);
  gis::gis_record_text() = "\"" + core::trimmed(type.substr(0, std::min<std::size_t>(2, type.size()))) + "\",\"" +
                           core::trimmed(flags) + "\",\"ORTIS\",\"" + n + "\"";
  gis::gisWriteRecord(layer, obj);
}

// Call it with sizing true first and then with sizing false for the same file. Each call starts a
// new Reader, so the colour sequence and the rainfall settings begin afresh; the counts, the mesh
// and the network carry over.
void ortis_rdbcf(int kbc_unit, int log_unit, bool sizing, QtBcNetwork& net, const QtBcSettings& s) {
  Reader r(kbc_unit, log_unit, sizing, net, s);
  r.run();
}

}  // namespace kivran::quadtree_results
