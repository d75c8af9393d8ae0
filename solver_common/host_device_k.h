#pragma once
// The mark of a kernel function that the CPU loops and the device modules' kernels both
// call: host and device under nvcc, plain functions elsewhere. KIVRAN_HD_INLINE is the
// inline function, KIVRAN_HD_FORCED the same always inlined (the step's innermost
// arithmetic); each kernel header names its own mark after one of these.

#if defined(__CUDACC__)
#define KIVRAN_HD __host__ __device__
#else
#define KIVRAN_HD
#endif
#define KIVRAN_HD_INLINE KIVRAN_HD inline
#define KIVRAN_HD_FORCED KIVRAN_HD inline __attribute__((always_inline))
