/*
 * Turns plot-output, long-profile and gauge-level objects into table entries and elevations, and
 * draws what was read into check layers. An object arrives as a NextObjectCall, which
 * fixed_column_object fills when the source is a text record; the handlers split it into segments
 * and look for each known code in its type text. The same handlers serve the counting and the
 * storing reading, so every entry must be added in both, while layer writes and changes to stored
 * entries are left to storing. The writers share one coordinate buffer, filled from index 1 just
 * before each object is written.
 */
#include "commands/pass2_objects.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "control_passes/first_pass_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/mif_object_writer.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/lookup_routines.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace {

constexpr std::size_t kTypeWidth = 256;

bool has(std::string_view text, std::string_view code) { return core::str_contains_nocase(text, code); }

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

// "D_" counts unless its only occurrence is the one that the first "HD" forms with the
// character after it.
bool has_depth_code(const std::string& text) {
  // The padding behind a type makes "HD" read as "HD_", which contains "D_" without asking for a
  // depth. The text before and after the first "HD" is therefore searched separately: "HD____" has
  // no depth code, while "D_HD__" and "HDD_" have one.
  const std::size_t p = core::ifind(text, "HD");
  if (p == std::string::npos) return has(text, "D_");
  return has(std::string_view(text).substr(0, p), "D_") || has(std::string_view(text).substr(p + 2), "D_");
}

// The segments of an object: cells of in-domain vertices k-1 and k, local coordinates of
// vertices k-1 and k of the whole object.
struct Segment {
  int i1, j1, i2, j2;
  double x1, y1, x2, y2;      // local
  double wx1, wy1, wx2, wy2;  // world, as the object was drawn
};
std::vector<Segment> segments_of(const gis_objects::NextObjectCall& call) {
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  std::vector<Segment> out;
  // An object with fewer than two cells gives no segments, so the handlers add nothing for it in
  // their segment loops. The +2 turns the picker's cell numbers into padded ones.
  for (int k = 2; k <= call.n_cells; ++k) {
    Segment s{};
    s.i1 = call.cell_i[k - 2] + 2;
    s.j1 = call.cell_j[k - 2] + 2;
    s.i2 = call.cell_i[k - 1] + 2;
    s.j2 = call.cell_j[k - 1] + 2;
    // There can be more cells than vertices, as with a point given as two equal cells. Holding the
    // index at the last vertex makes both ends that one point: with one vertex and k = 2, a and b
    // are both 0.
    const int a = std::min(k - 2, call.n_vertices - 1), b = std::min(k - 1, call.n_vertices - 1);
    dom.to_local(call.x[a], call.y[a], s.x1, s.y1);
    dom.to_local(call.x[b], call.y[b], s.x2, s.y2);
    s.wx1 = call.x[a], s.wy1 = call.y[a], s.wx2 = call.x[b], s.wy2 = call.y[b];
    out.push_back(s);
  }
  return out;
}

