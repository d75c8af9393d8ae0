/*
 * Resolves the references that plot-output items make by number or by name into links stored on
 * cell sides, group records and reporting locations. link_2d_structure_groups makes three passes
 * over the item list: flow-line cell sides, then QS records, then reporting lines and regions.
 * Record and object numbers count from 1, and checked turns them into elements or ends the run
 * when they do not fit. Doubled HU or HD items are noted on the way and end the run after the last
 * pass. write_rl_netcdf_names stands apart and hands reporting location names to a writer the
 * caller supplies.
 */
#include "time_step/structure_groups.h"

#include <cstdlib>
#include <new>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/cell_geometry.h"

namespace kivran::time_step {
namespace {

constexpr std::size_t kNameLength = 32;

// The last digit picks the face, 3 for U and 4 for V, but the tens are limited: 33 and 103 match
// while 43 does not.
bool is_u_constriction(std::int32_t t) { return t == 3 || t == 13 || t == 23 || t == 33 || t == 103; }
bool is_v_constriction(std::int32_t t) { return t == 4 || t == 14 || t == 24 || t == 34 || t == 104; }

// Names that differ only after character 32 come out equal, because the cut is made before the
// padding.
std::string name32(std::string_view s) {
  return core::pad(core::trim(s).substr(0, kNameLength), kNameLength);
}

[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line("Should not be here [" + std::string(tag) + "] - please contact " +
                     std::string(core::kSupportContact));
  core::gis_exits();
}

// An item that names a record or object the tables do not hold is a broken model, not a
// reason to write elsewhere in memory.
template <class T>
T& checked(std::vector<T>& v, std::int64_t k, std::string_view tag) {
  // Zero and negative numbers must fail before the cast to an unsigned size. Callers that negate
  // or take the absolute value widen to 64 bits first, so the lowest 32-bit value does not
  // overflow on the way here.
  if (k < 1 || static_cast<std::size_t>(k) > v.size()) should_not_be_here(tag);
  return v[static_cast<std::size_t>(k - 1)];
}

// The text travels in the shared message record, so it has to be filled before the write call,
// which is given just the position.
void located_warning(const std::string& text, std::string_view detail, double x, double y) {
  core::MessageRecord& m = core::message_record();
  m.line(1) = text;
  m.detail(1) = std::string(detail);
  core::gis_write_message(0, x, y);
}

void link_constrictions(StructureLinkInput& in, PoObject& obj) {
  const ConstrictionSides& fc = *in.constrictions;
  const CellSideGeometry& g = in.geometry;
  // A negative side count becomes 0 and one larger than the slot list is cut to its size, so the
  // loop stays inside sides.
  const std::size_t used =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(obj.side_count, 0)), obj.sides.size());
  for (std::size_t s = 0; s < used; ++s) {
    CellSideEntry& e = obj.sides[s];
    if (e.face != 1 && e.face != 2) continue;
    const bool u = e.face == 1;
    const real level = in.levels.at(u ? in.levels.u : in.levels.v, e.i, e.j);
    // The level sets the starting link, which a matching constriction below then replaces.
    e.link = level < kNoFaceLevel ? -1 : 0;
    for (std::size_t f = 0; f < fc.type.size(); ++f) {
      if (!(u ? is_u_constriction(fc.type[f]) : is_v_constriction(fc.type[f])) || fc.i[f] != e.i ||
          fc.j[f] != e.j)
        continue;
      // A link of -1 counts as taken too, so a face with a level warns at its first matching
      // constriction. The last match wins: entries at indexes 4 and 9 on one side leave link 10.
      if (e.link != 0) {
        located_warning("WARNING 2392 - More than one FC or Layered FC at cell side " +
                            std::string(core::trim(g.cell_text(e.i, e.j))) + " along QS PO object.",
                        "Above and below deck structure flow estimates may be incorrect.",
                        u ? g.uface_x(e.i, e.j) : g.vface_x(e.i, e.j),
                        u ? g.uface_y(e.i, e.j) : g.vface_y(e.i, e.j));
      }
      e.link = static_cast<std::int32_t>(f + 1);
    }
  }
}

