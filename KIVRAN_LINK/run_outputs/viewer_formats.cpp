/*
 * Turns the model's point values and the domains' cells into input for the Blue Kenue,
 * flood-viewer and .kgo writers, one output zone at a time. point_formats takes a result type for
 * the current zone, gets the zone's lasting record from viewers(), which builds it on first use,
 * and passes both to the writers. The cell files go another way: wrc_step and wrc_maxima copy a
 * domain's cells into row order and write one block. The zone numbering comes from the mesh
 * writer, so the triangle mesh must exist before the point outputs, the Blue Kenue headers or the
 * link mesh are asked for.
 */
#include "run_outputs/viewer_formats.h"

#include <stdexcept>
#include <algorithm>
#include <ctime>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/messages.h"
#include "core/units.h"
#include "gis_objects/domain_2d.h"
#include "gridded_inputs/grid_factors.h"
#include "kivran/module_reset.h"
#include "map_output/final_output_writers.h"
#include "map_output/kgo_output.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_headers.h"
#include "map_output/waterride_output.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_writer.h"
#include "packaging/triangle_mesh.h"
#include "run_state/setup_s2_state.h"
#include "flood_viewer/waterride_start.h"
#include "run_state/summaries.h"
#include "run_state/time_loop_state.h"
#include "run_state/stage_one_record.h"
#include "run_state/map_output_grids.h"

