#pragma once
// The MapInfo branch of the object writers: one object as MIF text, then the layer's
// style lines; and the small name routine of the GIS library.

#include <string>
#include <string_view>

#include "gis/gis_object.h"

namespace kivran::gis {

// Writes the object (coordinates from gis_coords, a text object's text from
// gis_record_text) to the .mif unit, then style1 and style2 when not blank.
void mifWriteObject(const GisObject& obj, int mif_unit, std::string_view style1,
                    std::string_view style2);

// The text in upper case, left-adjusted, blank-padded to 1000 characters.
std::string gis_trim_file_name(std::string_view text);

}  // namespace kivran::gis
