# Quadtree mesh queries of the engine: point-to-cell lookups and line traversals on a
# three-level mesh of over a million cells.
kivran_add_executable(bench_qt_queries SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_qt_queries.cpp
                      DEPS klink_quadtree_results benchmark::benchmark)
foreach(prec IN LISTS KIVRAN_PRECISIONS)
  target_include_directories(bench_qt_queries_${prec} PRIVATE ${KIVRAN_ROOT}/KIVRAN_LINK)
endforeach()