[[noreturn]] void located_fatal(std::string_view line1, std::string_view line2, double x, double y) {
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

void cell_centre_world(int i, int j, double& x, double& y) { gis_objects::domain_2d().cell_centre(i, j, x, y); }

void blank_label(PoObjectContext& ctx, const std::string& label, std::string_view kind, double x, double y) {
  // Counting stays silent, so the message comes from the storing reading alone. Even as an error
  // it only raises the flag here, and reading goes on.
  if (ctx.tables.counting || !core::str_is_blank(label)) return;
  const std::string text = std::string(ctx.blank_label_is_error ? "ERROR" : "WARNING") +
                           " 2435 - Blank Label attribute specified for " + std::string(kind) + " object.";
  core::post_message(1, text, {}, {}, x, y);
  if (ctx.blank_label_is_error) ctx.error_flag = true;
}

constexpr const char* kSymbol = "    Symbol (33,16711935,5)";
constexpr const char* kPen = "    Pen (1,2,0)";
constexpr const char* kBrush = "    Brush (1,0,16777215)";

// The caller must already have put the n vertices into the shared coordinates, starting at index
// 1. The styles and the vertex count are set before the object is written, and the record text
// before the record.
void write_object(int id, gis::GisObject& obj, int n, const std::string& record, const char* style1,
                  const char* style2 = "") {
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  layer.mif.style1 = style1;
  layer.mif.style2 = style2;
  gis::gis_coords().vertex_count = n;
  gis::gisWriteObject(id, obj);
  gis::gis_record_text() = record;
  gis::gisWriteRecord(id, obj);
}

// The type as the modeller wrote it (its blanks as "_"), without the padding the reader
// puts behind it.
std::string written_type(const std::string& text, const gis_objects::PoRecord& po) {
  // The kept length tells written underscores from padding: "Q_" padded to 256 characters comes
  // back as "Q_", where stripping underscores would leave only "Q".
  if (po.type_length > 0) return text.substr(0, std::min(text.size(), po.type_length));
  return text.substr(0, text.find_last_not_of('_') + 1);  // a type whose length was not kept
}

// The type text as the check layer shows it: the line forms turned back into the codes
// the modeller wrote.
std::string check_type_text(const std::string& text) {
  std::string t = text;
  // Only the first occurrence of each form is turned back, so "HLQA" is shown as "H_QA". The
  // result is cut to 20 characters.
  for (const auto& [from, to] : {std::pair{"HL", "H_"}, {"DL", "D_"}, {"VL", "V_"}, {"H1", "HU"}, {"H2", "HD"}}) {
    const std::size_t p = core::ifind(t, from);
    if (p != std::string::npos) t.replace(p, 2, to);
  }
  return std::string(core::trim(t.substr(0, 20)));
}

// The object in the plot-object layers and list, when they are open; reporting locations
// are not plot objects.
void write_plot_object(const gis_objects::NextObjectCall& call, const std::string& label) {
  PlotObjectLayers& p = plot_object_layers();
  // The reader pads the type with underscores; the plot objects show it without them.
  const std::string type(core::trim(written_type(call.po.type, call.po)));
  // Both layers must be open, even though an object goes to only one of them.
  if (p.point_layer <= 0 || p.line_layer <= 0 || type == "H#" || type == "Q#") return;
  const std::string record = quoted(core::trim(label)) + ",\"2D\"," + quoted(type);
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::GisCoords& c = gis::gis_coords();
  const bool point = call.is_point_out;
  // The buffer is used from index 1, so it holds one vertex less than its size; a longer line is
  // cut there.
  const int n = point ? 1 : std::min(call.n_vertices, static_cast<int>(c.x.size()) - 1);
  for (int k = 1; k <= n; ++k) {
    c.x[static_cast<std::size_t>(k)] = core::at1(call.x, k);
    c.y[static_cast<std::size_t>(k)] = core::at1(call.y, k);
  }
  gis::gis_set_vertex_kind(obj, point, static_cast<std::size_t>(n));
  write_object(point ? p.point_layer : p.line_layer, obj, n, record, point ? kSymbol : kPen);
  // The list repeats the layer's record and adds "P" or "L", since its lines do not otherwise tell
  // points from lines.
  if (core::UnitFile* f = core::unit_file(p.list_unit)) f->write_line(record + (point ? ",\"P\"" : ",\"L\""));
}

}  // namespace

Pass2CheckLayers& pass2_check_layers() {
  static Pass2CheckLayers c;
  return c;
}

// The constant exists for its initialiser, which registers the reset when the program starts.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { pass2_check_layers().reset(); });

void Pass2CheckLayers::close_all() {
  // An id above 0 marks an open layer. The reset has to come after the closing, which still needs
  // the ids.
  for (int* id : {&po, &lp, &fc, &glo})
    if (*id > 0) gis::gisCloseLayer(*id);
  reset();
}

// Opens the layer on the first object that needs it and keeps it in `id` for the next ones. False
// means that nothing should be written: there is no check-file prefix, the check file is not
// wanted, or no layer was opened.
bool check_layer_open(int& id, std::string_view tag, std::string_view code, std::string_view letters, int log_unit) {
  if (id > 0) return true;
  const std::string& prefix = control_passes::first_pass_settings().check_file_prefix;
  if (core::str_is_blank(prefix) || !gis_objects::check_file_wanted(tag, 0)) return false;
  gis_objects::write_empty_gis_file(code, prefix, "_check", letters, gis_objects::output_settings().gis_output_extension,
                                    log_unit, id);
  return id > 0;
}

using core::quoted;

void write_check_point(int id, int i, int j, const std::string& record) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_point = true;
  cell_centre_world(i, j, gis::gis_coords().x[1], gis::gis_coords().y[1]);
  write_object(id, obj, 1, record, kSymbol);
}

