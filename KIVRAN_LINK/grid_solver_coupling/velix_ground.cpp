// The ground handed to the grid solver library: the materials (or each face's Manning's n)
// with the material ids, the storage reduction, cell width and form loss factors, and the
// soils with each cell's soil and its capacity.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

// Module data: none (every step works on the model it is handed).

namespace kivran::grid_solver_coupling {

using namespace detail;

// Translates one soil into the library's type number and parameter slots. Returns false for a
// method outside 0 to 3, leaving type and p untouched so that the caller can refuse the soil.
// Methods 1 to 3 share slot 5 for the groundwater conductivity; the meaning of the lower slots
// depends on the type.
bool soil_parameters(const VelixSoil& s, int& type, std::array<real, 8>& p) {
  switch (s.method) {
    case 0: type = 0; p[0] = 0; return true;
    case 1:
      type = 1;
      p[0] = static_cast<real>(s.initial_loss);
      p[1] = static_cast<real>(s.continuing_loss);
      p[5] = static_cast<real>(s.groundwater_conductivity);
      return true;
    // The numbering differs from here on: method 2 goes as type 3 and method 3 as type 2, so the
    // method can't be passed straight through as the type.
    case 2:
      type = 3;
      p[0] = 0;
      p[1] = static_cast<real>(s.conductivity);
      p[2] = static_cast<real>(s.suction);
      p[3] = static_cast<real>(s.moisture_deficit);
      p[4] = static_cast<real>(s.max_ponding);
      p[5] = static_cast<real>(s.groundwater_conductivity);
      return true;
    case 3:
      type = 2;
      p[0] = static_cast<real>(s.initial_loss);
      // The three Horton values are divided by 3600, from per hour to per second: 36 goes as 0.01.
      // The rates of the other methods are passed as they are held.
      p[1] = static_cast<real>(s.horton_initial / 3600.0);
      p[2] = static_cast<real>(s.horton_final / 3600.0);
      p[3] = static_cast<real>(s.horton_decay / 3600.0);
      p[5] = static_cast<real>(s.groundwater_conductivity);
      return true;
    default: return false;
  }
}

// Copies the material into local reals because the library call takes addresses. The id appears
// only in the error text and is not passed on, so the library receives materials by order of call
// alone.
void add_grid_solver_material(const VelixMaterial& mat) {
  // A depth-varying n goes as -1 with its table: the depths and the n of each (the table
  // holds 1/n).
  std::array<real, 8> depths{}, ns{};
  real n = static_cast<real>(mat.n);
  if (mat.has_curve()) {
    n = real(-1.0);
    // Stops at eight entries, the size of both arrays, and shorter curves leave zeros behind them.
    // A stored 25 goes as n = 0.04; a stored 0, or a depth with no value, goes as 0 instead of
    // being divided.
    for (std::size_t c = 0; c < mat.curve_depths.size() && c < depths.size(); ++c) {
      depths[c] = static_cast<real>(mat.curve_depths[c]);
      ns[c] = c < mat.curve_values.size() && mat.curve_values[c] != 0.0 ? static_cast<real>(1.0 / mat.curve_values[c])
                                                                         : real(0);
    }
  }
  // A negative initial loss goes as 0; the other values are only narrowed to real.
  real fi = static_cast<real>(mat.fraction_impervious), ks = static_cast<real>(mat.ks),
       kappa = static_cast<real>(mat.kappa), il = static_cast<real>(std::max(mat.initial_loss, 0.0)),
       cl = static_cast<real>(mat.continuing_loss);
  int err = 0;
  solver_exchange().add_material_type(&fi, &n, &ks, &kappa, &il, &cl, depths.data(), ns.data(), &err);
  check_code(err, "ERROR 2323 - Problem with sending Material Parameters for Material ID " + itxt(mat.id) + ".");
}

// Sends resistance first, then the optional factor layers, then the soils. Every library call here
// reports through the one err, which is checked after the call and before the next one overwrites
// it.
void send_ground(VelixModel& m) {
  VelixDomain& d = m.domain;
  const VelixSettings& s = m.settings;
  SolverExchange& x = solver_exchange();
  int err = 0;
  // One layer to the library: its start line, the call, refusal 2323, its end line.
  auto transfer = [&](const std::string& what, auto&& send) {
    both("Transferring " + what + "...");
    // The callable must write its code to the err captured from the enclosing function, since that
    // is what the next line checks.
    send();
    check_code(err, "ERROR 2323 - Problem with sending " + what + ".");
    both("...Finished transferring " + what + ".", false);
  };
  if (s.materials_file) {
    both("Transferring material parameters...");
    if (d.materials.empty()) refuse("ERROR 2322 - No materials found.");
    if (!s.cell_sides_interrogate)
      refuse("ERROR 2320 - VELIX Solver only compatible with \"Bed Resistance Cell Sides == Interrogate\".");
    bool long_curve = false;
    // Goes through the whole table before stopping, so one run names every material whose curve is
    // too long.
    for (const VelixMaterial& mat : d.materials)
      if (mat.has_curve() && mat.curve_depths.size() > 8) {
        core::post_message(1, "ERROR 2322 - Limit of 8 entries for Manning n vs depth curve exceeded for Material " +
                                  itxt(mat.id));
        long_curve = true;
      }
    if (long_curve) gis::gisExits();
    for (const VelixMaterial& mat : d.materials) {
      // Materials with an id of 0 or less are left out and take no place in the order the library
      // receives.
      if (mat.id <= 0) continue;
      add_grid_solver_material(mat);
      both("...Finished transferring Material Parameters.", false);
    }
    transfer("Material IDs", [&] {
      x.set_material_id_layer(d.material_cell.data(), d.material_u.data(), d.material_v.data(), &err);
    });
  } else {
    both("Transferring Manning n values...");
    for (std::size_t e = 0; e < cells(d); ++e) {
      // The faces hold resistance as 1/n squared, so 625 gives n = 0.04. At or below 0.000001 the
      // root isn't taken and 0.99999 is sent. Results go to the work grids, leaving the
      // resistances as they were.
      const real u = d.face_resistance_u[e], v = d.face_resistance_v[e];
      d.face_work_u[e] = u > real(0.000001) ? real(1) / std::sqrt(u) : real(0.99999);
      d.face_work_v[e] = v > real(0.000001) ? real(1) / std::sqrt(v) : real(0.99999);
    }
    x.set_mannings_n_layer(d.face_work_u.data(), d.face_work_v.data(), &err);
    check_code(err, "ERROR 2323 - Problem with sending Manning n values.");
    both("...Finished transferring Mannings n values.", false);
  }
  if (d.srf_present) {
    transfer("Storage Reduction Factors (SRF)", [&] { x.set_storage_reduction_factor(d.srf.data(), &err); });
  } else {
    both("No Storage Reduction Factors (SRF) to transfer...");
  }
  if (d.cwf_present) {
    transfer("Cell Width Factors (CWF)", [&] {
      // The extremes are found only for the console; the factors themselves are sent unchanged.
      const std::span<real> grids[2] = {d.cwf_u, d.cwf_v};
      double lo[2], hi[2];
      std::size_t at_lo[2] = {0, 0}, at_hi[2] = {0, 0};
      for (int g = 0; g < 2; ++g) {
        lo[g] = std::numeric_limits<double>::max();
        hi[g] = -std::numeric_limits<double>::max();
        for (std::size_t e = 0; e < grids[g].size(); ++e) {
          // The strict comparisons keep the first cell when several share an extreme.
          if (grids[g][e] < lo[g]) lo[g] = grids[g][e], at_lo[g] = e;
          if (grids[g][e] > hi[g]) hi[g] = grids[g][e], at_hi[g] = e;
        }
      }
      // Turns a flat index, first direction fastest, into a 1-based pair: with ni = 5, index 7
      // prints as 3 2.
      auto pos = [&](std::size_t e) {
        return " " + itxt(static_cast<std::int64_t>(e % d.ni) + 1) + " " +
               itxt(static_cast<std::int64_t>(e / d.ni) + 1);
      };
      core::console_line(" " + core::format_general(lo[0]) + " " + core::format_general(lo[1]) + " " +
                         core::format_general(hi[0]) + " " + core::format_general(hi[1]));
      // Positions follow the order of the values on the line above: lowest u, lowest v, highest u,
      // highest v.
      core::console_line(pos(at_lo[0]) + pos(at_lo[1]) + pos(at_hi[0]) + pos(at_hi[1]));
      x.set_flow_constriction_factors(d.cwf_u.data(), d.cwf_v.data(), &err);
    });
  } else {
    both("No Cell Width Factors (CWF) to transfer...");
  }
  if (d.flc_present) {
    transfer("Form Loss Coefficients at cell mid-sides (FLC)",
             [&] { x.set_uv_form_loss_coeff(d.flc_u.data(), d.flc_v.data(), &err); });
  } else {
    both("No Form Loss Coefficients (FLC) to transfer...");
  }
  // Returns from the whole function, so a step that doesn't depend on soils must come before this
  // point.
  if (!d.soils) {
    both("No soils information to be transfered.");
    return;
  }
  both("Transferring Soil Parameters...");
  x.set_soil_capacity(d.soil_capacity.data(), &err);
  check_code(err, "ERROR 2323 - Problem with sending Soil Capacity values.");
  std::array<real, 8> p{};
  for (const VelixSoil& soil : d.soil_table) {
    int type = 0;
    if (!soil_parameters(soil, type, p))
      refuse("ERROR 2324 - Soil infiltration method not supported.", "Infiltration Method ID = " + itxt(soil.method));
    // As with materials, no id is passed: soils reach the library in table order.
    x.add_soil_type(&type, p.data(), &err);
    check_code(err, "ERROR 2323 - Problem with sending Soil Parameters for Soil ID " + itxt(soil.id) + ".");
    both("...Finished transferring Soil Parameters.", false);
  }
  transfer("Soil IDs", [&] { x.set_soil_id_layer(d.soil_id.data(), &err); });
}

}  // namespace kivran::grid_solver_coupling
