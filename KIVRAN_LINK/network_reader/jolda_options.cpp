#include "network_reader/jolda_options.h"

#include "kivran/module_reset.h"
#include "network_reader/jolda_counts.h"

namespace kivran::network_reader {

namespace {
JoldaOptions g_options;
JoldaCounts g_counts;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_options.reset();
  g_counts.reset();
});
}  // namespace

JoldaOptions& jolda_options() { return g_options; }
JoldaCounts& jolda_counts() { return g_counts; }

}  // namespace kivran::network_reader
