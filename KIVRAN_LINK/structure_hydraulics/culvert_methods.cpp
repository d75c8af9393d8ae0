/*
 * Finds the velocity, area and regime letter of a culvert from the levels at its two ends, by
 * comparing what the entrance admits with what the barrel and tailwater pass. culvert_flow_a and
 * culvert_flow_b share one routine that first fills a module-wide state record; the inlet and
 * outlet control functions then read that record and write back into it, so they depend on that
 * order. culvert_method_d and culvert_method_bc pass their values as arguments and structs
 * instead. Between calls, CulvertCarry keeps the end velocities as ratios to the barrel velocity,
 * and the next call turns them back into its starting estimates. A head-difference factor scales
 * the velocity last, just before the sign is set.
 */
#include "structure_hydraulics/culvert_methods.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "structure_hydraulics/culvert_geometry.h"
#include "structure_hydraulics/jolda_abort.h"
#include "structure_hydraulics/structure_settings.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::structure_hydraulics {

namespace {
// One working record for the whole module. Two culverts cannot be computed at the same time
// through culvert_flow_ab, because each call overwrites the other's heads, shape and regime.
CulvertState g_state;
// The initialiser runs for its side effect, registering the reset at program start; the bool
// itself is not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_state.reset(); });
}  // namespace

// Returns a mutable reference, so what a caller sets here is what the inlet and outlet control
// functions see.
CulvertState& culvert_state() { return g_state; }

namespace {

// Stands for the inlet capacity when inlet control is not evaluated: no real barrel flow exceeds
// it, so tests such as qo > qi come out false.
constexpr real kNoLimit = real(9e29);
// Serves both as the head below which a culvert counts as dry and as the floor for depths worked
// out from an energy balance.
constexpr real kMinDepth = real(0.001);

real sq(real x) { return x * x; }

struct TableProps {
  real storage_width = 0, flow_width = 0, area = 0, perimeter = 0;
};

// A barrel table's columns at a level, by the section look-up without area extension: row-1
// values below the table, row-n values above it. A table handed over without its coefficient
// block is read in its linear form, with the slopes worked out here.
TableProps table_props(const BarrelTable& t, real x) {
  const std::int32_t n = t.rows;
  // An empty table yields zeros, which radius() turns into a zero radius instead of dividing by a
  // zero perimeter.
  if (n < 1) return {};
  std::int32_t local = 1;
  std::int32_t above = 0;
  if (t.has_fitted) {
    const SectionProps p = table_props_at_level(x, t.row != nullptr ? *t.row : local,
                                                t.level.first(static_cast<std::size_t>(n)), t.fitted, n, above,
                                                t.spline, false);
    return {static_cast<real>(p.storage_width), static_cast<real>(p.flow_width), static_cast<real>(p.area),
            static_cast<real>(p.perimeter)};
  }
  // A table without its own flow width uses the storage width for both.
  const std::span<const real> w2 = t.flow_width.empty() ? t.width : t.flow_width;
  const std::size_t rows = static_cast<std::size_t>(n);
  // The block holds five groups of three coefficients, each stride long. The last one starts at 14
  // * stride, so 15 * stride values are enough as long as rows does not exceed stride.
  const bool have_coef = t.stride > 0 && t.coef.size() >= static_cast<std::size_t>(15 * t.stride);
  // Declared at this level because the spans in cols point into it; it has to outlive the look-up
  // at the end of the function.
  std::vector<real> slopes;
  std::array<TableColumn, 5> cols;
  // Coefficient k of group c (0 storage width, 1 area, 2 perimeter, 3 n, 4 flow width).
  const auto block = [&](int c, int k) {
    // For example, flow width (c = 4) with k = 1 starts at 13 * stride.
    return t.coef.subspan(static_cast<std::size_t>((3 * c + k) * t.stride), rows);
  };
  const auto column = [&](std::span<const real> v, int c) {
    if (have_coef) return TableColumn{v, block(c, 0), block(c, 1), block(c, 2)};
    return TableColumn{v, {}, {}, {}};
  };
  // The barrel's Manning's n is not read: its slot carries the perimeter.
  cols[kStorageWidth] = column(t.width, 0);
  cols[kFlowWidth] = column(w2, 4);
  cols[kFlowArea] = column(t.area, 1);
  cols[kPerimeter] = column(t.perimeter, 2);
  cols[kManningN] = column(t.perimeter, 2);
  if (!have_coef) {
    // One run of slopes per column. The inner loop stops a row early, so the top row's slope stays
    // 0.
    slopes.assign(4 * rows, 0);
    const std::array<std::span<const real>, 4> v{t.width, w2, t.area, t.perimeter};
    for (std::size_t c = 0; c < 4; ++c) {
      for (std::size_t k = 0; k + 1 < rows; ++k) {
        const real dh = t.level[k + 1] - t.level[k];
        // Widths 2 and 3 at levels 0.5 apart give a slope of 2. Levels that repeat or fall give 0
        // rather than a division by zero.
        slopes[c * rows + k] = dh > 0 ? (v[c][k + 1] - v[c][k]) / dh : real(0);
      }
      // Indexing cols by c relies on the column constants numbering storage width, flow width,
      // area and perimeter 0 to 3, in the order of v.
      cols[c].b = std::span<const real>(slopes).subspan(c * rows, rows);
    }
    // This slot holds perimeter values, so it needs the perimeter's slopes to be read
    // consistently.
    cols[kManningN].b = cols[kPerimeter].b;
  }
  // Spline reading is requested only with the table's own coefficients, since the slopes made
  // above are linear.
  const SectionProps p = table_props_at_level(x, t.row != nullptr ? *t.row : local, t.level.first(rows), cols,
                                              n, above, t.spline && have_coef, false);
  return {static_cast<real>(p.storage_width), static_cast<real>(p.flow_width), static_cast<real>(p.area),
          static_cast<real>(p.perimeter)};
}

enum class Kind { circular, rectangular, table };

// A barrel's shape at a depth above its invert.
struct Geometry {
  // The table pointer is not owned. It has to be set for Kind::table; the legacy methods leave it
  // null because they use just the other two kinds.
  Kind kind = Kind::rectangular;
  real d = 0, w = 0;
  const BarrelTable* table = nullptr;

