# The morphology module's bed step: one call on a wet 1000 by 1000 domain.
kivran_add_executable(bench_morphology SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_morphology.cpp
                      DEPS morphology benchmark::benchmark)
