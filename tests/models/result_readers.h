#pragma once
// Plain readers of the result files a modeller opens: ESRI ASCII grids as a list of cell
// values (north row first, as the file holds them), one netCDF variable as ncdump prints it,
// and the cells of a CSV line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kivran_testing.h"

namespace kivran::testing {

struct AscGrid {
  int cols = 0, rows = 0;
  double nodata = -9999.0;
  double x0 = 0, y0 = 0, cell = 0;  // the south-west corner and the cell size
  std::vector<double> v;  // rows from the north, each from the west

  // The value of the cell holding the point (x, y), or the null outside the grid.
  double at(double x, double y) const {
    const double c = std::floor((x - x0) / cell), r = rows - 1 - std::floor((y - y0) / cell);
    if (c < 0 || r < 0 || c >= cols || r >= rows) return nodata;
    return v[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
};

inline AscGrid read_asc(const fs::path& file) {
  AscGrid g;
  std::istringstream in(read_text(file));
  std::string key;
  for (int k = 0; k < 6 && in >> key; ++k) {
    double value = 0;
    in >> value;
    if (key == "ncols") g.cols = static_cast<int>(value);
    if (key == "nrows") g.rows = static_cast<int>(value);
    if (key == "NODATA_value") g.nodata = value;
    if (key == "xllcorner") g.x0 = value;
    if (key == "yllcorner") g.y0 = value;
    if (key == "cellsize") g.cell = value;
  }
  for (double x = 0; in >> x;) g.v.push_back(x);
  return g;
}

// The values of `var` in storage order (the last dimension fastest); a fill value ("_") reads
// as -999. `options` go to ncdump as given ("-p 9,17" prints every digit a float holds).
inline std::vector<double> ncdump_values(const fs::path& file, const std::string& var,
                                         const std::string& options = "") {
  const std::string out = program_output("ncdump " + options + " -v " + var + " '" + file.string() + "'");
  const std::string head = "\n " + var + " =";
  const std::size_t at = out.find(head, out.find("data:"));
  std::vector<double> v;
  if (at == std::string::npos) return v;
  const std::size_t end = out.find(';', at);
  std::string data = out.substr(at + head.size(), end - at - head.size());
  for (char& c : data)
    if (c == ',') c = ' ';
  std::istringstream in(data);
  for (std::string cell; in >> cell;) v.push_back(cell == "_" ? -999.0 : std::strtod(cell.c_str(), nullptr));
  return v;
}

inline std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) {
    const std::size_t a = cell.find_first_not_of(" \""), b = cell.find_last_not_of(" \"");
    out.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
  }
  return out;
}

// The records of the grid solver's volume account (_MB_VELIX.csv) after its header line, as
// numbers; the columns of its time, its source and rainfall volume in, and the volume held.
inline std::vector<std::vector<double>> account_rows(const std::vector<std::string>& lines) {
  std::vector<std::vector<double>> rows;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::vector<double> v;
    for (const std::string& c : csv_cells(lines[k])) v.push_back(std::stod(c));
    rows.push_back(v);
  }
  return rows;
}
inline constexpr std::size_t kAccountTime = 0, kAccountSourcesIn = 12, kAccountTotal = 21;

// The points of a MIF layer's "Point x y" lines, in order.
inline std::vector<std::pair<double, double>> mif_points(const std::vector<std::string>& lines) {
  std::vector<std::pair<double, double>> points;
  for (const std::string& line : lines) {
    if (line.rfind("Point", 0) != 0) continue;
    std::stringstream at(line.substr(5));
    double x = 0, y = 0;
    at >> x >> y;
    points.emplace_back(x, y);
  }
  return points;
}

// The rows of numbers of a plot-output file (time first), its two header lines left out.
inline std::vector<std::vector<double>> po_rows(const std::vector<std::string>& lines) {
  std::vector<std::vector<double>> rows;
  for (std::size_t k = 2; k < lines.size(); ++k) {
    std::vector<double> v;
    std::stringstream in(lines[k]);
    for (std::string cell; std::getline(in, cell, ',');)
      if (cell.find('"') == std::string::npos && cell.find_first_of("0123456789") != std::string::npos)
        v.push_back(std::stod(cell));
    if (!v.empty()) rows.push_back(v);
  }
  return rows;
}

