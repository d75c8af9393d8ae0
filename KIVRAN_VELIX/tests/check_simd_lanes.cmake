# Reads GCC's lowered form of velix_stages.cpp (-fdump-tree-omplower, in DUMP_DIR) and
# fails when a vector loop there keeps per-lane copies of a variable: a reduction,
# private or lastprivate clause, or a local the loop assigns after declaring it or
# whose address it takes (a lambda called in the loop). Such copies are sized for the
# baseline build, and the AVX-512 build of the passes wrote past them.
file(GLOB_RECURSE dumps "${DUMP_DIR}/*velix_stages*omplower")
if(NOT dumps)
  message(FATAL_ERROR "no lowered form of velix_stages.cpp under ${DUMP_DIR}")
endif()
foreach(dump IN LISTS dumps)
  file(STRINGS "${dump}" loops REGEX "#pragma omp simd")
  list(LENGTH loops count)
  if(count EQUAL 0)
    message(FATAL_ERROR "${dump} holds no vector loop: the check reads nothing")
  endif()
  set(bad "")
  foreach(loop IN LISTS loops)
    if(loop MATCHES "safelen|_simduid_|private|reduction")
      string(STRIP "${loop}" loop)
      list(APPEND bad "${loop}")
    endif()
  endforeach()
  if(bad)
    list(JOIN bad "\n  " lines)
    message(FATAL_ERROR "vector loops with per-lane copies in ${dump}:\n  ${lines}")
  endif()
  message(STATUS "${dump}: ${count} vector loops, none with per-lane copies")
endforeach()
