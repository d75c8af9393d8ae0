#pragma once
// The identity of this build (texts, real width, cache extension, threads), the run-wide
// defaults that every run starts from, and the unit-dependent constants of the hydraulics.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::control_passes {

struct BuildIdentity {
  std::string build_identifier;  // "2020-10-AC-iDP-w64", compared with MODEL KIVRAN BUILD
  std::string build_text;        // "Build: " + the identifier
  std::string release_text;   // compared with MODEL KIVRAN RELEASE
  std::string platform_text;  // compared with MODEL PLATFORM
  std::string compiler_text;
  std::int32_t real_width = kRealBytes;
  std::string cache_extension;  // ".xf8" / ".xf4"
  std::string nested_file_message;
  std::int32_t thread_count = 1;
  std::int32_t build_number = 0;  // the build text as a number
};
BuildIdentity& build_identity();

// Defaults of run-wide settings owned by other commands.
struct RunDefaults {
  std::int32_t restart_file_version = 2;
  std::int32_t maximum_points = 500000;
  std::int32_t maximum_vertices = 100000;
  std::int32_t maximum_1d_channels = 100000;
  std::int32_t link_2d2d_iterations = 1;
  std::int32_t display_interval = 1;
  real mass_balance_output_interval = real(-1.0);  // not set
  real pit_channel_offset = real(10.0);
  real wll_vertical_offset = real(10.0);
  std::int32_t solver_cpu_threads = 4;  // handed to the grid and quadtree solvers on CPU
};
RunDefaults& run_defaults();

// The constants that follow the run's unit system.
struct UnitConstants {
  bool us_customary = false;  // the run's unit choice (UNITS command)
  real gravity = real(9.81);
  real gravity_copy = real(9.81);  // the classic solver keeps its own copy
  real manning_factor = real(1.0);
  real manning_factor_squared = real(1.0);
  real sweep_coefficient = real(2.906667);
  std::string_view length_unit = "m";  // "m" or "ft"
};
UnitConstants& unit_constants();

// The output-format services that the build defaults reset; start-up installs them.
struct BuildDefaultHooks {
  void (*xmdf_retry_init)() = nullptr;       // the XMDF retry state back to its start
  void (*ts_nc_variable_names)() = nullptr;  // the time-series netCDF names and records
};
BuildDefaultHooks& build_default_hooks();
KIVRAN_SERVICES(build_default_hooks, xmdf_retry_init, ts_nc_variable_names)

// Fills the build identity, reports the thread count and resets the run-wide defaults.
// Either caller flag (two coupling modes) doubles the solver libraries' CPU threads.
void set_build_defaults(bool first_caller, bool second_caller);
// Sets the unit constants, and the defaults that depend on the units, from the US-customary flag.
void set_us_units();

// The OpenMP thread count as the run uses it: at least 1.
std::int32_t usable_thread_count(int reported);

}  // namespace kivran::control_passes
