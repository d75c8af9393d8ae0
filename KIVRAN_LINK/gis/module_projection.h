#pragma once
// The CoordSys line of the MapInfo layers a module library writes, from what the engine
// hands it at the module's start.

#include <string>
#include <string_view>

namespace kivran::gis {

// The CoordSys line of the projection file when it names a layer with one, else the
// projection text itself, else a plain metre grid.
std::string module_coordsys_line(std::string_view projection_file, std::string_view projection_text);

}  // namespace kivran::gis
