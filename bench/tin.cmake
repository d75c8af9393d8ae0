# TIN creation over a region: the front triangulation as its inner points grow.
kivran_add_executable(bench_tin SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_tin.cpp
                      DEPS klink_elevation benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_tin_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
