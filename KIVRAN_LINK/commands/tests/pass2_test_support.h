#pragma once
// Fixture for the plot-output readings of the control file: the interpreter's fixture with
// two 2D domains of 10 m cells (5 rows by 7 columns and 4 rows by 6 columns, unrotated, so
// positions can be checked by hand), MapInfo layers written from points given in a domain's
// own frame, and the sizing scan and pass 2 run over a control file of the scratch folder.

#include <sstream>
#include <string>
#include <vector>

#include "../../gis_objects/tests/vertex_picker.h"
#include "commands/pass2.h"
#include "commands/prescan.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/read_settings.h"
#include "interpreter_test_support.h"

namespace kivran::testing {

namespace go = kivran::gis_objects;
namespace kc = kivran::commands;

struct LayerObject {
  std::string keyword;  // "Point", "Pline", "Region"
  std::vector<std::pair<double, double>> points;  // domain frame: u along j, v along i
  std::string record;   // the .mid line
};

class Pass2Test : public InterpreterTest {
 protected:
  static constexpr double kCell = 10.0;
  // Domain origins (world); domain 2 lies east of domain 1.
  static constexpr double kX1 = 1000.0, kY1 = 2000.0, kX2 = 2000.0, kY2 = 2000.0;
  // The cells the objects' vertices name, on the working domain.
  VertexPicker picker_;

  void SetUp() override {
    InterpreterTest::SetUp();
    kc::prescan_state().reset();
    control_passes::control_file_layout().reset();
    kc::gauge_display().reset();
    kc::pass2_hooks() = kc::Pass2Hooks{};
    gis_objects::object_read_settings().reset();
    go::domains_2d().reset();
    go::geometry_command_state().reset();
    go::kdinit_2d_domain(2);
    go::domains_2d().list[1].set_grid(kX2, kY2, 0.0, kCell, 4, 6);
    go::kdinit_2d_domain(1);
    go::domain_2d().set_grid(kX1, kY1, 0.0, kCell, 5, 7);
    cs().domains.two_d_domain_count = 1;
  }

  void TearDown() override {
    control_passes::control_file_layout().reset();
    InterpreterTest::TearDown();
  }

  // Writes name.mif / name.mid (in the scratch folder, or a sub-folder given in the name)
  // with the columns and objects of domain `domain`'s frame.
  void layer(const std::string& name, const std::vector<std::string>& columns, const std::vector<LayerObject>& objects,
             int domain = 1) {
    const double x0 = domain == 1 ? kX1 : kX2, y0 = domain == 1 ? kY1 : kY2;
    auto xy = [&](const std::pair<double, double>& p) {
      std::ostringstream s;
      s.precision(12);
      s << x0 + p.first << " " << y0 + p.second;
      return s.str();
    };
    std::ostringstream mif, mid;
    mif << "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nColumns " << columns.size() << "\n";
    for (const std::string& c : columns) mif << "  " << c << "\n";
    mif << "Data\n\n";
    for (const LayerObject& o : objects) {
      if (o.keyword == "Point") {
        mif << "Point " << xy(o.points[0]) << "\n";
      } else if (o.keyword == "Pline") {
        mif << "Pline " << o.points.size() << "\n";
        for (const auto& p : o.points) mif << xy(p) << "\n";
      } else {
        mif << "Region 1\n  " << o.points.size() << "\n";
        for (const auto& p : o.points) mif << xy(p) << "\n";
      }
      mid << o.record << "\n";
    }
    std::filesystem::create_directories((dir_ / name).parent_path());
    write_text(dir_ / (name + ".mif"), mif.str());
    write_text(dir_ / (name + ".mid"), mid.str());
  }
  static std::vector<std::string> po_columns() { return {"Type Char(20)", "Label Char(30)", "Comment Char(250)"}; }

  int open_control(const std::string& text) {
    file("model.kcf", text);
    int unit = 0;
    core::open_unit(unit, "I ", path("model.kcf"), 0);
    return unit;
  }
  // Runs the sizing scan and pass 2 for every domain; returns the tables of each.
  std::vector<kc::PlotOutputTables> read_model(const std::string& text, int n_domains,
                                               std::vector<kc::DomainCellArrays>* cells_out = nullptr) {
    return read_opened(open_control(text), n_domains, cells_out);
  }
  // The same over the control file open on `unit`.
  std::vector<kc::PlotOutputTables> read_opened(int unit, int n_domains,
                                                std::vector<kc::DomainCellArrays>* cells_out = nullptr) {
    for (int d = 1; d <= n_domains; ++d) kc::prescan_control_files(unit, 0, d, n_domains, picker_);
    std::vector<kc::PlotOutputTables> tables(static_cast<std::size_t>(n_domains));
    std::vector<kc::DomainCellArrays> cells(static_cast<std::size_t>(n_domains));
    for (int d = 1; d <= n_domains; ++d) {
      go::kdinit_2d_domain(d);
      cells[d - 1].resize(go::domain_2d().nx, go::domain_2d().ny);
      kc::kdrdinpf2(unit, 0, d, n_domains, tables[d - 1], cells[d - 1], picker_);
    }
    go::kdinit_2d_domain(1);
    if (cells_out != nullptr) *cells_out = std::move(cells);
    return tables;
  }
};

}  // namespace kivran::testing