  // Takes the table's first level as the invert, so depth 0 reads the first row.
  TableProps props(real y) const { return table_props(*table, table->level[0] + y); }
  // Nothing here limits y to the barrel height: a box's area goes on growing above d. Callers
  // therefore cap part-full depths at 0.9999 of d or at the available head.
  real area(real y) const {
    if (kind == Kind::circular) return segment_area(d, y);
    if (kind == Kind::rectangular) return y * w;
    return props(y).area;
  }
  // The free surface adds no wetted perimeter: a box 2 wide and 1 deep has radius 2 / 4 = 0.5.
  // full_radius() counts the roof too and gives 2 / 6 = 0.33 for the same box.
  real radius(real y) const {
    if (kind == Kind::circular) return segment_radius(d, y);
    if (kind == Kind::rectangular) return y * w / (w + 2 * y);
    const TableProps p = props(y);
    return p.perimeter > 0 ? p.area / p.perimeter : real(0);
  }
  real full_area() const {
    // 0.785 is pi / 4 rounded.
    if (kind == Kind::circular) return real(0.785) * d * d;
    if (kind == Kind::rectangular) return d * w;
    return core::at1(table->area, table->rows);
  }
  real full_radius() const {
    if (kind == Kind::circular) return real(0.25) * d;
    if (kind == Kind::rectangular) return w * d / (2 * w + 2 * d);
    const std::size_t n = core::index0(table->rows);
    // The top width is added to the last row's perimeter to close the section at the roof.
    return table->area[n] / (table->perimeter[n] + table->width[n]);
  }
  // A table barrel is treated as a box of width w, so w has to hold an equivalent width for the
  // result to fit the section.
  real critical_depth(real q, real g) const {
    return critical_depth_from_flow(kind == Kind::circular, d, w, q, g);
  }
};

// What the part-full outlet-control solution reads of the culvert at hand.
struct PartFullInput {
  // head_us and depth_us are measured from the upstream invert and head_ds from the downstream
  // one. head_us_total is the upstream head from the downstream invert, that is head_us plus slope
  // times length, so it can be compared with head_ds directly.
  real head_us = 0, depth_us = 0, head_ds = 0, head_us_total = 0, crit_us = 0, slope = 0, length = 0;
  real friction_factor = 0, extra_loss = 0, ke = 0, cx = 0, g = real(9.81);
};

// The part-full barrel with the outlet depth set by the tailwater.
struct Tailwater {
  // y_a is the entrance depth before the cap at the obvert, kept because the H or J choice
  // compares it with d. The suffix m marks the section midway along the barrel, which v and k
  // refer to.
  real y_a = 0, y_in = 0, y_m = 0, y_out = 0;
  real a_in = 0, a_m = 0, a_out = 0, r_m = 0;
  // t is the outlet depth recomputed from the new outlet velocity; stands tells whether it is deep
  // enough for the tailwater to control.
  real k = 0, v = 0, q = 0, v_in = 0, v_out = 0, t = 0;
  bool stands = false;
};

// Works in a single pass. The last call's end velocities give trial depths at the ends, the mean
// depth gives the barrel velocity, continuity gives new end velocities, and the new outlet
// velocity then checks the outlet depth. inlet_full puts the entrance at the obvert instead of
// estimating it.
Tailwater tailwater_solution(const Geometry& b, const PartFullInput& p, real vel_in0, real vel_out0,
                             bool inlet_full) {
  Tailwater s;
  const real d = b.d, lim = real(0.9999) * d, two_g = 2 * p.g;
  if (inlet_full) {
    s.y_a = d;
  } else {
    // Head less the velocity head and entrance loss. With head 1.0, ke 0.5, velocity 2 and g 9.81
    // this is 1.0 - 1.5 * 4 / 19.62 = 0.694. The floor is itself limited to head_us, so the depth
    // cannot exceed the head.
    const real e = p.head_us - (1 + p.ke) * sq(vel_in0) / two_g;
    s.y_a = e < kMinDepth ? std::min(kMinDepth, p.head_us) : e;
  }
  // cx is the fraction of the exit velocity head that is recovered, so the water at the outlet
  // stands below the tailwater by that much. The rest, 1 - cx, is counted as loss in k.
  real y_b = p.head_ds - p.cx * sq(vel_out0) / two_g;
  real y = std::max(s.y_a, real(0.67) * p.head_us);
  if (y_b < kMinDepth) y_b = std::min(kMinDepth, y);
  y = std::max(y, y_b);
  // The cap just under the obvert keeps the part-full formulas within the barrel. The mean depth
  // is taken from the uncapped end depths, so it is capped separately.
  s.y_in = std::min(lim, y);
  s.y_m = std::min(lim, (y + y_b) / 2);
  s.y_out = std::min(lim, y_b);
  s.a_in = b.area(s.y_in);
  s.a_m = b.area(s.y_m);
  s.a_out = b.area(s.y_out);
  s.r_m = b.radius(s.y_m);
  // The velocity solved for is the one at mid-barrel, so each end's loss is scaled by the square
  // of its velocity ratio. With a_m 1.0, a_in 1.25 and ke 0.5 the entrance contributes 0.5 * 0.64
  // = 0.32.
  s.k = p.ke * sq(s.a_m / s.a_in) + (1 - p.cx) * sq(s.a_m / s.a_out);
  s.v = barrel_velocity(p.head_us_total, p.head_ds, s.k, s.r_m, p.friction_factor, p.extra_loss, p.g);
  s.q = std::abs(s.a_m * s.v);
  s.v_in = s.a_m * s.v / s.a_in;
  s.v_out = s.a_m * s.v / s.a_out;
  const real yc = b.critical_depth(s.q, p.g);
  s.t = p.head_ds - p.cx * sq(s.v_out) / two_g;
  // A depth floored here is at most 0.001, which is under the 0.0015 tested below, so a nearly dry
  // outlet is handed on to the critical-depth solution.
  if (s.t < kMinDepth) s.t = std::min(kMinDepth, p.head_ds);
  s.t = std::max(s.t, real(1e-6));
  // The outlet is tailwater controlled only while its depth is at or above the critical depth of
  // this flow.
  s.stands = s.t >= std::max(real(0.0015), yc);
  return s;
}

struct CriticalOutlet {
  // The other members are filled even when ok is false, so callers have to test it before using
  // them.
  bool ok = false;
  real v = 0, v_in = 0, v_out = 0, area = 0, k = 0, y_in = 0;
};

// Critical depth at the outlet: passes until two successive barrel velocities agree within
// 0.01, each pass on the means of the last two radii and velocities; the solution stands only
// when its energy check lies between the tailwater and the outlet depth.
CriticalOutlet critical_outlet_search(const Geometry& b, const PartFullInput& p, const Tailwater& tw,
                                      int max_passes) {
  const real d = b.d, lim = real(0.9999) * d, two_g = 2 * p.g;
  const real ht = p.head_us_total;
  // Only an adverse slope enters the energy balance; on a falling barrel the drop is taken as 0.
  const real drop = std::min(p.slope, real(0)) * p.length;
  // Both history terms start at the tailwater solution, so the first pass's means equal it.
  real v_p = tw.v, v_c = tw.v, vi_p = tw.v_in, vi_c = tw.v_in, r_p = std::abs(tw.r_m), r_c = r_p;
  real v_new = 0, vi_new = 0, vo_new = 0, a3 = 0, r3 = 0, y1 = 0, y2 = 0, k3 = 0;
  for (int pass = 1; pass <= max_passes; ++pass) {
    const real r_bar = (r_p + r_c) / 2, vi_bar = (vi_p + vi_c) / 2, v_bar = (v_p + v_c) / 2;
    // Two thirds of the energy left after the entrance and friction losses, which is the critical
    // depth of a rectangular section. The entrance energy is not allowed below crit_us.
    const real yr =
        real(0.6667) * (std::max(p.depth_us - p.ke * sq(vi_bar) / two_g, p.crit_us) + drop -
                        (p.friction_factor / std::pow(r_bar, real(4) / real(3)) + p.extra_loss) * sq(v_bar));
    // Boxes and tables use the two-thirds depth as it is; only a pipe needs the conversion for its
    // round section.
    const real yc = b.kind == Kind::circular ? critical_depth_from_energy(d, yr, p.head_us) : yr;
    y1 = std::min(std::max(p.head_us - (1 + p.ke) * sq(vi_c) / two_g, real(0.67) * p.head_us), lim);
    y2 = std::max(tw.t, yc);
    // The outlet depth is the larger of the tailwater and critical depths. The mean depth is
    // formed before the outlet depth is limited, so swapping these steps would change the result.
    real y3 = (y1 + y2) / 2;
    if (y3 >= d) y3 = lim;
    // An outlet depth above the total head would leave nothing to drive the flow. With ht 1.0,
    // tailwater 0.4 and y2 1.1, the depth becomes 0.7.
    if (y2 > ht) y2 = std::min(ht, (p.head_ds + ht) / 2);
    const real a1 = b.area(y1), a2 = b.area(y2);
    a3 = b.area(y3);
    r3 = b.radius(y3);
    // At a critical outlet the whole velocity head leaves with the flow, so the outlet term has
    // coefficient 1 instead of 1 - cx.
    k3 = sq(a3 / a2) + p.ke * sq(a3 / a1);
    v_new = barrel_velocity(ht, y2, k3, r3, p.friction_factor, p.extra_loss, p.g);
    const real q = std::abs(a3 * v_new);
    vo_new = q / a2;
    vi_new = q / a1;
    // Leaving before the values shift keeps v_c as the previous pass's velocity. Shifting on the
    // last pass as well would compare v_new with itself in the acceptance test.
    if (std::abs(v_new - v_c) < real(0.01) || pass == max_passes) break;
    v_p = v_c;
    v_c = v_new;
    vi_p = vi_c;
    vi_c = vi_new;
    r_p = r_c;
    r_c = r3;
  }
  // The same energy balance as in the loop, but on the final velocities and radius instead of the
  // means, as an independent check of y2.
  const real yf =
      real(0.6667) * (drop + std::max(p.depth_us - p.ke * sq(vi_new) / two_g, p.crit_us) -
                      (p.extra_loss + p.friction_factor / std::pow(r3, real(4) / real(3))) * sq(v_new));
  CriticalOutlet c;
  // When the passes run out without reaching 0.01, a last change of up to 0.2 is still accepted,
  // provided the depths fall in order from entrance to outlet.
  c.ok = tw.t <= yf && yf <= y2 && y2 <= y1 && std::abs(v_new - v_c) <= real(0.2);
  c.v = v_new;
  c.v_in = vi_new;
  c.v_out = vo_new;
  c.area = a3;
  c.k = k3;
  c.y_in = y1;
  return c;
}

Geometry state_geometry(const CulvertState& s) {
  Geometry b;
  b.kind = s.is_circular ? Kind::circular : s.is_rectangular ? Kind::rectangular : Kind::table;
  b.d = s.height;
  b.w = s.width;
  b.table = &s.table;
  return b;
}

PartFullInput state_input(const CulvertState& s, real ke, real cx, real length) {
  PartFullInput p;
  p.head_us = s.head_us;
  p.depth_us = s.depth_us;
  p.head_ds = s.head_ds;
  p.head_us_total = s.head_us_total;
  p.crit_us = s.crit_depth_us;
  p.slope = s.slope;
  p.length = length;
  p.friction_factor = s.friction_factor;
  p.extra_loss = s.extra_loss;
  p.ke = ke;
  p.cx = cx;
  p.g = s.gravity;
  return p;
}

// The outlet piece; false when a zero-length culvert's early return leaves `area` and
// `velocity` as they were, tail_area then holding the tailwater solution's area.
bool outlet_control(real& vel_in, real& vel_out, real& vel, real ke, real cx, real& depth_in, real& area,
                    real& velocity, real& flow, std::int32_t inlet_mode, real length, bool zero_length,
                    std::int32_t& not_converged, real& tail_area) {
  CulvertState& s = culvert_state();
  not_converged = 0;
  const Geometry b = state_geometry(s);
  const PartFullInput p = state_input(s, ke, cx, length);
  const Tailwater tw = tailwater_solution(b, p, vel_in, vel_out, inlet_mode == 2);
  depth_in = tw.y_in;
  tail_area = tw.a_m;
  // Stores an equivalent width for the table barrel. The geometry b was copied earlier and does
  // not see it.
  if (b.kind == Kind::table) s.width = tw.a_out / tw.y_out;
  s.regime = "D ";
  real a = tw.a_m, v = tw.v;
  vel_in = tw.v_in;
  vel_out = tw.v_out;
  vel = tw.v;
  s.loss_sum = tw.k;
  // When the critical search fails, the tailwater solution and its letter D are kept, and
  // not_converged = -1 lets the caller turn to inlet control.
  if (!tw.stands) {
    // Here flow is a magnitude, while the normal exit sets it from the signed velocity.
    if (zero_length) {
      flow = tw.q;
      not_converged = -1;
      return false;
    }
    const CriticalOutlet c = critical_outlet_search(b, p, tw, 10);
    if (c.ok) {
      s.regime = "C ";
      vel_in = c.v_in;
      vel_out = c.v_out;
      vel = c.v;
      a = c.area;
      v = c.v;
      s.loss_sum = c.k;
      depth_in = c.y_in;
    } else {
      not_converged = -1;
    }
  }
  // An adverse slope replaces the letter C or D whichever solution was kept: H when the entrance
  // depth reached the obvert, J otherwise. The numbers stay as they are.
  if (s.slope < 0) s.regime = b.d <= tw.y_a ? "H " : "J ";
  area = a;
  velocity = v;
  flow = area * velocity;
  return true;
}

}  // namespace

