# Classic solver: curve look-ups from a remembered segment and the per-step bed friction.
kivran_add_executable(bench_classic_solver SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_classic_solver.cpp
                      DEPS klink_classic_solver benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_classic_solver_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
