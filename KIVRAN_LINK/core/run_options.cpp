#include "core/run_options.h"

#include "kivran/module_reset.h"

namespace kivran::core {
namespace {
RunOptions g_run_options;
}  // namespace

RunOptions& run_options() { return g_run_options; }
void reset_run_options() { g_run_options = RunOptions{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_run_options);

}  // namespace kivran::core
