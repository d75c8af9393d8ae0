# Checks a device-code module: ptxas assembles it for sm_75 (where PTXAS is given; clang's
# PTX, with the device maths left to libdevice, is read alone), it holds every kernel of its
# list as an entry and defines every global of the other (one name a line, # comments),
# all visible to the driver, and its version global holds the library's.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/assemble_ptx.cmake)
file(READ ${PTX} text)

# Fails with what of the list (a file of names) the module lacks: PREFIX opens the line
# that defines a name, SUFFIX (a pattern) follows it.
function(require list what prefix suffix)
  file(STRINGS ${list} names REGEX "^[^#]")
  set(missing "")
  foreach(name IN LISTS names)
    if(NOT text MATCHES "${prefix}${name}${suffix}")
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "${what} missing from ${PTX} or not visible: ${missing}")
  endif()
  list(LENGTH names n)
  set(count ${n} PARENT_SCOPE)
endfunction()

require(${GLOBALS} globals "\\.visible \\.global [^\n]* " "( =|;|\\[)")
set(globals ${count})
require(${KERNELS} kernels "\\.visible \\.entry " "\\(")
if(NOT text MATCHES "\\.visible \\.global [^\n]* dc_ptxVersion = 22800;")
  message(FATAL_ERROR "dc_ptxVersion of ${PTX} is not 22800")
endif()
message(STATUS "${PTX}: ${done}, ${globals} globals, ${count} kernels")
