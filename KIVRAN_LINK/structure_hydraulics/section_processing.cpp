/*
 * Turns a cross-section given as distance, elevation and roughness points into a table of widths,
 * area and perimeter by level; it also writes such tables to a check file and averages two of them
 * for a channel. The main routine has two modes: sizing stops after the level grid and returns the
 * row count, while filling repeats those steps, converts the roughness and computes the columns.
 * The conversion overwrites the caller's arrays, so a second filling pass on them would start from
 * converted values. Switches, log units and the material list come from the shared structure
 * settings.
 */
#include "structure_hydraulics/section_processing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "structure_hydraulics/sh_messages.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {
namespace {

using core::quoted;

// Gives roughly 20 to 50 intervals for depths between 1 and 200: a depth of 3 takes 0.1, hence 30.
// Above 200 the number of intervals grows with the depth.
real automatic_increment(real depth) {
  if (depth < 1) return real(0.02);
  if (depth < 2) return real(0.05);
  if (depth < 4) return real(0.1);
  if (depth < 10) return real(0.2);
  if (depth < 20) return real(0.5);
  if (depth < 40) return real(1);
  if (depth < 100) return real(2);
  if (depth < 200) return real(5);
  return real(10);
}

// Row k lies at start + (k - 1) * step; the caller then moves the first row to the bed and the
// last to the top.
struct LevelGrid {
  std::int32_t n = 0;
  real start = 0, step = 0;
};

// The level grid from the bed to the top: rows fall on whole multiples of the step, with the
// bed and the top as first and last row.
LevelGrid level_grid(real bed, real top, real increment) {
  const real depth = top - bed;
  LevelGrid g;
  // A negative increment is a row count: -20 gives 20 evenly spaced rows. Fewer than 2 is raised
  // to 2, so n - 1 cannot be 0.
  if (increment < 0) {
    g.n = std::max<std::int32_t>(2, static_cast<std::int32_t>(std::lround(-increment)));
    g.step = depth / static_cast<real>(g.n - 1);
    g.start = bed;
    return g;
  }
  // An increment from 0 to just under 0.01 counts as not given.
  g.step = increment >= real(0.01) ? increment : automatic_increment(depth);
  // The length of the step written as text decides how many decimals of the bed are kept, which
  // gives a rounded level to start the climb from.
  const int len = static_cast<int>(core::trim(core::real_to_text(g.step)).size());
  const double p = std::pow(10.0, len - 3);
  g.start = static_cast<real>(std::trunc(static_cast<double>(bed) * p) / p);
  // trunc goes toward zero, so a negative bed would be cut to a level above itself. With p = 10,
  // -1.23 becomes -1.2, and taking off 0.1 gives -1.3, below the bed again.
  if (bed < 0) g.start -= static_cast<real>(1.0 / p);
  while (g.start < bed) g.start += g.step;
  g.n = static_cast<std::int32_t>(std::trunc((top - g.start) / g.step)) + 2;
  // The climb stops at or above the bed. If it stops clearly above, an extra row one step lower is
  // added to carry the bed. With bed 1.2, top 3.2, step 0.5 and a climb ending at 1.5, trunc(1.7 /
  // 0.5) + 3 gives 6 rows: 1.2, 1.5, 2.0, 2.5, 3.0 and 3.2.
  if (g.start - bed > real(0.001)) {
    g.n = static_cast<std::int32_t>(std::trunc((top - g.start) / g.step)) + 3;
    g.start -= g.step;
  }
  // Drops the last row when the one before it already lies on the top. With the top at 3.0 in the
  // same example the count is again 6, but row 5 is at 3.0, so 5 rows remain.
  if (std::abs((top - g.start) - g.step * static_cast<real>(g.n - 2)) < real(0.001)) g.n -= 1;
  return g;
}

std::string min_z_line(real bed, real top, real step) {
  return "             Min Z = " + real_text(bed) + "   Max Z = " + real_text(top) + "   Z Increment = " +
         real_text(step) + " ... Check if correct.";
}

// With end_line off the line stays open on the console and in the log, and a later call has to end
// it.
void progress_both(std::string_view text, bool end_line) {
  const StructureSettings& s = structure_settings();
  if (end_line) {
    core::console_line(text);
    core::write_unit_line(s.log_unit_1d, text);
  } else {
    core::console_text(text);
    core::write_unit_text(s.log_unit_1d, text);
  }
}

// Conveyance of one sub-section closing at a point with factor r.
struct Subsection {
  real area = 0, wetted = 0;
};

// A section's points, one-based as its table numbers them.
struct XzPoints {
  // The spans refer to the caller's arrays, so writing through R or C changes those, even from a
  // const XzPoints. A point is active when its R is above 0.
  std::span<const real> distance, elevation;
  std::span<real> roughness, codes;
  std::int32_t n = 0;
  real X(std::int32_t j) const { return core::at1(distance, j); }
  real Z(std::int32_t j) const { return core::at1(elevation, j); }
  real& R(std::int32_t j) const { return core::at1(roughness, j); }
  real& C(std::int32_t j) const { return core::at1(codes, j); }
};

// The bank tops either side of the bed point: the highest point on each side, the bed where a
// side has none.
void bank_tops(const XzPoints& p, std::int32_t bed_point, real bed_level, real& left, real& right) {
  left = bed_level;
  right = bed_level;
  // Inactive points count here too and may lie below the bed, so the flags let the first point on
  // a side replace the bed level before max is applied.
  bool any_left = false, any_right = false;
  for (std::int32_t j = 1; j <= p.n; ++j) {
    if (j < bed_point) {
      left = any_left ? std::max(left, p.Z(j)) : p.Z(j);
      any_left = true;
    } else if (j > bed_point) {
      right = any_right ? std::max(right, p.Z(j)) : p.Z(j);
      any_right = true;
    }
  }
}

// Roughness values into relative resistance factors (a material's n looked up, each point's n
// over the reference n); false, with its message, for a material without n or an effective
// area without a primary sub-section.
bool resistance_factors(const XzSectionRequest& req, const XzPoints& p, std::int32_t bed_point,
                        const std::string& names, real& section_n) {
  const StructureSettings& set = structure_settings();
  if (!req.material && !req.manning) {
    // Without materials or Manning's n the given factor doubles as the code, so sub-sections split
    // where it changes.
    for (std::int32_t j = 1; j <= p.n; ++j) p.C(j) = p.R(j);
  } else {
    std::int32_t ref = bed_point;
    // The reference point is the bed or, with point codes, the lowest active point of code 2 if
    // there is one. This has to be settled before the material loop overwrites the codes.
    if (req.point_codes) {
      real lowest = real(9e29);
      for (std::int32_t j = 1; j <= p.n; ++j)
        if (p.R(j) > 0 && std::lround(p.C(j)) == 2 && p.Z(j) < lowest) {
          lowest = p.Z(j);
          ref = j;
        }
    }
    if (req.material) {
      for (std::int32_t j = 1; j <= p.n; ++j) {
        // The material number moves to the codes, where a change marks a new sub-section, and its
        // n takes its place in the roughness. Inactive points are looked up too, so each point
        // needs a known material; on failure the points already passed stay converted.
        p.C(j) = p.R(j);
        const auto id = static_cast<std::int32_t>(std::lround(p.R(j)));
        real value = 0;
        if (!material_value_lookup(id, value)) {
          sh_message(1, req.x, req.y,
                     "ERROR 1069 - No Manning's n value found for Material " + int_text(id) + " in cross-section " +
                         names);
          return false;
        }
        p.R(j) = value;
      }
    }
    real ref_n;
    // A given reference n replaces section_n; otherwise section_n is scaled by the n of the
    // reference point. With section_n at 1, a reference of 0.03 and a point of 0.045, section_n
    // becomes 0.03 and the point's factor 1.5.
    if (req.reference_n > real(1e-5)) {
      ref_n = req.reference_n;
      section_n = ref_n;
    } else {
      ref_n = p.R(ref);
      section_n *= ref_n;
    }
    // Values of 0 or less mark inactive points and are left alone. ref_n is a copy, so dividing
    // the reference point itself does not alter the divisor.
    for (std::int32_t j = 1; j <= p.n; ++j)
      if (p.R(j) > 0) p.R(j) /= ref_n;
    if (req.manning)
      for (std::int32_t j = 1; j <= p.n; ++j) p.C(j) = p.R(j);
  }

  // An effective area needs a primary sub-section of factor 1.
  if (!req.material && !req.manning && set.flow_area_effective) {
    bool primary = false;
    for (std::int32_t j = 1; j <= p.n; ++j)
      if (std::abs(p.R(j) - 1) < real(1e-5)) primary = true;
    if (!primary) {
      sh_message(1, req.x, req.y,
                 "ERROR 1070 - Cross-section with effective area must have a relative resistance of 1 in primary "
                 "sub-section.");
      return false;
    }
  }
  return true;
}

// Each level's storage and flow widths, flow area and the perimeter that returns the
// conveyance of its sub-sections; the rows' conveyances.
std::vector<real> section_rows(const XzSectionRequest& req, const XzPoints& p, const SectionColumns& t,
                               std::int32_t rows) {
  const StructureSettings& set = structure_settings();
  std::vector<real> conveyance(static_cast<std::size_t>(rows), real(0));
  for (std::int32_t k = 1; k <= rows; ++k) {
    const std::size_t r = core::index0(k);
    const real level = t.level[r];
    real storage = 0, flow_width = 0, flow_area = 0, k_row = 0, wetted_total = 0;
    Subsection open;
    // Adds the open sub-section to the row with the factor and code of point j. Where either is 0
    // or less it adds no flow area and no conveyance, though its storage width has been counted.
    // The floor on the wetted length makes a dry sub-section give 0 instead of 0 / 0.
    const auto close_at = [&](std::int32_t j) {
      const real factor = p.R(j);
      if (p.C(j) > 0 && factor > 0) {
        const real wetted = std::max(open.wetted, real(0.001));
        k_row += open.area * std::pow(open.area / wetted, real(2) / real(3)) / factor;
        flow_area += req.effective_area ? open.area / factor : open.area;
      }
    };
    // Walks the panels between neighbouring points. The left part of a panel is weighted by point
    // j and the right part by point j + 1, so a change of roughness takes effect inside the panel.
    for (std::int32_t j = 1; j < p.n; ++j) {
      gis::PanelWet left, right;
      if (p.R(j) > 0 || p.R(j + 1) > 0) {
        gis::panel_flow_area(p.X(j), p.Z(j), p.R(j) > 0 ? 1 : 0, p.X(j + 1), p.Z(j + 1), p.R(j + 1) > 0 ? 1 : 0, level, left,
                             right);
        storage += left.width + right.width;
        if (p.R(j) > 0) flow_width += left.width / p.R(j);
        if (p.R(j + 1) > 0) flow_width += right.width / p.R(j + 1);
        wetted_total += left.wetted_length + right.wetted_length;
      }
      open.area += left.area;
      open.wetted += left.wetted_length;
      // A change of code ends the sub-section within the panel: the left part has been added
      // already and the right part opens the next one. Adding the right part before closing would
      // give it the factor of the wrong point.
      if (set.conveyance_all_parallel || p.C(j) != p.C(j + 1)) {
        close_at(j);
        open = Subsection{right.area, right.wetted_length};
      } else {
        open.area += right.area;
        open.wetted += right.wetted_length;
      }
    }
    // The loop closes a sub-section only at a split, so the last one is still open here and ends
    // at the last point.
    close_at(p.n);
    t.storage_width[r] = storage;
    t.flow_width[r] = flow_width;
    t.area[r] = flow_area;
    conveyance[r] = k_row;
    // Row 1 lies at the bed, where the conveyance cannot be relied on as a divisor.
    if (k == 1) {
      t.perimeter[r] = real(0.001);
    } else if (k_row > 0) {
      // Solves K = A * (A / P)^(2/3) for P, so that area and perimeter alone give back the summed
      // conveyance. Without effective area, two sub-sections of area 2 and wetted length 2 with
      // factors 1 and 2 give K = 2 + 1 = 3 and A = 4, hence P of about 6.16 where the wetted
      // length is 4.
      t.perimeter[r] = std::pow(std::pow(flow_area, real(5) / real(3)) / k_row, real(1.5));
    } else {
      // No conveying sub-section is wet: the wetted length stands in, so the row stays finite.
      t.perimeter[r] = std::max(wetted_total, real(0.001));
    }
  }
  return conveyance;
}

}  // namespace

