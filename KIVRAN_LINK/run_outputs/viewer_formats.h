#pragma once

#include <span>

#include "map_output/final_output_writers.h"
#include "map_output/map_writers.h"
#include "flood_viewer/waterride_start.h"

// The map output formats read by the outside viewers and the binary grid output, in a run:
// the Blue Kenue T3 headers and frames, the flood viewer's point and grid files (from the
// whole model's point values) and its per-domain cell files, and the .kgo files, whose
// headers set-up writes. Each zone keeps its own files and the numbering of its mesh.

namespace kivran::run_outputs {

// The header blocks of every output zone's .kgo files (set-up stage 3).
void write_kgo_zone_headers();

// The writers the map output reaches up for: Blue Kenue, flood-viewer and .kgo outputs of
// one type, a zone's cell results and their maxima, a zone's grid planes and T3 headers,
// and the flood viewer's link file of a zone.
void point_formats(int type, const map_output::MapCall& call, int statistic_selector, std::span<const float> points);
void wrc_step(int zone, const map_output::MapCall& call, const map_output::MapDomainInput& in);
void wrc_maxima(const map_output::FinalPass& pass);
void wrr_grid_fill(int zone, int member, std::span<const float> pairs, std::span<float> plane, bool ground);
void t3_headers(int zone);
bool zone_link_output(int zone);
flood_viewer::WrbMesh zone_link_mesh(int zone);

}  // namespace kivran::run_outputs
