#pragma once
// The flood viewer's output of each output zone at the end of set-up: the zone's control
// file, one grid result file per 2D domain (and the mesh result file when the zone writes
// 1D/2D link output) named in it, each with its header; and closing them at the end of the
// run. Where a domain lies and the zone's mesh come from the geometry subsystems.

#include <vector>

#include "core/service_records.h"
#include "flood_viewer/waterride_zone.h"

namespace kivran::flood_viewer {

// The flood viewer's start reaches the domains' frames (the stages' own from the start and
// after reset(); a test may replace it with a stand-in), and the zone's 1D/2D link output
// and mesh, which no build has yet.
struct WaterRideStartServices {
  WrrFrame (*domain_frame)(int domain) = nullptr;  // of the working domain
  bool (*zone_link_output)(int zone) = nullptr;    // unset: no link output
  WrbMesh (*zone_mesh)(int zone) = nullptr;
  void reset();
};
WaterRideStartServices& waterride_start_services();
KIVRAN_SERVICES(waterride_start_services, domain_frame, zone_link_output, zone_mesh)

// Zone z's files at [z].
std::vector<WaterRideZoneFiles>& waterride_zones();

// Opens zone z's control file `output_prefix` + ".wrc" and its result files in the
// "waterride" folder beside it, writing their headers. `make_current` makes a domain the
// working domain.
void start_waterride_zone(int zone, const std::string& output_prefix, int n_domains, void (*make_current)(int));

// Closes zone z's files (nothing when the zone has none).
void close_waterride_zone(int zone);

}  // namespace kivran::flood_viewer
