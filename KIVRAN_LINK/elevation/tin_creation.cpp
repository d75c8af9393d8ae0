// TIN creation over one region: the perimeter and inner points are prepared, the front is
// closed inwards (points attached to front edges, ears cut), and every triangle goes at once
// onto the grids, into the triangle list of the .tin file and the TIN cache, and into the
// triangle check layer.

#include "elevation/tin_creation.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/shared_files.h"
#include "core/text.h"
#include "core/units.h"
#include "elevation/tin_text.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"

namespace kivran::elevation {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegrees = 180.0 / kPi;

double distance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

std::string fixed(double v, int decimals, int width) {
  return core::pad_left(core::format_fixed(v, decimals), static_cast<std::size_t>(width));
}

// Inside by an odd number of crossings of a horizontal ray to the left; x, y hold the ring's
// vertices 1..nv (index 0 unused), closed on itself.
bool inside_ring(double px, double py, const std::vector<double>& x, const std::vector<double>& y, int nv) {
  int crossings = 0;
  for (int k = 1; k <= nv; ++k) {
    const int l = k == nv ? 1 : k + 1;
    const double xa = x[static_cast<std::size_t>(k)], ya = y[static_cast<std::size_t>(k)];
    const double xb = x[static_cast<std::size_t>(l)], yb = y[static_cast<std::size_t>(l)];
    if ((ya < py) == (yb < py)) continue;
    const double xc = xa == xb ? xa : xa + (py - ya) * (xb - xa) / (yb - ya);
    if (xc < px) ++crossings;
  }
  return crossings % 2 != 0;
}

struct FrontEntry {
  double x = 0, y = 0, z = 0;
  int number = 0;
  double angle = 0;
  int best = 0;
  double best_angle = 0;
  int tried = 0;
};

// Writes to the console and the log without ending the line.
void say_on(int log_unit, const std::string& text) {
  core::console_text(text);
  if (log_unit > 0) core::write_unit_text(log_unit, text);
}

class Creation {
 public:
  Creation(TinApplyContext& ctx, TinSurface& tin) : ctx_(ctx), tin_(tin), a_(*ctx.args) {}
  void run();

 private:
  // ---- preparation -----------------------------------------------------------------------
  void select_points();
  void clean_perimeter();
  void thin_points();
  // ---- triangulation ---------------------------------------------------------------------
  void triangulate();
  void attach_phase();
  void attach(int p, int k);
  void ear_phase();
  void cut_ear(int k);
  void edge_best_point(int k);
  void angle_update(int k) {
    FrontEntry& v = f_[static_cast<std::size_t>(k)];
    const FrontEntry& p = core::at1(f_, k);
    const FrontEntry& q = f_[static_cast<std::size_t>(k + 1)];
    v.angle = tin_interior_angle(p.x, p.y, v.x, v.y, q.x, q.y, clockwise_);
  }
  bool segment_clear(int j, double px, double py, double qx, double qy) const;
  bool ear_is_empty(int k) const;
  void wrap_entries();
  // ---- outputs -----------------------------------------------------------------------------
  void open_outputs();
  void write_points();
  void triangle(const FrontEntry& e1, const FrontEntry& e2, const FrontEntry& e3, int n1, int n2, int n3,
                const char* tag);
  void finish();
  void progress() {
    std::string text(" ");
    text.append(count_text(t_)).append("/").append(count_text(m_)).append("/").append(count_text(n_));
    say_on(a_.log_unit, text);
  }
  FrontEntry internal_entry(int p) const {
    FrontEntry e;
    e.x = ix_[static_cast<std::size_t>(p)];
    e.y = iy_[static_cast<std::size_t>(p)];
    e.z = iz_[static_cast<std::size_t>(p)];
    e.number = -p;
    return e;
  }

