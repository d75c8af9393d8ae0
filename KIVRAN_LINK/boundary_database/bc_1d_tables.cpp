// Storing one 1D boundary: type recognition, flags, node marks and the store of each type,
// with the rainfall series of RF boundaries and the boundary data files of RD ones.

#include "boundary_database/bc_1d_tables.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "boundary_database/bc_1d_services.h"
#include "control_passes/output_selection.h"
#include "core/console.h"
#include "core/curve_interp.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"
#include "structure_hydraulics/level_tables.h"

namespace kivran::boundary_database {

namespace {

// Turns one boundary at a time into entries of per-type tables, with store_bc_1d as the
// dispatcher. Level and flow tables go through store_table or the QT branch, which copy the lookup
// columns, adjust the values and let prepare_table derive the curve coefficients. RF blocks are
// read from the input stack into the rainfall series held here, and an R flagged QT boundary
// copies one of them later, so the RF block has to be stored first. RD pushes another file on the
// same stack, and later reads come from it. Counters in `used` hand out 1-based entries and must
// not pass the sizes set by allocate. Faults tied to a node set error_flag and let reading go on,
// while lack of room or unreadable input ends the run.
std::array<RainfallSeries1d, kRainfallSeries1d> g_rainfall;

using core::trimmed;
// Gives exactly n characters: longer text is cut, shorter text is filled with blanks. The type
// code comparison relies on this fixed width.
std::string padded(std::string_view s, std::size_t n) {
  std::string p(s.substr(0, std::min(n, s.size())));
  p.resize(n, ' ');
  return p;
}
std::string right(long long v, std::size_t n) { return core::pad_left(std::to_string(v), n); }

// A numbered message at a node (or without a location when the node is unknown), with up
// to two detail lines.
void node_message(const Bc1dStoreContext& ctx, int node, int n_blank, std::string_view line,
                  std::string_view detail_1 = {}, std::string_view detail_2 = {}) {
  // The location is used just when the node lies inside both coordinate columns, so an unknown
  // node (0 or -1) still gets its message.
  double x = core::kNoLocation, y = core::kNoLocation;
  if (node >= 1 && core::index0(node) < ctx.node_x.size() && core::index0(node) < ctx.node_y.size()) {
    x = core::at1(ctx.node_x, node);
    y = core::at1(ctx.node_y, node);
  }
  // The detail lines sit in a record shared with other messages. They are set before posting and
  // cleared afterwards, or the next message would carry them too.
  core::MessageRecord& rec = core::message_record();
  rec.detail(1) = std::string(detail_1);
  rec.detail(2) = std::string(detail_2);
  core::post_message(n_blank, line, {}, {}, x, y);
  rec.detail(1).clear();
  rec.detail(2).clear();
}

// Does not return, so callers can use the next entry right after their capacity check. The line
// number falls back to 0 when there is no input.
[[noreturn]] void no_room(const Bc1dStoreContext& ctx, const CurrentBc1d& bc) {
  if (core::UnitFile* log = core::unit_file(ctx.log_unit))
    log->write_line(" Insufficient space allowed for B.C.s of type " + padded(bc.code, 2) + "  (Line " +
                    right(ctx.input != nullptr ? ctx.input->line_counter : 0, 4) + ")");
  jolda_abort("Insufficient space allowed for B.C.s");
}

// The failure of a number that cannot be read from the boundary input.
[[noreturn]] void data_read_failure(const Bc1dStoreContext& ctx, std::string_view last_command) {
  if (ctx.input != nullptr && ctx.input->depth() > 1)
    core::post_message(1, "ERROR 1013 - In Read File " + std::string(last_command));
  core::post_message(1, "ERROR 1015 - In BC data whilst reading data.");
  core::gis_exits();
}

// Derives the three coefficient columns of entry k from its first n points. The points must be in
// their final form by then, since a later change to x or y would leave the coefficients out of
// step.
void prepare_table(Bc1dTable& t, int k, bool& spline) {
  const int n = core::at1(t.n_points, k);
  // Scratch space of four values per point, sized by the table's capacity and at least one point,
  // so it is never empty.
  std::vector<real> work(static_cast<std::size_t>(std::max(t.max_points, 1)) * 4, real(0));
  structure_hydraulics::interp_table(t.xs(k).first(static_cast<std::size_t>(n)), t.ys(k).first(static_cast<std::size_t>(n)), t.coefs(k, 1),
     t.coefs(k, 2), t.coefs(k, 3), work, n, spline);
  // Written after the preparation from the same variable that was passed to it, so the stored flag
  // agrees with what the preparation left there.
  core::at1(t.spline, k) = spline ? -1 : 0;
}

// One table entry of HT, HQ or QH: node, flags, points; `adjust` changes the values.
int store_table(Bc1dStoreContext& ctx, CurrentBc1d& bc, Bc1dTable& t, int& used, std::span<const real> col1,
                std::span<const real> col2, bool add_p2) {
  // Tested before the counter moves: `used` equal to the capacity means that no entry is left, and
  // a point count above max_points would run into the next entry's points.
  if (used == t.entries() || bc.point_count > t.max_points) no_room(ctx, bc);
  const int k = ++used;
  bool spline = bc.has('S');
  // The count is also held to the shorter of the two columns, so a lookup that delivered fewer
  // points than announced is not read past its end. A negative count becomes 0.
  const int n = std::clamp(bc.point_count, 0, std::min<int>(static_cast<int>(std::min(col1.size(), col2.size())),
                                                            t.max_points));
  core::at1(t.node, k) = bc.node_index;
  core::at1(t.spline, k) = spline ? -1 : 0;
  core::at1(t.n_points, k) = n;
  core::at1(t.p1, k) = bc.param[0];
  for (int i = 1; i <= n; ++i) {
    core::at1(t.xs(k), i) = core::at1(col1, i);
    real v = core::at1(col2, i);
    // For HT and HQ parameter 2 is an offset, for QH a factor that applies when positive. With 0.5
    // and a value of 10, the first gives 10.5 and the second 5; a factor of 0 leaves the value
    // alone.
    if (add_p2) v += bc.param[1];
    else if (bc.param[1] > 0) v *= bc.param[1];
    core::at1(t.ys(k), i) = v;
  }
  prepare_table(t, k, spline);
  return k;
}

// Zero marks a free slot, so stored values must not be 0. Entry numbers start at 1 and the primary
// node's are negated, which keeps to this. Returns 0 when the node is full.
int first_free_slot(Bc1dTables& t, int node) {
  for (int s = 1; s <= t.slots_per_node; ++s)
    if (t.slot(node, s) == 0) return s;
  return 0;
}

// Links a node to a QT entry: -k for the primary node of a region, +k for its other nodes. A node
// outside the tables gets no slot and ends in the same error as a full one. Flags are cut or
// filled to four characters.
void take_slot(Bc1dStoreContext& ctx, const CurrentBc1d& bc, int node, int value, const std::string& flags) {
  Bc1dTables& t = *ctx.tables;
  const int s = node >= 1 && core::index0(node) < t.node_kind.size() ? first_free_slot(t, node) : 0;
  if (s == 0) {
    node_message(ctx, node, 1,
                 "ERROR 1011 - Exceeded limit of QT Region boundaries that can be applied to a single 1D Node.",
                 "Primary Node = " + trimmed(bc.node_id), "Limit per Node = " + std::to_string(t.slots_per_node));
    ctx.error_flag = true;
    return;
  }
  t.slot(node, s) = value;
  t.slot_flags(node, s) = padded(flags, 4);
}

// Reads `n` values from the input, eight fields of ten columns per line.
void read_block(Bc1dStoreContext& ctx, const CurrentBc1d& bc, int n, std::span<real> out) {
  // The values start on a new line and fill it eight at a time, so 10 values take two lines, 8 and
  // then 2. With n = 0 no line is consumed.
  std::string line;
  for (int i = 0; i < n;) {
    if (ctx.input == nullptr || !ctx.input->next_line(line)) data_read_failure(ctx, bc.name);
    ++ctx.input->line_counter;
    for (int f = 0; f < 8 && i < n; ++f, ++i) {
      const std::size_t from = static_cast<std::size_t>(f) * 10;
      // A blank field, or one beyond the end of a short line, counts as 0. Text that is not a
      // number ends the run.
      const std::string field = from < line.size() ? core::str_remove_blanks(line.substr(from, 10)) : "";
      double v = 0;
      if (!field.empty() && !core::parse_real(field, v)) data_read_failure(ctx, bc.name);
      out[static_cast<std::size_t>(i)] = static_cast<real>(v);
    }
  }
}

void store_rainfall(Bc1dStoreContext& ctx, CurrentBc1d& bc) {
  const int n = bc.point_count;
  // The series must fit the fixed rainfall arrays and also a QT entry, because R flagged QT
  // boundaries copy it whole.
  if (n > ctx.tables->qt.max_points || n > kRainfallPoints1d) no_room(ctx, bc);
  std::int32_t number = 0;
  // For RF the node ID field carries the number of the series, not a node.
  if (!core::text_to_int(bc.node_id, number)) {
    core::post_message(1, "ERROR 1014 - Reading Rainfall ID Number - Must be an integer from 1 to 10");
    core::pause_simulation();
    data_read_failure(ctx, bc.name);
  }
  if (number < 1 || number > kRainfallSeries1d) jolda_abort("Rainfall # must be between 1 and 10 inclusive");
  RainfallSeries1d& r = core::at1(g_rainfall, number);
  const int m = std::max(n, 0);
  // The order of the blocks is that of the input: times, values, then losses if flag C is given.
  // Each block begins on its own line.
  read_block(ctx, bc, m, r.time);
  read_block(ctx, bc, m, r.value);
  if (bc.has('C')) {
    read_block(ctx, bc, m, r.loss);
    // The -1 tells the loss step that the losses come from the column just read. Being non-zero,
    // it also makes the condition below call that step when no initial loss is given.
    bc.param[3] = -1;
  }
  r.count = m;
  const auto pts = static_cast<std::size_t>(m);
  // This factor acts on the depths before losses are taken off, unlike parameter 2, which scales
  // what is left after them.
  if (bc.param[4] > 0)
    for (std::size_t i = 0; i < pts; ++i) r.value[i] *= bc.param[4];
  if (bc.param[2] > 0 || bc.param[3] != 0) {
    auto* fn = core::need(bc_1d_services().check_rainfall_start, "Rainfall losses of 1D tables are");
    fn(bc.param[2], bc.param[3], m, std::span<real>(r.value).first(pts), std::span<real>(r.time).first(pts),
       std::span<real>(r.loss).first(pts));
  }
  // A positive factor here replaces the conversion to rates: the values are scaled and kept as
  // they are.
  if (bc.param[1] > 0) {
    for (std::size_t i = 0; i < pts; ++i) r.value[i] *= bc.param[1];
    return;
  }
  // Depths per interval become rates.
  if (pts == 0) return;
  // The first point has no interval before it, so it cannot yield a rate and is set to 0.
  r.value[0] = 0;
  for (std::size_t i = 1; i < pts; ++i) {
    const real dt = r.time[i] - r.time[i - 1];
    // Written as a negated test so that equal times, falling times and a NaN are all refused
    // before the division.
    if (!(dt > 0)) jolda_abort("Negative time, bcin");
    // A depth of 7.2 over a time step of 0.5 becomes 7.2 / 0.5 / 3.6 = 4.
    r.value[i] = r.value[i] / dt / real(3.6);
  }
}

// Takes the file name from the next input line, puts that file on top of the stack and moves to
// its first boundary line. The file stays on the stack when this returns, so the reader continues
// inside it.
void switch_to_data_file(Bc1dStoreContext& ctx) {
  std::string line;
  if (ctx.input == nullptr || !ctx.input->next_line(line)) {
    core::post_message(1, "ERROR 1013 - Reading RD filename .. ", "Line" + right(ctx.input ? ctx.input->line_counter : 0, 5));
    core::gis_exits();
  }
  ++ctx.input->line_counter;
  const std::string name = trimmed(line.substr(0, std::min<std::size_t>(80, line.size())));
  if (ctx.input->depth() >= kMaxBcInputDepth)
    jolda_abort("ERROR - Exceeded the limit of " + std::to_string(kMaxBcInputDepth) + " nested boundary input files.");
  // Relative names resolve against the folder of the file that names them, so this must be taken
  // before the new file is pushed.
  const std::string folder = core::path_folder(ctx.input->files.back().path);
  const std::string path = core::is_absolute_model_path(name) ? name : core::path_join(folder, name);
  if (!core::find_input_path(path)) {
    core::post_message(1, "ERROR 1012 - RD file doesn't exist: " + name);
    core::gis_exits();
  }
  ctx.input->files.push_back(Bc1dInput::load(path));
  core::console_line("Reading JOLDA BC from file " + padded(name, 50));
  // Lines ahead of the first boundary are skipped as heading text. A line counts as a boundary
  // when its first two columns hold a type code in either case, so a heading that starts with such
  // letters would stop the search.
  while (ctx.input->next_line(line)) {
    ++ctx.input->line_counter;
    if (bc_1d_type_of(line.substr(0, std::min<std::size_t>(2, line.size()))) != 0) {
      // The line found is handed back, with its count, so that the reader gets it as the next
      // line. A file without a boundary line ends the run below.
      ctx.input->step_back();
      --ctx.input->line_counter;
      return;
    }
  }
  core::post_message(1, "ERROR 1013 - Reading RD filename .. " + name, "Line" + right(ctx.input->line_counter, 5));
  core::gis_exits();
}

}  // namespace

// Refills all columns with zeros, so earlier contents are lost and spans taken from xs, ys or
// coefs before the call must not be used again. Negative sizes count as 0.
void Bc1dTable::size(int entries, int points) {
  max_points = std::max(points, 0);
  const auto e = static_cast<std::size_t>(std::max(entries, 0));
  const auto p = static_cast<std::size_t>(max_points);
  node.assign(e, 0);
  p1.assign(e, real(0));
  spline.assign(e, 0);
  n_points.assign(e, 0);
  x.assign(e * p, real(0));
  y.assign(e * p, real(0));
  coef.assign(e * p * 3, real(0));
}

void Bc1dTables::allocate(const Bc1dCounts& c, int n_nodes, int slots, int n_qt_names) {
  hs_node.assign(static_cast<std::size_t>(c.hs), 0);
  hs_p1.assign(static_cast<std::size_t>(c.hs), real(0));
  hs_coef.assign(static_cast<std::size_t>(c.hs), {});
  ht.size(c.ht, c.max_ht);
  hq.size(c.hq, c.max_hq);
  qt.size(c.qt, c.max_qt);
  qh.size(c.qh, c.max_qh);
  qs_node.assign(static_cast<std::size_t>(c.qs), 0);
  qs_p1.assign(static_cast<std::size_t>(c.qs), real(0));
  qs_p2.assign(static_cast<std::size_t>(c.qs), real(0));
  qx_node.assign(static_cast<std::size_t>(c.qx), 0);
  hx_node.assign(static_cast<std::size_t>(c.hx), 0);
  node_kind.assign(static_cast<std::size_t>(std::max(n_nodes, 0)), 0);
  slots_per_node = std::max(slots, 0);
  // The slot list depends on node_kind and slots_per_node, which must be set first: 100 nodes with
  // 3 slots each give 300 entries.
  qt_slots.assign(node_kind.size() * static_cast<std::size_t>(slots_per_node), 0);
  qt_slot_flags.assign(qt_slots.size(), std::string(4, ' '));
  qt_names.assign(static_cast<std::size_t>(std::max(n_qt_names, 0)), std::string());
  used = Bc1dCounts{};
}

// Reports capacities taken from the list sizes, not how many entries are filled; those are in
// `used`.
Bc1dCounts Bc1dTables::allocated() const {
  Bc1dCounts c;
  c.hs = static_cast<int>(hs_node.size());
  c.ht = ht.entries();
  c.hq = hq.entries();
  c.qs = static_cast<int>(qs_node.size());
  c.qt = qt.entries();
  c.qh = qh.entries();
  c.qx = static_cast<int>(qx_node.size());
  c.hx = static_cast<int>(hx_node.size());
  c.max_ht = ht.max_points;
  c.max_hq = hq.max_points;
  c.max_qt = qt.max_points;
  c.max_qh = qh.max_points;
  return c;
}

// Sizes stay as they are. Table contents and the marks in node_kind are not cleared either; with
// the counters at 0, new entries overwrite the old ones from the start.
void Bc1dTables::start_reading() {
  used = Bc1dCounts{};
  std::fill(qt_slots.begin(), qt_slots.end(), 0);
  std::fill(qt_slot_flags.begin(), qt_slot_flags.end(), std::string(4, ' '));
  std::fill(qt_names.begin(), qt_names.end(), std::string());
}

std::array<RainfallSeries1d, kRainfallSeries1d>& rainfall_series_1d() { return g_rainfall; }

namespace {
Bc1dTables g_network_bcs;
}  // namespace
// Registers the hook during static initialisation. The hook assigns empty values to the same
// objects, so references from the accessors stay valid, but the tables need allocate again before
// use.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_rainfall = {};
  g_network_bcs = {};
});

