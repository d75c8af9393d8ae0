/*
 * Passes requests from the 1D step, the map sampling and the geometry reader on to the quadtree
 * mesh code, packing arguments into its request structs and copying the answers back. The
 * breakline functions share the model's break records and the breakline table.
 * fill_quadtree_breaklines rebuilds both, so it has to run before records are projected or
 * labelled. The side labels end up in the records, where the corner level passes use them to tell
 * one side of a breakline from the other.
 */
#include "quadtree_results/quadtree_services.h"

#include <cmath>
#include <span>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "elevation/element_stores.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"
#include "output_formats/breakline_zh.h"
#include "quadtree_results/qt_link_exchange.h"
#include "quadtree_results/qt_results.h"
#include "time_step/link_check_rows.h"
#include "time_step/link_flows.h"

namespace kivran::quadtree_results {

namespace qr = quadtree_results;

namespace {

// Handed to the mesh as its no-data value and later compared with ==; that works because -99999 is
// held exactly in a float.
constexpr float kNoValue = -99999.0f;

// Gathers the settings from three places: the run's link settings, the wetting commands and the
// network reader's options. It is rebuilt on each exchange, so a changed setting takes effect at
// the next call.
qr::QtLinkSettings link_settings(const time_step::LinkSettings& run) {
  const commands::WettingSettings& wet = commands::control_settings().hydraulics.wetting;
  const network_reader::JoldaOptions& o = network_reader::jolda_options();
  qr::QtLinkSettings s;
  s.distribute_hx = run.distribute_hx;
  s.distribute_2d2d = run.distribute_2d2d;
  s.regular_nodes = run.network_nodes;
  // The distribution has no switch of its own: a cutoff depth of 0.0001 or less, such as 0, turns
  // it off.
  s.sx_head_distribution = wet.sx_head_distribution_cutoff_depth > real(0.0001);
  s.sx_head_adjustment = wet.sx_head_adjustment;
  s.sx_storage_approach = wet.sx_storage_approach;
  s.sx_losses = o.sx_losses_code;
  s.sx_losses_velocity = o.sx_velocity_code;
  s.wet_depth = static_cast<double>(run.wet_dry_depth);
  s.g = static_cast<double>(run.g);
  s.log_unit = run.log_unit;
  return s;
}

}  // namespace

void quadtree_link_exchange(network_setup::LinkJoldaCall& call, std::int32_t, const network_setup::NodeLinkRows* rows,
                            bool& linked) {
  const time_step::ExternalNodeMap& map = time_step::link_run().external;
  qr::QtLinkCall c;
  // Without rows the two lists keep their defaults, and this flag tells the exchange that no index
  // was given.
  c.indexing = rows != nullptr;
  c.collect = call.reset_results;
  c.flow = call.flow_link;
  c.external = call.external_node;
  c.node = call.node_number;
  c.node_id = call.node_id;
  // Both values go in with the call and are copied back after the exchange, so a value the
  // exchange leaves alone returns unchanged.
  c.value1 = call.result_1;
  c.value2 = call.result_2;
  c.node_map = map.table;
  c.map_offset = map.offset;
  if (rows != nullptr) {
    c.hx_lists = rows->hx;
    c.sx_list = rows->sx;
  }
  qr::QtLinkState& st = qr::qt_link_state();
  c.node_velocity = st.node_velocity;
  c.node_skew = st.node_skew;
  const time_step::LinkSettings run = time_step::link_settings_from_run(1);
  qr::ortis_link_exchange(c, link_settings(run));
  call.result_1 = c.value1;
  call.result_2 = c.value2;
  // When a level is being sent to the mesh, a node with entries in its first HX list counts as
  // linked even if the exchange did not report it found.
  linked = c.found || (!c.collect && !c.flow && !c.hx_lists[0].empty());
  // The exchange tables of an external scheme's nodes: flows and levels as they cross.
  const time_step::LinkCheckTableId table = c.collect ? (c.flow ? time_step::kQToX1d : time_step::kHFromX1d2d)
                                                      : (c.flow ? time_step::kQFromX1d : time_step::kHToX1d2d);
  // Must follow the exchange, since it records `linked` and the final values: the second value
  // when collecting from the mesh, the first when sending to it.
  time_step::link_check_row(table, linked, {call.external_node, call.node_number, call.node_id},
                            c.collect ? c.value2 : c.value1, run);
}

bool& quadtree_fill_maximum() {
  // A function-local static is set up on first use, so the flag is ready whichever source file's
  // static initialisation calls in first.
  static bool maximum = false;
  return maximum;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { quadtree_fill_maximum() = false; });
}  // namespace

