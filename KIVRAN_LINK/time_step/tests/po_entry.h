#pragma once
// A plot-output location as pass 2 leaves it, for the plot-output tests.

#include "commands/pass2_records.h"

namespace kivran::testing {

inline commands::PoEntry po_entry(int type, int i1, int j1, int i2, int j2, const char* name = "", double x1 = 0,
                                  double y1 = 0, double x2 = 0, double y2 = 0) {
  commands::PoEntry e;
  e.type = type;
  e.i1 = i1, e.j1 = j1, e.i2 = i2, e.j2 = j2;
  e.x1 = x1, e.y1 = y1, e.x2 = x2, e.y2 = y2;
  e.name = name;
  return e;
}

}  // namespace kivran::testing
