// The structure steps of a channel object on hand-made records: dimension checks and
// blockage of each type, the stored length, losses, culvert and weir rows and section tables,
// the automatic weir over a culvert, and ogee coefficients. Messages are read as the console
// shows them.

#include "network_reader/channel_structures.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "network_reader/jolda_options.h"
#include "network_reader_test.h"
#include "output_formats/weir_defaults.h"

namespace kivran::testing {
namespace {

using nr::NwkTypeFlags;

// A tolerance that both builds meet.
constexpr double kTol = 1e-5;

// The code under test keeps its options, tables, services and network in process-wide objects, so
// the fixture puts them back before each test. A test builds an object with line(), stores it
// under a channel number and reads the outcome from channel() and from structure_tables().
class ChannelStructures : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    nr::jolda_options().reset();
    nr::structure_tables().reset();
    // Leaves set_culvert_blockage uninstalled, which the blockage test relies on for its first
    // step, where the run has to end.
    nr::structure_services().reset();
    commands::control_settings().extras = commands::ExtrasSettings{};
    output_formats::weir_defaults().reset();
    // The reset comes first and the defaults are filled after it; the weir row test takes its
    // expected values from this table.
    output_formats::init_weir_defaults();
    nr::network_1d().allocate(10, 10, 4);
    // Some tests also store under channel 3, so the room made by allocate() has to reach beyond
    // this count.
    nr::network_1d().channel_count = 2;
  }
  void TearDown() override {
    // The blockage test switches the matrix on in settings that outlive the fixture, so they are
    // put back here too, for tests that run later under another fixture.
    commands::control_settings().extras = commands::ExtrasSettings{};
    NetworkReaderTest::TearDown();
  }
  // A line from (0, 0) to (10, 0), its label point at its middle.
  static nr::NwkObject line(const std::string& id, const std::string& type) {
    nr::NwkObject o;
    o.x = {0.0, 10.0};
    o.y = {0.0, 0.0};
    o.label_x = 5.0;
    o.label_y = 0.0;
    // Used when the object gives no length of its own: inverts 10 and 9 over these 10 m make the
    // slope of 0.1 expected below.
    o.length = 10.0;
    o.a.id = id;
    o.a.type = type;
    return o;
  }
  static nr::Channel1d& channel(int c) { return nr::network_1d().channel(c); }
  // Widens the values so that the expected numbers can be written as plain doubles whatever type
  // real is.
  static std::vector<double> doubles(const std::vector<real>& v) { return {v.begin(), v.end()}; }
};

// The size test is an ASSERT, which leaves this function before the loop could index past the end
// of a shorter vector. It does not leave the calling test, which carries on with its next
// expectation.
void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], kTol) << "element " << k;
}

// ---- dimension checks --------------------------------------------------------------------

struct DimensionCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // letters, digits and underscores.
  const char* name;
  const char* type;
  // The flags decide which check applies, the text does not: "WBO" with flags_weir(12, true) fails
  // without a height, while the same text with flags_wbo_pre2013() passes with no sizes at all.
  NwkTypeFlags f;
  double width, height;
  // Matters for W: a pit of no width is refused, and a line with the same sizes passes.
  bool point;
  const char* message;  // the line written, blank when the object passes
};

NwkTypeFlags flags_c() {
  NwkTypeFlags f;
  f.c = true;
  return f;
}
NwkTypeFlags flags_r() {
  NwkTypeFlags f;
  f.r = true;
  return f;
}
NwkTypeFlags flags_pf() {
  NwkTypeFlags f;
  f.pf = true;
  return f;
}
NwkTypeFlags flags_w() {
  NwkTypeFlags f;
  f.w = true;
  return f;
}
NwkTypeFlags flags_i() {
  NwkTypeFlags f;
  f.i = true;
  return f;
}
NwkTypeFlags flags_rg() {
  NwkTypeFlags f;
  f.rg = true;
  // GatesAndPumps finds this code again as element 9 of the gate's weir row.
  f.gate_weir_code = 21;
  return f;
}
// The codes used in these tests are 12 for WB, 14 for WD, 15 for WO, 19 for WV and 20 for WW. The
// second argument marks the operated form, the one with an O at the end of its letters.
NwkTypeFlags flags_weir(int code, bool o = false) {
  NwkTypeFlags f;
  f.w = true;
  f.weir_code = code;
  f.o = o;
  return f;
}
NwkTypeFlags flags_sp(bool o) {
  NwkTypeFlags f;
  f.sp = true;
  f.o = o;
  return f;
}
NwkTypeFlags flags_wbo_pre2013() {
  NwkTypeFlags f;
  f.w = true;
  f.b = true;
  return f;
}

// Joining the fixture with the parameter interface gives each case a new fixture object, so SetUp
// runs before every one and the output searched holds that case's messages only.
class DimensionChecks : public ChannelStructures, public ::testing::WithParamInterface<DimensionCase> {};

