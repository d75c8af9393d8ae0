#pragma once
// The GIS module's messages-layer writer, fatal exit, layer tracking, QGIS project entries
// and workspace closer in the services that call them, as start-up installs them: for the
// test programs of the folders below the stages, which cannot run the wiring list itself.

#include "core/exit_state.h"
#include "core/messages.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"

namespace kivran::testing {

inline void install_gis_hooks() {
  core::set_gis_message_writer(&gis::write_message_at);
  core::set_gis_exits(&gis::gisExits);
  gis::set_input_layer_tracker(&gis::track_opened_layer);
  gis::set_qgs_layer_writer(&gis::gisWriteHeader_qgs);
  gis::set_workspace_closer(&gis::gisCloseWorkspace);
}

}  // namespace kivran::testing
