/*
 * Numbers the nodes and elements of the 2D domains for the output zones and writes them as mesh
 * cards, then makes the files that depend on the finished numbering. kdwr2dmf is called once per
 * domain: the call for domain 1 resets the shared state and writes the headers, each call runs a
 * DomainPass over corners, centres and elements, and the call for the last domain goes on to
 * finish. That step appends the 1D water level line parts, writes the triangle files, builds the
 * map mesh and closes the files. Running counts in g_state carry the numbering from one domain to
 * the next, so the order of calls matters.
 */
#include "packaging/mesh_writer.h"

#include <algorithm>
#include <new>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "core/not_available.h"
#include "kivran/module_reset.h"
#include "packaging/mesh_cards.h"
#include "packaging/wll_mesh.h"

namespace kivran::packaging {
namespace {

namespace cp = control_passes;
namespace gc = geometry_control;

// Lives across the calls of kdwr2dmf, since a domain's numbers start where those of the domain
// before ended. It is cleared at domain 1 and by the module reset, and mesh_writer_state hands it
// to other code.
MeshWriterState g_state;
MeshWllServices g_wll;

constexpr std::int32_t kProgressStep = 100000;

using core::trimmed;
std::string count_text(std::int64_t v) { return std::string(core::trim(core::int8_to_text(v))); }

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
void blank_both(int log_unit, const std::string& text) {
  both(log_unit, "");
  both(log_unit, text);
}
// Console and log without ending the line.
void both_open(int log_unit, const std::string& text) {
  core::console_text(text);
  if (log_unit > 0) core::write_unit_text(log_unit, text);
}

[[noreturn]] void stop(const std::string& line) {
  core::post_message(1, line);
  core::gis_exits();
}

[[noreturn]] void bail_out(const std::string& what) {
  core::console_line();
  core::console_line(what + " - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// The units of a zone's files, from its zone record; a zone without a record has none.
struct ZoneUnits {
  // Pointers rather than copies, so that closing a file acts on the unit kept in the zone record
  // itself. They point into the vector of records and hold just as long as that vector is not
  // resized.
  int* mesh;
  int* info;
  int* mat;
  std::array<int*, 3> sup;
  int* wrb;
  int* wrr;
  int* t3s;
};

ZoneUnits zone_units(int z) {
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  if (z < 0 || static_cast<std::size_t>(z) >= zones.size()) {
    // No record: no files. Built once; nothing writes to these units but the closes.
    static cp::MapOutputState none = [] {
      cp::MapOutputState s;
      s.wrb.unit = s.wrr.unit = 0;
      s.t3_units.fill(0);
      return s;
    }();
    return {&none.dat_units[0],   &none.mesh_info_unit,
            &none.materials_unit, {&none.gux_units[1], &none.gux_units[2], &none.gux_units[3]},
            &none.wrb.unit,       &none.wrr.unit,
            &none.t3_units[1]};
  }
  cp::MapOutputState& s = zones[static_cast<std::size_t>(z)].state;
  return {&s.dat_units[0],   &s.mesh_info_unit,
          &s.materials_unit, {&s.gux_units[1], &s.gux_units[2], &s.gux_units[3]},
          &s.wrb.unit,       &s.wrr.unit,
          &s.t3_units[1]};
}

// A unit of zero or less means the zone has no such file, which lets callers skip it without a
// separate flag.
bool open(const int* unit) { return *unit > 0; }

// The mesh points of one domain, walked cell by cell over the whole model's window.
class DomainPass {
 public:
  // Works out from the zones' flags how many slots a cell needs and which points are listed,
  // numbered or stored. run.zones must not be empty, because zone 0 is read at once. Both run and
  // in are held by reference and must outlive the pass.
  DomainPass(int log_unit, const MeshRunSettings& run, const DomainMeshInput& in)
      : log_(log_unit),
        run_(run),
        in_(in),
        dom_(*in.grid),
        n_zones_(static_cast<int>(run.zones.size())),
        f_(output_unit_factor(run.output_unit_conversion)) {
    const ZoneMeshFlags& z0 = run.zones[0];
    bool any_triangles = false, any_high = false, any_store = false;
    for (const ZoneMeshFlags& z : run.zones) {
      any_triangles = any_triangles || z.triangles;
      any_high = any_high || z.high_res;
      any_store = any_store || z.store;
    }
    // Corners take 4 slots, a centre makes it 5 and face points make it 9. The choice holds for
    // the whole pass: one triangle zone among plain ones gives 5 slots and 4 elements a cell,
    // while one high-res zone gives 9 slots and 1 element a cell, which also leaves stores_ false.
    slots_ = any_high ? 9 : (any_triangles || any_store) ? 5 : 4;
    per_cell_ = slots_ == 5 ? 4 : 1;
    // The domain's list holds the points of the whole model's mesh; a zone on the high-res
    // mesh numbers its face points and centres in its own list whatever the whole model's
    // mesh holds.
    faces_listed_ = z0.high_res || z0.low_res;
    // Listing and numbering are separate questions. A low-res zone 0 lists face points that get no
    // number unless some zone is high-res, whereas a high-res zone other than zone 0 has them
    // numbered without causing them to be listed.
    faces_made_ = faces_listed_ || any_high;
    centres_listed_ = any_triangles || z0.store || faces_listed_;
    centre_pass_ = centres_listed_ || any_high;
    centres_numbered_ = any_triangles || z0.store || any_high;
    stores_ = z0.store && per_cell_ == 4;
    for (int z = 0; z < n_zones_; ++z) mesh_units_.push_back(zone_units(z).mesh);
  }

  void run();

 private:
  // Slot k of cell (i, j) in zone z: 1 to 4 its corners (i, j), (i - 1, j), (i - 1, j - 1)
  // and (i, j - 1), 5 its centre, 6 to 9 its face points. Without face points a corner's
  // slot of every cell that shares it is one number, held once at the corner's place.
  std::int32_t& slot(int k, int i, int j, int z) {
    // Slots are turned into the corner they name, so that neighbours meet at one place. With nx
    // 10, by_corner_ 2 and zone 0, slot 3 of cell (5, 4) is corner (4, 3), at 2 * (3 + 10 * 2) =
    // 46, and slot 1 of cell (4, 3) gives 46 as well. The centre takes the odd place next to its
    // cell's own corner.
    if (by_corner_ > 0) {
      const int ci = k == 2 || k == 3 ? i - 1 : i, cj = k == 3 || k == 4 ? j - 1 : j;
      const std::size_t at =
          (k == 5 ? 1 : 0) +
          static_cast<std::size_t>(by_corner_) *
              (core::index0(ci) +
               static_cast<std::size_t>(dom_.nx) * (core::index0(cj) + static_cast<std::size_t>(dom_.ny) * z));
      return temp_[at];
    }
    const std::size_t at =
        core::index0(k) +
        static_cast<std::size_t>(slots_) *
            (core::index0(i) +
             static_cast<std::size_t>(dom_.nx) * (core::index0(j) + static_cast<std::size_t>(dom_.ny) * z));
    return temp_[at];
  }
  bool in_grid(int i, int j) const { return i >= 1 && j >= 1 && i <= dom_.nx && j <= dom_.ny; }
  std::int32_t code(int i, int j) const { return in_.code.contains(i, j) ? in_.code(i, j) : 0; }
  // Decides whether a cell makes mesh parts: it must lie in the window and have a non-zero code.
  // The passes share this test, so a neighbour that meets it and comes earlier in the corner walk
  // is known to have its corner slots filled.
  bool visited(int i, int j) const {
    return i >= in_.window.first_row && i <= in_.window.last_row && j >= in_.window.first_col &&
           j <= in_.window.last_col && code(i, j) != 0;
  }
  // Tells whether a zone holds a cell. A zone other than zone 0 without a span of its own holds
  // nothing, and a span shorter than the grid leaves out the cells beyond its end.
  bool flagged(int z, int i, int j) const {
    if (!in_grid(i, j)) return false;
    const auto k = core::index0(i) + core::index0(j) * static_cast<std::size_t>(dom_.nx);
    if (static_cast<std::size_t>(z) >= in_.zone_cells.size()) return z == 0;  // the whole model: every cell
    const std::span<const logical4>& f = in_.zone_cells[static_cast<std::size_t>(z)];
    return k < f.size() && is_true(f[k]);
  }
  // Corner (i, j) lies on the high-i, high-j side of cell (i, j), so the other cells round it are
  // the three neighbours on the high side. Neighbours beyond the grid count as not flagged.
  bool corner_in_zone(int z, int i, int j) const {
    return flagged(z, i, j) || flagged(z, i + 1, j) || flagged(z, i, j + 1) || flagged(z, i + 1, j + 1);
  }
  // A face point belongs to the zones of the cells on either side that make elements, so
  // that a cell at a zone's edge finds the face a neighbour outside the zone made.
  bool face_in_zone(int z, const MeshNode& p) const {
    const int i2 = p.kind == kNodeFaceI ? p.i + 1 : p.i, j2 = p.kind == kNodeFaceJ ? p.j + 1 : p.j;
    return (visited(p.i, p.j) && flagged(z, p.i, p.j)) || (visited(i2, j2) && flagged(z, i2, j2));
  }
  // Turns the sign of the grid's value, so 3.5 in the grid becomes -3.5 in the mesh; a place
  // outside the grid gives 0.
  static double value(const gc::RealGrid& g, int i, int j) {
    return g.contains(i, j) ? -static_cast<double>(g(i, j)) : 0.0;
  }
  void point_position(const MeshNode& p, double& x, double& y, double& z) const;
  // Copies the numbers of all zones, including a 0 where a zone does not hold the point. When
  // slots are held by corner, source and target are the same place and the copy changes nothing.
  void copy_slot(int k, int i, int j, int from_k, int fi, int fj) {
    for (int z = 0; z < n_zones_; ++z) slot(k, i, j, z) = slot(from_k, fi, fj, z);
  }
  // The point's position (1-based) in the domain's list.
  std::int32_t append(const MeshNode& p);
  // A new point of the mesh numbered in each zone that holds it; its numbers go to slot k
  // of cell (i, j). Corners belong to the zones of their four cells, face points to those of
  // the cells on either side, centres to the zones of their cell. `listed` is the point's
  // position in the domain's list, 0 when the list does not hold it.
  void number(const MeshNode& p, int k, int i, int j, bool own_corner, std::int32_t listed);
  // A face point made by cell (i, j) into its slot k: listed as the whole model's mesh
  // holds face points, numbered in the zones on the high-res mesh.
  void face(const MeshNode& p, int k, int i, int j);
  void corner_pass();
  void centre_pass();
  void element_pass();

  int log_;
  const MeshRunSettings& run_;
  const DomainMeshInput& in_;
  const gc::Domain2D& dom_;
  int n_zones_;
  double f_;
  int slots_ = 4, per_cell_ = 1;
  int by_corner_ = 0;  // numbers a cell when slots are held by corner (corner, and centre)
  bool faces_listed_ = false, faces_made_ = false, centres_listed_ = false, centre_pass_ = false;
  bool centres_numbered_ = false;
  bool stores_ = false;
  std::vector<std::int32_t> temp_;
  std::vector<int*> mesh_units_;  // [z]: the zone's mesh file unit
  MeshNodeList* list_ = nullptr;
  std::int32_t threshold_ = kProgressStep;
  std::int32_t visited_cells_ = 0;
};

// Offsets are in cells from corner (2, 2), which lies at 0, 0. For cell (5, 4) the own corner is
// at 3, 2, the centre at 2.5, 1.5, the high-j face point at 2.5, 2 and the high-i one at 3, 1.5.
// The kind also chooses the grid that z is read from.
void DomainPass::point_position(const MeshNode& p, double& x, double& y, double& z) const {
  double pi = p.i - 2.0, qj = p.j - 2.0;
  switch (p.kind) {
    case kNodeCentre:
      pi -= 0.5;
      qj -= 0.5;
      z = value(in_.zc, p.i, p.j);
      break;
    case kNodeFaceJ:
      pi -= 0.5;
      z = value(in_.zu, p.i, p.j);
      break;
    case kNodeFaceI:
      qj -= 0.5;
      z = value(in_.zv, p.i, p.j);
      break;
    default:
      z = value(in_.zh, p.i, p.j);
      break;
  }
  dom_.position(pi, qj, x, y);
}

// The result is the list's size after the append, so positions start at 1 and 0 is free to mean a
// point that is not listed. threshold_ is shared by the corner and centre passes, so the progress
// figures carry on from one to the other.
std::int32_t DomainPass::append(const MeshNode& p) {
  list_->push_back(p);
  if (static_cast<std::int32_t>(list_->size()) > threshold_) {
    core::console_text(int_field(threshold_, 10));
    threshold_ += kProgressStep;
  }
  return static_cast<std::int32_t>(list_->size());
}

void DomainPass::face(const MeshNode& p, int k, int i, int j) {
  std::int32_t listed = 0;
  if (faces_listed_) {
    listed = append(p);
    // A low-res whole model lists its face points but does not number them, so they stay out of
    // the model's node count.
    if (run_.zones[0].high_res) ++g_state.model_nodes;
  }
  number(p, k, i, j, false, listed);
}

// Zone 0 comes first in the loop and the others depend on it: they read its number from the slot
// to tie their own node to the whole model's. running_node goes on from domain to domain, while
// domain_nodes starts again at 0 in each.
void DomainPass::number(const MeshNode& p, int k, int i, int j, bool own_corner, std::int32_t listed) {
  MeshWriterState& st = g_state;
  double x = 0.0, y = 0.0, z = 0.0;
  point_position(p, x, y, z);
  const bool corner = p.kind == kNodeCorner;
  const bool face_point = p.kind == kNodeFaceJ || p.kind == kNodeFaceI;
  const std::size_t d = core::index0(in_.domain);
  for (int zi = 0; zi < n_zones_; ++zi) {
    const ZoneMeshFlags& flags = run_.zones[static_cast<std::size_t>(zi)];
    if (face_point && !flags.high_res) continue;
    const bool holds = corner ? corner_in_zone(zi, p.i, p.j) : face_point ? face_in_zone(zi, p) : flagged(zi, i, j);
    // A list that follows the stores is right as long as position p has node number first + p - 1.
    // With first 181 and position 5 the next number must be 185, so running_node must be 184 here.
    // If it is not, or zone 0 does not hold the point, the list takes its own copy before the
    // stores gain this node.
    if (zi == 0 && listed > 0 && list_->follows != nullptr &&
        (!holds || st.zones[0].running_node + 1 != list_->first + listed - 1))
      list_->hold_own(p);
    if (!holds) continue;
    ZoneMesh& zm = st.zones[static_cast<std::size_t>(zi)];
    ++zm.domain_nodes;
    // Both vectors grow together, so entry k of node_map belongs to entry k of points. A point
    // outside the domain's list still gets an entry, with the value 0.
    if (zi > 0) {
      zm.node_map[d].push_back(listed);
      zm.points[d].push_back(p);
    }
    const std::int32_t n = ++zm.running_node;
    slot(k, i, j, zi) = n;
    if (stores_) {
      if (zi == 0) {
        float material = 0.0f;
        // Just centres can carry a material ID. Other kinds of point, and centres whose index is
        // below 1 or beyond the ID list, keep 0.
        if (p.kind == kNodeCentre && run_.materials_by_id && in_.material.contains(p.i, p.j)) {
          const std::int32_t m = in_.material(p.i, p.j);
          if (m >= 1 && static_cast<std::size_t>(m) <= run_.material_ids.size())
            material = static_cast<float>(core::at1(run_.material_ids, m));
        }
        st.stores.set_node(n, x, y, static_cast<float>(z), material, p.i, p.j, p.kind);
      } else {
        // Links are kept both ways and grown when needed, with 0 filling the gaps to mean no
        // counterpart. If zone node 3 is whole-model node 12, node_to_model holds 12 at position 3
        // and model_to_node holds 3 at position 12.
        const std::int32_t whole = slot(k, i, j, 0);
        if (whole > 0) {
          if (zm.node_to_model.size() < static_cast<std::size_t>(n))
            zm.node_to_model.resize(static_cast<std::size_t>(n), 0);
          core::at1(zm.node_to_model, n) = whole;
          if (zm.model_to_node.size() < static_cast<std::size_t>(whole))
            zm.model_to_node.resize(static_cast<std::size_t>(whole), 0);
          core::at1(zm.model_to_node, whole) = n;
        }
      }
    }
    int* unit = mesh_units_[static_cast<std::size_t>(zi)];
    // The first own corner that the zone holds in a domain counts that domain for the zone,
    // whether or not a card is written. Clearing the flag keeps this to once per domain.
    if (own_corner && zm.meshpart_pending) {
      if (run_.meshpart_on && open(unit)) {
        core::write_unit_line(*unit, meshpart_card(dom_.name));
        ++zm.meshparts;
      }
      ++zm.domains_2d;
      zm.meshpart_pending = false;
    }
    if (!open(unit)) continue;
    // Centres are written only where elements use them.
    if (p.kind == kNodeCentre && !flags.triangles && !flags.high_res) continue;
    // Plain quad files leave out the centres, so their corner ids must close the gaps. If domain 1
    // gave the zone 100 corners and 80 centres, the first corner of domain 2 is number 181 inside
    // but is written as 181 - 80 = 101.
    const bool corner_ids_packed = corner && !flags.triangles && !flags.high_res;
    const std::int64_t id = n - (corner_ids_packed ? zm.renumber_offset : 0);
    // The cards carry coordinates scaled to the output units; the stores above were given the
    // unscaled ones.
    core::write_unit_line(*unit, node_2d_card(id, x * f_, y * f_, z * f_));
  }
}

// Walks i in the outer loop and j in the inner one, so cells at a lower i, and those at the same i
// with a lower j, are done before the current cell. A shared point is copied from such a neighbour
// when it was visited and made here otherwise, which keeps points from being numbered twice.
void DomainPass::corner_pass() {
  core::console_text("Processing mesh nodes for domain...");
  const output_formats::CellWindow& w = in_.window;
  for (int i = w.first_row; i <= w.last_row; ++i) {
    for (int j = w.first_col; j <= w.last_col; ++j) {
      if (!visited(i, j)) continue;
      // a. the cell's own corner
      const std::int32_t own = append({i, j, kNodeCorner});
      ++g_state.model_nodes;
      number({i, j, kNodeCorner}, 1, i, j, true, own);
      // b. its own high-j and high-i face points
      if (faces_made_) {
        face({i, j, kNodeFaceJ}, 9, i, j);
        face({i, j, kNodeFaceI}, 8, i, j);
      }
      // Makes a corner that no earlier cell has made. It is listed and counted like the cell's own
      // corner but passes own_corner as false, so it cannot set off the domain's mesh part card.
      auto create = [&](int k, int ci, int cj) {
        const std::int32_t listed = append({ci, cj, kNodeCorner});
        ++g_state.model_nodes;
        number({ci, cj, kNodeCorner}, k, i, j, false, listed);
      };
      // c. corner (i - 1, j)
      if (visited(i - 1, j + 1))
        copy_slot(2, i, j, 4, i - 1, j + 1);
      else if (visited(i - 1, j))
        copy_slot(2, i, j, 1, i - 1, j);
      else
        create(2, i - 1, j);
      // d. corner (i - 1, j - 1)
      if (visited(i - 1, j))
        copy_slot(3, i, j, 4, i - 1, j);
      else if (visited(i - 1, j - 1))
        copy_slot(3, i, j, 1, i - 1, j - 1);
      else if (visited(i, j - 1))
        copy_slot(3, i, j, 2, i, j - 1);
      else
        create(3, i - 1, j - 1);
      // e. corner (i, j - 1)
      if (visited(i, j - 1))
        copy_slot(4, i, j, 1, i, j - 1);
      else
        create(4, i, j - 1);
      // f. the face points shared with the cells before
      if (faces_made_) {
        // The low-i side of this cell is the high-i side of cell (i - 1, j), so slot 6 takes that
        // cell's slot 8; slot 7 takes slot 9 of cell (i, j - 1) in the same way. A point made here
        // carries the neighbour's indices, so face_in_zone still looks at the cells on both sides.
        if (visited(i - 1, j))
          copy_slot(6, i, j, 8, i - 1, j);
        else
          face({i - 1, j, kNodeFaceI}, 6, i, j);
        if (visited(i, j - 1))
          copy_slot(7, i, j, 9, i, j - 1);
        else
          face({i, j - 1, kNodeFaceJ}, 7, i, j);
      }
    }
  }
  core::console_line();
  if (log_ > 0) core::write_unit_line(log_, "");
}

// Runs after the corner pass is complete, so that a plain zone's corners in this domain form one
// unbroken run of numbers ahead of its centres. A centre may be numbered without being listed:
// this happens when a zone other than zone 0 is high-res and nothing else calls for centres.
void DomainPass::centre_pass() {
  both(log_, "Processing cell centre nodes for domain...");
  const output_formats::CellWindow& w = in_.window;
  for (int i = w.first_row; i <= w.last_row; ++i)
    for (int j = w.first_col; j <= w.last_col; ++j) {
      if (!visited(i, j)) continue;
      std::int32_t listed = 0;
      if (centres_listed_) {
        listed = append({i, j, kNodeCentre});
        ++g_state.model_nodes;
      }
      if (centres_numbered_) number({i, j, kNodeCentre}, 5, i, j, false, listed);
    }
}

// Needs the slots filled by the two passes before it. A cell's whole share is added to the counts
// before its elements are made, so where a cell makes four triangles running_element is the number
// of the last and running_element - 3 that of the first.
void DomainPass::element_pass() {
  MeshWriterState& st = g_state;
  both_open(log_, "Processing mesh elements for domain...");
  std::int32_t threshold = kProgressStep;
  const output_formats::CellWindow& w = in_.window;
  for (int i = w.first_row; i <= w.last_row; ++i) {
    for (int j = w.first_col; j <= w.last_col; ++j) {
      if (!visited(i, j)) continue;
      if (++visited_cells_ > threshold) {
        core::console_text(int_field(threshold, 10));
        threshold += kProgressStep;
      }
      st.model_elements += per_cell_;
      const std::int32_t c = code(i, j);
      CellPlace place;
      place.material = c + kCellMaterialBase;
      // An ID from the materials file replaces the code-based value just for cells of code 1 with
      // an index inside the ID list. With three IDs, an index of 0 or 4 leaves the value set
      // above.
      if (run_.materials_by_id && c == 1 && in_.material.contains(i, j)) {
        const std::int32_t m = in_.material(i, j);
        if (m >= 1 && static_cast<std::size_t>(m) <= run_.material_ids.size())
          place.material = core::at1(run_.material_ids, m);
      }
      place.row = i - 2 + dom_.offset_i;
      place.col = j - 2 + dom_.offset_j;
      place.domain = in_.domain;
      for (int zi = 0; zi < n_zones_; ++zi) {
        if (!flagged(zi, i, j)) continue;
        ZoneMesh& zm = st.zones[static_cast<std::size_t>(zi)];
        zm.domain_elements += per_cell_;
        zm.running_element += per_cell_;
        ++zm.domain_cells;
        ++zm.running_element_id;
        auto s = [&](int k) { return slot(k, i, j, zi); };
        if (stores_) {
          const std::int32_t e = zm.running_element;
          if (zi == 0) {
            // Each triangle starts at the centre, slot 5, and takes one side of the cell. The
            // cards further down use the same four in the same order, so a triangle has the same
            // place in the stores and in the file.
            st.stores.set_triangle(e - 3, s(5), s(2), s(1));
            st.stores.set_triangle(e - 2, s(5), s(3), s(2));
            st.stores.set_triangle(e - 1, s(5), s(4), s(3));
            st.stores.set_triangle(e, s(5), s(1), s(4));
          } else {
            const std::int32_t wm = st.model_elements;
            if (zm.element_to_model.size() < static_cast<std::size_t>(e))
              zm.element_to_model.resize(static_cast<std::size_t>(e), 0);
            if (zm.model_to_element.size() < static_cast<std::size_t>(wm))
              zm.model_to_element.resize(static_cast<std::size_t>(wm), 0);
            // Ties the cell's four triangles to the whole model's in both directions. With e 8 and
            // wm 20, positions 4 to 7 of element_to_model get 17 to 20, and positions 16 to 19 of
            // model_to_element get 5 to 8.
            for (int k = 0; k < 4; ++k) {
              zm.element_to_model[static_cast<std::size_t>(e - 4 + k)] = wm - 3 + k;
              zm.model_to_element[static_cast<std::size_t>(wm - 4 + k)] = e - 3 + k;
            }
          }
        }
        int* unit = mesh_units_[static_cast<std::size_t>(zi)];
        if (!open(unit)) continue;
        const ZoneMeshFlags& flags = run_.zones[static_cast<std::size_t>(zi)];
        if (flags.triangles) {
          const int tri[4][3] = {{5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
          for (int k = 0; k < 4; ++k) {
            const std::int64_t nodes[3] = {s(tri[k][0]), s(tri[k][1]), s(tri[k][2])};
            core::write_unit_line(*unit, triangle_card(zm.running_element - 3 + k, nodes, place));
          }
        } else if (flags.high_res) {
          // The nodes go round the cell with each face point between its two corners: 8 lies
          // between corners 1 and 4, 7 between 4 and 3, 6 between 3 and 2, 9 between 2 and 1. The
          // centre comes last.
          const std::int64_t nodes[9] = {s(1), s(8), s(4), s(7), s(3), s(6), s(2), s(9), s(5)};
          core::write_unit_line(*unit, quad9_card(zm.running_element_id, nodes, place));
        } else {
          // The corner cards of this domain had the same offset taken off, so elements must use it
          // too or they would point at other nodes. It covers the domains before this one.
          const std::int32_t o = zm.renumber_offset;
          const std::int64_t nodes[4] = {s(1) - o, s(4) - o, s(3) - o, s(2) - o};
          core::write_unit_line(*unit, quad_card(zm.running_element_id, nodes, place));
        }
      }
    }
  }
  core::console_line();
  if (log_ > 0) core::write_unit_line(log_, "");
}

// Takes one domain through the three passes and files its counts under the domain's index.
// Per-domain counts are cleared at the start, while the running ones are left alone so that
// numbering continues.
void DomainPass::run() {
  MeshWriterState& st = g_state;
  const std::size_t d = core::index0(in_.domain);
  for (ZoneMesh& zm : st.zones) {
    zm.domain_nodes = zm.domain_elements = zm.domain_cells = 0;
    zm.meshpart_pending = true;
  }
  both(log_, "...Processing 2D Domain " + trimmed(dom_.name));
  const std::int64_t cells = static_cast<std::int64_t>(dom_.nx) * dom_.ny;
  // Dividing by 250 turns a count of 4-byte numbers into units of 1000 bytes: 1,000,000 cells, 2
  // zones and 5 slots are shown as 40000Kb. Holding numbers by corner takes less than this figure.
  blank_both(log_, "Allocating " + count_text(cells * n_zones_ * slots_ / 250) +
                       "Kb memory for temporary mesh node arrays...");
  try {
    // A corner's place is its cell's, so the corners one row or column before the window
    // must lie in the grid.
    by_corner_ = slots_ <= 5 && in_.window.first_row >= 2 && in_.window.first_col >= 2 ? (slots_ == 5 ? 2 : 1) : 0;
    temp_.assign(static_cast<std::size_t>(cells * n_zones_ * (by_corner_ > 0 ? by_corner_ : slots_)), 0);
  } catch (const std::bad_alloc&) {
    stop("ERROR 2146 - Could not allocate temporary memory for mesh node arrays (RAM)");
  }
  if (st.node_lists.size() <= d) st.node_lists.resize(d + 1);
  list_ = &st.node_lists[d];
  list_->clear();
  if (stores_) {
    st.stores.begin_grid(dom_);
    // The whole model's mesh numbers every point the list holds (no face points), in order.
    if (!faces_listed_) list_->follow(&st.stores.geometry, st.zones[0].running_node + 1);
  }

  corner_pass();
  // Done between the corner and centre passes, while domain_nodes does not yet include centres.
  // The recorded figure is what later separates the two kinds, and total_nodes takes in just the
  // corner pass for the same reason.
  for (int zi = 0; zi < n_zones_; ++zi) {
    ZoneMesh& zm = st.zones[static_cast<std::size_t>(zi)];
    // Zone 0 counts the points it numbered, like every zone: face points that are only
    // listed would otherwise push its later node ids upward.
    zm.corner_pass_nodes[d] = zm.domain_nodes;
    zm.total_nodes += zm.domain_nodes;
  }
  if (centre_pass_) centre_pass();
  element_pass();
  // Has to wait until the element pass is over, because that pass still writes corner ids with the
  // old offset. A zone that numbered 100 nodes in the corner pass and 80 centres raises its offset
  // by 80.
  for (ZoneMesh& zm : st.zones) zm.renumber_offset += zm.domain_nodes - zm.corner_pass_nodes[d];
  both(log_, "...found " + count_text(visited_cells_) + " cells and " +
                 count_text(static_cast<std::int64_t>(list_->size())) + " nodes");
  for (ZoneMesh& zm : st.zones) {
    zm.nodes[d] = zm.domain_nodes;
    zm.elements[d] = zm.domain_elements;
    zm.cells[d] = zm.domain_cells;
  }
  list_->shrink_to_fit();
  temp_.clear();
  temp_.shrink_to_fit();
}

// ---- after the last domain -------------------------------------------------------------

// The map-output mesh holds every node's cell and kind in the whole model's numbering, the
// domains' nodes one after another. A domain whose list is those columns at its place (every
// domain before it listed only the nodes it numbered) reads them there.
void share_node_columns(std::vector<MeshNodeList>& lists, const gridded_inputs::MapMesh& m) {
  // Counts the whole-model nodes taken up by the domains so far. A list that already follows the
  // stores sets it directly: first 181 and count 90 bring it to 270, so the next domain is
  // compared from node 271 on.
  std::size_t from = 0;
  for (MeshNodeList& l : lists) {
    if (l.follows == &g_state.stores.geometry) {
      // The stores' nodes are the map-output mesh's now.
      l.follows = &m;
      from = static_cast<std::size_t>(l.first - 1 + l.count);
      continue;
    }
    const std::size_t n = l.size();
    // Stops altogether instead of going on to the next list, since after a domain that does not
    // match, the place of later domains in the columns is not known. Those lists simply keep the
    // columns they have.
    if (l.follows != nullptr || from + n > static_cast<std::size_t>(m.n_nodes())) return;
    for (std::size_t k = 0; k < n; ++k) {
      const auto node = static_cast<std::int32_t>(from + k + 1);
      if (l.i[k] != m.cell_i(node) || l.j[k] != m.cell_j(node) || l.kind[k] != m.kind(node)) return;
    }
    l.follow(&m, static_cast<std::int32_t>(from + 1));
    l.count = static_cast<std::int32_t>(n);
    from += n;
  }
}

// Zone 0 passes no maps because the stores are already in its numbering. Other zones bring the
// maps made during the passes, which tie their numbers to those of the stores.
ZoneTriangles triangles_of_zone(int z) {
  const MeshWriterState& st = g_state;
  const ZoneMesh& zm = st.zones[static_cast<std::size_t>(z)];
  if (z == 0)
    return zone_triangles(triangle_view(st.stores), zm.running_node, zm.running_element, nullptr, nullptr, nullptr);
  return zone_triangles(triangle_view(st.stores), zm.running_node, zm.running_element, &zm.node_to_model,
                        &zm.element_to_model, &zm.model_to_node);
}

}  // namespace

// Builds the header from the zone's cell window and output record, not from its triangles. The
// zone needs an open unit with a file behind it, or the run ends. Both ends of the window count,
// so columns 3 to 12 make 10. Without a record the codes and the three reals keep the defaults of
// WrrGridHeader.
void write_zone_wrr_header(int z, const MeshRunSettings& run) {
  const ZoneUnits u = zone_units(z);
  if (!open(u.wrr) || core::unit_file(*u.wrr) == nullptr) bail_out("Should not be here [wrlu>0]");
  std::vector<cp::ZoneOutputRecord>& records = cp::zone_outputs().zones;
  const cp::MapOutputState* state =
      static_cast<std::size_t>(z) < records.size() ? &records[static_cast<std::size_t>(z)].state : nullptr;
  WrrGridHeader h;
  const output_formats::ZoneCells& cells = output_formats::output_zone_cells().zone(z);
  h.x0 = cells.grid_x0;
  h.y0 = cells.grid_y0;
  h.n_cols = cells.last_col - cells.first_col + 1;
  h.n_rows = cells.last_row - cells.first_row + 1;
  h.cell_size = run.grid_cell_size;
  if (state != nullptr) {
    h.codes = state->wrr.item_codes;
    h.second_codes = state->wrr.second_codes;
    // The record's header values: 2, 116, the second code count, then the three reals.
    if (state->wrr.header_values.size() >= 6)
      h.reals = {state->wrr.header_values[3], state->wrr.header_values[4], state->wrr.header_values[5]};
  }
  write_wrr_grid(*u.wrr, h);
  g_state.zones[static_cast<std::size_t>(z)].wrr_written = 1;
}

namespace {

// Reads the triangles from the stores, so it has to come before the map mesh takes over their
// nodes. Zones with none of the three outputs are passed over before their triangles are put
// together. The t3s file is complete after this step and is closed here.
void write_triangle_files(const MeshRunSettings& run) {
  MeshWriterState& st = g_state;
  std::vector<cp::ZoneOutputRecord>& records = cp::zone_outputs().zones;
  for (int z = 0; z < static_cast<int>(st.zones.size()); ++z) {
    ZoneMesh& zm = st.zones[static_cast<std::size_t>(z)];
    const ZoneMeshFlags& flags = run.zones[static_cast<std::size_t>(z)];
    const ZoneUnits u = zone_units(z);
    const bool t3s = open(u.t3s);
    if (!flags.wrb && !flags.wrr && !t3s) continue;
    const ZoneTriangles t = triangles_of_zone(z);
    const cp::MapOutputState* state =
        static_cast<std::size_t>(z) < records.size() ? &records[static_cast<std::size_t>(z)].state : nullptr;
    if (flags.wrb) {
      if (!open(u.wrb) || core::unit_file(*u.wrb) == nullptr) bail_out("Should not be here [wrlu>0]");
      const std::vector<std::int32_t> codes =
          state != nullptr ? state->wrb.item_codes : std::vector<std::int32_t>{};
      zm.wrb_values_offset = write_wrb_mesh(*u.wrb, t, codes);
    }
    if (flags.wrr) write_zone_wrr_header(z, run);
    if (t3s) {
      for (const std::string& l : t3s_lines(run.t3s, t)) core::write_unit_line(*u.t3s, l);
      core::close_unit(*u.t3s);
    }
  }
}

void finish(int log_unit, const MeshRunSettings& run) {
  MeshWriterState& st = g_state;
  for (ZoneMesh& zm : st.zones) {
    // The counts reached by the 2D cells are fixed before append_wll_parts moves the running ones
    // on. The difference between the two later gives the share of the water level lines; taking
    // the bases afterwards would make that share 0.
    zm.node_base = zm.running_node;
    zm.element_base = zm.running_element;
    zm.cells_2d = zm.running_element_id;
    zm.domain_nodes = 0;
  }
  append_wll_parts(log_unit, run, st);
  ZoneMesh& z0 = st.zones[0];

  // Empty zones are gathered over the whole loop before the run ends, so the user sees a message
  // for each of them and not just for the first.
  bool empty_zone = false;
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    if (st.zones[z].running_node >= 1 && st.zones[z].running_element >= 1) continue;
    core::post_message(
        1, "ERROR 0048 - No 1D WLLs and no 2D cells found within Output Zone " + trimmed(run.zones[z].name));
    empty_zone = true;
  }
  if (empty_zone) core::gis_exits();

  if (run.zones[0].store && !st.stores.geometry.empty()) {
    write_triangle_files(run);
    // The list starts at zone 1, so its entry 0 belongs to zone 1. Zone 0 is left out because its
    // own elements are the ones the maps refer to.
    std::vector<const std::vector<std::int32_t>*> maps;
    for (std::size_t z = 1; z < st.zones.size(); ++z) maps.push_back(&st.zones[z].element_to_model);
    model_map_mesh() = build_map_mesh(st.stores, z0.running_node, z0.running_element, maps);
    share_node_columns(st.node_lists, model_map_mesh());
  }

  // Comes after the water level lines are appended, so the statistics include them, and before
  // finish_mesh_files, which writes the info files from the same counts.
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    const std::vector<std::string> lines = mesh_statistics_lines(run.zones[z], st.zones[z]);
    for (const std::string& l : lines) core::console_line(l);
    if (log_unit > 0)
      for (const std::string& l : lines) core::write_unit_line(log_unit, l);
  }

  finish_mesh_files(log_unit, run, st);
  st.finished = true;
}

}  // namespace

// Ends the sharing by copying the entries so far into columns of the list's own. count already
// includes the point being added, which the shared columns do not hold yet: with count 5, four
// entries are copied and last becomes the fifth. The copy is built apart because the old columns
// are still being read.
void MeshNodeList::hold_own(const MeshNode& last) {
  if (follows == nullptr) return;
  MeshNodeList own;
  const std::size_t before = count > 0 ? static_cast<std::size_t>(count - 1) : 0;
  const map_output::NodeColumn ci = column_i(), cj = column_j(), ck = column_kind();
  for (std::size_t k = 0; k < before && k < ci.size(); ++k) own.push_back({ci[k], cj[k], ck[k]});
  if (count > 0) own.push_back(last);
  *this = std::move(own);
}

MeshWriterState& mesh_writer_state() { return g_state; }

// Before finish has built the map mesh the geometry comes from the stores, and afterwards from the
// map mesh. The node values stay in the stores in both cases, so callers need not know which stage
// the run has reached.
TriangleView model_triangle_view() {
  const gridded_inputs::MapMesh& m = model_map_mesh();
  if (m.empty()) return triangle_view(g_state.stores);
  return {&m, g_state.stores.values};
}
MeshWllServices& mesh_wll_services() { return g_wll; }
int* zone_mesh_unit(int z) { return zone_units(z).mesh; }

// The variable is there for its initializer, which registers the reset when the program starts.
// The reset drops both the mesh state and the water level line services, so the services must be
// set again before another run that needs them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_state.reset();
  g_wll = MeshWllServices{};
});

// Writes the info, super and material files from the final counts and closes the mesh, info and
// material units. It has to follow append_wll_parts, as the counts would otherwise miss the water
// level line parts.
void finish_mesh_files(int log_unit, const MeshRunSettings& run, const MeshWriterState& st) {
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    const ZoneMesh& zm = st.zones[z];
    const ZoneUnits u = zone_units(static_cast<int>(z));
    if (open(u.info))
      for (const std::string& l : mesh_info_lines(mesh_file_counts(zm, run.zones[z]))) core::write_unit_line(*u.info, l);
    for (int* sup : u.sup) {
      if (!open(sup)) continue;
      const std::vector<std::string> l = super_file_lines(zm.running_element, zm.running_node);
      core::write_unit_line(*sup, l[0]);
      core::write_unit_line(*sup, l[1]);
      // The third line is written as plain text, so the file ends without a line end, unlike the
      // two lines before it.
      core::write_unit_text(*sup, l[2]);
    }
  }

