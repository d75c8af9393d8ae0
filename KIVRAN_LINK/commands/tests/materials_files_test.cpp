// The soils and materials files read through their commands: the tables they fill, in both
// unit systems, and the numbered messages of faulty lines.

#include "commands/materials_files.h"

#include <cmath>
#include <string>

#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

using commands::MaterialRecord;
using commands::MaterialsSettings;
using commands::SoilRecord;

// Single-precision builds store the file's decimals as floats.
constexpr double kTol = 1e-6;

// Gives each test the interpreter fixture plus clean materials hooks. The hooks live outside the
// fixture object, so a reader installed by one test would otherwise still be in place for the
// next.
class MaterialsFiles : public InterpreterTest {
 protected:
  // The base fixture is set up first and torn down last, so the hooks are reset while the
  // interpreter environment exists.
  void SetUp() override {
    InterpreterTest::SetUp();
    commands::reset_materials_hooks();
  }
  void TearDown() override {
    commands::reset_materials_hooks();
    InterpreterTest::TearDown();
  }
  static MaterialsSettings& tables() { return cs().materials; }
  // Sets the flag and then has the unit constants set up. The tests call it before any file is
  // interpreted, since losses and conductivities are converted as their lines are read.
  static void us_units() {
    control_passes::unit_constants().us_customary = true;
    control_passes::set_us_units();
  }
};

// Slots are numbered from 1 in the order the lines are accepted, not by soil ID: slot 8 holds ID 9
// and slot 9 holds ID 8.
TEST_F(MaterialsFiles, ModelReadsEveryKindOfSoilLine) {
  interpret_file((data_dir() / "materials_model" / "model.kcf").string());
  const MaterialsSettings& m = tables();
  // ASSERT rather than EXPECT, because the lookups below rely on slots 1 to 10 being filled.
  ASSERT_EQ(m.soil_count, 10);  // a second soils file appends behind the first

  const SoilRecord& ilcl = m.soil(1);
  EXPECT_EQ(ilcl.id, 1);
  EXPECT_EQ(ilcl.method, commands::kSoilMethodIlcl);
  EXPECT_NEAR(ilcl.initial_loss, 0.015, kTol);
  // The continuing loss goes from mm per hour to m per second: 2.5 / 1000 / 3600 is about 6.9e-7.
  // That is smaller than kTol, which would let even a zero pass, hence the much tighter tolerance.
  EXPECT_NEAR(ilcl.continuing_loss, 2.5 / 1000 / 3600, 1e-12);

  const SoilRecord& negative = m.soil(2);
  EXPECT_EQ(negative.initial_loss, 0);
  // A negative continuing loss keeps its sign through the conversion; it is not raised to zero.
  EXPECT_NEAR(negative.continuing_loss, -1.5 / 1000 / 3600, 1e-12);
  EXPECT_NEAR(negative.porosity, 0.4, kTol);
  EXPECT_NEAR(negative.initial_moisture, 0.1, kTol);

  const SoilRecord& horton = m.soil(3);
  EXPECT_EQ(horton.method, commands::kSoilMethodHorton);
  EXPECT_NEAR(horton.initial_loss, 0.01, kTol);
  // Dividing by 3600 would turn 0.05 into about 1.4e-5, so this check catches a conversion to
  // seconds like the one made for the ILCL loss.
  EXPECT_NEAR(horton.initial_loss_rate, 0.05, kTol);  // rates stay per hour
  EXPECT_NEAR(horton.final_loss_rate, 0.005, kTol);
  EXPECT_NEAR(horton.exponential_decay, 2.0, kTol);
  EXPECT_TRUE(m.soils_horton_in_use);

  const SoilRecord& ga = m.soil(4);
  EXPECT_EQ(ga.method, commands::kSoilMethodGreenAmpt);
  // Zero goes with a soil whose values stand on its own line; the named soils in slots 5 and 6
  // carry a non-zero type.
  EXPECT_EQ(ga.predefined_type, 0);
  EXPECT_NEAR(ga.suction, 0.1, kTol);
  EXPECT_NEAR(ga.hydraulic_conductivity, 10.0 / 1000 / 3600, 1e-12);
  EXPECT_NEAR(ga.porosity, 0.45, kTol);
  EXPECT_NEAR(ga.initial_moisture, 0.1, kTol);
  EXPECT_NEAR(ga.max_ponding_depth, 0.05, kTol);
  EXPECT_NEAR(ga.extra_parameter, 0.2, kTol);
  // The flag belongs to the whole table, not to the record: one soil with the extra parameter is
  // enough to set it.
  EXPECT_TRUE(m.soil_extra_parameter_in_use);

  const SoilRecord& loam = m.soil(5);
  EXPECT_EQ(loam.predefined_type, 8);
  EXPECT_NEAR(loam.porosity, 0.434, kTol);
  EXPECT_NEAR(loam.suction, 0.0889, kTol);
  // The conductivity of a predefined soil ends up in m per second, just like one given on the
  // line, so users of the record need not tell the two apart.
  EXPECT_NEAR(loam.hydraulic_conductivity, 7.6 / 1000 / 3600, 1e-12);
  EXPECT_NEAR(loam.initial_moisture, 0.2, kTol);

  const SoilRecord& quoted = m.soil(6);  // quoted ID and name, no optional values
  EXPECT_EQ(quoted.id, 6);
  EXPECT_EQ(quoted.predefined_type, 6);
  // An optional value left off the line reads as exactly 0, so the record alone cannot tell it
  // from a given 0.
  EXPECT_EQ(quoted.initial_moisture, 0);

  const SoilRecord& none = m.soil(7);  // its three numbers are not read
  EXPECT_EQ(none.method, commands::kSoilMethodNone);
  EXPECT_EQ(none.initial_loss, 0);
  EXPECT_EQ(none.continuing_loss, 0);
  EXPECT_EQ(none.porosity, 0);

  const SoilRecord& clamped = m.soil(8);  // ID 9: the blank line before it is not counted
  EXPECT_EQ(clamped.id, 9);
  // Exact comparison is fine here, since 0 and 1 have no rounding error in either precision.
  EXPECT_EQ(clamped.porosity, 1);
  EXPECT_EQ(clamped.max_ponding_depth, 0);

  const SoilRecord& tabs = m.soil(9);  // tab-separated fields
  EXPECT_EQ(tabs.id, 8);
  EXPECT_EQ(tabs.porosity, 1);
  EXPECT_EQ(tabs.initial_moisture, 0);

  const SoilRecord& second_file = m.soil(10);  // lower-case method word, CRLF line
  EXPECT_EQ(second_file.id, 21);
  EXPECT_EQ(second_file.method, commands::kSoilMethodHorton);
  EXPECT_NEAR(second_file.porosity, 0.4, kTol);
  EXPECT_NEAR(second_file.initial_moisture, 0.2, kTol);
}

