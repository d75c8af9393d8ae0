# The layering checks on a scratch folder list and a scratch source tree:
#   cmake -DWORK=<scratch folder> -P layering_test.cmake
# Each case runs in a cmake process of its own, as a configure would meet it.
set(module ${CMAKE_CURRENT_LIST_DIR}/../kivran_layering.cmake)
set(scan ${CMAKE_CURRENT_LIST_DIR}/../kivran_check_includes.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)

# expect(<name> PASS|FAIL <expected text or ""> COMMAND ...)
function(expect name outcome text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(ok TRUE)
  if(outcome STREQUAL "PASS" AND NOT rc EQUAL 0)
    set(ok FALSE)
  elseif(outcome STREQUAL "FAIL" AND rc EQUAL 0)
    set(ok FALSE)
  endif()
  # Messages are wrapped at the terminal's width: compare with the white space squeezed.
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(text AND NOT said MATCHES "${text}")
    set(ok FALSE)
  endif()
  if(NOT ok)
    message(SEND_ERROR "${name}: expected ${outcome} with \"${text}\", got status ${rc}:\n${out}${err}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

# The configure-time check of DEPS and TEST_DEPS over the order: low mid high.
function(dep_case name outcome text)
  file(WRITE "${WORK}/${name}.cmake"
       "include(${module})\nkivran_check_layering(ORDER low mid high FOLDER ${ARGN})\n")
  expect(${name} ${outcome} "${text}" ${CMAKE_COMMAND} -P "${WORK}/${name}.cmake")
  set(failures ${failures} PARENT_SCOPE)
endfunction()
dep_case(downward PASS "" mid DEPS low TEST_DEPS low)
dep_case(no_deps PASS "" low)
dep_case(upward FAIL "Engine folder mid: DEPS names high, which comes after it" mid DEPS low high)
dep_case(itself FAIL "DEPS names mid, which comes after it" mid DEPS mid)
dep_case(test_upward FAIL "Engine folder low: TEST_DEPS names mid, which comes after it" low TEST_DEPS mid)
dep_case(unknown_dep FAIL "DEPS names nowhere, which is not in KIVRAN_LINK_FOLDERS" high DEPS nowhere)
dep_case(unknown_folder FAIL "Engine folder extra is not in KIVRAN_LINK_FOLDERS" extra DEPS low)
# Every offence is reported, not only the first.
dep_case(two_upward FAIL "DEPS names mid.*TEST_DEPS names high" low DEPS mid TEST_DEPS high)

# The same check in a real configure: an upward DEPS fails it, as it would this tree's.
function(configure_case name outcome text)
  set(dir "${WORK}/configure_${name}")
  file(WRITE "${dir}/CMakeLists.txt"
       "cmake_minimum_required(VERSION 3.20)\nproject(scratch NONE)\ninclude(${module})\n"
       "kivran_check_layering(ORDER low mid high FOLDER ${ARGN})\n")
  expect(configure_${name} ${outcome} "${text}" ${CMAKE_COMMAND} -S "${dir}" -B "${dir}/build")
  set(failures ${failures} PARENT_SCOPE)
endfunction()
configure_case(downward PASS "" high DEPS low mid)
configure_case(upward FAIL "Configuring incomplete.*Engine folder low: DEPS names high, which comes after it"
               low DEPS high)

# The include scan over a scratch tree: each folder includes downward, by the library root or
# relative to the file, and a shared helper beside it.
set(tree "${WORK}/tree")
file(WRITE "${tree}/low/a.h" "#pragma once\n")
file(WRITE "${tree}/mid/b.h" "#pragma once\n#include \"low/a.h\"\n")
file(WRITE "${tree}/mid/tests/b_test.cpp" "#include \"../../low/a.h\"\n#include \"mid/b.h\"\n#include \"helper.h\"\n")
file(WRITE "${tree}/high/c.cpp" "  #  include \"mid/b.h\"  // spaced\n#include <vector>\n")
expect(clean_tree PASS "Every include of an engine folder is of the folder itself or one before it"
       ${CMAKE_COMMAND} -DROOT=${tree} -DORDER=low,mid,high -P ${scan})
# A folder left out of the order is not scanned, and names no folder of it.
file(WRITE "${tree}/outside/d.cpp" "#include \"high/c.h\"\n")
expect(outside_folder PASS "" ${CMAKE_COMMAND} -DROOT=${tree} -DORDER=low,mid,high -P ${scan})

file(WRITE "${tree}/low/a.cpp" "#include \"low/a.h\"\n#include \"mid/b.h\"\n")
file(WRITE "${tree}/mid/tests/up_test.cpp" "#include \"../../high/c.h\"\n")
expect(upward_includes FAIL
       "2 include.s. of a folder.*low/a.cpp .low. includes \"mid/b.h\".*mid/tests/up_test.cpp .mid. includes \"../../high/c.h\" .high"
       ${CMAKE_COMMAND} -DROOT=${tree} -DORDER=low,mid,high -P ${scan})
# The same tree in another order: the includes that were downward are now the faults.
expect(reordered FAIL "mid/b.h .mid. includes \"low/a.h\""
       ${CMAKE_COMMAND} -DROOT=${tree} -DORDER=mid,low,high -P ${scan})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} layering case(s) failed")
endif()
message(STATUS "Every layering case held.")