// Needs gravity, height, heads, slope, shape flags and submergence_ratio set in the state
// beforehand. A pipe gets its discharge from fitted curves and an area to match; other shapes take
// the velocity and area of a weir (letter A) or an orifice (letter B).
void culvert_inlet_control(real height_contraction, real width_contraction, real& area, real& velocity,
                           real& flow, bool zero_length) {
  CulvertState& s = culvert_state();
  const real g = s.gravity, d = s.height, h = s.head_us, ch = height_contraction, cw = width_contraction;
  char letter = 'A';
  if (s.is_circular) {
    // The discharge scale sqrt(g) * d^2.5 makes the fits dimensionless. A negative height gives 0,
    // since its fractional power is undefined.
    const real k0 = d < 0 ? real(0) : std::sqrt(std::abs(g)) * std::pow(d, real(2.5));
    // Slopes flatter than 0.2 count as 0.2, so a slope of 0.01 gives 0.2 / 0.4 = 0.5, the same as
    // a zero-length barrel.
    const real sl = (zero_length ? real(0.2) : std::max(std::abs(s.slope), real(0.2))) / real(0.4);
    const real x = h / d;
    real q = 0;
    // The two fits nearly meet at the switch: at x = 0.8 both give about 0.31. A negative head
    // leaves the flow at 0.
    if (x >= 0)
      q = (x <= real(0.8) ? real(0.48) * std::pow(x, real(1.9)) : real(0.44) * std::pow(x, real(1.5))) * k0 *
          std::pow(sl, real(0.05));
    const real xs = s.depth_us / d;
    // The drowning limit rises with the flow: for q / k0 = 0.5 it is 1.05 + 0.071 = 1.121
    // diameters. Past it, the smaller of the fitted and orifice flows is used.
    if (!(xs < real(1.05) || (k0 > 0 && xs < real(1.05) + real(0.142) * q / k0))) {
      letter = 'B';
      q = std::min(q, real(0.674) * std::sqrt(x) * std::sqrt(std::abs(g) * std::pow(d, real(5))));
    }
    // The depth only supplies an area to go with q; velocity is q / area, so their product returns
    // the fitted flow. The cap keeps the segment part full.
    real yi = cw * s.depth_us / s.submergence_ratio;
    if (yi >= d) yi = real(0.9999) * d;
    area = segment_area(d, yi);
    velocity = q / area;
    flow = q;
  } else {
    const Geometry b = state_geometry(s);
    const bool rect = b.kind == Kind::rectangular;
    // The height contraction lowers the orifice opening, while the width contraction narrows the
    // weir.
    const real a_o = rect ? s.width * d * ch : b.area(d * ch);
    const real a_w = rect ? real(0.6666) * s.width * cw * h : cw * b.area(real(0.6666) * h);
    // The weir runs at critical depth, two thirds of the head, leaving h / 3 as velocity head. For
    // h = 1.5 and g = 9.81 the velocity is sqrt(9.81) = 3.13.
    const real v_w = std::sqrt(std::abs(2 * g * h / 3)), v_o = std::sqrt(std::abs(2 * g * (h - d * ch)));
    // The weir holds below the submergence depth, and also above it while the orifice would pass
    // more and the head is under 1.5 heights. This limits the entrance to the smaller of the two
    // in that range.
    if (s.submergence_ratio * d > s.depth_us || (a_o * v_o > a_w * v_w && h < real(1.5) * d)) {
      area = a_w;
      velocity = v_w;
    } else {
      letter = 'B';
      area = a_o;
      velocity = v_o;
    }
    flow = area * velocity;
  }
  // Makes room for both characters while leaving an existing second one alone.
  if (s.regime.size() < 2) s.regime.resize(2, ' ');
  s.regime[0] = letter;
}

