/*
 * Puts elevations and material ids on a fine lattice of points, then moves them into the Method C
 * sample store. A raster read or a polygon region fills the lattice list in the shared sub-grid
 * state, along with its first cell and its size; a mover then copies each point into every element
 * record that shares it. List, offsets and sizes have to come from the same fill, with the same
 * frequencies in force. Cells changed by GIS points and lines are only queued, and are rebuilt
 * when the layer is finished.
 */
#include "subgrid_preprocessing/mc_sampling.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/interrupt.h"
#include "core/not_available.h"
#include "core/line_reader.h"
#include "core/timers.h"
#include "core/messages.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_clip.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/raster_grids.h"
#include "kivran/module_reset.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_grid_sampling.h"
#include "subgrid_sampling/sgs_update.h"
#include "subgrid_sampling/sgs_zpt_modify.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;
namespace sg = kivran::subgrid_sampling;

namespace {

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
std::string txt(std::int64_t v) { return std::to_string(v); }

// Where sample (kx, ky) of an element's block sits in its record, 1-based; 0 when the block
// position lies outside the record.
int sample_position(int kind, int kx, int ky, int f, int z, int n) {
  // Cell and corner blocks run fastest along y: with f = 5, (kx, ky) = (2, 3) is sample 5 + 3 = 8.
  // A u face varies only along y and a v face only along x, so one index is enough.
  int at = 0;
  switch (kind) {
    case sg::kCell: at = (kx - 1) * f + ky; break;
    case sg::kUFace: at = ky; break;
    case sg::kVFace: at = kx; break;
    default: at = (kx - 1) * z + ky; break;
  }
  return at >= 1 && at <= n ? at : 0;
}

// Under "SGS OFF" the lattice has three points a side (the cell's centre, its right and
// upper face mid-points and its upper-right corner); otherwise the level's frequencies.
void working_frequencies(bool single_value) {
  // The level's own frequencies are restored first, so a three-point setting left by an earlier
  // command does not carry over into a normal one.
  sgs_set_level_frequency();
  if (!single_value) return;
  sg::SgsSampleStore& s = mc_sample_store();
  // Three points a side make two intervals per cell. Of the nine points in a cell's block it owns
  // four; the others lie on edges owned by its neighbours.
  s.frequency = 3;
  s.frequency_sq = 9;
  s.zh_frequency = 3;
  sg::SgsState& st = sg::sgs_state();
  st.sample_count_face = 3;
  st.sample_count_cell = 9;
  st.sample_count_corner = 3;
}

}  // namespace

int sgs_clip_lattice(int log_unit, const std::string& clip_layer, int rows, int cols, double spacing, double x_first,
                     double y_first, std::vector<std::uint8_t>& selected, const char* second_line) {
  const gc::Domain2D& d = gc::domain_2d();
  both(log_unit, "Clip layer exists.  Applying clip regions for SGS...");
  if (second_line != nullptr) both(log_unit, second_line);
  // One byte per lattice point, first index fastest, all starting outside.
  selected.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), 0);
  std::vector<std::uint8_t> region, work;
  gc::ClipLayer layer;
  layer.open(clip_layer);
  int total = 0;
  while (!layer.at_end()) {
    int count = 0;
    const gc::ClipLayer::Next got = layer.next_on_lattice(d, region, work, rows, cols, spacing, x_first, y_first, count);
    if (got == gc::ClipLayer::Next::none) break;
    if (got == gc::ClipLayer::Next::not_region) continue;
    // A region that falls between lattice points is reported at its own position and the pass goes
    // on with the next one.
    if (count < 1) {
      core::post_message(0, "CHECK 2331 - No Zpts found within clip region.", {}, {}, layer.x(), layer.y());
      continue;
    }
    // Marks accumulate over the regions, so a point inside any one of them stays selected.
    for (std::size_t k = 0; k < selected.size(); ++k) selected[k] |= region[k] == 1 ? 1 : 0;
    both(log_unit, "Identified " + txt(count) + " SGS Zpts within clip region...");
    // Overlaps count once per region: two regions of 10 points sharing 4 return 20, while 16
    // points are marked.
    total += count;
  }
  layer.close();
  return total;
}

