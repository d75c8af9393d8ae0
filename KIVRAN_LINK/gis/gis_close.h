#pragma once
// Closing GIS layers: a written shapefile set gets its final counts, lengths and extent
// rewritten into its headers, every unit of the slot is closed and the slot is freed.

#include "core/service_records.h"

namespace kivran::gis {

// Closes the layer and sets the caller's id to 0. An id below 1 is reported and ignored.
void gisCloseLayer(int& id);
// Closes every layer still open; closed is true when there was one.
void gisCloseAllLayers(bool& closed);
// Finishes the files of a written shapefile layer (nothing for MapInfo).
void gisWriteEoF(int id);

// The workspace files are finished by the rest of the GIS module after the layers are
// closed; it installs itself here.
using WorkspaceCloser = void (*)(int log_unit);
WorkspaceCloser set_workspace_closer(WorkspaceCloser fn);  // returns the previous one
WorkspaceCloser& workspace_closer();
KIVRAN_SERVICE_HOOK(workspace_closer)

}  // namespace kivran::gis