  blank_both(log_unit, "...Finished Writing 2DM File");
  both(log_unit, "");
  std::vector<MaterialColour> extra;
  // The colours are drawn once, ahead of the loop over zones, so a material has the same colour in
  // the files of all zones.
  if (run.materials_by_id && !run.material_ids.empty()) extra = random_material_colours(run.material_ids);
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    const ZoneUnits u = zone_units(static_cast<int>(z));
    if (open(u.mesh)) core::close_unit(*u.mesh);
    if (open(u.info)) core::close_unit(*u.info);
  }
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    const ZoneUnits u = zone_units(static_cast<int>(z));
    if (!open(u.mat)) continue;
    for (const std::string& l : material_lines(extra)) core::write_unit_line(*u.mat, l);
    core::close_unit(*u.mat);
  }
  // The current zone's working copy sees the files closed too.
  cp::ZoneOutputs& zo = cp::zone_outputs();
  if (zo.current_zone >= 0 && static_cast<std::size_t>(zo.current_zone) < zo.zones.size()) {
    const cp::MapOutputState& s = zo.zones[static_cast<std::size_t>(zo.current_zone)].state;
    zo.work.dat_units[0] = s.dat_units[0];
    zo.work.mesh_info_unit = s.mesh_info_unit;
    zo.work.materials_unit = s.materials_unit;
    zo.work.t3_units[1] = s.t3_units[1];
  }
}

