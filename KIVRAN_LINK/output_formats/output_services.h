#pragma once
// Start-up hands the output-format services to the subsystems below that call them: the
// build defaults, the first pass's zone loop and the map-output files.

namespace kivran::output_formats {

void install_output_format_services();

}  // namespace kivran::output_formats
