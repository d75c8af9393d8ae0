// The 1D text results file's section tables and special channel listing, and the network
// check layers, over a network of every special kind: the set-up's checking pass first, then
// the section checks and the listing as the completion stage runs them. The weir, culvert and
// culvert-value finishes are made once whether or not the file is written; the listing and
// the layers only read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/text.h"
#include "golden.h"
#include "gis_objects/check_settings.h"
#include "network_outputs/nwk_check_layers.h"
#include "network_outputs/section_table_checks.h"
#include "special_network.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

class ChannelListings : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    network_setup::init_jolda_options({});
    ASSERT_FALSE(net_.check());
  }
  // Section checks then the listing, into `name` when given, else with no file open.
  void complete(const std::string& name) {
    int unit = 0;
    if (!name.empty()) core::open_unit(unit, "O ", path(name), 0);
    no::SectionTableCall sc;
    sc.unit = unit;
    std::vector<no::SectionTableItem> items = no::channel_section_items(net_.channels, {});
    no::check_section_tables(sc, items);
    list(unit);
    if (unit > 0) core::close_unit(unit);
  }
  // The listing mode of the 2013 routine, or of the older one.
  void list(int unit, bool original = false) {
    no::ListingCall lc;
    lc.unit = unit;
    lc.channels = net_.channels;
    lc.nodes = net_.nodes;
    lc.tables = &net_.tables;
    lc.title = "Listing network";
    lc.curve_names = net_.curve_names;
    no::SpecialChannelCall call;
    call.listing = &lc;
    original ? no::read_special_channels(call) : no::list_channel_properties(call);
  }
  SpecialNetwork net_;
};

TEST_F(ChannelListings, TheListingOfEveryKindMatchesItsGoldenFile) {
  complete("network.jof");
  expect_golden(path("network.jof"), "special_channels.jof");
  const std::string jof = read_text(path("network.jof"));
  // The B bridge's default table and the BB's fixed losses summed with entry and exit.
  EXPECT_NE(jof.find("    Water Level                      100.000   103.600   104.000\n"), std::string::npos);
  EXPECT_NE(jof.find("    Total Loss Coeff                   1.700     1.700     1.700"), std::string::npos);
  // The two-barrel culvert: inverts 10.1/9.9, obverts 11.3/11.1, its diameter and the exit.
  EXPECT_NE(jof.find("   2    10.100     9.900    11.300    11.100      20.0      1.00     0.013       1.200     -----"),
            std::string::npos);
  // A pit without an inlet curve ends after its width multiplier.
  EXPECT_NE(jof.find("       1.000    \n"), std::string::npos);
}

TEST_F(ChannelListings, WeirAndCulvertValuesAreFinishedOnceWithOrWithoutTheFile) {
  SpecialNetwork unlisted;
  ASSERT_FALSE(unlisted.check());
  complete("");
  list(0);  // a second listing folds Cadj in no further
  std::swap(net_, unlisted);
  complete("listed.jof");
  for (const SpecialNetwork* n : {&net_, &unlisted}) {
    const no::SpecialChannelTables& t = n->tables;
    EXPECT_NEAR(t.weirs[1].c[0], 0.607165052 - 0.000874466963 * 90 + 0.00000610393334 * 8100, 1e-9);  // WV, Cadj 1
    EXPECT_NEAR(t.weirs[1].c[5], 0.0029, 5e-5);
    EXPECT_NEAR(t.weirs[2].c[0], 2.1 * 0.95, 1e-12);  // WO: C·Cadj
    EXPECT_DOUBLE_EQ(t.weirs[0].c[0], 0.5);          // W keeps its factor
    EXPECT_NEAR(n->channels[6].culvert_full_area, 0.25 * 1.44 * std::numbers::pi * 2, 1e-4);
    EXPECT_NEAR(n->channels[7].culvert_full_area, 2.0 * 1.5, 1e-5);
    EXPECT_EQ(n->channels[6].culvert_aux_value, real(0));
    EXPECT_EQ(n->channels[7].culvert_aux_value, real(0));
  }
}