// Lets the run's own 1D network write its lines first and the external one second, keeping the
// counts of each at index 0 and 1. The writer comes from the registered services and is asked for
// just when a network is present. The totals below are set even when there is none.
void append_wll_parts(int log_unit, const MeshRunSettings& run, MeshWriterState& st) {
  for (const bool external : {false, true}) {
    if (!(external ? run.external_wll_present : run.own_wll_present)) continue;
    core::need(g_wll.write_wll_2dm, "1D water level lines in the output mesh are")(log_unit, external, run, st);
    for (ZoneMesh& zm : st.zones) {
      zm.network_wll_nodes[external ? 1 : 0] = zm.wll_nodes;
      zm.network_wll_triangles[external ? 1 : 0] = zm.wll_triangles;
      zm.total_nodes += zm.wll_nodes;
    }
  }

  const ZoneMesh& z0 = st.zones[0];
  // The 2D counts are moved to the totals before model_nodes and model_elements are overwritten
  // with zone 0's final counts. The other order would lose them.
  st.total_nodes = st.model_nodes;
  st.total_elements = st.model_elements;
  st.total_cells = z0.running_element_id;
  st.model_nodes = z0.running_node;
  st.model_elements = z0.running_element;
  st.largest_zone_nodes = 0;
  for (const ZoneMesh& zm : st.zones)
    st.largest_zone_nodes = std::max(st.largest_zone_nodes, zm.running_node);
}