// Tests each QS segment against the structure lines. A line crossed by two QS segments has its
// groups listed twice.
void link_crossing_groups(StructureLinkInput& in, const PoObject& qs, StructureGroupRecord& r) {
  const std::vector<StructureLine>& lines = *in.structure_lines;
  std::vector<StructureGroupRecord>& groups = *in.groups;
  const std::size_t nv = std::min(qs.x.size(), qs.y.size());
  for (std::size_t k = 1; k < nv; ++k) {
    const real ax = static_cast<real>(qs.x[k - 1]), ay = static_cast<real>(qs.y[k - 1]);
    const real bx = static_cast<real>(qs.x[k]), by = static_cast<real>(qs.y[k]);
    for (std::size_t p = 0; p < lines.size(); ++p) {
      const StructureLine& line = lines[p];
      const std::size_t lv = std::min(line.x.size(), line.y.size());
      for (std::size_t t = 1; t < lv; ++t) {
        const real sx = static_cast<real>(line.x[t - 1]), sy = static_cast<real>(line.y[t - 1]);
        if (gis::intersect_line_v2(sx, sy, static_cast<real>(line.x[t]), static_cast<real>(line.y[t]), ax, ay,
                                   bx, by) != gis::kCrossOnBoth)
          continue;
        // The side is taken from the start of the crossing piece of the structure line, not from
        // the line's first vertex.
        const int side = gis::side_of_line(sx, sy, ax, ay, bx, by);
        for (std::size_t g = 0; g < groups.size(); ++g) {
          // Several groups may share a line, and each is linked. The QS record r sits in the same
          // table but cannot match itself, since its structure_line is 0 or -1 here.
          if (groups[g].structure_line != static_cast<std::int32_t>(p + 1)) continue;
          if (++r.link_count > kMaxStructureLinks) {
            double y = line.y[0];
            core::message_record().line(1) =
                "WARNING 2391 - Exceeded limit of number of structure groups linked to a 2D PO QS line.  "
                "These "
                "structures will not be included in the QS output.";
            core::gis_write_message(0, line.x[0], y);
            // Putting the count back to the limit keeps later writes inside links; a further group
            // warns again.
            r.link_count = kMaxStructureLinks;
          } else {
            // Group 7 with side -1 is stored as -7. Counting groups from 1 keeps the sign
            // meaningful for the first one.
            r.links[static_cast<std::size_t>(r.link_count - 1)] = static_cast<std::int32_t>(g + 1) * side;
            r.structure_line = -1;
          }
        }
        break;  // one crossing of a structure line per QS segment
      }
    }
  }
}

}  // namespace

CellSideGeometry working_domain_geometry() {
  // The pointers are matched to the struct's fields by position, so this order must follow the
  // declaration.
  return {&gridded_inputs::uface_x, &gridded_inputs::uface_y, &gridded_inputs::vface_x,
          &gridded_inputs::vface_y, &gridded_inputs::cell_ij_text};
}

