// The fast engine's exports: by-pointer arguments, no exception across the boundary.

#include <cstddef>
#include <cstdint>

#include "core/export_guard.h"
#include "fast_engine_coupling/time_loop.h"
#include "kivran/export.h"
#include "kivran/real.h"

extern "C" {

// The unnamed last argument stands where Fortran compilers append the length of a character
// argument; it is not read.
KIVRAN_EXPORT void MEDRAK_INITIALISE(kivran::real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c,
                                     std::size_t) {
  kivran::core::export_guarded([&] { kivran::fast_engine_coupling::medrak_initialise(a, ia, l, d, c); });
}

// The other arguments go on as the pointers received, so what medrak_s4 writes through them
// reaches the caller's own variables.
KIVRAN_EXPORT void MEDRAK_S4(kivran::real* t, kivran::real* a, std::int32_t* ia, kivran::logical4* l, double* d,
                             char* c, kivran::logical4* stop, kivran::logical4* done, std::size_t) {
  kivran::core::export_guarded([&] { kivran::fast_engine_coupling::medrak_s4(t, a, ia, l, d, c, stop, done); });
}

}  // extern "C"
