/*
 * Picks the CoordSys line by precedence: a non-blank result from the named file wins over the
 * projection text, and a metre grid without bounds is the last resort.
 */
#include "gis/module_projection.h"

#include "core/text.h"
#include "gis/mif_header.h"

namespace kivran::gis {

std::string module_coordsys_line(std::string_view projection_file, std::string_view projection_text) {
  if (!core::str_is_blank(projection_file)) {
    const std::string line = mifReadCoordSysLine(core::trim(projection_file));
    if (!core::str_is_blank(line)) return line;
  }
  if (!core::str_is_blank(projection_text)) return core::trimmed(projection_text);
  return "CoordSys NonEarth Units \"m\"";
}

}  // namespace kivran::gis
