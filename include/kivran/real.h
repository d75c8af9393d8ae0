#pragma once
// The one place that decides the width of the build's real numbers.
// Every library and program is compiled twice: KIVRAN_DOUBLE=1 and KIVRAN_DOUBLE=0.

#ifndef KIVRAN_DOUBLE
#error "KIVRAN_DOUBLE must be defined (1 double precision, 0 single precision)"
#endif

namespace kivran {
inline constexpr bool kDoublePrecision = KIVRAN_DOUBLE != 0;
#if KIVRAN_DOUBLE
using real = double;
inline constexpr int kRealBytes = 8;
inline constexpr const char* kPrecisionTag = "iDP";
#else
using real = float;
inline constexpr int kRealBytes = 4;
inline constexpr const char* kPrecisionTag = "iSP";
#endif
}  // namespace kivran