int sgs_read_grid_method_c(const McGridRead& call) {
  const gc::Domain2D& d = gc::domain_2d();
  const sg::SgsSettings s = sg::sgs_settings(1);
  gi::GridHeader h;
  std::vector<real> values;
  if (!sg::sgs_load_raster(call.file, call.log_unit, s, h, values)) return 0;
  core::startup_timer_stage("  Start Interporating SGS Elevations");
  const gi::GridView raster{values, h.ncols, h.nrows, h.dx, h.dy, h.nodata, true};
  const gi::GridOffsetFrame frame = gi::grid_offset_frame(h.xll, h.yll, h.dx, h.dy);

  // The cells the raster (half a raster cell wider) can reach: its corners in the working
  // grid's cell units, p along i and q along j from the corner the cells' numbering starts.
  const double dx = h.dx, dy = h.dy;
  const double gx[2] = {-dx, h.ncols * dx}, gy[2] = {-dy, h.nrows * dy};
  double p_lo = 1e300, p_hi = -1e300, q_lo = 1e300, q_hi = -1e300;
  for (double x : gx)
    for (double y : gy) {
      // Moves a raster corner to the working grid's origin, rotates it onto the grid's axes and
      // divides by the cell size. All four corners are needed because under rotation any of them
      // can be the extreme one.
      const double rx = x - frame.ox, ry = y - frame.oy;
      const double q = (rx * frame.cos_t + ry * frame.sin_t) / frame.dj;
      const double p = (-rx * frame.sin_t + ry * frame.cos_t) / frame.di;
      p_lo = std::min(p_lo, p), p_hi = std::max(p_hi, p), q_lo = std::min(q_lo, q), q_hi = std::max(q_hi, q);
    }
  // One border cell on every side: the corners on the grid's last row and column take the
  // lower half of their blocks from the border cell beyond, as those on its first row and
  // column take theirs from the border cell before.
  const auto cell_of = [](double p) { return static_cast<int>(std::trunc(p + 2.0)) + 1; };
  // p = 2.5 gives trunc(4.5) + 1 = 5, and cell 5 spans p = 2 to 3. The limits 2 and nx - 1 keep
  // the window within one border cell of the grid's interior.
  const int i_min = std::max(2, cell_of(p_lo)), i_max = std::min(cell_of(p_hi), d.nx - 1);
  const int j_min = std::max(2, cell_of(q_lo)), j_max = std::min(cell_of(q_hi), d.ny - 1);

  working_frequencies(call.single_value);
  const sg::SgsSampleStore& c = mc_sample_store();
  const int f = c.frequency;
  if (call.single_value) {
    both(call.log_unit, "Interpolating SGS elevations from external grid USING SINGLE VALUE...");
  } else {
    both(call.log_unit, "Interpolating SGS elevations from external grid...");
    both(call.log_unit, "Number of sampling points for face: " + txt(f) + ", for cell: " + txt(c.frequency_sq));
  }
  // Intervals per cell side, kept at one or more because the spacing is divided by it.
  const int h1 = std::max(f - 1, 1);
  const int n_i = std::max(i_max - i_min + 1, 0), n_j = std::max(j_max - j_min + 1, 0);
  // Neighbouring cells share their edge points, so three cells at f = 5 need 3 * 4 + 1 = 13
  // points, not 15. The 64-bit type keeps the product of the two from overflowing.
  const std::int64_t rows = std::int64_t{n_i} * h1 + 1, cols = std::int64_t{n_j} * h1 + 1;
  sg::SgsState& st = sg::sgs_state();
  // The movers turn lattice indices back into cell numbers with these offsets, so they have to
  // describe the window that the list is filled from.
  st.c_offset1 = i_min;
  st.c_offset2 = j_min;
  st.c_points1 = static_cast<std::int32_t>(rows);
  st.c_points2 = static_cast<std::int32_t>(cols);
  st.tmp_count = 0;
  both(call.log_unit, "Allocating " + txt(rows * cols * 24 / 1000000) + "Mb memory for processing SGS GRID...(Method C)");
  try {
    // One slot for each lattice point. The loop below skips the window's first row and column, so
    // its running index stays inside the array.
    st.tmp_rec.assign(static_cast<std::size_t>(rows * cols), gc::XfPoint{});
  } catch (const std::bad_alloc&) {
    sg::sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS GRID...(Method C)");
  }
  st.tmp_rec_allocated = true;

  std::int64_t count = 0;
  int plain = 0;
  for (int i = i_min; i <= i_max; ++i) {
    core::end_setup_if_interrupted();
    if ((i_max - i) % 100 == 0) gi::console_countdown(i_max - i);
    for (int j = j_min; j <= j_max; ++j) {
      // A cell owns its interior and its right and upper edges: (a, b) = 2..f along x and y.
      for (int a = 2; a <= f; ++a)
        for (int b = 2; b <= f; ++b) {
          // b runs along i and a along j. For i = 3 and f = 5, p takes 0.25, 0.5, 0.75 and 1, the
          // last being the cell's upper edge.
          const double p = i - 2 + (b - 1.0) / h1 - 1.0, q = j - 2 + (a - 1.0) / h1 - 1.0;
          real v;
          // A point without a raster value leaves no record. The list is therefore compact, and
          // each record has to carry its own lattice indices.
          if (!gi::sample_point_b(raster, frame.xe(p, q), frame.ye(p, q), call.interpolate, v)) continue;
          st.tmp_rec[static_cast<std::size_t>(count++)] =
              gc::XfPoint{(i - i_min) * h1 + b, (j - j_min) * h1 + a, 0, v};
        }
      if (call.plain == nullptr) continue;
      // Offsets in cell units from the cell's upper-right corner: half a cell back both ways is
      // the centre, back along one axis a face mid-point, and none the corner itself.
      const struct {
        bool on;
        int kind;
        double p, q;
      } elements[4] = {{call.do_zc, 1, -0.5, -0.5}, {call.do_zu, 2, -0.5, 0.0}, {call.do_zv, 3, 0.0, -0.5},
                       {call.do_zh, 4, 0.0, 0.0}};
      for (const auto& e : elements) {
        real v;
        // The caller sizes the plain list; it is filled by index and never grown, and values
        // beyond its end are dropped.
        if (!e.on || static_cast<std::size_t>(plain) >= call.plain->size() ||
            !gi::sample_point_b(raster, frame.xe(i - 2 + e.p, j - 2 + e.q), frame.ye(i - 2 + e.p, j - 2 + e.q),
                                call.interpolate, v))
          continue;
        (*call.plain)[static_cast<std::size_t>(plain++)] =
            gc::XfPoint{i - 2 + d.offset_i, j - 2 + d.offset_j, e.kind, v};
      }
    }
  }
  core::console_line();
  // The list may be longer than what was filled, so readers go by this count and not by the
  // array's size.
  st.tmp_count = count;
  core::startup_timer_stage("  End Interporating SGS Elevations");
  return plain;
}

