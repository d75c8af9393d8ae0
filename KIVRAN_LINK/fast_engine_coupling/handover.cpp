/*
 * Hands a prepared model to the GPU library: options, hardware, initial state, then the cell
 * layers and parameter tables. send_grid_and_layers drives the sequence, and the helpers each
 * convert one group of data into the library's types, units, signs and index base before calling
 * through the exchange table. The option arrays are built first and completed with the hazard and
 * viscosity choices before they are sent. Errors end the run: a nonzero return code goes through
 * check_return to refuse, which does not come back, so later steps can rely on the earlier ones
 * having succeeded.
 */
#include "fast_engine_coupling/handover.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "gis/gis_exits.h"
#include "map_output/map_output_labels.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;
using I = std::int32_t;

namespace {

std::string itxt(int v) { return std::string(core::trim(core::int_to_text(v))); }
// Takes 1-based indices: with ni = 10, cell (3, 2) is element 1 * 10 + 2 = 12. The factors are
// widened before the multiplication, so a large grid does not overflow int.
std::size_t at(const gsc::VelixDomain& d, int i, int j) {
  return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(d.ni) + static_cast<std::size_t>(i - 1);
}
std::size_t cells(const gsc::VelixDomain& d) { return static_cast<std::size_t>(d.ni) * static_cast<std::size_t>(d.nj); }

// The message is posted before the exit so that it is not lost. Since the function is declared
// noreturn, gisExits must never return here; callers have no fallback after the call.
[[noreturn]] void refuse(const std::string& line, const std::string& detail = {}) {
  core::post_message(1, line, detail);
  gis::gisExits();
}

// Looks the table up at each call, so a table put in place between two calls takes effect at once.
GpuExchange& lib() { return gpu_exchange(); }

// The number of requested ids is the device count, and it is checked against the devices found
// only when the GPU is chosen. No device at all ends the run; too few only lowers the count.
void send_hardware(const gsc::VelixSettings& s) {
  I hardware = 1;
  std::vector<I> ids(s.gpu_devices.begin(), s.gpu_devices.end());
  I count = static_cast<I>(ids.size());
  if (s.hardware_gpu) {
    hardware = 2;
    I n = 0;
    lib().check_gpus(&n);
    both_lines("Found " + itxt(n) + " usable GPU devices.", true);
    if (n < 1) refuse("ERROR 2785 - No GPU devices found, enabled or compatible.");
    // Only the count shrinks, the id list keeps its length: with ids 0, 1, 2 requested and two
    // devices found, count becomes 2 and the first two ids are the ones it covers.
    if (n < count) {
      core::post_message(1, "WARNING 2784 - Reducing requested number of GPU devices (" + itxt(count) +
                                ") down to available number of devices (" + itxt(n) + ").");
      count = n;
    }
  }
  // An empty vector's data() may be null, so one entry gives the library a real address. It is
  // added after count was taken, so count stays 0.
  if (ids.empty()) ids.push_back(0);
  I err = 0;
  lib().set_hardware(&hardware, &count, ids.data(), &err);
  check_return(err, hardware == 2 ? "ERROR 2440 - GPU Graphics card is incompatible with solver or error in "
                                    "initialisation occurred."
                                  : "ERROR 2440 - Failed to initialise 2D solver on CPU .");
  both_lines(hardware == 2 ? "GPU memory initialised and graphics card is compatible with GPU solver."
                           : "CPU memory initialised.");
}

// The quantity the library samples for an engine plot-output type. It records a cell's
// depth under its code 10 alone and nothing under the engine's gauge-level, depth and
// reporting-location codes, so those points ask for the depth: the levels are made from
// it at the end of the run, the depth is the point's value as it stands.
I library_po_code(I type) { return type == 11 || type == 16 || type == 18 ? 10 : type; }

// The length of po_i stands for all three lists, so po_j and po_kind must be just as long. With no
// points the library is not called.
void send_plot_output(const gsc::VelixDomain& d) {
  const int p = static_cast<int>(d.po_i.size());
  if (p <= 0) {
    both_lines("No plot output locations to send.", true);
    return;
  }
  both_lines("Sending any plot output locations...", true);
  // The library counts cells from 0; the engine's lists stay as they are.
  std::vector<I> is(d.po_i.begin(), d.po_i.end()), js(d.po_j.begin(), d.po_j.end());
  // Sized beforehand because transform writes through the iterator and does not grow the vector.
  // Kinds 11, 16 and 18 arrive as 10, the others unchanged.
  std::vector<I> kinds(d.po_kind.size());
  std::transform(d.po_kind.begin(), d.po_kind.end(), kinds.begin(), library_po_code);
  // The engine's cell (5, 3) is sent as column 4, row 2.
  for (I& i : is) --i;
  for (I& j : js) --j;
  I n = p, err = 0;
  lib().add_plot_output(&n, is.data(), js.data(), kinds.data(), &err);
  check_return(err, "ERROR 2440 - Problem with sending any plot output data.");
  both_lines("Finished sending any plot output locations");
}

// Works in two passes: curve lengths are checked for the whole list before the first material is
// sent, so a bad curve stops the run with nothing handed over. The table goes before the layer of
// ids that refers to it.
void send_materials(const gsc::VelixDomain& d) {
  both_lines("Transferring material parameters...", true);
  if (d.materials.empty()) refuse("ERROR 2322 - No materials found.");
  // The exit waits until the loop is done, so that one run reports every material whose curve is
  // too long.
  bool failed = false;
  for (const gsc::VelixMaterial& mt : d.materials)
    if (mt.has_curve() && mt.curve_depths.size() > 8) {
      core::post_message(1, "ERROR 2322 - Limit of " + itxt(8) +
                                " entries for Manning n vs depth curve exceeded for Material " + itxt(mt.id));
      failed = true;
    }
  if (failed) gis::gisExits();
  // Every material in list order, so that the library's type numbers are the cells' material
  // numbers; one without a positive ID holds its place with the plain values it has.
  for (const gsc::VelixMaterial& mt : d.materials) {
    // Fresh zeroed arrays for each material, so a short curve ends in zeros and not in values of
    // the material before it.
    std::array<real, 8> depths{}, ns{};
    real n = static_cast<real>(mt.n);
    if (mt.has_curve()) {
      // A material with a curve sends -1 in place of a single n; the values travel in the two
      // tables.
      n = real(-1);
      for (std::size_t k = 0; k < mt.curve_depths.size() && k < 8; ++k) {
        depths[k] = static_cast<real>(mt.curve_depths[k]);
        // The curve holds reciprocals of n, so 25 is sent as 0.04. A zero stays zero instead of
        // being divided by.
        ns[k] = mt.curve_values[k] != 0.0 ? static_cast<real>(1.0 / mt.curve_values[k]) : real(0);
      }
    }
    real fi = static_cast<real>(mt.fraction_impervious), ks = static_cast<real>(mt.ks),
         kappa = static_cast<real>(mt.kappa);
    I err = 0;
    lib().add_material_type(&fi, &n, &ks, &kappa, depths.data(), ns.data(), &err);
    check_return(err, "ERROR 2323 - Problem with sending Material Parameters for Material ID " + itxt(mt.id) + ".");
    both_lines("...Finished transferring Material Parameters.");
  }
  both_lines("Transferring Material IDs...", true);
  std::vector<I> ids(d.material_cell.begin(), d.material_cell.end());
  I err = 0;
  lib().set_material_id_layer(ids.data(), &err);
  check_return(err, "ERROR 2323 - Problem with sending Material IDs.");
  both_lines("...Finished transferring Material IDs.");
}

// Capacity goes first, then the soil types in table order, then the ids of the cells. A domain
// without soils sends nothing, which agrees with option 12 built from the same flag.
void send_soils(const gsc::VelixDomain& d) {
  if (!d.soils) {
    both_lines("No soils information to be transfered.", true);
    return;
  }
  both_lines("Transferring Soil Parameters...", true);
  std::vector<real> capacity(d.soil_capacity.begin(), d.soil_capacity.end());
  I err = 0;
  lib().set_soil_capacity(capacity.data(), &err);
  check_return(err, "ERROR 2323 - Problem with sending Soil Capacity values.");
  std::array<real, 8> p{};
  for (const gsc::VelixSoil& so : d.soil_table) {
    I type = 0;
    // The engine's method numbers are not the library's type numbers: 0 and 1 carry over, but
    // method 3 becomes type 2 and method 2 becomes type 3.
    switch (so.method) {
      case 0: type = 0; break;
      case 1:
        type = 1;
        p[0] = static_cast<real>(so.initial_loss), p[1] = static_cast<real>(so.continuing_loss);
        break;
      case 3:
        type = 2;
        p[0] = static_cast<real>(so.initial_loss);
        // Per-hour values become per-second ones, so 36 is sent as 0.01. The initial loss above is
        // an amount, not a rate, and is not divided.
        p[1] = static_cast<real>(so.horton_initial / 3600.0), p[2] = static_cast<real>(so.horton_final / 3600.0);
        p[3] = static_cast<real>(so.horton_decay / 3600.0);
        break;
      case 2:
        type = 3;
        // The first entry is zeroed explicitly because p is shared by the whole loop and could
        // still hold the initial loss of an earlier soil.
        p[0] = 0, p[1] = static_cast<real>(so.conductivity), p[2] = static_cast<real>(so.suction);
        p[3] = static_cast<real>(so.moisture_deficit), p[4] = static_cast<real>(so.max_ponding);
        break;
      default:
        // refuse does not return, so an unknown method cannot reach the library as type 0.
        refuse("ERROR 2324 - Soil infiltration method not supported.", "Infiltration Method ID = " + itxt(so.method));
    }
    lib().add_soil_type(&type, p.data(), &err);
    check_return(err, "ERROR 2323 - Problem with sending Soil Parameters for Soil ID " + itxt(so.id) + ".");
    both_lines("...Finished transferring Soil Parameters.");
  }
  both_lines("Transferring Soil IDs...", true);
  std::vector<I> ids(d.soil_id.begin(), d.soil_id.end());
  lib().set_soil_id_layer(ids.data(), &err);
  check_return(err, "ERROR 2323 - Problem with sending Soil IDs.");
  both_lines("...Finished transferring Soil IDs.");
}

// One factor layer, where the domain has it: `what` names it in the progress lines and the
// error, and `send` passes it to the library.
template <class Send>
void send_factor_layer(bool present, const std::string& what, Send send) {
  // Without the layer, send is never called, so its lambda may assume that the domain's arrays are
  // filled.
  if (!present) {
    both_lines("No " + what + " to transfer...", true);
    return;
  }
  both_lines("Transferring " + what + "...", true);
  // The lambda writes its return code here through the pointer, and the check follows once for all
  // the layers.
  I err = 0;
  send(&err);
  check_return(err, "ERROR 2323 - Problem with sending " + what + ".");
  both_lines("...Finished transferring " + what + ".");
}

// Each lambda copies its layer into a local vector, since the domain is const and the library
// takes non-const pointers. The copies end with the lambda, so the pointers are good only during
// the call.
void send_factor_layers(const gsc::VelixDomain& d) {
  send_factor_layer(d.srf_present, "Storage Reduction Factors (SRF)", [&](I* err) {
    std::vector<real> f(d.srf.begin(), d.srf.end());
    lib().set_storage_reduction_factor(f.data(), err);
  });
  send_factor_layer(d.cwf_present, "Cell Width Factors (CWF)", [&](I* err) {
    std::vector<real> u(d.cwf_u.begin(), d.cwf_u.end()), v(d.cwf_v.begin(), d.cwf_v.end());
    lib().set_flow_constriction_factors(u.data(), v.data(), err);
  });
  send_factor_layer(d.flc_present, "Form Loss Coefficients (FLC)", [&](I* err) {
    std::vector<real> f(d.flc_u.begin(), d.flc_u.end());
    lib().set_form_loss_coeff(f.data(), err);
  });
}

// The cells' variable Z shapes (the library takes those of element kind 2). A shape's four
// reals are its trigger (a start time in seconds for a timed shape, else a level), the end
// of its change (a timed shape's start plus its period, else the period), its restore
// interval and period; its two elevations the bed before the change and the change.
void send_variable_z(const gsc::VelixDomain& d) {
  if (d.variable_z.empty()) {
    both_lines("No Variable Z Shapes to transfer...", true);
    return;
  }
  both_lines("Preparing Variable Z Shapes for GPU...", true);
  // Each accepted shape adds 2 kinds, 3 columns, 3 rows, 4 triggers and 2 elevations. The kind
  // test comes before any insertion, so a skipped shape cannot put the arrays out of step.
  std::vector<I> rows, columns, kinds;
  std::vector<real> triggers, elevations;
  for (const gsc::VelixVariableZ& z : d.variable_z) {
    if (z.kind != 2) continue;
    kinds.insert(kinds.end(), {2, z.recovery_duration > 0 && z.ints5[4] == 1 ? 99999 : 1});
    columns.insert(columns.end(), {z.ints5[0], z.ints5[1], z.ints5[2]});
    rows.insert(rows.end(), {z.ints3[0], z.ints3[1], z.ints3[2]});
    const bool timed = z.ints5[1] == 0;
    // A timed shape with trigger 1.5 h and duration 0.5 h sends 5400 and 7200, both as times. A
    // shape triggered at level 12.3 with the same duration sends 12.3 unscaled and 1800, a length
    // of time.
    triggers.insert(triggers.end(), {timed ? z.trigger * real(3600) : z.trigger,
                                     (timed ? z.trigger + z.duration : z.duration) * real(3600),
                                     z.recovery_delay * real(3600), z.recovery_duration * real(3600)});
    elevations.insert(elevations.end(), {z.base, z.change});
  }
  both_lines("... Finished preparing Variable Z Shapes data...", true);
  both_lines("Transferring Variable Z Shapes data...", true);
  // Two kinds per shape, so half the size is the number accepted. It is 0 when the list holds no
  // shape of kind 2, and then the library is not called.
  I n = static_cast<I>(kinds.size() / 2), err = 0;
  if (n > 0) {
    lib().add_var_z(&n, rows.data(), columns.data(), kinds.data(), triggers.data(), elevations.data(), &err);
    check_return(err, "ERROR 2764 - Problem with sending Variable Z Shape data");
  }
  both_lines("... Finished transferring Variable Z Shapes data...", true);
}

// The hazard outputs the library can track: "Z0" (code 0) or "ZUK0" (code 10), one of
// them. Any other is passed over with a warning. Returns the accepted code, -1 for none.
int hazard_check() {
  // Starts at -1 because 0 is itself an accepted code; the caller therefore tests for >= 0, not
  // for nonzero.
  int accepted = -1, n_accepted = 0;
  for (int k = 1; k <= map_output::hazard_slot_count(); ++k) {
    const int code = map_output::hazard_slot_id(k);
    if (code == 0 || code == 10) {
      accepted = code;
      ++n_accepted;
      continue;
    }
    core::post_message(1, "WARNING 2311 - Only Hazard Method \"Z0\" or \"ZUK0\" are compatible with GPU solver.",
                       "Ignored: " + std::string(core::trim(output_formats::hazard_label(code))));
  }
  // Comes after the loop, so warnings about ignored hazard outputs are posted before the run is
  // refused.
  if (n_accepted > 1) refuse("ERROR 2311 - Can not specify both \"Z0\" and \"ZUK0\" outputs for the GPU solver.");
  return accepted;
}

}  // namespace