void write_check_segment(int id, double x1, double y1, double x2, double y2, const std::string& record) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_line = true;
  gis::gis_coords().x[1] = x1, gis::gis_coords().y[1] = y1;
  gis::gis_coords().x[2] = x2, gis::gis_coords().y[2] = y2;
  write_object(id, obj, 2, record, kPen);
}

// Joins the centres of the two cells, for objects whose drawn position is missing or has no
// length.
void write_check_line(int id, int i1, int j1, int i2, int j2, const std::string& record) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cell_centre_world(i1, j1, x1, y1);
  cell_centre_world(i2, j2, x2, y2);
  write_check_segment(id, x1, y1, x2, y2, record);
}

void write_check_cell(int id, int i, int j, const std::string& record) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  // The corners run round the cell and return to the first one to close the ring: for cell (5, 7)
  // they are (5, 7), (4, 7), (4, 6), (5, 6) and (5, 7).
  const int ci[5] = {i, i - 1, i - 1, i, i}, cj[5] = {j, j, j - 1, j - 1, j};
  for (int v = 0; v < 5; ++v) d.corner_point(ci[v], cj[v], gis::gis_coords().x[v + 1], gis::gis_coords().y[v + 1]);
  write_object(id, obj, 5, record, kPen, kBrush);
}

// Cuts a record into fields by column and fills `call` as if the object had come from a layer,
// with the cell centres as its vertices. It returns false, with `call` untouched, when either cell
// fails the domain check.
bool fixed_column_object(const std::string& record, const std::string& kind, int log_unit, bool report,
                         bool& error_flag, gis_objects::NextObjectCall& call) {
  const std::string activity = kind == "PO"   ? "Reading Plot Output"
                               : kind == "LP" ? "Reading Longitudinal Plot Output"
                               : kind == "FC" ? "Reading Flow Constriction"
                                              : "Reading Gauge Level Output";
  auto field = [&](std::size_t first, std::size_t width) {
    // Columns count from 1 as in the record's layout. A field beyond the end of a short record is
    // empty, which the number readers below take as 0.
    return first - 1 < record.size() ? record.substr(first - 1, width) : std::string();
  };
  auto int_field = [&](std::size_t first) {
    const std::string f(core::trim(field(first, 5)));
    std::int32_t v = 0;
    if (!f.empty() && !core::text_to_int(f, v)) gis_objects::gis_error_exit(activity);
    return static_cast<int>(v);
  };
  auto real_field = [&](std::size_t first) {
    const std::string f(core::trim(field(first, 10)));
    real v = 0;
    if (!f.empty() && !core::text_to_real(f, v)) gis_objects::gis_error_exit(activity);
    return static_cast<double>(v);
  };
  const bool glo = kind == "GLO";
  int i1 = int_field(11), j1 = int_field(16);
  // A gauge-level record has its file name from column 21 on, where the others have their second
  // cell, so no second cell is read from it.
  int i2 = glo ? i1 : int_field(21), j2 = glo ? j1 : int_field(26);
  // A blank or zero second cell falls back on the first, row and column separately: cells (12, 30)
  // and (0, 45) mean a line from (12, 30) to (12, 45).
  if (i2 < 1) i2 = i1;
  if (j2 < 1) j2 = j1;
  const std::string name = "2d_" + kind;
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  for (const auto& [i, j] : {std::pair{i1, j1}, std::pair{i2, j2}})
    if (!gis_objects::check_cell_in_domain(log_unit, i, j, gis_objects::kNoCoordinate,
                                                gis_objects::kNoCoordinate, name, report, error_flag))
      return false;
  // Two cells are given even for a point, because a single cell would yield no segment in the
  // handlers.
  call.n_cells = call.n_vertices = 2;
  call.cell_i = {i1, i2};
  call.cell_j = {j1, j2};
  call.x.assign(2, 0.0);
  call.y.assign(2, 0.0);
  // The record holds user numbers, while the centre is asked for in padded ones, hence the +2.
  dom.cell_centre(i1 + 2, j1 + 2, call.x[0], call.y[0]);
  dom.cell_centre(i2 + 2, j2 + 2, call.x[1], call.y[1]);
  call.is_point_out = i1 == i2 && j1 == j2;
  if (kind == "PO" || kind == "LP") {
    call.po = gis_objects::PoRecord{};
    // A long-profile record leaves the type empty, and handle_lp_object then reads it as a water
    // level profile.
    if (kind == "PO") call.po.type = std::string(core::trim(field(31, 20)));
    call.po.type_length = call.po.type.size();
    call.po.label = std::string(core::trim(field(51, 30)));
  } else if (kind == "FC") {
    call.fc = gis_objects::FcRecord{};
    gis_objects::FcRecord& r = call.fc;
    r.type = field(6, 2);
    double* values[] = {&r.invert, &r.obvert_or_bc_height, &r.u_width_factor, &r.v_width_factor,
                        &r.add_form_loss, &r.mannings_n, &r.no_walls_or_neg_width};
    // The seven values stand in fields of ten columns from column 31 on; the last one (k = 6)
    // starts at column 91, just before the blocked sides at 101.
    for (std::size_t k = 0; k < 7; ++k) *values[k] = real_field(31 + 10 * k);
    r.blocked_sides = field(101, 10);
    r.invert_2 = field(111, 10);
    r.obvert_2 = field(121, 10);
  } else {
    call.glo = gis_objects::GloRecord{};
    call.glo.datafile = std::string(core::trim(field(21, 1000)));
  }
  return true;
}

