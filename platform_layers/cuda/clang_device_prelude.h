#pragma once
// What the CUDA headers give a device compilation, for clang's CUDA mode without a CUDA
// toolkit (-nocudainc -nocudalib, force-included before a module's source): the execution
// space attributes, the launch's indices, the atomics and the device math the modules
// call. It lets the tests compile every module to PTX on a machine without the toolkit;
// the PTX is checked, never loaded.

// The compiler's device overloads of the standard maths, declared before <cmath>.
#include <__clang_cuda_math_forward_declares.h>

// As nvcc, so that the modules take their device branches (and libstdc++ leaves out
// __float128, which the device lacks).
#define __CUDACC__ 1

// The C library's declarations before the compiler's own wrappers of <new> and <cmath>.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdlib.h>
#include <string.h>

#define __host__ __attribute__((host))
#define __device__ __attribute__((device))
#define __global__ __attribute__((global))
#define __shared__ __attribute__((shared))
#define __constant__ __attribute__((constant))
#define __forceinline__ __inline__ __attribute__((always_inline))
#define __launch_bounds__(...) __attribute__((launch_bounds(__VA_ARGS__)))

namespace kivran_clang_device {

struct Index3 {
  unsigned x, y, z;
};

__device__ inline Index3 thread_index() {
  return {static_cast<unsigned>(__nvvm_read_ptx_sreg_tid_x()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_tid_y()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_tid_z())};
}
__device__ inline Index3 block_index() {
  return {static_cast<unsigned>(__nvvm_read_ptx_sreg_ctaid_x()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_ctaid_y()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_ctaid_z())};
}
__device__ inline Index3 block_size() {
  return {static_cast<unsigned>(__nvvm_read_ptx_sreg_ntid_x()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_ntid_y()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_ntid_z())};
}
__device__ inline Index3 grid_size() {
  return {static_cast<unsigned>(__nvvm_read_ptx_sreg_nctaid_x()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_nctaid_y()),
          static_cast<unsigned>(__nvvm_read_ptx_sreg_nctaid_z())};
}

}  // namespace kivran_clang_device

#define threadIdx (::kivran_clang_device::thread_index())
#define blockIdx (::kivran_clang_device::block_index())
#define blockDim (::kivran_clang_device::block_size())
#define gridDim (::kivran_clang_device::grid_size())

__device__ inline unsigned atomicAdd(unsigned* p, unsigned v) {
  return static_cast<unsigned>(__nvvm_atom_add_gen_i(reinterpret_cast<int*>(p), static_cast<int>(v)));
}
__device__ inline unsigned long long atomicAdd(unsigned long long* p, unsigned long long v) {
  return static_cast<unsigned long long>(
      __nvvm_atom_add_gen_ll(reinterpret_cast<long long*>(p), static_cast<long long>(v)));
}
__device__ inline float atomicAdd(float* p, float v) { return __nvvm_atom_add_gen_f(p, v); }
__device__ inline unsigned atomicMax(unsigned* p, unsigned v) { return __nvvm_atom_max_gen_ui(p, v); }

// The compiler's device maths are written for the toolkit from 11.0 on (no toolkit here:
// the version only picks their current forms).
#ifndef CUDA_VERSION
#define CUDA_VERSION 11000
#endif

// Device printf (the compiler lowers it to vprintf) and the device maths on libdevice.
extern "C" {
__device__ int vprintf(const char*, const char*);
__device__ int printf(const char*, ...);
}
#include <__clang_cuda_libdevice_declares.h>
#include <__clang_cuda_device_functions.h>
#include <__clang_cuda_math.h>
#include <__clang_cuda_cmath.h>
