/*
 * Gives each test the same starting state and one route for grids: write a file into the scratch
 * folder, read or sample it, then check values and open units. SetUp clears the library's shared
 * cache, model extent and domains, so nothing carries over from an earlier test. Rows and columns
 * count from 1 with row 1 in the south; files hold the north row first, while arrays in memory run
 * column by column.
 */
#pragma once
// Fixture of the gridded-input tests: fresh core services and settings, a current 2D
// domain, grid files written into the scratch folder, and fatal paths that throw.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/units.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/raster_grids.h"

namespace kivran::testing {

namespace gi = kivran::gridded_inputs;
namespace gc = kivran::geometry_control;

class GridTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    commands::reset_control_settings();
    commands::control_settings().extras.process_all_grid = false;
    gi::metdesk_grid_cache().reset();
    gi::model_extent().reset();
    gc::domains_2d().reset();
    // Comes after the reset, so that a test's set_grid() acts on a newly made domain 1.
    gc::kdinit_2d_domain(1);
  }
  void TearDown() override {
    gi::metdesk_grid_cache().reset();
    CoreServicesTest::TearDown();
  }

  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }

  void write_text(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // reader opens it.
    std::ofstream(path(name), std::ios::binary) << text;
  }

  // An ESRI ASCII grid (values(r, c), row 1 south) with its header.
  static std::string asc_text(int ncols, int nrows, double xll, double yll, double cell,
                              const std::function<double(int, int)>& value, double nodata = -9999) {
    std::ostringstream s;
    // 17 significant digits bring a double back exactly from text.
    s.precision(17);
    s << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
      << "\ncellsize " << cell << "\nNODATA_value " << nodata << "\n";
    // With 3 rows the first line written is value(3, 1), value(3, 2) and so on.
    for (int r = nrows; r >= 1; --r) {
      for (int c = 1; c <= ncols; ++c) s << (c > 1 ? " " : "") << value(r, c);
      s << "\n";
    }
    return s.str();
  }

  // A binary float grid: base.hdr and base.flt.
  void write_flt(const std::string& base, int ncols, int nrows, double xll, double yll, double cell,
                 const std::function<double(int, int)>& value) {
    std::ostringstream h;
    h.precision(17);
    h << "ncols " << ncols << "\nnrows " << nrows << "\nxllcorner " << xll << "\nyllcorner " << yll
      << "\ncellsize " << cell << "\nNODATA_value -9999\nbyteorder LSBFIRST\n";
    write_text(base + ".hdr", h.str());
    std::ofstream f(path(base + ".flt"), std::ios::binary);
    for (int r = nrows; r >= 1; --r)
      for (int c = 1; c <= ncols; ++c) {
        const float v = static_cast<float>(value(r, c));
        // Bytes go out in the machine's own order, which matches the header's LSBFIRST on a
        // little-endian machine.
        f.write(reinterpret_cast<const char*>(&v), 4);
      }
  }

  // Header and values of a grid file through the readers.
  std::vector<real> read_all(const std::string& name, gi::GridHeader& h, std::int32_t format = 0) {
    // The header must be read first: it supplies the array size and the unit for the values.
    gi::read_grid_header(path(name), 0, format, h);
    std::vector<real> v(static_cast<std::size_t>(h.cells()));
    gi::read_grid_values(path(name), 0, h.unit, format, v, h.ncols, h.nrows);
    return v;
  }
  static real at(const std::vector<real>& v, const gi::GridHeader& h, int r, int c) {
    // With 3 rows, row 1 of column 2 is element 3.
    return v[static_cast<std::size_t>((c - 1) * h.nrows + (r - 1))];
  }

  static std::size_t open_files() { return core::unit_table().files.size(); }
};

}  // namespace kivran::testing