// With sizing set it returns the row count, bed level and bank tops, and leaves the table,
// roughness and codes untouched. error is input as well as output: if it is already true on entry,
// nothing is computed.
void jo_process_xs(const XzSectionRequest& req, real& section_n, std::span<const real> distance,
                   std::span<const real> elevation, std::span<real> roughness, std::span<real> codes,
                   std::int32_t n, const SectionColumns& t, std::int32_t capacity, std::int32_t& n_levels,
                   std::string& flags, real& bed_level, real& left_bank_top, real& right_bank_top, bool sizing,
                   bool& error) {
  const StructureSettings& set = structure_settings();
  const XzPoints points{distance, elevation, roughness, codes, n};
  const auto X = [&](std::int32_t j) { return points.X(j); };
  const auto Z = [&](std::int32_t j) { return points.Z(j); };
  const auto R = [&](std::int32_t j) -> real& { return points.R(j); };
  const std::string names =
      quoted(core::trim(req.section_name)) + " in " + quoted(core::trim(req.source_name));
  // Remembers that the sizing line has been started but not ended, so that a message does not run
  // on from it.
  bool line_open = false;

  // The opening line, and a section that cannot carry flow.
  if (sizing) {
    if (set.progress_report_on && !error) {
      progress_both("...size of CS table from XZ cross-section " + names + " = ", false);
      line_open = true;
    }
  } else if (set.progress_report_on) {
    progress_both("...processing XZ table for " + std::string(core::trim(req.label)) + "...", true);
  }
  if (error) return;
  // Having two active points also means that the bed search below finds a bed point.
  std::int32_t n_active = 0;
  for (std::int32_t j = 1; j <= n; ++j)
    if (R(j) > 0) ++n_active;
  if (n < 2 || n_active < 2) {
    if (line_open) progress_both("", true);
    sh_message(1, req.x, req.y,
               "ERROR 1067 - Cross-section XZ table for cross-section " + names + " has less than two active points.");
    error = true;
    return;
  }

  // Bed and top among the active points; distances must not decrease.
  bed_level = real(9e29);
  real top = real(-9e29);
  std::int32_t bed_point = 0;
  bool order_error = false;
  for (std::int32_t j = 1; j <= n; ++j) {
    if (R(j) > 0) {
      // The test is strict, so the first of several equally low points becomes the bed point.
      if (Z(j) < bed_level) {
        bed_level = Z(j);
        bed_point = j;
      }
      top = std::max(top, Z(j));
    }
    // Equal distances pass, which allows vertical walls. Inactive points are tested too, and the
    // loop goes on so that each wrong pair is reported before the section is rejected.
    if (j > 1 && X(j) < X(j - 1)) {
      if (line_open) {
        progress_both("", true);
        line_open = false;
      }
      const auto point = [&](std::int32_t k) {
        return core::edit_i(k, 5) + core::edit_f(X(k), 12, 4) + core::edit_f(Z(k), 12, 4);
      };
      sh_message(1, req.x, req.y,
                 "ERROR 1068 - First column values in cross-section data not in ascending order.  Incorrect values are:",
                 point(j - 1), point(j));
      order_error = true;
    }
  }
  if (order_error) {
    error = true;
    return;
  }

  bank_tops(points, bed_point, bed_level, left_bank_top, right_bank_top);

  // The level grid.
  if (req.top_level > bed_level && std::abs(req.top_level) > real(1e-6)) top = req.top_level;
  // By now top may be the requested level instead of the highest active point. A request of 0
  // counts as none: with the bed at -3 the top stays at the highest active point.
  LevelGrid g = level_grid(bed_level, top, req.increment);
  if (sizing) {
    if (line_open) progress_both(int_text(g.n), true);
    // Set before the limits are applied: the messages show the computed number, while the caller
    // receives the limited one.
    n_levels = g.n;
    if (g.n > kMaxSectionLevels) {
      sh_message(1, req.x, req.y,
                 "CHECK 1076 - " + int_text(g.n) + " processed data levels determined for " +
                     std::string(core::trim(req.source_name)) + ".  Limiting to 100.",
                 min_z_line(bed_level, top, g.step));
      core::pause_simulation();
      n_levels = kMaxSectionLevels;
    } else if (g.n < 2) {
      sh_message(1, req.x, req.y,
                 "CHECK 1077 - " + int_text(g.n) + " processed data levels determined for " +
                     std::string(core::trim(req.source_name)) + ".  Setting to 2.",
                 min_z_line(bed_level, top, g.step));
      core::pause_simulation();
      n_levels = 2;
    }
    return;
  }

  // From here on the roughness and codes are changed, which is why the sizing branch has to return
  // earlier.
  if (!resistance_factors(req, points, bed_point, names, section_n)) {
    error = true;
    return;
  }

  // The same limits as the sizing call, silently.
  const real depth = top - bed_level;
  if (g.n > kMaxSectionLevels) {
    // The rows are spread evenly over the depth, so the inner ones no longer fall on multiples of
    // the increment.
    g.n = kMaxSectionLevels;
    g.step = depth / real(kMaxSectionLevels - 1);
    g.start = bed_level;
  } else if (g.n < 2) {
    // A flat section gets here: with bed and top both at 5.00 and the grid starting there, the
    // count is 1. It becomes two rows, at 5.00 and 5.02, so that the table has some height.
    g.n = 2;
    g.step = std::max(depth, real(0.02));
    top = std::max(top, bed_level + g.step);
    g.start = bed_level;
  }
  // Rows are written up to g.n and cleared up to capacity, so the columns must hold capacity
  // entries and g.n must not exceed that.
  if (g.n > capacity) sh_contact_fatal("This is not possible! (jo_process_xs) - please contact");

  // The table cleared and its levels from the bed to the top.
  flags = "APF";
  const auto cap = static_cast<std::size_t>(capacity);
  std::fill_n(t.area.begin(), cap, real(0));
  std::fill_n(t.storage_width.begin(), cap, real(0));
  std::fill_n(t.perimeter.begin(), cap, real(0));
  std::fill_n(t.flow_width.begin(), cap, real(0));
  // The level column is not cleared, so its entries past row g.n keep their old content.
  std::fill_n(t.vert_res.begin(), cap, real(1));
  for (std::int32_t k = 1; k <= g.n; ++k) {
    real level = g.start + static_cast<real>(k - 1) * g.step;
    // The grid may overshoot at both ends. In the example with bed 1.2 and top 3.2, rows 1 and 6
    // come out at 1.0 and 3.5 and are replaced by 1.2 and 3.2.
    if (k == 1) level = bed_level;
    if (k == g.n) level = top;
    core::at1(t.level, k) = level;
  }

  const std::vector<real> conveyance = section_rows(req, points, t, g.n);
  // The bed row's widths are at least 1 mm.
  t.storage_width[0] = std::max(t.storage_width[0], real(0.001));
  t.flow_width[0] = std::max(t.flow_width[0], real(0.001));
  n_levels = g.n;

  // The full-flow row reported, and a conveyance that falls with height.
  if (set.progress_report_on) {
    // The conveyance printed from this row is relative: it has not been divided by section_n.
    const std::size_t r = core::index0(g.n);
    const real a = t.area[r], p = t.perimeter[r];
    progress_both("   Full Flow:  Z =" + core::edit_f(t.level[r], 8, 2) + "  A =" + core::edit_f(a, 8, 1) +
                      "  W =" + core::edit_f(t.storage_width[r], 7, 1) + "  P =" + core::edit_f(p, 7, 1) +
                      "  R =" + core::edit_f(p > 0 ? a / p : 0, 6, 1) + "  K =" + core::edit_f(conveyance[r], 8, 0) +
                      "  We =" + core::edit_f(t.flow_width[r], 7, 1),
                  true);
  }
  // Conveyance can fall when water spreads over a wide flat: with factor 1, area 10 and wetted
  // length 10 give 10, but 10.5 and 20 give about 6.8. The section is still accepted, and the
  // warning is written once, even with progress reports off.
  for (std::size_t r = 1; r < conveyance.size(); ++r)
    if (conveyance[r] < conveyance[r - 1]) {
      progress_both("WARNING 1080 - Conveyance reduces with height within cross-section.", true);
      break;
    }
}

