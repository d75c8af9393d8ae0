# Map grids: interpolation factors of a triangulated mesh on a fine regular grid and the
# output-time fill.
kivran_add_executable(bench_grid_factors SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_grid_factors.cpp
                      DEPS klink_gridded_inputs benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_grid_factors_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
