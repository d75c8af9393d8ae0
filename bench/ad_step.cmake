# The advection-dispersion module's transport step: one call on a wet 1000 by 1000 domain
# with three constituents.
kivran_add_executable(bench_ad_step SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ad_step.cpp
                      DEPS ad benchmark::benchmark)
