#pragma once
// MapInfo interchange objects read line by line, for callers that walk a .mif file
// themselves (the optional modules): the object keyword of a line, the object's
// coordinates with its label point, length and angle, and the first of a set of lines
// that crosses a polyline.

#include <span>
#include <string>
#include <vector>

#include "gis/gis_object.h"

namespace kivran::gis_objects {

// The object's flags, counts and part starts live in the engine's one object record.
using MifObjectRecord = gis::GisObject;

// True when the line starts with an object keyword; `rest` receives the text after it.
bool mifObjectKeyword(const std::string& line, std::string& rest, MifObjectRecord& record);

// Reads the coordinates of the object whose keyword line left `rest` (one section per
// call for multiple polylines and multipoints) from the .mif file open on `unit`; vertex k
// goes to x[k-1], y[k-1]. False when the object gives no geometry.
bool mifReadObjectGeometry(std::string& rest, int unit, MifObjectRecord& record, std::span<double> x,
                           std::span<double> y, int max_vertices, int& n_vertices, double& label_x, double& label_y,
                           double& angle, double& length);

// The first of the lines (column i of lines_x/lines_y, `rows` rows, line_counts[i] vertices)
// whose segments cut a segment of the polyline; 1-based, or -1 with a blank name.
int first_crossed_line(std::span<const double> x, std::span<const double> y, int n, std::span<const double> lines_x,
                       std::span<const double> lines_y, std::span<const int> line_counts,
                       std::span<const std::string> line_names, int rows, int n_lines, std::string& name);

}  // namespace kivran::gis_objects
