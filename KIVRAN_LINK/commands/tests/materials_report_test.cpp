// The material and soil reports of the end of the input, against hand-written text in both
// unit systems, and what they complete in the tables.

#include <fstream>
#include <sstream>
#include <string>

#include "commands/material_reports.h"
#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::MaterialRecord;
using commands::MaterialsSettings;
using commands::SoilRecord;

// Fills the material and soil tables by hand or through control-file commands, runs the report
// over them, and compares the console text with literal text. The report also writes into the same
// tables, so the tests check fields both as printed and as they stand afterwards. Console and log
// are checked apart, because the log carries a list of pre-defined soils that the console lacks.
// Tables must be filled before the report runs, and the log can be read back only once the report
// has finished.
class MaterialsReport : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The opened unit number comes back in log_unit_, which starts at 0, so the two assignments
    // below must follow this call.
    core::open_unit(log_unit_, "O ", path("run.klf"), 80);
    commands::interpreter_state().log_unit = log_unit_;
    core::message_channels().log_unit = log_unit_;
  }
  void TearDown() override {
    commands::interpreter_state().log_unit = 0;
    InterpreterTest::TearDown();
  }
  static MaterialsSettings& tables() { return cs().materials; }

  // Console text of the report alone.
  std::string report(const commands::MaterialReportInput& in) {
    // Clearing first lets one test run the report twice and see just the text of the latest run.
    clear_output();
    commands::report_materials_and_soils(in);
    return out();
  }
  std::string log_text() {
    // The file is closed before it is read back, so that buffered text has reached the disk. Call
    // this after the report, since nothing more can be logged to the unit.
    core::close_unit(log_unit_);
    std::ifstream f(path("run.klf"));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Positions count from 1: the count is raised first and then used as the index. The id is
  // independent of the position and is not checked for duplicates here, which lets a test store id
  // 5 at positions 2 and 4.
  static MaterialRecord& add_material(std::int32_t id) {
    MaterialsSettings& m = tables();
    MaterialRecord& mat = m.material(++m.material_count);
    mat.material_id = id;
    return mat;
  }
  static SoilRecord& add_soil(std::int32_t id, std::int32_t method) {
    MaterialsSettings& m = tables();
    SoilRecord& soil = m.soil(++m.soil_count);
    soil.id = id;
    soil.method = method;
    return soil;
  }
  // A two-point n table as the reader leaves it: depths, and n as reciprocals.
  static void table(MaterialRecord& mat, real d1, real n1, real d2, real n2) {
    mat.n_table_points = 2;
    mat.n_table_depth[0] = d1;
    // An n of 0.06 is held as about 16.67 and printed as 0.0600 again, so n must not be zero here.
    mat.n_table_n[0] = 1 / n1;
    mat.n_table_depth[1] = d2;
    mat.n_table_n[1] = 1 / n2;
  }

  int log_unit_ = 0;
};

