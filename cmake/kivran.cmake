# One source, two precisions: every library and program is defined once here
# and built as <name>_DP (KIVRAN_DOUBLE=1) and <name>_SP (KIVRAN_DOUBLE=0).

# Both by default; a build may narrow it (the sanitizer build is double precision only).
set(KIVRAN_PRECISIONS "DP;SP" CACHE STRING "The precisions built: DP, SP or both")
set(KIVRAN_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# The CUDA compiler, for the solver libraries' device-code modules (PTX). Optional: without
# it no device code is built and the libraries still build and pass (a GPU run is then
# refused when its module is not found).
find_program(KIVRAN_NVCC nvcc HINTS ENV CUDA_PATH ENV CUDA_HOME PATHS /usr/local/cuda PATH_SUFFIXES bin)
find_program(KIVRAN_PTXAS ptxas HINTS ENV CUDA_PATH ENV CUDA_HOME PATHS /usr/local/cuda PATH_SUFFIXES bin)
if(KIVRAN_NVCC)
  message(STATUS "Device code: ${KIVRAN_NVCC}")
else()
  message(STATUS "Device code: nvcc not found, no PTX built")
endif()
# clang 14's CUDA mode, which compiles every device module to PTX without a toolkit, so
# that a kernel a GPU compiler refuses fails a test on a machine without nvcc too.
find_program(KIVRAN_CLANG_CUDA clang++-14)

# kivran_clang_ptx_test(name SOURCE module.cu INCLUDES dir... CHECK check_ptx.cmake
#                       [CHECK_ARGS -DNAME=value...]): a test a precision, <name>_clang_ptx_<prec>,
# that compiles the module with clang and runs the module's PTX check on it (not ptxas: the
# device maths stay calls into libdevice, which -nocudalib leaves out); skipped where
# clang 14 is absent.
function(kivran_clang_ptx_test name)
  if(NOT KIVRAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE;CHECK" "INCLUDES;CHECK_ARGS" ${ARGN})
  string(REPLACE ";" "|" includes "${A_INCLUDES}")
  set(clang "")
  if(KIVRAN_CLANG_CUDA)
    set(clang ${KIVRAN_CLANG_CUDA})
  endif()
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    string(COMPARE EQUAL ${prec} DP double)
    set(t ${name}_clang_ptx_${prec})
    add_test(NAME ${t}
             COMMAND ${CMAKE_COMMAND} -DCLANG=${clang}
                     -DPRELUDE=${KIVRAN_ROOT}/platform_layers/cuda/clang_device_prelude.h
                     -DSOURCE=${A_SOURCE} -DINCLUDES=${includes} -DDOUBLE=${double}
                     -DPTX=${CMAKE_CURRENT_BINARY_DIR}/clang_ptx/${name}_n${prec}.ptx -DCHECK=${A_CHECK}
                     ${A_CHECK_ARGS} -P ${KIVRAN_ROOT}/cmake/clang_ptx.cmake)
    set_tests_properties(${t} PROPERTIES LABELS unit SKIP_REGULAR_EXPRESSION "clang-14 not found")
  endforeach()
endfunction()

# Warnings for all our code; solver libraries add -Werror themselves.
set(KIVRAN_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang reports the omp simd loops it does not vectorise; that is advice, not a fault.
  list(APPEND KIVRAN_WARNINGS -Wno-error=pass-failed)
endif()

function(_kivran_resolve_deps out prec)
  set(result)
  get_property(known GLOBAL PROPERTY KIVRAN_DUAL_TARGETS)
  foreach(dep IN LISTS ARGN)
    # Engine folder libraries (klink_*) may be defined after the folder that uses them.
    if(dep IN_LIST known OR dep MATCHES "^klink_")
      list(APPEND result ${dep}_${prec})
    else()
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# kivran_double_of(prec out): the value of KIVRAN_DOUBLE for precision prec (DP 1, SP 0).
function(kivran_double_of prec out)
  if(prec STREQUAL "DP")
    set(${out} 1 PARENT_SCOPE)
  else()
    set(${out} 0 PARENT_SCOPE)
  endif()
endfunction()

function(_kivran_common target prec)
  kivran_double_of(${prec} double)
  target_compile_definitions(${target} PUBLIC KIVRAN_DOUBLE=${double})
  target_include_directories(${target} PUBLIC ${KIVRAN_ROOT}/include)
  target_compile_options(${target} PRIVATE ${KIVRAN_WARNINGS})
endfunction()

# kivran_add_library(name STATIC|SHARED|OBJECT
#                    SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [INCLUDE_DIRS ...]
#                    [OUTPUT_DP name] [OUTPUT_SP name] [OPTIONS ...])
# DEPS naming another kivran library resolve to the same precision.
function(kivran_add_library name type)
  cmake_parse_arguments(A "" "OUTPUT_DP;OUTPUT_SP" "SOURCES;DEPS;PRIVATE_DEPS;INCLUDE_DIRS;OPTIONS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY KIVRAN_DUAL_TARGETS ${name})
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    set(t ${name}_${prec})
    add_library(${t} ${type} ${A_SOURCES})
    _kivran_common(${t} ${prec})
    if(A_INCLUDE_DIRS)
      target_include_directories(${t} PUBLIC ${A_INCLUDE_DIRS})
    endif()
    if(A_OPTIONS)
      target_compile_options(${t} PRIVATE ${A_OPTIONS})
    endif()
    _kivran_resolve_deps(deps ${prec} ${A_DEPS})
    _kivran_resolve_deps(pdeps ${prec} ${A_PRIVATE_DEPS})
    target_link_libraries(${t} PUBLIC ${deps} PRIVATE ${pdeps})
    if(A_OUTPUT_${prec})
      set_target_properties(${t} PROPERTIES OUTPUT_NAME ${A_OUTPUT_${prec}})
    endif()
  endforeach()
  # A static library's module data is reset before each test (one precision suffices: both
  # are built from the same sources).
  if(KIVRAN_BUILD_TESTS AND type STREQUAL "STATIC")
    list(GET KIVRAN_PRECISIONS 0 prec)
    add_test(NAME module_resets_${name}
             COMMAND ${KIVRAN_ROOT}/scripts/check-module-resets.sh $<TARGET_FILE:${name}_${prec}>
                     ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(module_resets_${name} PROPERTIES LABELS unit)
  endif()
endfunction()

# kivran_add_module(name SOURCES ... PRIVATE_DEPS ... INCLUDE_DIRS ... OUTPUT_DP name OUTPUT_SP name)
# A module's shared library per precision, called by the engine from its module runs: it
# resolves every symbol itself (but under the fuzz build, where clang leaves the sanitizer
# and coverage runtimes to the programs) and exports only the names of its exports.txt.
function(kivran_add_module name)
  cmake_parse_arguments(A "" "OUTPUT_DP;OUTPUT_SP" "SOURCES;PRIVATE_DEPS;INCLUDE_DIRS" ${ARGN})
  kivran_add_library(${name} SHARED SOURCES ${A_SOURCES} PRIVATE_DEPS ${A_PRIVATE_DEPS}
                     INCLUDE_DIRS ${A_INCLUDE_DIRS} OUTPUT_DP ${A_OUTPUT_DP} OUTPUT_SP ${A_OUTPUT_SP})
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    if(NOT KIVRAN_BUILD_FUZZ)
      target_link_options(${name}_${prec} PRIVATE -Wl,--no-undefined)
    endif()
    target_link_libraries(klink_module_runs_${prec} PUBLIC ${name}_${prec})
  endforeach()
  kivran_check_exports(${name} ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)
endfunction()

# kivran_add_executable(name SOURCES ... [DEPS ...] [OUTPUT_DP name] [OUTPUT_SP name])
function(kivran_add_executable name)
  cmake_parse_arguments(A "" "OUTPUT_DP;OUTPUT_SP" "SOURCES;DEPS" ${ARGN})
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    set(t ${name}_${prec})
    add_executable(${t} ${A_SOURCES})
    _kivran_common(${t} ${prec})
    _kivran_resolve_deps(deps ${prec} ${A_DEPS})
    target_link_libraries(${t} PRIVATE ${deps})
    if(A_OUTPUT_${prec})
      set_target_properties(${t} PROPERTIES OUTPUT_NAME ${A_OUTPUT_${prec}})
    endif()
  endforeach()
endfunction()

# Every test program links the listener that resets every module before each test, and
# CTest runs its tests in a random order, so a test that leans on what another left behind
# fails. gtest prints the order's seed ("Note: Randomizing tests' orders with a seed of N");
# run `<program> --gtest_shuffle --gtest_random_seed=N` in its work folder to repeat that order.
set(KIVRAN_TEST_LISTENER ${KIVRAN_ROOT}/tests/support/module_reset_listener.cpp)
set(KIVRAN_TEST_ORDER --gtest_shuffle)

# kivran_add_test(name SOURCES ... DEPS ... [LABELS unit|model] [PRECISIONS DP SP] [DATA_DIR dir]
#                  [PATHS name value ...] [SHARDS n])
# One GoogleTest program per folder and precision: test_<name>_DP, test_<name>_SP.
# Tests get KIVRAN_TEST_DATA (the folder's tests/data), KIVRAN_SOURCE_ROOT and each PATHS
# entry (program, examples, user_routine_set_dir, scheme_host; "@PREC@" in a value stands for
# the precision) through tests/support/test_paths.h, and run in a scratch folder of their own;
# with SHARDS n, the program runs as n ctest tests, each with its share of the cases.
function(kivran_add_test name)
  if(NOT KIVRAN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "DATA_DIR;SHARDS" "SOURCES;DEPS;LABELS;PRECISIONS;PATHS" ${ARGN})
  if(NOT A_PRECISIONS)
    set(A_PRECISIONS ${KIVRAN_PRECISIONS})
  endif()
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  if(NOT A_DATA_DIR)
    set(A_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  foreach(prec IN LISTS A_PRECISIONS)
    set(t test_${name}_${prec})
    # The paths go into one generated source, not onto every source's command line, so the
    # compiled tests of one checkout serve another's build from the compiler cache.
    set(paths_source ${CMAKE_CURRENT_BINARY_DIR}/${t}_paths.cpp)
    set(paths_text "namespace kivran::testing::paths {\n")
    set(entries test_data "${A_DATA_DIR}" source_root "${KIVRAN_ROOT}" ${A_PATHS})
    list(LENGTH entries n)
    math(EXPR last "${n} - 1")
    foreach(k RANGE 0 ${last} 2)
      math(EXPR v "${k} + 1")
      list(GET entries ${k} key)
      list(GET entries ${v} value)
      string(REPLACE "@PREC@" "${prec}" value "${value}")
      string(APPEND paths_text "const char* ${key}() { return \"${value}\"; }\n")
    endforeach()
    string(APPEND paths_text "}  // namespace kivran::testing::paths\n")
    file(GENERATE OUTPUT ${paths_source} CONTENT "${paths_text}")
    add_executable(${t} ${A_SOURCES} ${KIVRAN_TEST_LISTENER} ${paths_source})
    _kivran_common(${t} ${prec})
    target_include_directories(${t} PRIVATE ${KIVRAN_ROOT}/tests/support)
    target_compile_options(${t} PRIVATE -include ${KIVRAN_ROOT}/tests/support/test_paths.h)
    _kivran_resolve_deps(deps ${prec} ${A_DEPS})
    target_link_libraries(${t} PRIVATE ${deps} GTest::gtest GTest::gtest_main GTest::gmock)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${t}.work)
    file(MAKE_DIRECTORY ${work})
    if(A_SHARDS)
      # A long program runs as SHARDS tests side by side, each with every SHARDS-th case
      # (each case keeps its own folder under the one work folder).
      math(EXPR last_shard "${A_SHARDS} - 1")
      foreach(k RANGE 0 ${last_shard})
        math(EXPR shown "${k} + 1")
        set(name_k ${t}_${shown}of${A_SHARDS})
        add_test(NAME ${name_k} COMMAND ${t} ${KIVRAN_TEST_ORDER} WORKING_DIRECTORY ${work})
        set_tests_properties(${name_k} PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT
          "KIVRAN_TEST_WORK=${work};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${k}")
      endforeach()
    else()
      add_test(NAME ${t} COMMAND ${t} ${KIVRAN_TEST_ORDER} WORKING_DIRECTORY ${work})
      set_tests_properties(${t} PROPERTIES LABELS "${A_LABELS}" ENVIRONMENT "KIVRAN_TEST_WORK=${work}")
    endif()
  endforeach()
endfunction()

# kivran_check_exports(target list ...): the shared library exports exactly the names in
# the checked-in lists (one name per line; # starts a comment). A linker version script made
# from the lists hides everything else (template instances of the standard library
# included), and a test compares what the library exports with the lists.
function(kivran_check_exports name)
  set(content "{\n")
  set(names)
  foreach(list IN LISTS ARGN)
    file(STRINGS ${list} lines)
    foreach(l IN LISTS lines)
      string(STRIP "${l}" l)
      if(l AND NOT l MATCHES "^#")
        list(APPEND names ${l})
      endif()
    endforeach()
  endforeach()
  if(names)
    string(APPEND content "  global:\n")
    foreach(n IN LISTS names)
      string(APPEND content "    ${n};\n")
    endforeach()
  endif()
  string(APPEND content "  local: *;\n};\n")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
  file(GENERATE OUTPUT ${script} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARGN})
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    target_link_options(${name}_${prec} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${name}_${prec} APPEND PROPERTY LINK_DEPENDS ${script})
  endforeach()
  if(NOT KIVRAN_BUILD_TESTS)
    return()
  endif()
  foreach(prec IN LISTS KIVRAN_PRECISIONS)
    add_test(NAME exports_${name}_${prec}
             COMMAND ${KIVRAN_ROOT}/scripts/check-exports.sh $<TARGET_FILE:${name}_${prec}> ${ARGN})
    set_tests_properties(exports_${name}_${prec} PROPERTIES LABELS unit)
  endforeach()
endfunction()
