/*
 * Reads the boundary conditions of one 2D domain from its control file. A Reader prepares the
 * shared context, handles the 1D nodes if there are any, runs the layer commands, which call back
 * into it, and then closes up and compares the number read with the number requested. The context
 * outlives each Reader: some of it carries on from domain to domain, and the rest is cleared at
 * the start of each. Domains must therefore be read with number 1 first, and the final settling of
 * nodes and check output waits for the last one.
 */
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"

#include <algorithm>
#include <cmath>

#include "boundaries_2d/bc_reader_detail.h"
#include "boundary_database/bc_command_loop.h"
#include "core/console.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis_objects/empty_templates.h"
#include "kivran/module_reset.h"

namespace kivran::boundaries_2d {

BcReaderSettings& bc_reader_settings() {
  static BcReaderSettings s;
  return s;
}

BcReaderContext& bc_reader_context() {
  static BcReaderContext c;
  return c;
}

// Registers both run-wide objects with the module reset, so that one reset clears settings and
// context together.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  bc_reader_settings().reset();
  bc_reader_context().reset();
});

// The virtual nodes and the converted QT count go back to zero only at domain 1 and so accumulate
// over the domains; everything below that block starts afresh for each.
void BcReaderContext::start_domain(int domain) {
  if (domain == 1) {
    virtual_nodes = 0;
    virtual_xy.clear();
    virtual_node_base = 0;
    converted_qt = 0;
  }
  n.fill(0);
  count_stop = 0;
  nbc = bc_id = 0;
  deferred_error = false;
  read_gis_bc_count = object_count = hx_objects = 0;
  rain = bd::GlobalRainfallParameters{};
  kind_grid.clear();
  pass_grid.clear();
  owner_grid.clear();
  links = bd::BcReaderContext{};
}

namespace reader_detail {

namespace gc = kivran::geometry_control;

// Groups the types by shared code: QT, QC, VT and VC get the same one, as do ST, RF, SH, SD and
// SX. A type not listed, WT and VG among them, gives 0.
int kind_code(const std::string& t) {
  if (t == "HT" || t == "HS") return 11;
  if (t == "HQ") return 12;
  if (t == "HX") return 16;
  if (t == "QT" || t == "QC" || t == "VT" || t == "VC") return 21;
  if (t == "ST" || t == "RF" || t == "SH" || t == "SD" || t == "SX") return 31;
  return 0;
}

// RF shares the slots of ST, and SD those of SH. An unknown type returns kKindCount, which callers
// must not take for a real kind.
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
      // With 10 SX boundaries and 4 slots for each, 40 are requested.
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

// Kinds that fall to the default, such as QC, VC, SX and HX, have no table rows reserved.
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
  // With blank_small set, a value nearer zero than 0.0001 is treated as not given, so a factor
  // left at 0 can become 1.
  if (blank_small && std::fabs(v) < 1e-4) return blank_value;
  std::string t = core::real_to_text(static_cast<real>(v));
  t = std::string(core::trim(t)).substr(0, 10);
  double out = 0;
  if (!core::parse_real(t, out)) return blank_value;
  return out;
}

// Takes SX and WT out of the plain total and adds them back, SX by slots: a total of 100 with 20
// SX, 5 WT and 3 slots per SX gives 75 + 60 + 5 = 140. The casts come before the arithmetic, so
// large models do not overflow an int.
std::int64_t requested_total(const BcReaderCall& call) {
  const bd::SizingCounts& q = call.request;
  const std::int64_t main = static_cast<std::int64_t>(q.nbc()) - q.nsx - q.nwp;
  return main + static_cast<std::int64_t>(q.nsx) * call.sx_slots_per_boundary + q.nwp;
}