void culvert_outlet_control(real& vel_in, real& vel_out, real& vel, real entry_loss, real exit_coef,
                            real& depth_in, real& area, real& velocity, real& flow, std::int32_t inlet_mode,
                            real length, bool zero_length, std::int32_t& not_converged) {
  // The success flag and tail_area are dropped here. After a zero-length early return, flow, the
  // three velocities and depth_in are new while area and velocity still hold what the caller
  // passed, so not_converged has to be checked.
  real tail_area = 0;
  outlet_control(vel_in, vel_out, vel, entry_loss, exit_coef, depth_in, area, velocity, flow, inlet_mode,
                 length, zero_length, not_converged, tail_area);
}

namespace {

// Entry and exit losses after the direction's multipliers, and the loss record.
struct Losses {
  real ke = 0, cx = 0;
};
Losses directed_losses(const CulvertInput& in) {
  Losses l{in.coef[2], in.coef[3]};
  // The direction comes from the last velocity, not from the present levels, and rest counts as
  // forward. Reversed flow swaps the two multipliers.
  if (in.loss_adjust) {
    const bool forward = in.prev_velocity >= 0;
    const real m_in = forward ? in.adjust_f1 : in.adjust_f2, m_out = forward ? in.adjust_f2 : in.adjust_f1;
    l.ke *= m_in;
    // The multiplier acts, squared, on the exit loss 1 - cx, not on the recovery. With cx 0.4 and
    // m_out 1.1 the loss goes from 0.6 to 0.726, so cx becomes 0.274.
    l.cx = 1 - (1 - l.cx) * m_out * m_out;
  }
  return l;
}

// The two ends' energy levels: with the dynamic head on, the approach velocities, limited to
// the barrel's last velocity, add their velocity heads.
std::pair<real, real> energy_levels(const CulvertInput& in, CulvertCarry& carry) {
  real e1 = in.level1, e2 = in.level2;
  if (structure_settings().culvert_add_dynamic_head) {
    const real vmax = std::abs(in.prev_velocity), two_g = 2 * in.g;
    // The limited magnitudes are written back to the carry, and the callers read them again for
    // the submergence ratio. A culvert at rest gets zero approach velocities and hence plain
    // levels.
    carry.approach1 = std::min(std::abs(carry.approach1), vmax);
    carry.approach2 = std::min(std::abs(carry.approach2), vmax);
    e1 += sq(carry.approach1) / two_g;
    e2 += sq(carry.approach2) / two_g;
  }
  return {e1, e2};
}

CulvertResult no_flow_result(CulvertResult& res, CulvertCarry& carry) {
  res.velocity = 0;
  // The small area keeps the result nonzero, matching the floor applied to flowing results.
  // Clearing the ratios makes the next call start from zero end velocities.
  res.area = real(0.001);
  carry.ratios = {0, 0, 0, 0};
  res.regime[1] = 'G';
  return res;
}

void set_ratios(std::array<real, 4>& ratios, real velocity, real v_in, real v_out, real v_barrel,
                real v_inlet) {
  // The ratios take the sign of velocity: v_in 3 over velocity -2 gives -1.5, and a next
  // prev_velocity of -2 turns it back into 3. Very small velocities give zeros to avoid huge
  // quotients.
  if (std::abs(velocity) > real(1e-4))
    ratios = {v_in / velocity, v_out / velocity, v_barrel / velocity, v_inlet / velocity};
  else
    ratios = {0, 0, 0, 0};
}

// Fills the state, leaves early when the ends are dry or the flow direction is barred, gets the
// inlet capacity, then tries a full barrel and, failing that, the part-full outlet solution.
// Whichever control governs supplies velocity and area; blocked only affects the inlet width or
// height.
CulvertResult culvert_flow_ab(const CulvertInput& in, CulvertCarry& carry, bool blocked) {
  const StructureSettings& set = structure_settings();
  CulvertState& s = culvert_state();
  CulvertResult res;
  const Losses l = directed_losses(in);
  const real ke = l.ke, e = l.cx, kx = 1 - e;
  const real g = in.g, two_g = 2 * g, vp = in.prev_velocity, L = in.length;
  // For reporting only. The extra resistance multiplies velocity squared, so 2g turns it into a
  // velocity-head coefficient; loss_value is scaled likewise only under the setting.
  res.reported = {ke,
                  set.culvert_coef_report ? two_g * (in.loss_value + in.extra_resistance)
                                          : in.loss_value + two_g * in.extra_resistance,
                  kx};
  s.min_depth = kMinDepth;
  s.extra_loss = in.extra_resistance;
  s.gravity = g;
  s.width = in.width;
  const real d = in.mid_obvert - in.mid_invert;
  s.height = d;
  // Such a barrel gets slope 0, which avoids dividing by its length, and skips the critical-outlet
  // search.
  const bool short_barrel = L < real(0.01);
  s.regime = "? ";
  const char kind = in.type.empty() ? ' ' : core::to_upper_ascii(in.type[0]);
  if (kind != 'C' && kind != 'R' && kind != 'I') {
    core::console_line();
    core::console_line("Should not be here!!! - culvet_4");
    gis::gisExits();
  }
  s.is_circular = kind == 'C';
  s.is_rectangular = kind == 'R';
  s.table = in.table;
  // mid_invert lies halfway along, so each end differs by half the fall: invert 10, slope 0.01 and
  // length 20 give 10.1 and 9.9.
  const real z1 = in.mid_invert + in.slope * L / 2, z2 = in.mid_invert - in.slope * L / 2;

  const auto [e1, e2] = energy_levels(in, carry);
  const auto no_flow = [&] { return no_flow_result(res, carry); };
  // Tests water levels, not energy levels, against the higher end invert, which water must top to
  // pass either way.
  if (std::max(z1, z2) + kMinDepth >= std::max(in.level1, in.level2)) return no_flow();
  // Direction follows the energy levels, and a tie counts as forward. From here on, "us" and "ds"
  // refer to the flow, not to ends 1 and 2.
  const bool forward = e1 >= e2;
  const real z_us = forward ? z1 : z2, z_ds = forward ? z2 : z1;
  s.head_us = (forward ? e1 : e2) - z_us;
  s.depth_us = (forward ? in.level1 : in.level2) - z_us;
  s.depth_ds = (forward ? in.level2 : in.level1) - z_ds;
  const real hd = (forward ? e2 : e1) - z_ds;
  const std::int32_t kind_us = forward ? in.inlet_code1 : in.inlet_code2;
  // The upstream end's inlet code picks the depth, in barrel heights, above which inlet control is
  // no longer allowed to govern.
  const real rc = kind_us == 2    ? set.culvert_depth_ratio[0]
                  : kind_us == 11 ? set.culvert_depth_ratio[1]
                                  : set.culvert_depth_ratio[2];
  const real va = forward ? carry.approach1 : carry.approach2;
  // The ratio runs from 1.2 for still approach water down to 1 when it moves as fast as the
  // barrel. An approach at half the barrel velocity gives 1 + 0.2 * 0.75 = 1.15.
  const real c1 = set.culvert_add_dynamic_head && std::abs(vp) > real(1e-4)
                      ? 1 + real(0.2) * (1 - sq(va / vp))
                      : real(1.2);
  s.submergence_ratio = c1;
  s.crit_depth_us = 2 * s.head_us / 3;
  s.slope = short_barrel ? real(0) : (z_us - z_ds) / L;
  if (s.head_us <= kMinDepth) {
    s.head_ds = hd;
    return no_flow();
  }
  s.head_ds = std::max(real(0), hd);
  if (!forward && in.one_way) return no_flow();
  // Moves the upstream head to the downstream invert, so the barrel formulas need no slope term of
  // their own.
  s.head_us_total = s.slope * L + s.head_us;
  s.friction_factor = L * in.manning_n * in.manning_n / set.manning_units_factor;
  const real vi0 = carry.ratios[0] * vp;
  const real y0 = std::max({s.head_us - (1 + ke) * sq(vi0) / two_g, s.crit_depth_us, kMinDepth});

  // Inlet control; a blocked inlet narrows a box for the rest of the call and a pipe for the
  // inlet formulas only.
  real qi = kNoLimit, vi = 0, ai = 0;
  char inlet_letter = ' ';
  // In control mode 1 only a short barrel is evaluated here, and the result cannot govern; its
  // velocity still reaches the fourth ratio.
  if (in.control_mode != 1 || short_barrel) {
    // Only a negative modifier narrows the inlet. For -0.81 a box keeps 0.81 of its width, and a
    // pipe takes sqrt(0.81) = 0.9 of its diameter, which gives 0.81 of its area.
    const real f = -in.shape_modifier;
    if (blocked && f > 0 && s.is_rectangular) s.width = f * in.width;
    if (blocked && f > 0 && s.is_circular) s.height = d * std::sqrt(f);
    real q = 0;
    culvert_inlet_control(in.coef[0], in.coef[1], ai, vi, q, short_barrel);
    // The outlet calculation needs the true diameter, so this has to come before the next geometry
    // is built.
    s.height = d;
    qi = vi * ai;
    inlet_letter = s.regime[0];
  }
  const bool inlet_governs_allowed = in.control_mode != 1;

  const Geometry b = state_geometry(s);
  real area = 0, velocity = vp, v_in = 0, v_out = 0, v_bar = 0;
  char letter = 'D';
  bool run_outlet = false, preset_full = false;
  std::int32_t inlet_mode = 0;
  real depth = y0;
  const bool inlet_submerged = s.depth_us / d > c1 || y0 >= d;
  // On an adverse slope with a free outlet the full barrel is not tried; the part-full solution
  // starts with the entrance at the obvert.
  if (inlet_submerged && !(s.depth_ds >= d) && s.slope < 0) {
    s.loss_sum = ke + kx;
    run_outlet = true;
    inlet_mode = 2;
    depth = d;
  } else if (inlet_submerged) {
    const bool drowned = s.depth_ds >= d;
    s.loss_sum = ke + kx;
    // Gives a table barrel the width of a box of equal full area and height, so that the critical
    // depth fits it. The geometry is rebuilt to pick this up.
    if (b.kind == Kind::table) s.width = b.full_area() / d;
    const Geometry full = state_geometry(s);
    const real r = full.full_radius();
    // A drowned outlet works against the tailwater with both end losses. A free one discharges at
    // the obvert and loses a full velocity head besides ke.
    const real v =
        drowned
            ? barrel_velocity(s.head_us_total, s.head_ds, s.loss_sum, r, s.friction_factor, s.extra_loss, g)
            : barrel_velocity(s.head_us_total, d, 1 + ke, r, s.friction_factor, s.extra_loss, g);
    const real a_full = full.full_area(), qf = v * a_full;
    const real yc = full.critical_depth(qf, g);
    // Under a free outlet the barrel stays full if the entrance is deep enough, or if both the
    // critical depth and the entrance depth reach the obvert.
    const bool stands = drowned || s.depth_us > c1 * d ||
                        (d <= yc && d <= std::max(s.head_us - (1 + ke) * sq(v) / two_g, s.crit_depth_us));
    if (stands) {
      if (s.slope > 0 && qf > qi && s.depth_us < rc * d && inlet_governs_allowed) {
        velocity = vi;
        area = ai;
        // K and L mark inlet types A and B when the outlet is submerged as well.
        letter = s.depth_ds < d ? inlet_letter : inlet_letter == 'A' ? 'K' : 'L';
      } else {
        velocity = v;
        area = a_full;
        letter = drowned ? 'F' : 'E';
      }
      // The end velocities stay those of the full barrel even when inlet control has supplied
      // velocity and area.
      v_in = v_out = v_bar = v;
    } else {
      area = a_full;
      velocity = v;
      // Keeps the rejected full-barrel values as the fallback for a zero-length barrel whose
      // outlet solution returns early.
      preset_full = true;
      run_outlet = true;
      inlet_mode = 2;
      depth = d;
    }
  } else {
    run_outlet = true;
  }
  if (run_outlet) {
    v_in = carry.ratios[0] * vp;
    v_out = carry.ratios[1] * vp;
    v_bar = carry.ratios[2] * vp;
    real qo = 0, tail_area = 0;
    std::int32_t nc = 0;
    real a = area, v = velocity;
    // A zero-length culvert's early return writes no area: keep the full-barrel values when a
    // full barrel was tried, else the tailwater solution's, never the caller's total area.
    if (!outlet_control(v_in, v_out, v_bar, ke, e, depth, a, v, qo, inlet_mode, L, short_barrel, nc,
                        tail_area) &&
        !preset_full) {
      a = tail_area;
      v = v_bar;
    }
    // Inlet control takes over on a falling or zero-length barrel when the outlet solution passes
    // more than the entrance admits at moderate depth, or when that solution failed, whatever its
    // flow.
    if ((s.slope > 0 || short_barrel) && ((qo > qi && s.depth_us < rc * d) || nc != 0) &&
        inlet_governs_allowed) {
      area = ai;
      velocity = vi;
      letter = inlet_letter;
    } else {
      area = a;
      velocity = v;
      letter = s.regime[0];
    }
  }
  s.regime.assign({letter, ' '});

  // The factor depends on the head difference and also scales the end velocities, so it cancels in
  // their ratios. The inlet velocity vi goes in unscaled.
  const real dh = e1 - e2, f = head_smoothing(dh);
  real v = std::abs(velocity) * f;
  v_in *= f;
  v_out *= f;
  v_bar *= f;
  res.velocity = dh < 0 ? -v : v;
  // The area covers the barrels together while the velocity is that of one, so their product is
  // the total flow.
  res.area = std::max(static_cast<real>(in.barrels) * area, real(0.001));
  set_ratios(carry.ratios, res.velocity, v_in, v_out, v_bar, vi);
  res.regime[1] = letter;
  return res;
}

}  // namespace