bool sgs_store_sample(int kind, int i, int j, int kx, int ky, real value, bool add, bool lower_only,
                      bool raise_only, real& stored) {
  // Values under the empty limit stand for no data and leave the sample as it was.
  if (value < sg::kEmptyBelow) return false;
  sg::SgsSampleStore& s = mc_sample_store();
  sg::SgsSampleTable& t = s.of(kind);
  if (!t.contains(i, j)) return false;
  sg::SgsSampleRecord& r = t.at(i, j);
  // The position has to fit both the record's count and its array, so an element with fewer
  // samples rejects the point instead of writing past its end.
  const int at = sample_position(kind, kx, ky, s.frequency, s.zh_frequency, std::min<int>(r.n, static_cast<int>(r.zsgs.size())));
  if (at == 0) return false;
  const std::size_t k = static_cast<std::size_t>(at - 1);
  // An added amount goes once into a sample, however many lattice points reach it.
  if (add && r.zsgs_flag[k] != 0) return false;
  real change = 0;
  sg::sgs_apply_zpt_modifier(r.zsgs[k], value, change, add, lower_only, raise_only);
  // The mark and the true result mean the sample was reached, whatever the options did to it;
  // `stored` gives the elevation it holds afterwards.
  r.zsgs_flag[k] = 1;
  stored = r.zsgs[k];
  return true;
}

