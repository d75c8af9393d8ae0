# Reads GCC's lowered form of each of the UNITS (the stage sources' names joined by |,
# -fdump-tree-omplower, in DUMP_DIR) and
# fails when a vector loop there keeps per-lane copies of a variable: a reduction,
# private or lastprivate clause, or a local the loop assigns after declaring it or
# whose address it takes (a lambda called in the loop). Such copies are sized for the
# baseline build, and the AVX-512 build of the passes wrote past them.
#
# Then reads the vectoriser's report of the same compile (-fdump-tree-vect-optimized-
# missed, in DUMP_DIR) and fails when a vector loop of SOURCES (paths joined by |) was left scalar
# in every build of it: the report names a loop by the line and column of its for
# statement or of its first statement, so the places on the two lines after each
# #pragma omp simd are looked up, and one that the report calls not vectorised and
# never vectorised fails. A loop the report does not name (not built in this file) is
# passed over.
if(NOT UNITS)
  set(UNITS velix_stages)
endif()
string(REPLACE "|" ";" units "${UNITS}")
# The files of every unit that end in suffix (what: the kind, for the message).
function(unit_files suffix what out)
  set(found "")
  foreach(unit IN LISTS units)
    file(GLOB_RECURSE files "${DUMP_DIR}/*${unit}.cpp*${suffix}")
    if(NOT files)
      message(FATAL_ERROR "no ${what} of ${unit}.cpp under ${DUMP_DIR}")
    endif()
    list(APPEND found ${files})
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
unit_files(omplower "lowered form" dumps)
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

if(NOT SOURCES)
  return()  # a sanitized build: its loops need not vectorise
endif()
unit_files(.vect "vectoriser report" reports)
string(REPLACE "|" ";" sources "${SOURCES}")
foreach(report IN LISTS reports)
  # Only the notes that settle a loop: vectorised, or not at all in one build.
  file(STRINGS "${report}" notes REGEX ": (optimized: loop vectorized|missed: couldn't vectorize loop)")
  set(scalar "")
  set(checked 0)
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    # One list element per line: the semicolons and brackets of the code would split
    # or join elements, so they go first.
    file(READ "${source}" content)
    string(REGEX REPLACE "[];[]" " " content "${content}")
    string(REPLACE "\n" ";" text "${content}")
    set(line 0)
    set(pragmas "")
    foreach(row IN LISTS text)
      math(EXPR line "${line} + 1")
      if(row MATCHES "^[ \t]*#pragma omp simd")
        list(APPEND pragmas ${line})
      endif()
    endforeach()
    foreach(p IN LISTS pragmas)
      math(EXPR l1 "${p} + 1")
      math(EXPR l2 "${p} + 2")
      # Loops by the place the report gives them (line and column): one the compiler
      # could not vectorise in any build of it is scalar.
      set(failed "")
      set(vectorised "")
      foreach(note IN LISTS notes)
        if(note MATCHES "(^|/)${name}:((${l1}|${l2}):[0-9]+): (.*)")
          set(place "${CMAKE_MATCH_2}")
          if(CMAKE_MATCH_4 MATCHES "loop vectorized")
            list(APPEND vectorised "${place}")
          else()
            list(APPEND failed "${place}")
          endif()
        endif()
      endforeach()
      if(failed OR vectorised)
        math(EXPR checked "${checked} + 1")
      endif()
      foreach(place IN LISTS failed)
        list(FIND vectorised "${place}" at)
        if(at EQUAL -1)
          list(APPEND scalar "${name}:${place}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(checked EQUAL 0)
    message(FATAL_ERROR "${report} names none of the vector loops: the check reads nothing")
  endif()
  if(scalar)
    list(REMOVE_DUPLICATES scalar)
    list(JOIN scalar "\n  " lines)
    message(FATAL_ERROR "vector loops left scalar in every build (${report}):\n  ${lines}")
  endif()
  message(STATUS "${report}: ${checked} vector loops, all vectorised")
endforeach()