CulvertResult culvert_flow_a(const CulvertInput& in, CulvertCarry& carry) {
  return culvert_flow_ab(in, carry, false);
}
// Differs from culvert_flow_a only in letting a negative shape modifier narrow the inlet.
CulvertResult culvert_flow_b(const CulvertInput& in, CulvertCarry& carry) {
  return culvert_flow_ab(in, carry, true);
}

namespace {

struct InletCapacity {
  char letter = 'A';
  real q = kNoLimit, area = 0, v = 0;
  // Becomes false only for a pipe drowned beyond rs diameters; the legacy methods then keep the
  // barrel's flow even if it exceeds q.
  bool may_govern = true;
};

// Inlet-control capacity of a box (weir or orifice) or a pipe (the unsubmerged fit, or the
// orifice once the entrance is drowned), as the legacy methods evaluate it.
InletCapacity inlet_control_capacity(const Geometry& b, real head_us, real depth_us, real ch, real cw,
                                     real rs, real slope, bool zero_length, real g) {
  InletCapacity c;
  const real d = b.d;
  if (b.kind != Kind::circular) {
    const real v_w = std::sqrt(std::abs(2 * g * head_us / 3)), a_w = real(0.6666) * cw * head_us * b.w;
    // The contraction is limited to 1, so the opening cannot be taller than the barrel.
    const real co = std::min(real(1), ch) * d, a_o = co * b.w,
               v_o = std::sqrt(std::abs(2 * g * (head_us - co)));
    if (depth_us < rs * d || (a_o * v_o > a_w * v_w && head_us < real(1.5) * d)) {
      c.area = a_w;
      c.v = v_w;
    } else {
      c.letter = 'B';
      c.area = a_o;
      c.v = v_o;
    }
    c.q = c.area * c.v;
    return c;
  }
  const real k0 = d < 0 ? real(0) : std::pow(d, real(2.5)) * std::sqrt(std::abs(g));
  const real x = head_us / d;
  const real sl = zero_length ? real(0.5) : std::max(std::abs(slope), real(0.2)) / real(0.4);
  const real qu =
      (x <= real(0.8) ? real(0.48) * std::pow(x, real(1.9)) : real(0.44) * std::pow(x, real(1.5))) * k0 *
      std::pow(sl, real(0.05));
  const real xs = depth_us / d;
  // The unsubmerged fit needs both limits. With rs 1.2 and qu / k0 0.5, a depth of 1.1 diameters
  // passes, being under 1.121; with rs 1 it would not.
  if (xs < rs && (xs < real(1.05) || (k0 > 0 && xs < real(1.05) + real(0.142) * qu / k0))) {
    c.q = qu;
  } else {
    c.letter = 'B';
    c.q = real(0.674) * std::sqrt(x) * std::sqrt(std::abs(g) * std::pow(d, real(5)));
    c.may_govern = xs <= rs;
  }
  real yi = depth_us * cw / rs;
  if (yi >= d) yi = real(0.9999) * d;
  c.area = segment_area(d, yi);
  c.v = c.q / c.area;
  return c;
}

// What the two legacy methods share before their regime tests.
struct LegacyCall {
  Losses l;
  real ch = 0, cw = 0, vp = 0, v_in0 = 0, v_out0 = 0, d = 0, z1 = 0, z2 = 0, g = 0;
  Geometry b;
};
// Has to run first in both legacy methods: it fills the reported losses, so even a no-flow result
// carries them, and stops on a width of zero or less before a geometry is made.
LegacyCall legacy_prepare(const CulvertInput& in, const CulvertCarry& carry, CulvertResult& res) {
  LegacyCall c;
  c.l = directed_losses(in);
  c.ch = in.coef[0];
  c.cw = in.coef[1];
  res.reported = {c.l.ke, in.extra_resistance, 1 - c.l.cx};
  c.vp = in.prev_velocity;
  res.velocity = c.vp;
  c.v_in0 = carry.ratios[0] * c.vp;
  c.v_out0 = carry.ratios[1] * c.vp;
  if (in.width <= 0) jolda_abort("Zero-width culvert !");
  c.d = in.mid_obvert - in.mid_invert;
  c.z1 = in.mid_invert + in.slope * in.length / 2;
  c.z2 = in.mid_invert - in.slope * in.length / 2;
  c.g = in.g;
  // Types other than C, including table ones, are treated as boxes here.
  const bool circular = !in.type.empty() && core::to_upper_ascii(in.type[0]) == 'C';
  c.b.kind = circular ? Kind::circular : Kind::rectangular;
  c.b.d = c.d;
  c.b.w = in.width;
  return c;
}

// A result of one of the legacy methods before the small-head fade.
struct LegacyResult {
  char letter = 'G';
  real v = 0, area = 0, v_in = 0, v_out = 0, v_bar = 0;
};

}  // namespace

