/*
 * Keeps the one quadtree model and the routines that read and shape it: per-element arrays,
 * element coordinates, neighbour lists, output face values and the breakline preparation of
 * corners. Nearly everything goes through the shared model returned by qt_model(), so the mesh
 * tables have to be filled first. Numbers passed in for elements count from 1, while the cell
 * indices inside face records and the face indices held by cells count from 0, with a negative
 * value for none. Two steps discard tables for good: releasing the level maps and narrowing the
 * face records, after which routines that need them can no longer be used.
 */
#include "cell_selection/qt_elements.h"

#include <algorithm>
#include <cmath>

#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::cell_selection {

namespace gc = kivran::geometry_control;

// The model is built at the first call, so code that runs during static initialisation can use it
// too. Callers share this one instance.
QtModel& qt_model() {
  static QtModel m;
  return m;
}

namespace {

// An element's entry of a per-element array made at its first write (`number` from 1): none
// (a value-initialised entry) for an element none was written for; to write, the array made
// for all `count` elements.
template <class T>
const T& held_or_none(const std::vector<T>& v, int number) {
  // The empty entry is static because a reference to it is returned; reading a missing entry
  // therefore allocates nothing.
  static const T none{};
  const std::size_t k = core::index0(number);
  return k < v.size() ? v[k] : none;
}

template <class T>
T& made_for_every_element(std::vector<T>& v, std::size_t count, int number) {
  // With 10 elements, a first write to number 3 gives k = 2 and makes 10 entries. A number beyond
  // the count still gets its place: number 12 makes 12. Growing can move the storage, so a
  // reference taken before it may no longer be used.
  const std::size_t k = core::index0(number);
  if (k >= v.size()) v.resize(std::max(count, k + 1), T{});
  return v[k];
}

}  // namespace

const QtCellSgs& QtModel::cell_sgs(int number) const { return held_or_none(cells_sgs, number); }

QtCellSgs& QtModel::cell_sgs_to_write(int number) { return made_for_every_element(cells_sgs, cells.size(), number); }

double QtModel::start_level(int number) const { return held_or_none(start_levels, number); }

double& QtModel::start_level_to_write(int number) { return made_for_every_element(start_levels, cells.size(), number); }

const QtCellFaces& QtModel::faces_of(int number) const { return held_or_none(cell_faces, number); }

QtCellFaces& QtModel::faces_to_write(int number) { return made_for_every_element(cell_faces, cells.size(), number); }

double QtModel::manning_n_of(int number) const { return held_or_none(cell_manning_n, number); }

double& QtModel::manning_n_to_write(int number) { return made_for_every_element(cell_manning_n, cells.size(), number); }

// The index k counts from 0 here, unlike the cell numbers, hence the + 1 before the shared lookup
// that counts from 1. A face without a written value reads as 0.
double QtModel::face_manning_n(bool u, std::size_t k) const {
  return held_or_none(u ? u_face_manning_n : v_face_manning_n, static_cast<int>(k) + 1);
}

double& QtModel::face_manning_n_to_write(bool u, std::size_t k) {
  return made_for_every_element(u ? u_face_manning_n : v_face_manning_n, face_count(u), static_cast<int>(k) + 1);
}

double QtModel::srf_of(int number) const { return held_or_none(cell_srf, number); }

double& QtModel::srf_to_write(int number) { return made_for_every_element(cell_srf, cells.size(), number); }

void QtModel::release_cell_faces() { core::release_storage(cell_faces); }

// The size comes from the full records while they exist and from the narrow cell pairs afterwards,
// so the answer is the same before and after narrow_face_records().
std::size_t QtModel::face_count(bool u) const {
  const std::vector<QtFace>& records = u ? u_faces : v_faces;
  return records.empty() ? (u ? u_face_cells : v_face_cells).size() : records.size();
}

// Reads whichever of the two tables is in use. The indices count from 0 and an index past the end
// throws through at().
QtFaceCells QtModel::face_cells(bool u, std::size_t k) const {
  const std::vector<QtFace>& records = u ? u_faces : v_faces;
  if (!records.empty()) return {records.at(k).cell_a, records.at(k).cell_b};
  return (u ? u_face_cells : v_face_cells).at(k);
}