void link_2d_structure_groups(StructureLinkInput& in) {
  PoItems& items = *in.items;
  const std::size_t n = items.size();
  std::vector<PoObject>& objects = *in.objects;

  // Constriction links of flow lines.
  for (std::size_t c = 0; c < n; ++c) {
    if (items.ipo2[c] <= 0 || items.type[c] < 30 || items.type[c] > 39) continue;
    PoObject& obj = checked(objects, std::abs(static_cast<std::int64_t>(items.object[c])), "ipo_object");
    if (items.type[c] != 37) {
      // link_constrictions resets just the used slots of a QS line, whereas other flow lines are
      // cleared throughout.
      for (CellSideEntry& e : obj.sides) e.link = 0;  // every slot, used or not
    } else {
      link_constrictions(in, obj);
    }
  }

  // QS line records.
  bool errors = false;
  for (std::size_t c = 0; c < n; ++c) {
    if (items.type[c] != 37) continue;
    // The first pass skips items whose ipo2 is not positive, but a QS line with such a value ends
    // the run here.
    StructureGroupRecord& r = checked(*in.groups, items.ipo2[c], "ipo_QS ipo2");
    r.hu_item = -1;
    r.hd_item = -1;
    r.flow_values = {-99999.9, -99999.9};
    r.name = std::string(core::trim(name32(items.name[c])));
    // This reset must come before the crossings are sought, or a value left from earlier could
    // make the record match as a group of its own.
    r.structure_line = 0;
    r.link_count = 0;
    r.flow_fields.fill(-1);
    for (std::size_t j = 0; j < n; ++j) {
      if (!core::str_equal_nocase(name32(items.name[j]), name32(r.name))) continue;
      const std::int32_t t = items.type[j];
      const bool hu = t == 12 || t == 60, hd = t == 13 || t == 61;
      if (!hu && !hd) continue;
      std::int32_t& slot = hu ? r.hu_item : r.hd_item;
      // Slots start at -1 and hold item numbers from 1, so a positive value means taken. The first
      // item found is kept.
      if (slot > 0) {
        core::post_message(1, std::string("ERROR 2390 - QS PO object has more than one ") +
                                  (hu ? "HU" : "HD") + " PO object by the same name.");
        errors = true;
      } else {
        slot = static_cast<std::int32_t>(j + 1);
      }
    }
    const PoObject& obj =
        checked(objects, std::abs(static_cast<std::int64_t>(items.object[c])), "ipo_object");
    if (std::min(obj.x.size(), obj.y.size()) >= 2) link_crossing_groups(in, obj, r);
  }

  // Reporting lines and regions that items refer to.
  for (std::size_t c = 0; c < n; ++c) {
    if (items.type[c] == 38) {
      if (items.ipo2[c] >= 0) should_not_be_here("ipo_Q_RL ipo2>0");
      checked(in.locations->lines, -static_cast<std::int64_t>(items.ipo2[c]), "ipo_Q_RL ipo2>0").po_link = 1;
    } else if (items.type[c] == 56) {
      if (items.ipo2[c] >= 0) should_not_be_here("ipo_VOL_RL ipo2>0");
      checked(in.locations->regions, -static_cast<std::int64_t>(items.ipo2[c]), "ipo_VOL_RL ipo2>0").po_link =
          1;
    }
  }

  // Waiting until here lets one run report the doubled items of all QS lines.
  if (errors) {
    core::post_message(1, "ERRORs were found.");
    core::gis_exits();
  }
}

void write_rl_netcdf_names(const ReportingLocations& locations, PutNames put,
                           const std::array<std::string, 3>& variable_names) {
  // This order must match variable_names: points, lines, regions.
  const std::vector<ReportingLocation>* kinds[3] = {&locations.points, &locations.lines, &locations.regions};
  for (int kind = 0; kind < 3; ++kind) {
    const std::vector<ReportingLocation>& records = *kinds[kind];
    // A kind without records writes no variable, and put is not needed if all three are empty.
    if (records.empty()) continue;
    core::need(put, "The time-series netCDF output is");
    std::vector<std::string> names;
    try {
      names.reserve(records.size());
    } catch (const std::bad_alloc&) {
      core::post_message(1, "ERROR 1362 - Could not allocate temporary memory (RAM) for NetCDF RL data.");
      core::gis_exits();
    }
    for (const ReportingLocation& rec : records) {
      // The name comes from the record that rec points to, not from rec itself: a record of -3
      // yields the name of the third entry.
      const std::int64_t k = std::abs(static_cast<std::int64_t>(rec.record));
      if (k < 1 || static_cast<std::size_t>(k) > records.size()) should_not_be_here("ts_nc RL record");
      names.push_back(name32(records[static_cast<std::size_t>(k - 1)].name));
    }
    put(core::trim(variable_names[static_cast<std::size_t>(kind)]), names);
  }
}

}  // namespace kivran::time_step
