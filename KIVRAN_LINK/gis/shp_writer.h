#pragma once
// Shapefile records: one object as a .shp record and its .shx index entry.

#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::gis {

// Writes the object (coordinates from gis_coords) as the next record of the set and grows
// the set's running bounding box.
void shpWriteObject(GisObject& obj, ShpFileGroup& set);

}  // namespace kivran::gis