MeshInfoCounts mesh_file_counts(const ZoneMesh& zm, const ZoneMeshFlags& flags) {
  // A quadrilateral per cell and its corners, unless the zone writes triangles (four per
  // cell, with the centres) or nine-node cells.
  MeshInfoCounts c;
  c.wll_elements = zm.running_element - zm.element_base;
  c.wll_nodes = zm.running_node - zm.node_base;
  c.cell_elements = flags.triangles ? zm.element_base : zm.cells_2d;
  c.cell_nodes = flags.triangles || flags.high_res ? zm.node_base : zm.node_base - zm.renumber_offset;
  c.total_elements = c.cell_elements + c.wll_elements;
  c.total_nodes = c.cell_nodes + c.wll_nodes;
  c.domains = zm.domains_2d;
  c.meshparts = zm.meshparts;
  return c;
}

// Takes its figures from mesh_file_counts, as the info files do, so the log and those files agree.
// Cells have a line of their own because a triangle zone has more elements than cells.
std::vector<std::string> mesh_statistics_lines(const ZoneMeshFlags& zone, const ZoneMesh& zm) {
  const MeshInfoCounts c = mesh_file_counts(zm, zone);
  return {"",
          "Mesh statistics for Output Zone " + trimmed(zone.name),
          "  Number 1D WLL Elements: " + int_field(c.wll_elements, 12),
          "  Number 1D WLL Nodes:    " + int_field(c.wll_nodes, 12),
          "  Number 2D Cells:        " + int_field(zm.cells_2d, 12),
          "  Number 2D Mesh Elements:" + int_field(c.cell_elements, 12),
          "  Number 2D Mesh Nodes:   " + int_field(c.cell_nodes, 12)};
}