namespace kivran::run_outputs {
namespace {

namespace mo = kivran::map_output;
namespace cp = kivran::control_passes;
namespace gi = kivran::gridded_inputs;
namespace rs = kivran::run_state;

// A negative number would wrap to a huge index, so zone_record and zone_mesh test the sign before
// they convert.
std::size_t ix(int v) { return static_cast<std::size_t>(v); }

// One zone's files of the outside viewers and the numbering of its share of the triangles.
struct ZoneViewers {
  // Set as the last step of viewers(), so a record whose building was broken off is built again at
  // the next call.
  bool ready = false;
  // The writers' own state lasts from one output time to the next, so a zone's record must not be
  // rebuilt in the middle of a run.
  mo::BlueKenueFiles blue_kenue;
  mo::WaterRideZone waterride;
  std::vector<std::int32_t> model_point;  // zone node -> whole-model point (zones above 0)
  std::int32_t n_points = 0;
  std::vector<std::array<std::int32_t, 3>> triangles;  // in the zone's numbering
  // One entry per zone triangle; viewers() sets them to 1.
  std::vector<std::uint8_t> active;
  // The zone's .kgo grid points: the covering triangle and its two weights, x fastest.
  std::int32_t kgo_x = 0, kgo_y = 0;
  // 0 where the point lies outside the grid the factors were made for.
  std::vector<std::int32_t> kgo_element;
  std::vector<float> kgo_s, kgo_t;
};

// A zone's triangle mesh as the flood viewer's link file takes it.
struct LinkMesh {
  // The arrays stay in point_run() after zone_link_mesh returns, until its next call refills them
  // for another zone.
  std::vector<double> x, y;
  std::vector<float> z;
  std::vector<std::array<std::int32_t, 3>> elements;  // whole-model node numbers
};

// What the point outputs keep between calls. Assigning a fresh object in reset() drops the zones,
// the copies and the stored ground levels together, so none can outlive the mesh it came from.
struct PointFormatRun {
  std::vector<ZoneViewers> zones;
  LinkMesh link_mesh;
  std::vector<float> scratch;  // the grid file's copy of the point pairs
  std::vector<float> point_bed;  // ground level of every whole-model point
  void reset() { *this = PointFormatRun{}; }
};
// A static inside the function is built at first use, so it does not depend on the order in which
// source files are initialised.
PointFormatRun& point_run() {
  static PointFormatRun r;
  return r;
}
// The variable exists only so that the reset is registered while the program starts; its value is
// not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { point_run().reset(); });

// Returns a reference into the shared list, so changes made through it, such as the units
// point_formats puts back, reach the rest of the run. The message text ends at the verb because
// not_available completes the sentence.
cp::ZoneOutputRecord& zone_record(int zone) {
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  if (zone < 0 || ix(zone) >= zones.size()) core::not_available("The files of output zone " + std::to_string(zone) + " are");
  return zones[ix(zone)];
}

// A zone's entry alone is not enough: the model's triangles must be there too, as the zone's
// numbers refer to them.
const packaging::ZoneMesh& zone_mesh(int zone) {
  const packaging::MeshWriterState& st = packaging::mesh_writer_state();
  if (zone < 0 || ix(zone) >= st.zones.size() || packaging::model_triangle_view().empty())
    core::not_available("The triangle mesh of output zone " + std::to_string(zone) + " is");
  return st.zones[ix(zone)];
}

// The zone's grid window on the whole model's grid output: rows from the south, columns
// from the west.
struct GridWindow {
  // Both ends are included, so columns 2 to 4 make 3; the defaults of 1 and 0 make an empty
  // window. Reversed ends can give a negative count, which is why sizes are clamped to 0
  // elsewhere.
  std::int32_t r1 = 1, r2 = 0, c1 = 1, c2 = 0;
  std::int32_t rows() const { return r2 - r1 + 1; }
  std::int32_t cols() const { return c2 - c1 + 1; }
};
GridWindow grid_window(int zone) {
  const output_formats::ZoneCells& c = output_formats::output_zone_cells().zone(zone);
  return {c.first_row, c.last_row, c.first_col, c.last_col};
}

// Copies, for the points of the zone's window, the covering triangle and weights from the whole
// model's grid factors. With a window from row 1, column 2 and 3 points wide, point x = 1, y = 2
// reads row 2, column 2 and is stored at (2 - 1) * 3 + 0 = 3.
void sample_kgo_grid(int zone, ZoneViewers& v) {
  const GridWindow w = grid_window(zone);
  const gi::GridFactors& f = rs::grid_output_factors();
  v.kgo_x = std::max(w.cols(), 0);
  v.kgo_y = std::max(w.rows(), 0);
  const std::size_t n = ix(v.kgo_x) * ix(v.kgo_y);
  v.kgo_element.assign(n, 0);
  v.kgo_s.assign(n, 0.0f);
  v.kgo_t.assign(n, 0.0f);
  for (std::int32_t y = 1; y <= v.kgo_y; ++y)
    for (std::int32_t x = 1; x <= v.kgo_x; ++x) {
      const std::int32_t r = w.r1 + y - 1, c = w.c1 + x - 1;
      // A point beyond the factors' grid keeps element 0 and zero weights from the fill above.
      if (r < 1 || c < 1 || r > f.rows || c > f.cols) continue;
      const std::size_t p = f.at(r, c), k = ix(y - 1) * ix(v.kgo_x) + ix(x - 1);
      v.kgo_element[k] = f.element[p];
      v.kgo_s[k] = f.f1(p);
      v.kgo_t[k] = f.f2(p);
    }
}

// Builds a zone's record at its first call and afterwards returns it as it stands, with the
// writers' state in it. Units, offsets and mesh numbering are therefore read once, and have to be
// final by then.
ZoneViewers& viewers(int zone) {
  std::vector<ZoneViewers>& all = point_run().zones;
  // Growing the list can move its records, so a reference from an earlier call must not be used
  // after a call for a higher zone.
  if (all.size() <= ix(zone)) all.resize(ix(zone) + 1);
  ZoneViewers& v = all[ix(zone)];
  if (v.ready) return v;
  const cp::ZoneOutputRecord& rec = zone_record(zone);
  const packaging::ZoneMesh& zm = zone_mesh(zone);
  // Slots 2 to 5 of the zone's unit list become files 0 to 3 here.
  for (int k = 0; k < 4; ++k) v.blue_kenue[ix(k)].unit = rec.state.t3_units[ix(k + 2)];
  v.n_points = zm.running_node;
  // Zone 0 is the whole model, whose node numbers need no translation, so its map stays empty. For
  // other zones the map is cut or filled with 0 to exactly n_points entries.
  if (zone > 0) v.model_point = zm.node_to_model;
  v.model_point.resize(zone > 0 ? ix(v.n_points) : 0, 0);
  const packaging::TriangleView model = packaging::model_triangle_view();
  const packaging::ZoneTriangles t =
      zone == 0 ? packaging::zone_triangles(model, zm.running_node, zm.running_element, nullptr, nullptr, nullptr)
                : packaging::zone_triangles(model, zm.running_node, zm.running_element, &zm.node_to_model,
                                            &zm.element_to_model, &zm.model_to_node);
  v.triangles = t.triangles;
  v.active.assign(v.triangles.size(), 1);
  mo::WaterRideZone& w = v.waterride;
  // The units and start positions carry on from the headers: the first file's values begin at the
  // offset the mesh writer recorded, the second's straight after its fixed header length.
  w.wrb_unit = rec.state.wrb.unit;
  w.wrb_block_word = zm.wrb_values_offset;
  w.wrr_unit = rec.state.wrr.unit;
  const GridWindow g = grid_window(zone);
  w.wrr_cols = std::max(g.cols(), 0);
  w.wrr_rows = std::max(g.rows(), 0);
  w.wrr_block_offset = flood_viewer::kWrrHeaderBytes;
  w.wrr_fast = commands::control_settings().extras.wrr_write_method == 1;
  w.size(v.n_points);
  // Sampled only on request; otherwise the sizes stay 0 and the arrays empty.
  if (rec.settings.format[cp::kSlotKgo]) sample_kgo_grid(zone, v);
  v.ready = true;
  return v;
}

mo::ZonePoints zone_points(int zone, const ZoneViewers& v) { return {zone, v.n_points, v.model_point}; }

// The ground level of every whole-model point, which the grid file's maxima carry.
std::span<const float> point_bed() {
  // Filled once from the first member of each stored pair and then reused, so it must not be asked
  // for before the mesh writer's values are complete. While there are no values the list stays
  // empty and the next call tries again.
  std::vector<float>& bed = point_run().point_bed;
  if (!bed.empty()) return bed;
  for (const std::array<float, 2>& value : packaging::mesh_writer_state().stores.values) bed.push_back(value[0]);
  return bed;
}

// A unit a writer closed for good leaves the zone's record, so that the end of the run
// closes no file that took its number since.
int still_open(int unit) { return unit > 0 && core::unit_file(unit) != nullptr ? unit : -1; }

// The hazard range follows the number of hazard outputs: with 3 of them types 41 to 43 pass and 44
// does not.
bool in_maxima_frames(int type) {
  return type == 1 || type == 2 || type == 3 || type == 21 || type == 51 ||
         (type >= 41 && type <= 40 + mo::hazard_slot_count());
}

// Gathers the zone's switches and the run's settings for one type and hands them to the writer
// with the zone's own files and numbering. Only maxima are filtered by type; time steps and minima
// go on to the writer.
void blue_kenue(ZoneViewers& v, const mo::ViewerCall& vc, int zone) {
  const mo::MapRunSettings& s = mo::map_run_settings();
  const mo::MapZone& mz = mo::current_zone();
  // A maxima frame holds the types its header lists, no others.
  if (vc.statistic == 1 && !in_maxima_frames(vc.code)) return;
  mo::BlueKenueCall b;
  b.due = mo::zone_format(mo::kMapT3) && mz.grid_outputs;
  b.static_bed = s.static_bed;
  // Gauge levels go with the whole-model zone only, even when the setting is on.
  b.gauge_levels = zone == 0 && s.gauge_levels;
  b.entry = mz.request[mo::kMapT3][ix(vc.code)];
  const std::array<std::int32_t, 3>& date = commands::control_settings().extras.bluekenue_start_date;
  // Only the date can be set, so the start is midnight of that day.
  b.start = {date[0], date[1], date[2], 0, 0, 0, 0};
  b.completed_steps = rs::time_loop().step_counter;
  mo::write_blue_kenue_values(v.blue_kenue, vc, b, zone_points(zone, v));
}

// Builds the call for both viewer files; each is due only if the zone has its format on and grid
// outputs are wanted.
mo::WaterRideCall waterride_call(std::span<const float> pairs) {
  const mo::MapZone& mz = mo::current_zone();
  mo::WaterRideCall c;
  c.wrb = mo::zone_format(mo::kMapWrb) && mz.grid_outputs;
  c.wrr = mo::zone_format(mo::kMapWrr) && mz.grid_outputs;
  // No file of the viewer's TIN form is opened: the "WRC" format writes the cell files of
  // each domain instead.
  c.wrc = false;
  c.debug = mo::map_run_settings().debug;
  c.log_unit = core::message_channels().log_unit;
  // The grid file's maxima put the ground levels into the pairs: a copy takes them, so the
  // whole model's values stay for the zones that follow.
  std::vector<float>& scratch = point_run().scratch;
  // Refilled for each call, so ground levels put in for one type are gone before the next.
  scratch.assign(pairs.begin(), pairs.end());
  c.pairs = scratch;
  c.point_bed = point_bed();
  c.point_offset = 0;
  return c;
}

// Types 1 and 3 pass for any statistic. A hazard type passes only with the maxima, and only if the
// zone has an entry for it: type 42 looks at entry 2.
bool waterride_type(const mo::ViewerCall& vc) {
  if (vc.code == 1 || vc.code == 3) return true;
  if (!mo::is_hazard_type(vc.code) || vc.statistic != 1) return false;
  const auto& r = mo::current_zone().waterride_hazard[ix(vc.code - 40)];
  return r[0] > 0 || r[1] > 0;
}

// Does nothing unless the zone's format is on, its file record exists and the type has an open
// first unit. The records are made by write_kgo_zone_headers, so before that call no values are
// written.
void kgo(ZoneViewers& v, const mo::ViewerCall& vc, int zone) {
  std::vector<mo::KgoZoneFiles>& files = mo::kgo_state().zones;
  if (!mo::zone_format(mo::kMapKgo) || ix(zone) >= files.size()) return;
  mo::KgoZoneFiles& f = files[ix(zone)];
  if (vc.code < 1 || vc.code > mo::kKgoSlots || f.units[ix(vc.code)][0] < 1) return;
  // The writer is not given a file record as an argument, so the zone's record has to be in the
  // shared work slot before the call.
  mo::kgo_state().work = f;
  mo::KgoPoints p;
  p.n_x = v.kgo_x;
  p.n_y = v.kgo_y;
  // Points run x fastest, as sample_kgo_grid stored them, so one row is kgo_x entries long.
  p.stride = v.kgo_x;
  p.element = v.kgo_element;
  p.s = v.kgo_s;
  p.t = v.kgo_t;
  const gi::MapMesh& mesh = packaging::model_map_mesh();
  mo::KgoMesh m;
  m.geometry = &mesh;
  m.active = mesh.active;
  m.membership = mesh.membership;
  // The membership table advances by the whole model's triangle count from one run of triangles to
  // the next.
  m.membership_stride = mesh.n_triangles();
  m.values = vc.pairs;
  mo::write_kgo_values(vc.code, vc.time, zone, p, m);
}

}  // namespace

// Blue Kenue, flood-viewer and .kgo outputs of a type for the current zone, on the last
// domain's call; type 100 ends the output time.
void point_formats(int type, const mo::MapCall& call, int /*statistic_selector*/, std::span<const float> points) {
  const int zone = mo::map_zones().current;
  ZoneViewers& v = viewers(zone);
  mo::ViewerCall vc;
  vc.code = type;
  vc.time = call.time;
  // 1 for the maxima, -1 for any other final output and 0 for an ordinary output time; the filters
  // in blue_kenue and waterride_type depend on these values.
  vc.statistic = call.final_output ? (call.maxima_output ? 1 : -1) : 0;
  // Turns the type into the hazard's own number: type 43 asks for the id of slot 3. Other types
  // carry 0.
  vc.hazard_formula = mo::is_hazard_type(type) ? mo::hazard_slot_id(type - 40) : 0;
  vc.pairs = points;
  const mo::ZonePoints zp = zone_points(zone, v);
  const mo::ZoneTriangles tri{v.triangles, v.active};
  cp::ZoneOutputRecord& rec = zone_record(zone);
  if (type == mo::kMapTypes) {
    mo::end_viewer_output_time(v.blue_kenue, v.waterride, vc, waterride_call(points), zp, true);
  } else {
    blue_kenue(v, vc, zone);
    if (waterride_type(vc)) mo::write_waterride_values(v.waterride, vc, waterride_call(points), zp, tri);
    kgo(v, vc, zone);
  }
  rec.state.wrb.unit = still_open(v.waterride.wrb_unit);
  rec.state.wrr.unit = still_open(v.waterride.wrr_unit);
}

namespace {

// The cells of a domain as the cell files read them: rows along i, j fastest.
struct CellCopy {
  // The hazards are one list, a full run of cells for the first hazard, then one for the second,
  // and so on; only wrc_maxima fills it.
  std::vector<std::int32_t> active, wet, status;
  std::vector<real> bed, level, speed, direction, hazards;
  flood_viewer::WrrCells cells;
};

// Brings a domain's arrays from the solver's order into rows along i with j fastest. In a domain
// with ny = 2, cell (2, 1) goes to position 2 and cell (3, 2) to 5. Level, wet flags, speed and
// direction are arguments, so the same copy serves an output time and the maxima.
void copy_cells(const mo::MapDomainInput& in, int zone, std::span<const real> level, std::span<const logical4> wet,
                std::span<const real> speed, std::span<const real> direction, CellCopy& out) {
  const std::size_t n = in.cells();
  // An empty mask means that the whole domain belongs to the zone, which is how zone 0 is handled.
  const std::span<const logical4> own =
      zone == 0 ? std::span<const logical4>() : mo::need(mo::map_writers().zone_cells, "The cells of an output zone are")(zone, in.domain);
  for (auto* v : {&out.active, &out.wet, &out.status}) v->assign(n, 0);
  for (auto* v : {&out.bed, &out.level, &out.speed, &out.direction}) v->assign(n, real(0));
  // A field that is missing or too short reads as 0 instead of being read past its end.
  auto at = [](std::span<const real> a, std::size_t k) { return k < a.size() ? a[k] : real(0); };
  for (int i = 1; i <= in.nx; ++i)
    for (int j = 1; j <= in.ny; ++j) {
      const std::size_t k = in.at(i, j), r = ix(i - 1) * ix(in.ny) + ix(j - 1);
      const std::int32_t code = k < in.code.size() ? in.code[k] : 0;
      // Only the lowest bit decides, so a flag stored as 1 and one stored as -1 both count as
      // true.
      const bool mine = own.empty() || (k < own.size() && (own[k] & 1) != 0);
      // Any code but 0, negative ones included, makes the cell active if the zone owns it; status
      // keeps the code itself, also for cells outside the zone.
      out.active[r] = code != 0 && mine ? 1 : 0;
      out.status[r] = code;
      out.wet[r] = k < wet.size() && (wet[k] & 1) != 0 ? 1 : 0;
      out.bed[r] = at(in.zc, k);
      out.level[r] = at(level, k);
      out.speed[r] = at(speed, k);
      out.direction[r] = at(direction, k);
    }
  out.cells.rows = in.nx;
  out.cells.cols = in.ny;
  out.cells.active = out.active;
  out.cells.wet = out.wet;
  out.cells.status = out.status;
  out.cells.bed_depth = out.bed;
  out.cells.level = out.level;
  out.cells.speed = out.speed;
  out.cells.direction = out.direction;
}

// The cell-centre plane of a two-plane field.
std::span<const real> centres(std::span<const real> planes, std::size_t n) {
  // With n = 6 the second plane is entries 6 to 11. Fewer than two planes give an empty view,
  // which copy_cells turns into zeros.
  return planes.size() >= 2 * n ? planes.subspan(n, n) : std::span<const real>();
}

// Null means that the zone has no open cell file; both callers then return without writing.
flood_viewer::WaterRideZoneFiles* cell_files(int zone) {
  std::vector<flood_viewer::WaterRideZoneFiles>& all = flood_viewer::waterride_zones();
  if (zone < 0 || ix(zone) >= all.size() || all[ix(zone)].control_unit <= 0) return nullptr;
  return &all[ix(zone)];
}

flood_viewer::WrrFrame frame_of(int domain) {
  flood_viewer::WaterRideStartServices& s = flood_viewer::waterride_start_services();
  return core::need(s.domain_frame, "The grid frame of a 2D domain is")(domain);
}

// The planes start out as the empty value, so a position the writer does not fill is not mistaken
// for a result of 0.
std::vector<float> empty_planes(const flood_viewer::WrrWindow& w, int n) {
  return std::vector<float>(ix(n) * ix(std::max(w.rows(), 0)) * ix(std::max(w.cols(), 0)), flood_viewer::kWrrEmpty);
}

}  // namespace

// One output time of a zone's cell file of the working domain.
void wrc_step(int zone, const mo::MapCall& call, const mo::MapDomainInput& in) {
  // Tested before the frame is fetched, so a zone without cell files needs no frame service.
  flood_viewer::WaterRideZoneFiles* files = cell_files(zone);
  if (files == nullptr || !mo::zone_format(mo::kMapWrc)) return;
  const flood_viewer::WrrFrame frame = frame_of(in.domain);
  CellCopy copy;
  copy_cells(in, zone, in.h, in.wet, centres(in.speed, in.cells()), centres(in.direction, in.cells()), copy);
  std::vector<float> buffer = empty_planes(frame.window, files->step_count);
  flood_viewer::write_wrr_step_unit(*files, in.domain, static_cast<float>(call.time), false, frame, copy.cells, buffer,
                      files->step_count, {}, {});
}

// The block of maxima of a zone's cell file of a domain, from what the run tracked.
void wrc_maxima(const mo::FinalPass& pass) {
  // Unlike wrc_step, this tests only for the file, not for the zone's format at the current output
  // time.
  flood_viewer::WaterRideZoneFiles* files = cell_files(pass.zone);
  if (files == nullptr) return;
  // The domain is made the working one before its arrays are fetched, because a final pass may
  // name a domain other than the last one used.
  gis_objects::kdinit_2d_domain(pass.domain);
  const mo::MapDomainInput in = mo::map_domain_input(pass.domain);
  const mo::MapDomainStore& st = mo::domain_store(pass.domain);
  const flood_viewer::WrrFrame frame = frame_of(pass.domain);
  CellCopy copy;
  // Wet means wet at some time in the run, so a cell that has dried out by the end still counts as
  // wet in the block of maxima.
  copy_cells(in, pass.zone, st.max_h[1], st.ever_wet, st.max_v[1], st.max_dir[1], copy);
  // One layer of the cells per hazard output, in the same order as the cells.
  std::vector<std::int32_t> codes;
  // A hazard without a stored layer is still added, as zeros, so that the layers stay in step with
  // the codes. With 2 hazards and 6 cells the second layer is entries 6 to 11.
  for (int k = 1; k <= mo::hazard_slot_count(); ++k) {
    codes.push_back(mo::hazard_slot_id(k));
    const mo::StoreGrid* layer = ix(k - 1) < st.hazard_max[1].size() ? &st.hazard_max[1][ix(k - 1)] : nullptr;
    for (int i = 1; i <= in.nx; ++i)
      for (int j = 1; j <= in.ny; ++j) {
        const std::size_t c = in.at(i, j);
        copy.hazards.push_back(layer != nullptr && c < layer->size() ? (*layer)[c] : real(0));
      }
  }
  // The maxima block has its own number of planes, max_count, where an output time has step_count.
  std::vector<float> buffer = empty_planes(frame.window, files->max_count);
  flood_viewer::write_wrr_step_unit(*files, pass.domain, 0.0f, true, frame, copy.cells, buffer, files->max_count, copy.hazards, codes);
}

// Fills one plane of a zone's grid file (rows from the north, each from the west) with
// member 1 or 2 of the point pairs.
void wrr_grid_fill(int zone, int member, std::span<const float> pairs, std::span<float> plane, bool ground) {
  gi::MapMesh& mesh = packaging::model_map_mesh();
  if (mesh.n_nodes() == 0) core::not_available("Grid map output (the map-output mesh) is");
  // Not named again, but the pairs reach the fill only through this object, so it must live until
  // map_grid_fill has returned.
  const gi::LentPoints lent(mesh, pairs, ground);
  const GridWindow w = grid_window(zone);
  std::vector<float> out;
  gi::map_grid_fill(rs::grid_output_factors(), w.r1, w.r2, w.c1, w.c2, mesh, zone, member, 1, false, out);
  const std::size_t cols = ix(std::max(w.cols(), 0));
  for (std::int32_t row = 1; row <= w.rows(); ++row)
    for (std::int32_t c = w.c1; c <= w.c2; ++c) {
      // The fill's result runs down each column, from column 1 and with r2 entries per column,
      // while the plane runs along rows from column c1. For rows 1 to 2 and columns 2 to 4, row 2
      // of column 3 is read at 2 * 2 + 1 = 5 and put at 1 * 3 + 1 = 4.
      const std::size_t to = ix(row - 1) * cols + ix(c - w.c1);
      const std::size_t from = ix(c - 1) * ix(w.r2) + ix(row - 1);
      // A value the fill did not return becomes the no-value mark, and positions beyond the end of
      // the plane are dropped.
      if (to < plane.size()) plane[to] = from < out.size() ? out[from] : gi::kFillNoValue;
    }
}

// The Blue Kenue files' headers of a zone: the attributes it asks for and its triangles.
void t3_headers(int zone) {
  const cp::ZoneOutputRecord& rec = zone_record(zone);
  const mo::MapZone& mz = mo::map_zones().zones.at(ix(zone));
  const packaging::ZoneMesh& zm = zone_mesh(zone);
  mo::MeshHeaderRun run;
  run.simulation_name = cp::simulation_naming().simulation_name;
  run.build_text = cp::build_identity().build_text;
  run.control_file = cp::control_file_run().control_file;
  run.log_file = cp::run_logs().log_file_name;
  run.host_name = cp::control_file_run().host_name;
  const std::time_t start = static_cast<std::time_t>(rs::stage_one_record().run_start_second);
  std::tm local{};
  // The start date stays at its default when no start second was recorded or it cannot be
  // converted to local time.
  if (start > 0 && localtime_r(&start, &local) != nullptr) run.start_date = cp::start_stamp(local);
  run.static_bed = mo::map_run_settings().static_bed;
  for (int k = 1; k <= mo::hazard_slot_count(); ++k) {
    const mo::MapOutputServices& s = mo::map_output_services();
    // An empty label is added when there is no label service, so that label k still belongs to
    // hazard k.
    run.hazard_labels.push_back(s.hazard_label != nullptr ? s.hazard_label(mo::hazard_slot_id(k)) : std::string());
  }
  mo::MeshHeaderZone z;
  z.zone = zone;
  z.t3 = true;
  z.maxima = mz.maxima;
  // A positive entry in the zone's request table means that the type is wanted.
  for (int t = 1; t <= mo::kMapTypes; ++t) z.requested[ix(t)] = mz.request[mo::kMapT3][ix(t)] > 0;
  for (int k = 1; k <= mo::kT3Slots; ++k) z.t3_units[ix(k)] = rec.state.t3_units[ix(k)];
  const packaging::ZoneMeshCounts counts = packaging::zone_mesh_counts(zone, packaging::ZoneMeshFlags{});
  z.t3_nodes = counts.t3_nodes;
  z.t3_elements = counts.t3_elements;
  const packaging::TriangleView model = packaging::model_triangle_view();
  mo::T3Mesh mesh;
  mesh.geometry = model.geometry;
  // Zone 0 uses the model's own numbers, so the translation lists are left unset for it.
  if (zone > 0) {
    mesh.zone_nodes = zm.node_to_model;
    mesh.zone_elements = zm.element_to_model;
    mesh.model_to_zone = zm.model_to_node;
  }
  mo::write_t3_headers(run, z, mesh);
}

// A zone writes the flood viewer's link file when the model links its 2D domains to a 1D
// network.
bool zone_link_output(int) { return commands::control_settings().domains.linkage_1d2d; }

// A span's own index operator checks nothing; this throws the same exception type as vector::at,
// so bad node and triangle numbers fail alike in zone_link_mesh.
template <class T>
const T& checked(std::span<const T> s, std::size_t k) {
  if (k >= s.size()) throw std::out_of_range("a node or triangle beyond the model's mesh");
  return s[k];
}

// The zone's nodes (coordinates and elevations) and its triangles, whose corners the link
// file renumbers from the whole model's nodes to the zone's.
flood_viewer::WrbMesh zone_link_mesh(int zone) {
  const packaging::TriangleView model = packaging::model_triangle_view();
  const packaging::ZoneMesh& zm = zone_mesh(zone);
  LinkMesh& m = point_run().link_mesh;
  m = LinkMesh{};
  for (std::int32_t n = 1; n <= zm.running_node; ++n) {
    // Zone 0 takes the number as it is; another zone looks it up, and at() throws if the list is
    // shorter than the zone's node count.
    const std::int32_t whole = zone == 0 ? n : zm.node_to_model.at(ix(n - 1));
    // The geometry is tested first, as the node count is read through it; the numbers run from 1,
    // so 0 is refused as well.
    if (model.geometry == nullptr || whole < 1 || whole > model.geometry->n_nodes())
      throw std::out_of_range("a node beyond the model's mesh");
    m.x.push_back(model.geometry->node_x(whole));
    m.y.push_back(model.geometry->node_y(whole));
    // The first member of the pair is the ground level, the same one point_bed() collects.
    m.z.push_back(checked(model.values, ix(whole - 1))[0]);
  }
  for (std::int32_t e = 1; e <= zm.running_element; ++e) {
    const std::int32_t whole = zone == 0 ? e : zm.element_to_model.at(ix(e - 1));
    if (model.geometry == nullptr || whole < 1 || whole > model.geometry->n_triangles())
      throw std::out_of_range("a triangle beyond the model's mesh");
    // The corners are stored with whole-model numbers here; the renumbering list set below turns
    // them into the zone's.
    m.elements.push_back(model.geometry->triangle(whole));
  }
  flood_viewer::WrbMesh w;
  w.x = m.x;
  w.y = m.y;
  w.node_values = m.z;
  w.elements = m.elements;
  if (zone > 0) w.renumber = zm.model_to_node;
  return w;
}

// Starts the .kgo state afresh and writes the geometry of the zones that ask for the format. There
// is a record for each zone, asked for or not, so a record's index stays the zone number that
// kgo() looks up.
void write_kgo_zone_headers() {
  const commands::ControlSettings& cs = commands::control_settings();
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  mo::KgoState& k = mo::kgo_state();
  k.widths = mo::KgoWidths{};
  k.zones.assign(zones.size(), mo::KgoZoneFiles{});
  std::vector<std::int32_t> hazards;
  for (int h = 1; h <= mo::hazard_slot_count(); ++h) hazards.push_back(mo::hazard_slot_id(h));
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const cp::ZoneOutputRecord& rec = zones[z];
    if (!rec.settings.format[cp::kSlotKgo]) continue;
    mo::KgoZoneFiles f;
    // Stops at the shorter of the two tables; slots beyond it keep their defaults.
    for (std::size_t t = 0; t < f.units.size() && t < rec.state.kgo_units.size(); ++t)
      f.units[t] = {rec.state.kgo_units[t][0], rec.state.kgo_units[t][1]};
    // Maxima add 1 and minima 2, so a zone with both has code 3.
    f.stats_code = (rec.settings.maxima ? 1 : 0) + (rec.settings.minima ? 2 : 0);
    // The settings list is separate from the zones looped over, so at() makes a difference in
    // length throw.
    const commands::MapOutputRequest& r = cs.zones.at(z).map.requests.at(ix(cp::kSlotKgo));
    f.start = static_cast<float>(r.start);
    f.end = static_cast<float>(r.end);
    f.interval = static_cast<float>(r.interval);
    const GridWindow w = grid_window(static_cast<int>(z));
    const output_formats::ZoneCells& cells = output_formats::output_zone_cells().zone(static_cast<int>(z));
    mo::KgoGrid g;
    g.n_x = std::max(w.cols(), 0);
    g.n_y = std::max(w.rows(), 0);
    g.x0 = cells.grid_x0;
    g.y0 = cells.grid_y0;
    // The geometry writer works on the shared work slot, so the record goes in before the call and
    // is copied back after it; without the copy back, changes made while writing would be lost to
    // the zone.
    k.work = f;
    // The x spacing of the map grid serves as the one cell size the writer takes.
    const double cell = static_cast<double>(rs::setup_s2_state().map_grid.dxo);
    mo::write_kgo_geometry(cell, g, hazards);
    k.zones[z] = k.work;
  }
}

}  // namespace kivran::run_outputs
