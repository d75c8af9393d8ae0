// The reader of the 1D boundary input: a control file, then the .mif and .mid of the 1d_bc
// layer "bc", with six 1D nodes and a small boundary database.

#include "boundary_database/bc_1d_reader.h"

#include <string>

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_1d_tables.h"
#include "boundary_database/bc_database.h"
#include "core/line_reader.h"
#include "fuzz_support.h"
#include "gis/gis_layer_table.h"
#include "structure_hydraulics/level_tables.h"

namespace kf = kivran::fuzz;
namespace bd = kivran::boundary_database;

namespace {
// Made once in LLVMFuzzerInitialize, which libFuzzer calls before the first input, then shared by
// every input; null until then.
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("bc_1d_reader");
  // Written once, since the writes for each input use other file names. Both entries draw on
  // q.csv: Q on its second column, H on its third, over times 0 to 2.
  kf::Harness::write(harness->path("bc_dbase.csv"),
                     "Name,Source,Column 1,Column 2\nQ,q.csv,Time,Q\nH,q.csv,Time,H\n");
  kf::Harness::write(harness->path("q.csv"), "Time,Q,H\n0,1,2\n1,2,3\n2,3,2.5\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  kf::Harness::write(harness->path("model.kcf"), parts[0]);
  kf::Harness::write(harness->path("bc.mif"), parts[1]);
  kf::Harness::write(harness->path("bc.mid"), parts[2]);
  harness->run([&] {
    // This state outlives a single input, so it is cleared before the read; otherwise a crash
    // could depend on earlier inputs and not reproduce from its own.
    kivran::core::reset_reader_settings();
    kivran::gis::gis_layer_table().reset();
    bd::reset_boundary_database();
    bd::bc_1d_services().reset();
    bd::rainfall_series_1d() = {};
    bd::Bc1dNodes nodes;
    nodes.id = {"N1", "N2", "N3", "N4", "N5", "2"};
    nodes.x = {100, 200, 300, 350, 320, 600};
    nodes.y = {500, 520, 400, 420, 460, 100};
    bd::Bc1dCounts c;
    c.ht = 2;
    c.qt = 3;
    c.hx = 1;
    c.max_ht = 5;
    c.max_qt = 5;
    bd::Bc1dTables tables;
    // The nodes must be filled in first, as their count, here 6, is passed to size the tables.
    tables.allocate(c, nodes.count(), 2, 3);
    bd::Bc1dReaderSettings s;
    s.main_control_file = harness->path("model.kcf");
    s.control_folder = harness->dir().string() + "/";
    s.slot_names[0] = "DEV";
    s.slot_active[0] = true;
    s.definition_names[0] = "Q100";
    s.definition_active[0] = true;
    s.snap_tolerance = 1.0;
    // Taken from the length of the whole input, so a replay makes the same choice: 120 bytes turn
    // it on, 121 leave it off.
    s.check_layer_wanted = size % 2 == 0;
    s.check_prefix = harness->path("run");
    s.work_capacity = 50;
    bd::read_1d_bcs(s, tables, nodes);
  });
  return 0;
}
