#pragma once
// The 1D result layers: extreme levels at nodes (1d_mmH), extreme flows and velocities of
// channels (1d_mmQ, 1d_mmV), how full culverts ran (1d_ccA), and the time-series layers
// that carry each channel's and node's whole series (TS, TSF, TSL, TSMB, TSMB1d2d). Every
// call rewrites them from the results stored so far.

#include <cstdint>
#include <span>

#include "core/service_records.h"

namespace kivran::network_outputs {

// The 1D settings the layers read.
struct MmLayerSettings {
  double wet_depth_1d = 0.001;          // depth above a node's bed at which it counts as wet
  double surcharge_cutoff_depth = 0.0;  // PIT SURCHARGE CCA CUTOFF DEPTH, written as Sur_CD
  bool ts_shared_with_plot = false;     // TS stays open for the 2D plot output
  bool command_source_is_jcf = false;   // no TSMB1d2d layer
  void reset() { *this = MmLayerSettings{}; }
};
MmLayerSettings& mm_layer_settings();

// What the layers reach above this folder, installed at start-up: the linked 2D cells of a
// node drawn into `layer` (MapInfo: one region of a two-part collection; shapefile: one
// polygon per cell), returning how many there are; `prepare_node_cells`, when installed, is
// called once before the nodes are drawn, so the links are gathered once per layer.
struct MmLayerHooks {
  void (*prepare_node_cells)() = nullptr;
  std::int32_t (*write_node_cell_collection)(int layer, std::int32_t node) = nullptr;
  void reset() { *this = MmLayerHooks{}; }
};
MmLayerHooks& mm_layer_hooks();
KIVRAN_SERVICES(mm_layer_hooks, prepare_node_cells, write_node_cell_collection)

// The TS layer left open for the plot output (0: none).
int& shared_ts_layer();

// Writes the nine layers of the results stored in results_1d() over network_1d(), named
// after output_file_names().prefix_1d, in the run's GIS format.
void write_1d_mm_layers(int log_unit);

// The writer at a 1D output time (nothing until the 1D set-up has sized the store).
void write_1d_mm_layers_at_output(int log_unit, std::span<double> d, std::span<double> r, std::span<std::int32_t> i);

}  // namespace kivran::network_outputs
