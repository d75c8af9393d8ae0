#pragma once
// Result files opened with the outside reader of their kind, as a modeller opens them: what
// each reader said of a file that it failed on or warned about, "" when it opened the file
// cleanly. A reader that is not installed says nothing.

#include <regex>
#include <sstream>
#include <string>

#include "kivran_testing.h"

namespace kivran::testing {

// GDAL's own warnings ("Warning 1: ...") and errors ("ERROR 4: ..."); the bare words also
// turn up in its echo of a path, whose folder is named after the test.
inline bool gdal_complained(const std::string& out) {
  static const std::regex said("(Warning|ERROR) [0-9]+:");
  return std::regex_search(out, said);
}

// A netCDF raster: ncdump reads its header, and GDAL opens the file and every variable.
inline std::string netcdf_complaints(const fs::path& file) {
  std::string said;
  if (have_program("ncdump")) {
    const std::string head = program_output("ncdump -h '" + file.string() + "' 2>&1");
    if (head.rfind("netcdf ", 0) != 0 || head.find("variables:") == std::string::npos)
      said += "ncdump: " + head;
  }
  if (!have_program("gdalinfo")) return said;
  const std::string info = program_output("gdalinfo '" + file.string() + "' 2>&1");
  if (gdal_complained(info) || info.find("SUBDATASET_1_NAME=") == std::string::npos) said += "gdalinfo: " + info;
  std::istringstream in(info);
  for (std::string l; std::getline(in, l);) {
    const std::size_t at = l.find("_NAME=");
    if (l.find("SUBDATASET_") == std::string::npos || at == std::string::npos) continue;
    const std::string var = program_output("gdalinfo '" + l.substr(at + 6) + "' 2>&1");
    if (gdal_complained(var)) said += "gdalinfo " + l.substr(at + 6) + ": " + var;
  }
  return said;
}

// An XMDF file: h5dump reads every object of it, and it holds the one root group that mesh
// viewers look for.
inline std::string xmdf_complaints(const fs::path& file, const std::string& root) {
  if (!have_program("h5dump")) return {};
  const std::string out = program_output("h5dump -H '" + file.string() + "' 2>&1");
  if (out.find("h5dump error") != std::string::npos || out.find("GROUP \"" + root + "\"") == std::string::npos)
    return "h5dump: " + out;
  return {};
}

}  // namespace kivran::testing
