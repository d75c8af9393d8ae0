#pragma once
// The paths a test program is built with: its data folder, the source tree and, for the
// programs that run them, the console program, the example models, the helper programs,
// the stand-in CUDA driver with the GPU library's host-built kernels, and "another run" (a
// library loaded into the console program, tests/support/other_run.cpp).
// They live in one small generated source per test program, so that no other object of the
// program holds a path of one checkout or build folder: a second checkout's build then
// reuses the compiled tests as they are. Every test source sees this header first (the
// build includes it ahead of the source); a program defines only the paths it was given.

namespace kivran::testing::paths {
const char* test_data();
const char* source_root();
const char* program();
const char* examples();
const char* user_routine_set_dir();
const char* scheme_host();
const char* fast_engine_harness();
const char* models_in_turn_host();
const char* cuda_stand_in();
const char* gpu_host_kernels();
const char* other_run();
}  // namespace kivran::testing::paths

#define KIVRAN_TEST_DATA (::kivran::testing::paths::test_data())
#define KIVRAN_SOURCE_ROOT (::kivran::testing::paths::source_root())
#define KIVRAN_PROGRAM (::kivran::testing::paths::program())
#define KIVRAN_EXAMPLES (::kivran::testing::paths::examples())
#define KIVRAN_USER_ROUTINE_SET_DIR (::kivran::testing::paths::user_routine_set_dir())
#define KIVRAN_SCHEME_HOST (::kivran::testing::paths::scheme_host())
#define KIVRAN_FAST_ENGINE_HARNESS (::kivran::testing::paths::fast_engine_harness())
#define KIVRAN_MODELS_IN_TURN_HOST (::kivran::testing::paths::models_in_turn_host())
#define KIVRAN_CUDA_STAND_IN (::kivran::testing::paths::cuda_stand_in())
#define KIVRAN_GPU_HOST_KERNELS (::kivran::testing::paths::gpu_host_kernels())
#define KIVRAN_OTHER_RUN (::kivran::testing::paths::other_run())
