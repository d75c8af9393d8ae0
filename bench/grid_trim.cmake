# Window trimming: one pass per window over a large domain's cell codes.
kivran_add_executable(bench_grid_trim SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_grid_trim.cpp
                      DEPS klink_time_step benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_grid_trim_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