// Slots run on across the materials files in the same way as for soils, so slot 7 is the first one
// filled from the free-format file.
TEST_F(MaterialsFiles, ModelReadsBothMaterialsForms) {
  interpret_file((data_dir() / "materials_model" / "model.kcf").string());
  const MaterialsSettings& m = tables();
  ASSERT_EQ(m.material_count, 13);  // a blank ID and ID 0 are not counted
  EXPECT_TRUE(m.materials_file_read);
  EXPECT_TRUE(m.n_tables_in_use);
  EXPECT_TRUE(m.materials_srf_given);
  EXPECT_TRUE(m.srf_in_use);
  EXPECT_EQ(m.materials_file_extension, ".kmf");

  const MaterialRecord& plain = m.material(1);
  EXPECT_EQ(plain.material_id, 1);
  // The name here is simply the text of the ID.
  EXPECT_EQ(plain.material_name, "1");
  EXPECT_NEAR(plain.mannings_n, 0.03, kTol);
  EXPECT_FALSE(plain.has_n_table());
  EXPECT_FALSE(plain.losses_given());
  // -1 marks a material without a hazard entry.
  EXPECT_EQ(plain.landuse_hazard_id, -1);

  const MaterialRecord& full = m.material(2);
  EXPECT_EQ(full.roughness_kind, commands::kRoughnessManning);
  EXPECT_EQ(full.n_table_points, 2);
  EXPECT_NEAR(full.n_table_depth[1], 1.0, kTol);
  // 1 / 0.06 is about 16.7 and 1 / 0.03 about 33.3. Floats near 33 lie about 4e-6 apart, wider
  // than kTol, so reciprocals need a looser tolerance.
  EXPECT_NEAR(full.n_table_n[0], 1 / 0.06, 1e-4);  // reciprocals once the line is accepted
  EXPECT_NEAR(full.n_table_n[1], 1 / 0.03, 1e-4);
  EXPECT_NEAR(full.initial_loss, 0.01, kTol);
  EXPECT_NEAR(full.continuing_loss, 2.5 / 1000 / 3600, 1e-12);
  EXPECT_EQ(full.landuse_hazard_id, 4);  // 3.5 rounds away from zero
  EXPECT_NEAR(full.storage_reduction_factor, 0.25, kTol);
  EXPECT_EQ(full.fraction_impervious, 1);

  const MaterialRecord& vxd = m.material(3);
  // The other kind of table is stored as reciprocals too, so code reading n_table_n must not treat
  // its entries as plain n values.
  EXPECT_EQ(vxd.roughness_kind, commands::kRoughnessVxD);
  EXPECT_NEAR(vxd.n_table_n[0], 1 / 0.06, 1e-4);
  EXPECT_NEAR(vxd.n_table_n[1], 1 / 0.03, 1e-4);

  const MaterialRecord& log_law = m.material(4);
  EXPECT_EQ(log_law.roughness_kind, commands::kRoughnessLogLaw);
  EXPECT_NEAR(log_law.roughness_height, 0.05, kTol);
  EXPECT_NEAR(log_law.kappa, 0.35, kTol);
  // The third log law value, the limiting n, is kept in mannings_n, and as a plain n rather than a
  // reciprocal.
  EXPECT_NEAR(log_law.mannings_n, 0.02, kTol);
  EXPECT_FALSE(log_law.losses_given());
  EXPECT_EQ(log_law.landuse_hazard_id, 3);
  EXPECT_EQ(log_law.fraction_impervious, 0);

  // The line only draws WARNING 2218, checked on the console below; the value is stored unchanged.
  EXPECT_NEAR(m.material(5).mannings_n, 0.6, kTol);  // unusual but kept

  // The refused ID 0 line had losses, a hazard, a table and factors: none of them may reach
  // the slot that the next material takes.
  const MaterialRecord& after_refused = m.material(6);
  EXPECT_EQ(after_refused.material_id, 6);
  EXPECT_NEAR(after_refused.mannings_n, 0.04, kTol);
  EXPECT_FALSE(after_refused.has_n_table());
  EXPECT_EQ(after_refused.n_table_points, 0);
  EXPECT_FALSE(after_refused.losses_given());
  EXPECT_EQ(after_refused.landuse_hazard_id, -1);
  EXPECT_EQ(after_refused.storage_reduction_factor, 0);
  EXPECT_EQ(after_refused.fraction_impervious, 0);

  // The free-format file, with the multiplier 1.2 on every n, constant or tabulated.
  EXPECT_EQ(m.material(7).material_id, 11);
  // The constant n is stored already multiplied: 0.035 * 1.2 = 0.042.
  EXPECT_NEAR(m.material(7).mannings_n, 0.042, kTol);
  EXPECT_FALSE(m.material(7).losses_given());
  const MaterialRecord& losses = m.material(8);
  EXPECT_NEAR(losses.initial_loss, 0.02, kTol);
  EXPECT_NEAR(losses.continuing_loss, 3.0 / 1000 / 3600, 1e-12);
  const MaterialRecord& free_vxd = m.material(9);
  EXPECT_EQ(free_vxd.roughness_kind, commands::kRoughnessVxD);
  // This copy of the first n stays without the multiplier, while the table entries have it: 0.08 *
  // 1.2 = 0.096 and 0.04 * 1.2 = 0.048, each then inverted.
  EXPECT_NEAR(free_vxd.mannings_n, 0.08, kTol);  // the table's first n
  EXPECT_NEAR(free_vxd.n_table_n[0], 1 / 0.096, 1e-3);
  EXPECT_NEAR(free_vxd.n_table_n[1], 1 / 0.048, 1e-3);
  EXPECT_TRUE(free_vxd.losses_given());
  // An initial loss of zero can still be a given one, so losses_given() has to be asked; comparing
  // the loss with zero would not tell.
  EXPECT_EQ(free_vxd.initial_loss, 0);
  EXPECT_FALSE(m.material(10).has_n_table());  // a first depth of -1: no table
  EXPECT_EQ(m.material(10).landuse_hazard_id, 7);
  EXPECT_EQ(m.material(11).storage_reduction_factor, 0);  // 99999 leaves the default
  EXPECT_NEAR(m.material(12).storage_reduction_factor, 0.3, kTol);
  EXPECT_EQ(m.material(12).fraction_impervious, 1);
  const MaterialRecord& tabs = m.material(13);
  EXPECT_EQ(tabs.material_id, 17);
  // 0.1 * 1.2 = 0.12 before the reciprocal is taken, so the multiplier also reaches tab-separated
  // lines.
  EXPECT_NEAR(tabs.n_table_n[0], 1 / 0.12, 1e-3);
  EXPECT_EQ(tabs.landuse_hazard_id, 1);
  EXPECT_NEAR(tabs.storage_reduction_factor, 0.4, kTol);
  EXPECT_NEAR(tabs.fraction_impervious, 0.5, kTol);

  const std::string console = out();
  EXPECT_NE(console.find("WARNING 2360 - Material name is blank - ignoring entry."), std::string::npos);
  EXPECT_NE(console.find("WARNING 2114 - Material ID must be from 1 to 32767.  Material below ignored."),
            std::string::npos);
  EXPECT_NE(console.find("WARNING 2218 - Manning's n value of 0.6 for Material 5 is unusually low or high."),
            std::string::npos);
  // The counter is padded to three columns, so the leading blanks are part of the expected text:
  // two before 1, one before 13.
  EXPECT_NE(console.find("  1...Processing line: 1, ILCL, 15, 2.5"), std::string::npos);
  EXPECT_NE(console.find(" 13...Processing: 17"), std::string::npos);
}

