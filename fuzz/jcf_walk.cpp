// The 1D control-file walk and the 1D boundary sizing pass on top of it: the input is the
// main control file, the 1D control file and a file it reads in, then the .mif and .mid of
// the 1d_bc layer "bc" (over a fixed boundary database), cut at the part marker.

#include <cstdint>
#include <string>

#include "boundary_database/bc_database.h"
#include "control_passes/block_grammar.h"
#include "core/units.h"
#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "network_reader/bc_sizing_pass.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/network_tables.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;
namespace core = kivran::core;

namespace {
kf::Harness* harness = nullptr;

void fresh_tables() {
  kivran::gis::gis_layer_table().reset();
  kivran::gis::reset_gis_exits_guard();
  kivran::control_passes::scenario_event_slots().reset();
  kivran::boundary_database::reset_boundary_database();
  nr::one_d_settings().reset();
  nr::one_d_switches().reset();
  nr::network_1d().reset();
  nr::bc_sizing().reset();
}

void open_main() {
  nr::OneDSettings& s = nr::one_d_settings();
  s.main_control_file = harness->path("model.kcf");
  s.current_folder = harness->dir().string() + "/";
  core::open_unit(s.main_unit, "I ", s.main_control_file, 0);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("jcf_walk");
  kf::Harness::write(harness->path("bc_dbase.csv"), "Name,Source,Column 1,Column 2\nQ,q.csv,Time,V\n");
  kf::Harness::write(harness->path("q.csv"), "Time,V\n0,1\n1,2\n2,3\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 5);
  kf::Harness::write(harness->path("model.kcf"), parts[0]);
  kf::Harness::write(harness->path("model.jcf"), parts[1]);
  kf::Harness::write(harness->path("inc.jcf"), parts[2]);
  kf::Harness::write(harness->path("bc.mif"), parts[3]);
  kf::Harness::write(harness->path("bc.mid"), parts[4]);
  // The walk alone, every line handed to a handler that keeps nothing, under both policies.
  harness->run([&] {
    fresh_tables();
    kivran::control_passes::scenario_event_slots().name(1) = "A";
    kivran::control_passes::scenario_event_slots().is_selected(1) = true;
    open_main();
    std::size_t n = 0;
    nr::JcfPassHandler handler;
    handler.command = [&](const nr::JcfLine& l) { n += l.command.size(); };
    nr::run_rewound_jcf_pass(handler);
    // Again as the counting scan of stage 1 walks it.
    handler.policy = nr::JcfScanPolicy::counting;
    nr::run_rewound_jcf_pass(handler);
  });
  // The sizing pass over the same tree, its report in a 1D log.
  harness->run([&] {
    fresh_tables();
    open_main();
    int log = 0;
    core::open_unit(log, "O ", harness->path("sizing.jlf"), 0);
    bool error = false;
    nr::read_1d_control_file(log, error);
  });
  fresh_tables();
  return 0;
}
