/*
 * Holds the one set of structure-flow entries that callers share, and registers its emptying with
 * the module reset.
 */
#include "network_reader/structure_flow_entries.h"

#include "kivran/module_reset.h"

namespace kivran::network_reader {

namespace {

StructureFlowEntries g_entries;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_entries.reset(); });

}  // namespace

StructureFlowEntries& structure_flow_entries() { return g_entries; }

}  // namespace kivran::network_reader
