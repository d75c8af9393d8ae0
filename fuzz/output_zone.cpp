// The output-zone layer reader: two parts, the zone layer's .mif and .mid, whose regions
// select the cells of a zone on a small domain (4 by 7 cells of 10 m).

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gis_layers.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/domain_2d.h"
#include "output_formats/output_zone_cells.h"

namespace kf = kivran::fuzz;
namespace of = kivran::output_formats;
namespace go = kivran::gis_objects;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("output_zone");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
  kf::Harness::write(harness->dir() / "zone.mif", parts[0]);
  // Shares the base name of the .mif, since the request below names only zone.mif and a MapInfo
  // layer pairs its two files by name.
  kf::Harness::write(harness->dir() / "zone.mid", parts[1]);
  harness->run([&] {
    kf::clear_used_layers();
    kivran::gis::gis_settings().reset();
    kivran::gis::gis_field_schema().reset();
    // The domains are global, so they are cleared and domain 1 made anew before the reference to
    // it is taken.
    go::domains_2d().reset();
    go::kdinit_2d_domain(1);
    go::Domain2D& dom = go::domain_2d();
    dom.set_grid(0.0, 0.0, 0.0, 10.0, 4, 7);
    // One flag per cell of the grid just set, all zero at the start of each input.
    std::vector<kivran::logical4> flags(static_cast<std::size_t>(dom.nx * dom.ny), 0);
    of::ZoneCellRequest req;
    req.layer = harness->path("zone.mif");
    // These numbers follow from the grid and must change with it: 7 cells of 10 m span 0 to 70 and
    // 4 span 0 to 40; at a spacing of 5 that gives 14 and 8, the ends of the two ranges starting
    // at 1.
    req.model = {0.0, 70.0, 0.0, 40.0, 0.0, 0.0, 5.0, 5.0, 1, 14, 1, 8, 0.0, 0.0};
    req.high_res = true;
    // A quarter of the 10 m cell, so each cell is 4 by 4 at this spacing.
    req.hr_dx = req.hr_dy = 2.5;
    of::ZoneCells zone;
    of::define_output_zones(1, dom, req, flags, zone);
  });
  return 0;
}
