#pragma once
// TIN lines: 3D breaklines of a shape layer turned into elevation points before the regions
// are triangulated. Their vertices take the levels of the points they snap to, loose ends are
// extended flat, the rest is interpolated along the line, and points are inserted so that no
// gap exceeds the line's spacing.

#include "elevation/geometry_layer_call.h"

namespace kivran::elevation {

// Appends the points of every TIN line of the call's layers to rc.points.
void read_tin_lines(ReaderCall& rc);

// The number of points inserted in a segment of length `length` so that no gap exceeds s.
int tin_line_inserts(double length, double s);

}  // namespace kivran::elevation
