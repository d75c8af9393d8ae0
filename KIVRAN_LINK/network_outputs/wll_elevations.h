#pragma once
// Elevations and material factors of every WLL point from the section table of the WLL's
// channel, and the WLL elevation-point check layer ("WLLp", or "xWLLp" for an external
// network) labelling each point by the rule that set it.

#include <cstdint>
#include <string>
#include <vector>

#include "gis_objects/wll_points.h"

namespace kivran::network_outputs {

// What the elevations read of one channel.
struct WllSection {
  std::vector<double> level;          // ascending
  std::vector<double> storage_width;  // one per level
  double length = 0.0, slope = 0.0;
  double mannings_n = 0.0;
  std::int32_t us_node = 0, ds_node = 0;
  std::int32_t type_code = 0;  // the network's own channels
  std::string type_text;       // the type letters (external channels decide by these)
};

struct WllElevationCall {
  int log_unit = 0;
  bool external = false;
  bool method_a = false;
  std::int32_t additional_points = 0;  // n: Method A WLLs have 2n + 3 points
  bool adjust_xs_width = true;
  bool automatic_culverts = false;
  bool interpolate_bed = true;
  std::string prefix;                    // check-file prefix
  std::vector<WllSection> channels;      // channel c at [c - 1]
};

// Assigns the elevations (point_value) and material factors (point_factor) of every WLL in
// use and writes the check layer when it is wanted. A WLL at a node that ends neither side
// of its channel stops the run.
void write_wll_check_layers(const WllElevationCall& call, gis_objects::WllSet& w);

// The set-up's services over the network's own WLLs, channels and settings: the elevations
// with their WLLp layer, and the WLLo check layer of the WLLs as processed.
void own_wll_elevations();
void own_wll_check_layer(int log_unit, bool method_a, bool& error);

}  // namespace kivran::network_outputs