// Returns only on 0. Any other code ends the run with the caller's message and the code as its
// detail, such as "Return Code = 3".
void check_return(int err, const std::string& message) {
  if (err == 0) return;
  refuse(message, "Return Code = " + std::string(core::trim(core::int_to_text(err))));
}

// Builds the arrays from the model and flags without calling the library. Each index is a fixed
// position in the library's option list. Entries 19 and 21 are only placeholders here:
// send_grid_and_layers overwrites them before sending.
GpuOptions gpu_options(const gsc::VelixModel& m, const SourceFlags& flags) {
  const gsc::VelixSettings& s = m.settings;
  const gsc::VelixDomain& d = m.domain;
  GpuOptions o;
  auto& ip = o.ints;
  ip[0] = s.verbose > 0 ? 1 : 0;
  ip[1] = s.us_units ? 1 : 0;
  ip[2] = d.ni;
  ip[3] = d.nj;
  ip[4] = s.spatial_scheme;
  ip[5] = s.temporal_scheme;
  ip[6] = s.display_interval;
  ip[7] = 10;
  ip[8] = s.solution_order;
  ip[9] = 1;
  ip[10] = s.control_number_factor > 0.0001 ? 1 : 0;
  ip[11] = s.store_maximums ? 1 : 0;
  ip[12] = d.soils ? 1 : 0;
  ip[13] = s.gridded_rainfall ? 1 : 0;
  ip[14] = flags.hydrograph_index ? 1 : 0;
  ip[15] = flags.hydrograph_weights ? 1 : 0;
  // Must agree with the branch in send_grid_and_layers: 1 announces a Manning's n layer, 0 the
  // materials table with its ids.
  ip[16] = s.materials_file ? 0 : 1;
  // Uses the same presence flags as send_factor_layers, so one present layer is enough to announce
  // the group.
  ip[17] = (d.srf_present || d.cwf_present || d.flc_present) ? 1 : 0;
  ip[18] = 0;
  ip[19] = 0;
  ip[20] = 0;
  ip[21] = 0;  // the GPU viscosity method, set by the hand-over
  ip[22] = s.plot_output_times;
  auto& fp = o.reals;
  fp[0] = static_cast<real>(s.wet_dry_depth);
  fp[1] = static_cast<real>(s.viscosity_1);
  fp[2] = static_cast<real>(s.viscosity_2);
  fp[3] = static_cast<real>(s.cell_size[1]);
  fp[4] = static_cast<real>(s.cell_size[0]);
  // Start times are held in hours and sent in seconds.
  fp[5] = static_cast<real>(s.start_time * 3600.0);
  // Without a control number the timestep is sent as given; with one, a tenth of it. A timestep of
  // 2 is sent as 2 for a factor of 0 and as 0.2 for a factor of 1.
  fp[6] = static_cast<real>(s.control_number_factor < 0.0001 ? s.timestep : s.timestep / 10.0);
  fp[7] = static_cast<real>(s.control_number_factor);
  fp[8] = s.us_units ? static_cast<real>(49.212499995) : real(15.0);
  fp[9] = static_cast<real>(std::max(s.sa_minimum_depth, s.wet_dry_depth));
  // This minimum never falls below the wet/dry depth: settings of 0 and 0.002 send 0.002.
  fp[10] = static_cast<real>(3600.0 * std::max(s.start_time, s.plot_output_start));
  // Plot output cannot begin before the run: with a start at 2 h and a plot start of 0, 7200 is
  // sent.
  fp[11] = static_cast<real>(s.plot_output_interval);
  fp[12] = 0;
  fp[13] = static_cast<real>(s.boundary_viscosity_factor);
  return o;
}