// A row of 300 values takes two lines (250, then 30 blanks and 50), with a line of one blank
// after the levels; a row of exactly 250 is followed by an empty line instead.
TEST_F(ChannelListings, LongBridgeTablesWrapAt250Values) {
  for (const std::int32_t n : {300, 250}) {
    no::BridgeEntry& b = net_.tables.bridges[1];
    ASSERT_EQ(b.channel, 2);
    b.levels.resize(static_cast<std::size_t>(n));
    b.losses.assign(static_cast<std::size_t>(n), 0.5);
    for (std::int32_t k = 0; k < n; ++k) b.levels[static_cast<std::size_t>(k)] = 100.0 + 0.01 * k;
    b.n_points = n;
    net_.channels[1].adjust_flag = false;
    const std::string name = "long" + std::to_string(n) + ".jof";
    int unit = 0;
    core::open_unit(unit, "O ", path(name), 0);
    list(unit);
    core::close_unit(unit);
    const std::vector<std::string> lines = read_lines(path(name));
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("    Water Level", 0) == 0; });
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(at->size(), 34u + 250u * 10u);
    if (n == 300) {
      EXPECT_EQ(at[1], std::string(30, ' ') + at[1].substr(30));
      EXPECT_EQ(at[1].size(), 30u + 50u * 10u);
      EXPECT_EQ(at[2], " ");
      EXPECT_EQ(at[3].rfind("    Energy Loss Coeff", 0), 0u);
      EXPECT_EQ(at[4].size(), 30u + 50u * 10u);
    } else {
      EXPECT_EQ(at[1], "");
      EXPECT_EQ(at[2].rfind("    Energy Loss Coeff", 0), 0u);
      EXPECT_EQ(at[3], "");
    }
  }
}

// A dam failure gives an intact row on its control's intact structure (its crest offset on
// the invert) and a failed row on the failed one; a 10-character ID takes "(Intact)" and is
// cut to the 12 columns of the ID field.
TEST_F(ChannelListings, ADamFailureListsItsIntactAndFailedRows) {
  net_.channels[5].kind = 31;
  net_.channels[5].type = "DF";
  net_.channels[5].id = "DAMBREAK01";
  net_.channels[5].oc_number = 1;
  std::vector<no::DamFailureRows> df(net_.channels.size());
  df[5] = {15, 12, 0.5, 8.0, 1.6, 0.9, 1.5, 0.7, 0.2};
  int unit = 0;
  core::open_unit(unit, "O ", path("df.jof"), 0);
  no::ListingCall lc;
  lc.unit = unit;
  lc.channels = net_.channels;
  lc.nodes = net_.nodes;
  lc.tables = &net_.tables;
  lc.dam_failures = df;
  no::write_special_channel_listing(lc);
  core::close_unit(unit);
  const std::vector<std::string> lines = read_lines(path("df.jof"));
  const auto at = std::find(lines.begin(), lines.end(), "1D DAM FAILURE (DF) CHANNEL COEFFICIENTS AND SETTINGS");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[2].substr(0, 13), "      Channel");
  // Intact: WO on the invert 97.5 + 0.5, C 2.1 with Cadj 0.95; the numbers of its control.
  EXPECT_EQ(at[3].substr(0, 49), " DAMBREAK01(I         WO         1         98.000");
  EXPECT_NE(at[3].find("          2.100     0.950"), std::string::npos) << at[3];
  // Failed: WB on the invert, 8 wide, Cd 1.6 · Cf 0.9 = 1.44, times sqrt(g).
  EXPECT_EQ(at[4].substr(0, 49), " DAMBREAK01(F         WB         1         97.500");
  EXPECT_NE(at[4].find("           8.00          1.600     0.900          1.440          4.510     1.500     0.700     0.200"),
            std::string::npos)
      << at[4];
  EXPECT_EQ(at[4].substr(at[4].size() - 30), "       n/a       n/a       n/a");
  EXPECT_NEAR(net_.tables.weirs[2].c[0], 2.1 * 0.95, 1e-12);  // the intact C folded with Cadj
}

// Variable-geometry channels are listed in entry order with their eight values.
TEST_F(ChannelListings, VariableGeometryChannelsListTheirEightValues) {
  net_.tables.n_vg_channels = 1;
  net_.tables.vg(1) = {1, {1.5, 20.0, 0.3, 0.2, 0.001234, 0.0005, 2.0, 1.5}};
  int unit = 0;
  core::open_unit(unit, "O ", path("vg.jof"), 0);
  list(unit);
  core::close_unit(unit);
  const std::vector<std::string> lines = read_lines(path("vg.jof"));
  const auto at = std::find(lines.begin(), lines.end(), std::string(10, ' ') + "VARIABLE GEOMETRY CHANNELS");
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(at[2].substr(0, 32), "    VARIABLE          DEPTH     ");
  EXPECT_EQ(at[6], " " + std::string(34, ' ') + "S1 " + "          1.500         20.000          0.300          0.200" +
                       "       0.001234       0.000500            2.0            1.5");
}