// The records of a GIS layer as ogrinfo lists them: each field's text after " = ", and with
// `geometry` the object's well-known text under "geometry".
using Record = std::map<std::string, std::string>;
inline std::vector<Record> ogr_records(const fs::path& layer, bool geometry = false) {
  std::vector<Record> out;
  std::istringstream in(program_output("ogrinfo -q -al '" + layer.string() + "' 2>/dev/null"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      out.emplace_back();
      continue;
    }
    const std::size_t eq = line.find(" = "), paren = line.find(" (");
    if (geometry && !out.empty() && eq == std::string::npos) {
      // The object's geometry as well-known text: "POINT (x y)", "POLYGON ((...))".
      const std::size_t start = line.find_first_not_of(' ');
      if (start != std::string::npos && line.find('(') != std::string::npos && std::isupper(line[start]))
        out.back()["geometry"] = line.substr(start);
      continue;
    }
    if (out.empty() || eq == std::string::npos || paren == std::string::npos || paren > eq) continue;
    const std::size_t start = line.find_first_not_of(' ');
    std::string value = line.substr(eq + 3);
    value.erase(value.find_last_not_of(' ') + 1);
    out.back()[line.substr(start, paren - start)] = value;
  }
  return out;
}

// The features of a layer as ogrinfo lists them, each with its geometry's text under "geometry".
inline std::vector<Record> ogr_features(const fs::path& layer) {
  std::vector<Record> out;
  std::istringstream in(program_output("ogrinfo -q -al '" + layer.string() + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("OGRFeature(", 0) == 0) {
      out.emplace_back();
      continue;
    }
    if (out.empty()) continue;
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::size_t eq = line.find(" = "), paren = line.find(" (");
    if (line.compare(start, 5, "POINT") == 0 || line.compare(start, 7, "POLYGON") == 0 ||
        line.compare(start, 12, "MULTIPOLYGON") == 0)
      out.back()["geometry"] = line.substr(start);
    else if (eq != std::string::npos && paren != std::string::npos && paren < eq)
      out.back()[line.substr(start, paren - start)] = line.substr(eq + 3);
  }
  return out;
}

// The value after "key == " in a file of such lines (a .ksf, a .2dm.info); "" when absent.
inline std::string keyed_value(const std::vector<std::string>& lines, const std::string& key) {
  const std::string head = key + " == ";
  for (const std::string& l : lines)
    if (l.rfind(head, 0) == 0) return l.substr(head.size());
  return {};
}

// Maxima at least every output time's grid, minima (when given) at most, cell by cell.
// Returns the number of cells where the water rose and fell (its highest value more than
// 0.01 above the last output time), where the maximum must stand above the last output.
inline int expect_bounds(const std::vector<AscGrid>& times, const AscGrid& max, const AscGrid* min,
                         const std::string& what) {
  if (times.empty() || max.v.empty()) {
    ADD_FAILURE() << what << ": no grids";
    return 0;
  }
  const std::size_t n = max.v.size();
  int rose_and_fell = 0;
  for (const AscGrid& g : times) EXPECT_EQ(g.v.size(), n) << what;
  if (min != nullptr) EXPECT_EQ(min->v.size(), n) << what;
  for (std::size_t k = 0; k < n; ++k) {
    double top = -1e30, bottom = 1e30;
    for (const AscGrid& g : times) {
      if (k >= g.v.size()) return rose_and_fell;
      top = std::max(top, g.v[k]);
      bottom = std::min(bottom, g.v[k]);
    }
    EXPECT_GE(max.v[k], top - 1e-3) << what << " maximum, cell " << k;
    if (top > times.back().v[k] + 0.01) {
      ++rose_and_fell;
      EXPECT_GT(max.v[k], times.back().v[k] + 0.005) << what << " maximum, cell " << k;
    }
    if (min != nullptr && k < min->v.size()) EXPECT_LE(min->v[k], bottom + 1e-3) << what << " minimum, cell " << k;
  }
  return rose_and_fell;
}

