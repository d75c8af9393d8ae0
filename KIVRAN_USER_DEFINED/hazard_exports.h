/*
 * Gives the engine and the tests one set of C-linkage declarations for the hazard formulas, the
 * identity texts and the user hooks. Speed v and depth d go in by address and the result comes
 * back as a real of the build's width, even where it is a class number. The formula wrappers read
 * their pointers directly, so these must point at live values. The defining source includes this
 * header too, so a changed signature must change in both places.
 */
#pragma once
// The hazard formula library's exports as the engine and the tests call them.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

extern "C" {
KIVRAN_EXPORT kivran::real HAZARD_Z0(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z1(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z2(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z3(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z4(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z5(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z6(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z7(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z8(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z9(const kivran::real* v, const kivran::real* d);
// debris_factor is read and written: with formula 2 and a land use of 1 to 4 it returns the factor
// taken from the table, otherwise it keeps the caller's value. A formula other than 1 or 2 ends
// the process.
KIVRAN_EXPORT kivran::real HAZARD_ZUK0(const kivran::real* v, const kivran::real* d, const std::int32_t* formula,
                         kivran::real* debris_factor, const std::int32_t* land_use);
KIVRAN_EXPORT kivran::real HAZARD_ZUK1(const kivran::real* v, const kivran::real* d, const std::int32_t* formula,
                         kivran::real* debris_factor, const std::int32_t* land_use);
KIVRAN_EXPORT kivran::real HAZARD_ZUK2(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZUK3(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZMW1(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZMW2(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZMW3(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z24(const kivran::real* v, const kivran::real* d);
// The const void* arguments mark a reserved identifier: nothing is read through them and the
// result is 0.
KIVRAN_EXPORT kivran::real HAZARD_Z25(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z26(const void* v, const void* d);
// A k other than 100 gives 0, whatever the depth.
KIVRAN_EXPORT kivran::real HAZARD_ZTMR(const kivran::real* v, const kivran::real* d, const std::int32_t* k);
KIVRAN_EXPORT kivran::real HAZARD_ZMBRC(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZQRA(const kivran::real* v, const kivran::real* d);
// threshold is the depth up to and including which the result is 0, in place of the fixed zero
// depth of the other classes.
KIVRAN_EXPORT kivran::real HAZARD_ZPA(const kivran::real* v, const kivran::real* d, const kivran::real* threshold);
KIVRAN_EXPORT kivran::real HAZARD_ZPC(const kivran::real* v, const kivran::real* d, const kivran::real* threshold);
KIVRAN_EXPORT kivran::real HAZARD_ZPI(const kivran::real* v, const kivran::real* d, const kivran::real* threshold);
KIVRAN_EXPORT kivran::real HAZARD_Z40(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z41(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZGC1(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z43(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z44(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_ZPMH(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_Z46(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z47(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z48(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_Z49(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_ZNZ1(const kivran::real* v, const kivran::real* d);
KIVRAN_EXPORT kivran::real HAZARD_ZNZ2(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_ZNZ3(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_ZNZ4(const void* v, const void* d);
KIVRAN_EXPORT kivran::real HAZARD_ZNZ5(const void* v, const void* d);
// length comes by value. The text is cut to length or filled up with blanks, and no terminating
// null is written: 4 characters in a length of 10 are followed by 6 blanks.
KIVRAN_EXPORT void HAZARD_ROUTINES_ID(char* result, std::size_t length);
KIVRAN_EXPORT void USER_DEFINED_ROUTINES_ID(char* result, std::size_t length);
// The ellipsis accepts any argument list unchecked, so caller and routine must agree on the
// arguments themselves.
KIVRAN_EXPORT void UDR_INITIALISATION(...);
KIVRAN_EXPORT void UDR_CALCS(...);
}