// Gives the counts per kind of output, including the water level line parts once these are
// appended. A zone number outside the present state returns the default counts instead of failing.
ZoneMeshCounts zone_mesh_counts(int zone, const ZoneMeshFlags& flags) {
  ZoneMeshCounts c;
  if (zone < 0 || static_cast<std::size_t>(zone) >= g_state.zones.size()) return c;
  const ZoneMesh& zm = g_state.zones[static_cast<std::size_t>(zone)];
  // The centres numbered only for the triangle stores are left out of the corner mesh's ids;
  // triangle and nine-node files write them.
  c.gux_nodes = flags.triangles || flags.high_res ? zm.running_node : zm.running_node - zm.renumber_offset;
  c.gux_elements = zm.running_element_id;
  c.tri_nodes = c.t3_nodes = zm.running_node;
  c.tri_elements = c.t3_elements = zm.running_element;
  return c;
}

// Gathers the grids of one domain for kdwr2dmf, with d counted from 1. zone_cells is not filled
// here; left like that, zone 0 holds all cells and the other zones none. The domain is kept by
// address and must outlive the input.
DomainMeshInput domain_mesh_input(const gc::Domain2D& grid, const gc::KgcGrids& g, int d, int n) {
  DomainMeshInput in;
  in.domain = d;
  in.n_domains = n;
  in.grid = &grid;
  in.code = g.code;
  in.material = g.mat[0];
  in.zh = g.zh;
  in.zc = g.zc;
  in.zu = g.zu;
  in.zv = g.zv;
  in.window = {grid.first_row, grid.last_row, grid.first_col, grid.last_col};
  return in;
}