// The mesh's maxima and minima of `quantity` (an XMDF dataset group's name) bound its value
// at every node and step, and its time of peak level at each node lies within one output
// interval of the step with the highest level, where that peak stands clear of the level at
// the end. Returns the number of such peaked nodes. Without `minima` the mesh must hold none.
inline int expect_mesh_bounds(const fs::path& xmdf, const std::string& root, const std::string& quantity,
                              std::size_t nodes, std::size_t steps, bool minima = true) {
  const std::string group = "/" + root + "/";
  const std::vector<double> t = h5dump_values(xmdf, group + "Temporal/" + quantity + "/Values");
  const std::vector<double> max = h5dump_values(xmdf, group + "Maximums/" + quantity + "/Values");
  const std::vector<double> min = h5dump_values(xmdf, group + "Minimums/" + quantity + "/Values");
  if (t.size() != steps * nodes || max.size() != nodes || min.size() != (minima ? nodes : 0)) {
    ADD_FAILURE() << quantity << ": " << t.size() << " step values, " << max.size() << " maxima and " << min.size()
                  << " minima for " << steps << " steps of " << nodes << " nodes";
    return 0;
  }
  int rose_and_fell = 0;
  for (std::size_t k = 0; k < nodes; ++k) {
    double top = -1e30;
    for (std::size_t s = 0; s < steps; ++s) {
      const double x = t[s * nodes + k];
      top = std::max(top, x);
      EXPECT_GE(max[k], x - 1e-4) << quantity << " node " << k + 1 << " step " << s;
      if (minima) EXPECT_LE(min[k], x + 1e-4) << quantity << " node " << k + 1 << " step " << s;
    }
    if (top > t[(steps - 1) * nodes + k] + 0.01) {
      ++rose_and_fell;
      EXPECT_GT(max[k], t[(steps - 1) * nodes + k] + 0.005) << quantity << " node " << k + 1;
    }
  }
  return rose_and_fell;
}

inline int expect_mesh_peak_times(const fs::path& xmdf, const std::string& root, std::size_t nodes) {
  const std::string group = "/" + root + "/";
  const std::vector<double> h = h5dump_values(xmdf, group + "Temporal/Water Level/Values");
  const std::vector<double> hours = h5dump_values(xmdf, group + "Temporal/Water Level/Times");
  const std::vector<double> peak = h5dump_values(xmdf, group + "Times/Time of Peak h/Values");
  if (hours.size() < 2 || h.size() != hours.size() * nodes || peak.size() != nodes) {
    ADD_FAILURE() << "the mesh holds " << peak.size() << " times of peak for " << nodes << " nodes and "
                  << hours.size() << " steps";
    return 0;
  }
  const std::size_t steps = hours.size();
  const double interval = hours[1] - hours[0];
  int peaked = 0;
  for (std::size_t k = 0; k < nodes; ++k) {
    std::size_t best = 0;
    for (std::size_t s = 1; s < steps; ++s)
      if (h[s * nodes + k] > h[best * nodes + k]) best = s;
    if (h[best * nodes + k] < h[(steps - 1) * nodes + k] + 0.02) continue;
    ++peaked;
    EXPECT_NEAR(peak[k], hours[best], interval + 1e-3) << "node " << k + 1;
  }
  return peaked;
}

// The mesh's maximum speed is at least the speed of every step at each node where the water
// stood above the velocity cut-off depth (0.1 m) then. Returns the number of such node steps.
inline int expect_mesh_speed_maxima(const fs::path& xmdf, const std::string& root, std::size_t nodes) {
  const std::string group = "/" + root + "/";
  const std::vector<double> v = h5dump_values(xmdf, group + "Temporal/Velocity/Values");
  const std::vector<double> d = h5dump_values(xmdf, group + "Temporal/Depth/Values");
  const std::vector<double> max = h5dump_values(xmdf, group + "Maximums/Velocity/Values");
  if (max.size() != nodes || v.size() != d.size() || v.size() % nodes != 0) {
    ADD_FAILURE() << "the mesh holds " << max.size() << " maximum speeds for " << nodes << " nodes";
    return 0;
  }
  int deep = 0;
  for (std::size_t m = 0; m < v.size(); ++m) {
    if (!(d[m] > 0.1)) continue;
    ++deep;
    EXPECT_GE(max[m % nodes], v[m] - 1e-3) << "node " << m % nodes + 1 << " step " << m / nodes;
  }
  return deep;
}