void sgs_store_elevations(McStoreCall& call) {
  sg::SgsState& st = sg::sgs_state();
  call.out_count = 0;
  if (st.tmp_count <= 0) return;
  core::startup_timer_stage("  Start Storing SGS Elevations");
  // Has to match the setting used when the list was filled, as the lattice indices are decoded
  // with these frequencies.
  working_frequencies(call.single_value);
  const sg::SgsSampleStore& s = mc_sample_store();
  // The 1-based middle of a block side: a frequency of 5 gives 5 / 2 + 1 = 3. Corner blocks have
  // their own frequency and so their own middle.
  const int mid = s.frequency / 2 + 1, zmid = s.zh_frequency / 2 + 1;
  const std::int64_t n = std::min<std::int64_t>(st.tmp_count, static_cast<std::int64_t>(st.tmp_rec.size()));
  call.out_count = static_cast<int>(n);
  // An added amount goes once into each sample per command: the marks of earlier commands
  // would leave every sample they wrote unchanged.
  if (call.add) sgs_clear_sample_flags();
  std::vector<std::uint8_t> selected;
  if (call.clip_on) {
    const gc::Domain2D& d = gc::domain_2d();
    // The lattice starts at the lower-left edge of the window's first cell. Cell 3 is the first
    // past the padding, so an offset of 3 starts at 0 and an offset of 2 one cell before it.
    call.out_count = sgs_clip_lattice(call.log_unit, call.clip_layer, st.c_points1, st.c_points2,
                                      d.cell_a / std::max(s.frequency - 1, 1), (st.c_offset2 - 3) * d.cell_a,
                                      (st.c_offset1 - 3) * d.cell_b, selected);
  }
  const auto inside = [&](const gc::XfPoint& p) {
    if (!call.clip_on) return true;
    // Turns the 1-based pair into the mask's index, first index fastest. The row limit matters
    // here: a larger row would land in the next column.
    const std::size_t at = static_cast<std::size_t>(p.n - 1) + static_cast<std::size_t>(p.m - 1) *
                                                                   static_cast<std::size_t>(st.c_points1);
    return p.n >= 1 && p.m >= 1 && p.n <= st.c_points1 && at < selected.size() && selected[at] == 1;
  };
  gc::KgcGrids* g = call.grids;
  const auto plain = [&](gc::RealGrid gc::KgcGrids::*field, int i, int j, real v) {
    // The plain grids hold negated elevations. They receive the value the sample ended up with, so
    // add, lower and raise options act on them too.
    if (g != nullptr && (g->*field).contains(i, j)) (g->*field)(i, j) = -v;
  };
  for (std::int64_t k = 0; k < n; ++k) {
    const gc::XfPoint& p = st.tmp_rec[static_cast<std::size_t>(k)];
    if (!inside(p)) continue;
    // Finds the owning cell, the point's place in its block, whether it lies on the right or upper
    // edge, and the corner blocks that hold it.
    const sg::SgsCuvh m = sg::sgs_get_CUVH(call.log_unit, p.n, p.m, st.c_offset1, st.c_offset2);
    if (!m.valid) continue;
    // The names swap here: kx comes from the index along j and ky from the one along i.
    const int i = m.ci, j = m.cj, kx = m.pj, ky = m.pi;
    // A sample that was not stored comes back as kNoValue, which the tests against kEmptyBelow are
    // there to screen out.
    const auto put = [&](int kind, int a, int b, int c, int e) {
      real v = 0;
      return sgs_store_sample(kind, a, b, c, e, p.value, call.add, call.lower_only, call.raise_only, v) ? v
                                                                                                   : sg::kNoValue;
    };
    real v = put(sg::kCell, i, j, kx, ky);
    if (v > sg::kEmptyBelow && kx == mid && ky == mid) plain(&gc::KgcGrids::zc, i, j, v);
    // A point on the right edge is also a u face sample and the first column of the next cell: at
    // f = 5, (5, ky) in cell j is (1, ky) in cell j + 1. Without the second write the two cells
    // would disagree along their edge.
    if (m.edge_j) {
      v = put(sg::kUFace, i, j, kx, ky);
      if (v > sg::kEmptyBelow && ky == mid) plain(&gc::KgcGrids::zu, i, j, v);
      put(sg::kCell, i, j + 1, 1, ky);
    }
    // The same along i: the upper edge is the v face, and the first row of the cell above.
    if (m.edge_i) {
      v = put(sg::kVFace, i, j, kx, ky);
      if (v > sg::kEmptyBelow && kx == mid) plain(&gc::KgcGrids::zv, i, j, v);
      put(sg::kCell, i + 1, j, kx, 1);
    }
    // A point at the upper-right corner touches four cells. The two edge cases have served two
    // neighbours, leaving the diagonal cell and the faces that begin at this point.
    if (m.edge_i && m.edge_j) {
      put(sg::kCell, i + 1, j + 1, 1, 1);
      put(sg::kUFace, i + 1, j, 1, 1);
      put(sg::kVFace, i, j + 1, 1, 1);
    }
    // Corner blocks overlap, so one point can belong to as many as four. Only the first entry may
    // set the plain corner, and only from its block's middle.
    for (std::size_t c = 0; c < 4; ++c) {
      if (!m.hvalid[c]) continue;
      v = put(sg::kCorner, m.hi[c], m.hj[c], m.hpj[c], m.hpi[c]);
      if (c == 0 && v > sg::kEmptyBelow && m.hpj[c] == zmid && m.hpi[c] == zmid) plain(&gc::KgcGrids::zh, i, j, v);
    }
  }
  core::startup_timer_stage("  End Storing SGS Elevations");
}

