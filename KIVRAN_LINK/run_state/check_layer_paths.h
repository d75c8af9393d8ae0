#pragma once
// The file names of the check layers.

#include <string>

namespace kivran::run_state {

// A check layer's file: the run's check prefix, the layer's stem, "_{zone}" for a user
// zone (z >= 1) and the GIS extension.
std::string check_layer_path(const std::string& prefix, const std::string& stem, int zone,
                             const std::string& zone_name, const std::string& extension);

}  // namespace kivran::run_state