// Reduces the face records to their two cell indices to give back memory. Afterwards face_count()
// and face_cells() still work, but whatever reads u_faces or v_faces directly, such as
// cell_face_coords() for a face or qt_face_values(), finds no faces.
void QtModel::narrow_face_records() {
  for (const bool u : {true, false}) {
    std::vector<QtFace>& records = u ? u_faces : v_faces;
    // Empty records mean there is nothing to copy. Skipping here also keeps a second call from
    // wiping the pairs made by the first.
    if (records.empty()) continue;
    std::vector<QtFaceCells>& narrow = u ? u_face_cells : v_face_cells;
    narrow.resize(records.size());
    for (std::size_t k = 0; k < records.size(); ++k) narrow[k] = {records[k].cell_a, records[k].cell_b};
    core::release_storage(records);
    // The Manning's n of the faces goes with the records, so face_manning_n() returns 0 from here
    // on.
    core::release_storage(u ? u_face_manning_n : v_face_manning_n);
  }
}

void QtModel::release_level_maps() {
  for (QtLevel& l : levels)
    for (std::vector<std::int32_t>* map : {&l.cell_map, &l.uface_map, &l.vface_map, &l.corner_map})
      core::release_storage(*map);
  // The flag lets require_level_maps() tell maps that were given back from maps that were never
  // filled.
  level_maps_released = true;
}

void require_level_maps(std::string_view what) {
  if (qt_model().level_maps_released)
    gis::gis_internal_error("[" + std::string(what) + " - the mesh's level maps were handed back at the hand-over]");
}

// Both the cells and the levels must be there, since an element's position is worked out from its
// level's origin and axes.
void require_quadtree_mesh(std::string_view what) {
  if (!qt_model().cells.empty() && !qt_model().levels.empty()) return;
  core::not_available("The quadtree mesh tables for " + std::string(what) + " are");
}

// Meant to run before a cell number from input is used as an index. Numbers count from 1, so 0 is
// rejected as well as anything above the cell count.
void check_mesh_cell(int cell, std::string_view what) {
  if (cell >= 1 && cell <= static_cast<int>(qt_model().cells.size())) return;
  core::post_message(1, "ERROR 2858 - " + std::string(what) + " refers to cell " + std::to_string(cell) +
                            ", which is not a cell of the quadtree mesh.");
  core::gis_exits();
}

int qt_level_points(const QtLevel& level, int i, int j, std::string_view kind, real* x, real* y) {
  // The first index runs along the level's y axis, the second along its x axis.
  return gis::geom_tf_cell_coords(i, j, 0, 0, static_cast<real>(level.x0), static_cast<real>(level.y0),
                                  static_cast<real>(level.r), static_cast<real>(level.s), kind, x, y);
}

// Finds the element's level and its i, j there, then lets the level's origin and axes turn these
// into world coordinates. The callers here pass buffers of five points.
int cell_face_coords(int element, std::string_view kind, real* x, real* y) {
  const QtModel& q = qt_model();
  while (!kind.empty() && kind.back() == ' ') kind.remove_suffix(1);
  int level = 1, i = 1, j = 1;
  // Faces, corners and cells share the names level, i and j, so one generic lambda serves the
  // different record types. An element outside the chosen list is an internal error.
  auto from = [&](const auto& list) {
    if (element < 1 || element > static_cast<int>(list.size()))
      gis::gis_internal_error("[cell_face_coords: element " + std::to_string(element) + "]");
    const auto& e = core::at1(list, element);
    level = e.level;
    i = e.i;
    j = e.j;
  };
  if (kind == "U" || kind == "U-FACE")
    from(q.u_faces);
  else if (kind == "V" || kind == "V-FACE")
    from(q.v_faces);
  else if (kind == "H")
    from(q.corners);
  else
    from(q.cells);
  // The kind is passed on as well, because it decides which points are made and not only which
  // list is searched.
  return qt_level_points(q.level(level), i, j, kind, x, y);
}