TEST_F(MaterialsFiles, UsCustomaryUnits) {
  us_units();
  // The third soil gives suction, conductivity, porosity, initial moisture and ponding depth in
  // that order. The second gives only a soil name, so its values come from the built-in ones.
  file("soils.csv", "1, ILCL, 1, 0.5\n2, GA, Sand\n3, GA, 2, 1, 0.3, 0, 0.5\n");
  // The two losses share one comma-separated field and are split by a blank.
  file("materials.csv", "id,n,losses\n1, 0.03, 1 0.5\n");
  interpret("Soils File == soils.csv\nMaterials File == materials.csv\n");
  const MaterialsSettings& m = tables();
  // Losses are read in inches and inches per hour and stored in feet and feet per second, hence
  // the divisor 12 where metric input has 1000.
  EXPECT_NEAR(m.soil(1).initial_loss, 1.0 / 12, kTol);
  EXPECT_NEAR(m.soil(1).continuing_loss, 0.5 / 12 / 3600, 1e-12);
  EXPECT_NEAR(m.soil(2).suction, 0.0495 * 3.280833333, kTol);
  // Predefined values are metric, so they become metres first and then feet. The result is about
  // 1.07e-4, where floats lie some 7e-12 apart, so 1e-12 would be too tight. At 1e-10 the check
  // still tells the factor 3.280833333 from 3.28084, which would be off by about 2e-10.
  EXPECT_NEAR(m.soil(2).hydraulic_conductivity, 117.8 / 1000 / 3600 * 3.280833333, 1e-10);
  EXPECT_NEAR(m.soil(3).suction, 2.0 / 12, kTol);
  EXPECT_NEAR(m.soil(3).hydraulic_conductivity, 1.0 / 12 / 3600, 1e-10);
  EXPECT_NEAR(m.soil(3).max_ponding_depth, 0.5, kTol);  // feet, unchanged
  EXPECT_NEAR(m.material(1).initial_loss, 1.0 / 12, kTol);
  EXPECT_NEAR(m.material(1).continuing_loss, 0.5 / 12 / 3600, 1e-12);
}

