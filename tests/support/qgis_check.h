#pragma once
// Headless QGIS as an outside reader: runs tests/support/qgis_check.py on a result and
// hands back what it printed. QGIS's Python bindings belong to the system's Python, so that
// one is asked first. A test skips where QGIS is not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kivran_testing.h"

namespace kivran::testing {

inline std::string qgis_python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

inline bool have_qgis() {
  return std::system((qgis_python() + " -c 'import qgis.core' >/dev/null 2>&1").c_str()) == 0;
}

// `kind` is "raster", "mesh", "vector" or "project"; the arguments are quoted for the shell by the caller.
inline std::string qgis_check(const std::string& kind, const std::string& arguments) {
  const std::string script = std::string(KIVRAN_SOURCE_ROOT) + "/tests/support/qgis_check.py";
  return program_output(qgis_python() + " '" + script + "' " + kind + " " + arguments + " 2>/dev/null");
}

}  // namespace kivran::testing
