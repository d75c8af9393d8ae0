// The library's C interface: every argument by address, reals of the build's width, the
// identity texts copied into the caller's result with its length. The formulas cannot
// throw; only an invalid UK formula ends the process, as the engine never passes one.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "hazard_exports.h"
#include "hazard_formulas.h"
#include "kivran/export.h"

using kivran::real;
namespace hz = kivran::hazard;

namespace {

void copy_padded(const char* text, char* result, std::size_t length) {
  if (result == nullptr) return;
  const std::size_t n = std::min(std::strlen(text), length);
  std::memcpy(result, text, n);
  std::memset(result + n, ' ', length - n);
}

}  // namespace

extern "C" {

#define KIVRAN_HAZARD_VD(name, fn) \
  KIVRAN_EXPORT real name(const real* v, const real* d) { return hz::fn(*v, *d); }

KIVRAN_HAZARD_VD(HAZARD_Z0, z0)
KIVRAN_HAZARD_VD(HAZARD_Z1, z1)
KIVRAN_HAZARD_VD(HAZARD_Z2, z2)
KIVRAN_HAZARD_VD(HAZARD_Z3, z3)
KIVRAN_HAZARD_VD(HAZARD_Z4, z4)
KIVRAN_HAZARD_VD(HAZARD_Z5, z5)
KIVRAN_HAZARD_VD(HAZARD_Z6, z6)
KIVRAN_HAZARD_VD(HAZARD_Z7, z7)
KIVRAN_HAZARD_VD(HAZARD_Z8, z8)
KIVRAN_HAZARD_VD(HAZARD_Z9, z9)
KIVRAN_HAZARD_VD(HAZARD_ZUK2, zuk2)
KIVRAN_HAZARD_VD(HAZARD_ZUK3, zuk3)
KIVRAN_HAZARD_VD(HAZARD_ZMW1, zmw1)
KIVRAN_HAZARD_VD(HAZARD_ZMW2, zmw2)
KIVRAN_HAZARD_VD(HAZARD_ZMW3, zmw3)
KIVRAN_HAZARD_VD(HAZARD_Z24, z24)
KIVRAN_HAZARD_VD(HAZARD_ZMBRC, zmbrc)
KIVRAN_HAZARD_VD(HAZARD_ZQRA, zqra)
KIVRAN_HAZARD_VD(HAZARD_Z41, z41)
KIVRAN_HAZARD_VD(HAZARD_ZGC1, zgc1)
KIVRAN_HAZARD_VD(HAZARD_ZPMH, zpmh)
KIVRAN_HAZARD_VD(HAZARD_ZNZ1, znz1)
#undef KIVRAN_HAZARD_VD

KIVRAN_EXPORT real HAZARD_ZUK0(const real* v, const real* d, const std::int32_t* formula, real* debris_factor,
                               const std::int32_t* land_use) {
  return hz::zuk0(*v, *d, *formula, *debris_factor, *land_use);
}
KIVRAN_EXPORT real HAZARD_ZUK1(const real* v, const real* d, const std::int32_t* formula, real* debris_factor,
                               const std::int32_t* land_use) {
  return hz::zuk1(*v, *d, *formula, *debris_factor, *land_use);
}
KIVRAN_EXPORT real HAZARD_ZTMR(const real* v, const real* d, const std::int32_t* k) { return hz::ztmr(*v, *d, *k); }
KIVRAN_EXPORT real HAZARD_ZPA(const real* v, const real* d, const real* threshold) {
  return hz::zpa(*v, *d, *threshold);
}
KIVRAN_EXPORT real HAZARD_ZPC(const real* v, const real* d, const real* threshold) {
  return hz::zpc(*v, *d, *threshold);
}
KIVRAN_EXPORT real HAZARD_ZPI(const real* v, const real* d, const real* threshold) {
  return hz::zpi(*v, *d, *threshold);
}

// Identifiers kept for formulas still to come: they read nothing and return 0.
#define KIVRAN_HAZARD_RESERVED(name) \
  KIVRAN_EXPORT real name(const void*, const void*) { return real(0); }
KIVRAN_HAZARD_RESERVED(HAZARD_Z25)
KIVRAN_HAZARD_RESERVED(HAZARD_Z26)
KIVRAN_HAZARD_RESERVED(HAZARD_Z40)
KIVRAN_HAZARD_RESERVED(HAZARD_Z43)
KIVRAN_HAZARD_RESERVED(HAZARD_Z44)
KIVRAN_HAZARD_RESERVED(HAZARD_Z46)
KIVRAN_HAZARD_RESERVED(HAZARD_Z47)
KIVRAN_HAZARD_RESERVED(HAZARD_Z48)
KIVRAN_HAZARD_RESERVED(HAZARD_Z49)
KIVRAN_HAZARD_RESERVED(HAZARD_ZNZ2)
KIVRAN_HAZARD_RESERVED(HAZARD_ZNZ3)
KIVRAN_HAZARD_RESERVED(HAZARD_ZNZ4)
KIVRAN_HAZARD_RESERVED(HAZARD_ZNZ5)
#undef KIVRAN_HAZARD_RESERVED

KIVRAN_EXPORT void HAZARD_ROUTINES_ID(char* result, std::size_t length) {
  copy_padded(hz::kHazardRoutinesId, result, length);
}
KIVRAN_EXPORT void USER_DEFINED_ROUTINES_ID(char* result, std::size_t length) {
  copy_padded(hz::kUserDefinedRoutinesId, result, length);
}

// The user hooks ship empty; a user's routine set replaces them with the same arguments
// (built with KIVRAN_USER_ROUTINE_SET, it brings its own).
#ifndef KIVRAN_USER_ROUTINE_SET
KIVRAN_EXPORT void UDR_INITIALISATION(...) {}
KIVRAN_EXPORT void UDR_CALCS(...) {}
#endif

}  // extern "C"