// Blanks, inside the type or behind it, become underscores, and the text is padded to at least
// kTypeWidth. This is what lets a bare letter match its two-character code: "H" becomes "H___..."
// and is found as "H_", and "H V" asks for both "H_" and "V_".
std::string normalised_type_text(const std::string& type) {
  std::string t = type;
  const std::size_t length = core::trim_right(t).size();
  t.resize(std::max(kTypeWidth, t.size()), '_');
  for (std::size_t k = 0; k < t.size(); ++k)
    if (k >= length || t[k] == ' ') t[k] = '_';
  return t;
}

// The Q and F spellings of a code mean the same and give one number even when both are present.
// The order of the result is that of the table, not of the type text: "QXQA" gives 36, then 31.
std::vector<int> po_region_codes(const std::string& type) {
  std::vector<int> codes;
  const struct {
    std::string_view q, f;
    int code;
  } pairs[] = {{"QA", "FA", 36}, {"QI", "FI", 35}, {"QX", "FX", 31}, {"QY", "FY", 32}, {"Q_", "F_", 30}};
  for (const auto& p : pairs)
    if (has(type, p.q) || has(type, p.f)) codes.push_back(p.code);
  return codes;
}

// Each segment is tested against every code, so one object can add several entries: "H_V_" adds 10
// and 20 for each of its segments. The order of the tests fixes the order of the entries in the
// tables.
void handle_po_object(PoObjectContext& ctx, const gis_objects::NextObjectCall& call) {
  PlotOutputTables& t = ctx.tables;
  const std::string text = normalised_type_text(call.po.type);
  const std::string& label = call.po.label;
  const double vx = call.n_vertices > 0 ? call.x[0] : core::kNoLocation;
  const double vy = call.n_vertices > 0 ? call.y[0] : core::kNoLocation;

  // A reporting-location point outside the working domain keeps its place in the series.
  if (ctx.reporting_location && call.n_cells < 2) {
    // The entry carries just its type and label, and the point is still counted, so the points
    // after it keep their numbers.
    if (has(text, "H#")) {
      PoEntry e;
      e.type = 18;
      e.name = label;
      t.add_entry(e, true);
      ++t.made.rl_points;
      return;
    }
    gis::gis_internal_error(has(text, "Q#") ? "[RL_B1]" : "[RL_B2]");
  }

  const bool flow_keyword = has(text, "Q") || has(text, "HU") || has(text, "HD") || has(text, "VL") ||
                            has(text, "HL") || has(text, "DL") || has(text, "H1") || has(text, "H2");
  // Under method B one flow keyword is enough to make the whole object a flow line, which is
  // entered once and gathers the faces and cells of all its segments.
  const bool flow_line = ctx.method_b && flow_keyword;
  // While counting there is no stored flow line to write into, so the element count gathers here
  // instead.
  FlowlineRecord scratch;
  FlowlineRecord* rec = nullptr;
  int last_entry = 0;
  const std::vector<Segment> segs = segments_of(call);
  for (std::size_t s = 0; s < segs.size(); ++s) {
    const Segment& g = segs[s];
    const bool first = s == 0;
    PoEntry cur;
    cur.i1 = g.i1;
    cur.j1 = g.j1;
    cur.i2 = g.i2;
    cur.j2 = g.j2;
    cur.x1 = g.x1;
    cur.y1 = g.y1;
    cur.x2 = g.x2;
    cur.y2 = g.y2;
    cur.name = label;
    if (!t.counting && check_layer_open(pass2_check_layers().po, "<PO>", "PO", "PLR", ctx.log_unit)) {
      const std::string record =
          quoted(check_type_text(written_type(text, call.po))) + "," + quoted(core::trim(label)) + ",\"\"";
      // Equal cells are shown as a point even when the object was drawn as a short line inside one
      // cell.
      if (g.i1 == g.i2 && g.j1 == g.j2)
        write_check_point(pass2_check_layers().po, g.i1, g.j1, record);
      else if (g.wx1 != g.wx2 || g.wy1 != g.wy2)
        // A line lies where it was drawn (flow lines run along the cell faces), not through
        // the centres of the cells it picks.
        write_check_segment(pass2_check_layers().po, g.wx1, g.wy1, g.wx2, g.wy2, record);
      else
        write_check_line(pass2_check_layers().po, g.i1, g.j1, g.i2, g.j2, record);
    }
    if (first && !t.counting) write_plot_object(call, label);
    if (first) blank_label(ctx, label, "PO", vx, vy);

    // Kept to find out, after all the tests, whether this segment's type matched anything.
    const int before = t.made.entries;
    auto add = [&](int code) {
      PoEntry e = cur;
      e.type = code;
      return t.add_entry(e, true);
    };
    auto set_i2 = [&](int n, int value) {
      // While counting, entries are only numbered and there is none to change.
      if (!t.counting) t.entry(n).i2 = value;
    };
    if (call.is_point_out && has(text, "Q") && first && !t.counting)
      core::post_message(1, "WARNING 2476 - PO points do not support Q type outputs.", {}, {}, vx, vy);

    // Values of one cell.
    if (has(text, "H_")) add(10);
    if (has_depth_code(text)) add(16);
    if (has(text, "H#")) {
      const int n = add(18);
      ++t.made.rl_points;
      // The negative running number ties the entry to its place among the reporting points: the
      // third one gets -3.
      set_i2(n, -t.made.rl_points);
    }
    if (has(text, "G_")) {
      add(11);
      t.add_gauge(label);
    }
    // Both spellings ask for the same series, so a type with both still adds one entry.
    if (has(text, "uu") || has(text, "vu")) add(23);
    if (has(text, "vv")) add(24);
    if (has(text, "VX")) add(21);
    if (has(text, "VY")) add(22);
    if (has(text, "V_")) add(20);
    if (has(text, "VA")) add(25);
    if (has(text, "WX")) add(41);
    if (has(text, "WY")) add(42);
    if (has(text, "W_")) add(40);

    if (flow_line) {
      if (first) {
        // The line and its entries are made on the first segment alone; later segments only extend
        // its elements.
        const int number = t.add_flow_line(call.n_vertices, call.x.data(), call.y.data());
        rec = t.counting ? &scratch : &t.flow_line(number);
        // The line's entries keep the segment's last cell and its coordinates: a flow line
        // with a cell there is one the writers show.
        auto add_flow = [&](int code) {
          PoEntry e = cur;
          e.type = code;
          // A negative first cell number refers to the flow line with that number instead of to a
          // row.
          e.i1 = -number;
          e.j1 = kFlowLineOnSegment;
          e.name = label;
          return t.add_entry(e, true);
        };
        if (has(text, "QA")) add_flow(36);
        if (has(text, "QI")) add_flow(35);
        if (has(text, "QX")) add_flow(31);
        if (has(text, "QY")) add_flow(32);
        if (has(text, "Q_")) add_flow(30);
        if (has(text, "QS")) {
          const int n = add_flow(37);
          ++t.structure_counter;
          // Two counts are kept: the entry takes its number from structure_counter, while the
          // other goes with the totals made.
          ++t.made.structure_flows;
          set_i2(n, t.structure_counter);
        }
        if (has(text, "Q#")) {
          const int n = add_flow(38);
          ++t.made.rl_lines;
          set_i2(n, -t.made.rl_lines);
        }
        // With this solver the two levels are read as single-cell values instead of through the
        // flow line's elements.
        const bool grid_solver = ctx.solver_select == 2;
        if (has(text, "HU")) grid_solver ? add(12) : add_flow(12);
        if (has(text, "HD")) grid_solver ? add(13) : add_flow(13);
        if (has(text, "VL")) add_flow(26);
        if (has(text, "HL")) add_flow(15);
        if (has(text, "DL")) add_flow(17);
        if (has(text, "H1")) add_flow(60);
        if (has(text, "H2")) add_flow(61);
        // Must be taken before the elements are placed, since placing them can add fetch locations
        // behind the line's own entries.
        last_entry = t.made.entries;
      }
      place_flowline_elements(g.i1, g.j1, g.i2, g.j2, g.x1, g.y1, g.x2, g.y2, t, *rec,
                              has(text, "QA") || has(text, "VL"),
                              has(text, "HL") || has(text, "DL") || has(text, "H1") || has(text, "H2"), ctx.grid);
      // The last flow entry tells how many face and cell fetches follow it; without any
      // (the classic solver) it keeps its flow-line marker.
      const bool point_segment = g.i1 == g.i2 && g.j1 == g.j2;
      // Rewritten after each segment from the same starting entry, so it covers the whole line so
      // far: with the last flow entry at 12 and 30 entries in all it is -18, and at 45 entries it
      // becomes -33. Counting has no entry to change, and a segment within one cell leaves the
      // value as it was.
      if (!point_segment && !t.counting && t.made.entries > last_entry)
        t.entry(last_entry).j1 = last_entry - t.made.entries;
    } else if (!ctx.method_b) {
      // The solvers' line forms of a level and a depth ("HL", "DL") are lines of cells here.
      if (has(text, "HL")) add(10);
      if (has(text, "DL")) add(16);
      // Without method B each segment is an entry of its own between its two end cells, and the F
      // spellings are accepted beside the Q ones.
      if (has(text, "QA") || has(text, "FA")) add(36);
      if (has(text, "QI") || has(text, "FI")) add(35);
      if (has(text, "FX") || has(text, "QX")) add(31);
      if (has(text, "FY") || has(text, "QY")) add(32);
      if (has(text, "F_") || has(text, "Q_")) add(30);
      // Reporting lines are numbered through flow lines, which this method does not make, so the
      // run stops.
      if (has(text, "Q#"))
        located_fatal("ERROR 0504 - Reporting Locations cannot use \"PO APPROACH == METHOD A\".",
                      "2d_po Type = " + text, vx, vy);
    }

    if (has(text, "UD")) {
      // Each "UD" is followed by two digits for the array, and the four characters are erased once
      // read so that the search reaches the next one: "UD01UD03" adds 1001 and 1003. The copy is
      // in upper case because this search, unlike has(), heeds case.
      std::string work = core::str_upper(text);
      for (std::size_t p = work.find("UD"); p != std::string::npos; p = work.find("UD")) {
        const std::string digits = work.substr(p + 2, 2);
        std::int32_t n = 0;
        if (!core::text_to_int(core::trim(digits), n))
          located_fatal("ERROR 2136 - Invalid Plot Output Type specified for UD PO.", "2d_po Type = " + text, vx, vy);
        // Array numbers run from 1 to the count in the settings; any other stops the run, located
        // at the centre of the segment's first cell.
        if (n < 1 || n > ctx.ud_real_arrays) {
          double cx = 0, cy = 0;
          cell_centre_world(g.i1, g.j1, cx, cy);
          core::post_message(1, "ERROR 2382 - PO UD Type outside number of specified UD real arrays.",
                             "2d_po UD Type = UD" + digits, "UD Real Arrays = " + int_text(ctx.ud_real_arrays), cx,
                             cy);
          core::gis_exits();
        }
        work.erase(p, 4);
        add(1000 + n);
      }
    }

    // Later segments of a flow line are exempt: without an external solver they add elements but
    // no entries, which is no sign of a bad type.
    if (t.made.entries == before && !(flow_line && !first)) {
      core::post_message(1, "ERROR 2136 - Invalid Plot Output Type specified.", "2d_po Type = " + text, {}, vx, vy);
      ctx.error_flag = true;
      // A record is reported and reading goes on; the run ends at the end checks.
      if (!t.counting && !ctx.fixed_column_record) core::gis_exits();
    }
  }
  // Closed once, after the last segment, with the elements of the whole line. An object that is
  // not a flow line leaves `rec` null.
  if (rec != nullptr) t.end_flow_line(rec->n_elements);
}

