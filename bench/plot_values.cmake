# Plot-output values of one step: flow lines, regions and cell objects of a large domain.
kivran_add_executable(bench_plot_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_plot_values.cpp
                      DEPS klink_classic_run benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_plot_values_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
