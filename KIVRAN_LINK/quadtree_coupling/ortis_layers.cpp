// The quadtree hand-over's layers beside the mesh: soils with each cell's capacity, the
// storage, width, form loss and weir factors, layered flow constrictions and variable Z shapes.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/messages.h"
#include "quadtree_coupling/ortis_handover.h"
#include "quadtree_coupling/ortis_handover_steps.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

// Module data: none (the layers are the mesh tables' and the sub-grid data's).

namespace kivran::quadtree_coupling {

using namespace handover_steps;

// ---- soils and factor layers -------------------------------------------------------------

double soil_capacity(double z, double level, double depth, double fraction) {
  // A level of exactly -99998 or a depth of exactly 99998 still counts as given. With both given,
  // the smaller of the depth and the height above groundwater wins: z 10, level 7, depth 2 and
  // fraction 0.3 give min(2, 3) = 2, so the result is 0.6.
  const bool level_set = level >= -99998, depth_set = depth <= 99998;
  double cap = 99999.0;
  if (!level_set && depth_set) cap = std::max(depth, 0.0);
  // Groundwater at or above the cell's elevation leaves no room: z 5 with level 6 gives 0, not -1.
  if (level_set && !depth_set) cap = std::max(z - level, 0.0);
  if (level_set && depth_set) cap = std::max(std::min(depth, std::max(z - level, 0.0)), 0.0);
  // The 99999 that marks "no limit given" must pass unscaled; times a fraction of 0.3 it would
  // become 29999.7 and look like an ordinary capacity.
  return cap < 99998 ? cap * fraction : cap;
}

// Works in two passes: first each cell's soil ID and groundwater values are turned in place into a
// soil position and a capacity, then the soil types and both cell lists go to the library. Because
// the tables are overwritten, it must run once per loaded mesh: a second run would look up
// positions as if they were IDs and read the cleared level and depth as real zeros.
void ortis_send_soils(int log_unit, const OrtisInputs& in) {
  cs::QtModel& q = qt_model();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  const std::size_t n = nc();
  blank_both(log_unit, "Initialise Soil Properties...");
  // The three soil lists hold the capacity, the groundwater level and the groundwater depth.
  d.soil_id.resize(n, 0);
  // Cells beyond a list's old end get 0, which counts as a given level and a given depth in
  // soil_capacity, so their capacity comes out as 0 and not as unlimited.
  for (std::vector<real>* v : {&d.soil_a, &d.soil_b, &d.soil_c}) v->resize(n, real(0));
  bool errors = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t id = d.soil_id[i];
    // Posts the message at a point of the cell and only notes the failure, so one run reports
    // every bad cell before it ends.
    auto located = [&](const std::string& line) {
      const cs::QtCell& cell = q.cells[i];
      real x[4], y[4];
      cs::qt_level_points(q.level(cell.level), cell.i, cell.j, "C", x, y);
      core::post_message(0, line, "Soil ID = " + itxt(id), {}, static_cast<double>(x[0]), static_cast<double>(y[0]));
      errors = true;
    };
    // A cell that had no entry in the ID list was filled with 0 above and is caught here.
    if (id < 1 || id > 32767) {
      located("ERROR 2314 - Soil ID must be greater than 0 or less than 32767.");
      continue;
    }
    // The search takes the first soil with the ID, so a later duplicate in the list is never
    // assigned to a cell; m reaching the list's size means not found.
    std::size_t m = 0;
    while (m < in.soils.size() && in.soils[m].id != id) ++m;
    if (m == in.soils.size()) {
      located("ERROR 2315 - Soil ID not found in the soils parameter file(s).");
      continue;
    }
    // From here the entry is the soil's position counted from 1, no longer its ID. With soils of
    // IDs 5, 12 and 3, a cell with ID 12 gets 2. The types are added below in the same list order,
    // so the two loops must stay in step.
    d.soil_id[i] = static_cast<std::int32_t>(m) + 1;
    d.soil_a[i] = static_cast<real>(soil_capacity(q.cells[i].zc, static_cast<double>(d.soil_b[i]),
                                                  static_cast<double>(d.soil_c[i]), in.soils[m].moisture_deficit));
    // Clear the level and depth only after the capacity has been worked out from them.
    d.soil_b[i] = d.soil_c[i] = real(0);
  }
  // Nothing has been sent to the library yet, so bad soil IDs end the run before any soil data is
  // transferred.
  if (errors) stop("ERRORS Found - Search .klf file and/or _messages layer.");

