/*
 * Keeps the single settings record behind structure_settings(); a module reset puts every field
 * back to its default.
 */
#include "structure_hydraulics/structure_settings.h"

#include "kivran/module_reset.h"

namespace kivran::structure_hydraulics {

namespace {
StructureSettings g_settings;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_settings.reset(); });
}  // namespace

StructureSettings& structure_settings() { return g_settings; }

}  // namespace kivran::structure_hydraulics
