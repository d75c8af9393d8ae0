/*
 * Carries out each layer command by kind: 2d_bc layers go object by object to the store's stage,
 * and the other kinds go either to the store's region and stream hooks or to the SA region table,
 * as the rules choose. For 2d_bc layers the connection pass comes first, since the objects look up
 * its table. Faults are gathered in two flags owned by the caller, which may be one and the same
 * variable. The counting pass takes the same route but skips connections.
 */
#include "boundaries_2d/bc_layer_commands.h"

#include "boundary_database/bc_layer_walk.h"
#include "core/console.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/read_next_object.h"

namespace kivran::boundaries_2d {

// The paths a scheme never takes.
bd::RegionStore& BcCommandStore::region_store() { gis::gis_internal_error("[bc layers - region store]"); }
void BcCommandStore::stream_object(const gis_objects::GisItem&) {
  gis::gis_internal_error("[bc layers - stream object]");
}
SaRegionTable& BcCommandStore::sa_regions(SaLayerCall&) { gis::gis_internal_error("[bc layers - SA table]"); }
void BcCommandStore::sa_region_made(const SaNewRegion&) {
  gis::gis_internal_error("[bc layers - SA region]");
}

void BcLayerCommands::layers(const bd::BcLayerCommand& c) {
  // Returns before command_started, so the store hears of such a layer only through
  // stream_layer_counted.
  if (c.kind == bd::BcLayerKind::kStream && call_.sizing && rules_.streams_counted_unopened) {
    store_.stream_layer_counted();
    return;
  }
  store_.command_started(c);
  if (c.kind == bd::BcLayerKind::kBc)
    bc_command(c);
  else if (rules_.regions_by_object_record)
    region_command(c);
  else
    sa_table_command(c);
}

// Blanks are trimmed before the cut, so leading ones use up none of the width: at width 32, a
// 40-character name keeps its first 32.
void BcLayerCommands::global_rainfall(const std::string& value) {
  store_.global_rainfall_object(core::str_adjustl_trim(value).substr(0, rules_.rainfall_name_width));
}

void BcLayerCommands::bc_command(const bd::BcLayerCommand& c) {
  std::vector<bd::BcLayer> layers = bd::open_bc_layers(c.value, call_.folder, call_.log_unit, true);
  BcObjectStage& objects = store_.bc_objects(c);
  ConnectionPassCall pass;
  pass.log_unit = call_.log_unit;
  pass.rules = rules_.reader;
  // The order of the tests matters: the store fills `pass` before the pass uses it, and a false
  // answer skips the pass.
  if (!call_.sizing && store_.connection_pass_inputs(pass) &&
      !connection_pass(layers, pass, store_.connection_links(), store_.connection_values()))
    file_error_ = true;
  for (const bd::BcLayer& layer : layers) {
    if (rules_.layers_rewound) gis::gisGotoBeginningOfData(layer.id);
    bd::BcObjectRead read;
    read.id = layer.id;
    read.log_unit = call_.log_unit;
    read.rules = rules_.reader;
    store_.bc_layer_read(layer, read);
    bd::BcObject o;
    for (;;) {
      const bool found = bd::next_bc_object(read, o);
      // The error flag and item count are taken before the loop can end, so a fault met by the
      // final, empty read is not lost.
      if (read.error_flag) command_error_ = true;
      store_.bc_items_read(read.items);
      if (!found) break;
      store_.bc_object_read(o);
      objects.object(o);
    }
  }
  if (!rules_.bc_layers_closed_last) bd::close_bc_layers(layers);
  store_.bc_layers_read();
  // Object faults are handled before unused connections are looked for. Where both flags are one
  // variable, a CN line that failed to snap counts here too.
  if (command_error_) bd::stop_for_deferred_errors(call_.log_unit);
  if (!call_.sizing) {
    if (bd::report_unused_connections(store_.connection_links(), store_.unused_connection_is_error(),
                                      call_.log_unit))
      command_error_ = true;
    if (command_error_) bd::stop_for_deferred_errors(call_.log_unit);
  }
  bd::close_bc_layers(layers);
}

// Stream objects are handed over one at a time through the reused item_, so its contents last only
// until the next read.
void BcLayerCommands::region_command(const bd::BcLayerCommand& c) {
  std::vector<bd::BcLayer> layers = bd::open_bc_layers(c.value, call_.folder, call_.log_unit, false);
  for (const bd::BcLayer& layer : layers) {
    if (rules_.layers_rewound) gis::gisGotoBeginningOfData(layer.id);
    if (c.kind == bd::BcLayerKind::kStream) {
      while (gis_objects::next_object_as_read(layer.id, item_)) store_.stream_object(item_);
      continue;
    }
    if (!bd::read_region_layer({.layer_id = layer.id,
                                .command = &c,
                                .streamlines = c.kind == bd::BcLayerKind::kSa,
                                .sizing = call_.sizing},
                               bd::kMeshRegionLayerRules, picker_, store_.region_store()))
      file_error_ = true;
  }
  // Nothing in this function sets command_error_ by name; a failed region layer reaches this test
  // only where both flags are one variable.
  if (command_error_) bd::stop_for_deferred_errors(call_.log_unit);
  bd::close_bc_layers(layers);
}

void BcLayerCommands::sa_table_command(const bd::BcLayerCommand& c) {
  SaLayerCall sa;
  sa.command = c;
  sa.folder = call_.folder;
  sa.log_unit = call_.log_unit;
  // The store completes `sa` with the domain and its offsets, so this call must come before either
  // layer reader.
  SaRegionTable& table = store_.sa_regions(sa);
  // A local flag lets the readers report a fault while file_error_ is only ever raised, never
  // cleared.
  bool error = false;
  if (c.kind == bd::BcLayerKind::kStream) {
    read_stream_layer(sa, table, error);
    if (error) file_error_ = true;
    return;
  }
  const std::string line = "Reading: " + core::path_join(call_.folder, core::str_adjustl_trim(c.value));
  core::console_line(line);
  if (call_.log_unit > 0) core::write_unit_line(call_.log_unit, line);
  const std::vector<SaNewRegion> made = read_sa_rf_layer(sa, picker_, table, error);
  if (error) file_error_ = true;
  // Regions already made are passed on even when the layer had an error.
  for (const SaNewRegion& r : made) store_.sa_region_made(r);
}

}  // namespace kivran::boundaries_2d
