#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

#include "boundary_database/bc_database.h"
#include "boundary_database/bc_scenario_blocks.h"
#include "boundary_database/plot_details.h"
#include "control_passes/output_selection.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/read_next_object.h"

namespace kivran::boundaries_2d {

namespace gc = kivran::geometry_control;
using core::str_contains_nocase;

BcReaderSettings& bc_reader_settings() {
  static BcReaderSettings s;
  return s;
}

BcReaderContext& bc_reader_context() {
  static BcReaderContext c;
  return c;
}

void BcReaderContext::start_domain(int domain) {
  if (domain == 1) {
    virtual_nodes = 0;
    virtual_xy.clear();
    converted_qt = 0;
  }
  n.fill(0);
  count_stop = 0;
  nbc = bc_id = 0;
  deferred_error = false;
  read_gis_bc_count = object_count = hx_objects = 0;
  gr_area_factor = 1;
  gr_initial_loss = gr_continuing_loss = 0;
  gr_count = 0;
  kind_grid.clear();
  pass_grid.clear();
  owner_grid.clear();
  links = bd::BcReaderContext{};
}

namespace {

constexpr const char* kKindLabel[kKindCount] = {"HT", "HS",           "HQ",       "QTA", "QC", "VT", "VC",
                                                "WT", "ST and/or RF", "SH or SD", "SX",  "HX", "VG", "QT"};
// The types a fixed-field line may have (the sizing pass counts no others).
constexpr std::string_view kRecordTypes = "HS HT HX QC QT SX ST RF VG VC VT WT";

std::string itext(long long v) { return std::to_string(v); }

}  // namespace

std::string bc_counter_header() {
  std::string h(10, ' ');
  for (const char* l :
       {"  BC ID", "    nbc", "    nht", "    nhs", "    nhq", "    nqt", "    nqc", "    nvt", "    nvc",
        "    nwp", "    nst", "    nsh", "    nsx", "    nhx", "   nvgt"})
    h += l;
  return h;
}

std::string bc_read_row(const BcReaderContext& c, const char* label) {
  std::string r = label;
  const auto& n = c.n;
  for (int v : {c.bc_id, c.nbc, n[kHT], n[kHS], n[kHQ], n[kQT], n[kQC], n[kVT], n[kVC], n[kWT], n[kST],
                n[kSH], n[kSX], n[kHX], n[kVG]})
    r += core::pad_left(itext(v), 7);
  return r;
}

namespace {
std::int64_t requested_total(const BcReaderCall& call) {
  const bd::SizingCounts& q = call.request;
  const std::int64_t main = static_cast<std::int64_t>(q.nbc()) - q.nsx - q.nwp;
  return main + static_cast<std::int64_t>(q.nsx) * call.sx_slots_per_boundary + q.nwp;
}
}  // namespace

std::string bc_requested_row(const BcReaderCall& call, const char* label) {
  const bd::SizingCounts& q = call.request;
  std::string r = std::string(label) + std::string(7, ' ');
  const std::int64_t main = static_cast<std::int64_t>(q.nbc()) - q.nsx - q.nwp;
  for (std::int64_t v : {main + q.nsx + q.nwp, std::int64_t{q.nht}, std::int64_t{q.nhs}, std::int64_t{q.nhq},
                         std::int64_t{q.nqt}, std::int64_t{q.nqc}, std::int64_t{q.nvt}, std::int64_t{q.nvc},
                         std::int64_t{q.nwp}, std::int64_t{q.nst}, std::int64_t{q.nsh}, std::int64_t{q.nsx},
                         std::int64_t{q.nhx}, std::int64_t{q.nvgt}})
    r += core::pad_left(itext(v), 7);
  return r;
}

namespace {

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

int kind_code(const std::string& t) {
  if (t == "HT" || t == "HS") return 11;
  if (t == "HQ") return 12;
  if (t == "HX") return 16;
  if (t == "QT" || t == "QC" || t == "VT" || t == "VC") return 21;
  if (t == "ST" || t == "RF" || t == "SH" || t == "SD" || t == "SX") return 31;
  return 0;
}

BcKind slot_kind(const std::string& t) {
  static const std::pair<const char*, BcKind> k[] = {
      {"HT", kHT}, {"HS", kHS}, {"HQ", kHQ}, {"QT", kQT}, {"QC", kQC}, {"VT", kVT}, {"VC", kVC}, {"WT", kWT},
      {"ST", kST}, {"RF", kST}, {"SH", kSH}, {"SD", kSH}, {"SX", kSX}, {"HX", kHX}, {"VG", kVG}};
  for (const auto& [name, kind] : k)
    if (t == name) return kind;
  return kKindCount;
}

int requested(const BcReaderCall& call, BcKind k) {
  const bd::SizingCounts& q = call.request;
  switch (k) {
    case kHT:
      return q.nht;
    case kHS:
      return q.nhs;
    case kHQ:
      return q.nhq;
    case kQT:
      return q.nqt;
    case kQC:
      return q.nqc;
    case kVT:
      return q.nvt;
    case kVC:
      return q.nvc;
    case kWT:
      return q.nwp;
    case kST:
      return q.nst;
    case kSH:
      return q.nsh;
    case kSX:
      return q.nsx * call.sx_slots_per_boundary;  // cell slots reserved per SX boundary
    case kHX:
      return q.nhx;
    case kVG:
      return q.nvgt;
    case kQtHx:
      return q.hxqt_count;
    default:
      return 0;
  }
}

int row_capacity(const BcReaderCall& call, BcKind k) {
  const bd::SizingCounts& q = call.request;
  switch (k) {
    case kHT:
      return q.ht_series_max;
    case kHS:
      return q.hs_series_max;
    case kHQ:
      return q.hq_series_max;
    case kQT:
      return q.qt_series_max;
    case kVT:
      return q.vt_series_max;
    case kWT:
      return q.wt_series_max;
    case kST:
      return q.st_series_max;
    case kSH:
      return q.sh_series_max;
    case kVG:
      return q.vg_series_max;
    case kQtHx:
      return q.hxqt_series_max;
    default:
      return 0;
  }
}

// A factor as the ten-character text the older input carried: the same decimals every
// input form ends up with.
double through_text(double v, bool blank_small, double blank_value) {
  if (blank_small && std::fabs(v) < 1e-4) return blank_value;
  std::string t = core::real_to_text(static_cast<real>(v));
  t = std::string(core::trim(t)).substr(0, 10);
  double out = 0;
  if (!core::parse_real(t, out)) return blank_value;
  return out;
}

class Reader {
 public:
  Reader(BcReaderCall& call) : c_(call), x_(bc_reader_context()), s_(bc_reader_settings()) {}
  void run();

