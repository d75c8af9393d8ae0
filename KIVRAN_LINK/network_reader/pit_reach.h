#pragma once
// How a pit channel alone at its outlet node reaches the 1D network: the one rule of the
// counting pass and of the set-up's unconnected-pit phase.

#include <cstdint>

namespace kivran::network_reader {

// The pit record a pit channel takes once a virtual pipe is assumed for it.
inline constexpr std::int32_t kPitVirtualPipeRecord = -99999;

enum class PitReach {
  kRecord,       // through its pit record
  kVirtualPipe,  // through a virtual pipe the options assume
  kNone,         // not at all: the caller reports it
};

// The codes of the pit node and of its outlet node: 21 and 22 for a record that links the
// pit (positive), 11 and 12 for one that does not (negative) or for an assumed virtual pipe;
// the codes are left as they are when the pit reaches nothing.
inline PitReach pit_reach(std::int32_t pit_record, bool virtual_pipe, std::int32_t& pit_code,
                          std::int32_t& outlet_code) {
  if (pit_record == 0 && !virtual_pipe) return PitReach::kNone;
  const bool linked = pit_record > 0;
  pit_code = linked ? 21 : 11;
  outlet_code = linked ? 22 : 12;
  return pit_record != 0 ? PitReach::kRecord : PitReach::kVirtualPipe;
}

}  // namespace kivran::network_reader
