# Included by each module's PTX check: ptxas assembles PTX for sm_75 where PTXAS is given
# (clang's PTX, with the device maths left to libdevice, is not assembled), and `done` says
# which for the check's last line.
set(done "read")
if(PTXAS)
  execute_process(COMMAND ${PTXAS} -arch=sm_75 ${PTX} -o ${PTX}.cubin RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "ptxas refused ${PTX}: ${err}")
  endif()
  set(done "assembled for sm_75")
endif()
