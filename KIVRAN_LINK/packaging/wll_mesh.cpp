#include "packaging/wll_mesh.h"

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "network_reader/wll_layer.h"

namespace kivran::packaging {

// Module data: none (the WLLs are the 1D network's tables).

void write_own_wll_2dm(int log_unit, bool external, const MeshRunSettings& /*run*/, MeshWriterState& /*st*/) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, "Processing 1D WLLs and writing to GUX 2dm file...");
  const network_reader::WllTables& w = network_reader::wll_tables();
  if (external || w.running > 0 || !w.regions.empty())
    core::not_available("1D water level lines in the output mesh are");
  // No WLL: no node, triangle or MESHPART line, and no angle to give.
  for (const char* step : {"...setting up WLL connections", "...allocating GUX node numbers to WLLs",
                           "...allocating GUX node numbers to WLL regions",
                           "...checking for any unconnected WLL regions", "...writing 1D mesh to .2dm file",
                           "...determining 1D velocity vector angles"})
    core::console_line(step);
}

}  // namespace kivran::packaging
