// The control-file line reader with its includes, variables and blocks: the input is the
// main control file of a small model folder (the first pass's test model, with its include
// files, event file and override files), run through the first pass as a model run does,
// scenario A and event Q100 given on the command line.

#include <cstdlib>
#include <string>

#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/line_reader.h"
#include "core/timers.h"
#include "fuzz_support.h"
#include "gis_layers.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/check_settings.h"
#include "core/run_options.h"
#include "stages/wiring_list.h"

namespace kf = kivran::fuzz;
namespace cp = kivran::control_passes;
namespace core = kivran::core;

namespace {
kf::Harness* harness = nullptr;
constexpr const char* kMainFile = "M01_~e1~_~s1~.kcf";

// The model folder afresh: the fixture's files, the host override file named for this
// computer, and nothing an earlier input created.
void fresh_model() {
  const kf::fs::path model = harness->dir() / "model";
  kf::fs::remove_all(model);
  kf::fs::copy(KIVRAN_FUZZ_MODEL, model, kf::fs::copy_options::recursive);
  kf::fs::rename(model / "_KIVRAN_Override_HOST.kcf", model / ("_KIVRAN_Override_" + cp::host_name() + ".kcf"));
}

void reset_modules() {
  core::reset_variables_table();
  core::reset_reader_settings();
  core::reset_inc_timers_state();
  kf::clear_used_layers();
  kivran::gis::gis_settings().reset();
  kivran::gis::reset_gis_message_services();
  kivran::gis_objects::output_settings().reset();
  kivran::gis_objects::mif_run_settings().reset();
  kivran::core::reset_run_options();
  cp::control_file_stack().reset();
  cp::scenario_event_slots().reset();
  cp::simulation_naming().reset();
  cp::control_file_run().reset();
  cp::run_logs().reset();
  cp::unit_constants() = cp::UnitConstants{};
  cp::set_build_defaults(false, false);
  cp::set_us_units();
  kivran::core::RunOptions& o = kivran::core::run_options();
  o.scenario_names[0] = "A";
  o.scenario_given[0] = true;
  o.any_scenario_given = true;
  o.event_names[0] = "Q100";
  o.event_given[0] = true;
  o.any_event_given = true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  harness = new kf::Harness("control_file");
  // The default simulations log folder comes from the environment: keep it in scratch.
  ::setenv("PROGRAMDATA", harness->path("programdata").c_str(), 1);
  ::setenv("USERNAME", "fuzz", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fresh_model();
  kf::Harness::write(harness->dir() / "model" / kMainFile,
                     std::string_view(reinterpret_cast<const char*>(data), size));
  harness->run([&] {
    reset_modules();
    kivran::stages::install_run_services();
    cp::ControlFileRun& run = cp::control_file_run();
    run.control_file = (harness->dir() / "model" / kMainFile).string();
    run.program_path = "KIVRAN_iDP_w64";
    run.no_console = true;
    kivran::real start = 0, end = 0, step = 0;
    std::int32_t status = -1;
    cp::kdsetup_s1(start, end, step, status);
  });
  kivran::gis::remove_gis_message_hooks();
  return 0;
}
