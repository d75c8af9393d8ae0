# Grid solver throughput: cell updates per second on a fully wet 1000 x 1000 grid.
if(TARGET velix_DP)
  kivran_add_executable(bench_velix
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_velix.cpp
    DEPS velix benchmark::benchmark OpenMP::OpenMP_CXX)
endif()