bool quadtree_fill_results(bool vector, std::int32_t code, std::int32_t record, std::vector<float>& cell_x,
                           std::vector<float>& cell_y, std::vector<float>& corner_values,
                           std::vector<float>& corner_vectors) {
  qr::QtFillRequest r;
  r.is_scalar = !vector;
  r.type = code;
  r.is_time_output = code == 22;
  r.time_index = record;
  r.fill_points = false;
  r.is_maximum = quadtree_fill_maximum();
  std::vector<float> corners;
  // Collected in a local because the destination depends on the type: codes 3 and 4 move it to
  // `corner_vectors`, others to `corner_values`, and the vector not chosen is left as it was.
  r.corner_values = &corners;
  // Returns before any of the caller's four vectors is touched, so on false they still hold their
  // old contents.
  if (!qr::ortis_fill_results(r, {}, {}, qr::qt_fill_settings())) return false;
  const cell_selection::QtModel& q = cell_selection::qt_model();
  cell_x.resize(q.cells.size());
  cell_y.resize(q.cells.size());
  // The model's value lists may be shorter than the cell list; the remaining cells get 0 so that
  // both outputs have one entry per cell.
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    cell_x[k] = k < q.cell_values.size() ? static_cast<float>(q.cell_values[k]) : 0.0f;
    cell_y[k] = k < q.cell_values2.size() ? static_cast<float>(q.cell_values2[k]) : 0.0f;
  }
  (code == 3 || code == 4 ? corner_vectors : corner_values) = std::move(corners);
  return true;
}

std::uint8_t quadtree_face_flag(std::int32_t face, std::int32_t kind) {
  // Any flag other than 1 is reported as 0.
  return cell_selection::qt_face_flag(face, kind) == 1 ? 1 : 0;
}

void quadtree_face_values(std::int32_t face, std::int32_t kind, std::int32_t code, float& x, float& y, bool& no_x,
                          bool& no_y) {
  const bool vector = code == 3 || code == 4;
  // Scalar types are asked for with code 0, whatever their own code; 3 and 4 are passed on as they
  // are.
  const cell_selection::QtFaceValue v = cell_selection::qt_face_values(face, kind, 1, kNoValue, vector ? code : 0);
  x = static_cast<float>(v.value);
  y = static_cast<float>(v.value2);
  no_x = x == kNoValue;
  // The second value has a meaning for vector types alone, so a scalar never reports it missing.
  no_y = vector && y == kNoValue;
}

void fill_quadtree_breaklines() {
  const elevation::HrThinLineLists& l = elevation::hr_thin_line_lists();
  const elevation::HrPolylineStore& lines = elevation::hr_polyline_store();
  cell_selection::QtModel& q = cell_selection::qt_model();
  q.breaks.clear();
  q.u_break_faces.clear();
  q.v_break_faces.clear();
  // The corners must already be in the model: with none, this limit is 0 and every record is
  // skipped.
  const int n_corners = static_cast<int>(q.corners.size());
  for (const elevation::HrCorner& c : l.h) {
    if (c.key1 < 1 || c.key1 > n_corners) continue;
    cell_selection::QtBreakRecord r;
    r.corner = c.key1;
    r.x1 = c.x1, r.x2 = c.x2, r.y1 = c.y1, r.y2 = c.y2;
    r.breakline = c.polyline;
    r.value = c.value;
    q.breaks.push_back(r);
  }
  for (const elevation::HrFace& f : l.u) q.u_break_faces.push_back({f.key1, f.key2});
  for (const elevation::HrFace& f : l.v) q.v_break_faces.push_back({f.key1, f.key2});
  output_formats::BreaklineZhTable& t = output_formats::breakline_zh_table();
  t.reset();
  // Line k is stored at index k and known as number k + 1, which is how
  // quadtree_breakline_at_point finds it. Skipping a line here would shift the numbers of those
  // after it.
  for (std::size_t k = 0; k < lines.x.size() && k < lines.y.size(); ++k) t.breaklines.push_back({lines.x[k], lines.y[k]});
  t.built = true;
}

void quadtree_breakline_sides() {
  std::vector<cell_selection::QtBreakRecord>& records = cell_selection::qt_model().breaks;
  // The labelling works on its own point type, so each record's face count and side flags are
  // copied in and the labels copied back by the same index. Both inputs must be set on the records
  // beforehand.
  std::vector<output_formats::BreaklineZhPoint> points(records.size());
  for (std::size_t r = 0; r < records.size(); ++r) {
    points[r].nf = records[r].n_faces;
    points[r].flag = records[r].sides;
  }
  output_formats::label_breakline_zh_sides(points);
  for (std::size_t r = 0; r < records.size(); ++r) records[r].labels = points[r].label;
}

void quadtree_breakline_at_point(int record, int breakline, double x, double y, double search) {
  cell_selection::QtBreakRecord& rec = core::at1(cell_selection::qt_model().breaks, record);
  const std::vector<output_formats::Breakline>& lines = output_formats::breakline_zh_table().breaklines;
  output_formats::BreaklineZhPoint p;
  // The projection starts from the end points already in the record and may change them, so they
  // are loaded first and written back afterwards together with the foot.
  p.x1 = rec.x1, p.y1 = rec.y1, p.x2 = rec.x2, p.y2 = rec.y2;
  // A number outside the table is projected onto an empty breakline instead of indexing past the
  // list.
  const bool known = breakline >= 1 && static_cast<std::size_t>(breakline) <= lines.size();
  output_formats::project_breakline_zh(p, known ? lines[static_cast<std::size_t>(breakline) - 1]
                                                : output_formats::Breakline{},
                                       x, y, search);
  rec.x1 = p.x1, rec.y1 = p.y1, rec.x2 = p.x2, rec.y2 = p.y2;
  rec.fx = p.fx, rec.fy = p.fy;
}

}  // namespace kivran::quadtree_results
