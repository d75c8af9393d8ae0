/*
 * Turns the inputs read for one 2D domain into the values the solver works with: directions into
 * radians or components, boundary rows into interpolation tables, material IDs into places in the
 * material list, and losses, waves and wind into scaled grids. The stages share the domain's grids
 * and boundary lists and change them in place, so they need inputs not yet converted. Unit
 * conversion comes before the interpolation tables, which are built on the wind components it
 * writes. Faults in weir factors, materials and bed resistance are posted one by one, and the run
 * stops once that check has gone through its grid.
 */
#include "boundaries_2d/init_2d.h"
#include "boundaries_2d/init_2d_detail.h"
#include "classic_solver/stress_grids.h"
#include "gridded_inputs/stress_input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/fill_changed.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "output_formats/table_check.h"

namespace kivran::boundaries_2d {

namespace {

// Boundary and wind directions are converted with this value of pi, so that converted
// tables match those of earlier runs bit for bit.
constexpr real kPi = real(3.14159);
constexpr real kDegToRad = kPi / real(180);
// Metres in a foot, for bringing a wind speed in ft/s to the m/s of the drag law.
constexpr double kFeet = 0.3048;

using classic_solver::SolverGrid;

using namespace init_detail;

// Right-aligns a count in five columns, so 42 gets three blanks before it; a longer number is kept
// whole.
std::string i5(int v) {
  std::string t = std::to_string(v);
  return t.size() >= 5 ? t : std::string(5 - t.size(), ' ') + t;
}

// "(i,j)" in user numbering, each number in the domain's digit width.
std::string cell_ij(const Init2dDomain& d, int i, int j) {
  auto pad = [](int v, int w) {
    std::string t = std::to_string(v);
    return t.size() >= static_cast<std::size_t>(w)
               ? t
               : std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
  };
  // Without geometry the width falls back to 1, which adds no blanks. With widths 3 and 2, the
  // grid cell i = 12, j = 7 is written "( 10, 5)", as user numbers are 2 less than grid indices.
  const int wi = d.geo ? d.geo->digits_i : 1, wj = d.geo ? d.geo->digits_j : 1;
  std::string out(1, '(');
  out.append(pad(i - 2, wi)).append(1, ',').append(pad(j - 2, wj)).append(1, ')');
  return out;
}

[[noreturn]] void stop_with_errors() {
  core::post_message(1, kErrorsFound);
  core::gis_exits();
}

using core::need;

// Among these form loss types a last digit of 3 means a U face and 4 a V face. Types 103 and 104
// are left out here and tested separately for layered entries.
bool is_u_family(int t) { return t == 3 || t == 13 || t == 23 || t == 33; }
bool is_v_family(int t) { return t == 4 || t == 14 || t == 24 || t == 34; }

}  // namespace

real gravity(const Init2dSettings& s) { return s.us_units ? real(32.18497499673) : real(9.81); }
real water_density(const Init2dSettings& s) { return s.us_units ? real(63.9890435355193) : real(1025.0); }

void check_wind_options(const Init2dSettings& s) {
  if (s.variable_wind && s.cyclone_wind) {
    core::post_message(
        1, "ERROR 2389 - Specification of both Cyclone/Hurricane and Variable Wind not yet allowed.");
    core::gis_exits();
  }
}

void convert_units(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  log(log_unit, "Completing unit conversions...");
  BoundaryInputs& bc = d.bc;
  // A row holds four values: the second goes from degrees to radians and the third is multiplied
  // by 1 / (2 pi). The loop ends at the row count or at the last whole row held, whichever comes
  // first.
  for (std::size_t t = 0; t < bc.hs_rows.size(); ++t) {
    const int rows = t < bc.hs_row_count.size() ? bc.hs_row_count[t] : 0;
    std::span<real> v = bc.hs_rows[t];
    for (int r = 0; r < rows && static_cast<std::size_t>(4 * r + 3) < v.size(); ++r) {
      v[static_cast<std::size_t>(4 * r + 1)] *= kDegToRad;
      v[static_cast<std::size_t>(4 * r + 2)] *= real(0.5) / kPi;
    }
  }
  for (std::vector<real>* a : {bc.angles_qt, bc.angles_qc, bc.angles_vt, bc.angles_vc})
    if (a)
      for (real& x : *a) x *= kDegToRad;
  const SolverGrid& g = d.g;
  if (s.wind_stress_on && !s.variable_wind && has(d.grids.wind_direction, g))
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        // The domain's angle is already in radians, so it is taken off after the conversion; the
        // result is the direction relative to the grid.
        real& w = d.grids.wind_direction[g.at(i, j)];
        w = w * kDegToRad - d.angle;
      }
  if (s.variable_wind && !bc.wt.empty()) {
    for (WindPoint& p : bc.wt) {
      const std::size_t rows =
          std::min({static_cast<std::size_t>(std::max(p.rows, 0)), p.dir_a.size(), p.dir_b.size()});
      for (std::size_t r = 0; r < rows; ++r) {
        // dir_a holds degrees on entry and both columns hold components afterwards, so the angle
        // is taken out before either is written. Components also interpolate across north: halfway
        // between 350 and 10 degrees the sines average to 0, where the degrees would average to
        // 180.
        const real a = p.dir_a[r] * kDegToRad - d.angle;
        p.dir_b[r] = std::cos(a);
        p.dir_a[r] = std::sin(a);
      }
    }
    if (bc.wt.size() > 1) need(d.hooks.triangulate_wind_points, "Wind point triangulation is")();
  }
}

