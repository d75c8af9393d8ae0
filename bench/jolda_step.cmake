# The 1D step: channel-steps per second of its predictor and full step calls on one core.
kivran_add_executable(bench_jolda_step SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jolda_step.cpp
                      DEPS klink_network_hydraulics benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_jolda_step_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