// The coordinate arrays are not enlarged here: the caller must keep five vertices per cell within
// what they hold.
void set_cell_outlines(std::span<const int> cells, gis::GisObject& obj) {
  gis::GisCoords& c = gis::gis_coords();
  obj.is_region = true;
  obj.nr = static_cast<int>(cells.size());
  int v = 0;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    real x[5], y[5];
    cell_face_coords(cells[k], "GRD", x, y);
    // Parts and vertices count from 1, and position 0 of the arrays stays unused. The part entry
    // is the part's first vertex: for the second cell k = 1 and v = 5, so its part starts at
    // vertex 6.
    obj.ir[k + 1] = v + 1;
    for (int p = 0; p < 5; ++p) {
      ++v;
      c.x[static_cast<std::size_t>(v)] = x[p];
      c.y[static_cast<std::size_t>(v)] = y[p];
    }
  }
  c.vertex_count = v;
}

// Describes the level in current_level with two padding cells on either side. With n = 10, nx is
// 14 and the real cells run from 3 to 12. The model's angle is in degrees and the domain's in
// radians.
gc::Domain2D select_quadtree_level() {
  const QtModel& q = qt_model();
  const QtLevel& l = q.level(q.current_level);
  gc::Domain2D d;
  d.number = q.current_level;
  d.x0 = l.x0;
  d.y0 = l.y0;
  d.angle = q.angle_degrees * gc::kDomainPi / 180.0;
  d.a = l.r;
  d.b = l.s;
  d.cell_a = d.cell_b = l.cell_size;
  d.n_rows = l.n;
  d.n_cols = l.m;
  d.nx = l.n + 4;
  d.ny = l.m + 4;
  d.first_row = d.first_col = 3;
  d.last_row = l.n + 2;
  d.last_col = l.m + 2;
  return d;
}

// Without the flag C and D are not touched, so they may then be empty spans.
void zero_domain_arrays(std::span<real> a, std::span<real> b, bool flag, std::span<real> c, std::span<real> d) {
  std::fill(a.begin(), a.end(), real(0));
  std::fill(b.begin(), b.end(), real(0));
  if (!flag) return;
  std::fill(c.begin(), c.end(), real(1));
  std::fill(d.begin(), d.end(), real(1));
}

// Only cells found through the current level's map are written. Marks of other cells stay, so a
// zone can be filled one level after another. It needs the level maps and so has to run before
// release_level_maps().
void mark_qt_mesh_cells(int zone, const gc::Domain2D& w, std::span<const std::int32_t> mask) {
  QtModel& q = qt_model();
  if (q.current_level < 1 || q.current_level > static_cast<int>(q.levels.size()))
    gis::gis_internal_error("[ortis_get_mesh_num - i2d]");
  require_level_maps("mark_qt_mesh_cells");
  const QtLevel& l = q.level(q.current_level);
  // Zones count from 1. The table grows to the highest zone seen and keeps the marks of the
  // earlier ones.
  if (static_cast<int>(q.output_zones.size()) < zone) q.output_zones.resize(static_cast<std::size_t>(zone));
  std::vector<std::uint8_t>& flags = core::at1(q.output_zones, zone);
  flags.resize(q.cells.size(), 0);
  for (int m = 1; m <= w.ny; ++m)
    for (int n = 1; n <= w.nx; ++n) {
      // Taking 2 off removes the padding: working index 3 is the level's cell 1. Where the map
      // gives no positive number there is no mesh cell to mark.
      const int cell = l.mesh_cell(n - 2, m - 2);
      if (cell <= 0) continue;
      // The mask is stored with n running fastest: with nx = 14, n = 3 and m = 3 read position 2 +
      // 2 * 14 = 30.
      core::at1(flags, cell) = mask[core::index0(n) + core::index0(m) * static_cast<std::size_t>(w.nx)] != 0;
    }
}

