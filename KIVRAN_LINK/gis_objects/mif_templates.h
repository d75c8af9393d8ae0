#pragma once
// The direct MapInfo path for layers that are written or read line by line outside the
// layer table: opening a .mif/.mid pair on two units (with the projection check, the
// workspace line and the save-date check of input layers), writing the head of a new .mif
// from the run's projection, a header template or a non-earth default, and finding the
// CoordSys and Data lines of an open .mif.

#include <string>
#include <string_view>

#include "gis/mif_header.h"
#include "gis_objects/check_settings.h"

namespace kivran::gis_objects {

struct MifBounds {
  double xmin = 0.0, ymin = 0.0, xmax = 0.0, ymax = 0.0;
};

// Opens name.mif and name.mid (a .mif or .mid extension of the name is dropped first).
// mif_unit == -1 on entry opens the named attribute file only. mode is "I " for input;
// new layers are opened with "O " or "S ", which go to the opener unchanged.
void mifOpenLayerPair(std::string_view file_name, int& mif_unit, int& mid_unit,
                      std::string_view mode, int log_unit, MifRunSettings& settings);

// Writes "Version 300", the character set, the delimiter and the CoordSys line: the
// projection when given (its Bounds are read into `bounds`), else the template's lines up to
// its "Columns" line, else (after WARNING 0307 and the pause prompt) a non-earth line with
// the bounds.
void miWriteMifHeader(int mif_unit, std::string_view projection, std::string_view template_path,
                      int log_unit, MifBounds& bounds);

// Opens a new pair and writes its head from "Header.mif" beside the main control file and
// the extent of the domain.
void read_header_mif(std::string_view file_name, int log_unit, int& mif_unit, int& mid_unit,
                     std::string_view mode, const DomainFrame& domain);

// The comparison form of a text: upper case without blanks, tabs and quotes.
inline std::string gis_normalise_file_name(std::string_view text) {
  return gis::mif_normalise_coordsys(text);
}

// Reads on from the unit's position to the first CoordSys line and stores it trimmed in
// `result`; WARNING 0306 and `result` unchanged when there is none.
void mifFindCoordSysLine(std::string& result, int mif_unit);
// Rewinds and reads to just after the first line containing "Data"; WARNING 0313, the
// pause prompt and false when there is none.
bool mifFindDataLine(int mif_unit);

// The axis-aligned extent of the domain's grid.
MifBounds domain_extent(const DomainFrame& domain);

}  // namespace kivran::gis_objects
