/*
 * Turns grid-based constriction and variable Z rows into records on mesh elements, one nesting
 * level per call. Both stores look up each row's element through the maps of the mesh's current
 * level, so that level must be set before the call, and rows that hit no element are skipped.
 * Constrictions go straight into the mesh, while variable Z elements and corners build up in a
 * shared store. From that store the mesh's shapes and corner links are rebuilt at the end of each
 * variable Z call.
 */
#include "quadtree_results/qt_varz_store.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::quadtree_results {
namespace {

namespace cs = cell_selection;

QtVarZStore g_store;
// Registers the store's clearing with the module resets, so that its contents need not carry over
// from one run to the next.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_store.reset(); });

[[noreturn]] void internal(const std::string& what) {
  core::post_message(1, "Should not be here  [" + what + "]. Please contact " + std::string(core::kSupportContact) + ".");
  core::gis_exits();
}

// The working level's element of kind 1 corner, 2 cell, 3 u-face, 4 v-face at a grid
// position (the grid carries two extra cells each side); 0 where it has none.
int element_at(int kind, int gi, int gj) {
  const cs::QtModel& q = cs::qt_model();
  if (q.current_level < 1 || q.current_level > static_cast<int>(q.levels.size())) {
    core::console_line("Should not be here [ortis_get_mesh_num - i2d], please contact " +
                       std::string(core::kSupportContact) + ".");
    core::gis_exits();
  }
  cs::require_level_maps("ortis_get_mesh_num");
  const cs::QtLevel& l = q.level(q.current_level);
  // Grid index 3 is cell or face 1 of the level. Corners start one lower, at 0, so grid index 2 is
  // valid for them alone.
  const int i = gi - 2, j = gj - 2;
  const int low = kind == 1 ? 0 : 1;
  if (i < low || j < low || i > l.n || j > l.m) return 0;
  const std::vector<std::int32_t>* map = kind == 1 ? &l.corner_map : kind == 2 ? &l.cell_map : kind == 3 ? &l.uface_map : &l.vface_map;
  const std::size_t at = kind == 1 ? l.corner_index(i, j) : l.cell_index(i, j);
  // A position beyond the map, or a negative entry in it, also counts as no element.
  return at < map->size() ? std::max((*map)[at], 0) : 0;
}

}  // namespace

QtVarZStore& ortis_varz_store() { return g_store; }

void ortis_store_lfc(int /*log_unit*/, const std::vector<geometry_control::LfcRow>& rows, std::size_t room) {
  cs::QtModel& q = cs::qt_model();
  for (const geometry_control::LfcRow& r : rows) {
    int kind = 0;
    switch (r.type) {
      // Types 0 and 1 carry no constriction to store; the others name a u-face or a v-face, and an
      // unknown type ends the run.
      case 0: case 1: continue;
      case 3: case 13: case 23: case 33: case 103: kind = 3; break;
      case 4: case 14: case 24: case 34: case 104: kind = 4; break;
      default: internal("ortis_store_lfc - unrecognised lFC_type");
    }
    const int element = element_at(kind, r.i, r.j);
    if (element <= 0) continue;
    // The list keeps the entries of earlier levels, so room is compared with the running total,
    // not with this call's rows.
    if (q.lfc.size() + 1 > room) internal("ortis_store_lfc - ortis_lfc%nlfc.gt.ortis_lfc%mlfc");
    cs::QtLfcEntry e;
    e.element = element;
    e.type = r.type;
    e.blockage = r.blockage;
    e.loss = r.flc;
    // The readers keep the obverts negated, as the elevation grids.
    for (std::size_t k = 0; k < 3; ++k) e.level[k] = -r.obvert[k];
    q.lfc.push_back(e);
  }
}

