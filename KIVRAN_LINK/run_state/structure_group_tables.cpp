/*
 * Holds the run's one set of structure group tables and registers the reset that empties them.
 */
#include "run_state/structure_group_tables.h"

#include "kivran/module_reset.h"

namespace kivran::stages {

StructureGroupTables& structure_group_tables() {
  static StructureGroupTables t;
  return t;
}

namespace {
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { structure_group_tables().reset(); });
}  // namespace

}  // namespace kivran::stages
