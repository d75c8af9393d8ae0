# Quadtree mesh: building from masked layers and point lookups by lattice keys; the solver's
# step on a three-level model and on its uniform finest mesh.
if(TARGET ortis_core_DP)
  kivran_add_executable(bench_ortis
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ortis.cpp ${CMAKE_CURRENT_LIST_DIR}/../KIVRAN_ORTIS/exports.cpp
    DEPS ortis_core benchmark::benchmark OpenMP::OpenMP_CXX)
endif()
