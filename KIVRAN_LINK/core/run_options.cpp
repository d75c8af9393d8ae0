#include "core/run_options.h"

namespace kivran::core {
namespace {
RunOptions g_run_options;
}  // namespace

RunOptions& run_options() { return g_run_options; }
void reset_run_options() { g_run_options = RunOptions{}; }

}  // namespace kivran::core