namespace {

// Module data: none (a work array, written before it is read).
std::vector<real>& work_array(std::size_t n) {
  // One array serves all tables and only ever grows, so it may be longer than asked for and still
  // hold values of the table before.
  static std::vector<real> w;
  if (w.size() < n) w.resize(n);
  return w;
}

void prepare(InterpTable& t, int rows, int p1, int p2, const char* name) {
  // Never let the coefficients run past what the table holds.
  const std::size_t n = static_cast<std::size_t>(std::max(rows, 0));
  // A table whose columns are shorter than its row count is handed on with no rows. A count of
  // zero or below skips this test and is passed on as it is.
  if (rows > 0 &&
      (t.x.size() < n || t.y.size() < n || t.slope.size() < n || t.c1.size() < n || t.c2.size() < n))
    rows = 0;
  std::vector<real>& w = work_array(n + 1);
  output_formats::check_spline_table<real>(t.x, t.y, t.slope, t.c1, t.c2, rows, t.spline, w, p1, p2, name);
}

void prepare_kind(int log_unit, const char* label, std::vector<InterpTable>& list, const char* name) {
  log(log_unit, std::string(label) + i5(static_cast<int>(list.size())));
  // The cell goes along in user numbers, 2 less than the grid indices.
  for (InterpTable& t : list) prepare(t, t.rows, t.i - 2, t.j - 2, name);
}

}  // namespace