// Entry point for one domain. Calls start with domain 1 and end with domain n_domains, with the
// same number of zones throughout. Zone 0 must be present in run.zones, and a call without zones
// or without a grid ends the run.
void kdwr2dmf(int log_unit, const MeshRunSettings& run, const DomainMeshInput& in) {
  if (run.zones.empty() || in.grid == nullptr) {
    stop("ERROR 1471 - The output mesh was asked for without output zones or a 2D domain.");
  }
  if (static_cast<int>(run.zones.size()) > kMaxZoneIndex + 1)
    stop("ERROR 1471 - The output mesh was asked for with more output zones than allowed.");
  MeshWriterState& st = g_state;
  // A count of 0 or less is treated as one domain, so the call for domain 1 then finishes the mesh
  // as well.
  const std::size_t n_domains = static_cast<std::size_t>(std::max(in.n_domains, 1));
  if (in.domain == 1) {
    blank_both(log_unit, "Processing 1D/2D mesh and writing mesh file(s) where applicable...");
    const double f = output_unit_factor(run.output_unit_conversion);
    // The header describes the grid of domain 1, even when more domains follow. Lengths are scaled
    // to the output units, while the angle and the row and column counts are not.
    const gc::Domain2D& g = *in.grid;
    GridHeader h;
    h.x0 = g.x0 * f;
    h.y0 = g.y0 * f;
    h.angle_radians = g.angle;
    h.n_first = g.n_rows;
    h.n_second = g.n_cols;
    h.cell_size = g.cell_a * f;
    h.wll_offset = run.wll_vertical_offset * f;
    for (int z = 0; z < static_cast<int>(run.zones.size()); ++z) {
      const ZoneUnits u = zone_units(z);
      if (!open(u.mesh)) continue;
      core::write_unit_line(*u.mesh, mesh2d_card(h));
      core::write_unit_line(*u.mesh, kNoMoveCentreCard);
    }
    // Clearing comes before sizing, so nothing from an earlier mesh is left in the zones. The
    // vectors made here have one place per domain, which the passes index without growing them.
    st.reset();
    st.zones.resize(run.zones.size());
    for (ZoneMesh& zm : st.zones) {
      zm.corner_pass_nodes.assign(n_domains, 0);
      zm.nodes.assign(n_domains, 0);
      zm.elements.assign(n_domains, 0);
      zm.cells.assign(n_domains, 0);
      zm.node_map.assign(n_domains, {});
      zm.points.assign(n_domains, {});
    }
    st.node_lists.assign(n_domains, {});
    model_map_mesh() = gridded_inputs::MapMesh{};
  }
  // Catches a call that does not fit the state set up at domain 1. If the first call were for
  // domain 2, st.zones would not match run.zones, and the pass would index past the per-domain
  // vectors.
  if (st.zones.size() != run.zones.size() || in.domain < 1 ||
      static_cast<std::size_t>(in.domain) > n_domains || st.zones[0].nodes.size() != n_domains)
    stop(
        "ERROR 1471 - The output mesh was asked for domains out of order or with a changed set of output "
        "zones.");
  DomainPass pass(log_unit, run, in);
  pass.run();
  // Reaching the last domain number is what ends the mesh, so no separate closing call is needed.
  if (static_cast<std::size_t>(in.domain) == n_domains) finish(log_unit, run);
}

}  // namespace kivran::packaging