// A falling area warns unless the lower area is within 0.001 of none; 300 levels make two
// blocks, the second compared with the first's last level.
TEST_F(ChannelListings, SectionTablesWarnWhereAreaFallsAndListInBlocksOf250) {
  struct Case {
    std::vector<double> area;
    std::size_t levels;
    std::size_t fall_at;  // 0: none
    bool warns;
  };
  const Case cases[] = {{{10.0, 9.5}, 2, 0, true}, {{0.0015, 0.0008}, 2, 0, false}, {{}, 300, 250, true}};
  int k = 0;
  for (const Case& c : cases) {
    no::SectionTableItem s;
    s.id = "X" + std::to_string(++k);
    s.type_text = "S";
    s.type_code = -2;
    s.x = 5.0;
    s.y = 6.0;
    const std::size_t m = c.area.empty() ? c.levels : c.area.size();
    for (std::size_t l = 0; l < m; ++l) {
      s.level.push_back(100.0 + 0.01 * static_cast<double>(l));
      s.area.push_back(c.area.empty() ? (l == c.fall_at ? 1.0 : 2.0 + static_cast<double>(l)) : c.area[l]);
      s.perimeter.push_back(10.0);
      s.n.push_back(0.03);
      s.storage_width.push_back(10.0);
      s.flow_width.push_back(10.0);
    }
    int unit = 0;
    const std::string name = s.id + ".jof";
    core::open_unit(unit, "O ", path(name), 0);
    no::SectionTableCall call;
    call.unit = unit;
    std::vector<no::SectionTableItem> items = {s};
    no::check_section_tables(call, items);
    core::close_unit(unit);
    const std::string jof = read_text(path(name));
    const std::string warning = "WARNING 1079 - Area decreasing with height for Channel " + s.id + " (see .jof file)";
    EXPECT_EQ(jof.find(warning) != std::string::npos, c.warns) << s.id;
    EXPECT_EQ(out().find(warning) != std::string::npos, c.warns) << s.id;
    EXPECT_EQ(jof.find("  ....continuation for Channel " + s.id) != std::string::npos, m > 250) << s.id;
  }
  // The warning stands in the messages layer at the channel.
  const std::string layer = messages_layer();
  if (!layer.empty())
    EXPECT_NE(layer.find("Message (String) = WARNING 1079 - Area decreasing with height for Channel X1"),
              std::string::npos)
        << layer;
}

class NwkCheckLayers : public ChannelListings, public ::testing::WithParamInterface<const char*> {};

