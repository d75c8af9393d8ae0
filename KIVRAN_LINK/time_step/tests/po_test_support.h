#pragma once
// Fixture for the plot-output writer: two 2D domains with their locations and stored
// samples, the writer's settings, written files read back with the scratch folder's path
// replaced, and golden files (KIVRAN_REGENERATE_GOLDEN=1 rewrites them while the tests run;
// review `git diff` of tests/data/ afterwards).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../gis_objects/tests/gisobj_test_support.h"
#include "commands/pass2.h"
#include "po_entry.h"
#include "control_passes/output_selection.h"
#include "geometry_control/domain_2d.h"
#include "gis_objects/object_records.h"
#include "time_step/label_side.h"
#include "time_step/po_series.h"
#include "time_step/po_writer.h"

namespace kivran::testing {

namespace ts = kivran::time_step;

class PoWriterTest : public GisObjTest {
 protected:
  void SetUp() override {
    GisObjTest::SetUp();
    commands::domain_plot_outputs().reset();
    ts::po_run().reset();
    control_passes::reset_output_selections();
    geometry_control::domains_2d().reset();
    gis_objects::main_gis_object() = gis::GisObject{};
    ts::reset_label_side_warning();
    settings.run = "run1";
    settings.control_file = "model/run1.kcf";
    settings.main_base = path("run1_PO");
    settings.plot_folder = path("plot/");
    settings.method_b = false;
  }
  void TearDown() override {
    ts::close_plot_control_file();
    ts::po_run().reset();
    commands::domain_plot_outputs().reset();
    geometry_control::domains_2d().reset();
    control_passes::reset_output_selections();
    GisObjTest::TearDown();
  }
  // Domains with these locations (domain d's at [d - 1]) on grids of 6 rows by 9 columns,
  // `capacity` samples each, the type list gathered from them.
  void domains(std::vector<std::vector<commands::PoEntry>> per_domain, int capacity, double start_hours,
               double interval_s) {
    commands::domain_plot_outputs().reset();
    auto& t = commands::domain_plot_outputs().tables;
    t.resize(per_domain.size());
    for (std::size_t d = 0; d < per_domain.size(); ++d) {
      t[d].entries = per_domain[d];
      for (const commands::PoEntry& e : per_domain[d]) t[d].type_list.push_back(e.type);
      geometry_control::kdinit_2d_domain(static_cast<int>(d) + 1);
      geometry_control::domain_2d().set_grid(1000.0 + 500.0 * static_cast<double>(d), 2000.0, 0.0, 10.0, 6, 9);
    }
    ts::setup_po_run(capacity, start_hours, interval_s);
  }
  // Column p of domain d: its samples from row 1.
  void samples(int d, int p, std::vector<double> values) {
    ts::PoValueTable& t = ts::po_run().po[static_cast<std::size_t>(d - 1)];
    for (std::size_t k = 0; k < values.size(); ++k) t.at(static_cast<int>(k) + 1, p) = static_cast<real>(values[k]);
  }
  void extremes(int d, int p, double maximum, double t_max, double minimum, double t_min) {
    ts::PoValueTable& t = ts::po_run().po[static_cast<std::size_t>(d - 1)];
    t.at(t.maximum_slot(), p) = static_cast<real>(maximum);
    t.at(t.maximum_time_slot(), p) = static_cast<real>(t_max);
    t.at(t.minimum_slot(), p) = static_cast<real>(minimum);
    t.at(t.minimum_time_slot(), p) = static_cast<real>(t_min);
  }
  void write(bool in_run) {
    int unit = 0;
    ts::fplot1(unit, 0, in_run, settings);
    EXPECT_EQ(unit, 0);
  }
  // A written file with the scratch folder's path shown as "<scratch>".
  std::string written(const std::string& rel) const {
    std::string text = read_text(dir_ / rel);
    const std::string folder = dir_.string();
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
      text.replace(at, folder.size(), "<scratch>");
    return text;
  }
  void expect_golden(const std::string& rel, const std::string& golden) const {
    const std::filesystem::path g = data_dir() / golden;
    const std::string text = written(rel);
    if (std::getenv("KIVRAN_REGENERATE_GOLDEN") != nullptr) write_text(g, text);
    EXPECT_EQ(text, read_text(g)) << golden;
  }
  void open_plot_control() {
    ts::PlotControlFile& f = ts::po_run().kpc;
    core::open_unit(f.unit, "O ", path("plot/run1.kpc"), 0);
    core::write_unit_line(f.unit, "Format Version == 2");
    f.pending = true;
  }

  ts::PoWriterSettings settings;
};

}  // namespace kivran::testing
