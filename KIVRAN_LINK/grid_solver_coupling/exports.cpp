// The grid solver coupling's export: by-pointer arguments, no exception across the boundary.

#include <cstddef>
#include <cstdint>

#include "core/export_guard.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "kivran/export.h"
#include "kivran/real.h"

extern "C" {

KIVRAN_EXPORT void VELIX_INITIALISE(kivran::real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c,
                                    std::size_t) {
  kivran::core::export_guarded([&] { kivran::grid_solver_coupling::velix_initialise(a, ia, l, d, c); });
}

}  // extern "C"