void ortis_store_varz(int log_unit, const std::vector<geometry_control::VarZRow>& rows, std::size_t room) {
  cs::QtModel& q = cs::qt_model();
  QtVarZStore& st = g_store;
  // Corners from here on are new in this call; earlier ones keep the links they have.
  const std::size_t first_corner = st.corners.size();
  for (const geometry_control::VarZRow& r : rows) {
    if (r.type == 0) continue;
    if (r.type == 1) {
      const int corner = element_at(1, r.a[0], r.b[0]);
      if (corner > 0) st.corners.push_back({corner, r.e[0], r.e[1], 0, 0});
      continue;
    }
    int kind = 0;
    // Types 13 and 14 are found through the same face maps as 3 and 4, but the stored type keeps
    // the difference.
    if (r.type >= 2 && r.type <= 4) kind = r.type;
    else if (r.type == 13 || r.type == 14) kind = r.type - 10;
    else internal("ortis_store_varz - varZ_type > 14");
    const int element = element_at(kind, r.a[0], r.b[0]);
    if (element <= 0) continue;
    if (st.elements.size() + 1 > room) internal("ortis_store_varz - n_varz.gt.m_varz");
    QtVarZElement e;
    e.element = element;
    e.trigger1 = r.a[1] >= 1 ? r.a[1] : 0;
    e.trigger2 = r.a[2] >= 1 ? r.a[2] : 0;
    e.type = r.type;
    // Repeating needs both a positive fourth time value and the flag set to 1; otherwise the shape
    // runs once.
    e.repeat = r.c[3] > 0 && r.a[4] == 1 ? 99999 : 1;
    e.shape = r.interpolation;
    // With a trigger cell the value is a level and stays as read. Without one it is a time in
    // hours, so 1.5 becomes 5400 seconds.
    e.trigger = e.trigger1 >= 1 ? r.c[0] : r.c[0] * 3600.0;
    for (std::size_t k = 0; k < 3; ++k) e.times[k] = r.c[k + 1] * 3600.0;
    e.initial = r.e[0];
    e.change = r.e[1];
    st.elements.push_back(e);
  }
  // Each new corner follows the first shape on its u-faces, then on its v-faces.
  for (std::size_t c = first_corner; c < st.corners.size(); ++c) {
    QtVarZCorner& k = st.corners[c];
    const cs::QtCorner& h = q.corners[core::index0(k.corner)];
    auto find = [&](int face, bool u) {
      // The first match stands: once an element is set, later calls do nothing, so the order of
      // the four calls below sets the priority.
      if (face <= 0 || k.element != 0) return;
      for (std::size_t n = 0; n < st.elements.size(); ++n) {
        const int t = st.elements[n].type;
        if (st.elements[n].element == face && (u ? (t == 3 || t == 13) : (t == 4 || t == 14))) {
          // The sign tells the face kinds apart, since u-faces and v-faces are numbered
          // separately: u-face 12 gives 12, v-face 12 gives -12.
          k.face = u ? face : -face;
          k.element = static_cast<std::int32_t>(n) + 1;
          return;
        }
      }
    };
    find(h.u_faces[0], true);
    find(h.u_faces[1], true);
    find(h.v_faces[0], false);
    find(h.v_faces[1], false);
    // A corner without a shape is reported but does not stop the run; it stays in the store and is
    // left out of the mesh's links.
    if (k.element == 0) {
      const std::string line = "Should not be here [ortis_store_varz] Quadtree corner d=" + std::to_string(k.corner) +
                               " not connected to any varz face - please contact " + std::string(core::kSupportContact) + ".";
      core::console_line(line);
      if (log_unit > 0) core::write_unit_line(log_unit, line);
    }
  }
  // The run's corner update: the shapes' start and change, the linked corners.
  q.shapes.clear();
  for (const QtVarZElement& e : st.elements) q.shapes.push_back({e.initial, e.change});
  q.corner_links.clear();
  for (const QtVarZCorner& k : st.corners)
    if (k.element > 0) q.corner_links.push_back({k.corner, k.face, k.element, k.initial, k.change});
}

}  // namespace kivran::quadtree_results
