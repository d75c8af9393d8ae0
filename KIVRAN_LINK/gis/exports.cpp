// Functions of the GIS and geometry subsystem that other programs call through the engine
// library. Every argument by pointer; plain arithmetic, so nothing can throw.

#include "gis/geom_mod.h"
#include "kivran/export.h"

using kivran::real;

extern "C" {

KIVRAN_EXPORT std::int32_t GEOM_MOD_mp_INTERSECT_LINE_V2(const real* x1, const real* y1, const real* x2,
                                                         const real* y2, const real* x3, const real* y3,
                                                         const real* x4, const real* y4) {
  return kivran::gis::intersect_line_v2(*x1, *y1, *x2, *y2, *x3, *y3, *x4, *y4);
}

KIVRAN_EXPORT real GEOM_MOD_mp_SAME_SIDE(const real* x1, const real* y1, const real* x2, const real* y2,
                                         const real* x3, const real* y3, const real* x4, const real* y4) {
  return kivran::gis::same_side(*x1, *y1, *x2, *y2, *x3, *y3, *x4, *y4);
}

}  // extern "C"
