# The engine's folders are layered: KIVRAN_LINK_FOLDERS is their dependency order, and a
# folder depends on (and includes) only folders before it. A lower folder that must start a
# higher one calls through a function pointer that start-up installs.
#
# Used at configure time by kivran_engine_folder, by the include scan (cmake -P
# cmake/kivran_check_includes.cmake) and by their own test (cmake/tests/layering_test.cmake).

# kivran_check_layering(ORDER <folders...> FOLDER <folder> [DEPS <folders...>] [TEST_DEPS <folders...>])
# Reports, as a configure error, every dependency of <folder> that is not an earlier folder
# of ORDER. The tests of a folder are held to the same rule: a test that needs a higher
# folder belongs to that folder's tests.
function(kivran_check_layering)
  cmake_parse_arguments(A "" "FOLDER" "ORDER;DEPS;TEST_DEPS" ${ARGN})
  list(FIND A_ORDER "${A_FOLDER}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "Engine folder ${A_FOLDER} is not in KIVRAN_LINK_FOLDERS")
    return()
  endif()
  foreach(kind DEPS TEST_DEPS)
    foreach(d IN LISTS A_${kind})
      list(FIND A_ORDER "${d}" d_at)
      if(d_at EQUAL -1)
        message(SEND_ERROR "Engine folder ${A_FOLDER}: ${kind} names ${d}, which is not in KIVRAN_LINK_FOLDERS")
      elseif(NOT d_at LESS at)
        message(SEND_ERROR "Engine folder ${A_FOLDER}: ${kind} names ${d}, which comes after it in "
                           "KIVRAN_LINK_FOLDERS (a folder depends only on folders before it)")
      endif()
    endforeach()
  endforeach()
endfunction()

# kivran_include_layering_errors(<out> ROOT <dir> ORDER <folders...>)
# Scans the sources of each folder of ORDER under ROOT (its tests too) for includes of a
# folder that comes after it, by path from the library root ("gis/gis_open.h") or relative
# to the file ("../../gis/tests/gis_test_support.h"). <out> holds one line per such include.
function(kivran_include_layering_errors out)
  cmake_parse_arguments(A "" "ROOT" "ORDER" ${ARGN})
  set(errors)
  foreach(folder IN LISTS A_ORDER)
    if(NOT IS_DIRECTORY "${A_ROOT}/${folder}")
      continue()
    endif()
    list(FIND A_ORDER "${folder}" at)
    file(GLOB_RECURSE files "${A_ROOT}/${folder}/*.cpp" "${A_ROOT}/${folder}/*.h")
    foreach(f IN LISTS files)
      file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" inc "${line}")
        if(inc MATCHES "^\\.")
          get_filename_component(dir "${f}" DIRECTORY)
          cmake_path(ABSOLUTE_PATH inc BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE target)
          cmake_path(IS_PREFIX A_ROOT "${target}" NORMALIZE inside)
          if(NOT inside)
            continue()
          endif()
          cmake_path(RELATIVE_PATH target BASE_DIRECTORY "${A_ROOT}" OUTPUT_VARIABLE rel)
        else()
          set(rel "${inc}")
        endif()
        if(NOT rel MATCHES "^([^/]+)/")
          continue()  # beside the file, or a shared test helper
        endif()
        list(FIND A_ORDER "${CMAKE_MATCH_1}" inc_at)
        if(inc_at GREATER at)
          file(RELATIVE_PATH shown "${A_ROOT}" "${f}")
          list(APPEND errors "${shown} (${folder}) includes \"${inc}\" (${CMAKE_MATCH_1}, which comes after it)")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${errors}" PARENT_SCOPE)
endfunction()