// Runs the whole hand-over in a fixed order: log name, library version, option arrays, hardware,
// initialisation, initial state, then the layers. A new layer belongs after initialise_model,
// which receives the grid size and the switches saying what will follow.
void send_grid_and_layers(gsc::VelixModel& m, const SourceFlags& flags) {
  gsc::VelixSettings& s = m.settings;
  gsc::VelixDomain& d = m.domain;
  both_lines("Sending GPU .klf filename...", true);
  std::string log_name = std::string(core::trim(s.log_base)) + ".gpu.klf";
  // The drive is replaced only in a name that begins with a letter and a colon, so with output
  // drive D, C:run.gpu.klf becomes D:run.gpu.klf and a relative name stays as it is. The cast is
  // needed because isalpha is undefined for negative char values.
  if (s.output_drive != ' ' && log_name.size() >= 2 && log_name[1] == ':' &&
      std::isalpha(static_cast<unsigned char>(log_name[0])))
    log_name[0] = s.output_drive;
  lib().set_log_filename(log_name.c_str(), log_name.size());
  both_lines("Identifying GPU solver...", true);
  I major = 0, minor = 0, patch = 0;
  lib().dll_version(&major, &minor, &patch);
  both_lines("GPU Solver Build: " + itxt(major) + "." + itxt(minor) + "." + itxt(patch));
  both_lines("Sending initialisation data to GPU...", true);
  GpuOptions o = gpu_options(m, flags);
  // Called before the hardware is set up, so that a refused pair of hazard outputs ends the run
  // early.
  const int hazard = hazard_check();
  o.ints[19] = hazard >= 0 ? 1 : 0;
  o.ints[21] = commands::control_settings().extras.gpu_viscosity_approach == 1 ? 1 : 0;
  send_hardware(s);
  I err = 0;
  lib().initialise_model(o.ints.data(), o.reals.data(), &err);
  check_return(err, "ERROR 2440 - Failed to initialise parameters.");
  both_lines("Parameters initialised.");
  both_lines("...Finished sending initialisation data");
  // The initial state: bed elevations, and depths at least the wet/dry depth inside the window.
  both_lines("Sending model elevation data...", true);
  const real wd = static_cast<real>(s.wet_dry_depth);
  // Every depth starts at the wet/dry depth; cells outside the active window keep it, as the loop
  // below covers only the window.
  std::vector<real> z(cells(d)), h(cells(d), wd);
  // zc counts downwards from the datum, so the sign is turned: -25 becomes an elevation of 25.
  for (std::size_t e = 0; e < z.size(); ++e) z[e] = -d.zc[e];
  for (int j = d.j1; j <= d.j2; ++j)
    for (int i = d.i1; i <= d.i2; ++i) {
      const std::size_t e = at(d, i, j);
      // Level plus zc is depth: level 25.3 with zc -25 gives 0.3. The floor lies 0.0001 under the
      // wet/dry depth, so with 0.002 a dry cell is sent as 0.0019 and stays below the threshold.
      h[e] = std::max(d.h[e] + d.zc[e], static_cast<real>(s.wet_dry_depth - 0.0001));
    }
  // Bed and depths are converted copies, but u and v are the domain's own arrays, which is why the
  // model is taken by non-const reference.
  lib().set_zhuv(z.data(), h.data(), d.u.data(), d.v.data(), &err);
  check_return(err, "ERROR 2440 - Problem with sending model elevation data.");
  both_lines("...Finished sending model elevation data");
  send_plot_output(d);
  if (s.materials_file) {
    send_materials(d);
  } else {
    // The engine keeps a face's resistance; the library takes Manning's n per cell.
    both_lines("Transferring Manning n values...", true);
    std::vector<real> n(cells(d), real(0));
    // The resistance is taken as 1 / n squared, so 625 gives n = 0.04. Cells with no positive
    // resistance, or beyond the end of the array, get 0, which avoids a division by zero.
    for (std::size_t e = 0; e < n.size() && e < d.face_resistance_u.size(); ++e)
      n[e] = d.face_resistance_u[e] > 0 ? static_cast<real>(1.0 / std::sqrt(static_cast<double>(d.face_resistance_u[e])))
                                        : real(0);
    lib().set_mannings_n_layer(n.data(), &err);
    check_return(err, "ERROR 2323 - Problem with sending Manning n values.");
    both_lines("...Finished transferring Mannings n values.");
  }
  send_factor_layers(d);
  send_soils(d);
  both_lines("No Time Output Cutoff Depth(s) to transfer...", true);
  both_lines("Layered Flow Constrictions not yet supported...", true);
  send_variable_z(d);
  // Only code 10 has settings to send; for code 0 the switch in option 19 is enough.
  if (hazard == 10) {
    both_lines("Transferring UK hazard settings...", true);
    // The engine's own UK hazard settings, so that the library's maxima and the map output's
    // values at output times come from one formula.
    const output_formats::HazardSettings& hz = output_formats::hazard_settings();
    I formula = hz.uk_formula, land_use = hz.uk_land_use;
    real debris = static_cast<real>(hz.uk_debris_factor);
    lib().set_uk_hazard_formulation(&formula, &land_use, &debris, &err);
    check_return(err, "ERROR 2766 - Problem with sending UK hazard settings to GPU");
    both_lines("... Finished transferring UK hazard settings...", true);
  }
}

}  // namespace kivran::fast_engine_coupling
