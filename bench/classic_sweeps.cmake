# Classic solver: the METHOD B sweeps over a wet domain on one core.
kivran_add_executable(bench_classic_sweeps SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_classic_sweeps.cpp
                      DEPS klink_classic_solver benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_classic_sweeps_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