// ---- the table check file ---------------------------------------------------------------

namespace {

std::string k_header(real n) { return "\"K (n=" + core::format_fixed(static_cast<double>(n), 3) + ")\""; }

// Manning's conveyance from one table row. The floors keep the divisions finite, and since the
// plain area factor has no floor a dry row gives 0. Area 4, perimeter 4, factor 1 and n 0.03 give
// about 133.3.
double check_k(real a, real p, real vrf, real n) {
  const double ad = a, pd = p;
  return std::pow(std::max(ad, 0.001) / std::max(pd, 0.001), 0.666667) * ad / std::max<double>(vrf, 0.001) /
         std::max<double>(n, 0.001);
}

}  // namespace

// Writes one block whose columns follow the first flag set in kind, in the order tested below. The
// storage width column is reused: it is printed as surface area for a nodal table and as the
// coefficient for a loss table.
void check_section_conveyance(std::string_view title, real section_n, std::string_view type_text,
                              std::span<const real> distance, std::span<const real> elevation,
                              std::span<const real> factor, std::int32_t n_points, const ConstSectionColumns& t,
                              std::int32_t n_levels, real bed_level, const CheckBlockKind& kind) {
  const StructureSettings& set = structure_settings();
  const int u = set.ta_check_unit;
  if (!set.check_files_on || u <= 0) return;
  const auto f = [](double v, int w, int d) { return core::edit_f(v, w, d); };
  const auto at = [](std::span<const real> s, std::int32_t i) { return core::at1(s, i); };
  core::write_unit_line(u, "");
  core::write_unit_line(u, title);
  const real first_level = n_levels >= 1 ? at(t.level, 1) : 0;
  // K of each row with its warning text.
  std::vector<double> k_of(static_cast<std::size_t>(std::max(n_levels, 0)));
  // The values are computed before anything is printed, because the warning on a row compares it
  // with the row before.
  for (std::int32_t i = 1; i <= n_levels; ++i)
    core::at1(k_of, i) = check_k(at(t.area, i), at(t.perimeter, i), at(t.vert_res, i), section_n);
  const auto warning = [&](std::int32_t i) {
    // i counts from 1 and k_of from 0, so the row before i sits at i - 2. Row 1 is compared with
    // 0.
    const double prev = i == 1 ? 0.0 : k_of[static_cast<std::size_t>(i - 2)];
    return std::string(core::at1(k_of, i) < prev ? "\"WARNING 1080 - K decreases\"" : "\"\"");
  };
  const auto conveyance_part = [&](std::int32_t i) {
    const real a = at(t.area, i), p = at(t.perimeter, i);
    return "," + f(p, 10, 3) + "," + f(a / std::max(p, real(0.001)), 10, 3) + "," +
           f(at(t.vert_res, i), 7, 3) + "," + f(core::at1(k_of, i), 14, 1) + "," + warning(i);
  };
  if (kind.nodal_area) {
    core::write_unit_line(u, "\"Elevation\",\"Surface Area\"");
    for (std::int32_t i = 1; i <= n_levels; ++i)
      core::write_unit_line(u, f(at(t.level, i), 8, 3) + "," + f(at(t.storage_width, i), 12, 2));
  } else if (kind.loss_table) {
    core::write_unit_line(u, "\"Elevation\",\"Loss Coef\"");
    for (std::int32_t i = 1; i <= n_levels; ++i)
      core::write_unit_line(u, f(at(t.level, i), 8, 3) + "," + f(at(t.storage_width, i), 6, 3));
  } else if (kind.processed_table) {
    core::write_unit_line(u, "\"Elevation\",\"Depth\",\"Storage Width\",\"Flow Width\",\"Area\",\"P\",\"Radius\","
                             "\"Vert Res Factor\"," + k_header(section_n));
    for (std::int32_t i = 1; i <= n_levels; ++i)
      core::write_unit_line(u, f(at(t.level, i), 8, 3) + "," + f(at(t.level, i) - first_level, 8, 3) + "," +
                                   f(at(t.storage_width, i), 10, 3) + "," + f(at(t.flow_width, i), 10, 3) + "," +
                                   f(at(t.area, i), 12, 2) + conveyance_part(i));
  } else if (kind.xz_listing) {
    // The Manning and conveyance columns appear only when there are points and the type text holds
    // neither B nor W.
    const bool conveyance = n_points > 0 && core::ifind(type_text, "B") == std::string_view::npos &&
                            core::ifind(type_text, "W") == std::string_view::npos;
    std::string header = "\"Point\",\"Distance\",\"Elevation\",";
    header += conveyance ? "\"Manning n\",\"\"" : kind.effective_area ? "\"E Area Factor\",\"\"" : "\"\",\"\"";
    header += ",\"Elevation\",\"Depth\",\"Width\"";
    header += kind.effective_area ? ",\"Eff Width\",\"Eff Area\"" : ",\"Total Area\"";
    if (conveyance) header += ",\"Eff Wet Per\",\"Radius\",\"Vert Res Factor\"," + k_header(section_n);
    core::write_unit_line(u, header);
    std::int32_t running = 0;
    // Points and levels are two separate lists printed side by side, so the loop runs to the
    // longer one, and a point has no relation to the level on its line.
    for (std::int32_t i = 1; i <= std::max(n_points, n_levels); ++i) {
      std::string line;
      if (i <= n_points) {
        const real r = at(factor, i), z = at(elevation, i);
        // Inactive points get no number, but the bed point uses one up: inactive, active, bed,
        // active are labelled "Inactive", 1, "Bed", 3.
        if (r > 0) ++running;
        if (r > 0 && std::abs(z - bed_level) < real(0.001)) line = "\"Bed\"";
        else if (r <= 0) line = "\"Inactive\"";
        else line = core::edit_i(running, 5);
        line += "," + f(at(distance, i), 9, 3) + "," + f(z, 8, 3) + ",";
        // Factor times section_n gives back the point's own n: 1.5 * 0.03 = 0.045.
        if (conveyance) line += f(r > 0 ? section_n * r : r, 6, 3);
        else if (kind.effective_area) line += f(r, 6, 3);
      } else {
        // Three commas stand for the absent point columns, so the level values stay under their
        // headings.
        line = ",,,";
      }
      if (i <= n_levels && !kind.levels_off) {
        line += ",," + f(at(t.level, i), 8, 3) + "," + f(at(t.level, i) - first_level, 8, 3) + "," +
                f(at(t.storage_width, i), 10, 3);
        if (kind.effective_area) line += "," + f(at(t.flow_width, i), 10, 3);
        line += "," + f(at(t.area, i), 12, 2);
        if (conveyance) line += conveyance_part(i);
      }
      core::write_unit_line(u, line);
    }
  }
}