void prepare_interp_tables(int log_unit, Init2dDomain& d, const Init2dSettings&) {
  log(log_unit, "Setting up linear and spline interpolation tables...");
  BoundaryInputs& bc = d.bc;
  prepare_kind(log_unit, "   HT Boundaries...", bc.ht, "HT");
  prepare_kind(log_unit, "   HQ Boundaries...", bc.hq, "HQ");
  int n_qt = 0;
  if (bc.qt_list)
    for (const auto& e : *bc.qt_list) n_qt += e.domain == d.number ? 1 : 0;
  log(log_unit, "   QT Boundaries..." + i5(n_qt));
  // The QT list can hold tables of other domains, so they are picked by domain number both for the
  // count and here; -1 is given in place of a cell.
  if (bc.qt_list)
    for (auto& e : *bc.qt_list)
      if (e.domain == d.number) prepare(e.table, e.table.rows, -1, -1, "QT");
  prepare_kind(log_unit, "   QTA Boundaries...", bc.qta, "QTA");
  prepare_kind(log_unit, "   ST Boundaries...", bc.st, "ST");
  log(log_unit, "   SH and SD Boundaries..." + i5(static_cast<int>(bc.sh.size())));
  for (InterpTable& t : bc.sh) {
    // An SD count may be stored negated; a negative count is only the slot's own when its
    // columns hold that many rows. Otherwise it points at another slot's table and the
    // slot's own (unfilled) rows must not be prepared.
    const int own = std::abs(t.rows);
    // For example, an SD slot with a count of -12 and 12 values in both columns is prepared with
    // 12 rows; with empty columns the -12 is passed on unchanged.
    const bool filled = t.rows > 0 || (t.sd && t.x.size() >= static_cast<std::size_t>(own) &&
                                       t.y.size() >= static_cast<std::size_t>(own));
    prepare(t, filled ? own : t.rows, t.i - 2, t.j - 2, "SH");
  }
  prepare_kind(log_unit, "   VG Boundaries...", bc.vg, "VG");
  prepare_kind(log_unit, "   VT Boundaries...", bc.vt, "VT");
  log(log_unit, "   WT Boundaries..." + i5(static_cast<int>(bc.wt.size())));
  for (WindPoint& p : bc.wt) {
    const std::span<const real> ys[3] = {p.speed, p.dir_a, p.dir_b};
    const char* names[3] = {"WT1", "WT2", "WT3"};
    for (int k = 0; k < 3; ++k) {
      InterpTable t{p.t, ys[k], p.slope[k], p.c1[k], p.c2[k], p.rows, p.spline, 0, 0, false};
      prepare(t, p.rows, 0, 0, names[k]);
      // The three columns of a point share one spline flag. A column that comes back without it
      // clears it for the point, the columns after it start without it, and nothing here sets it
      // again.
      if (k == 2 || !t.spline) p.spline = t.spline && p.spline;
    }
  }
}