TEST_F(MaterialsReport, MetricTablesAsUsersWriteThem) {
  MaterialRecord& first = add_material(1);
  first.mannings_n = 0;  // becomes the default n
  MaterialRecord& tabled = add_material(5);
  table(tabled, 0, real(0.06), 1, real(0.03));
  tabled.initial_loss = real(0.015);
  // Continuing loss is held in metres per second: 2.5 mm/h divided by 1000 mm and 3600 s, or
  // 3,600,000, is about 6.9e-7.
  tabled.continuing_loss = real(2.5 / 3600000.0);
  tabled.landuse_hazard_id = 3;
  tabled.storage_reduction_factor = real(0.25);
  tabled.fraction_impervious = real(0.5);
  MaterialRecord& log_law = add_material(7);
  log_law.roughness_kind = commands::kRoughnessLogLaw;
  log_law.roughness_height = real(0.05);
  log_law.kappa = real(0.35);
  // With the log law this field is not a fixed roughness: the report prints it as the limiting
  // minimum n.
  log_law.mannings_n = real(0.02);
  // Repeats the id of the second material. The report warns that #4 will be ignored, yet still
  // lists it with its own curve.
  MaterialRecord& vxd = add_material(5);
  vxd.roughness_kind = commands::kRoughnessVxD;
  // The depth slots hold velocity times depth for this kind, so 0 and 2 come out under a VxD
  // heading.
  table(vxd, 0, real(0.08), 2, real(0.04));

  SoilRecord& ilcl = add_soil(1, commands::kSoilMethodIlcl);
  ilcl.initial_loss = real(0.015);
  ilcl.continuing_loss = real(2.5 / 3600000.0);
  ilcl.porosity = real(0.4);
  ilcl.initial_moisture = real(0.1);
  SoilRecord& loam = add_soil(5, commands::kSoilMethodGreenAmpt);
  // The type number only adds the LOAM label to the heading in this test; the soil values are set
  // by hand below.
  loam.predefined_type = 8;
  loam.suction = real(0.0889);
  loam.hydraulic_conductivity = real(7.6 / 3600000.0);
  loam.max_ponding_depth = real(0.05);
  loam.porosity = real(0.434);
  loam.initial_moisture = real(0.2);
  SoilRecord& horton = add_soil(3, commands::kSoilMethodHorton);
  horton.initial_loss = real(0.01);
  // Horton rates are held per hour, unlike the per-second continuing loss above: 0.05 m/hr prints
  // as 50 mm/hr. The decay of 2 prints unscaled.
  horton.initial_loss_rate = real(0.05);
  horton.final_loss_rate = real(0.005);
  horton.exponential_decay = 2;
  horton.porosity = real(0.3);
  // Moisture equal to porosity is enough to raise warning 2508, as the capacity is 0.3 - 0.3 = 0.
  horton.initial_moisture = real(0.3);

  commands::MaterialReportInput in;
  in.manning_n_from_materials = true;
  // The lower-case ztmr is recognised, and as no material has id 100 the report gives warning
  // 2466.
  in.map_output_data_types = "h d V Hazard ztmr";
  // The text is compared whole, so blank lines, column widths and the place of each warning all
  // count. Changing the report's layout means changing this literal too.
  EXPECT_EQ(report(in),
            "Material Values:\n"
            "\n"
            "\n"
            "WARNING 2481 - Duplicate Material ID of 5 found for Material #2 and #4\n"
            "Material #4 will be ignored\n"
            "\n"
            "#1 - Material 1:\n"
            "Fixed Manning's n = 0.025\n"
            "IL/CL values not set.\n"
            "Landuse Hazard ID not set.\n"
            "SRF (Storage Reduction Factor) = 0.\n"
            "Fraction Impervious = 0.\n"
            "\n"
            "#2 - Material 5:\n"
            "Manning's n vs Depth Curve:\n"
            "  #     Depth         n\n"
            "  1    0.0000    0.0600\n"
            "  2    1.0000    0.0300\n"
            "IL = 15.0mm,  CL = 2.5mm/h\n"
            "Landuse Hazard ID = 3\n"
            "SRF (Storage Reduction Factor) = 0.25\n"
            "Fraction Impervious = 0.5\n"
            "\n"
            "#3 - Material 7:\n"
            "Roughness Height (Ks) = 0.05000m\n"
            "Kappa = 0.350\n"
            "Limiting (minimum) Manning's n = 0.020\n"
            "IL/CL values not set.\n"
            "Landuse Hazard ID not set.\n"
            "SRF (Storage Reduction Factor) = 0.\n"
            "Fraction Impervious = 0.\n"
            "\n"
            "#4 - Material 5:\n"
            "Manning's n vs VxD Curve:\n"
            "  #       VxD         n\n"
            "  1    0.0000    0.0800\n"
            "  2    2.0000    0.0400\n"
            "IL/CL values not set.\n"
            "Landuse Hazard ID not set.\n"
            "SRF (Storage Reduction Factor) = 0.\n"
            "Fraction Impervious = 0.\n"
            "\n"
            "\n"
            "\n"
            "WARNING 2466 - Materials ID 100 not found for ZTMR hazard.\n"
            "\n"
            "GA Iterate == ON\n"
            "GA Convergence Value == 0.001\n"
            "GA Maximum Iterations == 10\n"
            "\n"
            "\n"
            "Soil Parameters:\n"
            "\n"
            "#1 - Soil 1:\n"
            "Initial Loss = 15.000 mm\n"
            "Continuing Loss = 2.500 mm/hr\n"
            "Porosity = 0.400\n"
            "Initial Moisture = 0.100\n"
            "Soil Capacity = 0.300\n"
            "\n"
            "#2 - Soil 5 [based on pre-defined soil type LOAM]:\n"
            "Suction = 88.900 mm\n"
            "HydCond = 7.600 mm/hr\n"
            "Maximum Ponding Depth = 0.050 m\n"
            "Porosity = 0.434\n"
            "Initial Moisture = 0.200\n"
            "Soil Capacity = 0.234\n"
            "\n"
            "#3 - Soil 3:\n"
            "Initial Loss = 10.000 mm\n"
            "Initial Loss Rate = 50.000 mm/hr\n"
            "Final Loss Rate = 5.000 mm/hr\n"
            "Exponential Decay = 2.000 1/hr\n"
            "Porosity = 0.300\n"
            "Initial Moisture = 0.300\n"
            "\n"
            "WARNING 2508 - Soil initial moisture is greater than porosity, soil capacity is zero.\n"
            "    No infiltraion will occur for this soil type.\n"
            "Soil Capacity = 0.000\n"
            "\n"
            "\n");

  const MaterialsSettings& m = tables();
  // The default n is written back into the record as well as printed.
  EXPECT_NEAR(m.material(1).mannings_n, 0.025, 1e-7);
  EXPECT_TRUE(m.material_losses_present);
  // Porosity less initial moisture, 0.434 - 0.2 = 0.234, replaces the moisture in the same field.
  // Code that runs after the report must not read it as a moisture.
  EXPECT_NEAR(m.soil(2).initial_moisture, 0.234, 1e-6);  // from here on the capacity
  // A zero capacity is stored as a tiny positive number, although it prints as 0.000.
  EXPECT_NEAR(m.soil(3).initial_moisture, 0.00001, 1e-9);

  // The log has the report too, and the pre-defined soils, which the console does not.
  const std::string log = log_text();
  EXPECT_NE(log.find("#2 - Soil 5 [based on pre-defined soil type LOAM]:\nSuction = 88.900 mm\n"),
            std::string::npos);
  EXPECT_NE(log.find("\n\nPre-defined Soil Parameters:\n"
                     "         Name          Suction   HydCond  Porosity \n"
                     "                          (mm)    (mm/h) (Fraction)\n"
                     "CLAY                     316.3       0.3     0.385\n"
                     "SILTY CLAY               292.2       0.5     0.423\n"),
            std::string::npos)
      << log;
  // SAND closes the pre-defined list, which stands just before the run's own soils.
  EXPECT_NE(log.find("SAND                      49.5     117.8     0.417\n\n\nSoil Parameters:\n"),
            std::string::npos);
  EXPECT_EQ(out().find("Pre-defined Soil Parameters:"), std::string::npos);
}

