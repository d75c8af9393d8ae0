/*
 * Averages the solver's neighbouring values onto mesh points, with separate rules for wet tests,
 * the active window and water levels. The functions keep nothing between calls: they read the
 * context's arrays and hand results back by value or through reference arguments. Order matters
 * for levels, because corner levels and point depths read point_level, which these functions do
 * not fill. The caller must store the face levels before asking for a corner, and a point's own
 * level before asking for its depth.
 */
#include "output_formats/mesh_point_values.h"

#include <cmath>
#include <string>
#include <string_view>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/prompts.h"
#include "core/terminator.h"

namespace kivran::output_formats {
namespace {

// An impossible point kind in a carrier: the program stops where it is.
[[noreturn]] void bad_kind_stop() {
  core::console_line("should not be here - kdwrguxf_dat");
  core::terminate_process(1);
}

// Unlike the plain stop, this names the routine and waits on a prompt first. Being noreturn, it
// can end a default branch of a function that must return a double.
[[noreturn]] void bad_kind_pause(std::string_view routine) {
  core::press_enter(std::string("should not be here - ") + std::string(routine));
  core::gis_exits();
}

// Widens to double before any arithmetic. Indices are not checked, so a caller that reads i + 1 or
// j - 1 must know that neighbour exists in the arrays.
double value(std::span<const real> a, const PointValueContext& c, int i, int j) {
  return static_cast<double>(a[c.at(i, j)]);
}

// Only the lowest bit decides, as in cell_wet: 1 and -1 are true, 0 and 2 are false.
template <class F>
bool flag(std::span<const F> a, const PointValueContext& c, int i, int j) {
  return (a[c.at(i, j)] & 1) != 0;
}

// A face value as it counts: itself, or its inverse root (a value of 1e-5 or less does not count).
bool face_term(double v, bool inverse_root, double& term) {
  if (!inverse_root) {
    term = v;
    return true;
  }
  // Keeps zero and negative values out of the root. On false, term is left as it was, so callers
  // set it beforehand; 0.04 gives 5.
  if (v <= 1e-5) return false;
  term = 1.0 / std::sqrt(v);
  return true;
}


// Signed flow per unit width: face depth times face velocity. A face without flow returns 0 with
// ratio 1, so a caller can still use the ratio as a neutral factor.
double face_unit_flow(const PointValueContext& c, bool u_face, int i, int j, double& ratio) {
  const int i2 = u_face ? i : i + 1, j2 = u_face ? j + 1 : j;
  // The flow flag can stand in for a wet face, but never for a dry cell on either side.
  const bool face_wet = flag(u_face ? c.wet_u : c.wet_v, c, i, j) || flag(c.face_flow_flag, c, i, j);
  if (!(face_wet && c.cell_wet(i, j) && c.cell_wet(i2, j2))) {
    ratio = 1.0;
    return 0.0;
  }
  const double h1 = value(c.level, c, i, j), h2 = value(c.level, c, i2, j2);
  const double bed = value(u_face ? c.bed_u : c.bed_v, c, i, j);
  double d = (h1 + h2) / 2 + bed;
  // Raises the depth towards the higher side's head before the cap applies. Levels 2 and 0 with
  // bed 0.5 give a mean depth of 1.5; factor 0.8 lifts it to 0.8 x 2.5 = 2.
  if (c.free_overfall) d = std::max(d, c.free_overfall_factor * (std::max(h1, h2) + bed));
  if (!c.face_depth_switch) {
    // The 0.001 floor keeps the division below from meeting zero. Plain depth 2, cap 1.5 and width
    // 0.8 give d = 1.2 and ratio 0.6.
    const double r = std::max(d, 0.001);
    d = std::min(d, value(u_face ? c.cap_u : c.cap_v, c, i, j)) * value(u_face ? c.width_u : c.width_v, c, i, j);
    ratio = d / r;
  } else {
    ratio = 1.0;
  }
  return d * value(u_face ? c.vel_u : c.vel_v, c, i, j);
}

// The corner rule: the wet cells around corner (i, j); the faces between two of them; the
// levels of the coded faces among those, or else the cells' mean level.
double corner_level(const PointValueContext& c, int i, int j) {
  const bool w11 = c.cell_wet(i, j), w21 = c.cell_wet(i + 1, j), w12 = c.cell_wet(i, j + 1),
             w22 = c.cell_wet(i + 1, j + 1);
  PointMean cells, coded;
  if (w11) cells.add(value(c.level, c, i, j));
  if (w21) cells.add(value(c.level, c, i + 1, j));
  if (w12) cells.add(value(c.level, c, i, j + 1));
  if (w22) cells.add(value(c.level, c, i + 1, j + 1));
  // With no wet cell the ground stands in for the level; beds are positive down, hence the minus
  // sign.
  if (cells.n == 0) return -value(c.bed_corner, c, i, j);
  struct Face {
    bool between;
    bool u;
    int fi, fj;
  };
  // A u-face joins cells along j and a v-face along i, so each entry pairs the two cells that its
  // face separates.
  const Face faces[4] = {{w11 && w12, true, i, j}, {w21 && w22, true, i + 1, j},
                         {w11 && w21, false, i, j}, {w12 && w22, false, i, j + 1}};
  for (const Face& f : faces) {
    if (!f.between) continue;
    // One coded face is enough to replace the cell mean. Its level comes from the face layers, so
    // stale layers would give a stale corner.
    if (std::abs(value(f.u ? c.code_u : c.code_v, c, f.fi, f.fj)) > 1.0)
      coded.add(c.level_at(f.u ? kUFace : kVFace, f.fi, f.fj));
  }
  return coded.n > 0 ? coded.get() : cells.get();
}

}  // namespace

// An unknown kind yields 0 here instead of stopping, so kinds have to be checked by the caller.
double PointValueContext::bed_of(int kind, int i, int j) const {
  switch (kind) {
    case kCorner: return static_cast<double>(bed_corner[at(i, j)]);
    case kCentre: return static_cast<double>(bed_cell[at(i, j)]);
    case kUFace: return static_cast<double>(bed_u[at(i, j)]);
    case kVFace: return static_cast<double>(bed_v[at(i, j)]);
    default: return 0.0;
  }
}

double corner_mean_of_cells(const PointValueContext& c, std::span<const real> a, int i, int j) {
  return (value(a, c, i, j) + value(a, c, i + 1, j) + value(a, c, i, j + 1) + value(a, c, i + 1, j + 1)) / 4;
}

double point_from_cell_values(const PointValueContext& c, std::span<const real> a, int i, int j, int kind) {
  switch (kind) {
    case kCorner: return corner_mean_of_cells(c, a, i, j);
    case kCentre: return value(a, c, i, j);
    case kUFace: return (value(a, c, i, j) + value(a, c, i, j + 1)) / 2;
    case kVFace: return (value(a, c, i, j) + value(a, c, i + 1, j)) / 2;
    default: bad_kind_stop();
  }
}

// The reverse direction of the cell carrier: cell (i, j) has its corners at i - 1 and i, j - 1 and
// j, so a centre needs i and j of at least 2.
double point_from_corner_values(const PointValueContext& c, std::span<const real> a, int i, int j, int kind) {
  switch (kind) {
    case kCorner: return value(a, c, i, j);
    case kCentre:
      return (value(a, c, i - 1, j - 1) + value(a, c, i, j - 1) + value(a, c, i - 1, j) + value(a, c, i, j)) / 4;
    case kUFace: return (value(a, c, i - 1, j) + value(a, c, i, j)) / 2;
    case kVFace: return (value(a, c, i, j - 1) + value(a, c, i, j)) / 2;
    default: bad_kind_stop();
  }
}

double point_from_wet_cells(const PointValueContext& c, std::span<const real> a, bool ground_fallback, int i, int j,
                            int kind) {
  PointMean m;
  // Dry cells leave the divisor too: a corner with two wet cells at 1.0 and 1.4 gets 1.2, not a
  // quarter of the sum.
  auto take = [&](int ci, int cj) {
    if (c.cell_wet(ci, cj)) m.add(value(a, c, ci, cj));
  };
  switch (kind) {
    case kCentre: take(i, j); break;
    case kUFace: take(i, j), take(i, j + 1); break;
    case kVFace: take(i, j), take(i + 1, j); break;
    case kCorner: take(i, j), take(i + 1, j), take(i, j + 1), take(i + 1, j + 1); break;
    default: bad_kind_stop();
  }
  if (m.n > 0) return m.get();
  return ground_fallback ? -c.bed_of(kind, i, j) : 0.0;
}

double point_from_wet_faces(const PointValueContext& c, std::span<const real> u, std::span<const real> v, int i,
                            int j, int kind, bool inverse_root) {
  PointMean m;
  auto take_u = [&](int fi, int fj) {
    double t = 0;
    if (flag(c.wet_u, c, fi, fj) && face_term(value(u, c, fi, fj), inverse_root, t)) m.add(t);
  };
  auto take_v = [&](int fi, int fj) {
    double t = 0;
    if (flag(c.wet_v, c, fi, fj) && face_term(value(v, c, fi, fj), inverse_root, t)) m.add(t);
  };
  switch (kind) {
    case kCorner:
      take_u(i, j), take_u(i + 1, j), take_v(i, j), take_v(i, j + 1);
      return m.get();
    case kCentre:
      take_u(i, j - 1), take_u(i, j), take_v(i - 1, j), take_v(i, j);
      return m.get();
    // The face's own value weighs as much as the mean of its four surrounding v-faces: own 0.8 and
    // mean 0.4 give 0.6. A dry face takes the surrounding mean alone.
    case kUFace: {
      take_v(i - 1, j), take_v(i, j), take_v(i - 1, j + 1), take_v(i, j + 1);
      if (!flag(c.wet_u, c, i, j)) return m.get();
      double own = 0;
      if (!face_term(value(u, c, i, j), inverse_root, own)) own = 0;
      return (own + m.get()) / 2;
    }
    case kVFace: {
      take_u(i, j - 1), take_u(i + 1, j - 1), take_u(i, j), take_u(i + 1, j);
      if (!flag(c.wet_v, c, i, j)) return m.get();
      double own = 0;
      if (!face_term(value(v, c, i, j), inverse_root, own)) own = 0;
      return (own + m.get()) / 2;
    }
    default: bad_kind_stop();
  }
}

double point_from_window_faces(const PointValueContext& c, std::span<const real> u, std::span<const real> v, int i,
                               int j, int kind, bool inverse_root) {
  PointMean m;
  auto take = [&](std::span<const real> a, int fi, int fj) {
    double t = 0;
    if (face_term(value(a, c, fi, fj), inverse_root, t)) m.add(t);
  };
  switch (kind) {
    case kCorner:
      // Corners may lie one row or column before the window, and these tests drop the faces
      // outside it. With a window starting at (2, 2), corner (1, 2) takes only u(2, 2).
      if (i < c.i_last && j >= c.j_first) take(u, i + 1, j);
      if (i >= c.i_first && j >= c.j_first) take(u, i, j);
      if (i >= c.i_first && j < c.j_last) take(v, i, j + 1);
      if (i >= c.i_first && j >= c.j_first) take(v, i, j);
      return m.get();
    case kCentre:
      if (i >= c.i_first) {
        if (j > c.j_first) take(u, i, j - 1);
        if (j >= c.j_first) take(u, i, j), take(v, i, j);
        if (i > c.i_first && j >= c.j_first) take(v, i - 1, j);
      }
      return m.get();
    case kUFace:
    case kVFace: {
      double t = 0;
      return face_term(value(kind == kUFace ? u : v, c, i, j), inverse_root, t) ? t : 0.0;
    }
    default: bad_kind_stop();
  }
}

double corner_level_wet_cell(const PointValueContext& c, int i, int j) { return corner_level(c, i, j); }
double corner_level_dry_cell(const PointValueContext& c, int i, int j) { return corner_level(c, i, j); }

// Cell (i, j) is taken as wet without a test; only the neighbour across the face is tested, and if
// dry, the cell's own level extends to the face.
double kdwrguxf_dat_fancy_dwi(const PointValueContext& c, int i, int j, int kind) {
  if (kind == kCorner) return corner_level_wet_cell(c, i, j);
  if (kind == kCentre) return value(c.level, c, i, j);
  if (kind != kUFace && kind != kVFace) {
    bad_kind_pause("kdwrguxf_dat_fancy_dwi");
  }
  const bool u = kind == kUFace;
  const int i2 = u ? i : i + 1, j2 = u ? j + 1 : j;
  const double h1 = value(c.level, c, i, j);
  if (!c.cell_wet(i2, j2)) return h1;
  const double h2 = value(c.level, c, i2, j2);
  const double code = value(u ? c.code_u : c.code_v, c, i, j);
  const double z = value(u ? c.bed_u : c.bed_v, c, i, j);
  const double h_max = std::max(h1, h2), h_mean = (h1 + h2) / 2;
  // Level 2 over bed 1 is a head of 3; two thirds leaves 2, so the face level is 2 - 1 = 1.
  if (code < -1.4) return (2 * (h_max + z)) / 3 - z;  // over a weir crest: two thirds of the head
  if (code > 1) {
    // Takes the water depth of the far cell when this cell's floor is at or below the face bed,
    // otherwise of this cell, and sets it on top of the face bed. The result stays between the
    // mean and the higher level: mean 1.5, higher 2 and d - z = 1.7 give 1.7.
    const double d = value(c.bed_cell, c, i, j) >= z ? h2 + value(c.bed_cell, c, i2, j2)
                                                     : h1 + value(c.bed_cell, c, i, j);
    return std::min(h_max, std::max(h_mean, d - z));
  }
  return h_mean;
}

double kdwrguxf_dat_fancy_ddi(const PointValueContext& c, int i, int j, int kind) {
  switch (kind) {
    case kCorner: return corner_level_dry_cell(c, i, j);
    case kCentre: return -value(c.bed_cell, c, i, j);
    // A dry cell's face still shows water when the cell beyond it is wet; otherwise it shows the
    // ground.
    case kUFace: return c.cell_wet(i, j + 1) ? value(c.level, c, i, j + 1) : -value(c.bed_u, c, i, j);
    case kVFace: return c.cell_wet(i + 1, j) ? value(c.level, c, i + 1, j) : -value(c.bed_v, c, i, j);
    default: bad_kind_pause("kdwrguxf_dat_fancy_ddi");
  }
}

double depth_at_point(const PointValueContext& c, int i, int j, int kind) {
  // The check must precede level_at, which would index outside the four layers for any other kind.
  if (kind < kCorner || kind > kVFace) {
    core::console_line("should not be here - kdwrguxf_dat_fancy - ind()");
    core::gis_exits();
  }
  const double d = c.level_at(kind, i, j) + c.bed_of(kind, i, j);
  return d > 0 ? d : 0.0;
}

double u_face_unit_flow(const PointValueContext& c, int i, int j, double& ratio) {
  return face_unit_flow(c, true, i, j, ratio);
}

double v_face_unit_flow(const PointValueContext& c, int i, int j, double& ratio) {
  return face_unit_flow(c, false, i, j, ratio);
}

// A code of practically 0 weighs 1, not 0; others weigh their size up to 3, so -2 gives 2 and 5
// gives 3.
double face_code_weight(double code) { return std::abs(code) < 1e-5 ? 1.0 : std::min(std::abs(code), 3.0); }

// The sums become means in place, so a second call on them would divide again. Sums 6 and 8 with
// counts of 2 become 3 and 4: magnitude 5, direction about 0.927, measured from the a axis towards
// b.
void mean_vector_polar(double count_a, double& sum_a, double count_b, double& sum_b, double& magnitude,
                       double& direction) {
  sum_a = count_a >= 0.5 ? sum_a / count_a : 0.0;
  sum_b = count_b >= 0.5 ? sum_b / count_b : 0.0;
  if (std::abs(sum_a) < 1e-6 && std::abs(sum_b) < 1e-6) {
    magnitude = 0;
    direction = 0;
    return;
  }
  magnitude = std::sqrt(sum_a * sum_a + sum_b * sum_b);
  direction = std::atan2(sum_b, sum_a);
}

}  // namespace kivran::output_formats