// Each segment makes its own profile entry, and a type that asks for level and velocity makes two
// with the same cells and label.
void handle_lp_object(PoObjectContext& ctx, const gis_objects::NextObjectCall& call) {
  PlotOutputTables& t = ctx.tables;
  std::string text = core::str_is_blank(call.po.type) ? std::string("H_") : call.po.type;
  // The length without padding, for the check layer; it is 2 for the "H_" that stands in for a
  // blank type.
  const std::size_t written = core::str_is_blank(call.po.type) ? 2 : call.po.type_length;
  text = normalised_type_text(text);
  const double vx = call.n_vertices > 0 ? call.x[0] : core::kNoLocation;
  const double vy = call.n_vertices > 0 ? call.y[0] : core::kNoLocation;
  for (const Segment& g : segments_of(call)) {
    // Cells along the longer index span, both ends included: from (3, 3) to (6, 10) it is 7 + 1 =
    // 8. The largest value over all profiles is kept with the totals.
    const int cells = std::max(std::abs(g.i2 - g.i1), std::abs(g.j2 - g.j1)) + 1;
    t.made.longest_segment = std::max(t.made.longest_segment, cells);
    LongProfileEntry e{g.i1, g.j1, g.i2, g.j2, 0, call.po.label};
    // A line of a GIS layer arrives with "V_" turned into "VL" (and, on the grid solvers,
    // "H_" into "HL"): both forms ask for the profile.
    if (has(text, "H_") || has(text, "HL")) {
      e.kind = 1;
      t.add_profile(e);
    }
    if (has(text, "V_") || has(text, "VL")) {
      e.kind = 2;
      t.add_profile(e);
    }
    if (!t.counting && check_layer_open(pass2_check_layers().lp, "<LP>", "LP", "L", ctx.log_unit))
      write_check_line(pass2_check_layers().lp, g.i1, g.j1, g.i2, g.j2,
                       quoted(text.substr(0, std::min<std::size_t>(written, 20))) + "," +
                           quoted(core::trim(call.po.label)) + ",\"\"");
    blank_label(ctx, call.po.label, "LP", vx, vy);
  }
}