void weir_material_friction(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  // Goes through all faces in the domain's range before stopping, so one run lists all the factors
  // below 0.001.
  auto check_wrf = [&] {
    bool error = false;
    for (int i = g.i1; i <= g.i2; ++i)
      for (int j = g.j1; j <= g.j2; ++j) {
        const std::size_t k = g.at(i, j);
        if (f.wrf_u[k] < real(0.001)) {
          post_at(d, Where::u_face, i, j, 0, "ERROR 2306 - WrF value must be greater than zero.",
                  "WrF = " + real_text(f.wrf_u[k]));
          error = true;
        }
        if (f.wrf_v[k] < real(0.001)) {
          post_at(d, Where::v_face, i, j, 0, "ERROR 2306 - WrF value must be greater than zero.",
                  "WrF = " + real_text(f.wrf_v[k]));
          error = true;
        }
      }
    if (error) stop_with_errors();
  };
  // The global factor goes in before the squaring and is squared with the face's own: 0.5 with a
  // global factor of 3 gives 1.5, then 2.25.
  auto scale = [&](bool square) {
    for (std::span<real> w : {f.wrf_u, f.wrf_v})
      for (real& x : w) {
        x *= s.global_weir_factor;
        if (square) x *= x;
      }
  };
  const bool weirs = has(f.wrf_u, g) && has(f.wrf_v, g);
  if (s.solver_select == 1 && weirs) {
    log(log_unit, "Initialising weir factors...");
    if (s.supercritical_switching) {
      // With supercritical switching, the values held per face are replaced by the global factor,
      // not multiplied by it.
      for (std::span<real> w : {f.wrf_u, f.wrf_v})
        for (real& x : w)
          x = s.weir_factor_squared ? s.global_weir_factor * s.global_weir_factor : s.global_weir_factor;
    } else if (s.weir_factor_squared) {
      // The check has to see the factors before they are scaled, as squaring would turn a negative
      // one positive and hide it.
      if (s.wet_dry_method_b) check_wrf();
      scale(true);
    }
  } else if ((s.solver_select == 2 || s.solver_select == 3) && s.wrf_layer_read && weirs) {
    check_wrf();
    scale(false);
  }

  bool error = false;
  if (s.manning_from_materials) {
    log(log_unit, "Checking Material and Manning's n values...");
    std::vector<Material> none;  // no materials read: every ID is one not found
    std::vector<Material>& mats = d.materials ? *d.materials : none;
    for (Material& m : mats) {
      // A material without a positive n would leave its squared term from an earlier
      // domain or none at all: it is a fault of the materials file.
      if (m.n > 0) {
        // An n of 0.05 gives 20 squared, which is 400.
        m.mm2 = (real(1) / m.n) * (real(1) / m.n);
      } else {
        post_at(d, Where::none, 0, 0, 0, "ERROR 2856 - Material Manning's n must be greater than zero.",
                "Material ID = " + int_text(m.id));
        error = true;
      }
      if (m.has_depth_table()) {
        m.depth_mm2.resize(m.depth_n.size());
        // Limits the message to one for each material, however many of its depths fail.
        bool reported = false;
        for (std::size_t p = 0; p < m.depth_n.size(); ++p) {
          if (m.depth_n[p] > 0) {
            m.depth_mm2[p] = m.depth_n[p] * m.depth_n[p];
          } else if (!reported) {
            post_at(d, Where::none, 0, 0, 0, "ERROR 2856 - Material Manning's n must be greater than zero.",
                    "Material ID = " + int_text(m.id));
            error = reported = true;
          }
        }
      }
      if (s.solver_select == 1 && s.global_rainfall_present && !s.global_rainfall_losses_on &&
          (m.initial_loss > 0 || m.continuing_loss > 0))
        post_at(
            d, Where::none, 0, 0, 1,
            "WARNING 2245 - Rainfall losses specified in materials file are not applied for Global Rainfall "
            "boundaries.",
            "Material ID = " + int_text(m.id));
    }
    // Initial losses are copied to the cells only if some rainfall takes them; global rainfall
    // counts only with solver 1 and its losses switched on.
    const bool losses = s.rainfall_bc_present || s.rainfall_grid_present ||
                        (s.solver_select == 1 && s.global_rainfall_present && s.global_rainfall_losses_on);
    const std::size_t plane = g.cells();
    const Where where[3] = {Where::centre, Where::u_face, Where::v_face};
    // The material grid is three planes laid end to end: cell centres, U faces and V faces. A grid
    // that does not hold all three is passed over.
    if (f.material.size() >= 3 * plane)
      for (int i = 1; i <= g.nx; ++i)
        for (int j = 1; j <= g.ny; ++j)
          for (std::size_t layer = 0; layer < 3; ++layer) {
            const std::size_t k = g.at(i, j);
            std::int32_t& m = f.material[layer * plane + k];
            // Done before the lookup, so a zero turned into 1 still needs a material with ID 1 in
            // the list.
            if (m == 0 && s.zero_material_to_one) m = 1;
            if (m >= 1 && m <= 32767) {
              auto it = std::find_if(mats.begin(), mats.end(), [&](const Material& x) { return x.id == m; });
              if (it == mats.end()) {
                post_at(d, where[layer], i, j, 0,
                        "ERROR 2012 - Material ID not found in the material .kmf or .csv file(s).",
                        "Material ID = " + int_text(m));
                error = true;
                continue;
              }
              // From here on the grid holds the material's place in the list, counted from 1, and
              // no longer its ID: with IDs 5, 2 and 9 in the list, a 9 becomes 3. Looking the grid
              // up a second time would take places for IDs.
              m = static_cast<std::int32_t>(it - mats.begin()) + 1;
              if (layer == 0) {
                // Only the centre plane sets the cell's resistance and initial loss; the face
                // planes just get their places in the list.
                f.bed_resistance[k] = it->n;
                if (losses && has(f.cell_initial_loss, g)) f.cell_initial_loss[k] = it->initial_loss;
              }
            } else if (has(f.code, g) && f.code[k] == 0) {
              // A cell with code 0 may have an ID out of range and takes the first place in the
              // list without a message. An ID in range that is not in the list is still an error
              // there.
              m = 1;
            } else {
              post_at(d, where[layer], i, j, 0,
                      "ERROR 2010 - Material ID must be greater than 0 or less than 32767.",
                      "Material ID = " + int_text(m));
              error = true;
            }
          }
  } else if (!s.manning_from_materials && s.solver_select == 1 && has(f.friction_f, g)) {
    log(log_unit, "Checking friction (f) values...");
    for (real& x : f.friction_f)
      if (x < real(1e-6)) x = real(0.1);
  }
  // Material faults stop the run here, before the bed resistances that depend on them are checked.
  if (error) stop_with_errors();

  bool bad = false;
  // Covers the whole padded grid and runs whichever way the resistances were given.
  if (has(f.bed_resistance, g))
    for (int i = 1; i <= g.nx; ++i)
      for (int j = 1; j <= g.ny; ++j)
        if (f.bed_resistance[g.at(i, j)] < real(1e-6)) {
          post_at(d, Where::centre, i, j, 0,
                  "ERROR 2013 - Zero or negative bed resistance coefficient found at " + cell_ij(d, i, j));
          bad = true;
        }
  if (bad) stop_with_errors();
}