// Follows the same path as culvert_flow_ab with local structs instead of the shared state: full
// barrel first where the inlet is submerged, then tailwater or critical outlet, then the
// comparison with inlet capacity.
CulvertResult culvert_method_d(const CulvertInput& in, CulvertCarry& carry) {
  const StructureSettings& set = structure_settings();
  CulvertResult res;
  const LegacyCall c = legacy_prepare(in, carry, res);
  const real ke = c.l.ke, cx = c.l.cx, g = c.g, two_g = 2 * g, d = c.d, vp = c.vp, L = in.length;
  const Geometry& b = c.b;
  const auto [e1, e2] = energy_levels(in, carry);
  const auto no_flow = [&] { return no_flow_result(res, carry); };
  if (std::max(c.z1, c.z2) + kMinDepth >= std::max(in.level1, in.level2)) return no_flow();
  const bool forward = e1 >= e2;
  const real z_up = forward ? c.z1 : c.z2, z_dn = forward ? c.z2 : c.z1;
  PartFullInput p;
  p.head_us = (forward ? e1 : e2) - z_up;
  p.depth_us = (forward ? in.level1 : in.level2) - z_up;
  p.head_ds = (forward ? e2 : e1) - z_dn;
  // The plain tailwater depth decides whether the outlet is submerged; head_ds, which may include
  // velocity head, drives the flow.
  const real h_ds = (forward ? in.level2 : in.level1) - z_dn;
  const real u_up = forward ? carry.approach1 : carry.approach2;
  if (p.head_us <= kMinDepth) return no_flow();
  p.head_ds = std::max(p.head_ds, real(0));
  if (!forward && in.one_way) return no_flow();

  const real rs = set.culvert_add_dynamic_head && std::abs(vp) > real(1e-4)
                      ? 1 + real(0.2) * (1 - sq(u_up / vp))
                      : real(1.2);
  const bool zero_length = L < real(0.01);
  p.slope = zero_length ? real(0) : (z_up - z_dn) / L;
  p.length = L;
  p.head_us_total = L * p.slope + p.head_us;
  p.friction_factor = L * in.manning_n * in.manning_n;
  p.extra_loss = in.extra_resistance;
  p.crit_us = 2 * p.head_us / 3;
  p.ke = ke;
  p.cx = cx;
  p.g = g;
  const real h_crit = set.culvert_depth_ratio[2];
  real y_ie = std::max(p.head_us - (1 + ke) * sq(c.v_in0) / two_g, p.crit_us);
  if (y_ie < kMinDepth) y_ie = std::min(kMinDepth, p.head_us);

  // If left unevaluated, the default unlimited q keeps inlet control from winning a comparison.
  InletCapacity ic;
  if (in.control_mode != 1 || zero_length)
    ic = inlet_control_capacity(b, p.head_us, p.depth_us, c.ch, c.cw, rs, p.slope, zero_length, g);
  const bool code_allows = in.control_mode != 1;

  LegacyResult r;
  bool part_full = true, inlet_at_obvert = false;
  const bool inlet_full = p.depth_us / d > rs || d <= y_ie, outlet_submerged = d <= h_ds;
  if (inlet_full && (outlet_submerged || p.slope >= 0)) {
    const real k = outlet_submerged ? ke + (1 - cx) : 1 + ke;
    const real v_f = barrel_velocity(p.head_us_total, outlet_submerged ? p.head_ds : d, k, b.full_radius(),
                                     p.friction_factor, p.extra_loss, g);
    const real a_f = b.full_area(), q_f = a_f * v_f, yc = b.critical_depth(q_f, g);
    const bool stands = outlet_submerged || p.depth_us > rs * d ||
                        (d <= yc && d <= std::max(p.head_us - (1 + ke) * sq(v_f) / two_g, p.crit_us));
    if (stands) {
      part_full = false;
      r = {outlet_submerged ? 'F' : 'E', v_f, a_f, v_f, v_f, v_f};
      // Only the letter, velocity and area change to inlet control; the end velocities stay at the
      // full-barrel value.
      if (p.slope > 0 && ic.q < q_f && p.head_us < h_crit * d && code_allows) {
        r.letter = outlet_submerged ? (ic.letter == 'A' ? 'K' : 'L') : ic.letter;
        r.v = ic.v;
        r.area = ic.area;
      }
    } else {
      // The full barrel did not hold, so the part-full solution follows with its entrance at the
      // obvert.
      inlet_at_obvert = true;
    }
  } else if (inlet_full) {
    inlet_at_obvert = true;
  }
  if (part_full) {
    const Tailwater tw = tailwater_solution(b, p, c.v_in0, c.v_out0, inlet_at_obvert);
    // A zero-length culvert needing the critical outlet keeps the tailwater solution, marked
    // failed, so inlet control may take over.
    bool failed = false;
    r = {'D', tw.v, tw.a_m, tw.v_in, tw.v_out, tw.v};
    if (!tw.stands) {
      if (zero_length) {
        failed = true;
      } else {
        const CriticalOutlet co = critical_outlet_search(b, p, tw, 9);
        if (co.ok)
          r = {'C', co.v, co.area, co.v_in, co.v_out, co.v};
        else
          failed = true;
      }
    }
    if (p.slope < 0) r.letter = d <= tw.y_a ? 'H' : 'J';
    // An adverse or level barrel of real length keeps its outlet solution. Otherwise the smaller
    // capacity governs, or the inlet does outright after a failed outlet solution.
    if (!(p.slope <= 0 && !zero_length) && (ic.q < std::abs(r.area * r.v) || failed) && ic.may_govern &&
        code_allows) {
      r.letter = ic.letter;
      r.v = ic.v;
      r.area = ic.area;
    }
  }

  const real dz = e1 - e2, f = head_smoothing(dz);
  const real v = std::abs(r.v) * f;
  res.velocity = dz < 0 ? -v : v;
  res.area = std::max(static_cast<real>(in.barrels) * r.area, real(0.001));
  set_ratios(carry.ratios, res.velocity, r.v_in * f, r.v_out * f, r.v_bar * f, ic.v);
  res.regime[1] = r.letter;
  return res;
}

