#pragma once
// The channels of an external 1D scheme: their IDs, where they lie and the external nodes
// at their two ends. Each layer is read twice: counting (to size the table), then reading.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"

namespace kivran::network_reader {

struct X1dChannelTable {
  std::vector<std::string> id;  // 12 characters each
  std::vector<double> x, y;     // the reference point
  std::vector<double> angle;    // the line's direction at its reference point (degrees)
  std::vector<std::int32_t> us_node, ds_node;
  std::int32_t capacity = 0;
  std::int32_t count = 0;  // read from earlier layers (in/out)
};

struct X1dNodes {
  std::span<const std::string> id;
  std::span<const double> x, y;
  std::int32_t count = 0;
};

// Water-level lines along a channel, from its vertices and its end nodes (a later 1D
// folder's service, installed at start-up).
using CreateWllsFn = void (*)(std::int32_t channel, std::span<const double> x, std::span<const double> y,
                              std::int32_t us_node, std::int32_t ds_node);
CreateWllsFn& create_wlls_entry();
KIVRAN_SERVICE_HOOK(create_wlls_entry)

struct X1dLayerCall {
  int log_unit = 0;
  std::string file;  // the layer, already joined to its folder
  bool counting = false;
  bool create_wlls = false;  // the run's option of water-level lines for external channels
  double snap_tolerance = 0.001;
};

void read_x1d_channels(const X1dLayerCall& call, const X1dNodes& nodes, X1dChannelTable& table, bool& error);

}  // namespace kivran::network_reader