  TinApplyContext& ctx_;
  TinSurface& tin_;
  TinReadArgs& a_;
  double tolerance_ = 0.001, first_angle_ = 55.0, second_angle_ = 210.0;
  bool clockwise_ = false;
  std::vector<double> ix_, iy_, iz_;  // internal points 1..n_internal
  std::vector<int> mark_;
  int n_internal_ = 0;
  std::vector<FrontEntry> f_;  // entries 1..n, n + 1 and n + 2 repeat 1 and 2
  int n_ = 0, m_ = 0, t_ = 0;
  int attach_start_ = 0;
  bool failed_ = false, last_ears_made_ = true;
  bool write_ = false;
  std::vector<std::array<std::int32_t, 4>> list_;
  int tin_unit_ = 0, xf_unit_ = 0;
  std::string xf_part_;  // the cache's file while it is written
  std::string tin_name_;
};

void Creation::run() {
  const geometry_control::KgcLayerState& ls = geometry_control::kgc_layer_state();
  tolerance_ = std::max(geometry_control::kgc_run_state().tin_coincident_distance, 1e-6);
  first_angle_ = ls.tin_angle_first;
  second_angle_ = ls.tin_angle_second_plus_180;
  tin_name_ = core::file_stem(core::trim(a_.tin_file));
  tin_name_ = std::string(core::trim(tin_name_.substr(0, 100)));
  write_ = a_.write_tin || a_.write_xf;
  open_outputs();
  select_points();
  clean_perimeter();
  if (write_) write_points();
  wrap_entries();
  thin_points();
  if (n_ < 3) {
    // A ring that collapsed below three vertices encloses nothing: no triangle is made, and
    // the files written say so.
    core::post_message(1, "WARNING 2233 - TIN region has fewer than three vertices after removing coincident vertices.  "
                          "No triangles created.",
                       "Remaining perimeter nodes = " + count_text(n_));
  } else {
    triangulate();
  }
  finish();
}

// Candidates inside the region become the internal points; the ring becomes the front.
void Creation::select_points() {
  const int n_region = static_cast<int>(a_.region_x.size());
  std::vector<double> rx(static_cast<std::size_t>(n_region) + 1), ry(rx.size());
  for (int k = 1; k <= n_region; ++k) {
    rx[static_cast<std::size_t>(k)] = core::at1(a_.region_x, k);
    ry[static_cast<std::size_t>(k)] = core::at1(a_.region_y, k);
  }
  clockwise_ = region_is_clockwise(rx, ry, n_region);
  const int nv = n_region - 2;
  const int n_pts = static_cast<int>(a_.pt_x.size());
  std::vector<int> inside;
  try {
    mark_.assign(static_cast<std::size_t>(n_pts) + 1, 0);
    ix_.assign(1, 0.0);
    iy_.assign(1, 0.0);
    iz_.assign(1, 0.0);
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2146 - Could not allocate memory (RAM) for TIN Creation.");
  }
  bool zero_error = false;
  const bool zero_is_error = geometry_control::kgc_run_state().zero_zpt_is_error;
  for (int i = 1; i <= n_pts; ++i) {
    const auto c = core::index0(i);
    const double px = a_.pt_x[c], py = a_.pt_y[c];
    if (nv < 1 || !inside_ring(px, py, rx, ry, nv)) continue;
    if (c < a_.pt_excluded.size() && a_.pt_excluded[c] != 0) continue;
    const double value = a_.pt_value[c];
    if (!a_.opt_add && std::fabs(value) < 1e-6) {
      if (zero_is_error) {
        core::post_message(1, "ERROR 2049 - Elevation of point inside Z Shape region is zero.",
                           "Use \"Zero Z Point == WARNING\" in .kgc file to change to WARNING", {}, px, py);
        zero_error = true;
      } else {
        core::post_message(0, "WARNING 2049 - Elevation of point inside Z Shape region is zero.", {}, {}, px, py);
      }
    }
    ix_.push_back(px);
    iy_.push_back(py);
    iz_.push_back(a_.z_reference - value);
  }
  if (zero_error) gis::gisExits();
  n_internal_ = static_cast<int>(ix_.size()) - 1;
  mark_.assign(static_cast<std::size_t>(n_internal_) + 1, 0);
  f_.assign(static_cast<std::size_t>(n_internal_ + std::max(n_region, 2)) + 3, FrontEntry{});
  for (int k = 1; k <= n_region; ++k) {
    FrontEntry& e = f_[static_cast<std::size_t>(k)];
    e.x = rx[static_cast<std::size_t>(k)];
    e.y = ry[static_cast<std::size_t>(k)];
    e.z = -core::at1(a_.region_value, k);
  }
  n_ = std::max(nv, 0);
}

void Creation::clean_perimeter() {
  const int log = a_.log_unit;
  core::console_line("Removing coincident vertices and initialising...");
  if (log > 0) core::write_unit_line(log, "Removing coincident points and initialising...");
  int r = 0, i = 0;
  auto d = [&](int p, int q) {
    const FrontEntry &a = f_[static_cast<std::size_t>(p)], &b = f_[static_cast<std::size_t>(q)];
    return distance(a.x, a.y, b.x, b.y);
  };
  // A ring read from a layer closes on a copy of its first vertex: that copy is the ring's
  // own closure, not a coincident vertex of the modeller's, so it goes without being counted
  // (the walk below would drop it last all the same).
  if (n_ >= 2 && f_[static_cast<std::size_t>(n_)].x == f_[1].x && f_[static_cast<std::size_t>(n_)].y == f_[1].y) --n_;
  while (i < n_) {
    ++i;
    int j = i + 1 > n_ ? 1 : i + 1;
    while (i <= n_ && d(i, j) < tolerance_) {
      for (int k = i + 2; k <= n_; ++k) core::at1(f_, k) = f_[static_cast<std::size_t>(k)];
      ++r;
      --n_;
      if (j > n_) j = 1;
    }
  }
  say(log, "Removed " + count_text(r) + " coincident vertices around TIN perimeter.");
  for (int k = 1; k <= n_; ++k) f_[static_cast<std::size_t>(k)].number = n_internal_ + k;
}

void Creation::wrap_entries() {
  if (n_ < 1) return;
  f_[static_cast<std::size_t>(n_ + 1)] = f_[1];
  f_[static_cast<std::size_t>(n_ + 2)] = f_[n_ >= 2 ? 2 : 1];
}

// Internal points outside the cleaned perimeter, repeating one another or on the perimeter
// take no part.
void Creation::thin_points() {
  const int log = a_.log_unit;
  std::vector<double> px(static_cast<std::size_t>(n_) + 1), py(px.size());
  for (int k = 1; k <= n_; ++k) {
    px[static_cast<std::size_t>(k)] = f_[static_cast<std::size_t>(k)].x;
    py[static_cast<std::size_t>(k)] = f_[static_cast<std::size_t>(k)].y;
  }
  m_ = 0;
  for (int i = 1; i <= n_internal_; ++i) {
    const bool in = n_ >= 1 && inside_ring(ix_[static_cast<std::size_t>(i)], iy_[static_cast<std::size_t>(i)], px, py, n_);
    mark_[static_cast<std::size_t>(i)] = in ? 1 : 0;
    m_ += in;
  }
  int removed = 0;
  for (int i = 1; i < n_internal_; ++i) {
    if (mark_[static_cast<std::size_t>(i)] != 1) continue;
    for (int j = i + 1; j <= n_internal_; ++j) {
      if (mark_[static_cast<std::size_t>(j)] != 1) continue;
      if (distance(ix_[static_cast<std::size_t>(i)], iy_[static_cast<std::size_t>(i)], ix_[static_cast<std::size_t>(j)],
                   iy_[static_cast<std::size_t>(j)]) < tolerance_) {
        mark_[static_cast<std::size_t>(j)] = 0;
        ++removed;
      }
    }
  }
  m_ -= removed;
  say(log, "Removed " + count_text(removed) + " coincident points within TIN region.");
  removed = 0;
  for (int i = 1; i <= n_internal_; ++i) {
    if (mark_[static_cast<std::size_t>(i)] != 1) continue;
    const double x = ix_[static_cast<std::size_t>(i)], y = iy_[static_cast<std::size_t>(i)];
    for (int k = 2; k <= n_; ++k) {
      const FrontEntry &p = core::at1(f_, k), &q = f_[static_cast<std::size_t>(k)];
      const double a = distance(p.x, p.y, q.x, q.y), b = distance(p.x, p.y, x, y), c = distance(q.x, q.y, x, y);
      if (a <= 0) continue;
      const double w = (a * a + b * b - c * c) / (2 * a);
      if (!(w >= 0 && w < a)) continue;
      const double h2 = b * b - w * w;
      const double h = h2 >= 1e-6 ? std::sqrt(h2) : 0.0;
      if (h < tolerance_) {
        mark_[static_cast<std::size_t>(i)] = 0;
        ++removed;
        break;
      }
    }
  }
  m_ -= removed;
  say(log, "Removed " + count_text(removed) + " points coincident with TIN perimeter.");
}

// ---- triangulation ------------------------------------------------------------------------

bool Creation::segment_clear(int j, double px, double py, double qx, double qy) const {
  for (int e = 1; e <= n_; ++e) {
    if (e == j || e + 1 == j) continue;
    const FrontEntry &c = f_[static_cast<std::size_t>(e)], &d = f_[static_cast<std::size_t>(e + 1)];
    const double s1 = (qx - px) * (c.y - py) - (qy - py) * (c.x - px);
    const double s2 = (qx - px) * (d.y - qy) - (qy - py) * (d.x - qx);
    if (s1 * s2 > 0) continue;
    if (gis::intersect_line_v2(static_cast<real>(px), static_cast<real>(py), static_cast<real>(qx), static_cast<real>(qy),
                               static_cast<real>(c.x), static_cast<real>(c.y), static_cast<real>(d.x),
                               static_cast<real>(d.y)) == 3)
      return false;
  }
  return true;
}

void Creation::edge_best_point(int k) {
  FrontEntry& ek = f_[static_cast<std::size_t>(k)];
  const FrontEntry& ek1 = f_[static_cast<std::size_t>(k + 1)];
  ek.best = 0;
  ek.best_angle = 0;
  for (int i = 1; i <= n_internal_; ++i) {
    if (mark_[static_cast<std::size_t>(i)] != 1) continue;
    const double x = ix_[static_cast<std::size_t>(i)], y = iy_[static_cast<std::size_t>(i)];
    const double h = tin_interior_angle(ek.x, ek.y, x, y, ek1.x, ek1.y, !clockwise_);
    if (h >= 180 || h <= ek.best_angle) continue;
    const double fa = tin_interior_angle(x, y, ek.x, ek.y, ek1.x, ek1.y, clockwise_);
    if (!(fa > 0 && fa < kBaseAngleLimit)) continue;
    const double ha = 180 - h - fa;
    if (!(ha > 0 && ha < kBaseAngleLimit)) continue;
    if (!segment_clear(k, ek.x, ek.y, x, y) || !segment_clear(k + 1, ek1.x, ek1.y, x, y)) continue;
    ek.best = i;
    ek.best_angle = h;
  }
}

bool Creation::ear_is_empty(int k) const {
  const FrontEntry &c1 = core::at1(f_, k), &c2 = f_[static_cast<std::size_t>(k)],
                   &c3 = f_[static_cast<std::size_t>(k + 1)];
  const double tx[3] = {c1.x, c2.x, c3.x}, ty[3] = {c1.y, c2.y, c3.y};
  const double xmin = std::min({c1.x, c2.x, c3.x}) - 1, ymin = std::min({c1.y, c2.y, c3.y}) - 1;
  const int own1 = k - 1 == 1 ? n_ + 1 : k - 1, own3 = k + 1 == n_ + 2 ? 2 : k + 1;
  int sum = 0;
  for (int e = 2; e <= n_ + 1; ++e) {
    if (e == own1 || e == k || e == own3) continue;
    const double xe = f_[static_cast<std::size_t>(e)].x, ye = f_[static_cast<std::size_t>(e)].y;
    if (ye < ymin + 1 || xe < xmin + 1) continue;
    for (int s = 0; s < 3; ++s) {
      const double x1 = tx[s], y1 = ty[s], x2 = tx[(s + 1) % 3], y2 = ty[(s + 1) % 3];
      if ((y1 >= ye) == (y2 >= ye)) continue;
      double x = x1;
      if (x1 != x2) {
        const double b = (y2 - y1) / (x2 - x1);
        x = (b * x1 - y1 + ye) / b;
      }
      if (x < xe) ++sum;
    }
    if (sum % 2 != 0) return false;
  }
  return true;
}

void Creation::triangulate() {
  core::console_line("Calculating angles...");
  for (int k = 1; k <= n_; ++k) edge_best_point(k);
  for (int k = 2; k <= n_ + 1; ++k) angle_update(k);
  f_[1].angle = f_[static_cast<std::size_t>(n_ + 1)].angle;
  f_[static_cast<std::size_t>(n_ + 2)].angle = f_[2].angle;
  say_on(a_.log_unit, "Triangles/Internal Points/Perimeter Points:");
  progress();
  bool done = false;
  while (!done) {
    const int t_cycle = t_;
    attach_phase();
    ear_phase();
    done = n_ <= 3;
    if (!done && t_ == t_cycle) failed_ = done = true;
  }
  if (n_ == 3 && !failed_)
    triangle(f_[1], f_[2], f_[3], std::abs(f_[1].number), std::abs(f_[2].number), std::abs(f_[3].number), "/L: ");
}

void Creation::attach_phase() {
  attach_start_ = t_;
  int made = m_;
  double base = 90;
  bool first_sweep = true, single = false;
  while (made >= 1) {
    made = 0;
    double threshold = 180;
    int s = 0;
    if (single) {
      int chosen = 0;
      double greatest = 0;
      for (int k = 1; k <= n_; ++k) {
        const FrontEntry& e = f_[static_cast<std::size_t>(k)];
        if (e.best < 1 || mark_[static_cast<std::size_t>(e.best)] != 1 || !(e.best_angle > base)) continue;
        if (chosen == 0 || e.best_angle > greatest) {
          chosen = k;
          greatest = e.best_angle;
        }
      }
      s = chosen > 0 ? chosen - 1 : n_;
    }
    while (threshold > first_angle_) {
      threshold -= 15;
      if (!single) s = 0;
      while (s < n_) {
        ++s;
        const FrontEntry& e = f_[static_cast<std::size_t>(s)];
        if (e.best < 1 || (e.best_angle < threshold && !single)) continue;
        if (mark_[static_cast<std::size_t>(e.best)] != 1) {
          if (single) return;
          continue;
        }
        ++made;
        attach(e.best, s);
        ++s;
        if (single) return;
      }
    }
    if (!last_ears_made_ && first_sweep && made == 0 && base > 89.9) {
      single = true;
      base = 10;
      made = 1;
    }
    first_sweep = false;
  }
}

void Creation::attach(int p, int k) {
  const FrontEntry pe = internal_entry(p);
  {
    const FrontEntry a = f_[static_cast<std::size_t>(k)], b = f_[static_cast<std::size_t>(k + 1)];
    triangle(a, b, pe, std::abs(a.number), std::abs(b.number), p, "/1: ");
  }
  // The point joins the front after entry k; tried marks stay where they are.
  for (int e = n_ + 2; e >= k + 1; --e) {
    const int tried = f_[static_cast<std::size_t>(e + 1)].tried;
    f_[static_cast<std::size_t>(e + 1)] = f_[static_cast<std::size_t>(e)];
    f_[static_cast<std::size_t>(e + 1)].tried = tried;
  }
  ++n_;
  {
    FrontEntry& ins = f_[static_cast<std::size_t>(k + 1)];
    const int tried = ins.tried;
    ins = pe;
    ins.tried = tried;
  }
  if (k == 1) {
    FrontEntry& w = f_[static_cast<std::size_t>(n_ + 2)];
    const FrontEntry& two = f_[2];
    w.x = two.x;
    w.y = two.y;
    w.z = two.z;
    w.number = two.number;
  }
  --m_;
  mark_[static_cast<std::size_t>(p)] = 0;
  edge_best_point(k);
  edge_best_point(k + 1);
  angle_update(k + 2);
  angle_update(k + 1);
  if (k != 1) {
    angle_update(k);
  } else {
    angle_update(n_ + 1);
    f_[1].angle = f_[static_cast<std::size_t>(n_ + 1)].angle;
  }
  if (k + 2 == n_ + 1) f_[1].angle = f_[static_cast<std::size_t>(n_ + 1)].angle;
  f_[static_cast<std::size_t>(n_ + 1)].angle = f_[1].angle;
  f_[static_cast<std::size_t>(n_ + 2)].angle = f_[2].angle;
}

void Creation::ear_phase() {
  const int t_ear = t_;
  for (FrontEntry& e : f_) e.tried = 0;
  bool stop = false, first_try = true, done = false;
  const bool attached = t_ > attach_start_;
  while (!stop && !done) {
    double limit = 90, best = 180;
    int candidate = 0;
    const int passes = m_ >= 1 && attached ? 1 : 2;
    for (int pass = 1; pass <= passes; ++pass) {
      for (int k = 2; k <= n_ + 1; ++k) {
        const FrontEntry& e = f_[static_cast<std::size_t>(k)];
        if (e.tried != 0 || !(e.angle < limit) || !(std::fabs(e.angle - 60) < best)) continue;
        const double sum = core::at1(f_, k).angle + e.angle + f_[static_cast<std::size_t>(k + 1)].angle;
        if (!(sum > second_angle_)) continue;
        best = std::fabs(e.angle - 60);
        candidate = k;
      }
      if (pass == 1) {
        if (candidate != 0) break;
        limit = 180;
      }
    }
    stop = limit > 179;
    if (candidate != 0 && (!stop || first_try)) {
      if (ear_is_empty(candidate)) {
        cut_ear(candidate);
        first_try = false;
      } else {
        f_[static_cast<std::size_t>(candidate)].tried = 1;
        stop = false;
      }
    }
    done = n_ <= 3;
  }
  last_ears_made_ = t_ > t_ear;
}

void Creation::cut_ear(int k) {
  {
    const FrontEntry a = core::at1(f_, k), b = f_[static_cast<std::size_t>(k)],
                     c = f_[static_cast<std::size_t>(k + 1)];
    triangle(a, b, c, std::abs(a.number), std::abs(b.number), std::abs(c.number), "/2: ");
  }
  if (k > n_) k -= n_;
  for (int e = k + 1; e <= n_; ++e) core::at1(f_, e) = f_[static_cast<std::size_t>(e)];
  --n_;
  for (int w = 1; w <= 2; ++w) {
    FrontEntry& to = f_[static_cast<std::size_t>(n_ + w)];
    const FrontEntry& from = f_[static_cast<std::size_t>(w)];
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
    to.angle = from.angle;
    to.number = from.number;
    to.tried = from.tried;
  }
  const int j = k == 1 ? n_ + 1 : k;
  edge_best_point(j - 1);
  const int before = k == 1 ? n_ : (k == 2 ? n_ + 1 : k - 1);
  const int after = k == 1 ? n_ + 1 : k;
  for (int e : {before, after}) {
    angle_update(e);
    f_[static_cast<std::size_t>(e)].tried = 1;
  }
  f_[1].angle = f_[static_cast<std::size_t>(n_ + 1)].angle;
  f_[1].tried = f_[static_cast<std::size_t>(n_ + 1)].tried;
  f_[static_cast<std::size_t>(n_ + 2)].angle = f_[2].angle;
  f_[static_cast<std::size_t>(n_ + 2)].tried = f_[2].tried;
}

// ---- outputs --------------------------------------------------------------------------------

void Creation::open_outputs() {
  if (!write_) return;
  if (a_.write_tin) {
    const std::string name = std::string(core::trim(a_.tin_out_folder)) + std::string(core::trim(a_.tin_out_name)) + ".tin";
    core::open_unit(tin_unit_, "O ", name, 0);
    core::write_unit_line(tin_unit_, "TIN");
    core::write_unit_line(tin_unit_, "BEGT");
  }
  if (a_.write_xf) {
    const std::string& name = tin_xf_state().file_name;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(core::output_host_path(name)).parent_path(), ec);
    // Written under this run's own name and renamed onto the cache when complete.
    core::open_unit(xf_unit_, "BO", core::part_file_name(name), 0);
    core::UnitFile* u = core::unit_file(xf_unit_);
    xf_part_ = u->path();
    core::begin_part_file(xf_part_);
    u->write_value<std::int32_t>(kTinCacheVersion);
    u->write_value<std::int32_t>(kTinCacheKind);
    u->write_value<std::int32_t>(static_cast<std::int32_t>(sizeof(real)));
    u->write_value<std::int32_t>(static_cast<std::int32_t>(a_.input_files.size()));
    for (const std::string& s : a_.input_files) {
      std::string padded = s.substr(0, kTinCacheNameBytes);
      padded.resize(kTinCacheNameBytes, ' ');
      u->write_bytes(padded.data(), padded.size());
    }
  }
}