TEST_F(MaterialsFiles, UpperCaseCsvExtensionSkipsTheHeader) {
  // A header that would read as a material, were it not a header.
  file("MATS.CSV", "7, 0.05\n8, 0.06\n");
  interpret("Materials File == MATS.CSV\n");
  // Both lines would be valid materials, so a count of 1 shows that the first was skipped and that
  // the extension is matched regardless of case.
  ASSERT_EQ(tables().material_count, 1);
  EXPECT_EQ(tables().material(1).material_id, 8);
}

// A multiplier of 0.0005 is ignored rather than applied or refused. Applied, it would make the
// first n 0.000015 and the table's first reciprocal 40000 instead of 20.
TEST_F(MaterialsFiles, SmallMultiplierMultipliesNothing) {
  // On the second line the depth and n pairs start after the fourth number: (0, 0.05) and (1,
  // 0.04).
  file("m.kmf", "1 0.03\n2 0.03 0 0 0 0.05 1 0.04\n");
  interpret("Materials File == m.kmf | 0.0005\n");
  EXPECT_NEAR(tables().material(1).mannings_n, 0.03, kTol);
  EXPECT_NEAR(tables().material(2).n_table_n[0], 1 / 0.05, 1e-3);
}

TEST_F(MaterialsFiles, DataSourceGoesToTheDepthTableReader) {
  file("m.csv", "id,n\n3, n_tables\\grass.csv\n4, 0.05\n");
  // Static, because the lambda captures nothing and can still name a variable of static storage.
  static std::string seen;
  // Stands in for the real table reader, so no grass.csv has to exist. TearDown removes it again.
  commands::materials_hooks().read_n_vs_depth_csv = [](int number, MaterialRecord& mat, const std::string&,
                                                       const std::string& field, bool&) {
    seen = std::to_string(number) + ":" + field;
    // The reader must set the point count along with the arrays, and it supplies plain n values;
    // the caller inverts them afterwards.
    mat.n_table_points = 3;
    mat.n_table_depth[0] = 0;
    mat.n_table_depth[1] = 0.5;
    mat.n_table_depth[2] = 1;
    mat.n_table_n[0] = real(0.1);
    mat.n_table_n[1] = real(0.05);
    mat.n_table_n[2] = real(0.04);
  };
  interpret("Materials File == m.csv\n");
  // The number handed over is 1, the material's position, not its ID 3. The field arrives as
  // written, backslash included.
  EXPECT_EQ(seen, "1:n_tables\\grass.csv");
  // 1 / 0.04 = 25: tables from a data source get their reciprocals just like tables written on the
  // line.
  EXPECT_NEAR(tables().material(1).n_table_n[2], 25.0, 1e-3);
  // The line after the data source is still read as usual.
  EXPECT_EQ(tables().material(2).material_id, 4);
}

