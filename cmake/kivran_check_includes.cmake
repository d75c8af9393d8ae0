# Fails when a source of an engine folder includes a folder that comes after it.
#   cmake -DROOT=<KIVRAN_LINK folder> -DORDER=<folders, comma-separated> -P kivran_check_includes.cmake
include(${CMAKE_CURRENT_LIST_DIR}/kivran_layering.cmake)

string(REPLACE "," ";" order "${ORDER}")
kivran_include_layering_errors(errors ROOT "${ROOT}" ORDER ${order})
if(errors)
  list(LENGTH errors n)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "${n} include(s) of a folder that comes after the includer in KIVRAN_LINK_FOLDERS:\n  ${text}")
endif()
message(STATUS "Every include of an engine folder is of the folder itself or one before it.")