// Each layer read back by ogrinfo: its records, and in MapInfo its styles.
TEST_P(NwkCheckLayers, EveryLayerReadsBackWithItsRecords) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const std::string ext = GetParam();
  const bool mif = ext == ".mif";
  gis_objects::output_settings().gis_output_format = mif ? gis_objects::kFormatMapInfo : gis_objects::kFormatShapefile;
  complete("network.jof");
  no::NwkCheckLayersCall call;
  call.nodes = net_.nodes;
  call.channels = net_.channels;
  call.tables = &net_.tables;
  call.connectors = net_.connectors;
  call.curve_names = net_.curve_names;
  call.manholes_read = true;
  call.check_prefix = path("M");
  call.gis_extension = ext;
  no::write_nwk_check_layers(call);
  // Shapefiles carry their geometry letter in the name.
  auto layer = [&](const std::string& kind) {
    const bool lines = kind == "nwk_C" || kind == "hydprop";
    const std::string name = "M_" + kind + "_check" + (mif ? "" : lines ? "_L" : "_P") + ext;
    return program_output("ogrinfo -ro -al -q '" + path(name) + "' 2>&1");
  };
  // The feature holding `key`, an ID key matching only the whole ID (MapInfo keeps its blanks).
  auto feature_of = [](const std::string& text, const std::string& key) {
    std::size_t at = text.find(key);
    while (at != std::string::npos && key.back() != '\n' && at + key.size() < text.size() &&
           text[at + key.size()] != ' ' && text[at + key.size()] != '\n')
      at = text.find(key, at + 1);
    if (at == std::string::npos) return std::string();
    const std::size_t begin = text.rfind("OGRFeature", at);
    const std::size_t end = text.find("OGRFeature", at);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  };
  auto count = [](const std::string& text, const std::string& key) {
    std::size_t n = 0;
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) ++n;
    return n;
  };

  // A field of a feature: its text, the name cut to the ten characters of a shapefile.
  auto field = [&](const std::string& feature, std::string name) {
    if (!mif) name = name.substr(0, std::min<std::size_t>(name.size(), 10));
    const std::size_t at = feature.find("  " + name + " (");
    if (at == std::string::npos) return std::string("<none>");
    const std::size_t value = feature.find(") = ", at) + 4;
    return feature.substr(value, feature.find('\n', value) - value);
  };
  struct Expect {
    const char* layer;
    const char* feature;  // text naming the feature
    const char* name;
    const char* text;  // expected text, or a number when `number` is set
    bool number;
  };
  const Expect expects[] = {
      {"nwk_C", "ID (String) = C1\n", "Form_Loss", "0.981", true},  // 2·9.81·0.05
      {"nwk_C", "ID (String) = C1\n", "pBlockage", "75", true},     // open fraction 0.25
      {"nwk_C", "ID (String) = C1\n", "Number_of", "2", true},
      {"nwk_C", "ID (String) = C1\n", "Width_or_Dia", "1.2", true},
      {"nwk_C", "ID (String) = C1\n", "ExitC_or_WSb", "1", true},
      {"nwk_C", "ID (String) = C1\n", "US_Invert", "10.1", true},
      {"nwk_C", "ID (String) = R1\n", "Height_or_WF", "1.5", true},
      {"nwk_C", "ID (String) = W1\n", "Height_or_WF", "2", true},  // 1 / C
      {"nwk_C", "ID (String) = WO1\n", "HConF_or_WC", "1.995", true},  // C·Cadj
      {"nwk_C", "ID (String) = P1\n", "Inlet_Type", "PUMP_CURVE", false},
      {"nwk_C", "ID (String) = PIT1\n", "Inlet_Type", "PIT_CURVE", false},
      {"nwk_N", "= N8", "Type", "MH", false},
      {"nwk_N", "= N8", "No_Channels", "2", true},
      {"nwk_N", "= N8", "Pit_Connected", "Y", false},
      {"nwk_N", "= N2", "Conn_Width", "3", true},
      {"nwk_N", "= N3", "Conn_Width", "0", true},  // "----"
      {"nwk_N", "= N4", "Conn_1D_2D", "X1DH", false},
      {"nwk_N", "= N11", "No_Channels", "0", true},
      {"hydprop", "ID (String) = C1", "Flow_Area", "2.26", true},  // 0.785398175·2·1.44
      {"hydprop", "ID (String) = C1", "Conveyance", "77.97", true},
      {"hydprop", "ID (String) = W1", "Conveyance", "-1", true},
      {"mhc", "= N8", "Type", "C", false},
      {"mhc", "= N8", "Loss_Approach", "FX", false},
      {"mhc", "= N8", "No_Inlet_Culverts", "1", true},
      {"mhc", "= N8", "No_Outlet_Culverts", "1", true},
      {"mhc", "= N8", "Highest_Soffit", "11.45", true},
      {"pit_A", "ID (String) = PIT1\n", "Q_factor", "2", true},
      {"pit_A", "ID (String) = PIT2\n", "VP_Network_ID", "-1", true},
  };
  for (const Expect& e : expects) {
    const std::string text = layer(e.layer);
    const std::string value = field(feature_of(text, e.feature), e.name);
    if (e.number)
      EXPECT_NEAR(std::atof(value.c_str()), std::atof(e.text), 0.006) << e.layer << " " << e.feature << e.name;
    else
      EXPECT_EQ(core::trim_right(value), e.text) << e.layer << " " << e.feature << e.name;
  }
  // A pit without an inlet curve has a blank one.
  const std::string blank = field(feature_of(layer("nwk_C"), "ID (String) = PIT2\n"), "Inlet_Type");
  EXPECT_TRUE(blank.empty() || blank == "(null)") << blank;

  const std::string nwk_c = layer("nwk_C");
  EXPECT_EQ(count(nwk_c, "OGRFeature("), 12u) << nwk_c;  // eleven channels and the connector
  EXPECT_NE(feature_of(nwk_c, "Type (String) = X").find("LINESTRING (450 0,460 20)"), std::string::npos) << nwk_c;
  EXPECT_NE(feature_of(nwk_c, "ID (String) = S1\n").find("LINESTRING (0 0,50 10,100 0)"), std::string::npos);
  EXPECT_EQ(count(layer("nwk_N"), "OGRFeature("), 12u);
  EXPECT_EQ(count(layer("inverts"), "OGRFeature("), 12u + 2u * 11u);
  EXPECT_EQ(count(layer("iwl"), "OGRFeature("), 12u);
  EXPECT_EQ(count(layer("mhc"), "OGRFeature("), 1u);
  const std::string pit = layer("pit_A");
  EXPECT_EQ(count(pit, "OGRFeature("), 2u) << pit;
  EXPECT_NE(feature_of(pit, "ID (String) = PIT1").find("POINT (700 0)"), std::string::npos) << pit;  // second vertex
  // The upstream end invert stands a twentieth of the node spacing along the channel.
  EXPECT_NE(layer("inverts").find("POINT (605 0)"), std::string::npos);

  if (mif) {
    const std::string styles = read_text(path("M_nwk_C_check.mif"));
    EXPECT_NE(styles.find("    Pen (2,59,16776960)"), std::string::npos);  // the C culvert
    EXPECT_NE(styles.find("    Pen (2,41,16750640)"), std::string::npos);  // a pit
    EXPECT_NE(styles.find("    Pen (2,54,16711935)"), std::string::npos);  // the connector
    const std::string nodes = read_text(path("M_nwk_N_check.mif"));
    EXPECT_NE(nodes.find("    Symbol (34,22015,10,\"MapInfo Symbols\",256,0)"), std::string::npos);
    EXPECT_NE(nodes.find("    Symbol (38,16750640,9,\"MapInfo Symbols\",256,0)"), std::string::npos);
    EXPECT_NE(read_text(path("M_mhc_check.mif")).find("    Symbol (41,65535,12,\"MapInfo Symbols\",17,0)"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, NwkCheckLayers, ::testing::Values(".mif", ".shp"));

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The older special-channel routine over the same network, its weir rows cut to the W weir
// and its BB left without a table: B bridges alone are counted (the default table made for
// BR1), W factors listed, and the first count that differs ends the reading.
class OriginalSpecialChannels : public ChannelListings {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    network_setup::init_jolda_options({});
    net_.tables.weirs.resize(1);
    net_.tables.n_weir_entries = 1;
    net_.tables.n_bridge_entries = 0;
    views_ = no::special_channel_views(net_.channels);
  }
  bool read() {
    no::SpecialChannelCall call;
    call.channels = views_;
    call.tables = &net_.tables;
    no::read_special_channels(call);
    no::take_adjust_flags(views_, net_.channels);
    return call.error;
  }
  void list_original(const std::string& name) {
    int unit = 0;
    core::open_unit(unit, "O ", path(name), 0);
    list(unit, true);
    core::close_unit(unit);
  }
  std::vector<no::SpecialChannel> views_;
};

TEST_F(OriginalSpecialChannels, ReadsAndListsTheBBridgeWAndCulverts) {
  ASSERT_FALSE(read());
  EXPECT_NE(out().find("Reading Special Channels (BG, WR, CV, etc)..."), std::string::npos);
  EXPECT_EQ(net_.tables.n_bridge_channels, 1);  // BB is not counted
  EXPECT_EQ(net_.tables.n_weir_channels, 1);
  const no::BridgeEntry& b = net_.tables.bridges[0];
  EXPECT_EQ(b.channel, 2);
  EXPECT_DOUBLE_EQ(b.levels[0], 100.0);
  EXPECT_NEAR(b.levels[1], 103.6, 1e-9);
  EXPECT_DOUBLE_EQ(b.levels[2], 104.0);
  EXPECT_EQ(std::vector<double>(b.losses.begin(), b.losses.begin() + 3), (std::vector<double>{0.5, 0.5, 1.5625}));
  EXPECT_DOUBLE_EQ(b.levels[3], 104.0);  // the last row past the table limit
  list_original("original.jof");
  expect_golden(path("original.jof"), "special_channels_original.jof");
  EXPECT_NEAR(net_.channels[6].culvert_full_area, 0.0, 1e-12);  // no section check ran: 0 for all barrels
}

TEST_F(OriginalSpecialChannels, TheFirstCountThatDiffersEndsTheReading) {
  views_[1].form_loss = 0.0;  // BR1 gets no default table
  net_.tables.n_weir_entries = 0;
  EXPECT_TRUE(read());
  EXPECT_NE(out().find("ERROR 1025 - Number of bridge channels and BG tables not the same."), std::string::npos);
  EXPECT_EQ(out().find("weir channels and WR details"), std::string::npos);
}

TEST_F(OriginalSpecialChannels, AWeirRowOnAnotherTypeStopsTheListing) {
  ASSERT_FALSE(read());
  net_.tables.weirs[0].channel = 5;  // the WV weir
  const std::string console = ends([&] { list_original("stop.jof"); });
  EXPECT_NE(console.find("Should not be here [cnchin_w] - please contact support@kivran.example"), std::string::npos)
      << console;
}

}  // namespace
}  // namespace kivran::testing
