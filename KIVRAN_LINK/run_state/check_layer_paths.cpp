/*
 * Joins the parts as plain text with no separator: run1_, zpt, zone 2 named North and .shp give
 * run1_zpt_{North}.shp.
 */
#include "run_state/check_layer_paths.h"

#include "core/text.h"

namespace kivran::run_state {

std::string check_layer_path(const std::string& prefix, const std::string& stem, int zone,
                             const std::string& zone_name, const std::string& extension) {
  std::string path = prefix + stem;
  if (zone >= 1) path += "_{" + core::trimmed(zone_name) + "}";
  return path + extension;
}

}  // namespace kivran::run_state
