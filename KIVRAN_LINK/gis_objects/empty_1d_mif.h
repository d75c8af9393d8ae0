#pragma once
// Empty MapInfo templates of the 1D network's inputs, written line by line through the
// direct MapInfo path: a head, the kind's columns and "Data" in the .mif, an empty .mid.

#include <string_view>

#include "gis_objects/layer_schemas.h"
#include "gis_objects/mif_templates.h"

namespace kivran::gis_objects {

// The columns of a 1D template kind ("nd", "nwk", "nwke", "mh", "bc", "iwl", "tab", "WLL");
// nullptr for any other kind.
const ColumnList* empty_1d_mif_columns(std::string_view kind);

// Writes the eight templates with the prefix (template folder followed by "1d"); mode 2 is
// the only mode there is.
void write_empty_1d_mif_files(int mode, int log_unit, std::string_view prefix);

// One template: opens prefix + "_" + kind + suffix as a pair and writes the .mif; the units
// and the bounds used come back. count/start/interval belong to time-series kinds and are
// not used by these templates.
void write_empty_1d_mif_file(std::string_view kind, std::string_view prefix,
                             std::string_view suffix, int log_unit, int& mif_unit, int& mid_unit,
                             MifBounds& bounds, int count = 0, double start = 0.0,
                             double interval = 0.0);

}  // namespace kivran::gis_objects
