#pragma once
// The calls that come before a quadtree model is initialised (log and history files, the
// version, the GPU listing, the hardware choice) and the finalise that ends a run.

#include <cstdint>

namespace kivran::ortis {

inline constexpr int kSolverMajor = 1, kSolverMinor = 23, kSolverPatch = 0;

void set_solver_log_filename(const char* name, std::int32_t length);
void set_solver_history_filename(const char* name, std::int32_t length);
void solver_version(std::int32_t* major, std::int32_t* minor, std::int32_t* error);
void check_gpus(std::int32_t* nDevices);
void set_hardware(std::int32_t option, std::int32_t count, const std::int32_t* deviceIds, std::int32_t* error);
void finalise_solver();

}  // namespace kivran::ortis