// Goes through the u-face slots, then the v-face slots. The first two slots of either kind have
// the neighbour as the face's cell_a, the last two as its cell_b.
std::array<int, 8> ortis_cell_face_neighbours(int cell) {
  const QtModel& q = qt_model();
  const QtCell& c = q.cell(cell);
  std::array<int, 8> out;
  out.fill(-1);
  int k = 0;
  auto take = [&](int face, const std::vector<QtFace>& faces, bool low_side) {
    if (face < 0) return;
    const QtFace& f = faces[static_cast<std::size_t>(face)];
    const int other = (low_side ? f.cell_a : f.cell_b);
    // Face records count cells from 0 and the result counts from 1, so index 4 is returned as 5.
    const int number = other >= 0 ? other + 1 : -1;
    // A repeat, or a face with no cell beyond it, still uses up a place as -1, while a slot
    // without a face uses none. Valid numbers can therefore follow a -1, and a reader must look at
    // all eight places.
    const bool repeat = number > 0 && std::find(out.begin(), out.begin() + k, number) != out.begin() + k;
    out[static_cast<std::size_t>(k++)] = repeat ? -1 : number;
  };
  const QtCellFaces& faces = q.faces_of(cell);
  for (int s = 0; s < 4; ++s) take(faces.u[static_cast<std::size_t>(s)], q.u_faces, s < 2);
  for (int s = 0; s < 4; ++s) take(faces.v[static_cast<std::size_t>(s)], q.v_faces, s < 2);
  return out;
}

// Unlike the face neighbours, the numbers found are packed at the front, so the first -1 ends the
// list.
std::array<int, 4> ortis_cell_diagonal_neighbours(int cell) {
  const QtModel& q = qt_model();
  const QtCell& c = q.cell(cell);
  static constexpr int kOpposite[4] = {1, 4, 3, 2};  // corner slot -> position across the corner
  std::array<int, 4> out;
  out.fill(-1);
  int k = 0;
  for (int s = 0; s < 4; ++s) {
    const int corner = c.corners[static_cast<std::size_t>(s)];
    if (corner < 1) continue;
    // A corner lists its cells by position from 1. The cell's own slot s selects the position
    // across from it: slot 1 reads position 4.
    const int other = core::at1(q.corners[core::index0(corner)].cells, kOpposite[s]);
    if (other < 1 || std::find(out.begin(), out.begin() + k, other) != out.begin() + k) continue;
    out[static_cast<std::size_t>(k++)] = other;
  }
  return out;
}

namespace {

// Kind 3 selects the u-faces and kind 4 the v-faces, with faces counted from 1. Any other kind or
// number gives a null pointer, which the callers test.
const QtFace* face_of(int face, int kind) {
  const QtModel& q = qt_model();
  const std::vector<QtFace>* list = kind == 3 ? &q.u_faces : kind == 4 ? &q.v_faces : nullptr;
  if (list == nullptr || face < 1 || face > static_cast<int>(list->size())) return nullptr;
  return &(*list)[core::index0(face)];
}

// A negative index is how a face marks its side without a cell. It becomes a null pointer, which
// active() counts as not active.
const QtCell* cell_at(int zero_based) {
  const QtModel& q = qt_model();
  if (zero_based < 0 || zero_based >= static_cast<int>(q.cells.size())) return nullptr;
  return &q.cells[static_cast<std::size_t>(zero_based)];
}

// A cell's value of the last output type filled (`second` for a vector's second), 0 before any.
double cell_value(const QtCell* c, bool second) {
  const QtModel& q = qt_model();
  const std::vector<real>& v = second ? q.cell_values2 : q.cell_values;
  // The cell's index is its distance from the start of the cell table, so c must point into
  // q.cells and must not be null.
  const std::size_t k = static_cast<std::size_t>(c - q.cells.data());
  return k < v.size() ? static_cast<double>(v[k]) : 0.0;
}

bool active(const QtCell* c) { return c != nullptr && c->output_active; }

}  // namespace

