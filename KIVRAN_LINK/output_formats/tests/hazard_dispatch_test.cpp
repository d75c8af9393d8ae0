// The hazard codes: every label and the id it names, the dispatcher's slots, codes, extra
// integer and US-unit conversions into the library's formulas, the user-defined categories,
// and the refusal of a hazard output without a formula when a data-type list names it.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/text.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "output_format_hooks.h"
#include "output_formats/hazard_dispatch.h"

extern "C" double USER_DEFINED_HAZARD_MOD_mp_HAZARD_ZUD1(const double* velocity, const double* depth);

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;
namespace cp = kivran::control_passes;

// Single-precision formulas see the speed and depth as 4-byte reals.
constexpr double kTol = sizeof(real) == 8 ? 1e-12 : 1e-5;

class HazardDispatch : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    of::hazard_settings().reset();
    cp::zone_outputs().reset();
    cp::zone_outputs().hazards.code.fill(-1);
    cp::unit_constants().us_customary = false;
  }
  void TearDown() override {
    of::hazard_settings().reset();
    cp::zone_outputs().reset();
    cp::zone_output_services() = cp::ZoneOutputServices{};
    cp::unit_constants().us_customary = false;
    CoreServicesTest::TearDown();
  }
};

struct LabelCase {
  std::int32_t id;
  const char* label;
};
constexpr LabelCase kLabels[] = {
    {0, "Z0"},     {7, "Z7"},     {9, "Z9"},     {10, "ZUK0"},  {13, "ZUK3"},  {21, "ZMW1"},  {23, "ZMW3"},
    {24, "ZAEM1"}, {27, "ZTMR"},  {28, "ZMBRC"}, {29, "ZQRA"},  {31, "ZPA"},   {32, "ZPC"},   {33, "ZPI"},
    {41, "ZUSA1"}, {42, "ZGC1"},  {45, "ZPMH"},  {51, "ZNZ1"},  {61, "ZUD1"},  {14, ""},      {62, ""},
};

TEST_F(HazardDispatch, LabelsAndTheIdsTheyName) {
  for (const LabelCase& c : kLabels) EXPECT_EQ(of::hazard_label(c.id), c.label) << c.id;
  // Every label of the table names its own id, those holding "Z" and a digit included.
  for (const of::HazardCode& c : of::kHazardCodeTable) {
    EXPECT_EQ(of::hazard_type_from_label(c.label), c.id) << c.label;
    EXPECT_EQ(of::hazard_type_from_label("Time Output Cutoff " + core::str_lower(c.label)), c.id) << c.label;
  }
  struct Text {
    const char* text;
    std::int32_t id;
  };
  for (const Text& t : {Text{"Z1 Z3", 3}, Text{"ZUK2 ZTMR", 27}, Text{"ZUK4", -1}, Text{"ZMW2", 22},
                        Text{"Z1 ZUK1", 11}, Text{"ZPC ZPI", 33}, Text{"hazard", -1}, Text{"", -1}})
    EXPECT_EQ(of::hazard_type_from_label(t.text), t.id) << t.text;
  const std::string text = fatal_console_text(out_, [] { of::hazard_label(-3); });
  EXPECT_NE(text.find("Should not be here [hazard_label(hz_type)] - please contact " +
                      std::string(core::kSupportContact) + "."),
            std::string::npos)
      << text;
}

TEST_F(HazardDispatch, SlotsCodesAndTheExtraInteger) {
  cp::zone_outputs().hazards.code[1] = 45;  // slot 0
  cp::zone_outputs().hazards.code[2] = 27;  // slot 1
  cp::zone_outputs().hazards.count = 2;
  // A slot holding 45 and code -45 both reach ZPMH; the speed's sign does not count.
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, 0, 0), 3.0);
  EXPECT_EQ(of::hazard_dispatch(-1.0, 1.0, -45, 0), 3.0);
  // Only ZTMR reads the caller's integer.
  EXPECT_EQ(of::hazard_dispatch(1.0, 0.2, 1, 100), 2.0);
  EXPECT_EQ(of::hazard_dispatch(1.0, 0.2, 1, 99), 0.0);
  EXPECT_EQ(of::hazard_dispatch(1.0, 0.2, -27, 100), 2.0);
  // The ZP formulas take their own cut-off depth.
  of::hazard_settings().zp_cutoff_depths = {0.5, 0.1, 0.1};
  EXPECT_EQ(of::hazard_dispatch(0.1, 0.3, -31, 0), 0.0);
  EXPECT_EQ(of::hazard_dispatch(0.1, 0.3, -32, 0), 1.0);
  // A code without a formula: a console line, and 0.
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, -25, 0), 0.0);
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, 5, 0), 0.0);  // an empty slot
  const std::string o = out();
  EXPECT_NE(o.find("Should not be here - hazard [-25] - please contact " + std::string(core::kSupportContact) + " 25\n"),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Should not be here - hazard [5] - please contact"), std::string::npos) << o;
}

