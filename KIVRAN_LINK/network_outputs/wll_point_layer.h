#pragma once
// WLL elevation points: a point layer whose records give an elevation Z and a material ID
// Mat, copied to the first vertex of each WLL that the point lies on (within 0.01).

#include <string>

#include "gis_objects/wll_points.h"

namespace kivran::network_outputs {

// Reads the layer `file` (resolved against `folder`; on return `file` holds the joined
// path) into the WLLs' point elevations (point_value), material IDs and Manning's n
// (point_factor). Errors set `error` and end the layer; with Method A the layer is not read.
void read_wll_points(int log_unit, std::string& file, const std::string& folder, gis_objects::WllSet& w,
                     bool method_a, bool& error);

// The set-up's reader of WLL points over the network's own WLLs.
void own_wll_points(int log_unit, const std::string& file, bool method_a, bool& error);

}  // namespace kivran::network_outputs
