#pragma once
// Save-date check of exported GIS files against their source files.

#include <string_view>

namespace kivran::core {

// True when the layer may be used unchanged; false when the caller must open it again
// and repeat the check (both units are then closed and set to 0).
bool check_gis_save_date(std::string_view exported, std::string_view source, int& unit_a,
                         int& unit_b, bool newer_is_error, int gis_log_unit);

}  // namespace kivran::core