TEST_F(MaterialsReport, UsCustomaryWithTheLegacyGpuSolver) {
  control_passes::unit_constants().us_customary = true;
  control_passes::set_us_units();
  MaterialRecord& mat = add_material(100);
  mat.mannings_n = real(0.035);
  mat.initial_loss = real(1.0 / 12);
  // In US units lengths are in feet and rates in feet per second, so 0.5 in/h is divided by 12 x
  // 3600 = 43200.
  mat.continuing_loss = real(0.5 / 43200);
  SoilRecord& ilcl = add_soil(2, commands::kSoilMethodIlcl);
  ilcl.initial_loss = real(1.0 / 12);
  ilcl.continuing_loss = real(0.5 / 43200);
  ilcl.porosity = real(0.4);
  SoilRecord& ga = add_soil(4, commands::kSoilMethodGreenAmpt);
  ga.suction = real(2.0 / 12);
  ga.hydraulic_conductivity = real(1.0 / 43200);
  // Ponding depth prints in feet, while suction and the losses print in inches.
  ga.max_ponding_depth = real(0.5);
  ga.porosity = real(0.3);

  commands::MaterialReportInput in;
  in.manning_n_from_materials = true;
  // This flag brings warning 2783 and makes the material's losses print as zero, though 1 in and
  // 0.5 in/h were set. The soil's own losses still print in full.
  in.gpu_solver = true;
  // With iteration off, the convergence value and the iteration limit are left out of the report.
  in.ga_iterate = false;
  in.map_output_data_types = "h ZTMR";  // material 100 is there: no warning
  EXPECT_EQ(
      report(in),
      "Material Values:\n"
      "\n"
      "#1 - Material 100:\n"
      "Fixed Manning's n = 0.035\n"
      "\n"
      "WARNING 2783 - Rainfall losses in materials file are not supported with the (old) GPU Solver.\n"
      "Use the VELIX solver or IL/CL using soil infiltration. Refer to documentation for more information or "
      "contact " +
          std::string(core::kSupportContact) +
          ".\n"
          "IL = 0.0in,  CL = 0.0in/h\n"
          "Landuse Hazard ID not set.\n"
          "SRF (Storage Reduction Factor) = 0.\n"
          "Fraction Impervious = 0.\n"
          "\n"
          "\n"
          "\n"
          "GA Iterate == OFF\n"
          "\n"
          "\n"
          "Soil Parameters:\n"
          "\n"
          "#1 - Soil 2:\n"
          "Initial Loss = 1.000 in\n"
          "Continuing Loss = 0.500 in/hr\n"
          "Porosity = 0.400\n"
          "Initial Moisture = 0.000\n"
          "Soil Capacity = 0.400\n"
          "\n"
          "#2 - Soil 4:\n"
          "Suction = 2.000 in\n"
          "HydCond = 1.000 in/hr\n"
          "Maximum Ponding Depth = 0.500 ft\n"
          "Porosity = 0.300\n"
          "Initial Moisture = 0.000\n"
          "Soil Capacity = 0.300\n"
          "\n"
          "\n");
  // The flag is raised even though the losses were printed as zero.
  EXPECT_TRUE(tables().material_losses_present);
}

