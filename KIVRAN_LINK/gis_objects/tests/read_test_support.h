#pragma once
// Fixture for the object readers: a rotated 2D domain, MapInfo layers written from points
// given in the domain's own frame, and fresh reader settings.

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gis_objects/cell_selection.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_objects_attributes.h"
#include "gis_objects/read_settings.h"
#include "gisobj_test_support.h"

namespace kivran::testing {

namespace go = kivran::gis_objects;
using kivran::real;

// One MapInfo object given in the frame of the test domain (u along j, v along i, in
// metres from the origin corner).
struct LocalObject {
  std::string keyword;  // "Point", "Pline", "Region", "Line", "Text", "MultiPoint"
  std::vector<std::vector<std::pair<double, double>>> parts;
  std::string record;   // its .mid line
};

// A closed rectangle in the domain frame.
inline std::vector<std::pair<double, double>> rect(double u1, double v1, double u2, double v2) {
  return {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}, {u1, v1}};
}

class ReaderTest : public GisObjTest {
 protected:
  // 6 columns (j) by 5 rows (i) of 10 m cells, turned 30 degrees about (1000, 2000).
  static constexpr double kX0 = 1000.0, kY0 = 2000.0, kAngle = 30.0, kCell = 10.0;
  static constexpr int kRows = 5, kCols = 6;

  void SetUp() override {
    GisObjTest::SetUp();
    go::object_read_settings().reset();
    go::subgrid_services() = go::SubgridServices{};
    go::subgrid_samples().reset();
    go::domains_2d().reset();
    go::geometry_command_state().reset();
    go::kdinit_2d_domain(1);
    go::domain_2d().set_grid(kX0, kY0, kAngle, kCell, kRows, kCols);
    nx_ = go::domain_2d().nx;
    ny_ = go::domain_2d().ny;
  }

  // World position of a point of the domain's frame.
  static std::pair<double, double> world(double u, double v) {
    const double a = kAngle * std::numbers::pi / 180.0;
    return {kX0 + u * std::cos(a) - v * std::sin(a), kY0 + u * std::sin(a) + v * std::cos(a)};
  }

  static std::string xy(double u, double v) {
    const auto [x, y] = world(u, v);
    std::ostringstream s;
    s.precision(12);
    s << x << " " << y;
    return s.str();
  }

  // Writes name.mif / name.mid with the given attribute columns and objects; returns the
  // .mif path.
  std::string write_layer(const std::string& name, const std::vector<std::string>& columns,
                          const std::vector<LocalObject>& objects) {
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const LocalObject& o : objects) {
      const auto& p = o.parts;
      if (o.keyword == "Point") {
        mif << "Point " << xy(p[0][0].first, p[0][0].second) << "\n";
      } else if (o.keyword == "Line") {
        mif << "Line " << xy(p[0][0].first, p[0][0].second) << " " << xy(p[0][1].first, p[0][1].second) << "\n";
      } else if (o.keyword == "MultiPoint") {
        mif << "MultiPoint " << p[0].size() << "\n";
        for (const auto& [u, v] : p[0]) mif << xy(u, v) << "\n";
      } else if (o.keyword == "Pline") {
        mif << "Pline " << p[0].size() << "\n";
        for (const auto& [u, v] : p[0]) mif << xy(u, v) << "\n";
      } else if (o.keyword == "Region") {
        mif << "Region " << p.size() << "\n";
        for (const auto& ring : p) {
          mif << "  " << ring.size() << "\n";
          for (const auto& [u, v] : ring) mif << xy(u, v) << "\n";
        }
      } else if (o.keyword == "Text") {
        mif << "Text\n    \"label\"\n    " << xy(0, 0) << " " << xy(5, 5) << "\n";
      }
      mid << o.record << "\n";
    }
    write_text(dir_ / (name + ".mif"), mif.str());
    write_text(dir_ / (name + ".mid"), mid.str());
    return (dir_ / (name + ".mif")).string();
  }

  static int open_layer(const std::string& file) {
    const int id = gis::OpenGIS(file, "", "I ", false);
    gis::gisReadHeader(id);
    return id;
  }

  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1 + (j - 1) * nx_); }
  // Padded (i, j) of every element of the grid different from `background`, in storage order.
  template <class T>
  std::vector<std::pair<int, int>> changed(const std::vector<T>& g, T background) const {
    std::vector<std::pair<int, int>> out;
    for (int j = 1; j <= ny_; ++j)
      for (int i = 1; i <= nx_; ++i)
        if (g[at(i, j)] != background) out.emplace_back(i, j);
    return out;
  }

  // The grids of the domain and the call that writes into them.
  struct Grids {
    std::vector<std::int32_t> cell_int, u_int, v_int;
    std::vector<real> zc, zh, zu, zv;
    std::vector<float> condition;
    std::vector<real> modify_pair;
  };
  go::ObjectsWithAttributesCall make_call(int id, real z_background = 0) {
    const std::size_t n = static_cast<std::size_t>(nx_ * ny_);
    g_.cell_int.assign(n, 0);
    g_.u_int.assign(n, 0);
    g_.v_int.assign(n, 0);
    for (auto* z : {&g_.zc, &g_.zh, &g_.zu, &g_.zv}) z->assign(n, z_background);
    g_.condition.assign(2 * n, 0.0f);
    g_.modify_pair.assign(4 * n, 0);
    go::ObjectsWithAttributesCall call;
    call.gis_id = id;
    call.grids = go::ValueGrids{nx_, ny_, g_.cell_int.data(), g_.u_int.data(), g_.v_int.data(), g_.zc.data(),
                                g_.zh.data(), g_.zu.data(), g_.zv.data(), g_.condition.data(),
                                g_.modify_pair.data()};
    return call;
  }
  // Calls the reader until the layer is at its end; returns the counts of the sections.
  std::vector<int> read_all(go::ObjectsWithAttributesCall& call) {
    std::vector<int> counts;
    for (int guard = 0; guard < 100 && !gis::gis_layer_table()[call.gis_id].end_of_data; ++guard) {
      go::read_gis_objects_with_attributes(call);
      counts.push_back(call.selected_count);
    }
    return counts;
  }

  int nx_ = 0, ny_ = 0;
  Grids g_;
};

using Cells = std::vector<std::pair<int, int>>;

}  // namespace kivran::testing