void Reader::start() {
  // Has to come first, since it empties the grids, links and counters that the rest of this method
  // fills.
  x_.start_domain(c_.domain);
  {
    SaRegionTable& sa = sa_region_store().domain(c_.domain);
    sa.size(c_.request, c_.grid.n_rows + 4, c_.grid.n_cols + 4, sa_layer_settings().one_gauge_per_cell);
    sa.streamlines = c_.streamlines;
  }
  c_.ignored_pits = c_.spare_sx = 0;
  unit_ = c_.unit;
  // A unit the caller has already opened is read as it stands; finish() closes it in either case.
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
  // The check layer and the tables file are made once, with the first domain, and serve the later
  // ones; the layer is closed after the last.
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
  // Negative dimensions are raised to 0 before the cast, which would otherwise turn them into
  // enormous sizes.
  const std::size_t cells = static_cast<std::size_t>(std::max(c_.grid.n_rows, 0)) *
                            static_cast<std::size_t>(std::max(c_.grid.n_cols, 0));
  x_.kind_grid.assign(cells, 0);
  x_.pass_grid.assign(cells, 0);
  x_.owner_grid.assign(cells, 0);
  x_.links.snap_tolerance = c_.snap_tolerance;
  // The three lists run in parallel, one entry per node at the same index, so they must be filled
  // together.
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

void Reader::finish() {
  for (const std::string& s :
       {std::string(), bc_requested_row(c_, "    Final:"), bc_counter_header(), std::string()})
    both(s);
  core::close_unit(unit_);
  // Clears the flag only under SX slots of this domain that lie inside the grid, since the slot
  // list also holds those of other domains.
  if (c_.defaults_year >= 2017 && c_.fields.sx_cleared != nullptr) {
    for (const BcSlot& s : slots()[kSX])
      if (s.domain == c_.domain && in_grid(s.i - 2, s.j - 2)) c_.fields.sx_cleared[c_.fields.at(s.i, s.j)] = 0;
  }
  if (!region_flags_.empty()) {
    core::console_line("De-allocating temporary processing of boundary regions.");
    region_flags_.clear();
    region_work_.clear();
  }
  // The grids of which object holds a cell serve this domain's reading only.
  for (std::vector<int>* g : {&x_.kind_grid, &x_.pass_grid, &x_.owner_grid}) core::release_storage(*g);
  if (c_.domain == c_.n_domains && x_.check_layer > 0) gis::gisCloseLayer(x_.check_layer);
  // Held back until the last domain, because until then a later one could still link a node.
  if (c_.domain == c_.n_domains) {
    // Settle the pit/node codes: linked nodes read "SX" again; the levels of a node that no
    // domain took are moved so that its bed reads 99999.
    for (BcNode& n : nodes()) {
      std::string& code = n.connection;
      // Codes starting with four dashes are left as they are. One starting with the >< mark has
      // just those two characters replaced, so ><AB becomes SXAB.
      if (code.rfind("----", 0) == 0) continue;
      if (code.rfind("><", 0) == 0) {
        code.replace(0, 2, "SX");
      } else if (core::str_upper(code) != "SXXX" && n.kind != 0) {
        // The levels move by the same amount as the bed, so depths are kept: a bed of 10 with
        // levels 10 and 15 becomes 99999 with levels 99999 and 100004.
        const real shift = real(99999) - n.bed;
        n.bed = real(99999);
        for (real& v : n.levels) v += shift;
      }
    }
  }
  if (c_.ignored_pits >= 1)
    core::post_message(1, "WARNING 2039 - Ignored " + itext(c_.ignored_pits) +
                              " pit/node (SX) connections from 1d_nwk nodes for 2D Domain " + c_.domain_name);
  if (x_.deferred_error) bd::stop_for_deferred_errors(c_.log_unit);
  // Ignored pits and spare SX slots were requested but never read, so they come off first: 140
  // requested, 2 ignored and 8 spare must match 130 read.
  const std::int64_t want = requested_total(c_) - c_.ignored_pits - c_.spare_sx;
  if (want != x_.nbc) x_.count_stop = 2056;
  if (want != x_.nbc) stop("ERROR 2056 - Requested " + itext(want) + " BCs, Read " + itext(x_.nbc));
}

Reader::Reader(BcReaderCall& call, bd::BcCellPicker& picker)
    : c_(call), x_(bc_reader_context()), s_(bc_reader_settings()), picker_(picker) {}

Reader::~Reader() = default;

// Nodes are dealt with before any layer command is read, and finish() must come last because it
// closes the unit and judges the totals.
void Reader::run() {
  start();
  if (!nodes().empty()) pit_phase();
  bd::BcLoopCall loop;
  loop.unit = unit_;
  loop.scenarios = &c_.scenarios;
  loop.events = &c_.events;
  loop.folder = folder_;
  loop.log_unit = c_.log_unit;
  loop.event_source_used = c_.event_source_used;
  loop.settings = &s_;
  loop.rain = &x_.rain;
  // The same flag is passed for both error arguments, so a fault from either source is caught by
  // the one test in finish().
  BcLayerCommands commands(kGridCommandRules, {.folder = folder_, .log_unit = c_.log_unit, .sizing = false},
                           picker_, *this, x_.deferred_error, x_.deferred_error);
  commands.read(loop);
  finish();
}

void Reader::other_line(const std::string& raw) {
  raw_ = raw;
  fixed_line(raw_);
}

// Makes a single RF object that owns no cell and stands for all active cells. The pair of -2 takes
// the place of a cell index, and the factor of 1 leaves the depths unscaled.
void Reader::global_rainfall_object(const std::string& name) {
  Object o;
  o.type = o.stored = o.shown_type = "RF";
  o.name = name;
  o.no_cell = true;
  o.location = "all active 2D cells";
  o.pair_i = o.pair_j = -2;
  o.f = 1;
  bd::WalkSettings ws;
  process(o, ws);
}

// Fills in the domain number and grid offsets that the layer call needs, then returns this
// domain's table, which start() has already sized.
SaRegionTable& Reader::sa_regions(SaLayerCall& call) {
  call.domain = c_.domain;
  call.offset_i = c_.grid.offset_i;
  call.offset_j = c_.grid.offset_j;
  return sa_region_store().domain(c_.domain);
}

void Reader::sa_region_made(const SaNewRegion& r) {
  Object o;
  const std::string type(r.rainfall ? "RF" : "ST");
  o.type = type;
  o.stored = type;
  o.shown_type = type;
  o.name = r.name;
  o.no_cell = true;
  o.location = "based on SA region";
  // With no cell of its own, the object carries the boundary kind and region number in the pair
  // instead.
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

}  // namespace reader_detail

// The picker is built before the Reader and outlives it, as the Reader is a temporary that ends
// with this statement.
void kdrdbcf(BcReaderCall& call) {
  bd::GridCellPicker picker(call.grid);
  reader_detail::Reader(call, picker).run();
}

}  // namespace kivran::boundaries_2d
