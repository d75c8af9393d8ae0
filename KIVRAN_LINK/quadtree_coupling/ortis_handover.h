#pragma once
// Handing a quadtree model to the quadtree solver library: the library's files and
// hardware, the options, the mesh with its boundaries, materials, links, plot output,
// soils, factor layers, constrictions, variable Z shapes and sub-grid data, then the
// library's pre-run. Every library call goes through quadtree_setup::mesh_library() and
// is one step of the same form: a start line, the call, and on an error code the step's
// numbered message with the code and the end of the run.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "core/service_records.h"
#include "grid_solver_coupling/options_encoder.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/real.h"

namespace kivran::quadtree_coupling {

using kivran::real;

// What the hand-over reads of the run besides the quadtree model's own tables: the settings
// the grid solver reads too, the materials, soils and maxima, and the quadtree's own.
struct OrtisInputs {
  grid_solver_coupling::VelixSettings s;
  std::vector<grid_solver_coupling::VelixMaterial> materials;
  std::vector<grid_solver_coupling::VelixSoil> soils;
  std::vector<int> scalar_maxima, vector_maxima;
  std::vector<int> scalar_maxima_types;  // the map output type each scalar maximum serves
  std::vector<double> time_cutoffs;
  int time_cutoff_kind = -1;  // -1 depth, else 100 plus a hazard type
  int corner_interpolation = 3;  // map output corners: 1 method A, 2 B, 3 C
  int constituents = 0;          // of the advection-dispersion module
  bool material_roughness = true;  // materials give the roughness, else n per cell and face
  bool extra_diagnostics = false;
  bool eddy_output = false;      // the eddy viscosity among the map outputs
  bool stream_layer = false;     // the boundary reader read a stream layer
  int defaults_level = 202011;
  bool virtual_pipes = false;
  bool sgs_face_warning = false;  // every low sub-grid face reported at its place
  // The run's plot-output hooks: the evaluation groups and the virtual pipes are handed over
  // by their own subsystems.
  void (*send_evaluation_groups)(int log_unit) = nullptr;
  void (*send_virtual_pipes)(int log_unit) = nullptr;
  // A hazard type's label, for the time output cut-off that names one.
  std::string (*hazard_label)(std::int32_t type) = nullptr;
  // Domain 1 made the working domain, and the end of a test run.
  void (*make_domain_current)() = nullptr;
  void (*end_test_run)() = nullptr;
};

// The library step pattern: the start line (after an empty line when `blank`), the call, the
// error code tested; a non-zero code ends the run with `error` and the code detail (the
// plot-output step's variant when `po_detail`), else the finishing line when given.
void library_step(int log_unit, const std::string& start, bool blank, std::int32_t err, const std::string& error,
                  const std::string& finish, bool po_detail = false);
// The code detail of a library error code.
std::string code_detail(std::int32_t err, bool po_detail = false);

// The pieces of the hand-over, in its order; each reads cell_selection::qt_model().
void ortis_set_log_files(int log_unit, OrtisInputs& in, std::int32_t& gpu_count);
void ortis_set_hardware(int log_unit, OrtisInputs& in, std::int32_t gpu_count);
// The options of the model's start; an impossible code of the settings ends the run with its
// line on the console and the log.
grid_solver_coupling::QuadtreeSolverOptions ortis_build_options(int log_unit, OrtisInputs& in);
void ortis_send_options(int log_unit, OrtisInputs& in);
void ortis_prepare_boundary_cells(int log_unit, const OrtisInputs& in);
void ortis_send_mesh(int log_unit);
void ortis_send_global_data(int log_unit, const OrtisInputs& in);
void ortis_send_bc(int log_unit, const OrtisInputs& in);
void ortis_send_sx(int log_unit, const OrtisInputs& in);
void ortis_send_hx(int log_unit);
// A QT line's cells take the line's flow as an inflow over their area, not the level of the
// line's node: the library holds only the other HX cells, these positions of the HX table.
bool ortis_qt_line_cell(const cell_selection::QtHxEntry& e);
std::vector<std::size_t> ortis_library_hx();
// Per mesh cell (cell c at c - 1), 1 for a QT line's cell: it stands for the line's HX link
// and takes no rain.
std::vector<std::uint8_t> ortis_qt_line_cells();
void ortis_send_po(int log_unit);
void ortis_send_soils(int log_unit, const OrtisInputs& in);
// A cell's soil capacity from its elevation, groundwater level (below -99998: none) and
// depth (above 99998: none) and the soil's capacity fraction; 99999 without either.
double soil_capacity(double z, double level, double depth, double fraction);
void ortis_send_srf(int log_unit, const OrtisInputs& in);
void ortis_send_cwf(int log_unit, const OrtisInputs& in);
void ortis_send_flc(int log_unit, const OrtisInputs& in);
void ortis_send_wrf(int log_unit, const OrtisInputs& in);
void ortis_send_sgs(int log_unit, const OrtisInputs& in);
void ortis_send_zadj(int log_unit, const OrtisInputs& in);
void ortis_send_lfc(int log_unit);
void ortis_send_varz(int log_unit);
void ortis_prerun(int log_unit);

// The whole hand-over; a test run ends the process after the pre-run.
void ortis_initialise(int log_unit, OrtisInputs& in);

// "Quadtree Version: " and the library's three numbers, 40 characters.
std::string ortis_version_string();

// The coupling's state after the options: the step the run starts with and the flags the
// later stages read.
struct OrtisCouplingState {
  real current_timestep = 0;
  int repeated_steps = 0;
  bool minimum_dt = false, constituents = false;
  bool eddy_output = false, gridded_rainfall = false, cumulative_rainfall = false, material_loss = false;
  void reset() { *this = OrtisCouplingState{}; }
};
OrtisCouplingState& ortis_coupling_state();

}  // namespace kivran::quadtree_coupling