int sgs_update_values_method_c(int log_unit, bool clip_on, const std::string& clip_layer, gc::KgcGrids* grids) {
  sg::SgsState& st = sg::sgs_state();
  if (st.tmp_count <= 0) return 0;
  // The frequency choice comes from the layer state, as this mover has no argument for it.
  working_frequencies(gc::kgc_layer_state().sgs_off_option);
  sg::SgsSampleStore& s = mc_sample_store();
  const int mid = s.frequency / 2 + 1;
  const std::int64_t n = std::min<std::int64_t>(st.tmp_count, static_cast<std::int64_t>(st.tmp_rec.size()));
  // Without clipping this counts every listed point, including those skipped below for having no
  // value.
  int count = static_cast<int>(n);
  std::vector<std::uint8_t> selected;
  if (clip_on) {
    const gc::Domain2D& d = gc::domain_2d();
    count = sgs_clip_lattice(log_unit, clip_layer, st.c_points1, st.c_points2, d.cell_a / std::max(s.frequency - 1, 1),
                             (st.c_offset2 - 3) * d.cell_a, (st.c_offset1 - 3) * d.cell_b, selected);
  }
  // A face sample's material, and the face's own where it is the face's central sample.
  const auto put = [&](int kind, int i, int j, int position, std::int32_t id, bool central) {
    sg::SgsSampleTable& t = s.of(kind);
    if (!t.contains(i, j)) return;
    sg::SgsSampleRecord& r = t.at(i, j);
    if (position >= 1 && static_cast<std::size_t>(position) <= r.mat_id.size())
      r.mat_id[static_cast<std::size_t>(position - 1)] = id;
    // The working grid's plane is set from the central point even if the face record has no
    // material slot at that position.
    if (!central || grids == nullptr) return;
    // Plane 1 holds the u faces and plane 2 the v faces; plane 0 is not written here.
    gc::IntGrid& plane = grids->mat[kind == sg::kUFace ? 1 : 2];
    if (plane.contains(i, j)) plane(i, j) = id;
  };
  for (std::int64_t k = 0; k < n; ++k) {
    const gc::XfPoint& p = st.tmp_rec[static_cast<std::size_t>(k)];
    if (p.value < real(-99998)) continue;
    if (clip_on) {
      const std::size_t at = static_cast<std::size_t>(p.n - 1) + static_cast<std::size_t>(p.m - 1) *
                                                                     static_cast<std::size_t>(st.c_points1);
      if (p.n < 1 || p.m < 1 || p.n > st.c_points1 || at >= selected.size() || selected[at] != 1) continue;
    }
    const sg::SgsCuvh m = sg::sgs_get_CUVH(log_unit, p.n, p.m, st.c_offset1, st.c_offset2);
    if (!m.valid) continue;
    // The cast drops the fraction, so a half is added away from zero first: 3.6 becomes 4.1 and
    // then 4, and -2.5 becomes -3.
    const std::int32_t id = static_cast<std::int32_t>(p.value >= 0 ? p.value + 0.5 : p.value - 0.5);
    const int i = m.ci, j = m.cj, kx = m.pj, ky = m.pi;
    // Materials live on faces only, so a point inside a cell, on neither edge, stores nothing.
    if (m.edge_j) put(sg::kUFace, i, j, ky, id, ky == mid);
    if (m.edge_i) put(sg::kVFace, i, j, kx, id, kx == mid);
    if (m.edge_i && m.edge_j) {
      // The corner point also begins the u face above and the v face to the right. It is an end
      // point of both, so it never sets their plane value.
      put(sg::kUFace, i + 1, j, 1, id, false);
      put(sg::kVFace, i, j + 1, 1, id, false);
    }
  }
  return count;
}