// The match is exact, so flags must be upper case to be seen.
bool CurrentBc1d::has(char f) const { return std::find(flags.begin(), flags.end(), f) != flags.end(); }

// Looks at the top file alone. At its end it returns false without popping, so going back to the
// file below is up to the caller.
bool Bc1dInput::next_line(std::string& line) {
  if (files.empty()) return false;
  Bc1dInputFile& f = files.back();
  if (f.next >= f.lines.size()) return false;
  line = f.lines[f.next++];
  return true;
}

// Undoes one next_line on the top file, and does nothing at its first line. line_counter is not
// touched, so the caller has to lower it.
void Bc1dInput::step_back() {
  if (!files.empty() && files.back().next > 0) --files.back().next;
}

// The unit is closed again once the lines are in memory, so nested files do not keep units open.
Bc1dInputFile Bc1dInput::load(const std::string& path) {
  Bc1dInputFile f;
  f.path = path;
  int unit = 0;
  core::open_unit(unit, "I ", path, 80);
  std::string line;
  while (core::UnitFile* u = core::unit_file(unit)) {
    if (!u->read_line(line)) break;
    f.lines.push_back(line);
  }
  core::close_unit(unit);
  return f;
}

int bc_1d_type_of(std::string_view code) {
  const std::string upper = core::str_upper(code);
  // Stops at 10 to leave out the spline flag, the eleventh code. "qt" gives 6, a longer code is
  // compared by its first two characters, and a single letter matches none.
  for (int t = 1; t <= 10; ++t)
    if (padded(upper, 2) == core::at1(kBc1dTypeCodes, t)) return t;
  return 0;
}