// A named data file takes precedence over the range of elevations. Without a file or a usable
// range the result is empty.
std::vector<real> gauge_elevations(const gis_objects::GloRecord& r, std::string& layer_path, int log_unit,
                                   bool echo) {
  std::vector<real> out;
  auto show = [&](std::size_t n) {
    if (!echo) return;
    core::write_console_and_log(log_unit, " Gauge Elevation #" + core::pad_left(int_text(static_cast<int>(n)), 4) +
                                              " is " + core::pad_left(core::format_fixed(out[n - 1], 3), 10));
  };
  const std::string name(core::trim(r.datafile));
  if (!name.empty()) {
    // The name is taken relative to the folder of the path passed in, and that path is then
    // replaced by the data file's own, so the caller sees which file was read.
    layer_path = core::path_join(core::path_folder(layer_path), name);
    int unit = 0;
    core::open_unit(unit, "I ", layer_path, 0);
    std::string line;
    core::UnitFile* file = core::unit_file(unit);
    while (file != nullptr && file->read_line(line)) {
      // Files with CR LF line ends leave the CR on the line, where it would stick to the last
      // item.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (core::substitute_variables(line)) continue;
      const std::vector<std::string> items = core::free_form_items(line);
      real v = 0;
      // The first item of each line is the elevation and further items are ignored. A line without
      // a readable number, a blank one included, stops the run, with the file closed first.
      if (items.empty() || !core::text_to_real(items[0], v)) {
        core::close_unit(unit);
        core::post_message(1, "ERROR 2383 - Reading line " + int_text(static_cast<int>(out.size()) + 1) +
                                  " of text file - kdrdinpf2");
        core::gis_exits();
      }
      out.push_back(v);
      show(out.size());
    }
    core::close_unit(unit);
    return out;
  }
  // A top not above the bottom, or a step of 0.001 or less, gives no elevations; this also keeps
  // the loop from running without end on a zero step.
  if (r.top_elevation > r.bottom_elevation && r.increment > 0.001) {
    for (int k = 0;; ++k) {
      // Worked out from the bottom each time instead of adding to the last value, so rounding
      // errors do not pile up.
      const double v = r.bottom_elevation + k * r.increment;
      out.push_back(static_cast<real>(v));
      show(out.size());
      // Tested after the value is stored, so the list ends with the first one at or above the top:
      // from 1.0 to 2.0 in steps of 0.4 it holds 1.0, 1.4, 1.8 and 2.2.
      if (!(v < r.top_elevation)) break;
    }
  }
  return out;
}

}  // namespace kivran::commands
