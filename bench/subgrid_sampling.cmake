# Sub-grid sampling: raster samples per second over a 1000-column domain at 9 and 31 samples
# along each side of a 10 m cell.
kivran_add_executable(bench_subgrid_sampling SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_subgrid_sampling.cpp
                      DEPS klink_subgrid_sampling benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_subgrid_sampling_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