void Creation::write_points() {
  const int total = n_internal_ + n_;
  if (a_.write_tin) {
    core::write_unit_line(tin_unit_, "VERT " + count_text(total));
    for (int i = 1; i <= n_internal_; ++i)
      core::write_unit_line(tin_unit_, fixed(ix_[static_cast<std::size_t>(i)], 4, 16) + fixed(iy_[static_cast<std::size_t>(i)], 4, 16) +
                                           fixed(iz_[static_cast<std::size_t>(i)], 4, 13));
    for (int k = 1; k <= n_; ++k) {
      const FrontEntry& e = f_[static_cast<std::size_t>(k)];
      core::write_unit_line(tin_unit_, fixed(e.x, 4, 16) + fixed(e.y, 4, 16) + fixed(e.z, 4, 12));
    }
  }
  if (a_.write_xf) {
    core::UnitFile* u = core::unit_file(xf_unit_);
    u->write_value<std::int32_t>(total);
    auto column = [&](auto internal, auto front) {
      for (int i = 1; i <= n_internal_; ++i) u->write_value<real>(static_cast<real>(internal(i)));
      for (int k = 1; k <= n_; ++k) u->write_value<real>(static_cast<real>(front(f_[static_cast<std::size_t>(k)])));
    };
    column([&](int i) { return ix_[static_cast<std::size_t>(i)]; }, [](const FrontEntry& e) { return e.x; });
    column([&](int i) { return iy_[static_cast<std::size_t>(i)]; }, [](const FrontEntry& e) { return e.y; });
    column([&](int i) { return iz_[static_cast<std::size_t>(i)]; }, [](const FrontEntry& e) { return e.z; });
  }
  try {
    list_.reserve(3 * static_cast<std::size_t>(std::max(total, 1)));
  } catch (const std::bad_alloc&) {
    tin_fatal("ERROR 2146 - Could not allocate memory (RAM) for writing TIN - contact " +
              std::string(core::kSupportContact) + ".");
  }
}

