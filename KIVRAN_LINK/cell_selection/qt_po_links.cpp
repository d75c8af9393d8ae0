/*
 * Turns the names and lines of quadtree plot-output objects into positions in other tables. One
 * pass takes objects with type 37, resets the structure group record each one points to, finds the
 * objects that share its name for the two sides, and then tests its segments against the structure
 * lines. The other pass looks up reporting-location names. Both write into shared records,
 * qt_model() or the group table. A crossed line leads to its groups through their primary channel,
 * so those must be filled in before linking starts.
 */
#include "cell_selection/qt_po_links.h"

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"

namespace kivran::cell_selection {

void link_structure_po_groups(std::vector<StructureGroup>& groups, const std::vector<StructureLine>& structures) {
  const QtModel& q = qt_model();
  for (const QtPoObject& qs : q.po_objects)
    for (int type : qs.types) {
      if (type != 37) continue;
      // The record number is 1-based, so 0 or a number beyond the table ends the run here, before
      // the record is touched.
      if (qs.structure_group < 1 || qs.structure_group > static_cast<int>(groups.size())) {
        core::post_message(1, "ERROR 2858 - QS PO object " + std::string(core::trim(qs.name)) + " refers to structure group record " +
                                  std::to_string(qs.structure_group) + ", which is not in the structure-group table.");
        core::gis_exits();
      }
      StructureGroup& r = core::at1(groups, qs.structure_group);
      r.upstream_slot = r.upstream_object = r.downstream_slot = r.downstream_object = -1;
      r.value1 = r.value2 = -99999.9;
      r.name = std::string(core::trim(qs.name));
      r.primary = 0;
      r.n_below = 0;
      for (std::size_t p = 0; p < q.po_objects.size(); ++p) {
        const QtPoObject& o = q.po_objects[p];
        for (std::size_t k = 0; k < o.types.size(); ++k) {
          const int t = o.types[k];
          const bool up = t == 12 || t == 60, down = t == 13 || t == 61;
          if ((!up && !down) || !core::str_equal_nocase(o.name, qs.name)) continue;
          int& slot = up ? r.upstream_slot : r.downstream_slot;
          int& object = up ? r.upstream_object : r.downstream_object;
          // A second hit for the same side ends the run, even when both types sit on one object.
          if (object != -1) {
            core::post_message(1, "ERROR 2390 - QS PO object has more than one HU PO object by the same name.");
            core::gis_exits();
          }
          slot = static_cast<int>(k) + 1;
          object = static_cast<int>(p) + 1;
        }
      }
      // With fewer than two vertices there is no segment to test, but the reset and the level
      // links above still stand.
      if (qs.x.size() < 2) continue;
      for (std::size_t s = 0; s + 1 < qs.x.size(); ++s) {
        const real ax = static_cast<real>(qs.x[s]), ay = static_cast<real>(qs.y[s]);
        const real bx = static_cast<real>(qs.x[s + 1]), by = static_cast<real>(qs.y[s + 1]);
        for (std::size_t st = 0; st < structures.size(); ++st) {
          const StructureLine& line = structures[st];
          for (std::size_t t = 0; t + 1 < line.x.size(); ++t) {
            const real sx = static_cast<real>(line.x[t]), sy = static_cast<real>(line.y[t]);
            if (gis::intersect_line_v2(sx, sy, static_cast<real>(line.x[t + 1]), static_cast<real>(line.y[t + 1]), ax, ay,
                                       bx, by) != gis::kCrossOnBoth)
              continue;
            // The side becomes the sign of the stored number: group 3 with side -1 is kept as -3.
            // The entries in below are group numbers here, not channel numbers.
            const int side = gis::side_of_line(sx, sy, ax, ay, bx, by);
            for (std::size_t g = 0; g < groups.size(); ++g) {
              if (groups[g].primary != static_cast<int>(st) + 1) continue;
              if (++r.n_below > kMaxGroupChannels) {
                core::post_message(1, "WARNING 2391 - Exceeded limit of number of structure groups linked to a 2D PO QS line.  "
                                      "These structures will not be included in the QS output.");
                // The count goes back to 10, so each further group warns again and is skipped
                // without writing past the array.
                r.n_below = kMaxGroupChannels;
                continue;
              }
              core::at1(r.below, r.n_below) = (static_cast<int>(g) + 1) * side;
              r.primary = kGroupPrimaryIs2D;
            }
            // This leaves only the vertex loop of one structure. A structure crossed by two
            // segments of the QS line is therefore entered twice.
            break;  // one link per structure and QS segment
          }
        }
      }
    }
}

void qt_po_structure_names(const std::vector<std::string>& points, const std::vector<std::string>& lines,
                           const std::vector<std::string>& regions) {
  for (QtPoObject& o : qt_model().po_objects)
    for (int t : o.types) {
      const std::vector<std::string>* list = t == 18 ? &points : t == 38 ? &lines : t == 56 ? &regions : nullptr;
      if (list == nullptr) continue;
      for (std::size_t k = 0; k < list->size(); ++k)
        if (core::str_equal_nocase((*list)[k], o.name)) {
          // The first match wins and is stored 1-based, so the second name in the list gives 2.
          // Without a match rl_number keeps its value.
          o.rl_number = static_cast<int>(k) + 1;
          break;
        }
    }
}

}  // namespace kivran::cell_selection