TEST_F(HazardDispatch, UsUnitsConvertExceptTheProductAndScaleTheRatings) {
  cp::unit_constants().us_customary = true;
  cp::zone_outputs().hazards.code[1] = 0;
  cp::zone_outputs().hazards.count = 1;
  const double ft = of::kFeetToMetres, sq = of::kSquareMetresToSquareFeet;
  // Z0 is the product of the values in feet.
  EXPECT_NEAR(of::hazard_dispatch(2.0, 3.0, 0, 0), 6.0, kTol);
  EXPECT_NEAR(of::hazard_dispatch(-2.0, 3.0, 0, 0), 6.0, kTol);
  // One foot of water is shallow in metres: Z6 category 1 (3 in metric).
  EXPECT_EQ(of::hazard_dispatch(0.5, 1.0, -6, 0), 1.0);
  // ZUK0 with formula 1, 1 ft/s and 1 ft: (1.5 + 0.3048...) 0.3048... as square feet.
  of::hazard_settings().uk_formula = 1;
  EXPECT_NEAR(of::hazard_dispatch(1.0, 1.0, -10, 0), (1.5 + ft) * ft * sq, 1e-5);
  // ZUK1 is a category: not scaled.
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, -11, 0), 1.0);
  // ZUK2 is a rating: scaled; ZUK3 its category is not.
  EXPECT_NEAR(of::hazard_dispatch(1.0, 1.0, -12, 0), ((1.0 * ft + 0.5) * ft + 1.0) * sq, 1e-5);
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, -13, 0), 2.0);
  // The user-defined categories compare metres too.
  of::HazardSettings& h = of::hazard_settings();
  h.user_categories = 2;
  h.user_depth[0] = 0.5, h.user_speed[0] = 1.0, h.user_depth_speed[0] = 1.0;
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, -61, 0), 1.0);  // 0.3 m at 0.3 m/s
  cp::unit_constants().us_customary = false;
  EXPECT_EQ(of::hazard_dispatch(1.0, 1.0, -61, 0), 2.0);
  EXPECT_EQ(of::hazard_dispatch(0.5, 1.0, -6, 0), 3.0);
}

TEST_F(HazardDispatch, UkDebrisFactorComesBackFromTheFormula) {
  of::HazardSettings& h = of::hazard_settings();
  h.uk_formula = 2;
  h.uk_land_use = 3;
  h.uk_debris_factor = 7.0;
  EXPECT_NEAR(of::hazard_dispatch(1.0, 0.5, -10, 0), 1.75, kTol);
  EXPECT_DOUBLE_EQ(h.uk_debris_factor, 1.0);
  h.uk_land_use = 0;
  h.uk_debris_factor = 0.25;
  EXPECT_NEAR(of::hazard_dispatch(1.0, 0.5, -10, 0), 1.0, kTol);
  EXPECT_DOUBLE_EQ(h.uk_debris_factor, 0.25);
}

struct Zud1Case {
  const char* name;
  int rows;  // -1: no hazard file
  double v, d, expected;
};
void PrintTo(const Zud1Case& c, std::ostream* os) { *os << c.name; }

class UserDefinedCategories : public HazardDispatch, public ::testing::WithParamInterface<Zud1Case> {};

// Rows: (0.3, 2, 0.3), (0.6, 2, 0.6), (1.2, 4, 2.5); the categories are the rows plus one.
TEST_P(UserDefinedCategories, Category) {
  const Zud1Case& c = GetParam();
  of::HazardSettings& h = of::hazard_settings();
  const double rows[3][3] = {{0.3, 2.0, 0.3}, {0.6, 2.0, 0.6}, {1.2, 4.0, 2.5}};
  if (c.rows >= 0) {
    h.user_categories = c.rows + 1;
    for (int i = 0; i < c.rows; ++i) {
      h.user_depth[static_cast<std::size_t>(i)] = rows[i][0];
      h.user_speed[static_cast<std::size_t>(i)] = rows[i][1];
      h.user_depth_speed[static_cast<std::size_t>(i)] = rows[i][2];
    }
  }
  EXPECT_EQ(of::hazard_zud1(c.v, c.d), c.expected);
  EXPECT_EQ(USER_DEFINED_HAZARD_MOD_mp_HAZARD_ZUD1(&c.v, &c.d), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, UserDefinedCategories,
    ::testing::Values(Zud1Case{"NoFileWet", -1, 1.0, 1.0, 0}, Zud1Case{"NoFileDry", -1, 1.0, 0.0, 0},
                      Zud1Case{"OneRowInside", 1, 1.0, 0.2, 1}, Zud1Case{"OneRowOutside", 1, 1.0, 0.5, 2},
                      Zud1Case{"OnTheDepthLimit", 1, 0.1, 0.3, 2}, Zud1Case{"OnTheSpeedLimit", 1, 2.0, 0.1, 2},
                      Zud1Case{"NegativeSpeed", 3, -1.0, 0.2, 1}, Zud1Case{"FirstRowThatFits", 3, 0.1, 0.1, 1},
                      Zud1Case{"SecondRow", 3, 0.5, 0.5, 2}, Zud1Case{"ThirdRow", 3, 1.5, 1.0, 3},
                      Zud1Case{"NoRowAdmits", 3, 5.0, 1.0, 4}, Zud1Case{"DryWithRows", 3, 1.0, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HazardDispatch, RoutineSetIdentitiesOfTheLibrary) {
  EXPECT_EQ(of::hazard_routines_id(), "Default Hazard Routines");
  EXPECT_EQ(of::user_defined_routines_id(), "Default (Empty) Routines");
}

// A data-type list naming an id without a formula stops set-up, so no map output holds
// category 0 for it; one with a formula is registered.
TEST_F(HazardDispatch, OutputWithoutAFormulaIsRefusedAtSetUp) {
  install_output_format_hooks();
  cp::read_data_types("h ZUD1 ZNZ1", true);
  EXPECT_EQ(cp::zone_outputs().hazards.count, 2);
  const std::string text = fatal_console_text(out_, [] { cp::read_data_types("d ZUD3", true); });
  EXPECT_NE(text.find("ERROR 2398 - Hazard output ZUD3 has no hazard formula."), std::string::npos) << text;
  EXPECT_EQ(cp::zone_outputs().hazards.count, 2);
}

}  // namespace
}  // namespace kivran::testing