void Creation::triangle(const FrontEntry& e1, const FrontEntry& e2, const FrontEntry& e3, int n1, int n2, int n3,
                        const char* tag) {
  ++t_;
  if (t_ % kTinProgressEvery == 0) progress();
  // Sub-grid sampling sizes its window from the TIN's points before the first triangle: a
  // TIN made here has them in its own lists, which the surface is given once.
  if (t_ == 1 && a_.sgs_on && tin_.x.empty()) {
    for (int i = 1; i <= n_internal_; ++i) {
      const FrontEntry p = internal_entry(i);
      tin_.push(static_cast<real>(p.x), static_cast<real>(p.y), static_cast<real>(p.z));
    }
    for (int k = 1; k <= n_; ++k) {
      const FrontEntry& p = f_[static_cast<std::size_t>(k)];
      tin_.push(static_cast<real>(p.x), static_cast<real>(p.y), static_cast<real>(p.z));
    }
  }
  const FrontEntry* c[3] = {&e1, &e2, &e3};
  for (std::size_t k = 0; k < 3; ++k) {
    tin_.tx[k] = static_cast<real>(c[k]->x);
    tin_.ty[k] = static_cast<real>(c[k]->y);
    tin_.tz[k] = static_cast<real>(c[k]->z);
  }
  // Stored triangles always run counter-clockwise.
  if (write_)
    list_.push_back(clockwise_ ? std::array<std::int32_t, 4>{n1, n3, n2, 1} : std::array<std::int32_t, 4>{n1, n2, n3, 0});
  if (a_.tri_check_layer >= 1)
    write_triangle_check(a_.tri_check_layer, tin_, count_text(t_) + tag + tin_name_ + std::string(core::trim(a_.tin_out_name)),
                         ctx_.dx);
  hand_off(ctx_, tin_);
}

