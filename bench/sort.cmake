# Ordering of the 1D network's IDs: channel and node lists of tens of thousands.
kivran_add_executable(bench_sort SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sort.cpp
                      DEPS klink_core benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_sort_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