ShapeBox shape_box(const gis_objects::SectionShape& shape) {
  // Starts from the first vertex, so the shape needs at least one.
  ShapeBox b{shape.u[0], shape.u[0], shape.v[0], shape.v[0]};
  for (int k = 1; k < shape.n; ++k) {
    b.u_lo = std::min<double>(b.u_lo, shape.u[k]), b.u_hi = std::max<double>(b.u_hi, shape.u[k]);
    b.v_lo = std::min<double>(b.v_lo, shape.v[k]), b.v_hi = std::max<double>(b.v_hi, shape.v[k]);
  }
  return b;
}

namespace {
std::int64_t g_region_points = 0;  // lattice points the current GIS Zpt layer's regions set
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_region_points = 0; });
}  // namespace

int sgs_zpt_region_method_c(const gis_objects::SectionShape& shape, const gis_objects::ValueGrids& grids,
                            real value, bool add, bool lower_only, bool raise_only, int log_unit) {
  // Fewer than three vertices enclose no area, and an empty value has nothing to store.
  if (shape.n < 3 || value < sg::kEmptyBelow) return 0;
  const gc::Domain2D& d = gc::domain_2d();
  const bool single = gc::kgc_layer_state().sgs_off_option;
  working_frequencies(single);
  const int h = std::max(mc_sample_store().frequency - 1, 1);
  const double a = d.cell_a, b = d.cell_b, s = a / h;
  const auto [u_lo, u_hi, v_lo, v_hi] = shape_box(shape);
  // The cells whose lattice points the region's box reaches; the cell below and to the left
  // too, as a cell's lower and left edges are its neighbours'.
  const auto cell_of = [](double x, double size) { return static_cast<int>(std::floor(x / size)) + 3; };
  // Cell 3 starts at 0, so with 10-unit cells a low edge at 25 lies in cell 5 and the window
  // starts at 4. Rounding down puts a small negative position in border cell 2.
  const int i_min = std::max(2, cell_of(v_lo, b) - 1), i_max = std::min(cell_of(v_hi, b), d.nx - 1);
  const int j_min = std::max(2, cell_of(u_lo, a) - 1), j_max = std::min(cell_of(u_hi, a), d.ny - 1);
  // A region wholly off the grid ends here, before the shared list is touched.
  if (i_max < i_min || j_max < j_min) return 0;
  const int rows = (i_max - i_min + 1) * h + 1, cols = (j_max - j_min + 1) * h + 1;
  // Lattice point (r, c) sits at (c s, r s) once the region is moved by one spacing less the
  // window's first point.
  std::vector<real> u(static_cast<std::size_t>(shape.n)), v(u.size());
  for (std::size_t k = 0; k < u.size(); ++k) {
    // With a = 10, s = 2.5 and j_min = 4 the window starts at 10, so a vertex at 12.5 becomes 12.5
    // + 2.5 - 10 = 5, which is lattice point 2.
    u[k] = static_cast<real>(shape.u[k] + s - (j_min - 3) * a);
    v[k] = static_cast<real>(shape.v[k] + s - (i_min - 3) * b);
  }
  const std::size_t size = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  std::vector<std::uint8_t> mask, work;
  sg::SgsState& st = sg::sgs_state();
  try {
    mask.assign(size, 0);
    work.assign(size, 0);
  } catch (const std::bad_alloc&) {
    sg::sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for updating SGS values.");
  }
  // Works on a yes or no mask, first index fastest; the points marked 1 are then listed with the
  // region's single value.
  gis::fill_grid_inside_polygon_op(mask.data(), work.data(), rows, cols, static_cast<real>(s), static_cast<real>(s), 0,
                                   0, true, gis::FillValue{}, u.data(), v.data(), shape.n, shape.ir, shape.nr);
  st.tmp_rec.clear();
  for (int c = 1; c <= cols; ++c)
    for (int r = 1; r <= rows; ++r)
      if (mask[static_cast<std::size_t>(r - 1) + static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(rows)] == 1)
        st.tmp_rec.push_back(gc::XfPoint{r, c, 0, value});
  st.tmp_rec_allocated = true;
  st.tmp_count = static_cast<std::int64_t>(st.tmp_rec.size());
  st.c_offset1 = i_min;
  st.c_offset2 = j_min;
  st.c_points1 = rows;
  st.c_points2 = cols;
  // The plain levels the layer's grids hold, so that each element's central sample sets its own.
  gc::KgcGrids plain;
  // These wrap the layer's own arrays, so the plain elevations set during the move reach the
  // caller's grids.
  plain.zc = gc::RealGrid{grids.zc, grids.nx, grids.ny};
  plain.zu = gc::RealGrid{grids.zu, grids.nx, grids.ny};
  plain.zv = gc::RealGrid{grids.zv, grids.nx, grids.ny};
  plain.zh = gc::RealGrid{grids.zh, grids.nx, grids.ny};
  McStoreCall call;
  call.log_unit = log_unit;
  call.grids = &plain;
  call.add = add;
  call.lower_only = lower_only;
  call.raise_only = raise_only;
  call.single_value = single;
  sgs_store_elevations(call);
  // Assigning a new vector gives the memory back, which clearing would not have to do. The zero
  // count makes a later move find nothing instead of repeating this region.
  st.tmp_rec = std::vector<gc::XfPoint>{};
  st.tmp_rec_allocated = false;
  st.tmp_count = 0;
  g_region_points += call.out_count;
  return call.out_count;
}