int qt_face_flag(int face, int kind) {
  if (kind != 3 && kind != 4) return -1;
  const QtFace* f = face_of(face, kind);
  if (f == nullptr) return 0;
  const QtCell *a = cell_at(f->cell_a), *b = cell_at(f->cell_b);
  if (active(a) && active(b)) return 1;
  if (!active(a) && !active(b)) return 0;
  // Exactly one side is active here. An active cell of size 10 beside an inactive one of size 20
  // shows the face; an active one of 20 beside an inactive 10 does not.
  const QtCell* on = active(a) ? a : b;
  const QtCell* off = active(a) ? b : a;
  // A face on the mesh edge shows with its one cell.
  if (off == nullptr || on->size == off->size || on->size < off->size) return 1;
  return 0;
}

// Starts from the default value and replaces it only in mode 1. With one active cell its value is
// taken unweighted, and one_sided stays true unless both cells are active. The second value is
// filled only for vector modes 3 and 4.
QtFaceValue qt_face_values(int face, int kind, int mode, double default_value, int vector_mode) {
  QtFaceValue r;
  r.value = r.value2 = default_value;
  const QtFace* f = (kind == 3 || kind == 4) ? face_of(face, kind) : nullptr;
  if (f == nullptr) return r;
  const QtCell *a = cell_at(f->cell_a), *b = cell_at(f->cell_b);
  const bool vector = vector_mode == 3 || vector_mode == 4;
  if (!active(a) && !active(b)) return r;
  if (active(a) != active(b)) {
    const QtCell* on = active(a) ? a : b;
    if (mode == 1) {
      r.value = cell_value(on, false);
      if (vector) r.value2 = cell_value(on, true);
    }
    return r;
  }
  r.one_sided = false;
  if (mode != 1) return r;
  // The two weights add up to 1. With sizes 10 and 20 and values 2 and 3, the result is 0.690983 *
  // 2 + 0.309017 * 3, about 2.309; equal sizes give the plain mean.
  float wa = 0.5f, wb = 0.5f;
  if (a->size != b->size) {
    // The smaller cell lies nearer the face point of the larger one's side.
    const float small = 0.690983f, large = 0.309017f;
    wa = a->size < b->size ? small : large;
    wb = a->size < b->size ? large : small;
    r.weighted = true;
  }
  r.value = double(wa) * cell_value(a, false) + double(wb) * cell_value(b, false);
  if (vector) r.value2 = double(wa) * cell_value(a, true) + double(wb) * cell_value(b, true);
  return r;
}

// Looks round the corner for a cell of the given level and stops at the first one active for
// output. If none is active the last match is returned, still with true. A corner of that same
// level gives false at once, with cell and position at -1.
bool ortis_cell_shares_corner_i2d(int corner, int level, int& cell, int& position) {
  const QtModel& q = qt_model();
  cell = -1;
  position = -1;
  const QtCorner& h = core::at1(q.corners, corner);
  if (h.level == level) return false;
  static constexpr int kOpposite[4] = {3, 4, 1, 2};
  const double corner_size = q.level(h.level).cell_size;
  bool found = false;
  for (int p = 1; p <= 4; ++p) {
    const int c = core::at1(h.cells, p);
    if (c < 1 || q.cell(c).level != level) continue;
    const QtCell& k = q.cell(c);
    cell = c;
    position = -1;
    found = true;
    const bool own_corner = std::find(k.corners.begin(), k.corners.end(), corner) != k.corners.end();
    // The cell has the corner as one of its own, so the position is the one opposite: a cell at p
    // = 1 gets position 3.
    if (k.size == corner_size || (k.size > corner_size && own_corner)) {
      position = kOpposite[p - 1];
    } else if (k.size > corner_size) {
      // The corner counts its faces from 1 and the cell's slots count from 0, hence f - 1. The
      // start index 0 or 2 picks one of the cell's two opposite sides, each with two slots.
      auto among = [](const std::array<int, 2>& faces, const std::array<int, 4>& slots, int from) {
        for (int f : faces)
          if (f > 0 && (slots[static_cast<std::size_t>(from)] == f - 1 || slots[static_cast<std::size_t>(from + 1)] == f - 1))
            return true;
        return false;
      };
      if (among(h.u_faces, q.faces_of(c).u, 0))
        position = 6;
      else if (among(h.u_faces, q.faces_of(c).u, 2))
        position = 8;
      else if (among(h.v_faces, q.faces_of(c).v, 0))
        position = 7;
      else if (among(h.v_faces, q.faces_of(c).v, 2))
        position = 5;
    }
    // A cell smaller than the cell size of the corner's level gets no position and ends up here
    // too.
    if (position == -1) gis::gis_internal_error("[ortis_cell_shares_corner_i2d]");
    if (k.output_active) return true;
  }
  return found;
}

