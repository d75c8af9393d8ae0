#pragma once
// The steps of the grid solver hand-over: the boundary check that builds the active layer,
// the model start (files, hardware, options, elevations), the ground, the output settings
// and variable geometry, and the boundaries with their source maps and wind. Each step
// calls the library through solver_exchange(); a refusal or a library error code ends the
// run with its numbered message.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "grid_solver_coupling/options_encoder.h"
#include "grid_solver_coupling/velix_inputs.h"

namespace kivran::grid_solver_coupling {

// Texts and grid positions the hand-over steps share.
namespace detail {
std::string itxt(std::int64_t v);
std::string rtxt(double v);
std::size_t cells(const VelixDomain& d);
// Element (i, j), 1-based, of a padded grid.
std::size_t at(const VelixDomain& d, int i, int j);
// An impossible state of the engine's tables: "Should not be here [what]" on the console,
// then the fatal exit.
[[noreturn]] void should_not_be_here(const std::string& what);
}  // namespace detail

// Console and run log; `blank` puts one leading blank before the text.
void both(const std::string& text, bool blank = true);
// A refusal: the message (and its detail lines), then the fatal exit.
[[noreturn]] void refuse(const std::string& line1, const std::string& line2 = {},
                         const std::string& line3 = {});
// A library call's error code: 0 goes on; any other ends the run with `message`, the line
// "VELIX\tERROR Code (see velix.klf) = " and the code, and `extra` as a further line.
void check_code(int err, const std::string& message, const std::string& extra = {});

// The hydrograph indexing and weighting flags of the boundary check.
struct BcFlags {
  bool indexing = false, weighting = false;
};
// Fills `active` (ni * nj) and returns the flags.
BcFlags velix_check_bc(VelixModel& m, std::vector<std::int32_t>& active);

// The options handed to velixInitialiseModel (before the development parameters); the
// settings' step limits take their defaults, and the tracer's mass output goes with SGS on.
GridSolverOptions velix_options(VelixModel& m, const BcFlags& flags);
// The library's file names: base + suffix, the output drive put in place of the drive.
std::string library_file_name(const VelixSettings& s, const std::string& suffix);

// The model set-up: files, version, options, hardware, start, elevations, plot output,
// evaluation groups, ground, output settings and variable geometry.
void velix_send_model(VelixModel& m, const BcFlags& flags);
void send_ground(VelixModel& m);
// One material into the library's material table, as the next material number (a
// depth-varying n as -1 with its table); a library error ends the run with message 2323.
// The faces' roughness over their sub-grid samples is reckoned from this table on either
// solver.
void add_grid_solver_material(const VelixMaterial& mat);
void send_output_settings(VelixModel& m);
// The soil parameters handed over for one soil; false for a method the library lacks.
bool soil_parameters(const VelixSoil& s, int& type, std::array<real, 8>& p);
// The variable z shapes packed as the library reads them.
struct PackedVarZ {
  std::vector<int> rows, cols, kinds;
  std::vector<real> values, elevations;
};
PackedVarZ pack_variable_z(const std::vector<VelixVariableZ>& points);

// The boundaries, the active layer, the stream order, the source maps, pits and drains, wind.
void velix_send_bc(VelixModel& m, const BcFlags& flags, std::vector<std::int32_t>& active);

// The evaluation groups: SA triggers, reporting locations, structures and routes, numbered
// as the library numbers them; each group's number goes into the record that owns it.
void velix_send_evaluation_groups(VelixModel& m);

// The tracer graphs that go with the boundaries, with the advection-dispersion module on:
// the n-th HT, HQ and SA entry takes the n-th tracer boundary of its kind; rainfall brings
// none. Times of a row are in seconds only for the call.
class TracerPairing {
 public:
  explicit TracerPairing(VelixModel& m);
  void pre_check();       // a QT tracer boundary ends the run before anything is sent
  void ht();
  void hq(int code);      // the HQ level graph's code
  void sa(int code, int interpolation, int trigger, int direction, real value);
  void rf(int code, int interpolation);
  void report_unused();   // a warning per tracer boundary no entry took
 private:
  int take(int kind, const char* label);
  void send_row(int row, const char* label, bool boundary_graph, int code, int interpolation, int trigger,
                int direction, real value, const std::string& failure);
  VelixModel& m_;
  std::vector<bool> used_;
};

// The virtual pipes: the inlets' curves, one pit entry per (pit, SX cell of its node), and
// the SX cells no pit took, which go to the library as plain SX connections.
void velix_init_virtual_pipes(VelixModel& m);
void velix_send_virtual_pipes(VelixModel& m);
void velix_send_sx(VelixModel& m);
void velix_send_hx(VelixModel& m);

// Sub-grid tables, output depth adjustment, weir factors, tracer start, version text.
void velix_send_sgs_data(VelixModel& m);
void velix_send_sgs_mannings_n(VelixModel& m);
void velix_send_zadj(VelixModel& m);
void velix_send_spatial_wrf(VelixModel& m);
void velix_send_tracer_start(VelixModel& m);
// "VELIX Version: " and the library's major.minor.patch, 40 characters.
std::string velix_version_string();

}  // namespace kivran::grid_solver_coupling
