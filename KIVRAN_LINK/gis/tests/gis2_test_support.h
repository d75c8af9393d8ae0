#pragma once
// Fixture of the tests of the messages layer, the workspaces, the tracked layers and the
// GIS exit: console captured, core and GIS module data fresh, the GIS hooks installed for
// the test and taken out after it (the other tests of this program run without them).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/tests/console_capture.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/mif_header.h"
#include "gis_hooks.h"

namespace kivran::testing {

namespace gis = kivran::gis;

// Runs a command and returns its standard output (and error).
inline std::string run_command(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((cmd + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe.get())) out += buf.data();
  return out;
}

struct Column {
  const char* name;
  const char* type;
  int width;
};

class GisServicesTest : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::reset_gis_message_services();
    install_gis_hooks();
    gis::gis_settings().gis_coordsys_line = std::string(gis::kNonEarthCoordSys);
  }
  void TearDown() override {
    gis::remove_gis_message_hooks();
    CoreIoTest::TearDown();
  }

  // An output layer under the test folder with its header written; the columns default to
  // those of the messages layer.
  int open_output(const std::string& name, const std::string& letters,
                  const std::vector<Column>& columns = {{"Message", "Char", 200}, {"Wiki_Link", "Char", 64}}) {
    const int id = gis::OpenGIS(path(name), letters, "O ", false);
    gis::GisFieldSchema& schema = gis::gis_field_schema();
    schema.reset();
    for (const Column& c : columns) schema.add(c.name, c.type, c.width);
    gis::gisWriteHeader(id);
    return id;
  }
  // One object with the given vertices, then its attribute record.
  void write_object(int id, gis::GisObject& obj, const std::vector<std::pair<double, double>>& points,
                    const std::string& record = "\"object\",\"\"") {
    gis::GisCoords& c = gis::gis_coords();
    c.vertex_count = static_cast<int>(points.size());
    for (std::size_t j = 0; j < points.size(); ++j) {
      c.x[j + 1] = points[j].first;
      c.y[j + 1] = points[j].second;
    }
    gis::gisWriteObject(id, obj);
    gis::gis_record_text() = record;
    gis::gisWriteRecord(id, obj);
  }
  void write_point(int id, double x, double y) {
    gis::GisObject obj;
    obj.is_point = true;
    write_object(id, obj, {{x, y}});
  }
  // The small line layer of the test data, copied into `folder` and opened for reading.
  int open_roads_input(const std::string& folder = ".") {
    fs::create_directories(dir_ / folder);
    fs::copy(data_dir() / "gis2/roads.mif", dir_ / folder / "roads.mif");
    fs::copy(data_dir() / "gis2/roads.mid", dir_ / folder / "roads.mid");
    return gis::OpenGIS(path(folder + "/roads.mif"), "", "I ", false);
  }
};

}  // namespace kivran::testing
