#pragma once
// Water level lines along one 1D channel: automatic WLLs placed at the start, middle and
// (on the last segment) near the end of each segment, and WLLs read from layers tied to the
// channel where they cross it or meet one of its end nodes.

#include <cstdint>
#include <span>

#include "gis_objects/wll_points.h"

namespace kivran::network_outputs {

struct WllChannel {
  std::int32_t channel = 0;
  double length = 0.0;  // along its polyline
  std::span<const double> x, y;
  std::int32_t us_node = 0, ds_node = 0;
};

enum class WllMode { snap, create, count };

struct CreateWllsCall {
  WllMode mode = WllMode::snap;
  double width = 0.0;  // create: the WLL's span across the channel
  double depth = 0.0;  // create: how far its outer points sit below the rest
  double snap_tolerance = 0.001;
};

// One channel's WLLs. `wll_count` is the number in use (create and count modes add 2n - 1
// for an n-vertex channel of length 2 or more), `max_points` the largest point count; in
// create mode the table grows to fit. ERROR 1031 sets `error`; a set `error` blocks every
// crossing.
void create_wlls(const WllChannel& ch, const CreateWllsCall& call, gis_objects::WllSet& w, std::int32_t& wll_count,
                 std::int32_t& max_points, bool& error);

// create_wlls over the set-up's channels and WLL table, for the set-up's phases: culverts
// under automatic culvert WLLs are created, every other channel snaps.
void phase_create_wlls(int channel, char shape, bool culvert, double length, bool& error);

}  // namespace kivran::network_outputs
