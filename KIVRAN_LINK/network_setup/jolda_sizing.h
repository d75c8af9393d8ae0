#pragma once
// The 1D dimension values derived from the counts of the sizing pass, their checks, the
// memory lines of the 1D set-up and the header records of the 1D results file (.jof).

#include <cstdint>
#include <string>
#include <string_view>

#include "network_reader/jolda_counts.h"

namespace kivran::network_setup {

// Output times from the first output time (the later of start and first output) to the end,
// hours; 0 when the interval is not positive.
std::int32_t output_time_count(double start, double end, double first_output, double interval);

struct JoldaDimensions {
  network_reader::JoldaCounts values;  // each at least 1 (other tables at least 2)
  std::int32_t output_times = 0;
  std::int32_t longest_table = 1;
  std::int32_t results_length = 1;
};
JoldaDimensions jolda_dimensions(const network_reader::JoldaCounts& counts, std::int32_t output_times);

// ERROR 1301 to 1305 in their order; each ends the run.
void check_jolda_counts(const network_reader::JoldaCounts& counts);

// "<label><Mb as I10> Mb" for a span of `elements` 4-byte elements.
std::string memory_line(std::string_view label, std::int64_t elements);

// The header of the .jof up to " OPERATIONS CALLED UP -", from the counts as found, the
// options and the build text.
std::string jof_header(const network_reader::JoldaCounts& counts, std::string_view build_text, bool us_units);
// The records written after the dimension checks and the workspace layout.
std::string jof_program_record();
std::string jof_memory_record(bool total, std::int64_t end_position);

}  // namespace kivran::network_setup
