#pragma once
// Fixture for the GIS layer tests: console to string streams, fresh module data, fatal
// paths that throw, and helpers to fill objects and run the outside GIS reader.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/terminator.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "core_services_test.h"

namespace kivran::testing {

class GisTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    gis::gis_layer_table().reset();
    gis::gis_settings().reset();
    gis::gis_field_schema().reset();
    gis::gis_record_text().clear();
  }

  // Runs a fatal path; returns the console text it wrote (the numbered message with it).
  std::string fatal(const std::function<void()>& fn) {
    core::ScopedTerminator guard(&core::throwing_terminator);
    const std::size_t before = out_.str().size();
    bool ended = false;
    try {
      fn();
    } catch (const core::ProcessExit&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << "the run did not end";
    return out_.str().substr(before);
  }
};

// Coordinates of the object to be written.
inline void set_coords(std::initializer_list<std::pair<double, double>> pts) {
  gis::GisCoords& c = gis::gis_coords();
  int k = 0;
  for (const auto& [x, y] : pts) {
    ++k;
    c.x[static_cast<std::size_t>(k)] = x;
    c.y[static_cast<std::size_t>(k)] = y;
  }
  c.vertex_count = k;
}

inline gis::GisObject make_object(bool gis::GisObject::*flag, std::initializer_list<int> part_starts = {1}) {
  gis::GisObject o;
  gis::gisInitialiseObject(o);
  o.*flag = true;
  int k = 0;
  for (int s : part_starts) o.ir[static_cast<std::size_t>(++k)] = s;
  o.nr = k;
  return o;
}

// Writes one object and its record.
inline void write_object(int id, gis::GisObject obj, const std::string& record) {
  gis::gisWriteObject(id, obj);
  gis::gis_record_text() = record;
  gis::gisWriteRecord(id, obj);
}

// Standard output of a shell command (empty when it cannot run).
inline std::string run_command(const std::string& cmd) {
  std::string result;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return result;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) result.append(buf.data(), n);
  pclose(p);
  return result;
}

// The layer as the outside reader sees it: one CSV line per feature, WKT first.
inline std::vector<std::string> ogr_csv(const std::string& file) {
  const std::string text = run_command("ogr2ogr -f CSV /vsistdout/ '" + file +
                                       "' -lco GEOMETRY=AS_WKT 2>/dev/null");
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline std::string bytes_of(const std::string& file) { return read_text(file); }

inline std::int32_t be32_at(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(b[at])) << 24) |
                                   (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
                                   (std::uint32_t(std::uint8_t(b[at + 2])) << 8) |
                                   std::uint32_t(std::uint8_t(b[at + 3])));
}
inline std::int32_t le32_at(const std::string& b, std::size_t at) {
  return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(b[at + 3])) << 24) |
                                   (std::uint32_t(std::uint8_t(b[at + 2])) << 16) |
                                   (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
                                   std::uint32_t(std::uint8_t(b[at])));
}
inline double le64f_at(const std::string& b, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | std::uint8_t(b[at + static_cast<std::size_t>(i)]);
  double v = 0;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

}  // namespace kivran::testing
