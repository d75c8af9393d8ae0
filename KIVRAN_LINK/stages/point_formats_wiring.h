#pragma once
// The map output formats read by the outside viewers and the binary grid output, in a run:
// the Blue Kenue T3 headers and frames, the flood viewer's point and grid files (from the
// whole model's point values) and its per-domain cell files, and the .kgo files, whose
// headers set-up writes. Each zone keeps its own files and the numbering of its mesh.

namespace kivran::stages {

// The header blocks of every output zone's .kgo files (set-up stage 3).
void write_kgo_zone_headers();

// Installs the writers into the map output's table.
void install_point_format_writers();

}  // namespace kivran::stages