void sgs_zpt_cell_method_c(int i, int j) {
  // Only queues the cell, so the rebuild sees the plain levels left by the whole layer and not
  // those halfway through it.
  sg::sgs_zpt_list().push(2, i, j, true, sg::kNoValue);
}

void sgs_finish_gis_zpts_method_c(int log_unit, const gc::KgcGrids& grids) {
  if (g_region_points > 0)
    both(log_unit, "GIS Zpts Regions modified " + txt(g_region_points) + " SGS Zpts");
  // Starts the next layer's tally from zero, whether or not this one had regions to report.
  g_region_points = 0;
  sgs_modify_zpts_method_c(log_unit, "GIS Zpts", grids);
}

void sgs_clear_sample_flags() {
  // Clears the marks alone; the elevations stay. An add command needs this first, since a marked
  // sample refuses a further amount.
  for (sg::SgsSampleTable& t : mc_sample_store().tables)
    for (sg::SgsSampleRecord& r : t.records) std::fill(r.zsgs_flag.begin(), r.zsgs_flag.end(), 0);
}

void sgs_set_zpts_vx(int /*log_unit*/, real value) {
  if (commands::control_settings().extras.sgs_approach != sg::kMethodC)
    sg::sgs_should_not_be_here("[sgs_set_zpts_vx]");
  // Covers all four tables and each record's whole array, without touching the written marks.
  for (sg::SgsSampleTable& t : mc_sample_store().tables)
    for (sg::SgsSampleRecord& r : t.records) std::fill(r.zsgs.begin(), r.zsgs.end(), value);
}

void sgs_set_zpts_vx_b(int /*log_unit*/, std::int32_t id) {
  if (commands::control_settings().extras.sgs_approach != sg::kMethodC)
    sg::sgs_should_not_be_here("[sgs_set_zpts_vx_b]");
  sg::SgsSampleStore& s = mc_sample_store();
  // In this mode the ids live in one array of the store, not in the face records, so those are
  // left alone.
  if (gc::kgc_run_settings().sgs_material_mode == 2) {
    std::fill(s.vx_mat_id.begin(), s.vx_mat_id.end(), id);
    return;
  }
  for (int kind : {sg::kUFace, sg::kVFace})
    for (sg::SgsSampleRecord& r : s.of(kind).records) std::fill(r.mat_id.begin(), r.mat_id.end(), id);
}

}  // namespace kivran::subgrid_preprocessing