void form_losses_and_stresses(int log_unit, Init2dDomain& d, const Init2dSettings& s) {
  const SolverGrid& g = d.g;
  Init2dGrids& f = d.grids;
  const real gr = gravity(s), rho = water_density(s), dx = d.cell_size;
  // Spreads a loss coefficient k over the cell length and divides by 2g: k = 1 on 10 m cells with
  // g = 9.81 gives about 0.0051.
  auto loss = [&](real k) { return real(0.5) * (k / dx) / gr; };
  const bool classic = s.solver_select == 1;
  const bool flc = has(f.flc_u, g) && has(f.flc_v, g);

  if (classic) {
    fill(f.face_factor_u, 1);
    fill(f.face_factor_v, 1);
    log(log_unit, "Initialising any kgc FC form loss coefficients...");
    // The face's own loss is added to both values of an entry while the two are still plain
    // coefficients, and the sum is converted once. Entries outside the grid get no addition but
    // are converted too.
    for (FcEntry& e : d.fc) {
      const bool in = g.inside(e.i, e.j) && flc;
      if (in && is_u_family(e.type)) {
        e.loss[0] += f.flc_u[g.at(e.i, e.j)];
        e.loss[1] += f.flc_u[g.at(e.i, e.j)];
      } else if (in && is_v_family(e.type)) {
        e.loss[0] += f.flc_v[g.at(e.i, e.j)];
        e.loss[1] += f.flc_v[g.at(e.i, e.j)];
      }
      e.loss[0] = loss(e.loss[0]);
      e.loss[1] = loss(e.loss[1]);
      // Types 13 and 14 keep the inverse square of this value: 0.5 becomes 4.
      if (e.type == 13 || e.type == 14) e.further = real(1) / (e.further * e.further);
    }
  }

  if (!s.gpu_solver_switch) {
    log(log_unit, "Initialising any layered FC coefficients...");
    for (LayeredFc& e : d.lfc) {
      const bool u = is_u_family(e.type) || e.type == 103, v = is_v_family(e.type) || e.type == 104;
      if ((u || v) && g.inside(e.i, e.j) && flc) {
        const std::size_t k = g.at(e.i, e.j);
        const real ground = u ? f.zu[k] : f.zv[k];
        // Levels are held negated, so the signs are turned back for the comparison and the
        // message. This has to come before the tops are made into heights.
        if (-e.l[0] < -ground)
          post_at(d, u ? Where::u_face : Where::v_face, e.i, e.j, 1,
                  "CHECK 2210 - Top of first FC Layer is below ground level.",
                  "Ground Level = " + real_text(-ground), "Top of First FC Layer = " + real_text(-e.l[0]));
        // Turns each layer top into its height above the ground, at least 0. With ground at 10
        // (held as -10), a top at 12 gives 2 and a top at 9 gives 0.
        for (real& l : e.l) l = std::max(real(0), ground - l);
        // The face's own loss joins the lowest layer only.
        e.f[0] += u ? f.flc_u[k] : f.flc_v[k];
      }
      if (classic) {
        e.f[0] = loss(e.f[0]);
        e.f[1] = loss(e.f[1]);
        // For types 33 and 34 the third value is not converted as a loss and stays as it was
        // given.
        if (e.type != 33 && e.type != 34) e.f[2] = loss(e.f[2]);
      }
      // Turns a blocked percentage into the open fraction: 25 gives 0.75. A fully blocked layer
      // keeps 0.001, so the fraction never reaches zero.
      for (real& b : e.b) b = std::max(real(1) - b / real(100), real(0.001));
      // Thickness of the second and third layers from the heights of the tops: 2, 3 and 5 give 1
      // and 2. A top below the one before gives 0.
      e.t[0] = std::max(real(0), e.l[1] - e.l[0]);
      e.t[1] = std::max(real(0), e.l[2] - e.l[1]);
    }
  }

  // Whether any form loss is present looks at both face grids on every path: a loss only
  // on V faces is still a loss.
  auto largest = [](std::span<const real> a) {
    real m = 0;
    for (real x : a) m = std::max(m, std::fabs(x));
    return m;
  };
  if (!classic || s.gpu_solver_switch) {
    d.form_loss_present = flc && (largest(f.flc_u) > real(1e-6) || largest(f.flc_v) > real(1e-6));
  } else {
    // Has to follow the two loops above, which add the unconverted face losses to their entries;
    // converted earlier, those losses would be scaled twice.
    log(log_unit, "Initialising form loss coefficients...");
    // A face without a loss keeps its zero unwritten (a model without form losses backs no
    // page of them).
    if (flc)
      for (std::span<real> a : {f.flc_u, f.flc_v})
        for (real& x : a) core::set_changed(x, loss(x));
    // On this path the flag is set even if no face has a loss; the other path sets it only above
    // 1e-6.
    d.form_loss_present = true;
  }
  // The stress and viscosity grids below are prepared for solver 1 only.
  if (!classic) return;

  const bool stress =
      has(f.wave_v, g) && has(f.wave_u, g) && has(f.wind_stress_v, g) && has(f.wind_stress_u, g);
  // Dividing by the density and the cell size in place makes the wave grids ready to be added to
  // the wind stresses at the end. With wave stress off they are cleared, so that sum adds nothing.
  if (s.wave_stress_on && stress) {
    log(log_unit, "Initialising wave radiation stresses...");
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        f.wave_v[g.at(i, j)] = f.wave_v[g.at(i, j)] / rho / dx;
        f.wave_u[g.at(i, j)] = f.wave_u[g.at(i, j)] / rho / dx;
      }
  } else {
    fill(f.wave_v, 0);
    fill(f.wave_u, 0);
  }
  if ((s.wind_stress_on || s.wave_stress_on) && has(f.wave_copy_v, g) && has(f.wave_copy_u, g) && stress) {
    // The copies are taken after the scaling and hold the wave part alone, since the sum with the
    // wind is written to the wind grids.
    std::copy(f.wave_v.begin(), f.wave_v.begin() + static_cast<std::ptrdiff_t>(g.cells()),
              f.wave_copy_v.begin());
    std::copy(f.wave_u.begin(), f.wave_u.begin() + static_cast<std::ptrdiff_t>(g.cells()),
              f.wave_copy_u.begin());
  }
  fill(f.stress_work_1, 0);
  fill(f.stress_work_2, 0);

  // Variable wind leaves the grids at zero here, as does a missing speed or direction grid.
  if (!s.wind_stress_on || s.variable_wind || !has(f.wind_speed, g) || !has(f.wind_direction, g)) {
    fill(f.wind_stress_v, 0);
    fill(f.wind_stress_u, 0);
  } else {
    log(log_unit, "Initialising wind stresses...");
    // The drag law wants the speed in m/s, and the air density must be on the water
    // density's scale: in US units both are brought there, so that the kinematic stress
    // comes out in ft^2/s^2.
    const real to_ms = s.us_units ? real(kFeet) : real(1);
    const real air = s.us_units ? real(1.25 * 63.9890435355193 / 1025.0) : real(1.25);
    // Stress along one axis, cosine for V and sine for U. A wind of 10 m/s has a drag of 1.25 *
    // 1.45 / 1000 = 0.0018125, which times 100 gives 0.18125 before the direction is applied.
    auto tau = [&](int i, int j, bool v) {
      const std::size_t k = g.at(i, j);
      const real w = f.wind_speed[k];
      const real drag = air * (real(0.8) + real(0.065) * w * to_ms) / real(1000);
      return drag * w * w * (v ? std::cos(f.wind_direction[k]) : std::sin(f.wind_direction[k]));
    };
    // Starts one cell in, because each face averages two cells: V takes the neighbour at i - 1 and
    // U the one at j - 1.
    for (int i = g.i1 + 1; i <= g.i2; ++i)
      for (int j = g.j1 + 1; j <= g.j2; ++j) {
        f.wind_stress_v[g.at(i, j)] = real(0.5) * (tau(i, j, true) + tau(i - 1, j, true)) / rho;
        f.wind_stress_u[g.at(i, j)] = real(0.5) * (tau(i, j, false) + tau(i, j - 1, false)) / rho;
      }
  }
  if (s.external_stress_on) {
    log(log_unit, "Initialising external stresses...");
    // The two stress inputs that bracket the start, and the stress of the start between them.
    const std::vector<double>& times = gridded_inputs::stress_state().stress_times;
    // Runs before the previous and next times are taken from the domain's stress record, as the
    // interpolation below needs the times that belong to the loaded grids.
    classic_solver::update_tau_grids(s.start_time, true, times, d.stress,
                                     {f.stress_x_previous, f.stress_y_previous, f.stress_x_next, f.stress_y_next},
                                     classic_solver::stress_grid_loader(log_unit));
    const real t = static_cast<real>(s.start_time), t1 = static_cast<real>(d.stress.previous_time),
               t2 = static_cast<real>(d.stress.next_time);
    gridded_inputs::grid_linterp(log_unit, t, t1, t2, f.stress_x, f.stress_x_previous, f.stress_x_next);
    gridded_inputs::grid_linterp(log_unit, t, t1, t2, f.stress_y, f.stress_y_previous, f.stress_y_next);
  }
  // Only the grids of the chosen viscosity method are filled; legacy defaults start the two of
  // Method B at 0 instead of 1.
  if (!s.viscosity_method_b) {
    fill(f.visc_a, 1);
  } else {
    fill(f.visc_b1, s.legacy_defaults ? 0 : 1);
    fill(f.visc_b2, s.legacy_defaults ? 0 : 1);
  }
  // The wave stresses join the wind's; where neither gives any the stress grids stay unwritten.
  if (stress)
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        // Comes last, since clearing or computing the wind stresses would overwrite the wave part.
        // With wind off, the wind grids end up holding the wave stress alone.
        const std::size_t k = g.at(i, j);
        core::set_changed(f.wind_stress_v[k], f.wind_stress_v[k] + f.wave_v[k]);
        core::set_changed(f.wind_stress_u[k], f.wind_stress_u[k] + f.wave_u[k]);
      }
}

}  // namespace kivran::boundaries_2d
