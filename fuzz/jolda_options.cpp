// The 1D option pass of stage 1: the input is the main control file, the 1D control file and
// a file it reads in, cut at the part marker; every 1D line goes to the option table.

#include <cstdint>
#include <string>
#include <vector>

#include "control_passes/block_grammar.h"
#include "core/units.h"
#include "fuzz_support.h"
#include "gis/gis_exits.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_setup/jolda_option_checks.h"
#include "network_setup/jolda_option_table.h"

namespace kf = kivran::fuzz;
namespace nr = kivran::network_reader;
namespace ns = kivran::network_setup;

namespace {
kf::Harness* harness = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("jolda_options");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = kf::split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 3);
  kf::Harness::write(harness->path("model.kcf"), parts[0]);
  kf::Harness::write(harness->path("model.jcf"), parts[1]);
  kf::Harness::write(harness->path("inc.jcf"), parts[2]);
  harness->run([&] {
    kivran::gis::reset_gis_exits_guard();
    kivran::control_passes::scenario_event_slots().reset();
    nr::one_d_settings().reset();
    nr::one_d_switches().reset();
    nr::OneDSettings& s = nr::one_d_settings();
    s.main_control_file = harness->path("model.kcf");
    s.current_folder = harness->dir().string() + "/";
    kivran::core::open_unit(s.main_unit, "I ", s.main_control_file, 0);
    ns::init_jolda_options({});
    nr::jolda_options().run_name = "model";
    std::vector<ns::CheckFileRecord> records(1);
    ns::jolda_option_pass(records, size % 2 == 0);
  });
  return 0;
}
