#pragma once
// Wide lines (a band of a given width around a line) and the element selection of regions of
// variable Z and flow-constriction shapes: which cell centres, faces and corners lie inside,
// their elevations from the line, and the element lists they join.

#include <vector>

#include "kivran/real.h"

namespace kivran::elevation {

struct ReaderCall;

// The band of a wide line as a closed outline in world coordinates (m >= 2 points, the first
// not repeated at the end), with the loops of the inside of bends removed. Writes the
// outline to the object check layer when it is open.
struct WideOutline {
  std::vector<double> x, y;  // 1-based: entry 0 unused
  int m = 0;
};
WideOutline build_wide_line_outline(ReaderCall& rc);

// Selects the elements inside the outline, sets their elevations from the centreline and
// stores or counts them by the layer kind; reports the number selected.
void apply_wide_line(ReaderCall& rc, const WideOutline& outline);

// Both steps for the current part (rc.x, rc.y, rc.z, rc.n).
void process_wide_line(ReaderCall& rc);

// The element selection of a variable Z, FC or layered FC region (the part in rc.x, rc.y).
void select_region_elements(ReaderCall& rc);

// The elevation of the wide line's centreline nearest to (u, v) combined into t.
void set_zpt_from_centreline(ReaderCall& rc, double u, double v, real& t, double base, int i, int j, int kind);

}  // namespace kivran::elevation
