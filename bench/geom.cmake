# Geometry module: region fill of the grid, point-in-region tests and line traversal.
kivran_add_executable(bench_geom SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_geom.cpp
                      DEPS klink_gis benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_geom_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
