// The output subsystem's export: the user-defined hazard categories, by the module name
// the engine has always exported them under.

#include "core/export_guard.h"
#include "kivran/export.h"
#include "output_formats/hazard_dispatch.h"

extern "C" {

KIVRAN_EXPORT double USER_DEFINED_HAZARD_MOD_mp_HAZARD_ZUD1(const double* velocity, const double* depth) {
  double result = 0.0;
  kivran::core::export_guarded([&] { result = kivran::output_formats::hazard_zud1(*velocity, *depth); });
  return result;
}

}  // extern "C"