TEST_P(DimensionChecks, MessageAndFlag) {
  const DimensionCase& c = GetParam();
  // Irregular culverts are refused while this is false. The IBeforeMethodE case gives a width and
  // a height of 1, so its sizes cannot be the cause of the error.
  nr::jolda_options().culvert_e = false;
  nr::NwkObject o = line("S1", c.type);
  o.point = c.point;
  o.a.width_or_dia = static_cast<real>(c.width);
  o.a.height_or_wf = static_cast<real>(c.height);
  bool error = false;
  nr::check_structure_dimensions(o, c.f, error);
  const std::string want = c.message;
  // A passing case must leave both the flag and the output clean, and a failing one must show
  // both. An error that is written but not flagged, or flagged but not written, is therefore
  // caught either way.
  if (want.empty()) {
    EXPECT_FALSE(error);
    EXPECT_EQ(out().find("ERROR"), std::string::npos) << out();
  } else {
    EXPECT_TRUE(error);
    EXPECT_NE(out().find(want), std::string::npos) << out();
  }
}

// The C limit is a small positive size: 0.00005 is refused and 0.0001 accepted. A WB needs only a
// width, but its operated form needs a height as well, so 2 by 0 fails as WBO. The WV and WW cases
// have good sizes, which leaves the O as the only reason to refuse them.
INSTANTIATE_TEST_SUITE_P(
    Types, DimensionChecks,
    ::testing::Values(
        DimensionCase{"CTooSmall", "C", flags_c(), 0.00005, 0, false,
                      "ERROR 1104 - Diameter of C culvert S1 is less than or equal to zero."},
        DimensionCase{"CAtLimit", "C", flags_c(), 0.0001, 0, false, ""},
        DimensionCase{"RNoHeight", "R", flags_r(), 1, 0, false,
                      "ERROR 1105 - Width and/or height of R culvert S1 is less than or equal to zero."},
        DimensionCase{"PfIsR", "PF", flags_pf(), 0, 1, false,
                      "ERROR 1105 - Width and/or height of R culvert S1 is less than or equal to zero."},
        DimensionCase{"WPit", "W", flags_w(), 0, 0, true,
                      "ERROR 1106 - Width of W pit channel S1 is less than or equal to zero."},
        DimensionCase{"WLineNoCheck", "W", flags_w(), 0, 0, false, ""},
        DimensionCase{
            "IBeforeMethodE", "I", flags_i(), 1, 1, false,
            "ERROR 1107 - Irregular culverts only available for Culvert Flow == Method E or later.  Channel "
            "S1."},
        DimensionCase{"RgNoHeight", "RG", flags_rg(), 2, 0, false,
                      "ERROR 1038 - Width and/or height of RG structure S1 is less than or equal to zero."},
        DimensionCase{"WboNoHeight", "WBO", flags_weir(12, true), 2, 0, false,
                      "ERROR 1038 - Width and/or height of WBO structure S1 is less than or equal to zero."},
        DimensionCase{"WbNoWidth", "WB", flags_weir(12), 0, 0, false,
                      "ERROR 1039 - Width of WB structure S1 is less than or equal to zero."},
        DimensionCase{"SpNoWidth", "SP", flags_sp(false), 0, 0, false,
                      "ERROR 1039 - Width of SP structure S1 is less than or equal to zero."},
        DimensionCase{"WvOperated", "WVO", flags_weir(19, true), 40, 1, false,
                      "ERROR 1109 - Weir type WVO specified for channel S1 cannot be operated."},
        DimensionCase{"WwOperated", "WWO", flags_weir(20, true), 4, 1, false,
                      "ERROR 1109 - Weir type WWO specified for channel S1 cannot be operated."},
        // Before 2013 the letters carry no weir code and no O: a plain W with B.
        DimensionCase{"WboBefore2013", "WBO", flags_wbo_pre2013(), 0, 0, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- blockage ----------------------------------------------------------------------------

real quarter_open(const std::string&, const nr::NwkObject&) { return real(0.25); }

// One object goes through each source of a blockage in turn. The settings, the attribute text and
// the error flag carry over from one step to the next, so the steps cannot be reordered freely.
TEST_F(ChannelStructures, BlockageFromMatrixNumberOrNothing) {
  commands::ExtrasSettings& b = commands::control_settings().extras;
  nr::NwkObject o = line("S1", "R");
  o.a.p_blockage = "A";
  bool error = false;

  // A culvert's category is looked up in the blockage matrix; without it the run ends.
  b.blockage_matrix = true;
  b.blockage_method = commands::kBlockageRam;
  EXPECT_NE(ends([&] { nr::read_blockage(o, flags_r(), true, error); }).find("ERROR 0090"),
            std::string::npos);
  // The service answers with the open part, read_blockage() with the blocked percentage: 0.25 open
  // gives (1 - 0.25) x 100 = 75.
  nr::structure_services().set_culvert_blockage = &quarter_open;
  EXPECT_NEAR(static_cast<double>(nr::read_blockage(o, flags_r(), true, error)), 75.0, kTol);
  b.blockage_method = commands::kBlockageElm;
  // With the other method the same service and the same category give 0 % to the caller, and no
  // error.
  EXPECT_EQ(nr::read_blockage(o, flags_r(), true, error), real(0));
  EXPECT_FALSE(error);

  // The same text on an open channel is an error while the matrix is on.
  NwkTypeFlags g;
  g.g = true;
  // The false here marks a call outside the reading pass. It silences the warning tested further
  // down, but not this error.
  EXPECT_EQ(nr::read_blockage(o, g, false, error), real(0));
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1601 - Channel ID S1 has an unexpected non numeric pBlockage."),
            std::string::npos);
  o.a.p_blockage = "";
  // The refused text left the flag up, so it is lowered before the blank text is shown to pass as
  // no blockage.
  error = false;
  EXPECT_EQ(nr::read_blockage(o, g, true, error), real(0));
  EXPECT_FALSE(error);

  // With the matrix off a text is 0 %, warned once in the reading pass only.
  b.blockage_matrix = false;
  o.a.p_blockage = "A";
  // The output only grows, so an unchanged length proves that the next call wrote nothing.
  const std::size_t before = out().size();
  EXPECT_EQ(nr::read_blockage(o, flags_r(), false, error), real(0));
  EXPECT_EQ(out().size(), before);
  EXPECT_EQ(nr::read_blockage(o, flags_r(), true, error), real(0));
  EXPECT_NE(out().find("WARNING 1602 - Channel ID S1 has an unexpected non numeric pBlockage."),
            std::string::npos);
  EXPECT_NE(out().find("Channel has blockage set to 0.0"), std::string::npos);
  EXPECT_FALSE(error);
  // Blanks around a number are accepted: " 20 " reads as 20 %.
  o.a.p_blockage = " 20 ";
  EXPECT_NEAR(static_cast<double>(nr::read_blockage(o, flags_r(), true, error)), 20.0, kTol);
  // A pit layer carries its blockage elsewhere.
  o.layer_kind = 2;
  // The text is still " 20 ", so the 0 comes from the layer kind alone.
  EXPECT_EQ(nr::read_blockage(o, flags_r(), true, error), real(0));
}

// ---- stored structure data ---------------------------------------------------------------

TEST_F(ChannelStructures, CulvertRowsSectionsAndLosses) {
  // R culvert 2 x 1 at inverts 10 and 9, blocked 100 % (kept at 99 %), no coefficients given.
  nr::NwkObject o = line("R1", "R");
  o.a.width_or_dia = 2;
  o.a.height_or_wf = 1;
  o.a.us_invert = 10;
  o.a.ds_invert = 9;
  o.a.form_loss = 1;
  o.a.entry_loss = real(1.5);
  o.a.exit_loss = real(0.25);
  bool error = false;
  // The last number is the blocked percentage. At the 99 % limit 0.01 of the culvert stays open,
  // so its width is never scaled to nothing.
  nr::store_structure_data(o, flags_r(), 1, 100, error);
  EXPECT_FALSE(error);
  const nr::Channel1d& r = channel(1);
  EXPECT_NEAR(static_cast<double>(r.open_fraction), 0.01, kTol);
  EXPECT_NEAR(static_cast<double>(r.length), 10.0, kTol);  // the digitised length
  EXPECT_NEAR(static_cast<double>(r.slope), 0.1, kTol);
  // The loss of 1 is stored divided by 2g: 1 / (2 x 9.81) = 0.5 / 9.81, about 0.051.
  EXPECT_NEAR(static_cast<double>(r.form_loss), 0.5 / 9.81, kTol);
  ASSERT_EQ(r.culvert_row, 1);
  const nr::CulvertParameterRow& row = nr::structure_tables().culvert(1);
  EXPECT_EQ(row.channel, 1);
  EXPECT_EQ(row.barrels, 1);
  // No contraction was given, so 0.6 for height and 0.9 for width are the row's own defaults. The
  // entry loss of 1.5 is held at 1, and the exit loss is turned into a factor: 1 - 0.25 = 0.75.
  EXPECT_NEAR(static_cast<double>(row.height_contraction), 0.6, kTol);
  EXPECT_NEAR(static_cast<double>(row.width_contraction), 0.9, kTol);
  EXPECT_NEAR(static_cast<double>(row.entry_loss), 1.0, kTol);
  EXPECT_NEAR(static_cast<double>(row.exit_factor), 0.75, kTol);
  EXPECT_EQ(r.hw_rows, 2);
  // The section starts at the mean of the two inverts, (10 + 9) / 2 = 9.5, and is 1 m high.
  // Blockage narrows an R culvert and keeps its height: 2 x 0.01 = 0.02.
  expect_near(doubles(r.hw_level), {9.5, 10.5});
  expect_near(doubles(r.hw_flow_width), {0.02, 0.02});

  // C culvert of 1.2 m, Height_Cont 1.5 (kept at 1) and Width_Cont 0 (1.0 for C), 75 % open:
  // its section is sqrt(0.75) of the diameter high and wide.
  nr::NwkObject c = line("C1", "C");
  c.a.width_or_dia = real(1.2);
  c.a.height_cont = real(1.5);
  // A count of 0 is stored as one barrel.
  c.a.number_of = 0;
  nr::store_structure_data(c, flags_c(), 2, 25, error);
  const nr::Channel1d& cc = channel(2);
  const nr::CulvertParameterRow& crow = nr::structure_tables().culvert(cc.culvert_row);
  EXPECT_NEAR(static_cast<double>(crow.height_contraction), 1.0, kTol);
  EXPECT_NEAR(static_cast<double>(crow.width_contraction), 1.0, kTol);
  EXPECT_EQ(crow.barrels, 1);
  // Scaling height and width alike keeps the right share of the area: the sides become about 1.039
  // m, and 1.039 x 1.039 = 1.08 is 0.75 of 1.2 x 1.2.
  const double d = std::sqrt(0.75) * 1.2;
  expect_near(doubles(cc.hw_level), {0.0, d});
  expect_near(doubles(cc.hw_flow_width), {d, d});

  // Read again under the same index: the rows are found again, not appended.
  nr::store_structure_data(o, flags_r(), 1, 0, error);
  // Two culverts have been stored by three calls.
  EXPECT_EQ(nr::structure_tables().culverts.size(), 2u);
}

// Under defaults before 2008-08 a culvert and a W weir hand their data on as fixed-column
// records of the scratch channel file (kind, flags, channel, count, values from column 29)
// instead of rows of the tables; a WB weir keeps its row.
TEST_F(ChannelStructures, OlderDefaultsWriteCulvertAndWeirRecords) {
  nr::jolda_options().level.since[3] = false;
  // The records are written to this unit as the objects are stored, so it is opened before the
  // first call and closed before the file is read back.
  core::open_unit(nr::network_1d().scratch_channel_unit, "O ", path("run_cnch.tmp"), 0);
  nr::NwkObject r = line("R1", "R");
  r.a.width_or_dia = 2;
  r.a.height_or_wf = 1;
  r.a.number_of = 2;
  r.a.height_cont = real(0.7);
  r.a.entry_loss = real(0.5);
  r.a.exit_loss = real(0.25);
  nr::NwkObject w = line("W1", "W");
  w.a.width_or_dia = 3;
  w.a.height_or_wf = real(1.2);
  nr::NwkObject wb = line("WB1", "WB");
  wb.a.width_or_dia = 3;
  bool error = false;
  nr::store_structure_data(r, flags_r(), 1, 0, error);
  nr::store_structure_data(w, flags_w(), 2, 0, error);
  nr::store_structure_data(wb, flags_weir(12), 3, 0, error);
  core::close_unit(nr::network_1d().scratch_channel_unit);
  EXPECT_FALSE(error);
  // The culvert's values are height contraction, width contraction, entry loss and exit factor.
  // The width contraction was not given and is written as 0.0000, with no default put in its
  // place; the exit loss of 0.25 is written as 1 - 0.25 = 0.75. The weir's only value is its
  // height_or_wf of 1.2.
  EXPECT_EQ(read_lines(path("run_cnch.tmp")),
            (std::vector<std::string>{"CV            1       2         0.7000    0.0000    0.5000    0.7500",
                                      "WR            2                 1.2000"}));
  EXPECT_TRUE(nr::structure_tables().culverts.empty());
  // Row 0 means that the channel has no row. The WB weir, stored last, therefore takes the first
  // weir row.
  EXPECT_EQ(channel(1).culvert_row, 0);
  EXPECT_EQ(channel(2).weir_row, 0);
  ASSERT_EQ(nr::structure_tables().weirs.size(), 1u);
  EXPECT_EQ(nr::structure_tables().weirs[0].channel, 3);
}

TEST_F(ChannelStructures, ZeroCoefficientsFromOptionsAndPitLayers) {
  nr::JoldaOptions& opt = nr::jolda_options();
  // In order: the width contraction of a C culvert, the height contraction, the width contraction
  // of an R culvert, the entry loss and the exit loss. The last one reaches the row as 1 - 0.3 =
  // 0.7.
  opt.culvert_zero = {0.95, 0.7, 0.8, 0.4, 0.3};
  nr::NwkObject o = line("R1", "R");
  o.a.width_or_dia = o.a.height_or_wf = 1;
  bool error = false;
  // Neither the option nor a pit layer: the defaults of the row.
  nr::store_structure_data(o, flags_r(), 1, 0, error);
  EXPECT_NEAR(static_cast<double>(nr::structure_tables().culvert(1).height_contraction), 0.6, kTol);
  // The pit layer brings in the five values by itself, as culvert_zero_on is still off at this
  // point.
  o.from_pit_layer = true;
  nr::store_structure_data(o, flags_r(), 1, 0, error);
  const nr::CulvertParameterRow& row = nr::structure_tables().culvert(1);
  EXPECT_NEAR(static_cast<double>(row.height_contraction), 0.7, kTol);
  EXPECT_NEAR(static_cast<double>(row.width_contraction), 0.8, kTol);
  EXPECT_NEAR(static_cast<double>(row.entry_loss), 0.4, kTol);
  EXPECT_NEAR(static_cast<double>(row.exit_factor), 0.7, kTol);
  nr::NwkObject c = line("C1", "C");
  c.a.width_or_dia = 1;
  // With the option on, a culvert from an ordinary layer takes them too. A C culvert gets 0.95,
  // where the first test found 1.0 without the option.
  opt.culvert_zero_on = true;
  nr::store_structure_data(c, flags_c(), 2, 0, error);
  EXPECT_NEAR(static_cast<double>(nr::structure_tables().culvert(2).width_contraction), 0.95, kTol);
}

TEST_F(ChannelStructures, OpenChannelLossLengthAndWarnings) {
  nr::jolda_options().minimum_conveyance_length = 20;
  NwkTypeFlags s;
  s.s = true;
  nr::NwkObject o = line("S1", "S");
  o.a.len_or_ana = 100;
  o.a.form_loss = 2;
  o.a.exit_loss = real(0.1);
  o.a.us_invert = 5;
  o.a.ds_invert = 4;
  bool error = false;
  nr::store_structure_data(o, s, 1, 0, error);
  // The form loss of 2 spread over 100 m is 0.02 per metre, the Exit_Loss adds 0.1 per metre, and
  // half of that sum is 0.06. The slope is (5 - 4) / 100 = 0.01. The length of 100 is above the
  // minimum of 20 and is kept.
  EXPECT_NEAR(static_cast<double>(channel(1).form_loss), 0.06, kTol);
  EXPECT_NEAR(static_cast<double>(channel(1).slope), 0.01, kTol);
  EXPECT_NE(
      out().find("WARNING 1132 - Channel S1 assigned an unusually high form loss per unit length via the "
                 "Exit_Loss attribute."),
      std::string::npos);
  // The digitised 10 m is below the minimum of 20.
  o.a.len_or_ana = 0;
  // Without a length attribute the digitised 10 m is taken first and then raised to 20. This is a
  // warning, and the error flag stays down.
  nr::store_structure_data(o, s, 1, 0, error);
  EXPECT_NEAR(static_cast<double>(channel(1).length), 20.0, kTol);
  EXPECT_NE(out().find("WARNING 1120 - Channel S1 length set to minimum value."), std::string::npos);
  EXPECT_NE(out().find("Original Length = 10."), std::string::npos);
  EXPECT_NE(out().find("Final Length = 20."), std::string::npos);
  EXPECT_FALSE(error);
}

TEST_F(ChannelStructures, WeirRowsFromAttributesOrDefaults) {
  // The expected row is built from this table, so the test follows the defaults if they are
  // changed. Index 2 holds the values of WB.
  const output_formats::WeirDefaults& w = output_formats::weir_defaults();
  bool error = false;
  // WB crest 12 over a bed of 11, 3 m wide, 2 barrels: every value from the defaults of WB.
  nr::NwkObject o = line("W1", "WB");
  o.a.us_invert = 12;
  o.a.ds_invert = 11;
  o.a.width_or_dia = 3;
  o.a.number_of = 2;
  nr::store_structure_data(o, flags_weir(12), 1, 0, error);
  const nr::Channel1d& ch = channel(1);
  ASSERT_EQ(ch.weir_row, 1);
  const nr::WeirParameterRow& row = nr::structure_tables().weir(1);
  expect_near(doubles({row.e.begin(), row.e.end()}),
              {w.table[0][2], w.table[1][2], 0.0, w.table[2][2], 1.0, 0.0, w.table[3][2], w.table[4][2], 12.0,
               0.0, 0.0, 0.0});
  // The section runs from the crest at 12, not from the bed at 11, to 5 m above it.
  expect_near(doubles(ch.hw_level), {12.0, 17.0});
  // Row 1 the width, row 2 the number of units, as the listings, check layers and
  // hydraulics read them back.
  expect_near(doubles(ch.hw_flow_width), {3.0, 2.0});
  expect_near(doubles(ch.hw_width), {3.0, 3.0});
  expect_near(doubles(ch.hw_area), {0.0, 0.0});
  EXPECT_EQ(ch.n_units, real(2));
  EXPECT_EQ(ch.width_multiplier, real(3));
  EXPECT_EQ(ch.form_loss, real(0));
  EXPECT_FALSE(error);

  // The same weir with its own values.
  o.a.height_cont = real(0.6);
  o.a.height_or_wf = real(0.9);
  o.a.width_cont = real(1.6);
  o.a.entry_loss = real(2.0);
  o.a.exit_loss = real(0.5);
  // Storing again under channel 1 refills its row, so the reference taken above shows the new
  // values. An appended row could move the vector and leave that reference dangling, which is why
  // the size is checked afterwards.
  nr::store_structure_data(o, flags_weir(12), 1, 0, error);
  expect_near(doubles({row.e.begin(), row.e.begin() + 9}), {0.6, 0.9, 0.0, 1.6, 1.0, 0.0, 2.0, 0.5, 12.0});
  EXPECT_EQ(nr::structure_tables().weirs.size(), 1u);

  // WD needs its coefficient; a WB of no width has no section width; a V-notch of 10 degrees.
  nr::NwkObject wd = line("W2", "WD");
  wd.a.width_or_dia = 1;
  // The error flag stays up from here on, so the remaining steps are judged by their messages
  // alone.
  nr::store_structure_data(wd, flags_weir(14), 2, 0, error);
  EXPECT_TRUE(error);
  EXPECT_NE(out().find("ERROR 1114 - Weir discharge coefficient for WD channel is not specified."),
            std::string::npos);
  o.a.width_or_dia = 0;
  nr::store_structure_data(o, flags_weir(12), 1, 0, error);
  EXPECT_NE(out().find("ERROR 1087 - Width of weir or spillway channel W1 not specified."),
            std::string::npos);
  nr::NwkObject wv = line("W3", "WV");
  wv.a.width_or_dia = 40;
  // For a WV the width attribute is the angle, and blockage reduces it: 40 degrees with 75 %
  // blocked leaves 10, below the lower limit of 20. Since an angle was given, the message about a
  // missing width must not appear as well.
  nr::store_structure_data(wv, flags_weir(19), 3, 75, error);
  EXPECT_NE(out().find("ERROR 1086 - Angle of WV channel W3 must be within the range of 20 to 100 degrees."),
            std::string::npos);
  EXPECT_NE(out().find("Angle (Theta) = 10."), std::string::npos);
  EXPECT_EQ(out().find("ERROR 1087 - Width of weir or spillway channel W3"), std::string::npos);
}

TEST_F(ChannelStructures, GatesAndPumps) {
  bool error = false;
  nr::NwkObject rg = line("G1", "RG");
  rg.a.us_invert = 3;
  rg.a.ds_invert = 2;
  rg.a.width_or_dia = 4;
  rg.a.height_or_wf = real(1.5);
  nr::store_structure_data(rg, flags_rg(), 1, 0, error);
  const nr::Channel1d& g = channel(1);
  // For a gate this field holds a coefficient and not a roughness, which is why check_mannings()
  // passes over the kind. The 0.7 comes without any attribute having been set.
  EXPECT_NEAR(static_cast<double>(g.manning_n), 0.7, kTol);
  expect_near(doubles(g.hw_level), {3.0, 4.5});
  const nr::WeirParameterRow& row = nr::structure_tables().weir(g.weir_row);
  EXPECT_EQ(row.at(2), real(1));
  // Element 9 is the type code from flags_rg(), not a level: the inverts here are 3 and 2.
  EXPECT_EQ(row.at(9), real(21));

  // A pump's outlet pipe carries its area; a pump without a pipe is an error.
  NwkTypeFlags p;
  p.p = true;
  nr::NwkObject pump = line("P1", "P");
  pump.a.width_or_dia = real(0.5);
  nr::store_structure_data(pump, p, 2, 0, error);
  // The code is padded with blanks to four characters.
  EXPECT_EQ(channel(2).hw_code, "A   ");
  // A full pipe, pi / 4 x 0.5 x 0.5 = 0.196, the same in both rows.
  expect_near(doubles(channel(2).hw_area), {0.7853975 * 0.25, 0.7853975 * 0.25});
  expect_near(doubles(channel(2).hw_flow_width), {0.5, 1.0});  // the diameter, one pump
  EXPECT_FALSE(error);
  pump.a.width_or_dia = 0;
  nr::store_structure_data(pump, p, 2, 0, error);
  EXPECT_TRUE(error);
  EXPECT_NE(
      out().find("ERROR 1040 - Diameter of P (Pump) channel outlet pipe is less than or equal to zero."),
      std::string::npos);
  // A Q channel without a width runs 1 m wide.
  NwkTypeFlags q;
  q.q = true;
  nr::NwkObject qc = line("Q1", "Q");
  qc.a.number_of = 3;
  nr::store_structure_data(qc, q, 2, 0, error);
  EXPECT_EQ(channel(2).structure_width, real(1));
  // Its width and number multiply its flow area, as a structure's two flow-width rows do.
  EXPECT_EQ(nr::area_multipliers(channel(2)), (std::array<real, 2>{1, 3}));

  // An operated spillway whose gate seat sits above its crest.
  nr::operating_controls().reset();
  // A control of the spillway type has to be there before the spillway is stored; the object's
  // inlet_type names it, in lower case.
  nr::OperatingControl& d = nr::add_operating_control();
  d.oc_type = nr::kOcSpillway;
  d.oc_name = "SPILL";
  nr::NwkObject sp = line("SP1", "SPO");
  sp.a.us_invert = 5;
  sp.a.ds_invert = 5.5;
  sp.a.width_or_dia = sp.a.height_or_wf = 2;
  sp.a.inlet_type = "spill";
  // The pump without a pipe left the flag up, so it is lowered for the spillway.
  error = false;
  nr::store_structure_data(sp, flags_sp(true), 2, 0, error);
  EXPECT_TRUE(error);
  EXPECT_NE(
      out().find("ERROR 1050 - The DS_Invert (Gate Seat Level) for gated spillway channel SP1 is above the "
                 "US_Invert (Crest) when it should be at or below the crest."),
      std::string::npos);
  // The seat at 5.5 over the crest at 5 is an error, yet the row is still filled, with 0.75 as
  // both coefficient elements read here.
  const nr::WeirParameterRow& s = nr::structure_tables().weir(channel(2).weir_row);
  EXPECT_NEAR(static_cast<double>(s.at(1)), 0.75, kTol);
  EXPECT_NEAR(static_cast<double>(s.at(6)), 0.75, kTol);
}

TEST_F(ChannelStructures, CountingPassSizes) {
  nr::section_lines().reset();
  // Starts below the size that the weir over a culvert needs, so the rise to 4 can be seen. Four
  // is the number of levels in the longest sections of the WeirOverTop cases.
  std::int32_t largest = 3;
  bool error = false;
  nr::NwkTypeFlags bb;
  bb.bb = true;
  nr::size_structure_tables(line("B1", "BB"), bb, largest, error);
  EXPECT_EQ(nr::section_lines().bridge_channels_counted, 1);
  NwkTypeFlags over = flags_c();
  over.w = over.weir_over_top = true;
  nr::size_structure_tables(line("C1", "CW"), over, largest, error);
  EXPECT_EQ(largest, 4);
  nr::size_structure_tables(
      line("R1", "RO"),
      [] {
        NwkTypeFlags f = flags_r();
        f.o = true;
        return f;
      }(),
      largest, error);
  // Only the operated culvert is counted here; the bridge and the plain culvert before it leave
  // this count alone.
  EXPECT_EQ(nr::structure_tables().operated_counted, 1);
  EXPECT_FALSE(error);
}

// ---- the automatic weir over a culvert ----------------------------------------------------

struct OverTopCase {
  const char* name;
  // The en1 value is the weir's own width, with 0 meaning the culvert's diameter times its
  // barrels. The en3 value is the depth of the layer above the crest that can be blocked, and en4
  // is the blocked percentage of that layer.
  double en1, en3, en4;
  int barrels;
  double diameter;
  std::vector<double> levels, widths;
  double open;
};

class WeirOverTop : public ChannelStructures, public ::testing::WithParamInterface<OverTopCase> {};

// Half blocked, with en3 = 1: the crest is 1, the layer ends at 2, and 0.001 above it the full
// width of 1 begins, up to 2 + 5 = 7. Below 2 the width is 0.5. At 150 %, taken as 100 %, nothing
// of the layer is left, so the section starts at 2 and has two levels. Two barrels of 1.2 m with
// no en3 give a width of 2.4 from 1.2 to 6.2.
TEST_P(WeirOverTop, SectionAndGeometry) {
  const OverTopCase& c = GetParam();
  nr::jolda_options().pit_channel_offset = 1.0;
  NwkTypeFlags f = flags_c();
  f.w = true;
  f.weir_over_top = true;
  nr::NwkObject o = line("Road", "CW");
  o.extra_count = 10;
  o.a.width_or_dia = static_cast<real>(c.diameter);
  o.a.number_of = c.barrels;
  o.a.en[0] = static_cast<real>(c.en1);
  o.a.en[2] = static_cast<real>(c.en3);
  o.a.en[3] = static_cast<real>(c.en4);
  o.a.en[4] = real(0.5);
  // The weir is a channel of its own, number 2, and is named by hand because no reader has created
  // it here.
  channel(2).id = "Road.W";
  bool error = false;
  nr::store_structure_data(o, f, 1, 0, error);
  // Both calls take the same object and flags. The first stores the culvert as channel 1 and must
  // give it no weir row although f.w is set; the second builds the weir as channel 2.
  nr::complete_weir_over_top(nr::network_1d(), o, f, 1, 2, error);
  EXPECT_FALSE(error) << out();
  const nr::Channel1d& w = channel(2);
  expect_near(doubles(w.hw_level), c.levels);
  expect_near(doubles(w.hw_flow_width), c.widths);
  expect_near(doubles(w.hw_width), c.widths);
  EXPECT_NEAR(static_cast<double>(w.open_fraction), c.open, kTol);
  // A fully blocked layer raises the crest too: it is then 2 and not the culvert's top at 1.
  EXPECT_EQ(w.crest, w.hw_level.front());
  // It runs beside the culvert, the pit channel offset away, bowed over its middle half.
  expect_near(w.vertex_x, {0.0, 2.5, 7.5, 10.0});
  expect_near(w.vertex_y, {0.0, 1.0, 1.0, 0.0});
  EXPECT_DOUBLE_EQ(w.x, 5.0);
  EXPECT_DOUBLE_EQ(w.y, 1.0);
  // The length stays that of the culvert; along the bowed vertices it would be about 10.39.
  EXPECT_NEAR(static_cast<double>(w.length), 10.0, kTol);
  // Its weir row holds 1 / eN5, the culvert keeps its own culvert row.
  ASSERT_EQ(w.weir_row, 1);
  EXPECT_NEAR(static_cast<double>(nr::structure_tables().weir(1).at(1)), 2.0, kTol);
  EXPECT_EQ(nr::structure_tables().weir(1).channel, 2);
  EXPECT_EQ(channel(1).culvert_row, 1);
  EXPECT_EQ(channel(1).weir_row, 0);
}

// A 1 m culvert on inverts 0 tops out at 1: the crest c = 1 (eN2 = 0).
INSTANTIATE_TEST_SUITE_P(
    Blockages, WeirOverTop,
    ::testing::Values(
        OverTopCase{"HalfBlockedFirstMetre", 0, 1, 50, 1, 1.0, {1, 2, 2.001, 7}, {0.5, 0.5, 1, 1}, 0.5},
        OverTopCase{"OverFullCountsAsFull", 0, 1, 150, 1, 1.0, {2, 7}, {1, 1}, 0.0},
        OverTopCase{"NegativeCountsAsOpen", 0, 1, -20, 1, 1.0, {1, 2, 2.001, 7}, {1, 1, 1, 1}, 1.0},
        OverTopCase{"TwoBarrelsNoEn3", 0, 0, 0, 2, 1.2, {1.2, 6.2}, {2.4, 2.4}, 0.0},
        OverTopCase{"OwnWidth", 6, 1, 0, 1, 1.0, {1, 2, 2.001, 7}, {6, 6, 6, 6}, 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- ogee weirs --------------------------------------------------------------------------

struct OgeeCase {
  const char* name;
  // The height of the crest above the bed, and the value put in height_cont. A negative value is a
  // design head, so -10 means a head of 10; a positive one is a fixed coefficient; one as small as
  // 0.00005 counts as neither.
  double p, attribute;
  // A -1 marks a value that the step leaves unset.
  double coefficient, design_head;  // elements 1 and 6 after the step
  const char* note;
  bool error;
};

class OgeeWeirs : public ChannelStructures, public ::testing::WithParamInterface<OgeeCase> {};

TEST_P(OgeeWeirs, CoefficientAndNote) {
  const OgeeCase& c = GetParam();
  nr::NwkObject o = line("O1", "WO");
  // The bed is at 10, so a p of 0 makes the two inverts equal.
  o.a.us_invert = static_cast<real>(10 + c.p);
  o.a.ds_invert = 10;
  o.a.width_or_dia = 5;
  o.a.height_cont = static_cast<real>(c.attribute);
  bool error = false;
  nr::store_structure_data(o, flags_weir(15), 1, 0, error);
  const nr::WeirParameterRow& row = nr::structure_tables().weir(channel(1).weir_row);
  // The coefficient is calculated, so it gets a wider tolerance than the design head, which is the
  // attribute with its sign turned.
  EXPECT_NEAR(static_cast<double>(row.at(1)), c.coefficient, 1e-4);
  EXPECT_NEAR(static_cast<double>(row.at(6)), c.design_head, kTol);
  EXPECT_NE(out().find(c.note), std::string::npos) << out();
  EXPECT_EQ(error, c.error);
  // Every note is a CHECK the run counts.
  EXPECT_EQ(out().find("CKECK"), std::string::npos);
  EXPECT_GE(core::message_counts().total_checks, 1);
}

// Divides the C0 of the messages to give the stored coefficient. The product is about 5.3487, so
// 3.93830 becomes 0.7363 and the upper limit of 3.95 becomes 0.7385.
constexpr double kOgeeScale = 5.673180325 * 0.942809;
// The ratio P/H0 picks the value: 2 / 1 lies on the curve, 4 / 1 is past its end and takes 3.95,
// and 0.01 / 10 = 0.001 takes the lower limit of 3.1. With no height the error is raised, but the
// row still gets the coefficient of the lower limit.
INSTANTIATE_TEST_SUITE_P(
    Heads, OgeeWeirs,
    ::testing::Values(
        OgeeCase{
            "CurveAtTwo", 2, -1, 3.93830 / kOgeeScale, 1,
            "CHECK 1114 - Using design head (H0) to calculate the discharge coefficient for Ogee Weir (WO) "
            "channel. H0 = 1. C0 = 0.73",
            false},
        OgeeCase{"UpperLimit", 4, -1, 3.95 / kOgeeScale, 1,
                 "CHECK 1114 - P/H0 = 4. for Ogee Weir (WO) channel exceeds the upper limit of Figure 9-23 "
                 "USBR (1987). "
                 "Apply upper limit of C0 = 3.95",
                 false},
        OgeeCase{"LowerLimit", 0.01, -10, 3.1 / kOgeeScale, 10, "CHECK 1114 - Using design head (H0)", false},
        OgeeCase{"FixedCoefficient", 2, 0.6, 0.6, -1,
                 "CHECK 1114 - Used fixed discharge coefficient for Ogee Weir (WO) channel. HConF_or_WC "
                 "attributes = "
                 "0.6 > 0",
                 false},
        OgeeCase{"Neither", 2, 0.00005, -1, -1,
                 "CHECK 1114 - Neither design head (H0) nor discharge coefficient (C0) is specified for Ogee "
                 "Weir (WO) "
                 "channel. Use effective head to calculate C0.",
                 false},
        OgeeCase{"NoHeight", 0, -1, 3.1 / kOgeeScale, 1,
                 "ERROR 1114 - P for Ogee Weir (WO) channel is invalid: 0. Check US_Invert and DS_Invert "
                 "attributes.",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
