/*
 * Evaluates the stored elevation curves and summary values of a domain's elements, turning them
 * into bed elevations, cut-off depths and conveyance depths. The elevation grids hold negated
 * values while the records hold plain ones, so grid values change sign on the way in and bed
 * results change sign on the way out. Each curve function takes its record from sgs_domain;
 * sgs_cell_cutoff_depths alone writes back to the domain, into its map. The face check uses no
 * records: it compares three grids and posts messages.
 */
#include "subgrid_sampling/sgs_area_fraction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/units.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "sgs/sgs_curves.h"

namespace kivran::subgrid_sampling {

namespace gc = kivran::geometry_control;

void sgs_zareafrac_values(int domain, const std::array<gc::RealGrid, 4>& z, const std::array<gc::RealGrid, 4>& bed,
                          const SgsSettings& s) {
  SgsDomainRecords& d = sgs_domain(domain);
  SgsRecord* const records[4] = {&d.zh, &d.zc, &d.zu, &d.zv};
  const int method = s.depth_method;
  // Methods 0, 2 and 6 have no case of their own below and take the centre sample; a method
  // outside 0 to 6 leaves `bed` as it came.
  if (method < 0 || method > 6) return;
  for (int k = 0; k < 4; ++k) {
    SgsRecord& r = *records[k];
    const gc::RealGrid& in = z[static_cast<std::size_t>(k)];
    const gc::RealGrid& out = bed[static_cast<std::size_t>(k)];
    if (!r.allocated() || in.empty() || out.empty()) continue;
    // Only the overlap of record and grids is visited, so bed values beyond the smallest of the
    // three keep what they held.
    for (int j = 1; j <= std::min({r.ny, in.ny, out.ny}); ++j)
      for (int i = 1; i <= std::min({r.nx, in.nx, out.nx}); ++i) {
        const std::size_t a = r.at(i, j);
        switch (method) {
          case 1: out(i, j) = in(i, j); break;
          case 3: out(i, j) = -r.zmean[a]; break;
          case 4: out(i, j) = -r.zmedian[a]; break;
          case 5: {
            // With -12.5 in the grid the curve starts at 12.5; a level of 13 found for the
            // fraction is stored as -13.
            const double zlow = -static_cast<double>(in(i, j));
            const double p[4] = {r.p[0][a], r.p[1][a], r.p[2][a], r.p[3][a]};
            double zout = zlow;
            SGSGetZAreaFrac(&zlow, &p[0], &p[1], &p[2], &p[3], &s.depth_output_fraction, &zout);
            out(i, j) = static_cast<real>(-zout);
            break;
          }
          default: out(i, j) = -r.zcentre[a]; break;
        }
      }
  }
}

double sgs_depth_at_area_fraction(double zlow, double p1, double p2, double p3, double p4, double depth_a,
                                  double fraction, double depth_b) {
  double z = zlow;
  SGSGetZAreaFrac(&zlow, &p1, &p2, &p3, &p4, &fraction, &z);
  // From zlow 10, a level of 10.4 with limits 0.05 and 0.1 gives 0.4, while a level of 10.02 gives
  // 0.1.
  return std::max(z - zlow, std::max(depth_a, depth_b));
}

void sgs_cell_cutoff_depths(int domain, std::span<const std::int32_t> code, std::span<const real> zc,
                            const SgsCutoffSettings& s) {
  SgsDomainRecords& d = sgs_domain(domain);
  SgsRecord& r = d.zc;
  if (!r.allocated() || s.method < 2 || s.method > 6) return;
  const std::size_t n = static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny);
  // The map is zeroed only when its size changes; otherwise cells skipped below keep their earlier
  // depth.
  if (d.map.size() != n) d.map.assign(n, real(0));
  // A negative map cut-off counts as zero here, so methods 2 to 4 and 6 cannot give a negative
  // depth.
  const double floor_depth = std::max(s.map_cutoff_depth, 0.0);
  for (std::size_t a = 0; a < std::min({n, code.size(), zc.size()}); ++a) {
    if (code[a] < 1) continue;
    const double zlow = -static_cast<double>(zc[a]);
    double c = floor_depth;
    switch (s.method) {
      // A lowest sample of 10, a centre of 10.3 and a value of 0.1 give 0.4, unless the floor is
      // larger.
      case 2: c = std::max(floor_depth, static_cast<double>(r.zcentre[a]) - zlow + s.value); break;
      case 3: c = std::max(floor_depth, static_cast<double>(r.zmean[a]) - zlow + s.value); break;
      case 4: c = std::max(floor_depth, static_cast<double>(r.zmedian[a]) - zlow + s.value); break;
      case 5:
        c = sgs_depth_at_area_fraction(zlow, r.p[0][a], r.p[1][a], r.p[2][a], r.p[3][a], s.wet_dry_depth, s.value,
                                       s.map_cutoff_depth);
        break;
      default: break;
    }
    d.map[a] = static_cast<real>(c);
  }
}