  blank_both(log_unit, "Transferring Soil Parameters...");
  std::array<double, 8> p{};
  for (const grid_solver_coupling::VelixSoil& s : in.soils) {
    std::int32_t type = 0;
    // The settings' method numbers are not the library's type numbers: 2 and 3 change places,
    // while 0 and 1 stay the same. The order of the values in p depends on the type.
    switch (s.method) {
      case 0: type = 0; p[0] = 0; break;
      case 1: type = 1; p[0] = s.initial_loss; p[1] = s.continuing_loss; break;
      case 3:
        type = 2;
        p[0] = s.initial_loss;
        // Dividing by 3600 turns a per-hour value into a per-second one: 36 becomes 0.01. The two
        // rates and the decay are all converted.
        p[1] = s.horton_initial / 3600.0;
        p[2] = s.horton_final / 3600.0;
        p[3] = s.horton_decay / 3600.0;
        break;
      case 2:
        type = 3;
        p[0] = 0;
        p[1] = s.conductivity;
        p[2] = s.suction;
        p[3] = s.moisture_deficit;
        p[4] = s.max_ponding;
        break;
      default:
        stop("ERROR 2324 - Soil infiltration method not supported.", "Infiltration Method ID = " + itxt(s.method));
    }
    std::int32_t err = 0;
    call(lib().add_soil_type, "The quadtree library's soil types are")(&type, p.data(), &err);
    if (err != 0)
      stop("ERROR 2440 - Problem with sending Soil Parameters for Soil ID " + itxt(s.id) + ".", code_detail(err));
    both(log_unit, "...Finished transferring Soil Parameters.");
  }
  blank_both(log_unit, "Transferring Soil IDs...");
  // An empty list has no smallest element to dereference, hence the test on n. The values shown
  // are the positions set above, so they lie between 1 and the number of soils.
  if (verbose(in) && n > 0) {
    const auto [lo, hi] = std::minmax_element(d.soil_id.begin(), d.soil_id.end());
    core::console_line("Soil ID values range from " + itxt(*lo) + " to " + itxt(*hi));
  }
  // The start text is empty because the line was already written above, which lets the range line
  // appear between it and the call.
  step(
      log_unit, "", [&](std::int32_t* err) { call(lib().set_soil_id_layer, "The quadtree library's soil layer is")(d.soil_id.data(), err); },
      "ERROR 2440 - Problem with sending Soil IDs.", "...Finished transferring Soil IDs.");
  blank_both(log_unit, "Transferring Soil Capacities...");
  if (verbose(in)) core::console_line("Soil capacity values range from " + range_text(d.soil_a));
  step(
      log_unit, "",
      [&](std::int32_t* err) { call(lib().set_soil_capacity, "The quadtree library's soil capacities are")(d.soil_a.data(), err); },
      "ERROR 2440 - Problem with sending Soil Capacity values.", "...Finished transferring Soil Capacity values.");
}

namespace {

// A factor layer per cell or per face pair: range lines on the console with verbose output,
// then the library step.
void factor_step(int log_unit, const OrtisInputs& in, const std::string& what, const std::string& label,
                 std::vector<real>& a, std::vector<real>* b,
                 const std::function<void(real*, real*, std::int32_t*)>& fn, const std::string& error_number) {
  blank_both(log_unit, "Transferring " + what + "...");
  if (verbose(in)) {
    if (b == nullptr) {
      core::console_line(label + " values range from " + range_text(a));
    } else {
      core::console_line(label + " U side values range from " + range_text(a));
      core::console_line(label + " V side values range from " + range_text(*b));
    }
  }
  // A layer with one value per cell has no second list, so fn gets a null second pointer. The
  // pointers reach into the caller's vectors and are used while step runs, before those vectors go
  // out of scope.
  step(
      log_unit, "", [&](std::int32_t* err) { fn(a.data(), b == nullptr ? nullptr : b->data(), err); },
      "ERROR " + error_number + " - Problem with sending " + what + ".", "...Finished transferring " + what + ".");
}

// Gives exactly n values whatever the source holds: 3 values for n = 5 are followed by two zeros,
// 7 values are cut to the first 5, and an empty source becomes n zeros. The min keeps the copy
// from running past the source's end.
std::vector<real> sized(const std::vector<real>& v, std::size_t n) {
  std::vector<real> out(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(v.size(), n)));
  out.resize(n, real(0));
  return out;
}

// A factor given on both sides of the faces: the mesh's U and V arrays sized to the faces
// and sent by the library's routine `set`.
template <class Setter>
void face_factor_step(int log_unit, const OrtisInputs& in, const std::string& what, const std::string& label,
                      const std::vector<real>& u_side, const std::vector<real>& v_side, Setter set,
                      const char* named, const std::string& error_number) {
  // Sized copies are sent, so the mesh's own arrays keep their length and the library's writable
  // pointers never touch them.
  std::vector<real> u = sized(u_side, nu()), v = sized(v_side, nv());
  // `set` is a pointer to a member of the library's table, resolved when the step runs; a further
  // layer on faces needs only its member, arrays and texts.
  factor_step(
      log_unit, in, what, label, u, &v,
      [set, named](real* a, real* b, std::int32_t* err) { call(lib().*set, named)(a, b, err); },
      error_number);
}

}  // namespace

