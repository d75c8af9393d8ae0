# Classic solver: the face and cell flags renewed every half step.
kivran_add_executable(bench_cell_face_flags SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_cell_face_flags.cpp
                      DEPS klink_classic_solver klink_geometry_control benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_cell_face_flags_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