// The netCDF raster's maximum (water level unless named) is the grid's, cell by cell, and
// its time of peak lies within one output interval of the output time of the highest value
// sampled, where the peak stands clear of the value at the end. With `depth`, a speed's
// peak counts only where the water stood above the velocity cut-off depth (0.1 m) then and
// the maximum is that sample's. Returns the number of such peaked cells.
inline int expect_raster_peaks(const fs::path& nc, const std::vector<AscGrid>& h, const AscGrid& h_max,
                               double interval_h, const std::string& max_var = "maximum_water_level",
                               const std::string& peak_var = "time_of_peak_h",
                               const std::vector<AscGrid>* depth = nullptr) {
  const std::vector<double> max = ncdump_values(nc, max_var), peak = ncdump_values(nc, peak_var);
  const int cols = h_max.cols, rows = h_max.rows;
  const std::size_t n_cells = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows);
  if (max.size() != n_cells || peak.size() != n_cells || h.empty()) {
    ADD_FAILURE() << "the raster holds " << max.size() << " maxima and " << peak.size() << " times for " << n_cells
                  << " cells";
    return 0;
  }
  int peaked = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      // The raster's rows run north from the south edge; the grid's from the north.
      const std::size_t a = static_cast<std::size_t>(row * cols + col);
      const std::size_t n = static_cast<std::size_t>((rows - 1 - row) * cols + col);
      EXPECT_NEAR(max[n], h_max.v[a], 1e-3) << max_var << " " << row << "," << col;
      std::size_t best = 0;
      for (std::size_t s = 1; s < h.size(); ++s)
        if (h[s].v[a] > h[best].v[a]) best = s;
      if (h[best].v[a] < h.back().v[a] + 0.02) continue;
      if (depth != nullptr && (!((*depth)[best].v[a] > 0.1) || std::fabs(h_max.v[a] - h[best].v[a]) > 0.01)) continue;
      ++peaked;
      EXPECT_NEAR(peak[n], static_cast<double>(best) * interval_h, interval_h + 1e-3) << peak_var << " " << row << "," << col;
    }
  return peaked;
}

// The maximum speed keeps the fastest flow wherever the water stood above the velocity
// cut-off depth (0.1 m); in shallower water it is the speed at the time of the highest level.
// Returns the number of cells and times that stood above it.
inline int expect_speed_maxima(const std::vector<AscGrid>& speed, const std::vector<AscGrid>& depth,
                               const AscGrid& speed_max) {
  int deep = 0;
  for (std::size_t s = 0; s < speed.size() && s < depth.size(); ++s)
    for (std::size_t k = 0; k < speed[s].v.size() && k < depth[s].v.size() && k < speed_max.v.size(); ++k) {
      if (!(depth[s].v[k] > 0.1)) continue;
      ++deep;
      EXPECT_GE(speed_max.v[k], speed[s].v[k] - 1e-3) << "cell " << k << " at output " << s;
    }
  return deep;
}

// The last 4-byte record of a GUX .dat file: 210 when the file was closed with its end.
inline std::int32_t last_dat_record(const fs::path& dat) {
  const std::string bytes = read_text(dat);
  std::int32_t v = 0;
  if (bytes.size() >= 4) std::memcpy(&v, bytes.data() + bytes.size() - 4, 4);
  return v;
}

// The water a depth grid (FLT) holds: its depths times its cells' area.
inline double flt_water(const fs::path& grid) {
  std::map<std::string, std::string> header;
  std::ifstream hdr(fs::path(grid).replace_extension(".hdr"));
  for (std::string key, value; hdr >> key >> value;) header[key] = value;
  const std::size_t cols = std::stoul(header.at("ncols")), rows = std::stoul(header.at("nrows"));
  const double cell = std::stod(header.at("cellsize"));
  std::vector<float> v(cols * rows);
  std::ifstream flt(grid, std::ios::binary);
  flt.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
  EXPECT_TRUE(flt) << grid;
  double sum = 0;
  for (const float d : v)
    if (d > 0) sum += d;
  return sum * cell * cell;
}

}  // namespace kivran::testing