void ortis_send_srf(int log_unit, const OrtisInputs& in) {
  std::vector<real> f(nc());
  // srf_of counts cells from 1, while the list sent starts at index 0.
  for (std::size_t k = 0; k < f.size(); ++k) f[k] = static_cast<real>(qt_model().srf_of(static_cast<int>(k) + 1));
  factor_step(log_unit, in, "Storage Reduction Factors (SRF)", "SRF", f, nullptr,
              [](real* a, real*, std::int32_t* err) {
                call(lib().set_storage_reduction_factor, "The quadtree library's storage factors are")(a, err);
              },
              "2440");
}

void ortis_send_cwf(int log_unit, const OrtisInputs& in) {
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  face_factor_step(log_unit, in, "Cell Width Factors (CWF)", "CWF", d.cwf_u, d.cwf_v,
                   &quadtree_setup::MeshLibrary::set_flow_constriction_factors,
                   "The quadtree library's width factors are", "2440");
}

void ortis_send_flc(int log_unit, const OrtisInputs& in) {
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  face_factor_step(log_unit, in, "Form Loss Coefficients at cell mid-sides (FLC)", "FLC", d.flc_u, d.flc_v,
                   &quadtree_setup::MeshLibrary::set_uv_form_loss_coeff,
                   "The quadtree library's form losses are", "2440");
}

void ortis_send_wrf(int log_unit, const OrtisInputs& in) {
  const quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  face_factor_step(log_unit, in, "Spatially Varying Weir Factors (WrF)", "WrF", d.wrf_u, d.wrf_v,
                   &quadtree_setup::MeshLibrary::set_spatial_wrf, "The quadtree library's weir factors are",
                   "2323");
}

// ---- constrictions and variable Z --------------------------------------------------------

void ortis_send_lfc(int log_unit) {
  const cs::QtModel& q = qt_model();
  std::vector<std::int32_t> faces = column<std::int32_t>(q.lfc, [](const cs::QtLfcEntry& e) { return e.element; });
  std::vector<std::int32_t> types = column<std::int32_t>(q.lfc, [](const cs::QtLfcEntry& e) { return e.type; });
  std::vector<real> levels, blockages, losses;
  // The three lists run entry by entry with the layers together: layer l of entry k, both from 0,
  // lies at 3k + l, so the second entry's last blockage is at index 5.
  for (const cs::QtLfcEntry& e : q.lfc)
    for (std::size_t l = 0; l < 3; ++l) {
      levels.push_back(static_cast<real>(e.level[l]));
      blockages.push_back(static_cast<real>(e.blockage[l]));
      losses.push_back(static_cast<real>(e.loss[l]));
    }
  // The count is of entries; the level, blockage and loss lists are three times as long.
  std::int32_t n = static_cast<std::int32_t>(faces.size());
  step(
      log_unit, "Sending Layered Flow Constriction Data to Quadtree Solver... ",
      [&](std::int32_t* err) {
        call(lib().add_var_form_loss_coeff, "The quadtree library's layered constrictions are")(
            &n, faces.data(), types.data(), levels.data(), blockages.data(), losses.data(), err);
      },
      "ERROR 2440 - With Quadtree Solver add Layered Flow Constriction.",
      " Finished sending Layered Flow Constriction Data to Quadtree Solver.");
}

void ortis_send_varz(int log_unit) {
  const std::vector<quadtree_results::QtVarZElement>& v = quadtree_results::ortis_varz_store().elements;
  const int n_points = static_cast<int>(v.size());
  // Per shape: its element and trigger cells, its type, repeats and shape, its trigger value
  // and times, its start elevation and change.
  std::vector<std::int32_t> ids, kinds;
  std::vector<double> trigger_data, levels;
  // Each list has its own stride per shape: 3 for ids and kinds, 4 for trigger_data, 2 for levels.
  // The second shape thus starts at indices 3, 3, 4 and 2, and the order within each group is part
  // of what is handed over.
  for (const quadtree_results::QtVarZElement& e : v) {
    ids.insert(ids.end(), {e.element, e.trigger1, e.trigger2});
    kinds.insert(kinds.end(), {e.type, e.repeat, e.shape});
    trigger_data.insert(trigger_data.end(), {e.trigger, e.times[0], e.times[1], e.times[2]});
    levels.insert(levels.end(), {e.initial, e.change});
  }
  // Both arguments carry the same triples, element first and then its two triggers, in separate
  // buffers.
  std::vector<std::int32_t> triggers = ids;
  std::int32_t n = n_points;
  step(
      log_unit, "Sending Variable Z Shape Data to Quadtree Solver... ",
      [&](std::int32_t* err) {
        call(lib().add_var_z, "The quadtree library's variable Z shapes are")(&n, ids.data(), triggers.data(),
                                                                              kinds.data(), trigger_data.data(),
                                                                              levels.data(), err);
      },
      "ERROR 2440 - Sending Variable Z Shape Data to Quadtree Solver. ",
      " Finished sending Variable Z Shape Data to Quadtree Solver.");
}

}  // namespace kivran::quadtree_coupling
