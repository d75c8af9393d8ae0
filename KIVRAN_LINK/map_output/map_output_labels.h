#pragma once
// Labels of the map output types: the short label that names files, the abbreviated label
// of threshold and time-of-peak names and the long name of datasets, 40 characters each.

#include <cstdint>
#include <string>

namespace kivran::map_output {

inline constexpr int kLabelWidth = 40;

// The label of map output type `type` (1..100), left-justified and blank-padded to 40
// characters: style 1 the abbreviated label, 2 and 4 the long name, any other the short
// label. For types 41..50 `hazard_label` is the label of the hazard registered for the type.
std::string map_output_type_label(int type, int style, const std::string& hazard_label);

// The same, the hazard label of types 41..50 taken from the run's hazard outputs through the
// installed label function. A hazard output whose formula id is negative ends the run.
std::string map_output_type_label(int type, int style);

// The hazard formula id of hazard output slot k (1..10) and the number of slots in use.
std::int32_t hazard_slot_id(int k);
int hazard_slot_count();

}  // namespace kivran::map_output
