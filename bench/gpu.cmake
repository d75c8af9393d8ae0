# GPU library on CPU hardware: cell updates per second on a fully wet 1000 x 1000 grid.
if(TARGET gpu_DP OR TARGET gpu_SP)
  kivran_add_executable(bench_gpu
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_gpu.cpp
    DEPS gpu benchmark::benchmark OpenMP::OpenMP_CXX)
endif()
