#pragma once
// The mesh formats of the map output in the run: the driver's dataset step, value portions
// and mesh headers handed to the dataset writers (XMDF and GUX .dat) with the working zone,
// domain and run as those writers read them.

#include <cstdint>
#include <span>

#include "map_output/map_writers.h"

namespace kivran::map_output {

// The driver's dataset step, a domain's portion of a mesh dataset and the zone's mesh headers.
void dataset_step(int type, const MapCall& call, int statistic_kind, const TimePass& pass,
                  std::span<const std::int32_t> time_cell_flags, const MapDomainInput& in);
void mesh_dataset(const MeshDatasetCall& m);
void mesh_headers(int zone, const MapDomainInput& in);

// The activity count and value count of one step of the zone's mesh datasets: the cells
// (four triangles each on the triangle mesh) and the mesh points over every domain, the
// water level lines' vertices among the values and their elements apart.
struct ZoneMeshSize {
  std::int32_t cells = 0, values = 0, wll_elements = 0;
};
ZoneMeshSize zone_mesh_size(int zone);

// The per-type slots the driver tests, brought back in line with the zone record's dataset
// slots after a writer has changed them (a static ZH written once is not stepped again).
void follow_zone_record(int zone);

}  // namespace kivran::map_output
