#pragma once
// Run settings: Solution scheme, hardware, threads and devices; grid solver, rainfall loss and VG options; module control files.
// The solver selection itself (ControlSettings::solver_select) and the module control files
// (ModuleSettings) sit in control_settings.h; the fast-engine flag is `gpu_solver` here.

#include <array>
#include <cstdint>
#include <string>

#include "commands/settings_base.h"
#include "kivran/real.h"

namespace kivran::commands {

inline constexpr int kMaxGpuDeviceIds = 16;
inline constexpr int kMaxDeviceSplits = 16;

// VELIX 1D SYNC modes.
inline constexpr std::int32_t kSyncEvery2dStep = 1;
inline constexpr std::int32_t kSyncMaximise1dStep = 2;

// Every device takes an equal share of the grid until VELIX DEVICE SPLIT says otherwise.
constexpr std::array<real, kMaxDeviceSplits> equal_device_splits() {
  std::array<real, kMaxDeviceSplits> a{};
  for (real& v : a) v = real(1.0);
  return a;
}

struct SolverSettings {
  // ---- solution scheme, hardware, threads and GPU devices ----
  bool ram_optimisation = true;
  bool virtual_pipe = false;
  bool gpu_solver = false;  // the legacy GPU solver (the fast engine) is selected
  std::int32_t velix_spatial_order = 2;  // 1 first order, 2 second order
  bool hardware_gpu = false;
  // Processors the run time reports (at least 1) and the threads handed to the solver
  // libraries; both start from the build defaults.
  std::int32_t cpu_threads_found = 1;
  std::int32_t cpu_threads = 4;
  std::int32_t spatial_scheme = 3;
  std::int32_t spatial_scheme_2 = 3;
  std::int32_t temporal_scheme = 4;
  std::int32_t temporal_scheme_2 = 4;
  std::int32_t gpu_device_count = 1;
  std::array<std::int32_t, kMaxGpuDeviceIds> gpu_device_ids{};
  std::int32_t gpu_peer_to_peer_access = -1;  // -1 not set, 0 disabled, 1 enabled
  std::int32_t velix_device_split_count = 0;
  std::array<real, kMaxDeviceSplits> velix_device_split = equal_device_splits();
  std::int32_t gpu_smooth_output_iterations = 0;
  bool velix_dp_check = true;  // double-precision builds are refused by the grid solvers
  std::int32_t velix_1d_sync = kSyncMaximise1dStep;
  std::int32_t velix_1d_sync_steps = 10;

  // ---- grid solver, rainfall loss and VG adjustment ----
  std::int32_t velix_boundary_approach = 2;        // 1..3: METHOD A..C (0 at old defaults)
  std::int32_t velix_hq_boundary_approach = 2;     // 1 cell based, 2 total
  std::int32_t velix_mannings_depth_approach = 1;  // 0 METHOD A, 1 METHOD B
  std::int32_t velix_infiltration_drying_approach = 1;  // 0 METHOD A, 1 METHOD B
  bool velix_infiltration_drying_given = false;
  std::array<real, 2> velix_weir_factor{real(-1.0), real(-1.0)};  // -1: not set
  std::int32_t velix_restart_geometry = 0;           // 0 geometry control file, 1 restart file
  std::int32_t velix_dry_face_inertia_approach = 2;  // 1 METHOD A, 2 METHOD B
  bool zero_rainfall_check_warning = false;
  std::int32_t global_rainfall_use_material_loss = -1;  // 1 on, 0 off, -1 not given
  std::int32_t soil_negative_rainfall_approach = 1;     // 1 none, 2 factor
  real soil_negative_rainfall_factor = real(1.0);
  bool vg_z_adjust_zh = false;
  bool vg_z_adjust_max_zc = true;
};

}  // namespace kivran::commands
