#pragma once
// Opening a GIS layer: the one entry that hands out layer ids, and the openers of the
// MapInfo pair and of one shapefile set.

#include <string_view>

#include "gis/gis_layer_table.h"

namespace kivran::gis {

// Opens the layer and returns its id (1..100); 0 when an input shapefile set with a suffix
// does not exist. mode is "I " or "O "; geometry_letters are the output shapefile sets
// ("PLR"), the MapInfo shape letter or the suffix of an input set.
int OpenGIS(std::string_view file_name, std::string_view geometry_letters, std::string_view mode,
            bool attribute_only);
// The file kind of an extension (".mif", ".shp" ...): 1 MapInfo, 2 shapefile, -1 CSV.
int gisCheckFileFormat(std::string_view extension, bool attribute_only);

void OpenmifFile(std::string_view file_name, int& mif_unit, int& mid_unit, std::string_view mode,
                 bool attribute_only);
bool OpenshpFile(std::string_view file_name, std::string_view geometry_letters, DbfFileGroup& dbf,
                 ShpFileGroup& shp, std::string_view mode, bool attribute_only);

}  // namespace kivran::gis
