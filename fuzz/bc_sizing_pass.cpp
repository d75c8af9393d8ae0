// The boundary control file's sizing pass: the input is a .kbc, then the .mif and .mid of
// the layer "layer" that its Read GIS BC, SA and RF commands may name, sized on a 5 by 4
// grid with two 1D nodes (one inside, one outside) and a fixed boundary database.

#include "boundary_database/bc_sizing_pass.h"

#include <string>

#include "boundary_database/bc_database.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis_objects/read_settings.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;

namespace {
kf::Harness* harness = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("bc_sizing_pass");
  kf::Harness::write(harness->path("db.csv"),
                     "Source,\"Name\",Column 2,Column 1,TimeAdd,ValueMult,ValueAdd\n"
                     "q.csv,Q,V,Time,,,\nq.csv,Tide,V,Time,,,\n");
  kf::Harness::write(harness->path("q.csv"), "Time,V\n0,1\n1,2\n2,3\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  const std::string kbc = harness->path("model.kbc");
  kf::Harness::write(kbc, parts[0]);
  kf::Harness::write(harness->path("layer.mif"), parts[1]);
  kf::Harness::write(harness->path("layer.mid"), parts[2]);
  harness->run([&] {
    kivran::gis::gis_layer_table().reset();
    kivran::gis::tracked_layer_list().reset();
    kivran::gis::reset_gis_exits_guard();
    kivran::gis_objects::object_read_settings().reset();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 5, 4);
    int unit = 0;
    kivran::core::open_unit(unit, "I ", kbc, 0);
    bd::SizingCall call;
    call.unit = unit;
    call.folder = harness->dir().string();
    call.domain_name = "Fuzz";
    call.grid = {5, 4, 0, 0, 0, 10, 10};
    call.bc_regions = size % 2 == 0;
    call.method = static_cast<bd::CellMethod>(size % 3);
    call.nodes = {{15, 25, "SX P", 1}, {500, 500, "SX  ", 0}};
    call.scenarios = {"A"};
    call.events = {"E"};
    bd::SizingCounts counts;
    bd::scan_bc_file(call, counts);
  });
  return 0;
}
