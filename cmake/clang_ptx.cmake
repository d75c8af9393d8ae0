# Compiles a device-code module to PTX with clang's CUDA mode and no CUDA toolkit (the
# prelude of platform_layers/cuda/ in place of the toolkit's headers), then runs the
# module's own PTX check (CHECK) on it. Without CLANG the test says so and CTest counts it
# skipped.
#   cmake -DCLANG= -DPRELUDE= -DSOURCE= -DINCLUDES=a|b -DDOUBLE=1|0 -DPTX= -DCHECK= [check's -D] -P
if(NOT CLANG)
  message("clang-14 not found: device module not compiled")
  return()
endif()
string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
set(flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
get_filename_component(out_dir ${PTX} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
# As the nvcc build: no contraction into fused multiply-adds.
execute_process(COMMAND ${CLANG} -x cuda --cuda-device-only --cuda-gpu-arch=sm_75 -nocudainc -nocudalib -S
                        -std=c++20 -ffp-contract=off -Wno-unknown-cuda-version -include ${PRELUDE}
                        -DKIVRAN_DOUBLE=${DOUBLE} ${flags} ${SOURCE} -o ${PTX}
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "clang refused ${SOURCE} (KIVRAN_DOUBLE=${DOUBLE}):\n${err}")
endif()
include(${CHECK})
