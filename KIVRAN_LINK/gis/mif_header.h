#pragma once
// Small routines on MapInfo headers: the CoordSys line of a file, copying a head from one
// .mif to another, and the comparison form of a CoordSys line.

#include <string>
#include <string_view>

namespace kivran::gis {

inline constexpr std::string_view kNonEarthCoordSys =
    "CoordSys NonEarth Units \"m\" Bounds(-9999999, -9999999) (9999999, 9999999)";

// The CoordSys line of the named .mif (or header) file, or the non-earth default.
std::string mifReadCoordSysLine(std::string_view file_name);
// Reads forward from the unit's position to the first line containing "CoordSys";
// blank when there is none (WARNING 0306 on a failed read).
std::string mif_find_coordsys_line(int unit, bool* found = nullptr);
// Copies the header lines of one open .mif to another, up to its "Columns" line.
void mifCopyHeader(int from_unit, int to_unit);
// Upper case without blanks, tabs and quotes.
std::string mif_normalise_coordsys(std::string_view text);
// The text before its first "BOUNDS" when that starts after the first character.
std::string mif_coordsys_without_bounds(std::string_view text);

}  // namespace kivran::gis
