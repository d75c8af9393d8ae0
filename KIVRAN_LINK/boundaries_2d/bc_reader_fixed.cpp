// The boundary control reader's fixed-field records: the legacy record lines of a .kbc and the
// tables that follow them, in the lines below or from a plot file.

#include <algorithm>

#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_detail.h"
#include "boundary_database/bc_messages.h"
#include "boundary_database/plot_details.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::boundaries_2d::reader_detail {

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
  // A fixed-field record has no location of its own.
  if (bd::report_untyped_object(o.type, core::pad_left(itext(id), 4), core::kNoLocation, core::kNoLocation,
                                bd::kGridReaderRules)) {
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
  // An HQ line with a water surface slope and no rows makes its curve from the slope at set-up.
  const bool from_slope = k == kHQ && rows == 0 && o.b > 0 && !from_file;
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
  } else if (tabled && !by_ref && !from_slope) {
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

}  // namespace kivran::boundaries_2d::reader_detail
