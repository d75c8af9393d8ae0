# Method C pre-processing: the fit of every cell's, face's and corner's samples of a 500 by
# 500-cell domain at 31 samples a side, with the run's peak memory.
kivran_add_executable(bench_subgrid_preprocessing SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_subgrid_preprocessing.cpp
                      DEPS klink_subgrid_preprocessing benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_subgrid_preprocessing_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
