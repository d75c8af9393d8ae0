#include "gis_objects/read_next_object.h"

#include <algorithm>
#include <span>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/po_attributes.h"
#include "gis_objects/read_record_items.h"
#include "gis_objects/read_settings.h"
#include "kivran/module_reset.h"

namespace kivran::gis_objects {

namespace {

constexpr std::size_t kPoTypeWidth = 256;

struct ReaderState {
  gis::GisObject object;
  std::string record;
  std::string activity;
};
ReaderState& state() {
  static ReaderState s;
  return s;
}

// The reader's object keeps its coordinates-read flag between calls.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { state() = ReaderState{}; });

bool kind_is(const std::string& kind, std::string_view code) { return kind.compare(0, code.size(), code) == 0; }

// Parses the record by kind into fresh records; false when the record ran out.
bool parse_record(NextObjectCall& call, const std::string& record, const std::string& activity, bool is_point,
                  bool is_line, double ref_x, double ref_y, bool& report) {
  RecordItems items(record);
  report = true;
  const std::string& kind = call.kind;
  if (kind_is(kind, "PO") || kind_is(kind, "LP")) {
    report = !call.reporting_location;
    const PoGeometry geometry = is_point ? PoGeometry::kPoint : is_line ? PoGeometry::kLine : PoGeometry::kRegion;
    const double x = call.reporting_location ? ref_x : call.x[0], y = call.reporting_location ? ref_y : call.y[0];
    return read_po_attributes(record, geometry, call.reporting_location, kGridPoAttributeRules, activity, x, y,
                              call.po, call.error_flag) == PoAttributeStatus::kOk;
  } else if (kind_is(kind, "FC")) {
    call.fc = FcRecord{};
    FcRecord& r = call.fc;
    items.text_item(r.type, 2);
    for (double* v : {&r.invert, &r.obvert_or_bc_height, &r.u_width_factor, &r.v_width_factor, &r.add_form_loss,
                      &r.mannings_n, &r.no_walls_or_neg_width})
      items.real_item(*v);
    items.text_item(r.blocked_sides, 10);
    items.text_item(r.invert_2, 10);
    items.text_item(r.obvert_2, 10);
  } else if (kind_is(kind, "GLO")) {
    call.glo = GloRecord{};
    GloRecord& r = call.glo;
    items.text_item(r.datafile, 1000);
    for (double* v : {&r.bottom_elevation, &r.top_elevation, &r.increment}) items.real_item(*v);
  }
  if (items.status() == RecordItems::Status::kBadValue) gis_error_exit(activity);
  return items.status() == RecordItems::Status::kOk;
}

// Every object in turn as read: each section's vertices, a region's rings, its record split.
bool next_item(int id, GisItem& o) {
  // Module data: none (scratch vertices, refilled for every object).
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
    o = GisItem{};
    o.point = obj.is_point;
    o.line = obj.is_line || obj.is_pline || obj.is_pline_multiple;
    o.region = obj.is_region;
    o.multi_line = obj.is_pline_multiple;
    o.multi_point = obj.is_multipoint;
    o.other = !(o.point || o.line || o.region);
    o.type_name = obj.type_name;
    o.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    o.record_read = gis::gisReadRecord(id, obj, o.record, gis::kMaxRecordText);
    if (o.record_read) o.attributes = core::quoted_list_items(o.record);
    for (int k = 0; k < obj.n_sections; ++k) {
      int n = 0;
      double cx = core::kNoLocation, cy = core::kNoLocation, angle = 0, length = 0;
      gis::gisReadObject(id, obj, std::span<double>(bx), std::span<double>(by), gis::kMaxGisVertices, n, cx,
                         cy, angle, length, true);
      if (k == 0) {
        o.first_ring = n;
        o.cx = cx;
        o.cy = cy;
      }
      if (n <= 0) continue;
      if (obj.is_region)
        for (int r = 1; r <= std::min(obj.nr, gis::kMaxObjectParts); ++r)
          o.ring_ends.push_back(static_cast<int>(o.x.size()) + obj.ir[static_cast<std::size_t>(r)]);
      o.parts.push_back(static_cast<int>(o.x.size()) + 1);
      o.part_cx.push_back(cx);
      o.part_cy.push_back(cy);
      o.x.insert(o.x.end(), bx.begin(), bx.begin() + n);
      o.y.insert(o.y.end(), by.begin(), by.begin() + n);
      o.ends.push_back(static_cast<int>(o.x.size()));
    }
    return true;
  }
}

void read_next(NextObjectCall& call) {
  if (call.item != nullptr) {
    call.found = next_item(call.gis_id, *call.item);
    call.done = !call.found;
    return;
  }
  ReaderState& st = state();
  gis::GisObject& obj = st.object;
  gis::GisLayer& layer = gis::gis_layer_table()[call.gis_id];
  const ObjectReadSettings& settings = object_read_settings();
  const std::size_t cap = static_cast<std::size_t>(std::max(call.capacity, 2));
  for (auto* v : {&call.x, &call.y, &call.local_x, &call.local_y})
    if (v->size() < cap) v->resize(cap, 0.0);
  for (auto* v : {&call.cell_i, &call.cell_j})
    if (v->size() < cap) v->resize(cap, 0);

  for (;;) {  // until an object is returned or the layer ends
    st.activity = "Looking for next GIS object.";
    call.found = false;
    double ref_x = 0, ref_y = 0;
    while (!layer.end_of_data) {
      if (!gis::gisObjectType(call.gis_id, obj)) {
        if (!layer.end_of_data) break;
        continue;
      }
      st.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
      const bool have_record = gis::gisReadRecord(call.gis_id, obj, st.record, gis::kMaxRecordText);
      const bool used = obj.is_point || obj.is_line || obj.is_pline || obj.is_region;
      double angle = 0, length = 0;
      if (used && have_record) {
        st.activity = "Reading coordinates of MapInfo object in .mif file";
        gis::gisReadObject(call.gis_id, obj, std::span<double>(call.x), std::span<double>(call.y), call.capacity,
                           call.n_vertices, ref_x, ref_y, angle, length, true);
        const bool as_point = obj.is_point || obj.is_region;
        call.is_point_out = as_point;
        if (as_point) {
          call.x[0] = call.x[1] = ref_x;
          call.y[0] = call.y[1] = ref_y;
          call.n_vertices = 2;
        }
        call.found = true;
        break;
      }
      int n = 0;
      double cx = 0, cy = 0;
      for (int s = 0; s < obj.n_sections; ++s)
        gis::gisReadObject(call.gis_id, obj, std::span<double>(call.x), std::span<double>(call.y), call.capacity, n,
                           cx, cy, angle, length, false);
      if (!have_record) continue;
      report_ignored_object({.used = "Only Points, Lines, Polylines, Regions & Region Centers used.",
                             .is_error = settings.ignored_object_is_error,
                             .blank_line_when_unlocated = false},
                            obj.type_name, obj.coords_read ? call.x[0] : core::kNoLocation,
                            obj.coords_read ? call.y[0] : core::kNoLocation, call.error_flag);
    }
    const bool is_line = obj.is_line || obj.is_pline;
    if (call.found && kind_is(call.kind, "PO") && obj.is_region) {
      call.found = false;
      call.done = layer.end_of_data;
      return;
    }
    if (!call.found) break;

    st.activity = "Reading attribute data in GIS layer.";
    bool report = true;
    if (!parse_record(call, st.record, st.activity, call.is_point_out && obj.is_point, is_line, ref_x, ref_y,
                      report)) {
      call.done = true;
      return;
    }
    const Domain2D& dom = domain_2d();
    if ((kind_is(call.kind, "PO") || kind_is(call.kind, "LP")) && !call.reporting_location)
      call.po.type = normalise_po_type(call.po.type, is_line, settings.solver_select);
    if (call.picker == nullptr) break;
    call.n_cells = 0;
    const std::string name = "2d_" + std::string(core::trim_right(call.kind));
    for (int k = 0; k < call.n_vertices; ++k) {
      double lu, lv;
      dom.to_local(call.x[k], call.y[k], lu, lv);
      BcCell cell;
      if (!call.picker->vertex_cell(call.x[k], call.y[k], cell)) continue;
      const int i = cell.i, j = cell.j;
      const bool take = (call.reporting_location && is_line) ||
                        check_cell_in_domain(call.log_unit, i, j, call.x[k], call.y[k], name, report, call.error_flag);
      if (!take) continue;
      call.cell_i[call.n_cells] = i;
      call.cell_j[call.n_cells] = j;
      call.local_x[call.n_cells] = lu;
      call.local_y[call.n_cells] = lv;
      ++call.n_cells;
    }
    if (call.n_cells > 0 || call.reporting_location) break;
    // The object selects no cell in the domain: the next one is sought.
  }
  call.done = !call.found || layer.end_of_data;
}

}  // namespace

std::string normalise_po_type(std::string type, bool is_line, int solver_select) {
  const std::size_t length = core::trim_right(type).size();
  type.resize(kPoTypeWidth, '_');
  for (std::size_t k = 0; k < kPoTypeWidth; ++k)
    if (k >= length || type[k] == ' ') type[k] = '_';
  if (!is_line) return type;
  return po_line_types(type, {.level_forms = solver_select == 2 || solver_select == 3, .structure_span = 3});
}

void kdrdmi_region(NextObjectCall& call) { read_next(call); }

}  // namespace kivran::gis_objects