 private:
  BcReaderCall& c_;
  BcReaderContext& x_;
  BcReaderSettings& s_;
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
  BcUnit& unit(int u) { return units()[static_cast<std::size_t>(u - 1)]; }
  // The bed of a network node or a unit; false for none (0, virtual nodes).
  bool node_bed(int node, double& bed) {
    if (node >= 1 && node <= n_net()) {
      bed = nodes()[static_cast<std::size_t>(node - 1)].bed;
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
  std::unordered_map<int, int> hx_at_;  // cell id -> HX slot (1-based)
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
  bool next_line(std::string& raw, std::string& command, std::string& value);
  void start();
  void finish(int depth);
  void command_line(const std::string& command, const std::string& value, bd::ScenarioBlocks& blocks);
  void global_rainfall(const std::string& command, const std::string& value);
  void sa_layer(const std::string& command, const std::string& value);
  void layer_command(const std::string& command, const std::string& value);
  void connection_pass(const std::vector<bd::BcLayer>& layers);
  void connection_check();
  void layer_object(const gis_objects::NextObjectCall& o, const bd::WalkSettings& ws,
                    const std::string& file);
  void fixed_line(const std::string& raw);
  void process(Object& o, const bd::WalkSettings& ws);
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

bool Reader::next_line(std::string& raw, std::string& command, std::string& value) {
  core::UnitFile* f = core::unit_file(unit_);
  for (;;) {
    if (f == nullptr || !f->read_line(raw)) return false;
    std::string line = raw;
    if (!core::clean_control_record(line)) continue;
    // Legacy fixed-field lines have no "==": they are records, never malformed commands.
    const std::string head = core::str_upper(core::trim(raw.substr(0, std::min<std::size_t>(2, raw.size()))));
    if (line.find("==") == std::string::npos &&
        (head.size() == 2 && kRecordTypes.find(head) != std::string_view::npos)) {
      command = line;
      value.clear();
      return true;
    }
    core::split_command(line, value, command);
    return true;
  }
}

void Reader::start() {
  x_.start_domain(c_.domain);
  {
    SaRegionTable& sa = sa_region_store().domain(c_.domain);
    sa.size(c_.request, c_.grid.n_rows + 4, c_.grid.n_cols + 4, sa_layer_settings().one_gauge_per_cell);
    sa.streamlines = c_.streamlines;
  }
  c_.ignored_pits = c_.spare_sx = 0;
  unit_ = c_.unit;
  if (unit_ <= 0) core::open_unit(unit_, "I ", c_.kbc_path, 0);
  folder_ = core::path_folder(c_.kbc_path);
  kbc_name_ = core::file_name_part(c_.kbc_path);
  core::console_line("READING Boundary Conditions:");
  core::console_line(bc_counter_header());
  core::console_line(bc_requested_row(c_));
  if (c_.log_unit > 0) {
    core::write_unit_line(c_.log_unit, "READING Boundary Conditions:");
    core::write_unit_line(c_.log_unit, bc_counter_header());
    core::write_unit_line(c_.log_unit, bc_requested_row(c_));
  }
  if (c_.domain == 1) {
    x_.check_layer = 0;
    if (c_.check_files) {
      gis_objects::write_empty_gis_file("BCC", c_.check_prefix, "_check", "R", c_.gis_ext, c_.log_unit,
                                        x_.check_layer);
      const std::string name = std::string(core::trim(c_.check_prefix)) + "_2d_bc_tables_check.csv";
      core::post_message(0, "Creating " + name);
      core::open_unit(x_.tables_unit, "O ", name, 0);
      core::write_unit_line(x_.tables_unit, "Generated by \"" + c_.control_file + "\"");
    }
  }
  const std::size_t cells = static_cast<std::size_t>(std::max(c_.grid.n_rows, 0)) *
                            static_cast<std::size_t>(std::max(c_.grid.n_cols, 0));
  x_.kind_grid.assign(cells, 0);
  x_.pass_grid.assign(cells, 0);
  x_.owner_grid.assign(cells, 0);
  x_.links.snap_tolerance = c_.snap_tolerance;
  for (const BcNode& n : nodes()) {
    x_.links.net_ids.push_back(n.id);
    x_.links.net_x.push_back(n.x);
    x_.links.net_y.push_back(n.y);
  }
  if (c_.defaults_year >= 2017) {
    const int nx = c_.grid.n_rows + 2 * gc::kDomainPadding, ny = c_.grid.n_cols + 2 * gc::kDomainPadding;
    core::console_line("Allocating additional " + itext(2 * nx * ny / 1000) +
                       " Kb of temporary processing of boundary regions.");
    region_flags_.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0);
    region_work_.assign(region_flags_.size(), 0);
  }
}

void Reader::finish(int depth) {
  if (depth != 0)
    stop("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kbc file.");
  for (const std::string& s :
       {std::string(), bc_requested_row(c_, "    Final:"), bc_counter_header(), std::string()})
    both(s);
  core::close_unit(unit_);
  if (c_.defaults_year >= 2017 && c_.fields.sx_cleared != nullptr) {
    for (const BcSlot& s : slots()[kSX])
      if (s.domain == c_.domain && in_grid(s.i - 2, s.j - 2)) c_.fields.sx_cleared[c_.fields.at(s.i, s.j)] = 0;
  }
  if (!region_flags_.empty()) {
    core::console_line("De-allocating temporary processing of boundary regions.");
    region_flags_.clear();
    region_work_.clear();
  }
  if (c_.domain == c_.n_domains && x_.check_layer > 0) gis::gisCloseLayer(x_.check_layer);
  if (c_.domain == c_.n_domains) {
    // Settle the pit/node codes: linked nodes read "SX" again; the levels of a node that no
    // domain took are moved so that its bed reads 99999.
    for (BcNode& n : nodes()) {
      std::string& code = n.connection;
      if (code.rfind("----", 0) == 0) continue;
      if (code.rfind("><", 0) == 0) {
        code.replace(0, 2, "SX");
      } else if (core::str_upper(code) != "SXXX" && n.kind != 0) {
        const real shift = real(99999) - n.bed;
        n.bed = real(99999);
        for (real& v : n.levels) v += shift;
      }
    }
  }
  if (c_.ignored_pits >= 1)
    core::post_message(1, "WARNING 2039 - Ignored " + itext(c_.ignored_pits) +
                              " pit/node (SX) connections from 1d_nwk nodes for 2D Domain " + c_.domain_name);
  if (x_.deferred_error) {
    core::console_line();
    both("ERRORS were found.  Search .klf file or _messages layer");
    gis::gisExits();
  }
  const std::int64_t want = requested_total(c_) - c_.ignored_pits - c_.spare_sx;
  if (want != x_.nbc) x_.count_stop = 2056;
  if (want != x_.nbc) stop("ERROR 2056 - Requested " + itext(want) + " BCs, Read " + itext(x_.nbc));
}

void Reader::pit_node(BcNode& n, int k) {
  std::string code = n.connection;
  code.resize(4, ' ');
  if (code.rfind("----", 0) == 0) return;
  const std::string type = core::str_upper(code.substr(0, 2)), flags = code.substr(2, 2);
  const bool new_marks = c_.defaults_year >= 2010;
  const bool connected = new_marks ? code.substr(0, 2) == "><" : core::str_upper(code) == "SXXX";
  const bool last = c_.domain == c_.n_domains;
  if (type != "SX" && !connected) {
    if (last)
      core::post_message(1, "WARNING 2124 - No 2D connection specified for pit or node.", {}, {}, n.x, n.y);
    return;
  }
  bool pit = true;
  double offset = c_.pit_offset;
  if (new_marks) {
    pit = n.kind == 1 || n.kind == 2 || n.kind == 11 || n.kind == 21;
    offset = pit && n.kind != 2 ? c_.pit_offset : 0.0;
  } else if (c_.defaults_year >= 2008) {
    pit = (flags.size() > 1 && (flags[1] == 'P' || flags[1] == 'p')) || core::str_upper(flags) == "XX";
    offset = pit ? c_.pit_offset : 0.0;
  }
  const bool pit_rule = str_contains_nocase(flags, "G")   ? true
                        : str_contains_nocase(flags, "S") ? false
                                                          : pit;
  const double px = n.x, py = n.y - offset;
  const bd::SizingGrid& g = c_.grid;
  const double dx = px - g.x0, dy = py - g.y0;
  // Floored like the sizing pass: a point beyond a low edge is outside the domain.
  const auto [i0, j0] = bd::cell_of_local(dx * std::cos(g.angle) + dy * std::sin(g.angle),
                                          dy * std::cos(g.angle) - dx * std::sin(g.angle), g.di, g.dj);
  const int L = c_.sx_slots_per_boundary;
  const bool inside = i0 >= 1 && j0 >= 1 && i0 <= g.n_rows && j0 <= g.n_cols;
  if (!inside || !active(i0, j0)) {
    if (inside) {
      ++c_.ignored_pits;
      c_.spare_sx += L - 1;
    }
    if (last && !connected)
      core::post_message(
          1,
          std::string(inside ? "WARNING 2122" : "WARNING 2123") +
              " - Pit or node does not connect to an active cell within any 2D domain - 2D link ignored.",
          {}, {}, px, py);
    return;
  }
  if (connected) {
    core::post_message(1,
                       "WARNING 2037 - Pit or node already connected to another 2D domain - link to Domain " +
                           c_.domain_name + " ignored.",
                       {}, {}, px, py);
    ++c_.ignored_pits;
    c_.spare_sx += L - 1;
    return;
  }
  n.connection = new_marks ? "><" + flags : "SXXX";
  n.domain_link = c_.domain;
  // How many cells, and which: the node's own, then the best neighbour of those chosen.
  int wanted = 1;
  if (L > 1) {
    wanted = n.spread < 0 ? -n.spread : n.spread + static_cast<int>(static_cast<double>(n.width) / g.dj) + 1;
    if (wanted > L) {
      core::post_message(1, "WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.",
                         "Limit of connected cells = " + itext(L),
                         "Pit Width = " + std::string(core::trim(core::real_to_text(n.width))) +
                             "  Number Cells Wanted = " + itext(wanted),
                         n.x, n.y);
      wanted = L;
    }
    wanted = std::max(wanted, 1);
  }
  c_.spare_sx += L - wanted;
  std::vector<bd::WalkVertex> chosen{{i0, j0, 0, 0}};
  const double z0 = elevation(i0, j0);
  const bool side_only = !pit_rule && c_.sx_node_method_b;
  while (static_cast<int>(chosen.size()) < wanted) {
    int bi = 0, bj = 0;
    double best = 0;
    bool have_preferred = false, have_any = false;
    int fi = 0, fj = 0;
    double fallback = 0;
    for (const bd::WalkVertex& c : chosen) {
      for (int di = -1; di <= 1; ++di) {
        for (int dj = -1; dj <= 1; ++dj) {
          if ((di == 0 && dj == 0) || (side_only && di != 0 && dj != 0)) continue;
          const int ci = c.i + di, cj = c.j + dj;
          if (ci < 1 || cj < 1 || ci > g.n_rows || cj > g.n_cols || !active(ci, cj)) continue;
          if (std::any_of(chosen.begin(), chosen.end(),
                          [&](const bd::WalkVertex& w) { return w.i == ci && w.j == cj; }))
            continue;
          const double z = elevation(ci, cj);
          const bool preferred = pit_rule ? z > z0 : z <= z0;
          if (preferred && (!have_preferred || (pit_rule ? z < best : z > best))) {
            have_preferred = true;
            best = z;
            bi = ci, bj = cj;
          }
          if (!have_any || (pit_rule ? z > fallback : z < fallback)) {
            have_any = true;
            fallback = z;
            fi = ci, fj = cj;
          }
        }
      }
    }
    if (!have_any) {
      double cx = 0, cy = 0;
      cell_centre(i0, j0, cx, cy);
      core::post_message(
          1,
          pit_rule ? "ERROR 2216 - Could not find enough 2D cells to spread 1D pit connection over."
                   : "ERROR 2217 - Could not find enough 2D cells to spread 1D node connection over.",
          std::string(pit_rule ? "Pit Width = " : "Node Width = ") +
              std::string(core::trim(core::real_to_text(n.width))),
          "Number Cells Wanted = " + itext(wanted) +
              "  Number Cells Found = " + itext(static_cast<long long>(chosen.size())),
          cx, cy);
      gis::gisExits();
    }
    chosen.push_back(have_preferred ? bd::WalkVertex{bi, bj, 0, 0} : bd::WalkVertex{fi, fj, 0, 0});
  }
  Object o;
  o.type = o.stored = o.shown_type = "SX";
  o.flags = flags;
  o.name = "1D Pit " + std::string(core::trim(n.id));
  o.automatic = true;
  o.region = true;  // the chosen cells, each applied
  o.vertices = chosen;
  o.x = {px, px};
  o.y = {py, py};
  o.location = "from a 1D pit object";
  sx_auto_ = true;
  sx_node_ = k;
  sx_pit_ = pit;
  sx_adjust_ = n.bed < real(-99998) || str_contains_nocase(flags, "L");
  sx_force_z_ = !pit_rule && !c_.sx_node_method_b;
  x_.links.set_object(o.x, o.y, o.name);
  bd::WalkSettings ws;
  process(o, ws);
  sx_auto_ = sx_force_z_ = false;
}

void Reader::pit_phase() {
  std::vector<BcNode>& list = nodes();
  for (std::size_t k = 0; k < list.size(); ++k) pit_node(list[k], static_cast<int>(k) + 1);
  both("");
  both("Finished processing automatic 1D/2D pit/node (SX) connections for Domain " + c_.domain_name + ".");
  both("Number automatic pit/node connections connected = " + itext(x_.n[kSX]));
  both("Number automatic pit/node connections ignored = " + itext(c_.ignored_pits));
  rows(true);
}

void Reader::run() {
  start();
  if (!nodes().empty()) pit_phase();
  bd::ScenarioBlocks blocks(
      c_.scenarios, c_.events,
      [this](std::string& r, std::string& cm, std::string& v) { return next_line(r, cm, v); }, "[08]",
      "[09]");
  std::string command, value;
  while (next_line(raw_, command, value)) command_line(command, value, blocks);
  finish(blocks.depth());
}

void Reader::command_line(const std::string& cmd, const std::string& value, bd::ScenarioBlocks& blocks) {
  if (blocks.handle(cmd, value)) return;
  if (str_contains_nocase(cmd, "PAUSE")) {
    // The pause happens where the line is met; reading then goes on with the next line, as
    // in the sizing pass, and no later line is taken for a fixed-field boundary.
    core::console_line(std::string(core::trim(raw_)));
    core::pause_simulation();
    return;
  }
  const std::string v = core::str_adjustl_trim(value);
  if (str_contains_nocase(cmd, "BC DATABASE")) {
    s_.database_path = core::path_join(folder_, v);
    both("Setting BC Database to: " + s_.database_path);
  } else if (str_contains_nocase(cmd, "BC EVENT TEXT") || str_contains_nocase(cmd, "BC EVENT NAME")) {
    const bool text = str_contains_nocase(cmd, "BC EVENT TEXT");
    if (c_.event_source_used)
      stop(std::string("ERROR 0035 - Cannot use \"BC Event ") + (text ? "Text" : "Name") +
           "\" if \"BC Event Source\" has been used.");
    (text ? s_.event_text : s_.event_name) = v.substr(0, 100);
    both((text ? "Setting BC Event Text to: " : "Setting BC Event Name to: ") + v.substr(0, 100));
  } else if (core::is_read_gis_command(cmd, "BC")) {
    layer_command(cmd, value);
  } else if (str_contains_nocase(cmd, "MI READ BC")) {
    core::console_line(
        "SORRY - Please change the \"MI READ BC\" command to \"READ MI BC\" in all .kbc files.  Thanks.");
    gis::gisExits();
  } else if (core::is_read_mid_command(cmd, "SA") || core::is_read_mid_command(cmd, "RF") ||
             core::is_read_gis_command(cmd, "SA") || core::is_read_gis_command(cmd, "RF") ||
             core::is_read_gis_command(cmd, "STREAM")) {
    sa_layer(cmd, value);
  } else if (str_contains_nocase(cmd, "GLOBAL RAINFALL")) {
    global_rainfall(cmd, value);
  } else if (str_contains_nocase(cmd, "UNUSED HX AND SX CONNECTION")) {
    if (str_contains_nocase(v, "ERROR")) {
      s_.unused_connection_is_error = true;
      both("Setting testing of Unused (or Unsnapped) HX and SX connections to ERROR level.");
    } else if (str_contains_nocase(v, "WARNING")) {
      s_.unused_connection_is_error = false;
      both("Setting testing of Unused (or Unsnapped) HX and SX connections to WARNING level.");
    } else {
      stop("ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field format.",
           "Incorrect Line = " + std::string(core::trim(raw_)));
    }
  } else if (str_contains_nocase(cmd, "BLANK BC TYPE")) {
    if (str_contains_nocase(v, "NONE")) {
      s_.blank_type.clear();
    } else {
      s_.blank_type = v.substr(0, 2);
      both("Setting blank type in 2d_bc to " + s_.blank_type);
    }
  } else if (str_contains_nocase(cmd, "BLANK HQ SLOPE")) {
    if (str_contains_nocase(v, "NONE")) {
      s_.blank_hq_slope = 0;
    } else if (!core::parse_real(v, s_.blank_hq_slope)) {
      stop("ERROR 2052 - Reading Global Rainfall parameter.",
           "Incorrect Data = " + std::string(core::trim(raw_)));
    } else {
      both("Setting zero HQ slope in 2d_bc to " +
           std::string(core::trim(core::real_to_text(static_cast<real>(s_.blank_hq_slope)))));
    }
  } else {
    fixed_line(raw_);
  }
}

void Reader::global_rainfall(const std::string& cmd, const std::string& value) {
  if (str_contains_nocase(cmd, "BC")) {
    ++x_.gr_count;
    Object o;
    o.type = o.stored = o.shown_type = "RF";
    o.name = core::str_adjustl_trim(value).substr(0, 100);
    o.no_cell = true;
    o.location = "all active 2D cells";
    o.pair_i = o.pair_j = -2;
    o.f = 1;
    bd::WalkSettings ws;
    process(o, ws);
    return;
  }
  double* target = nullptr;
  std::string name;
  if (str_contains_nocase(cmd, "AREA FACTOR")) {
    target = &x_.gr_area_factor;
    name = "Global Rainfall Area Factor";
  } else if (str_contains_nocase(cmd, "INITIAL LOSS")) {
    target = &x_.gr_initial_loss;
    name = "Global Rainfall Initial Loss";
  } else if (str_contains_nocase(cmd, "CONTINUING LOSS")) {
    target = &x_.gr_continuing_loss;
    name = "Global Rainfall Continuing Loss";
  } else {
    stop("ERROR 2015 - Invalid \"Global Rainfall\" option.", std::string(core::trim(raw_)));
  }
  if (!core::parse_real(core::str_adjustl_trim(value), *target))
    stop("ERROR 2052 - Reading Global Rainfall parameter.",
         "Incorrect Data = " + std::string(core::trim(raw_)));
  if (x_.gr_count >= 1) stop("ERROR 2461 - \"" + name + "\" applied after \"Global Rainfall BC\".");
}

void Reader::sa_layer(const std::string& cmd, const std::string& value) {
  SaLayerCall call;
  call.command = cmd;
  call.value = value;
  call.folder = folder_;
  call.log_unit = c_.log_unit;
  call.domain = c_.domain;
  call.offset_i = c_.grid.offset_i;
  call.offset_j = c_.grid.offset_j;
  SaRegionTable& table = sa_region_store().domain(c_.domain);
  bool error = false;
  if (core::is_read_gis_command(cmd, "STREAM")) {
    read_stream_layer(call, table, error);
    if (error) x_.deferred_error = true;
    return;
  }
  if (str_contains_nocase(cmd, "RAINFALL"))
    stop("SORRY - \"Read MI SA Rainfall\" command has changed as of 2005-09-AD - see manual");
  both("Reading: " + core::path_join(folder_, core::str_adjustl_trim(value)));
  const std::vector<SaNewRegion> made = read_sa_rf_layer(call, table, error);
  if (error) x_.deferred_error = true;
  for (const SaNewRegion& r : made) {
    Object o;
    const std::string type(r.rainfall ? "RF" : "ST");
    o.type = type;
    o.stored = type;
    o.shown_type = type;
    o.name = r.name;
    o.no_cell = true;
    o.location = "based on SA region";
    o.pair_i = r.boundary_kind;
    o.pair_j = r.region;
    // No factors of its own: through their text form they give f = 1 and no shifts (a factor
    // of 0 would leave every inflow and rainfall depth at 0).
    o.f = through_text(o.f, true, 1.0);
    o.d = through_text(o.d, false, 0.0);
    o.td = through_text(o.td, false, 0.0);
    o.a = through_text(o.a, false, 0.0);
    o.b = through_text(o.b, false, 0.0);
    bd::WalkSettings ws;
    process(o, ws);
  }
}

void Reader::layer_command(const std::string& cmd, const std::string& value) {
  std::vector<bd::BcLayer> layers = bd::open_bc_layers(value, folder_, c_.log_unit);
  ++x_.read_gis_bc_count;
  bd::WalkSettings ws;
  ws.method = c_.method;
  ws.centre_to_centre = bd::command_centre_to_centre(cmd, c_.method, c_.alignment_cc);
  ws.line_cell_variant = c_.line_cell_variant;
  ws.di = c_.grid.di;
  ws.dj = c_.grid.dj;
  if (ws.centre_to_centre && !c_.oblique_method_1)
    stop(
        "ERROR 2022 - Can only use nearest to line oblique boundary alignment for 2D BC if \"Oblique "
        "Boundary "
        "Method == ON\"");
  connection_pass(layers);
  pending_error_2050_ = 0;
  for (bd::BcLayer& layer : layers) {
    gis_objects::NextObjectCall o;
    o.gis_id = layer.id;
    o.log_unit = c_.log_unit;
    o.kind = "BC";
    o.want_cells = true;
    if (!region_flags_.empty()) {
      o.cell_flags = region_flags_.data();
      o.work_flags = region_work_.data();
    }
    for (;;) {
      if (!region_flags_.empty())
        gis_objects::kdrdmi(o);
      else
        gis_objects::kdrdmi_region(o);
      if (o.error_flag) x_.deferred_error = true;
      if (!o.found) break;
      layer_object(o, ws, core::file_name_part(layer.path));
      if (o.done) break;
    }
  }
  bd::close_bc_layers(layers);
  rows(true);
  if (pending_error_2050_ > 0) x_.deferred_error = true;
  connection_check();
  if (x_.deferred_error) {
    core::console_line();
    both("ERRORS were found.  Search .klf file or _messages layer");
    gis::gisExits();
  }
}

void Reader::connection_pass(const std::vector<bd::BcLayer>& layers) {
  bd::BcReaderContext& L = x_.links;
  L.connections.clear();
  sc_value_.clear();
  const double tol = c_.snap_tolerance;
  auto node_at = [&](double px, double py) {
    for (std::size_t n = 0; n < nodes().size(); ++n)
      if (std::fabs(nodes()[n].x - px) < tol && std::fabs(nodes()[n].y - py) < tol)
        return static_cast<int>(n) + 1;
    return 0;
  };
  auto unit_at = [&](double px, double py) {
    for (std::size_t u = 0; u < units().size(); ++u)
      if (std::fabs(units()[u].x - px) < tol && std::fabs(units()[u].y - py) < tol)
        return n_net() + static_cast<int>(u) + 1;
    return 0;
  };
  for (std::size_t n = 0; n < layers.size(); ++n) {
    both("...Reading coordinates of any 1D connections from Layer " + itext(static_cast<long long>(n) + 1));
    gis_objects::NextObjectCall o;
    o.gis_id = layers[n].id;
    o.log_unit = c_.log_unit;
    o.kind = "BC";
    for (;;) {
      gis_objects::kdrdmi_region(o);
      if (!o.found) break;
      std::string type = core::str_upper(core::trim(o.bc.type));
      if (type.empty()) type = core::str_upper(core::trim(s_.blank_type));
      const bool cn = type == "CN" || type == "EC", sc = type == "SC";
      if ((cn || sc) && o.n_vertices >= 1) {
        const std::size_t last = static_cast<std::size_t>(o.n_vertices - 1);
        bd::BcConnection e;
        e.kind = cn ? 0 : 1;
        int node = node_at(o.x[0], o.y[0]);
        std::size_t far = last;
        if (node == 0) {
          node = node_at(o.x[last], o.y[last]);
          far = 0;
        }
        if (node == 0 && !units().empty()) {
          far = last;
          node = unit_at(o.x[0], o.y[0]);
          if (node == 0) {
            node = unit_at(o.x[last], o.y[last]);
            far = 0;
          }
        }
        double value = 0;
        if (node > 0) {
          e.node = node;
          e.x = o.x[far];
          e.y = o.y[far];
          node_bed(node, value);
          e.f = cn ? static_cast<real>(o.bc.f < 1e-5 ? 1.0 : o.bc.f) : real(1);
        } else if (cn) {
          core::post_message(1, "ERROR 2024 - Could not find a 1D node snapped to CN line.",
                             "CN Name = " + std::string(core::trim(o.bc.name)), {}, o.x[0], o.y[0]);
          x_.deferred_error = true;
          if (o.done) break;
          continue;
        } else {
          // An SC to a cell: its far end in the grid's own axes.
          e.x = o.x[0];
          e.y = o.y[0];
          const bd::SizingGrid& g = c_.grid;
          const double dx = o.x[last] - g.x0, dy = o.y[last] - g.y0;
          e.f = static_cast<real>(dx * std::cos(g.angle) + dy * std::sin(g.angle));
          value = dy * std::cos(g.angle) - dx * std::sin(g.angle);
        }
        if (L.connections.size() >= static_cast<std::size_t>(bd::kMaxConnectionsClassic))
          stop(
              "ERROR 2023 - Exceeded maximum allowable connection (CN and SC) objects in a single 2d_bc "
              "layer.",
              "Maximum allowed = " + itext(bd::kMaxConnectionsClassic));
        L.connections.push_back(e);
        sc_value_.push_back(value);
      }
      if (o.done) break;
    }
    both("Found" + core::pad_left(itext(static_cast<long long>(L.connections.size())), 6) +
         " 1D connections");
    gis::gisGotoBeginningOfData(layers[n].id);
  }
}

void Reader::connection_check() {
  if (x_.deferred_error) return;
  both("Checking all connection objects are used...");
  for (const bd::BcConnection& e : x_.links.connections) {
    if (e.used) continue;
    const char* level = s_.unused_connection_is_error ? "ERROR" : "WARNING";
    core::post_message(
        1, std::string(level) + " 2051 - Connection object unused or not snapped to a 2D HX or 2D SX object.",
        {}, {}, e.x, e.y);
    if (s_.unused_connection_is_error) x_.deferred_error = true;
  }
  both("...Finished.");
}

int Reader::virtual_node(double x, double y, bool reuse) {
  if (reuse) {
    for (std::size_t k = 0; k < x_.virtual_xy.size(); ++k)
      if (std::fabs(x_.virtual_xy[k].first - x) < c_.snap_tolerance &&
          std::fabs(x_.virtual_xy[k].second - y) < c_.snap_tolerance)
        return static_cast<int>(nodes().size() + units().size() + k + 1);
  }
  x_.virtual_xy.emplace_back(x, y);
  ++x_.virtual_nodes;
  return static_cast<int>(nodes().size() + units().size()) + x_.virtual_nodes;
}

void Reader::layer_object(const gis_objects::NextObjectCall& r, const bd::WalkSettings& ws,
                          const std::string& file) {
  ++x_.object_count;
  Object o;
  o.shown_type = std::string(core::trim(r.bc.type));
  o.type = core::str_upper(o.shown_type);
  const double fx = r.x.empty() ? core::kNoLocation : r.x[0], fy = r.y.empty() ? core::kNoLocation : r.y[0];
  if (o.type.empty() && !core::trim(s_.blank_type).empty()) {
    o.shown_type = std::string(core::trim(s_.blank_type));
    o.type = core::str_upper(o.shown_type);
    core::post_message(1, "CHECK 2240 - 2D BC object has no Type specified, using default of " + o.shown_type,
                       {}, {}, fx, fy);
  }
  static constexpr std::string_view kQuiet[] = {"CN", "SC", "CD", "IG", "ZP", "EC"};
  if (std::find(std::begin(kQuiet), std::end(kQuiet), o.type) != std::end(kQuiet)) return;
  o.flags = r.bc.flags;
  o.name = std::string(core::trim(r.bc.name));
  o.f = r.bc.f, o.d = r.bc.d, o.td = r.bc.td, o.a = r.bc.a, o.b = r.bc.b, o.b_read = r.bc.b;
  o.region = r.is_region_out;
  o.point = r.is_point_out;
  o.layer_file = file;
  o.location = "in " + file;
  o.x.assign(r.x.begin(), r.x.begin() + std::max(r.n_vertices, 0));
  o.y.assign(r.y.begin(), r.y.begin() + std::max(r.n_vertices, 0));
  for (int k = 0; k < r.n_cells; ++k) {
    const std::size_t q = static_cast<std::size_t>(k);
    o.vertices.push_back(
        {r.cell_i[q], r.cell_j[q], o.region ? 0.0 : r.local_x[q], o.region ? 0.0 : r.local_y[q]});
  }
  std::uniform_real_distribution<double> u(0.0, 1.0);
  o.colour = static_cast<int>(std::lround(u(rng_) * 16777215.0));
  for (const std::string& line :
       {std::string(), "Processing KIVRAN \"" + o.shown_type + "\" BC with name \"" + o.name + "\"..."})
    both(line);
  if (o.region && (o.type == "QT" || o.type == "HX"))
    stop_located("ERROR 2242 - Region objects not supported for 2D BC object with type " + o.type, fx, fy);
  if (o.type == "HQ" && o.b <= 0 && o.name.empty() && s_.blank_hq_slope > 0) {
    o.b = s_.blank_hq_slope;
    core::post_message(1,
                       "CHECK 2241 - 2D BC HQ object has no name or slope.  Using HQ slope value of " +
                           std::string(core::trim(core::real_to_text(static_cast<real>(o.b)))) +
                           " specified in .kbc",
                       {}, {}, fx, fy);
  }
  if (o.type == "HQ" && o.b <= 0 && o.name.empty())
    stop_located("ERROR 2234 - HQ boundary has zero slope and a blank boundary name.", fx, fy);
  if (o.type.empty()) {
    core::post_message(1, "ERROR 2017 - 2D BC object has no Type specified.", "BC Name = " + o.name, {}, fx,
                       fy);
    x_.deferred_error = true;
    return;
  }
  o.stored = o.type;
  o.converted_qt = o.type == "QT" && !str_contains_nocase(o.flags, "A");
  o.link_2d = o.type == "2D";
  bd::BcReaderContext& L = x_.links;
  L.set_object(o.x, o.y, o.name);
  if (o.converted_qt || o.link_2d) {
    if (o.converted_qt && o.a < 1.0) o.a = 5.0;
    if (o.link_2d && o.a < 1.0) o.a = 2.0;
    o.type = "HX";
    if (o.converted_qt) {
      object_node_ = virtual_node(o.x.empty() ? 0 : o.x[0], o.y.empty() ? 0 : o.y[0], false);
      for (bd::VertexLink& v : L.links) v = {object_node_, object_node_, real(1), real(0)};
    } else {
      for (std::size_t k = 0; k < L.links.size(); ++k) {
        const int node = virtual_node(o.x[k], o.y[k], true);
        L.links[k] = {node, node, real(1), real(0)};
      }
    }
  }
  o.auto_hq =
      o.type == "HQ" && ((!c_.grid_solver && o.b > 0) || (c_.grid_solver && c_.velix_hq_total && o.b > 0) ||
                         (c_.grid_solver && !c_.velix_hq_total));
  const bool hx_line = o.type == "HX" && !o.converted_qt && !o.link_2d;
  if (o.type != "SX" && !hx_line && !o.auto_hq) {
    o.f = through_text(o.f, true, 1.0);
    o.d = through_text(o.d, false, 0.0);
    o.td = through_text(o.td, false, 0.0);
    o.a = through_text(o.a, false, 0.0);
    o.b = through_text(o.b, false, 0.0);
  }
  process(o, ws);
}

void Reader::look_up(Object& o, BcKind k) {
  const int capacity = row_capacity(c_, k);
  bd::BoundaryCall b;
  b.bc_counter = x_.description_counter;
  b.check_unit = x_.tables_unit;
  b.bc_type = o.stored;
  b.node_id = "0";
  b.bc_label = o.location;
  b.bc_name = o.name;
  b.database_file = s_.database_path;
  if (!core::trim(s_.event_text).empty()) {
    b.event_texts.push_back(s_.event_text);
    b.event_values.push_back(s_.event_name);
  }
  b.column_count = o.stored == "HS" ? 4 : o.stored == "WT" ? 3 : 2;
  b.capacity = std::max(capacity, 0);
  b.sub_type = o.flags;
  b.extra_text = std::string(60, ' ');
  b.log_unit = c_.log_unit;
  std::vector<real> col[4];
  for (std::size_t q = 0; q < 4; ++q) {
    col[q].assign(static_cast<std::size_t>(std::max(capacity, 1)), real(0));
    b.column[q] = col[q];
  }
  bd::extract_boundary_from_database(b);
  x_.description_counter = b.bc_counter;
  o.description = b.description;
  o.description_number = b.bc_counter;
  if (b.error_flag) {
    x_.deferred_error = true;
    return;
  }
  const int r = b.value_count;
  if (r < 1 || r > capacity)
    stop("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
  BcTable& t = o.looked_up;
  t.rows = r;
  const auto take = [&](std::size_t q) { return std::vector<real>(col[q].begin(), col[q].begin() + r); };
  t.t = take(0);
  t.v1 = take(1);
  if (b.column_count >= 3) t.v2 = take(2);
  if (b.column_count >= 4) t.v3 = take(3);
  o.has_table = true;
}

bool Reader::method_c_accepts(const Object& o, int i, int j) {
  if (c_.method != bd::CellMethod::kC) return true;
  if (i < 1 || j < 1 || i > c_.grid.n_rows || j > c_.grid.n_cols) return false;
  const std::size_t at = static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(c_.grid.n_cols) +
                         static_cast<std::size_t>(j - 1);
  double x = 0, y = 0;
  cell_centre(i, j, x, y);
  const int kind = kind_code(o.type == "HX" ? "HX" : o.stored);
  if (kind != 0) {
    int& have = x_.kind_grid[at];
    if (have == 0) {
      have = kind;
    } else if (have == 16 && kind == 16 && o.converted_qt && x_.owner_grid[at] != x_.object_count) {
      have = -1;
      core::post_message(1,
                         "ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned another "
                         "boundary or link.",
                         {}, {}, x, y);
      x_.deferred_error = true;
      return false;
    } else if (have != kind) {
      std::string m;
      switch (kind) {
        case 11:
          m = "ERROR 2030 - Trying to apply a HT or HS boundary to a 2D cell already assigned a link or a "
              "HQ, Q or S boundary.";
          break;
        case 12:
          m = "ERROR 2031 - Trying to apply a HQ boundary to a 2D cell already assigned another type of "
              "boundary or link.";
          break;
        case 21:
          m = "ERROR 2035 - Trying to apply a Q boundary to a 2D cell already assigned a link or a H or S "
              "boundary.";
          break;
        case 31:
          m = "ERROR 2036 - Trying to apply a S boundary to a 2D cell already assigned a link or a H or Q "
              "boundary.";
          break;
        default:
          m = o.converted_qt ? "ERROR 2032 - Trying to apply a QT boundary to a 2D cell already assigned "
                               "another boundary or link."
              : o.link_2d    ? "ERROR 2033 - Trying to apply a 2D link to a 2D cell already assigned another "
                               "boundary or link."
                             : "ERROR 2034 - Trying to apply a 1D (2D HX) link to a 2D cell already assigned "
                               "another boundary or link.";
      }
      core::post_message(1, m, {}, {}, x, y);
      x_.deferred_error = true;
      return false;
    }
  }
  // Passes are stored one above the command counter, so lines read before any layer
  // command still apply to an empty cell.
  const int pass = x_.read_gis_bc_count + 1;
  if (x_.pass_grid[at] >= pass) {
    static constexpr std::string_view kAgain[] = {"ST", "RF", "SH", "SD", "SX"};
    const int n_vertices = o.fixed ? 2 : static_cast<int>(o.vertices.size());
    if (n_vertices == 2 && std::find(std::begin(kAgain), std::end(kAgain), o.stored) != std::end(kAgain)) {
      x_.owner_grid[at] = x_.object_count;
      return true;
    }
    if (x_.owner_grid[at] != x_.object_count)
      core::post_message(1, "CHECK 2099 - Ignored repeat application of boundary to 2D cell.",
                         "BC Type = " + o.stored, {}, x, y);
    return false;
  }
  x_.pass_grid[at] = pass;
  x_.owner_grid[at] = x_.object_count;
  return true;
}

void Reader::write_check_cell(const Object& o, int i, int j) {
  const int id = x_.check_layer;
  if (id <= 0) return;
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  const std::string colour = core::pad_left(itext(o.colour), 8);
  layer.mif.style1 = "    Pen (2,2," + colour + ")";
  layer.mif.style2 = "    Brush (2," + colour + ")";
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  gis::GisCoords& xy = gis::gis_coords();
  xy.vertex_count = 5;
  const bd::SizingGrid& g = c_.grid;
  const double corners[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int k = 0; k < 5; ++k) {
    const double u = (j - 1 + corners[k][1]) * g.dj, v = (i - 1 + corners[k][0]) * g.di;
    xy.x[static_cast<std::size_t>(k + 1)] = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
    xy.y[static_cast<std::size_t>(k + 1)] = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
  }
  gis::gisWriteObject(id, obj);
  auto quoted = [](std::string s) {
    for (std::size_t p = s.find('"'); p != std::string::npos; p = s.find('"', p + 2)) s.insert(p, 1, '"');
    return "\"" + s + "\"";
  };
  gis::gis_record_text() = quoted(o.stored) + "," + quoted(std::string(core::trim_right(o.flags))) + "," +
                           quoted(c_.domain_name) + "," + quoted(std::string(core::trim(o.description)));
  gis::gisWriteRecord(id, obj);
}

void Reader::process(Object& o, const bd::WalkSettings& ws) {
  const BcKind k = o.converted_qt ? kQtHx : slot_kind(o.type);
  applied_ = 0;
  first_slot_ = 0;
  qt_slot_made_ = false;
  hx_at_object_start_ = x_.n[kHX];
  const double fx = o.x.empty() ? core::kNoLocation : o.x[0], fy = o.y.empty() ? core::kNoLocation : o.y[0];
  auto counter_text = [&]() {
    ++x_.description_counter;
    o.description_number = x_.description_counter;
    return "BC" + std::string(core::trim(core::int_to_text_zero_padded(x_.description_counter, 6))) + ": " +
           std::string(core::trim(o.stored + std::string(core::trim(o.flags)))) + " BC ";
  };
  if (k != kKindCount) {
    if (o.fixed) {
      o.description = counter_text() + "in fixed field format from File \"" + kbc_name_ + "\" and BC ID \"" +
                      o.name + "\"";
    } else if (o.automatic) {
      o.description = counter_text() + " from a 1D pit object";
    } else if (o.type == "SX" || (o.type == "HX" && !o.converted_qt && !o.link_2d)) {
      o.description = counter_text() + " in \"" + o.layer_file + "\"";
    } else if (o.auto_hq) {
      o.description = counter_text() + o.location + ".  Automatic HQ curve based on a slope of " +
                      std::string(core::trim(core::real_to_text(static_cast<real>(o.b)))) + "m/m.";
    } else if (o.type != "QC" && o.type != "VC" && o.type != "HX") {
      look_up(o, k);
    } else if (o.converted_qt) {
      look_up(o, kQtHx);
    }
  }
  if (c_.set_iwl_auto && o.type == "HT") {
    // The automatic initial water level takes a steady HT boundary's level at the start.
    const bool steady = !o.fixed && std::fabs(o.td) < 1e-4 && std::fabs(o.a) < 1e-4 &&
                        std::fabs(o.b) < 1e-4 && c_.defaults_year >= 2013;
    if (!steady) stop("ERROR 0038 - Could not apply Set IWL == AUTO due to varying 2D HT boundary.");
    if (o.has_table) {
      const BcTable& t = o.looked_up;
      const auto level = [&](std::size_t r) { return o.f * static_cast<double>(t.v1[r]) + o.d; };
      double value = level(0);
      for (std::size_t r = 1; r < t.t.size(); ++r) {
        if (c_.start_time > t.t[r]) {
          value = level(r);
          continue;
        }
        const double t0 = t.t[r - 1], t1 = t.t[r];
        value = c_.start_time <= t0 || t1 <= t0
                    ? level(r - 1)
                    : level(r - 1) + (c_.start_time - t0) / (t1 - t0) * (level(r) - level(r - 1));
        break;
      }
      control_passes::set_auto_iwl(static_cast<real>(value));
    }
  }
  if (o.type == "HX" && !o.converted_qt && !o.link_2d && !o.fixed) {
    ++x_.hx_objects;
    if (str_contains_nocase(o.flags, "S") && str_contains_nocase(o.flags, "V"))
      stop_located("ERROR 2025 - Incompatible Flags set for 2D HX boundary.", fx, fy,
                   "Specified Flags = " + std::string(core::trim(o.flags)));
    bool ok = true;
    bd::hx_line_connections(x_.links, ok);
    if (!ok || x_.links.error) x_.deferred_error = true;
  } else if (o.type == "HX") {
    ++x_.hx_objects;
  }
  if (o.fixed && o.type == "HX") {
    // Connection weights need the vertex count of the line's two ends.
    x_.links.px = {0.0, 0.0};
    x_.links.py = {0.0, 0.0};
  }
  if (o.type == "SX") sx_object(o);
  if (o.type == "SH" || o.type == "SD") sh_object(o);

  if (o.no_cell) {
    apply_cell(o, -1, -1, 0);
    return;
  }
  bd::WalkSettings w = ws;
  w.skip_short_segments = o.type == "HX" && !o.point && !o.fixed && !o.region;
  if (o.fixed) {
    w.method = bd::CellMethod::kA;
    w.centre_to_centre = true;
  }
  const int selected = bd::walk_object_cells(w, o.vertices, o.region, [&](const bd::Cell& cell, int segment) {
    apply_cell(o, cell.first, cell.second, segment);
    return true;
  });
  oblique(o, w);
  if (selected == 0) {
    core::post_message(1, "ERROR 2048 - Boundary object does not select any 2D cells.",
                       c_.method == bd::CellMethod::kC ? "Check line crosses 2D cell cross-hairs." : "", {},
                       fx, fy);
    x_.deferred_error = true;
  }
  if (o.type == "SX") {
    const BcDomainFields& f = c_.fields;
    if (o.region && !o.automatic && str_contains_nocase(o.flags, "Z") && object_node_ > 0 && f.zu && f.zv &&
        f.zh) {
      // The faces and corners the region's cells share go down with them.
      std::vector<int> ci, cj;
      for (const bd::WalkVertex& v : o.vertices) {
        ci.push_back(v.i);
        cj.push_back(v.j);
      }
      bd::SxZptGrids g{f.nx, f.ny, f.zu, f.zv, f.zh};
      bd::SxLoweringSettings ls;
      ls.cell_wet_dry = f.wet_dry;
      ls.side_wet_dry = f.side_wet_dry;
      ls.report_threshold = c_.report_threshold;
      ls.unit_label = c_.unit_label;
      bd::lower_sx_zpts(c_.domain, 0, ci, cj, sx_bed_, g, ls);
    }
    end_sx_object(o);
  }
}

// Where the segments of a level or HX line cross their cells, for the solver's oblique
// boundaries: by cell index on a centre-to-centre walk (with the HX staircase from nint(f)),
// by the line itself on the nearest-to-line walk, and over the cells a segment selected under
// methods B and C.
void Reader::oblique(const Object& o, const bd::WalkSettings& w) {
  if (!c_.oblique_method_1 && !c_.oblique_method_2) return;
  gis_objects::BcLineGrids g = c_.fields.oblique;
  if (g.a == nullptr || g.b == nullptr || g.c == nullptr || g.d == nullptr) return;
  if (o.region || o.point || o.no_cell) return;
  if (o.type != "HT" && o.type != "HS" && o.type != "HQ" && o.type != "HX") return;
  const int m = o.type == "HX" ? static_cast<int>(std::lround(o.f)) : 0;
  std::vector<bd::Cell> cells;
  std::vector<int> li, lj;
  for (std::size_t k = 1; k < o.vertices.size(); ++k) {
    const bd::WalkVertex& a = o.vertices[k - 1];
    const bd::WalkVertex& b = o.vertices[k];
    if (w.skip_short_segments && std::hypot(b.u - a.u, b.v - a.v) < 1e-4) continue;
    int i1 = a.i, j1 = a.j, i2 = b.i, j2 = b.j;
    if (w.centre_to_centre) {
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, true, a.u, a.v, b.u, b.v, false, {}, {});
    } else if (w.method == bd::CellMethod::kA) {
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, false, a.u, a.v, b.u, b.v, false, {}, {});
    } else {
      cells.clear();
      bd::segment_cells(w, a, b, cells);
      li.clear();
      lj.clear();
      for (const bd::Cell& c : cells) {
        li.push_back(c.first);
        lj.push_back(c.second);
      }
      gis_objects::bc_line_cells(g, i1, j1, i2, j2, m, false, a.u, a.v, b.u, b.v, true, li, lj);
    }
  }
}

void Reader::sx_object(Object& o) {
  sx_reached_ = false;
  sx_first_cell_ = true;
  sx_low_ = 99999;
  if (sx_auto_) {
    object_node_ = sx_node_;
    sx_bed_ = nodes()[static_cast<std::size_t>(sx_node_ - 1)].bed;
    return;
  }
  object_node_ = 0;
  if (o.fixed) {
    object_node_ = fixed_node_;
    double bed = 0;
    if (node_bed(object_node_, bed)) sx_bed_ = static_cast<real>(bed);
    return;
  }
  bd::BcReaderContext& L = x_.links;
  int cn_node = 0;
  for (int v = 1; v <= L.nvert() && cn_node == 0; ++v) {
    int k = -1;
    if (bd::find_connection_at_point(L, v, 0, k))
      cn_node = L.connections[static_cast<std::size_t>(k - 1)].node;
  }
  std::vector<int> matched;
  const auto near = [&](double ax, double ay, int v) {
    return std::fabs(ax - L.px[static_cast<std::size_t>(v)]) < c_.snap_tolerance &&
           std::fabs(ay - L.py[static_cast<std::size_t>(v)]) < c_.snap_tolerance;
  };
  for (int v = 0; v < L.nvert(); ++v) {
    int node = 0;
    for (std::size_t n = 0; n < nodes().size() && node == 0; ++n)
      if (near(nodes()[n].x, nodes()[n].y, v)) node = static_cast<int>(n) + 1;
    for (std::size_t u = 0; u < units().size() && node == 0; ++u)
      if (near(units()[u].x, units()[u].y, v)) node = n_net() + static_cast<int>(u) + 1;
    // One node met at several vertices (a point, a line's two ends, a region's closing
    // vertex) is one match: only different nodes are ambiguous.
    if (node > 0 && std::find(matched.begin(), matched.end(), node) == matched.end()) matched.push_back(node);
  }
  const double fx = o.x.empty() ? core::kNoLocation : o.x[0], fy = o.y.empty() ? core::kNoLocation : o.y[0];
  const std::string detail = "SX Name = " + o.name;
  if (matched.size() == 1) {
    object_node_ = matched[0];
    if (cn_node != 0 && cn_node != object_node_) {
      core::post_message(
          1,
          "ERROR 2026 - 1D node snapped to 2D SX object is different to 1D node at end of CN that is "
          "also snapped to the SX object.",
          detail, {}, fx, fy);
      x_.deferred_error = true;
    }
  } else if (matched.size() > 1) {
    core::post_message(1, "ERROR 2027 - Found more than one 1D node snapped to 2D SX object.", detail, {}, fx,
                       fy);
    x_.deferred_error = true;
  } else if (cn_node != 0) {
    object_node_ = cn_node;
  } else {
    core::post_message(1, "ERROR 2028 - Could not find a CN object or 1D node snapped to 2D SX object.",
                       detail, {}, fx, fy);
    x_.deferred_error = true;
  }
  double bed = 0;
  if (node_bed(object_node_, bed)) sx_bed_ = static_cast<real>(bed);
}

void Reader::sx_cell(Object& o, int i, int j) {
  BcDomainFields& f = c_.fields;
  const std::size_t at = f.at(i + 2, j + 2);
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  const bool inside = in_grid(i, j);
  if (inside && f.code != nullptr && f.code[at] < 1) {
    f.code[at] = 1;
    core::post_message(1, "WARNING 2117 - Inactive 2D cell made active by 2D SX link.", {}, {}, cx, cy);
  }
  const bool first = sx_first_cell_;
  sx_first_cell_ = false;
  if (const int u = unit_of(object_node_); u > 0) {
    // A unit of the outside package gives the cells its head: only its head boundaries can.
    BcUnit& un = unit(u);
    un.used = 2;
    if (un.type != 2 && un.type != 65) {
      const std::string level = c_.sx_unit_type_error ? "ERROR" : "WARNING";
      core::post_message(1, level + " 2043 - 2D SX cell has been assigned to a RIVANTA non-HTBDY unit.",
                         "Heads from 2D SX cells can only be assigned to RIVANTA HTBDY units.", {}, cx, cy);
      if (c_.sx_unit_type_error) x_.deferred_error = true;
    }
  }
  if (!inside || f.zc == nullptr || object_node_ <= 0) return;
  real& zc = f.zc[at];
  auto set_zc = [&](double elev) {
    zc = static_cast<real>(-elev);
    if (f.zc_copy != nullptr) f.zc_copy[at] = zc;
  };
  const double wd = f.wet_dry;
  if (sx_auto_ && first && sx_adjust_) {
    BcNode& n = nodes()[static_cast<std::size_t>(object_node_ - 1)];
    const double F = n.bed;
    double shift = F;
    if (str_contains_nocase(o.flags, "L")) {
      const double p = std::max(0.0, F);
      set_zc(-static_cast<double>(zc) - p);
      shift = p;
    }
    const double E = -static_cast<double>(zc) + wd;
    n.bed = static_cast<real>(n.bed - shift + E);
    for (real& v : n.levels) v = static_cast<real>(v - shift + E);
    // A pit's tables are levels too: they keep their place against the moved bed.
    if (sx_pit_ && c_.node_tables != nullptr) {
      std::vector<std::vector<real>>& rows = *c_.node_tables;
      for (const int t : n.tables)
        if (t >= 1 && t <= static_cast<int>(rows.size()))
          for (real& v : rows[static_cast<std::size_t>(t - 1)]) v = static_cast<real>(v - shift + E);
    }
    sx_bed_ = n.bed;
    sx_reached_ = true;
    return;
  }
  const double e = -static_cast<double>(zc), B = sx_bed_;
  if (B >= e + wd) {
    sx_reached_ = true;
    return;
  }
  if (str_contains_nocase(o.flags, "Z") || sx_force_z_) {
    const double r = e + wd - B;
    if (r < c_.sx_zc_limit) {
      set_zc(B - wd);
      sx_reached_ = true;
      const char* level = r < c_.report_threshold ? "CHECK" : "WARNING";
      core::post_message(1,
                         std::string(level) + " 2118 - Lowered SX ZC Zpt by " + core::format_fixed(r, 2) +
                             c_.unit_label + " to 1D node bed level.",
                         {}, {}, cx, cy);
      return;
    }
  }
  if (!sx_reached_) sx_low_ = std::min(sx_low_, e);
}

void Reader::end_sx_object(const Object& o) {
  const BcDomainFields& f = c_.fields;
  if (f.zc == nullptr || object_node_ <= 0 || sx_reached_ || x_.deferred_error || sx_low_ >= 99999) return;
  const double wd = f.wet_dry, B = sx_bed_;
  const std::string level = c_.sx_zc_error ? "ERROR" : "WARNING";
  const auto txt = [](double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); };
  core::post_message(1, level + " 2050 - Lowest ZC elevation at/along SX link is above 1D node bed.",
                     "ZC + Wet/Dry Depth = " + txt(sx_low_ + wd),
                     "1D Node Bed = " + txt(B) + "  Difference = " + txt(sx_low_ + wd - B),
                     o.x.empty() ? core::kNoLocation : o.x[0], o.y.empty() ? core::kNoLocation : o.y[0]);
  if (c_.sx_zc_error) {
    if (sx_auto_ || o.fixed)
      x_.deferred_error = true;
    else
      ++pending_error_2050_;
  }
}

void Reader::sh_object(Object& o) {
  sh_p_ = sh_q_ = -1;
  if (o.fixed) return;
  bd::BcReaderContext& L = x_.links;
  const double fx = o.x.empty() ? core::kNoLocation : o.x[0], fy = o.y.empty() ? core::kNoLocation : o.y[0];
  for (int v = 1; v <= L.nvert(); ++v) {
    int k = -1;
    if (!bd::find_connection_at_point2(L, v, 1, k)) continue;
    const bd::BcConnection& e = L.connections[static_cast<std::size_t>(k - 1)];
    if (e.node > 0) {
      sh_p_ = e.node;
      sh_q_ = -1;
    } else {
      const auto [i, j] = bd::cell_of_local(
          static_cast<double>(e.f), sc_value_[static_cast<std::size_t>(k - 1)], c_.grid.di, c_.grid.dj);
      if (i < 1 || j < 1 || i > c_.grid.n_rows || j > c_.grid.n_cols) {
        core::post_message(1, "ERROR 2029 - 2D SH/SD SC connection must be to a cell in the same 2D domain.",
                           {}, {}, fx, fy);
        x_.deferred_error = true;
      } else {
        sh_p_ = i + 2;
        sh_q_ = j + 2;
      }
    }
    return;
  }
  core::post_message(1, "CHECK 2098 - Could not find a SC connection snapped to SH or SD boundary.",
                     "Water in/out of SH or SD boundary will be created/lost.",
                     "SH or SD Boundary Name = " + o.name, fx, fy);
}

void Reader::apply_cell(Object& o, int i, int j, int segment) {
  const bool with_cell = i >= 0 && j >= 0 && !o.no_cell;
  if (with_cell && !o.automatic && !method_c_accepts(o, i, j)) return;
  BcKind k = slot_kind(o.type);
  if (k == kKindCount) {
    if (applied_ == 0) {
      core::post_message(
          1, "ERROR 2047 - Unrecognisable command or BC type. (Note: Fixed Field input no longer supported.)",
          "Incorrect Line = " + std::string(core::trim(raw_)));
      x_.deferred_error = true;
    }
    ++applied_;
    return;
  }
  if (with_cell && k != kHX) write_check_cell(o, i, j);
  static constexpr BcKind kBoundaryCells[] = {kHT, kHS, kHQ, kQT, kQC, kVT, kVC, kHX};
  if (with_cell && !o.fixed && in_grid(i, j) && c_.fields.code != nullptr &&
      std::find(std::begin(kBoundaryCells), std::end(kBoundaryCells), k) != std::end(kBoundaryCells))
    c_.fields.code[c_.fields.at(i + 2, j + 2)] = 2;  // a boundary cell
  if (k == kHX) {
    if (o.converted_qt && !qt_slot_made_) {
      qt_slot_made_ = true;
      if (++x_.converted_qt > requested(c_, kQtHx)) too_many("ERROR 2041 - Too many QT tables.");
      BcSlot q;
      q.id = i * 10000 + j;
      q.domain = c_.domain;
      q.node1 = object_node_;
      q.flags = o.flags;
      q.table = o.looked_up;
      for (real& v : q.table.v1) v = static_cast<real>(o.f * v + o.d);
      slots()[kQtHx].push_back(std::move(q));
    }
    hx_cell(o, i, j, segment);
    return;
  }
  if (++x_.n[k] > requested(c_, k))
    too_many(std::string("ERROR 2041 - Too many ") + kKindLabel[k] + " tables.");
  ++x_.nbc;
  BcSlot slot;
  slot.id = with_cell ? i * 10000 + j : 0;
  slot.i = with_cell ? i + 2 : o.pair_i;
  slot.j = with_cell ? j + 2 : o.pair_j;
  slot.flags = o.flags;
  slot.object = x_.object_count;
  slot.domain = c_.domain;
  if (k == kSX) {
    slot.node1 = str_contains_nocase(o.flags, "U") ? -object_node_ : object_node_;
    if (!sx_auto_) c_.spare_sx += c_.sx_slots_per_boundary - 1;
    sx_cell(o, i, j);
  } else if (k == kQC || k == kVC) {
    slot.a = static_cast<real>(o.a);
    slot.d = static_cast<real>(o.d);
    if (repeat_slot_ > 0) {
      const BcSlot& was = slots()[k][static_cast<std::size_t>(repeat_slot_ - 1)];
      slot.d = was.d;
      if (!a_given_) slot.a = was.a;
    }
  } else if (k == kWT) {
    // The wind point's table alone; it has no cell of its own in the solvers.
    table_slot(o, k, slot);
  } else {
    if (k == kSH) {
      slot.sd = o.stored == "SD";
      slot.node1 = sh_p_;
      slot.node2 = sh_q_;
    }
    if (k == kHQ) {
      slot.id = o.description_number;
      slot.slope = static_cast<real>(o.b);
      slot.d = static_cast<real>(o.d);
      slot.a = static_cast<real>(o.a);
    }
    table_slot(o, k, slot);
  }
  ++applied_;
  std::vector<BcSlot>& list = slots()[k];
  list.push_back(std::move(slot));
  if (applied_ == 1) first_slot_ = static_cast<int>(list.size());
  if (c_.verbose) both(bc_read_row(x_, "Just Read:"));
}

// The table of one slot: the first cell of an object takes the looked-up table with its
// factors; later cells share it, or copy it with their step along the object.
void Reader::table_slot(Object& o, BcKind k, BcSlot& slot) {
  BcTable& t = slot.table;
  // This cell's number within the object; a repeating line's cells follow the first cell of
  // the boundary they repeat.
  const int m = applied_ + 1 + (repeat_slot_ > 0 ? 1 : 0);
  if (m == 1) {
    if (k == kHQ && o.auto_hq) {
      t.rows = 2;
      t.t = {static_cast<real>(c_.start_time), static_cast<real>(c_.end_time)};
      t.v1 = {real(-9999), real(-9999)};
      return;
    }
    if (!o.has_table) return;
    t = o.looked_up;
    for (std::size_t r = 0; r < t.v1.size(); ++r) {
      if (k == kHS) {
        t.v1[r] = static_cast<real>(o.f * t.v1[r]);
      } else if (k == kWT) {
        t.v1[r] = static_cast<real>(o.f * t.v1[r] + o.d);
        if (r < t.v2.size()) t.v2[r] = static_cast<real>(t.v2[r] + o.a);
      } else {
        t.v1[r] = static_cast<real>(o.f * t.v1[r] + o.d);
      }
    }
    if (k == kSH) {
      const real area = static_cast<real>(c_.grid.di * c_.grid.dj);
      for (real& v : t.v1) v /= area;
    }
    if (k == kST) rain_table(o, t);
    return;
  }
  const std::vector<BcSlot>& list = slots()[k];
  int base = repeat_slot_ > 0 ? repeat_slot_ : first_slot_;
  const auto valid = [&](int q) { return q >= 1 && q <= static_cast<int>(list.size()); };
  // A slot that shares its table points at the one that holds it.
  if (valid(base) && list[static_cast<std::size_t>(base - 1)].table.rows < 0)
    base = -list[static_cast<std::size_t>(base - 1)].table.rows;
  if (!valid(base)) return;
  const BcTable& first = list[static_cast<std::size_t>(base - 1)].table;
  if (first.rows <= 0) return;
  const double step = m - 1;
  const bool h_type = k == kHT || k == kHS || k == kHQ || k == kVG;
  const double td = step * o.td, am = h_type ? step * o.a : o.a, bm = step * o.b;
  const bool still = std::fabs(o.td) < 1e-4 && std::fabs(o.a) < 1e-4 && std::fabs(o.b) < 1e-4;
  if (k == kHQ ? (c_.grid_solver || (still && c_.defaults_year >= 2013))
               : (still && c_.defaults_year >= 2013)) {
    t.rows = -base;
    return;
  }
  t = first;
  if (k == kHQ) return;
  for (std::size_t r = 0; r < t.t.size(); ++r) {
    if (k == kHS) {
      t.v1[r] = static_cast<real>(t.v1[r] + am);
      t.v2[r] = static_cast<real>(t.v2[r] + td);
      t.t[r] = static_cast<real>(t.t[r] + bm);
    } else if (k == kWT) {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>(t.v1[r] + bm);
      if (r < t.v2.size()) t.v2[r] = static_cast<real>(t.v2[r] + o.a);
    } else if (k == kHT || k == kVG) {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>((1.0 + am) * t.v1[r] + bm);
    } else {
      t.t[r] = static_cast<real>(t.t[r] + td);
      t.v1[r] = static_cast<real>(t.v1[r] + bm);
    }
  }
}

// An ST or RF table as the object's factors left it: ST values per cell area; rainfall depths
// into rates. A source-area rainfall region keeps its region number in the slot's second
// index, and its catchment area, gauge factor and losses in the domain's region table.
void Reader::rain_table(const Object& o, BcTable& t) {
  RainfallSettings s = c_.rainfall;
  s.area_factor = static_cast<real>(x_.gr_area_factor);
  s.initial_loss = static_cast<real>(x_.gr_initial_loss);
  s.continuing_loss = static_cast<real>(x_.gr_continuing_loss);
  s.cell_size = static_cast<real>(c_.grid.di);
  s.capacity = row_capacity(c_, kST);
  RainSlotKind kind = RainSlotKind::other_rainfall;
  SaRainfall sa;
  const bool sa_rf_kind = (o.pair_i <= -21 && o.pair_i >= -27) || o.pair_i == -104;
  if (o.stored == "ST") {
    kind = RainSlotKind::st;
  } else if (o.no_cell && o.pair_i == -2) {
    kind = RainSlotKind::global_rainfall;
  } else if (o.no_cell && sa_rf_kind) {
    const SaRegionTable& table = sa_region_store().domain(c_.domain);
    const int region = o.pair_j;
    if (region < 1 || region > table.regions() || static_cast<std::size_t>(region) > table.t.values.size())
      gis::gis_internal_error("[kdrdbcf SA RF region]");
    const std::array<real, 4>& v = table.t.values[static_cast<std::size_t>(region - 1)];
    kind = RainSlotKind::sa_rainfall;
    sa = {v[0], v[1], v[2], v[3]};
  }
  convert_rainfall_table(c_.log_unit, kind, t.t, t.v1, s, sa);
  t.rows = static_cast<int>(t.t.size());
}

// ZC of an HX cell against the 1D bed it takes its level from.
void Reader::hx_levels(const Object& o, BcSlot& s, int i, int j) {
  BcDomainFields& f = c_.fields;
  double b1 = 0, b2 = 0;
  if (!in_grid(i, j) || f.zc == nullptr || !node_bed(s.node1, b1)) return;
  if (!node_bed(s.node2, b2)) b2 = b1;
  const double w = s.weight, bed = (1 - w) * b1 + w * b2;
  const std::size_t at = f.at(i + 2, j + 2);
  real& zc = f.zc[at];
  const double ground = -static_cast<double>(zc), wd = f.wet_dry;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (bed > ground + wd - 0.0001) {
    if (str_contains_nocase(o.flags, "Z")) {
      const double r = bed - (ground + wd - 0.0001);
      zc = static_cast<real>(-(bed - wd + 0.0001));
      if (f.zc_copy != nullptr) f.zc_copy[at] = zc;
      core::post_message(
          1, "CHECK 2109 - Raised HX ZC Zpt by " + core::format_fixed(r, 2) + "m to 1D bed level.", {}, {},
          cx, cy);
    } else {
      const auto txt = [](double v) {
        return std::string(core::trim(core::real_to_text(static_cast<real>(v))));
      };
      const std::string level = c_.hx_zc_check ? "ERROR" : "WARNING";
      core::post_message(1, level + " 2044 - 2D HX cell ZC level is below 1D bed level.",
                         "2D ZC Level = " + txt(ground), "1D Bed Level = " + txt(bed),
                         o.fixed ? core::kNoLocation : cx, o.fixed ? core::kNoLocation : cy);
      if (c_.hx_zc_check) x_.deferred_error = true;
    }
  }
  if (str_contains_nocase(o.flags, "L") && f.zu != nullptr && f.zv != nullptr) {
    // Faces below the cell are raised to it (ZU, ZV hold negated levels too).
    const int ip = i + 2, jp = j + 2;
    for (real* face :
         {&f.zu[f.at(ip, jp)], &f.zu[f.at(ip, jp - 1)], &f.zv[f.at(ip, jp)], &f.zv[f.at(ip - 1, jp)]})
      if (*face > zc) *face = zc;
  }
}

// The form loss of a new HX cell, and its weir factor under the classic scheme.
void Reader::hx_losses(const Object& o, int i, int j) {
  BcDomainFields& f = c_.fields;
  if (!in_grid(i, j)) return;
  const int ip = i + 2, jp = j + 2;
  const real loss = static_cast<real>(o.a) + c_.hx_additional_flc;
  if (f.flc != nullptr) f.flc[f.at(ip, jp)] += loss;
  if (c_.grid_solver) return;
  if (f.flc_u != nullptr) f.flc_u[f.at(ip, jp)] += loss, f.flc_u[f.at(ip, jp - 1)] += loss;
  if (f.flc_v != nullptr) f.flc_v[f.at(ip, jp)] += loss, f.flc_v[f.at(ip - 1, jp)] += loss;
  // The weir factor is the b the object was given, before any HQ slope default.
  if (o.b_read <= 0.001) return;
  if (!c_.weirs_on) stop("ERROR 2082 - Specified HX weir factor but weirs are disabled in .kcf file.");
  const real wf = static_cast<real>(o.b_read);
  if (f.wrf_u != nullptr) f.wrf_u[f.at(ip, jp)] = wf, f.wrf_u[f.at(ip, jp - 1)] = wf;
  if (f.wrf_v != nullptr) f.wrf_v[f.at(ip, jp)] = wf, f.wrf_v[f.at(ip - 1, jp)] = wf;
}

// An HX cell on units of the outside river package sends its flow to the upstream unit of
// the pair, which must be a river unit; a cell between a unit and a network node cannot be
// assigned.
void Reader::hx_units(BcSlot& s, int i, int j) {
  const int u1 = unit_of(s.node1), u2 = unit_of(s.node2);
  if (u1 == 0 && u2 == 0) return;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (u1 > 0) unit(u1).used = std::max(unit(u1).used, 1);
  const auto network = [&](int node) { return node >= 1 && node <= n_net(); };
  if ((u1 > 0 && network(s.node2)) || (u2 > 0 && network(s.node1))) {
    core::post_message(1,
                       "ERROR 2204 - Could not assign ULMA unit node to 2D HX cell.  Check that HX line is not "
                       "also connected to KIVRAN 1D Node.",
                       {}, {}, cx, cy);
    x_.deferred_error = true;
    return;
  }
  int lo = u1 > 0 ? u1 : u2, hi = u2 > 0 ? u2 : u1;
  if (lo > hi) std::swap(lo, hi);
  int chosen = 0;
  if (lo == hi)
    chosen = unit(lo).type == 19 || lo == 1 ? lo : lo - 1;
  else if (hi == lo + 1)
    chosen = lo;
  else
    chosen = unit_of(n_net() + unit(hi).upstream);
  if (chosen == 0) {
    core::post_message(1, "ERROR 2042 - Cannot find upstream ULMA unit node for 2D HX cell.",
                       "Check for missing or unsnapped CN lines.", {}, cx, cy);
    x_.deferred_error = true;
    return;
  }
  s.flow_node = n_net() + chosen;
  if (unit(chosen).type != 19) {
    if (c_.ulma_method_b) s.node1 = s.node2 = s.flow_node;
    core::post_message(1, "ERROR 2043 - Flow from 2D HX cell has been assigned to an ULMA non-RIVER unit.",
                       "Flows from 2D HX cells can only be assigned to ULMA RIVER units.", {}, cx, cy);
    x_.deferred_error = true;
  }
}

void Reader::hx_cell(Object& o, int i, int j, int segment) {
  const int id = i * 10000 + j;
  double cx = 0, cy = 0;
  cell_centre(i, j, cx, cy);
  if (auto it = hx_at_.find(id); it != hx_at_.end()) {
    if (it->second <= std::max(1, hx_at_object_start_))
      core::post_message(1, "CHECK 2108 - 2D HX link applied more than once at cell.", {}, {}, cx, cy);
    ++applied_;
    return;
  }
  // Shares of the cell along its segment (vertices segment-1 and segment).
  bd::BcReaderContext& L = x_.links;
  const int q = std::max(segment, 2), p = q - 1;
  double frac = 0;
  if (!o.fixed && !o.point && q <= static_cast<int>(o.vertices.size())) {
    const bd::WalkVertex& a = o.vertices[static_cast<std::size_t>(p - 1)];
    const bd::WalkVertex& b = o.vertices[static_cast<std::size_t>(q - 1)];
    double S = std::hypot(b.u - a.u, b.v - a.v);
    if (S < 1e-4) S = 1e-4;  // such segments are passed over by the walk
    const double u = (j - 0.5) * c_.grid.dj, v = (i - 0.5) * c_.grid.di;
    const double d1 = std::hypot(u - a.u, v - a.v), d2 = std::hypot(u - b.u, v - b.v);
    frac = c_.line_cell_method_d ? (S * S + d1 * d1 - d2 * d2) / (2 * S * S) : 0.0;
  } else if (o.fixed && o.vertices.size() == 2) {
    // A fixed-field line: the cell's place among the line's n cells, (m - 0.5) / n.
    std::vector<bd::Cell> cells;
    bd::WalkSettings cc;
    cc.centre_to_centre = true;
    bd::segment_cells(cc, o.vertices[0], o.vertices[1], cells);
    const auto at = std::find(cells.begin(), cells.end(), bd::Cell{i, j});
    if (!cells.empty() && at != cells.end())
      frac = (static_cast<double>(at - cells.begin()) + 0.5) / static_cast<double>(cells.size());
  }
  if (++x_.n[kHX] > requested(c_, kHX)) too_many("ERROR 2041 - Too many HX tables.");
  ++x_.nbc;
  BcSlot s;
  s.id = id;
  s.i = i + 2;
  s.j = j + 2;
  s.flags = o.flags;
  s.object = x_.hx_objects;
  s.domain = c_.domain;
  s.link_kind = o.converted_qt ? 1 : o.link_2d ? 2 : 0;
  s.factor = static_cast<real>(std::max(o.a, 1.0));
  s.method = 1;
  if (str_contains_nocase(o.flags, "S") || s.link_kind != 0) s.method = 0;
  if (str_contains_nocase(o.flags, "V") && s.link_kind == 0) s.method = 2;
  if (str_contains_nocase(o.flags, "2") && !o.converted_qt) s.method = 3;
  bd::StretchWeights w;
  if (q <= L.nvert() && bd::connection_weights(L, p, q, w)) {
    int node1 = 0, second = 0;
    real st = 0, en = 0;
    if (w.wa_p + w.wa_q >= real(1)) {
      node1 = w.a, second = w.b, st = w.wb_p, en = w.wb_q;
    } else {
      node1 = w.b, second = w.a, st = w.wa_p, en = w.wa_q;
    }
    double share = static_cast<double>(st) + frac * static_cast<double>(en - st);
    share = std::clamp(share, 0.0, 1.0);
    if (share > 0.5) {
      s.node1 = s.flow_node = second;
      s.node2 = node1;
      s.weight = static_cast<real>(1.0 - share);
    } else {
      s.node1 = s.flow_node = node1;
      s.node2 = second;
      s.weight = static_cast<real>(share);
    }
  } else if (L.error) {
    x_.deferred_error = true;
  }
  hx_losses(o, i, j);
  if (!units().empty()) hx_units(s, i, j);
  if (s.link_kind == 0) hx_levels(o, s, i, j);
  write_check_cell(o, i, j);
  ++applied_;
  slots()[kHX].push_back(std::move(s));
  hx_at_[id] = x_.n[kHX];
  if (c_.verbose) both(bc_read_row(x_, "Just Read:"));
}

namespace {

// A fixed-width integer field: blanks are nothing, an all-blank field is zero.
bool int_at(const std::string& raw, std::size_t first, std::size_t width, int& v) {
  std::string f = first - 1 < raw.size() ? raw.substr(first - 1, width) : std::string();
  std::erase(f, ' ');
  v = 0;
  if (f.empty()) return true;
  if (f[0] == '+') f.erase(0, 1);
  std::int64_t x = 0;
  if (!core::parse_int(f, x) || x < INT32_MIN || x > INT32_MAX) return false;
  v = static_cast<int>(x);
  return true;
}

bool real_at(const std::string& raw, std::size_t first, std::size_t width, double& v) {
  std::string f = first - 1 < raw.size() ? raw.substr(first - 1, width) : std::string();
  std::erase(f, ' ');
  v = 0;
  return f.empty() || core::parse_real(f, v);
}

}  // namespace

void Reader::fixed_line(const std::string& raw) {
  const std::string bad =
      "ERROR 2060 - Unrecognisable .kbc command or problem reading BC data in fixed field format.";
  const std::string line_detail = "Incorrect Line = " + std::string(core::trim(raw));
  Object o;
  o.fixed = true;
  o.type = o.stored = o.shown_type =
      core::str_upper(core::trim(raw.substr(0, std::min<std::size_t>(2, raw.size()))));
  o.flags = raw.size() > 2 ? raw.substr(2, 3) : std::string();
  int id = 0, rows = 0, unused = 0, i1 = 0, j1 = 0, i2 = 0, j2 = 0;
  bool ok = int_at(raw, 6, 4, id) && int_at(raw, 10, 4, rows) && int_at(raw, 14, 3, unused) &&
            int_at(raw, 17, 4, i1) && int_at(raw, 21, 3, j1) && int_at(raw, 24, 4, i2) &&
            int_at(raw, 28, 3, j2);
  int node_a = 0, node_b = 0;
  if (o.type == "SX") {
    int s2 = 0, s3 = 0;
    ok = ok && int_at(raw, 31, 4, node_a) && int_at(raw, 35, 4, s2) && int_at(raw, 39, 2, s3);
  } else if (o.type == "HX") {
    double w1 = 0, w2 = 0;
    ok = ok && int_at(raw, 31, 5, node_a) && real_at(raw, 36, 5, w1) && int_at(raw, 41, 5, node_b) &&
         real_at(raw, 46, 5, w2);
  } else {
    real f = 1, a = 0;
    bool given = false;
    ok = ok && real_at(raw, 41, 10, o.d) && real_at(raw, 51, 10, o.td) && real_at(raw, 71, 10, o.b);
    if (ok) {
      const std::string field_f = raw.size() > 30 ? raw.substr(30, 10) : std::string();
      const std::string field_a = raw.size() > 60 ? raw.substr(60, 10) : std::string();
      bd::read_bc_parameter(x_.links, field_f, f, real(1), given);
      bd::read_bc_parameter(x_.links, field_a, a, real(0), a_given_);
      o.f = f;
      o.a = a;
    }
  }
  if (!ok) stop(bad, line_detail);
  if (o.type.empty()) {
    core::post_message(1, "ERROR 2017 - 2D BC object has no Type specified.",
                       "BC Name = " + core::pad_left(itext(id), 4));
    x_.deferred_error = true;
    return;
  }
  x_.bc_id = id;
  o.name = core::pad_left(itext(id), 4);
  if (o.type.size() != 2 || kRecordTypes.find(o.type) == std::string_view::npos) o.type = o.stored = "??";
  o.location = "in fixed field format";
  // The table follows the line: the times, then the values, eight numbers of ten columns
  // to a line.
  const BcKind k = slot_kind(o.type);
  const bool tabled = k != kKindCount && k != kQC && k != kVC && k != kSX && k != kHX;
  // R: the line repeats the boundary on the reference cell (columns 10-16; its own start
  // cell when blank) and has no table of its own. F: the table comes from the file the next
  // line names.
  const bool links = k == kSX || k == kHX;
  const bool by_ref = !links && k != kKindCount && str_contains_nocase(o.flags, "R");
  const bool from_file = tabled && str_contains_nocase(o.flags, "F");
  if (by_ref && from_file) stop(bad, "Flags R and F cannot be used on one line. " + line_detail);
  repeat_slot_ = 0;
  if (by_ref) {
    const int want = rows > 0 && unused > 0 ? rows * 10000 + unused : i1 * 10000 + j1;
    const std::vector<BcSlot>& list = slots()[k];
    for (std::size_t q = 0; q < list.size() && repeat_slot_ == 0; ++q)
      if (list[q].domain == c_.domain && list[q].i > 0 && (list[q].i - 2) * 10000 + (list[q].j - 2) == want)
        repeat_slot_ = static_cast<int>(q) + 1;
    if (repeat_slot_ == 0) {
      static const std::pair<BcKind, const char*> kMissing[] = {
          {kHT, "ERROR 2040 - Could not find #"},      {kHQ, "ERROR 2040 - Could not find #"},
          {kQT, "ERROR 2040 - Could not find #"},      {kHS, "ERROR 2040 - Could not find HS"},
          {kQC, "ERROR 2040 - Could not find QC"},     {kST, "ERROR 2040 - Could not find ST or RF #"},
          {kSH, "ERROR 2040 - Could not find SH or SD"}, {kVG, "ERROR 2040 - Could not find VG #"},
          {kVT, "ERROR 2040 - Could not find VT #"},   {kVC, "ERROR 2040 - Could not find VC"},
          {kWT, "ERROR 2040 - Could not find WT #"}};
      std::string text;
      for (const auto& [kind, message] : kMissing)
        if (kind == k) text = message;
      stop(text + " " + itext(want) + " for Repeat # " + itext(i1 * 10000 + j1));
    }
  }
  if (tabled && from_file) {
    const int columns = k == kHS ? 3 : k == kWT ? 2 : 1;
    std::string line;
    core::UnitFile* f = core::unit_file(unit_);
    if (f == nullptr || !f->read_line(line)) stop(bad, line_detail);
    // A plot holds one value per time: the older forms with several columns cannot come
    // from one.
    if (columns > 1) stop(bad, "Flag F needs a one-column type. " + line_detail);
    const std::string table_id = line.substr(0, std::min<std::size_t>(20, line.size()));
    const std::string file = line.size() > 20 ? std::string(core::trim(line.substr(20, 60))) : std::string();
    const int capacity = std::max(row_capacity(c_, k), 0);
    std::vector<real> t(static_cast<std::size_t>(std::max(capacity, 1))), v(t.size());
    int count = 0;
    bd::pltdet(core::path_join(folder_, file), table_id, t, v, capacity, count);
    if (count < 1 || count > capacity)
      stop("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
    BcTable& table = o.looked_up;
    table.rows = count;
    table.t.assign(t.begin(), t.begin() + count);
    for (real& x : table.t) x = static_cast<real>(x + o.td);
    table.v1.assign(v.begin(), v.begin() + count);
    o.has_table = true;
  } else if (tabled && !by_ref) {
    if (rows < 1 || rows > row_capacity(c_, k))
      stop("ERROR 2053 - Exceeded Maximum BC table size or table size is less than 1 row.");
    const int columns = k == kHS ? 3 : k == kWT ? 2 : 1;
    std::vector<std::vector<real>> read(static_cast<std::size_t>(columns + 1));
    core::UnitFile* f = core::unit_file(unit_);
    for (auto& column : read) {
      std::string line;
      while (static_cast<int>(column.size()) < rows) {
        if (f == nullptr || !f->read_line(line)) stop(bad, line_detail);
        for (int p = 0; p < 8 && static_cast<int>(column.size()) < rows; ++p) {
          double v = 0;
          if (!real_at(line, static_cast<std::size_t>(p * 10 + 1), 10, v))
            stop(bad, "Incorrect Line = " + line);
          column.push_back(static_cast<real>(v));
        }
      }
    }
    BcTable& t = o.looked_up;
    t.rows = rows;
    t.t = read[0];
    for (real& v : t.t) v = static_cast<real>(v + o.td);
    t.v1 = read[1];
    if (columns >= 2) t.v2 = read[2];
    if (columns >= 3) t.v3 = read[3];
    o.has_table = true;
    if (k == kHS) {
      // The older form's fourth column is the object's d.
      t.t.assign(static_cast<std::size_t>(rows), static_cast<real>(o.d));
      o.d = 0;
    }
  }
  if (i1 < 0 || j1 < 0) {
    o.no_cell = true;
    o.location = "all active 2D cells";
    o.pair_i = o.pair_j = o.type == "RF" ? -2 : o.type == "ST" ? -1 : 0;
  } else {
    o.vertices = {{i1, j1, 0, 0}, {i2, j2, 0, 0}};
  }
  // The 1D nodes of SX and HX lines are given by number: A (SX), or A and B at the line's
  // two ends (HX).
  // Units of the outside river package are numbered after the network's nodes.
  const int n_nodes = static_cast<int>(nodes().size() + units().size());
  if (o.type == "SX" || o.type == "HX") {
    const bool bad_a = node_a < 1 || node_a > n_nodes;
    const bool bad_b = o.type == "HX" && (node_b < 1 || node_b > n_nodes);
    if (bad_a || bad_b) stop(bad, "1D node not found: " + line_detail);
    fixed_node_ = node_a;
    x_.links.set_object({0.0, 0.0}, {0.0, 0.0}, o.name);
    if (o.type == "HX") {
      x_.links.links[0] = {node_a, node_a, real(1), real(0)};
      x_.links.links[1] = {node_b, node_b, real(1), real(0)};
    }
  }
  bd::WalkSettings ws;
  ws.di = c_.grid.di;
  ws.dj = c_.grid.dj;
  process(o, ws);
  repeat_slot_ = 0;
  a_given_ = false;
}

}  // namespace

void kdrdbcf(BcReaderCall& call) { Reader(call).run(); }

}  // namespace kivran::boundaries_2d
