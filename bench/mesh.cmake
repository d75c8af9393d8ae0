# Output mesh: numbering, elements and triangle stores of a large domain.
kivran_add_executable(bench_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mesh.cpp
                      DEPS klink_packaging benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_mesh_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