TEST_F(MaterialsReport, LossesInUsUnitsAndNothingWithoutMaterialsResistance) {
  control_passes::unit_constants().us_customary = true;
  control_passes::set_us_units();
  MaterialRecord& mat = add_material(1);
  mat.initial_loss = real(1.0 / 12);
  mat.continuing_loss = real(0.5 / 43200);
  commands::MaterialReportInput in;
  // The early exit also leaves the losses flag unset, although the material has losses.
  EXPECT_EQ(report(in), "");  // bed resistance not from the materials: no report, no soils
  EXPECT_FALSE(tables().material_losses_present);
  in.manning_n_from_materials = true;
  // The same values as in the GPU test print in full here: 1/12 ft is 1.0in.
  EXPECT_NE(report(in).find("\nIL = 1.0in,  CL = 0.5in/h\n"), std::string::npos);
}

// The whole path: files read through their commands, then reported.
TEST_F(MaterialsReport, ReadFilesReportAsWritten) {
  // Soil 2 names its type and gives just a moisture of 0.2; its other values come from the
  // pre-defined loam.
  file("s.csv", "1, ILCL, 15, 2.5\n2, GA, loam, 0.2\n");
  // The second field pairs depths with n, 0 with 0.06 and 1 with 0.03. The third holds the initial
  // loss in mm and the continuing loss in mm/h.
  file("m.csv", "id,n\n1, 0 0.06 1 0.03, 10 2.5\n");
  interpret("Soils File == s.csv\nMaterials File == m.csv\n");
  commands::MaterialReportInput in;
  in.manning_n_from_materials = true;
  const std::string text = report(in);
  // Passing through reciprocals and metres per second must give back the figures typed in the
  // file.
  EXPECT_NE(text.find("  1    0.0000    0.0600\n  2    1.0000    0.0300\nIL = 10.0mm,  CL = 2.5mm/h\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("#1 - Soil 1:\nInitial Loss = 15.000 mm\nContinuing Loss = 2.500 mm/hr\n"),
            std::string::npos);
  EXPECT_NE(text.find("#2 - Soil 2 [based on pre-defined soil type LOAM]:\n"), std::string::npos);
  // The porosity of 0.434 is not in the file, so this shows the loam lookup at work: 0.434 - 0.2 =
  // 0.234.
  EXPECT_NE(text.find("Porosity = 0.434\nInitial Moisture = 0.200\nSoil Capacity = 0.234\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
