#pragma once
// Labels of the map output types.

#include <string>

namespace kivran::map_output {

// The label of map output type `type` (1..100). Variant 3 is the short label that names the
// TMO files; `hazard_label` is the code of the hazard registered for types 41..50.
std::string map_output_type_label(int type, int variant, const std::string& hazard_label = {});

}  // namespace kivran::map_output
