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

#include "grid_solver_coupling/velix_inputs.h"

namespace kivran::grid_solver_coupling {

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

// The option tables handed to velixInitialiseModel (before the development parameters).
void build_int_options(VelixModel& m, const BcFlags& flags, std::array<std::int32_t, 64>& ip);
void build_real_options(VelixModel& m, std::array<double, 64>& fp);
// The library's file names: base + suffix, the output drive put in place of the drive.
std::string library_file_name(const VelixSettings& s, const std::string& suffix);

// The model set-up: files, version, options, hardware, start, elevations, plot output,
// evaluation groups, ground, output settings and variable geometry.
void velix_send_model(VelixModel& m, const BcFlags& flags);
void send_ground(VelixModel& m);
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

}  // namespace kivran::grid_solver_coupling
