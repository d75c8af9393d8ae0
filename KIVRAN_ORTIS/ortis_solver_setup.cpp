#include "ortis_solver_setup.h"

#include <cstdarg>

#include "kivran/module_reset.h"
#include "ortis_solver_log.h"
#include "ortis_state.h"
#include "solver_devices.h"

namespace kivran::ortis {

namespace {
// A run that ends without finalise (a check run stops after the pre-run) still gives its host
// arrays back when the process ends: the tables keep some of them in vectors, whose storage
// goes with the state. Device memory goes with its context, which the process end destroys.
struct HeldState {
  SolverState s;
  HeldState() = default;
  HeldState(const HeldState&) = delete;
  HeldState& operator=(const HeldState&) = delete;
  ~HeldState() {
    if (s.m.context == nullptr) release_state(s.m);
  }
};
}  // namespace

SolverState& solver() {
  static HeldState held;
  return held.s;
}

namespace {

void close_files(SolverState& s) {
  solvers::close_log(s.log);
  if (s.history) std::fclose(s.history);
  s.history = nullptr;
}

// Everything a run holds: files, state arrays and tables, and the driver context and module
// (released too, so that a process running model after model does not gather them).
void release_run(SolverState& s) {
  close_files(s);
  release_model(s.m);
  s = SolverState{};
}

// A test's run must not find the log, the devices or the hardware of the one before.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  release_run(solver());
});

std::size_t length_of(std::int32_t length) { return length > 0 ? static_cast<std::size_t>(length) : 0; }

}  // namespace

void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  solvers::write_log(solver().log, format, args);
  va_end(args);
}

void set_solver_log_filename(const char* name, std::int32_t length) {
  SolverState& s = solver();
  // An earlier name is forgotten first: a refused name leaves the console only.
  solvers::close_log(s.log);
  s.log.filename.clear();
  solvers::name_log_file(s.log, name, length_of(length), kFileError);
}

void set_solver_history_filename(const char* name, std::int32_t length) {
  SolverState& s = solver();
  solvers::name_history_file(s.log, s.history, name, length_of(length), kFileError);
}

void solver_version(std::int32_t* major, std::int32_t* minor, std::int32_t* error) {
  SolverFrame frame(error);
  *major = kSolverMajor;
  *minor = kSolverMinor;
  log_line("VELIX Quadtree version %i.%i.%i (%s %s) - %s - win64", kSolverMajor, kSolverMinor, kSolverPatch,
           __DATE__, __TIME__, solvers::kPrecisionText);
}

void check_gpus(std::int32_t* nDevices) {
  SolverState& s = solver();
  s.nDevices = 0;
  *nDevices = 0;
  solvers::open_log(s.log);
  s.nDevices = solvers::list_cuda_devices(s.log, kMaxDevices, s.deviceOrdinals.data(), s.deviceHandles.data(),
                                          kDriverError, "ortisSolver");
  *nDevices = s.nDevices;
  solvers::close_log(s.log);
}

void set_hardware(std::int32_t option, std::int32_t count, const std::int32_t* deviceIds, std::int32_t* error) {
  SolverState& s = solver();
  SolverFrame frame(error);
  // Kept even when the call then fails: every copy and launch branches on it.
  s.hardware = option;
  if (count < 1) {
    frame.fail(kDeviceCount, "ERROR %i: CPU Threads must be > 0", kDeviceCount);
    return;
  }
  if (option == kCpu) {
    // On CPU the count is the number of threads the element loops run on.
    s.nThreads = count;
    s.nRequested = 0;
    log_line("Hardware option = CPU, CPU Threads = %i", count);
    return;
  }
  if (count > 1) {
    frame.fail(kDeviceCount, "ERROR %i: KIVRAN Quadtree currently only supports running on one CPU Threads / GPU devices",
               kDeviceCount);
    return;
  }
  s.nRequested = 1;
  s.requestedOrdinal = deviceIds[0];
  if (option != kGpu) {
    frame.fail(kSolverOther, "ERROR %i: unkown hardware option = %i", kSolverOther, option);
    return;
  }
  log_line("Hardware option = GPU");
  if (s.nRequested > s.nDevices) {
    frame.fail(kDeviceCount, "ERROR %i: number devices requested, %i, exceeds nCudaDevices, %i.", kDeviceCount,
               s.nRequested, s.nDevices);
    return;
  }
  for (int d = 0; d < s.nDevices; ++d)
    if (s.deviceOrdinals[static_cast<std::size_t>(d)] == s.requestedOrdinal) {
      s.requestedHandle = s.deviceHandles[static_cast<std::size_t>(d)];
      log_line("Requested device %i found in available device list", s.requestedOrdinal);
      return;
    }
  frame.fail(kDeviceNotListed, "ERROR %i: Requested device %i not found in available device list", kDeviceNotListed,
             s.requestedOrdinal);
}

void finalise_solver() {
  // Releases only what exists, so a second call, or one after a failed set-up, is harmless;
  // the library is then as freshly loaded.
  release_run(solver());
}

}  // namespace kivran::ortis