QtBreaklineServices& qt_breakline_services() {
  static QtBreaklineServices s;
  return s;
}

// Only the registration matters, not the constant's value. The reset also clears the service
// pointers, so they have to be set again before the next use.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  qt_model().reset();
  qt_breakline_services() = QtBreaklineServices{};
});

// Links the corners with breakline records to the active break faces that meet there, then hands
// the records to the output set-up's services.
void process_brk_intrp_zh_ortis(int log_unit) {
  QtModel& q = qt_model();
  core::write_console_and_log(log_unit, "Pre-processing breakline ZH points for depth interpolation");
  // An entry of 0 means the corner has no break record; that is why the record number is stored
  // from 1 below.
  q.corner_break_record.resize(q.corners.size(), 0);
  for (std::size_t r = 0; r < q.breaks.size(); ++r) {
    QtBreakRecord& rec = q.breaks[r];
    const QtCorner& h = core::at1(q.corners, rec.corner);
    int nf = 0;
    auto hit = [&](int kind, int face, int side) {
      if (nf >= 4) {
        core::write_console_and_log(log_unit, "Should not be here, nf > 4 in [process_brk_intrp_zh_ortis]");
        core::gis_exits();
      }
      rec.kinds[static_cast<std::size_t>(nf)] = kind;
      rec.faces[static_cast<std::size_t>(nf)] = face;
      rec.weights[static_cast<std::size_t>(nf)] = 1.0;
      rec.sides[static_cast<std::size_t>(side)] = true;
      ++nf;
    };
    auto search = [&](const std::array<int, 2>& faces, const std::vector<QtBreakFace>& list, int kind,
                      const int sides[2]) {
      int hits = 0;
      for (const QtBreakFace& b : list) {
        if (hits >= 2) break;
        // Only break faces with flag 1 count, and a list is left once it has given two hits. A
        // corner's face number of 0 or less stands for no face.
        if (b.flag != 1) continue;
        for (int k = 0; k < 2; ++k)
          if (faces[static_cast<std::size_t>(k)] > 0 && b.face == faces[static_cast<std::size_t>(k)]) {
            hit(kind, b.face, sides[k]);
            ++hits;
          }
      }
    };
    // u-face 1 sets the first side flag, v-face 2 the second, u-face 2 the third, v-face 1 the fourth.
    static constexpr int kUSides[2] = {0, 2}, kVSides[2] = {3, 1};
    search(h.u_faces, q.u_break_faces, 3, kUSides);
    search(h.v_faces, q.v_break_faces, 4, kVSides);
    rec.n_faces = nf;
    // If two records name the same corner, the later one is kept.
    core::at1(q.corner_break_record, rec.corner) = static_cast<int>(r) + 1;
  }
  const QtBreaklineServices& s = qt_breakline_services();
  // Runs after the side flags of all records are set and before the first point is handed over. A
  // service that is not set is skipped.
  if (s.set_sides != nullptr) s.set_sides();
  if (s.at_point != nullptr)
    for (std::size_t r = 0; r < q.breaks.size(); ++r) {
      const QtBreakRecord& rec = q.breaks[r];
      const QtCorner& h = core::at1(q.corners, rec.corner);
      real x[5], y[5];
      qt_level_points(q.level(h.level), h.i, h.j, "H", x, y);
      s.at_point(static_cast<int>(r) + 1, rec.breakline, x[0], y[0], q.level(h.level).cell_size);
    }
  core::write_console_and_log(log_unit, "... Finished processing breakline ZH points for depth interpolation");
}

}  // namespace kivran::cell_selection
