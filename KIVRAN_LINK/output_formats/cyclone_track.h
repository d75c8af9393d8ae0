#pragma once
// The cyclone track layer: one line (the track) and points on its vertices carrying the
// cyclone's parameters as it passes each vertex. The table has one row per vertex in the
// line's order; vertices without a point take values along the track from their
// neighbours, and time must increase along it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::output_formats {

inline constexpr int kCycloneTrackFields = 14;
// Row positions (0-based): attribute 1 time, 2 and 3 times 100, 4, 5 (at least 0.0001;
// negative while the vertex has no point), 6 to 11, one spare, the vertex x and y.
inline constexpr int kCycloneTime = 0;
inline constexpr int kCycloneAttribute5 = 4;
inline constexpr int kCycloneX = 12;
inline constexpr int kCycloneY = 13;
using CycloneTrackRow = std::array<double, kCycloneTrackFields>;

// The run's track, filled by the full reading.
std::vector<CycloneTrackRow>& cyclone_track_table();

// Counting mode: `counted` is the track line's vertex count and nothing else is read. Full
// mode: `table` gets a row per vertex. Points match a vertex when x and y both differ by
// less than `snap_tolerance`. A data error sets `error` and is reported as a numbered
// message; no matched point at all ends the run.
void read_cyclone_track(int log_unit, const std::string& path, double snap_tolerance, bool counting,
                        std::vector<CycloneTrackRow>& table, std::int32_t& counted, bool& error);

}  // namespace kivran::output_formats