// ---- a channel between two sections --------------------------------------------------------

void interp_channel_section(bool copy_only, std::string_view channel_name, real manning_n, const SectionColumns& a,
                            std::int32_t n_a, const SectionColumns& b, std::int32_t n_b, std::int32_t& n_result) {
  // The order matters: the extrapolation below picks out the area as entry 2.
  const auto columns = [](const SectionColumns& s) {
    return std::array<std::span<real>, 5>{s.storage_width, s.flow_width, s.area, s.perimeter, s.vert_res};
  };
  // The result always ends up in a, so a needs room for all of b's rows when b is copied over.
  const auto copy_into_first = [&](std::int32_t rows) {
    std::copy_n(b.level.begin(), rows, a.level.begin());
    const auto ca = columns(a), cb = columns(b);
    for (std::size_t c = 0; c < 5; ++c) std::copy_n(cb[c].begin(), rows, ca[c].begin());
  };
  if (copy_only) {
    copy_into_first(n_b);
    n_result = n_b;
    return;
  }
  const real range_a = core::at1(a.level, n_a) - a.level[0];
  const real range_b = core::at1(b.level, n_b) - b.level[0];
  // Sections are compared by height above their own first level, since their beds may differ. The
  // deeper one keeps its levels and has its other columns averaged in place, so when that is b, b
  // itself is changed before it is copied into a.
  const bool second_deeper = range_b > range_a;
  const SectionColumns& deep = second_deeper ? b : a;
  const SectionColumns& other = second_deeper ? a : b;
  const std::int32_t n_deep = second_deeper ? n_b : n_a;
  const std::int32_t n_other = second_deeper ? n_a : n_b;
  const auto cd = columns(deep), co = columns(other);
  const auto depth_other = [&](std::int32_t m) { return core::at1(other.level, m) - other.level[0]; };
  // Row 1 is handled after the loop, as depth 0 has no lower row to interpolate from.
  for (std::int32_t k = 2; k <= n_deep; ++k) {
    const std::size_t r = core::index0(k);
    const real d = deep.level[r] - deep.level[0];
    std::int32_t m = 0;
    for (std::int32_t i = 2; i <= n_other; ++i)
      if (depth_other(i) >= d) {
        m = i;
        break;
      }
    if (m > 0) {
      const std::size_t hi = core::index0(m), lo = hi - 1;
      // Row m is the first at least as deep as d. With rows at depths 1 and 2 and d = 1.25, frac
      // is 1 - 0.75 = 0.25; widths of 10 and 14 then give 11, and averaging with 13 gives 12.
      const real frac = 1 - (depth_other(m) - d) / (other.level[hi] - other.level[lo]);
      for (std::size_t c = 0; c < 5; ++c)
        cd[c][r] = (cd[c][r] + co[c][lo] + frac * (co[c][hi] - co[c][lo])) / 2;
    } else {
      // Here d is above the shallower section, so its last row is held. Only the area goes on
      // growing, at the last flow width: area 20, width 5 and 0.4 more depth give 22.
      const std::size_t last = core::index0(n_other);
      for (std::size_t c = 0; c < 5; ++c) {
        real o = co[c][last];
        if (c == 2) o += (d - depth_other(n_other)) * other.flow_width[last];
        cd[c][r] = (cd[c][r] + o) / 2;
      }
    }
  }
  for (std::size_t c = 0; c < 5; ++c) cd[c][0] = (cd[c][0] + co[c][0]) / 2;
  // Must follow the averaging, as it copies the averaged columns together with b's levels.
  if (second_deeper) copy_into_first(n_b);
  n_result = n_deep;
  // No points are passed, because a processed table is written from the level columns alone.
  check_section_conveyance("\"Channel " + std::string(core::trim(channel_name)) +
                               " based on interpolation of upstream and downstream cross-sections.\"",
                           manning_n, "", {}, {}, {}, 0, a, n_result, a.level[0], CheckBlockKind{.processed_table = true});
}

// The first match wins, ignoring case, and position counts from 1. Without a match position keeps
// its old value, so callers must test not_found before using it.
void find_id_in_list(std::span<const std::string> ids, std::string_view id, std::int32_t& position, std::int32_t count,
                     bool& not_found) {
  not_found = true;
  for (std::int32_t i = 1; i <= count && i <= static_cast<std::int32_t>(ids.size()); ++i)
    if (core::str_equal_nocase(core::at1(ids, i), id)) {
      position = i;
      not_found = false;
      return;
    }
}

// value is written on failure too, with a very large number, so the returned flag has to be tested
// before value is used.
bool material_value_lookup(std::int32_t material_id, real& value) {
  if (material_id <= 0) {
    value = real(99999.9);
    return false;
  }
  const StructureSettings& s = structure_settings();
  // The two lists are parallel, and stopping at the shorter one keeps the index valid in both. The
  // first entry with the number wins.
  for (std::size_t i = 0; i < s.material_ids.size() && i < s.material_n.size(); ++i)
    if (s.material_ids[i] == material_id) {
      value = s.material_n[i];
      return true;
    }
  value = real(99999.0);
  return false;
}

}  // namespace kivran::structure_hydraulics
