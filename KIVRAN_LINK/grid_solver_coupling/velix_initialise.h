#pragma once
// VELIX_INITIALISE: the model of the one 2D domain handed to the grid solver library in
// its fixed order, and the end of a test run after the library's pre-run.

#include <cstddef>
#include <cstdint>

#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::grid_solver_coupling {

// Entry points of the subsystems above this one, installed at start-up. The hand-over
// steps of the 1D links, the sub-grid tables and the tracer start end the run with a
// numbered message while a model needs them and they are missing.
struct CouplingServices {
  // Gathers the working domain's model from the workspace (the domain made current first).
  void (*gather_model)(int domain, real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c,
                       VelixModel& model) = nullptr;
  // After the hand-over: element 15 of the real workspace, the summaries' values.
  void (*store_results)(const VelixModel& model, real* a) = nullptr;
  void (*write_run_times)(int unit) = nullptr;
  void (*end_test_run_message)() = nullptr;
  void (*sgs_check_face_min_elevation)(int log_unit) = nullptr;
  void (*send_sgs_data)(VelixModel& model) = nullptr;
  void (*send_sgs_mannings_n)(VelixModel& model) = nullptr;
  void (*init_virtual_pipes)(VelixModel& model) = nullptr;  // nullptr: the model has none
  void (*send_sx)(VelixModel& model) = nullptr;
  void (*send_hx)(VelixModel& model) = nullptr;
  void (*send_tracer_start)(VelixModel& model) = nullptr;
  void (*send_spatial_wrf)(VelixModel& model) = nullptr;
  void (*send_zadj)(VelixModel& model) = nullptr;
};
CouplingServices& coupling_services();

// The device count of the grid and quadtree solvers' hardware set-up, which the
// interpreter's end stage hands over.
std::int32_t& velix_device_count();
void set_velix_device_count(std::int32_t count);

// The hand-over of `model` (already gathered); ends the process in a test run.
void velix_initialise_model(VelixModel& model);
// The export's body: gathers the working domain's model, then hands it over.
void velix_initialise(real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c);

}  // namespace kivran::grid_solver_coupling
