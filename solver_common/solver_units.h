#pragma once
// The unit system of a solver run: gravity, the factor Manning's n takes, and the length
// unit the logs print, for metric (0) and US customary (1) models.

#include "kivran/real.h"

namespace kivran::solvers {

struct Units {
  real g = real(9.81);
  real nUnitsFactor = real(1);
  const char* text = "m";
};

// The units of an option value; false (metric values kept) for any other value.
inline bool units_of(int option, Units& u) {
  u = Units{};
  if (option == 1) {
    u.g = real(32.18503937007874);        // 9.81 / 0.3048
    u.nUnitsFactor = real(0.6729843849755062);  // 0.3048^(1/3)
    u.text = "ft";
  }
  return option == 0 || option == 1;
}

}  // namespace kivran::solvers