SgsConveyance sgs_cell_conveyance_depth(int log_unit, double zlow, int domain, int i, int j, double level) {
  SgsRecord& r = sgs_domain(domain).zc;
  SgsConveyance c;
  if (!r.contains(i, j) || !r.allocated()) sgs_should_not_be_here("sgs_cell_conveyance_depth - no cell record");
  const std::size_t a = r.at(i, j);
  const double p[4] = {r.p[0][a], r.p[1][a], r.p[2][a], r.p[3][a]};
  SGSGetIntegralH53(&zlow, &p[0], &p[1], &p[2], &p[3], &level, &c.wet_fraction, &c.integral);
  // NaN has to be caught here: it fails the comparison with 1e-5 below and would pass as a dry
  // cell of depth zero.
  if (std::isnan(c.wet_fraction)) {
    core::console_line("Should not be here [area_frac is nan] - please contact " + std::string(core::kSupportContact));
    core::write_unit_line(log_unit,
                          "Should not be here [area_frac is nan 0] - please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  // Inverts integral = fraction x depth^(5/3). Half a cell wet with an integral of 1.587 gives
  // 3.175^0.6, or 2. The threshold keeps a nearly dry cell from dividing by almost nothing.
  c.depth = c.wet_fraction > 1e-5 ? std::pow(c.integral / c.wet_fraction, 0.6) : 0.0;
  return c;
}

void sgs_check_face_min_elevation(const gc::IntGrid& code, const gc::RealGrid& zc, const gc::RealGrid& zu,
                                  const gc::RealGrid& zv, bool warning_on) {
  const gc::Domain2D& d = gc::domain_2d();
  const std::string summary =
      "CHECK 3520 - Found SGS cell face that has minimum Face elevation lower than the minimum cell centre "
      "elevations on both sides.";
  const auto f12 = [](double v) { return core::pad_left(core::format_fixed(v, 3), 12); };
  const auto active = [&](int i, int j) { return code.contains(i, j) && code(i, j) == 1; };
  bool found = false;
  for (int j = d.first_col; j <= d.last_col; ++j)
    for (int i = d.first_row; i <= d.last_row; ++i) {
      // With warnings off one summary is enough, so the scan stops at the cell after the first
      // hit; a hit in the last cell is posted after the loops.
      if (found && !warning_on) {
        core::post_message(1, summary);
        return;
      }
      // A face between cells (i, j) and (a, b): `low` and `high` name its sides in the message.
      const auto face = [&](const gc::RealGrid& zf, int a, int b, char letter, const char* low, const char* high) {
        if (!zc.contains(a, b) || !active(i, j) || !active(a, b)) return;
        const double c = -static_cast<double>(zc(i, j)), other = -static_cast<double>(zc(a, b));
        const double e = -static_cast<double>(zf(i, j)), h = std::max(c, other);
        // A face level with the higher cell passes. Cells at 10 and 10.5 with a face at 10.2 are
        // reported with a rise of 0.300; the grids themselves are not changed here.
        if (!(e < h)) return;
        found = true;
        if (!warning_on) return;
        double x = 0, y = 0;
        if (letter == 'U')
          d.u_face_point(i, j, x, y);
        else
          d.v_face_point(i, j, x, y);
        const std::string z(1, letter);
        core::post_message(1,
                           "CHECK 3520 - Minimum " + z + " elevation must be higher than the minimum cell centre "
                           "elevations on both sides in SGS. ZCmin " + low + " = " + f12(c) + ", Z" + z +
                               "min = " + f12(e) + ", ZCmin " + high + " = " + f12(other),
                           "Z" + z + " will be raised by " + f12(h - e), {}, x, y);
      };
      // A cell owns the faces towards j + 1 and i + 1, so a face is tested once, from one side.
      face(zu, i, j + 1, 'U', "left", "right");
      face(zv, i + 1, j, 'V', "lower", "upper");
    }
  if (found && !warning_on) core::post_message(1, summary);
}

}  // namespace kivran::subgrid_sampling