// ---- numbered messages of faulty files ----------------------------------------------------

struct FaultCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  // Normally the file that the command names. The missing-file case writes a different one, so
  // that the command finds nothing.
  const char* file_name;
  const char* content;
  const char* command;                // the command line that reads the file
  std::vector<const char*> expected;  // texts the console must show, in order
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class FaultyFiles : public MaterialsFiles, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyFiles, EndTheRunWithNumberedMessages) {
  const FaultCase& c = GetParam();
  file(c.file_name, c.content);
  const std::string console = fatal_interpret(c.command);
  std::size_t at = 0;
  for (const char* text : c.expected) {
    const std::size_t found = console.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing \"" << text << "\" in:\n" << console;
    // The search resumes at the start of the match, not behind it, so the same text twice in a row
    // would match one place. The second "ERROR 2338" counts as a new message only because "Soils
    // Line = 4, ILCL, 1" stands between the two.
    at = found;
  }
}

const char* const kSoils = "Soils File == s.csv\n";
const char* const kMats = "Materials File == m.csv\n";
// The extension selects the form: .kmf content is free-format and has no header line, while the
// .csv cases begin with a dummy header "h".
const char* const kKmf = "Materials File == m.kmf\n";

const FaultCase kFaultCases[] = {
    // Soils: every faulty line is reported, then the run stops.
    {"SoilLineFaultsAllReported",
     "s.csv",
     "\" \", ILCL, 1, 1\nA1, ILCL, 1, 1\n3, XX, 1\n4, ILCL, 1\n5, HO, 1, 2, 3, x\n6, GA, LOAM SAND\n7, ILCL, "
     "1, 1\n",
     kSoils,
     {"ERROR 2335 - Soil ID is blank.", "Soils Line = \" \", ILCL, 1, 1",
      "ERROR 2336 - Non-numeric Soil IDs not yet implemented.",
      "ERROR 2337 - Invalid infiltration method specified.", "Soils Line = 3, XX, 1",
      "ERROR 2338 - Invalid number of parameters specified for infiltration method.",
      "Soils Line = 4, ILCL, 1", "ERROR 2338", "Soils Line = 5, HO, 1, 2, 3, x",
      "ERROR 2339 - Predefined Soil Name not recognised.  Check valid name.", "Soils Line = 6, GA, LOAM SAND",
      "Pre-defined Soil Name = LOAM SAND", "  7...Processing line: 7, ILCL, 1, 1",
      "ERRORs found in soils parameter file - check Console Window or .klf file."}},
    {"SoilDecimalId",
     "s.csv",
     "1.5, ILCL, 1, 1\n",
     kSoils,
     {"ERROR 2342 - Error or end of file encountered reading soils parameter file.",
      "Soils Line = 1.5, ILCL, 1, 1"}},
    {"SoilGreenAmptWithoutValues", "s.csv", "1, GA\n", kSoils, {"ERROR 2342"}},
    {"SoilUnreadableNumber", "s.csv", "1, ILCL, 1e, 2\n", kSoils, {"ERROR 2342"}},
    {"SoilsFileMissing", "other.csv", "", "Soils File == s.csv\n", {"CHECK 0008", "ERROR 0009"}},
    // Materials, comma-separated form: the first faulty line stops the run.
    {"MaterialNonNumericId",
     "m.csv",
     "h\nGrass, 0.03\n",
     kMats,
     {"ERROR 2357 - Non-numeric Material IDs not yet implemented.", "Material Line = Grass, 0.03"}},
    {"MaterialDecimalId",
     "m.csv",
     "h\n1.5, 0.03\n",
     kMats,
     {"ERROR 2130 - Error or end of file encountered reading materials .kmf or .csv file."}},
    {"MaterialLogLawTwoValues",
     "m.csv",
     "h\n1, log: 0.05 0.35\n",
     kMats,
     {"ERROR 2378 - Three values (Ks, K, Limiting n) for Log rule bed resistance not specified for Material "
      "\"1\".",
      "Log Rule Values = Log: 0.05 0.35"}},
    {"MaterialLosses",
     "m.csv",
     "h\n1, 0.03, 10\n",
     kMats,
     {"ERROR 2373 - Invalid infiltration parameters entry for Material \"1\".",
      "Infiltration Parameters = 10"}},
    {"MaterialHazard",
     "m.csv",
     "h\n1, 0.03, , A\n",
     kMats,
     {"ERROR 2374 - Invalid Landuse Hazard entry for Material \"1\".", "Landuse Hazard ID = A"}},
    {"MaterialHazardTooLarge", "m.csv", "h\n1, 0.03, , 1e12\n", kMats, {"ERROR 2374"}},
    {"MaterialSrf",
     "m.csv",
     "h\n1, 0.03, , , 0.1 0.2\n",
     kMats,
     {"ERROR 2385 - Invalid SRF entry for Material \"1\".", "Storage Reduction Factor = 0.1 0.2"}},
    {"MaterialFractionImpervious",
     "m.csv",
     "h\n1, 0.03, , , , x\n",
     kMats,
     {"ERROR 2385 - Invalid Fraction Impervious entry for Material \"1\".", "Fraction Impervious entry = x"}},
    {"MaterialDataSourceWithoutReader", "m.csv", "h\n1, grass.csv\n", kMats, {"ERROR 0090 - Manning's n vs depth data sources are not available in this build."}},
    // Errors of the resistance checks: all of the line's, then the stop.
    {"MaterialZeroN",
     "m.csv",
     "h\n1, 0\n",
     kMats,
     {"ERROR 2115 - Material n value must be greater than zero.", "Material Line = 1, 0",
      "ERRORS were found.  Search .klf file or view _messages layer."}},
    {"MaterialLogLawChecks",
     "m.csv",
     "h\n1, Log: 0 0.5 0.02\n",
     kMats,
     {"ERROR 2115 - Material Ks value must be greater than zero.",
      "WARNING 2218 - K (Kappa) value of 0.5 for Material 1 is outside usual range of 0.3 to 0.4.",
      "ERRORS were found."}},
    {"MaterialTableFaults",
     "m.csv",
     "h\n1, 0 0.03 -1 0\n",
     kMats,
     {"ERROR 2111 - Mannings n depth values are not in ascending order.", "Depth (1) = 0.", "Depth (2) = -1.",
      "ERROR 2110 - Material depth value for Mannings n value is negative.", "Depth = -1.", "n = 0.",
      "ERROR 2112 - Depth varying material n value(s) must be greater than zero.", "n (2) = 0.",
      "ERRORS were found."}},
    {"MaterialEqualDepths",
     "m.kmf",
     "1 0.03 0 0 1 0.05 1 0.04\n",
     kKmf,
     {"ERROR 2111", "ERRORS were found."}},
    // Free-format form.
    {"KmfValueCount",
     "m.kmf",
     "1 0.03 2\n",
     kKmf,
     {"ERROR 2113 - Invalid number of values in .kmf file Material line.", "Material Line = 1 0.03 2",
      "Number of Numbers = 3"}},
    {"KmfCharacter",
     "m.kmf",
     "1 0.03 x\n",
     kKmf,
     {"ERROR 2113 - Invalid character in .kmf file Material line.", "Number of Numbers = -2"}},
    {"KmfUnreadableNumber", "m.kmf", "1 0.0.3\n", kKmf, {"ERROR 2130"}},
    {"KmfHugeNumber", "m.kmf", "1 1e999\n", kKmf, {"ERROR 2130"}},
    {"MultiplierNotANumber",
     "m.kmf",
     "1 0.03\n",
     "Materials File == m.kmf | x\n",
     {"ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous."}},
};