void mark_bc_node(Bc1dStoreContext& ctx, const CurrentBc1d& bc) {
  Bc1dTables& t = *ctx.tables;
  // A node outside the tables, such as the index of a node that was not found, is passed over
  // without a message.
  if (bc.node_index < 1 || core::index0(bc.node_index) >= t.node_kind.size() || bc.code.empty()) return;
  std::int32_t& kind = core::at1(t.node_kind, bc.node_index);
  const char c = core::to_upper_ascii(bc.code[0]);
  if (c != 'H' && c != 'Q') return;
  const std::int32_t want = c == 'H' ? 1 : 2;
  // With the kinds 1 and 2, 3 - want is the other one. A second boundary of the same kind is
  // accepted; on a conflict the first mark stays. The first letter decides, so HQ counts as water
  // level and QH as flow.
  if (kind == 3 - want) {
    node_message(ctx, bc.node_index, 1,
                 "ERROR 1009 - Incompatible H & Q boundaries specified for node " + trimmed(bc.node_id));
    ctx.error_flag = true;
    return;
  }
  kind = want;
}

// Changes `bc` as it goes: the code becomes upper case, F flags are blanked, and an RF block may
// set a parameter. Callers that reuse the record for the next node of a region pass on these
// changes.
void store_bc_1d(Bc1dStoreContext& ctx, CurrentBc1d& bc, int position, int region_count,
                 const std::string& region_flags, std::span<const real> col1, std::span<const real> col2) {
  Bc1dTables& t = *ctx.tables;
  bc.code = core::str_upper(bc.code);
  const int type = bc_1d_type_of(bc.code);
  if (type == 0) {
    node_message(ctx, bc.node_index, 1,
                 "ERROR 1010 - Unrecognised JOLDA BC type " + padded(bc.code, 2) + " for Node " + trimmed(bc.node_id));
    ctx.error_flag = true;
    return;
  }
  // A region is counted once, at its primary node. RF and RD are not boundaries in this count and
  // leave it unchanged.
  if (type <= 8 && position == 1) --ctx.unread;
  for (char& f : bc.flags)
    if (f == 'F' || f == 'f') f = ' ';

  switch (type) {
    case kBcHS: {
      if (t.used.hs == static_cast<int>(t.hs_node.size())) no_room(ctx, bc);
      const int k = ++t.used.hs;
      core::at1(t.hs_node, k) = bc.node_index;
      core::at1(t.hs_p1, k) = bc.param[0];
      std::array<real, 6>& a = core::at1(t.hs_coef, k);
      // The six coefficients come from the first lookup column; those not supplied are 0.
      for (std::size_t i = 0; i < 6; ++i) a[i] = i < col1.size() && static_cast<int>(i) < bc.point_count ? col1[i] : real(0);
      if (ctx.auto_iwl) {
        // The coefficients hold periods (hours) and a lead (degrees), which the 1D set-up
        // turns into angular frequencies and a phase; the starting level must do the same.
        const double t0 = ctx.start_hours * 3600.0;
        // This is 2 pi / (period x 3600) in radians per second. A 12 hour period gives about
        // 0.0001454, so a start at 3 hours (10800 s) gives an angle of 1.571 and the full
        // amplitude a[1]. A period of 0 would divide by zero, so its frequency is set to 0
        // instead.
        const double w1 = a[2] != 0 ? 3.1416 / static_cast<double>(a[2]) / 1800.0 : 0.0;
        const double w2 = a[4] != 0 ? 3.1416 / static_cast<double>(a[4]) / 1800.0 : 0.0;
        const double lead = static_cast<double>(a[5]) / 57.3;
        const double level = static_cast<double>(a[0]) + static_cast<double>(a[1]) * std::sin(w1 * t0) +
                             static_cast<double>(a[3]) * std::sin(w2 * t0 + lead);
        control_passes::set_auto_iwl(static_cast<real>(level));
      }
      return;
    }
    case kBcHT: {
      // The starting level below is read from the stored entry, not from the lookup columns, so it
      // includes the offset of parameter 2.
      const int k = store_table(ctx, bc, t.ht, t.used.ht, col1, col2, true);
      if (ctx.auto_iwl) {
        // The table's prepared columns hold, per segment, the slope at its first point and the
        // two higher coefficients of the cubic: the curve look-up's b, c and d.
        int hint = 1;
        const auto n = static_cast<std::size_t>(core::at1(t.ht.n_points, k));
        real level = 0;
        std::int32_t past_end = 0;
        core::interp_curve<real>(static_cast<real>(ctx.start_hours), hint,
                                 core::CurveView<real>{t.ht.xs(k).first(n), t.ht.ys(k).first(n), t.ht.coefs(k, 1),
                                                       t.ht.coefs(k, 2), t.ht.coefs(k, 3),
                                                       static_cast<std::int32_t>(n)},
                                 level, past_end, core::at1(t.ht.spline, k) != 0, false);
        control_passes::set_auto_iwl(level);
      }
      return;
    }
    case kBcHQ: store_table(ctx, bc, t.hq, t.used.hq, col1, col2, true); return;
    case kBcQH: store_table(ctx, bc, t.qh, t.used.qh, col1, col2, false); return;
    case kBcHX:
    case kBcQX: {
      if (ctx.auto_connection_sizing) {
        core::console_line("NOTE - No need to specify HX & QX boundary points in JOLDA if using automatic array sizing");
        // Takes back the subtraction made above for a primary node, as this boundary is not
        // stored.
        ++ctx.unread;
        return;
      }
      std::vector<std::int32_t>& list = type == kBcHX ? t.hx_node : t.qx_node;
      int& used = type == kBcHX ? t.used.hx : t.used.qx;
      if (used == static_cast<int>(list.size())) no_room(ctx, bc);
      core::at1(list, ++used) = bc.node_index;
      return;
    }
    case kBcQS: {
      if (t.used.qs == static_cast<int>(t.qs_node.size())) no_room(ctx, bc);
      const int k = ++t.used.qs;
      core::at1(t.qs_node, k) = bc.node_index;
      core::at1(t.qs_p1, k) = bc.param[0];
      core::at1(t.qs_p2, k) = bc.param[1];
      return;
    }
    case kBcQT: {
      if (position > 1) {
        // Uses the entry made last, so the primary node must have been stored first, with no other
        // QT boundary between it and the rest of its region.
        take_slot(ctx, bc, bc.node_index, t.used.qt, region_flags);
        return;
      }
      Bc1dTable& q = t.qt;
      if (t.used.qt == q.entries()) no_room(ctx, bc);
      const int k = ++t.used.qt;
      bool spline = bc.has('S');
      // In a region the primary node also takes a slot, with a negative entry number that sets it
      // apart from the other nodes, and the spline is switched off.
      if (region_count > 1) {
        take_slot(ctx, bc, bc.node_index, -k, region_flags);
        spline = false;
      }
      core::at1(q.node, k) = bc.node_index;
      core::at1(q.spline, k) = spline ? -1 : 0;
      core::at1(q.p1, k) = bc.param[0];
      int n = 0;
      if (!bc.has('R')) {
        if (bc.point_count > q.max_points) no_room(ctx, bc);
        n = std::clamp(bc.point_count, 0, static_cast<int>(std::min(col1.size(), col2.size())));
        for (int i = 1; i <= n; ++i) {
          core::at1(q.xs(k), i) = core::at1(col1, i);
          core::at1(q.ys(k), i) = core::at1(col2, i);
        }
      } else {
        // A series that is not defined (or not one of the ten) gives no flows to scale or
        // prepare: the boundary is refused.
        const int number = bc.point_count;
        const int m = number >= 1 && number <= kRainfallSeries1d ? core::at1(g_rainfall, number).count : 0;
        if (m <= 0 || m > q.max_points) {
          node_message(ctx, bc.node_index, 1,
                       "ERROR 1045 - Rainfall #" + std::to_string(number) +
                           " is not a defined rainfall series (1 to 10) for R flagged QT data for node " +
                           trimmed(bc.node_id));
          ctx.error_flag = true;
          // The entry has already been taken, so it is left with no points and its name, and later
          // entries keep their numbers.
          core::at1(q.n_points, k) = 0;
          core::at1(t.qt_names, k) = trimmed(bc.name);
          return;
        }
        n = m;
        const RainfallSeries1d& r = core::at1(g_rainfall, number);
        for (int i = 1; i <= n; ++i) {
          core::at1(q.xs(k), i) = core::at1(r.time, i);
          core::at1(q.ys(k), i) = core::at1(r.value, i);
        }
      }
      core::at1(q.n_points, k) = n;
      // Both factors apply in turn when positive: 2 and 1.5 turn a flow of 10 into 30. This has to
      // come before prepare_table, which works from the final flows.
      for (int i = 1; i <= n; ++i) {
        if (bc.param[1] > 0) core::at1(q.ys(k), i) *= bc.param[1];
        if (bc.param[2] > 0) core::at1(q.ys(k), i) *= bc.param[2];
      }
      prepare_table(q, k, spline);
      if (core::index0(k) < t.qt_names.size()) core::at1(t.qt_names, k) = trimmed(bc.name).substr(0, 100);
      return;
    }
    case kBcRF: store_rainfall(ctx, bc); return;
    case kBcRD: switch_to_data_file(ctx); return;
    default: return;
  }
}

// Hands out the one shared set for reading and writing. A later allocate on it invalidates spans
// and element references taken earlier.
Bc1dTables& network_bc_tables() { return g_network_bcs; }

}  // namespace kivran::boundary_database