void Creation::finish() {
  progress();
  core::console_line();
  if (a_.log_unit > 0) core::write_unit_line(a_.log_unit, "");
  if (failed_) {
    core::MessageRecord& rec = core::message_record();
    rec.msg_line[0] = "ERROR 2232 - Failed to complete triangulation.  Check region perimeter does not cross or snap onto itself.";
    rec.msg_line[1] = "Otherwise please contact " + std::string(core::kSupportContact) + ".";
    rec.msg_line[2].clear();
    rec.msg_detail[0] = "Unused internal points = " + count_text(m_);
    rec.msg_detail[1] = "Remaining perimeter nodes = " + count_text(n_);
    core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  }
  if (write_) {
    if (a_.write_tin) {
      core::write_unit_line(tin_unit_, "TRI " + count_text(static_cast<long long>(list_.size())));
      for (const auto& r : list_)
        core::write_unit_line(tin_unit_, core::pad_left(std::to_string(r[0]), 7) + core::pad_left(std::to_string(r[1]), 7) +
                                             core::pad_left(std::to_string(r[2]), 7));
      core::write_unit_line(tin_unit_, "ENDT");
      core::close_unit(tin_unit_);
    }
    if (a_.write_xf) {
      core::UnitFile* u = core::unit_file(xf_unit_);
      bool complete = true;
      if (failed_) {
        // An emptied cache is refused by the next run, which triangulates again.
        std::error_code ec;
        core::close_unit(xf_unit_);
        std::filesystem::resize_file(xf_part_, 0, ec);
      } else {
        u->write_value<std::int32_t>(static_cast<std::int32_t>(list_.size()));
        for (const auto& r : list_)
          for (std::int32_t v : r) u->write_value<std::int32_t>(v);
        complete = u->flush();
        core::close_unit(xf_unit_);
      }
      if (complete)
        core::publish_part_file(xf_part_);
      else
        core::discard_part_file(xf_part_);
    }
    list_.clear();
  }
  if (failed_) gis::gisExits();
}

}  // namespace