// Names each case after its name field, so a failure shows the fault instead of an index.
INSTANTIATE_TEST_SUITE_P(Cases, FaultyFiles, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kept out of the table because the units must be switched before the run. The three values are
// the ones the metric model accepts for material 4, so only the unit system can cause the refusal.
TEST_F(MaterialsFiles, UsCustomaryLogLawIsRefused) {
  us_units();
  file("m.csv", "h\n1, Log: 0.05 0.35 0.02\n");
  const std::string console = fatal_interpret(kMats);
  EXPECT_NE(console.find("SORRY - Log Normal bed resistance option not yet set up for English Units."),
            std::string::npos);
}

// The tables hold 1000 entries for the whole run, across files.
std::string numbered_lines(int first, int count, const char* rest) {
  // numbered_lines(1000, 2, " 0.03\n") gives "1000 0.03\n1001 0.03\n". The caller's rest must end
  // in the newline, or the lines run together.
  std::string text;
  for (int i = first; i < first + count; ++i) text += std::to_string(i) + rest;
  return text;
}

// 999 soils from the first file and 2 from the second: ID 1000 takes the last slot and ID 1001 is
// refused. A count restarted for each file would never reach the limit.
TEST_F(MaterialsFiles, ThousandAndFirstSoilIsAnError) {
  file("a.csv", numbered_lines(1, 999, ", ILCL, 1, 1\n"));
  file("b.csv", numbered_lines(1000, 2, ", ILCL, 1, 1\n"));
  const std::string console = fatal_interpret("Soils File == a.csv\nSoils File == b.csv\n");
  EXPECT_NE(console.find("ERROR 2363 - Exceeded number of allowable Soils."), std::string::npos) << console;
  EXPECT_NE(console.find("Limit = 1000"), std::string::npos);
  EXPECT_NE(console.find("Soils Line = 1001, ILCL, 1, 1"), std::string::npos);
  // The last slot keeps its soil; the refused line does not overwrite it.
  EXPECT_EQ(tables().soil(1000).id, 1000);
}

// The files are .kmf, so every line counts as a material. In .csv files the first line of each
// would be skipped as a header, leaving 999 and no error.
TEST_F(MaterialsFiles, ThousandAndFirstMaterialIsAnError) {
  file("a.kmf", numbered_lines(1, 999, " 0.03\n"));
  file("b.kmf", numbered_lines(1000, 2, " 0.03\n"));
  const std::string console = fatal_interpret("Materials File == a.kmf\nMaterials File == b.kmf\n");
  EXPECT_NE(console.find("ERROR 2116 - Exceeded number of allowable Materials."), std::string::npos);
  EXPECT_NE(console.find("Limit = 1000"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
