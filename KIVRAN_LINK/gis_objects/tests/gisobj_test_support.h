#pragma once
// Fixture for the check-layer and template writers: the GIS layer fixture (console to
// string streams, fresh module data, fatal paths that throw, the outside GIS reader) with
// the writers' run settings reset, and readers of written headers.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../gis/tests/gis_test_support.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"

namespace kivran::testing {

// The GIS layer fixture, with the run settings of the check-layer writers fresh as well.
class GisObjTest : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    gis_objects::output_settings().reset();
    gis_objects::mif_run_settings().reset();
    gis_objects::time_series_columns().reset();
    gis_objects::set_check_file_filter(nullptr);
  }
  void TearDown() override {
    gis_objects::set_check_file_filter(nullptr);
    GisTest::TearDown();
  }

  void use_shapefiles() {
    gis_objects::output_settings().gis_output_format = gis_objects::kFormatShapefile;
    gis_objects::output_settings().gis_output_extension = ".shp";
  }
  std::string prefix(const std::string& stem) const { return path(stem); }
};

// The column lines of a .mif header ("Name Type(width)" joined with ';'), and the count
// its "Columns" line announces.
struct MifColumns {
  int announced = -1;
  std::string joined;
};
inline MifColumns mif_columns(const std::string& mif_file) {
  MifColumns c;
  bool in_columns = false;
  for (const std::string& line : read_lines(mif_file)) {
    if (line.rfind("Columns ", 0) == 0) {
      c.announced = std::stoi(line.substr(8));
      in_columns = true;
      continue;
    }
    if (line == "Data") break;
    if (in_columns) {
      if (!c.joined.empty()) c.joined += ';';
      c.joined += line.substr(2);
    }
  }
  return c;
}

// The lines of a text file with their leading blanks removed: MapInfo style lines are
// compared by their content, whatever indentation the object writer gives them.
inline std::vector<std::string> left_trimmed_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines = read_lines(file);
  for (std::string& l : lines) l.erase(0, std::min(l.find_first_not_of(' '), l.size()));
  return lines;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The field lines of `ogrinfo -so` ("Name: String (20.0)" ...), in order.
inline std::vector<std::string> ogr_fields(const std::string& file) {
  std::vector<std::string> fields;
  bool after_extent = false;
  for (const std::string& line : split_lines(run_command("ogrinfo -ro -al -so '" + file + "' 2>/dev/null"))) {
    if (line.rfind("Layer SRS WKT", 0) == 0 || line.rfind("Extent", 0) == 0 ||
        line.rfind("Feature Count", 0) == 0) {
      after_extent = true;
      continue;
    }
    if (after_extent && line.find(": ") != std::string::npos && line.find(" (") != std::string::npos &&
        line[0] != ' ')
      fields.push_back(line);
  }
  return fields;
}

}  // namespace kivran::testing