bool region_is_clockwise(const std::vector<double>& x, const std::vector<double>& y, int count) {
  int negative = 0, positive = 0;
  for (int j = 2; j <= count - 1; ++j) {
    const auto a = core::index0(j), b = static_cast<std::size_t>(j), c = static_cast<std::size_t>(j + 1);
    const double turn = (x[b] - x[a]) * (y[c] - y[b]) - (y[b] - y[a]) * (x[c] - x[b]);
    if (turn < 0) ++negative;
    if (turn > 0) ++positive;
    if (negative > 0 && positive > 0) break;
  }
  if (!(negative > 0 && positive > 0)) return negative > positive;
  double area = 0;
  for (int k = 1; k <= count - 2; ++k) {
    const auto a = static_cast<std::size_t>(k), b = static_cast<std::size_t>(k + 1);
    area += x[a] * y[b] - x[b] * y[a];
  }
  return area / 2 <= 0;
}

double tin_interior_angle(double ax, double ay, double vx, double vy, double bx, double by, bool flag) {
  const double a = std::atan2(ay - vy, ax - vx) * kDegrees;
  const double b = std::atan2(by - vy, bx - vx) * kDegrees;
  double r = flag ? b - a : a - b;
  if (r < 0) r += 360;
  return r;
}

std::string triangle_check_record(const std::string& label, double dx) {
  return "\"" + label + "\"," + fixed(dx, 2, 12);
}

void write_triangle_check(int layer, const TinSurface& tin, const std::string& label, double dx) {
  static gis::GisObject obj;  // Module data: none (initialised at every call)
  gis::gisInitialiseObject(obj);
  obj.is_region = true;
  obj.nr = 1;
  obj.ir[1] = 1;
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 4;
  for (int k = 0; k < 4; ++k) {
    c.x[static_cast<std::size_t>(k + 1)] = tin.tx[static_cast<std::size_t>(k % 3)];
    c.y[static_cast<std::size_t>(k + 1)] = tin.ty[static_cast<std::size_t>(k % 3)];
  }
  if (gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo) {
    gis::gis_layer_table()[layer].mif.style1 = "    Pen (1,2,7368816)";
    gis::gis_layer_table()[layer].mif.style2 = "    Brush (1,0,16777215)";
  }
  gis::gis_record_text() = triangle_check_record(label, dx);
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

void create_tin_surface(TinApplyContext& ctx, TinSurface& tin) {
  Creation c(ctx, tin);
  c.run();
}

}  // namespace kivran::elevation
