#pragma once
// Where the points of a cell of the working 2D domain lie in the world, and how messages
// name a cell. Every routine reads the current domain (geometry_control::domain_2d), so
// the caller selects the domain first. Indices are the padded (internal) ones: the real
// cells are 3 to n + 2 along each index.
//
// All coordinate routines go through the domain record's world_x / world_y, so a point
// computed here and one computed by the record carry the same bits.

#include <cstdint>
#include <string>

namespace kivran::gridded_inputs {

// Point kinds of a cell.
enum PointKind : std::int32_t { kPointZC = 1, kPointZU = 2, kPointZV = 3, kPointZH = 4 };

// Offsets (p along i, q along j) in cells from the domain origin of a kind's point.
void point_offsets(int kind, int i, int j, double& p, double& q);

double cell_centre_x(int i, int j);
double cell_centre_y(int i, int j);
double uface_x(int i, int j);
double uface_y(int i, int j);
double vface_x(int i, int j);
double vface_y(int i, int j);
double cell_corner_x(int i, int j);
double cell_corner_y(int i, int j);

// "[001;0001]": user numbers (index - 2), zero-padded to the domain's digit widths
// (negative numbers are not padded).
std::string cell_ij_text(int i, int j);
// "[1;1]": the same without zeros.
std::string cell_ij_text_plain(int i, int j);

}  // namespace kivran::gridded_inputs
