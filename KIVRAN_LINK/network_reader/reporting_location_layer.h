#pragma once
// Reporting-location layers: points that report a level, lines that report the flow across
// them, regions that report a volume. One reader counts them in stage 1 and, in the set-up,
// stores them in reporting_locations(), ties each to the 1D network (the node at a point,
// the channels a line crosses, signed by the side they cross from, the nodes inside a
// region) and draws it on the reporting-location check layers.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::network_reader {

inline constexpr std::int32_t kMaxRlLineChannels = 100;
inline constexpr std::int32_t kMaxRlRegionNodes = 1000;

// The check layers of points, lines and regions and the check text file; 0 or less: not written.
struct RlCheckOutputs {
  std::array<int, 3> layers{};
  int text_unit = 0;
};

struct RlLayerCall {
  int log_unit = 0;
  std::string file;  // already joined to its control file's folder
  bool counting = false;
  // Per kind (points, lines, regions) the objects read so far, in both modes; in reading
  // mode also the entry each is stored at.
  std::array<std::int32_t, 3>* running = nullptr;
  // Reading: the 1D network as built.
  std::vector<std::string> node_ids;
  std::vector<double> node_x, node_y;
  std::vector<std::string> channel_ids;
  std::vector<std::vector<double>> channel_x, channel_y;
  double snap_tolerance = 0.001;
  bool pre_2006 = false;  // older defaults select the points of a region all at once
  RlCheckOutputs outputs;
};
void check_1d2d_links(RlLayerCall& call, bool& error);

// The check layers and text file of the set-up's reading, opened before the first layer
// when the 1D check files are on, and closed after the last; the installed reader draws on them.
RlCheckOutputs& rl_check_outputs();
void open_rl_check_outputs(int log_unit);
void close_rl_check_outputs();

// The set-up's reader of one reporting-location layer into the three tables.
void read_reporting_location_layer(int log_unit, const std::string& file, bool& setup_error);

}  // namespace kivran::network_reader