// Takes direction and the final fade from the levels instead of the energy levels, and replaces
// the iterated critical search with two fixed passes.
CulvertResult culvert_method_bc(const CulvertInput& in, CulvertCarry& carry) {
  const StructureSettings& set = structure_settings();
  CulvertResult res;
  const LegacyCall c = legacy_prepare(in, carry, res);
  const real ke = c.l.ke, cx = c.l.cx, g = c.g, two_g = 2 * g, d = c.d, L = in.length, lim = real(0.9999) * d;
  const Geometry& b = c.b;
  const auto no_flow = [&] {
    res.velocity = 0;
    res.area = 0;
    // This method maintains only the first two ratios; the other two keep whatever they held.
    carry.ratios[0] = carry.ratios[1] = 0;
    res.regime[1] = 'G';
    return res;
  };
  if (std::max(c.z1, c.z2) + kMinDepth >= std::max(in.level1, in.level2)) return no_flow();
  const bool forward = !(in.level1 < in.level2);
  const real z_up = forward ? c.z1 : c.z2, z_dn = forward ? c.z2 : c.z1;
  const real h_us = std::max(in.level1, in.level2) - z_up, h_ds = std::min(in.level1, in.level2) - z_dn;
  real head_us = h_us, head_ds = h_ds, rs = real(1.2);
  // The approach velocities are limited by the last end velocities, not the barrel velocity, and
  // the carry is left unchanged.
  if (set.culvert_add_dynamic_head) {
    // The first node's approach velocity feeds the upstream head whichever end is upstream.
    head_us += sq(std::min(std::abs(carry.approach1), std::abs(c.v_in0))) / two_g;
    head_ds += sq(std::min(std::abs(carry.approach2), std::abs(c.v_out0))) / two_g;
    rs = 1;
  }
  const real yc3 = 2 * head_us / 3;
  const bool zero_length = L < real(0.01);
  const real slope = zero_length ? real(0) : (z_up - z_dn) / L;
  if (head_us <= kMinDepth || (in.level1 < in.level2 && in.one_way)) return no_flow();
  head_ds = std::max(head_ds, real(0));
  const real ht = L * slope + head_us, fl = L * in.manning_n * in.manning_n, kadd = in.extra_resistance;
  real y_ie = std::max(head_us - (1 + ke) * sq(c.v_in0) / two_g, yc3);
  if (y_ie < kMinDepth) y_ie = std::min(kMinDepth, head_us);

  InletCapacity ic;
  if (in.control_mode != 1 || zero_length)
    ic = inlet_control_capacity(b, head_us, h_us, c.ch, c.cw, rs, slope, zero_length, g);
  const bool code_allows = in.control_mode != 1;
  // As a complete result, inlet control uses its own velocity at both ends too.
  const LegacyResult inlet_result{ic.letter, ic.v, ic.area, ic.v, ic.v, 0};

  const bool inlet_full = h_us / d > rs || d <= y_ie, outlet_submerged = d <= h_ds;
  LegacyResult r;
  bool part_full = false, inlet_at_obvert = false;
  real u = c.vp;
  // A zero-length barrel that is not submerged at both ends takes the inlet result straight away,
  // whatever the control mode; the capacity was evaluated above for this case.
  if (!(inlet_full && outlet_submerged) && zero_length) {
    r = inlet_result;
  } else if (inlet_full && (outlet_submerged || slope >= 0)) {
    const real k = 1 + ke - cx;
    const real v_f = barrel_velocity(ht, outlet_submerged ? head_ds : d, k, b.full_radius(), fl, kadd, g);
    const real a_f = b.full_area(), q_f = a_f * v_f, yc = b.critical_depth(q_f, g);
    const bool stands = outlet_submerged || h_us > rs * d ||
                        (d <= yc && d <= std::max(head_us - (1 + ke) * sq(v_f) / two_g, yc3));
    if (stands) {
      r = {outlet_submerged ? 'F' : 'E', v_f, a_f, v_f, v_f, 0};
      if (slope > 0 && ic.q < q_f && head_us < real(1.5) * d && code_allows)
        r = {outlet_submerged ? (ic.letter == 'A' ? 'K' : 'L') : ic.letter,
             ic.v,
             ic.area,
             ic.v,
             ic.q / a_f,
             0};
    } else {
      part_full = inlet_at_obvert = true;
      // The rejected full-barrel velocity replaces the last call's velocity in the friction term
      // of the critical-depth estimate.
      u = v_f;
    }
  } else {
    part_full = true;
    inlet_at_obvert = inlet_full;
  }
  if (part_full) {
    real y_a = head_us - (1 + ke) * sq(c.v_in0) / two_g;
    if (y_a < kMinDepth) y_a = std::min(kMinDepth, head_us);
    if (inlet_at_obvert) y_a = d;
    const real z = std::max(y_a, real(0.67) * head_us);
    real y_b = head_ds - cx * sq(c.v_out0) / two_g;
    if (y_b < kMinDepth) y_b = std::min(kMinDepth, z);
    const real y_in = std::min(lim, z), y_out = std::min(lim, y_b), y_m = std::min(lim, (z + y_b) / 2);
    const real a_in = b.area(y_in), a_out = b.area(y_out), a_m = b.area(y_m), r_m = b.radius(y_m);
    const real k = ke * sq(a_m / a_in) + (1 - cx) * sq(a_m / a_out);
    const real v_m = barrel_velocity(ht, head_ds, k, r_m, fl, kadd, g);
    const real q = a_m * v_m;
    real v_in = q / a_in, v_out = q / a_out;
    const real yc = b.critical_depth(std::abs(q), g);
    real t = head_ds - cx * sq(v_out) / two_g;
    if (t < kMinDepth) t = std::min(kMinDepth, head_ds);
    t = std::max(t, real(1e-6));
    if (t >= std::max(real(0.0015), yc)) {
      r = {'D', v_m, a_m, v_in, v_out, 0};
    } else {
      // With the setting on, a falling slope adds no energy to the critical-depth estimate; with
      // it off, the fall counts in full.
      const real s = set.culvert_method_c ? std::min(slope, real(0)) : slope;
      real y_c = real(0.6667) * (std::max(h_us - ke * sq(v_in) / two_g, yc3) + s * L -
                                 (fl / std::pow(std::abs(r_m), real(4) / real(3)) + kadd) * sq(u));
      if (b.kind == Kind::circular) y_c = critical_depth_from_energy(d, y_c, head_us);
      const real h_lim = std::min(ht, (head_ds + ht) / 2);
      real v = 0, a3 = 0;
      // Two passes without a convergence test: the second uses the entrance velocity and critical
      // depth found by the first.
      for (int pass = 0; pass < 2; ++pass) {
        const real y1 = std::min(std::max(head_us - (1 + ke) * sq(v_in) / two_g, real(0.67) * head_us), lim);
        real y2 = std::max(t, y_c);
        real y3 = (y1 + y2) / 2;
        if (y3 >= d) y3 = lim;
        if (ht < y2) y2 = h_lim;
        const real a1 = b.area(y1), a2 = b.area(y2);
        a3 = b.area(y3);
        const real k3 = ke * sq(a3 / a1) + sq(a3 / a2);
        v = barrel_velocity(ht, y2, k3, b.radius(y3), fl, kadd, g);
        const real qq = std::abs(a3 * v);
        v_out = qq / a2;
        // For a box, critical depth is (q/w)^(2/3) / g^(1/3): 2 per unit width at g = 9.81 gives
        // about 0.74.
        if (b.kind == Kind::circular)
          y_c = critical_depth_from_flow(true, d, b.w, qq, g);
        else
          y_c = g <= 0 ? real(0) : std::pow(qq / b.w, real(0.6667)) * std::pow(g, real(-1) / real(3));
        if (y_c > d) y_c = lim;
        v_in = qq / a1;
      }
      r = {slope < 0 ? 'J' : 'C', v, a3, v_in, v_out, 0};
    }
    if (slope < 0 && d <= y_a) r.letter = 'H';
    // Inlet control takes over where the barrel passes more than the entrance admits, or the
    // entrance depth falls below its critical depth.
    const real qp = r.v * r.area, vin_p = qp / a_in;
    real a5 = std::max(head_us - (1 + ke) * sq(vin_p) / two_g, yc3);
    if (a5 < kMinDepth) a5 = std::min(kMinDepth, head_us);
    // At critical flow the velocity head is half the depth, so head = y + (1 + ke) * y / 2 and y =
    // 2 * head / (3 + ke). Head 1.0 with ke 0.5 gives 0.571. A pipe uses its own critical depth
    // instead.
    real y_ce = 2 * head_us / (ke + 3);
    if (b.kind == Kind::circular) y_ce = std::min(critical_depth_from_flow(true, d, b.w, qp, g), lim);
    // The outlet solution is kept on a level or adverse slope, when the entrance can admit its
    // flow at no less than critical depth, or when inlet control is barred.
    const bool stands = slope <= 0 || (ic.q >= qp && a5 >= y_ce) || !ic.may_govern || !code_allows;
    if (!stands) r = inlet_result;
  }

  const real f = head_smoothing(in.level1 - in.level2);
  const real v = std::abs(r.v) * f;
  res.velocity = in.level1 < in.level2 ? -v : v;
  // No minimum area is applied in this method, and its no-flow result has area 0.
  res.area = static_cast<real>(in.barrels) * r.area;
  const real vel = res.velocity;
  // The end velocities are stored with the sign and fade already in vel, so the next call can
  // recover them by multiplying.
  if (std::abs(vel) > real(1e-4)) {
    carry.ratios[0] = r.v_in * f / vel;
    carry.ratios[1] = r.v_out * f / vel;
  } else {
    carry.ratios[0] = carry.ratios[1] = 0;
  }
  res.regime[1] = r.letter;
  return res;
}

}  // namespace kivran::structure_hydraulics
