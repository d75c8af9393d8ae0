#pragma once
// VELIX_INITIALISE: the model of the one 2D domain handed to the grid solver library in
// its fixed order, and the end of a test run after the library's pre-run.

#include <cstddef>
#include <cstdint>

#include "core/service_records.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

// Entry points of the subsystems above this one, installed at start-up. A model that needs
// the 1D network, the sub-grid tables or the advection-dispersion module ends with a
// numbered message while the entry point is missing.
struct CouplingServices {
  // Gathers the working domain's model from the workspace (the domain made current first).
  void (*gather_model)(int domain, real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c,
                       VelixModel& model) = nullptr;
  // After the hand-over: element 15 of the real workspace (left alone when null), the
  // summaries' values; the grids the hand-over was assembled in and nothing later reads go.
  void (*store_results)(const VelixModel& model, real* a) = nullptr;
  void (*write_run_times)(int unit) = nullptr;
  void (*end_test_run_message)() = nullptr;
  void (*sgs_check_face_min_elevation)(int log_unit) = nullptr;
  // The tables of the subsystems that own them, put into the model when it needs them: the
  // 1D network's pit curves, channels, virtual pipe records and inlet grades with the SX
  // and HX cells of its nodes; the sub-grid tables and cell elevations; the
  // advection-dispersion module's boundaries.
  void (*gather_1d_links)(VelixModel& model) = nullptr;
  void (*gather_sgs_tables)(VelixModel& model) = nullptr;
  void (*gather_ad_boundaries)(VelixModel& model) = nullptr;
  // The advection-dispersion module's start step on the working domain (its stage flags -1
  // and 0), which leaves the start concentrations in model.domain.ad_start.
  void (*kdad_start)(VelixModel& model) = nullptr;
};
CouplingServices& coupling_services();
KIVRAN_SERVICES(coupling_services, gather_model, store_results, write_run_times, end_test_run_message,
                sgs_check_face_min_elevation, gather_1d_links, gather_sgs_tables, gather_ad_boundaries,
                kdad_start)

// The device count of the grid and quadtree solvers' hardware set-up, which the
// interpreter's end stage hands over.
std::int32_t& velix_device_count();
void set_velix_device_count(std::int32_t count);

// The hand-over of `model` (already gathered); ends the process in a test run.
void velix_initialise_model(VelixModel& model);
// The export's body: gathers the working domain's model, then hands it over.
void velix_initialise(real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c);

}  // namespace kivran::grid_solver_coupling
