// The boundary control reader after the sizing pass, on the same input as bc_sizing_pass:
// a .kbc, then the .mif and .mid of the layer "layer", on a 5 by 4 grid with two 1D nodes.
// Besides crashes, the target stops on any input where the reader stores more than the pass
// reserved (ERROR 2041) or the two counts differ (ERROR 2056): the two must always agree.

#include "boundaries_2d/bc_reader.h"

#include <cstdlib>
#include <string>

#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "fuzz_support.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis_objects/read_settings.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;
namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;

namespace {
kf::Harness* harness = nullptr;

void fresh_layers() {
  kivran::gis::gis_layer_table().reset();
  kivran::gis::tracked_layer_list().reset();
  kivran::gis::reset_gis_exits_guard();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("bc_reader");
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
  const bd::CellMethod method = static_cast<bd::CellMethod>(size % 3);
  const bool regions = size % 2 == 0;
  harness->run([&] {
    fresh_layers();
    kivran::gis_objects::object_read_settings().reset();
    bd::reset_boundary_database();
    bd::sizing_state().reset();
    b2::bc_reader_settings().reset();
    b2::bc_reader_context().reset();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(0, 0, 0, 10, 5, 4);
    std::vector<b2::BcNode> nodes(2);
    nodes[0].id = "A";
    nodes[0].x = 15, nodes[0].y = 25, nodes[0].bed = 0, nodes[0].connection = "SX  ", nodes[0].kind = 1;
    nodes[1].id = "B";
    nodes[1].x = 500, nodes[1].y = 500;
    bd::SizingCall call;
    int unit = 0;
    kivran::core::open_unit(unit, "I ", kbc, 0);
    call.unit = unit;
    call.folder = harness->dir().string();
    call.domain_name = "Fuzz";
    call.grid = {5, 4, 0, 0, 0, 10, 10};
    call.bc_regions = regions;
    call.method = method;
    // Both readers take the traversal of method C from one setting.
    call.line_cell_variant = size % 4 < 2;
    call.sx_offset_by_node_kind = true;
    for (const b2::BcNode& n : nodes) call.nodes.push_back({n.x, n.y, n.connection, n.kind});
    call.scenarios = {"A"};
    call.events = {"E"};
    bd::SizingCounts counts;
    bd::scan_bc_file(call, counts);
    kivran::core::close_unit(unit);

    fresh_layers();
    b2::BcSlots slots;
    b2::BcReaderCall r;
    r.kbc_path = kbc;
    r.domain_name = "Fuzz";
    r.grid = call.grid;
    r.method = method;
    r.line_cell_variant = call.line_cell_variant;
    r.alignment_cc = false;
    r.oblique_method_1 = true;
    r.defaults_year = regions ? 2030 : 2016;
    r.scenarios = call.scenarios;
    r.events = call.events;
    r.nodes = &nodes;
    // A unit of the outside river package, and every field the links write, so that the
    // sanitizers see each write the reader makes (padded 9 by 8).
    std::vector<b2::BcUnit> units(1);
    units[0].x = 35, units[0].y = 5, units[0].type = size % 5 == 0 ? 19 : 2;
    r.units = &units;
    std::vector<std::vector<kivran::real>> tables{{0, 1}};
    nodes[0].tables = {1};
    r.node_tables = &tables;
    r.weirs_on = size % 4 != 1;
    r.grid_solver = size % 7 == 0;
    constexpr std::size_t kCells = 9 * 8;
    std::vector<kivran::real> zc(kCells, -1), zu(kCells, -1), zv(kCells, -1), zh(kCells, -1), flc(kCells),
        flc_u(kCells), flc_v(kCells), wrf_u(kCells), wrf_v(kCells), cleared(kCells);
    std::vector<std::int32_t> code(kCells, 1);
    std::vector<double> oa(kCells), ob(kCells), oc(kCells), od(kCells);
    r.fields.nx = 9, r.fields.ny = 8;
    r.fields.zc = zc.data(), r.fields.zu = zu.data(), r.fields.zv = zv.data(), r.fields.zh = zh.data();
    r.fields.code = code.data();
    r.fields.flc = flc.data(), r.fields.flc_u = flc_u.data(), r.fields.flc_v = flc_v.data();
    r.fields.wrf_u = wrf_u.data(), r.fields.wrf_v = wrf_v.data(), r.fields.sx_cleared = cleared.data();
    r.fields.oblique = {oa.data(), ob.data(), oc.data(), od.data()};
    r.request = counts;
    r.slots = &slots;
    try {
      b2::kdrdbcf(r);
    } catch (const kivran::core::ProcessExit&) {
      if (b2::bc_reader_context().count_stop != 0) std::abort();
      throw;
    }
  });
  return 0;
}
