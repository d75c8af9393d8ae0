// The 1D result layers as a modeller opens them, through the program on every scheme. The
// creek's channels C1, CUL1, C2 and W1 (lines from x = 10 to 90, 90 to 110, 110 to 190 and
// 190 to 195 m at y = 50 m) carry their flow-regime, loss and extreme symbols at the middle of
// their lines, and every layer lies on the 200 m by 100 m floodplain (ogrinfo's extents). A
// model whose only 1D part is the node its flow line made, hidden from the outputs, writes no
// 1D result layer and no empty node account; its 1D/2D link check layer stays.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kivran_testing.h"
#include "model_run.h"
#include "qgis_check.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// The first text attribute of each feature of a layer (its ID, channel or node), with the
// feature's geometry as ogrinfo writes it.
std::map<std::string, std::string> features_by_id(const fs::path& layer) {
  std::map<std::string, std::string> out;
  std::istringstream in(program_output("ogrinfo -ro -q -al '" + layer.string() + "' 2>&1"));
  std::string id;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("OGRFeature(", 0) == 0) id.clear();
    const std::size_t text = l.find(" (String) = ");
    if (id.empty() && text != std::string::npos) id = l.substr(text + 12);
    if (l.rfind("  POINT", 0) == 0 || l.rfind("  LINESTRING", 0) == 0 || l.rfind("  MULTI", 0) == 0 ||
        l.rfind("  GEOMETRYCOLLECTION", 0) == 0)
      out[id] = l.substr(2);
  }
  return out;
}

// The coordinates of a point ogrinfo writes as "POINT (x y)"; (-1, -1) for anything else.
std::pair<double, double> point_of(const std::string& wkt) {
  double x = -1, y = -1;
  if (std::sscanf(wkt.c_str(), "POINT (%lf %lf)", &x, &y) != 2) return {-1, -1};
  return {x, y};
}

// The layer's extent as ogrinfo gives it: x1, y1, x2, y2 (empty without features).
std::vector<double> extent(const fs::path& layer) {
  const std::string info = program_output("ogrinfo -ro -so -al '" + layer.string() + "' 2>&1");
  static const std::regex e(R"(Extent: \(([-0-9.]+), ([-0-9.]+)\) - \(([-0-9.]+), ([-0-9.]+)\))");
  std::smatch m;
  if (!std::regex_search(info, m, e)) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

struct CreekScheme {
  const char* name;
  const char* control;  // in one_d_creek/model
};

void PrintTo(const CreekScheme& c, std::ostream* os) { *os << c.name; }

class CreekResultLayers : public ::testing::TestWithParam<CreekScheme> {};

TEST_P(CreekResultLayers, EachChannelsSymbolsStandAtItsLinesMiddleOnTheModel) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const CreekScheme& c = GetParam();
  const ModelRun r = run_model("one_d_creek", std::string("model/") + c.control + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string prefix = std::string("model/results/") + c.control + "_";
  for (const char* kind : {"TS", "TSF", "TSL", "TSMB", "1d_mmH", "1d_mmQ", "1d_mmV", "1d_ccA"}) {
    const std::vector<double> box = extent(r.file(prefix + kind + ".mif"));
    ASSERT_EQ(box.size(), 4u) << kind;
    EXPECT_TRUE(box[0] >= 0 && box[1] >= 0 && box[2] <= 200 && box[3] <= 100)
        << kind << ": " << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
  }
  const std::map<std::string, std::pair<double, double>> middles = {
      {"C1", {50, 50}}, {"CUL1", {100, 50}}, {"C2", {150, 50}}, {"W1", {192.5, 50}}};
  const std::map<std::string, std::string> tsf = features_by_id(r.file(prefix + "TSF.mif"));
  const std::map<std::string, std::string> tsl = features_by_id(r.file(prefix + "TSL.mif"));
  const std::map<std::string, std::string> q = features_by_id(r.file(prefix + "1d_mmQ.mif"));
  const std::map<std::string, std::string> v = features_by_id(r.file(prefix + "1d_mmV.mif"));
  for (const auto& [channel, at] : middles) {
    for (const auto& [layer, id] : {std::pair{&tsf, "C " + channel}, std::pair{&tsl, "C " + channel},
                                    std::pair{&q, channel}, std::pair{&v, channel}}) {
      ASSERT_TRUE(layer->count(id)) << id;
      EXPECT_EQ(point_of(layer->at(id)), at) << id << ": " << layer->at(id);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, CreekResultLayers,
                         ::testing::Values(CreekScheme{"Classic", "creek"}, CreekScheme{"GridSolver", "low_grid"},
                                           CreekScheme{"Quadtree", "low_qt"}),
                         [](const ::testing::TestParamInfo<CreekScheme>& i) { return std::string(i.param.name); });

// The 1D/2D account of each linked node (the TSMB1d2d layer) and the regimes the limiter
// marked, on every scheme, with the floodplain lowered below the creek's flood levels so that
// the HX cells along both banks exchange water. Each of the four linked nodes (C1.1, C1.2,
// C2.1, C2.2) is drawn twice, its HX cells as a region and its point, each with its record:
// QGIS opens the layer as a point part and a polygon part. The account is the flow the cells
// passed less the flow the node took of them: 0 where the network takes each exchange's
// average (the grid solver and the quadtree), the lag of the blended levels on the classic
// scheme, under a centilitre a second. A velocity the limiter held shows the limit it held it
// to, as the classic culvert's does from 0.13 h.
struct LinkAccountCase {
  const char* name;
  const char* base;  // in one_d_creek/model
  bool exact;        // the network books the cells' own flows
};

void PrintTo(const LinkAccountCase& c, std::ostream* os) { *os << c.name; }

class CreekLinkAccount : public ::testing::TestWithParam<LinkAccountCase> {};

TEST_P(CreekLinkAccount, EachLinkedNodeShowsItsCellsPointAndAccount) {
  if (!have_program("ogrinfo")) GTEST_SKIP() << "ogrinfo not installed";
  const LinkAccountCase& c = GetParam();
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  std::string text = read_text(dir / "model" / (std::string(c.base) + ".kcf"));
  const std::string exclude = "Output Files Exclude == TSMB1D2D\n";
  ASSERT_NE(text.find(exclude), std::string::npos);
  text.erase(text.find(exclude), exclude.size());
  if (text.find("floodplain.kgc") != std::string::npos) text.replace(text.find("floodplain.kgc"), 14, "low.kgc");
  const std::string name = std::string("links_") + c.name;
  write_text(dir / "model" / (name + ".kcf"), text);
  const ModelRun r = run_model_in(dir, "model/" + name + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string layer = "model/results/" + name + "_TSMB1d2d";

  const std::string info = program_output("ogrinfo -ro -q -al '" + r.file(layer + ".mif").string() + "' 2>&1");
  EXPECT_EQ(info.find("GEOMETRYCOLLECTION"), std::string::npos);
  std::map<std::string, std::pair<double, double>> points;
  std::map<std::string, int> regions;
  std::istringstream in(info);
  std::string id;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("  ID (String) = ", 0) == 0) id = l.substr(16);
    if (l.rfind("  POINT", 0) == 0) points[id] = point_of(l.substr(2));
    if (l.rfind("  POLYGON", 0) == 0 || l.rfind("  MULTIPOLYGON", 0) == 0) ++regions[id];
  }
  const std::map<std::string, std::pair<double, double>> nodes = {
      {"C1.1", {10, 50}}, {"C1.2", {90, 50}}, {"C2.1", {110, 50}}, {"C2.2", {190, 50}}};
  EXPECT_EQ(points, nodes);
  EXPECT_EQ(regions, (std::map<std::string, int>{{"C1.1", 1}, {"C1.2", 1}, {"C2.1", 1}, {"C2.2", 1}}));
  if (have_qgis()) {
    const std::string seen = qgis_check("vector", "'" + r.file(layer + ".mif").string() + "'");
    EXPECT_NE(seen.find("part Point valid True features 4 extent 10.000 50.000 190.000 50.000"), std::string::npos)
        << seen;
    EXPECT_NE(seen.find("part Polygon valid True features 4 extent 10.000 40.000"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("GeometryCollection"), std::string::npos) << seen;
  }

  const std::vector<std::string> records = r.lines(layer + ".mid");
  ASSERT_EQ(records.size(), 8u);
  for (const std::string& rec : records) {
    const std::vector<std::string> f = csv_cells(rec);
    ASSERT_GT(f.size(), 6u) << rec;
    for (std::size_t k = 1; k < f.size(); ++k) {
      const double v = std::stod(f[k]);
      if (c.exact)
        EXPECT_EQ(v, 0.0) << f[0] << " column " << k;
      else
        EXPECT_LT(std::fabs(v), 0.01) << f[0] << " column " << k;
    }
  }

  // Every regime the limiter marked shows the limit, never the store's empty value.
  int limited = 0;
  for (const std::string& l : r.lines("model/results/" + name + "_TSF.mid"))
    for (std::size_t at = l.find("(L"); at != std::string::npos; at = l.find("(L", at + 1)) {
      const double limit = std::stod(l.substr(at + 2));
      EXPECT_GT(limit, 0.0) << l;
      EXPECT_LE(limit, 10.0) << l;
      ++limited;
    }
  if (std::string(c.name) == "Classic") EXPECT_GE(limited, 1);
}

INSTANTIATE_TEST_SUITE_P(Schemes, CreekLinkAccount,
                         ::testing::Values(LinkAccountCase{"Classic", "creek", false},
                                           LinkAccountCase{"GridSolver", "low_grid", true},
                                           LinkAccountCase{"Quadtree", "low_qt", true}),
                         [](const ::testing::TestParamInfo<LinkAccountCase>& i) { return std::string(i.param.name); });

// A model without a 1D network of its own, on each scheme: the flow line at its head (a QT
// line without the A flag) makes a hidden node, and nothing of it is shown.
struct HiddenNodeCase {
  const char* name;
  const char* model;
  const char* base;     // the control file edited into the run's own
  const char* control;  // the run's control file, written beside it
  std::vector<std::pair<std::string, std::string>> edits;
  std::vector<std::pair<std::string, std::string>> files;   // further files of the run, by name
  std::vector<std::pair<std::string, std::string>> copies;  // of the model's files, to a new name
};

void PrintTo(const HiddenNodeCase& c, std::ostream* os) { *os << c.name; }

class HiddenNodeOnly : public ::testing::TestWithParam<HiddenNodeCase> {};

TEST_P(HiddenNodeOnly, WritesNoOneDResultLayerOrEmptyNodeAccount) {
  const HiddenNodeCase& c = GetParam();
  const fs::path dir = scratch_dir() / c.model;
  fs::copy(data_dir() / c.model, dir, fs::copy_options::recursive);
  std::string text = read_text(dir / c.base);
  for (const auto& [from, to] : c.edits) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  write_text(dir / c.control, text);
  for (const auto& [name, content] : c.files) write_text(dir / name, content);
  for (const auto& [from, to] : c.copies) fs::copy_file(dir / from, dir / to);
  const ModelRun r = run_model_in(dir, c.control, "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  // The hidden node was made and stepped, and the 1D part reported.
  EXPECT_NE(r.console.find("Writing KIVRAN 1D output..."), std::string::npos) << r.console;
  const std::string run = fs::path(c.control).stem().string();
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    // The node account is written only with a node's rows in it.
    if (name == run + "_1d_MB.csv") {
      EXPECT_GT(fs::file_size(e.path()), 0u) << name;
      continue;
    }
    EXPECT_EQ(name.find(run + "_1d_"), std::string::npos) << name;
    EXPECT_EQ(name.find(run + "_TS"), std::string::npos) << name;
  }
  EXPECT_TRUE(r.has("check/" + run + "_1d_to_2d_check.mif"));
}

// The quadtree channel's head turned into a QT line without its A flag, its foot a
// stage-discharge line.
const std::string kQtInflowMid = "\"QT\",\"\",\"Inflow\",0,0,0,0,0\n\"HQ\",\"\",\"Outlet\",0,0,0,0,0.001\n";

INSTANTIATE_TEST_SUITE_P(
    Schemes, HiddenNodeOnly,
    ::testing::Values(
        HiddenNodeCase{"Classic",
                       "ad_flume",
                       "channel.kcf",
                       "hidden.kcf",
                       {{"End Time == 4", "End Time == 0.5\nWrite Check Files == check\\"}},
                       {},
                       {}},
        HiddenNodeCase{"GridSolver",
                       "ad_flume",
                       "channel.kcf",
                       "hidden.kcf",
                       {{"Start Time == 0", "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\n"
                                            "Write Check Files == check\\\nStart Time == 0"},
                        {"End Time == 4", "End Time == 0.5"},
                        {"AD Control File == channel.adcf", ""}},
                       {},
                       {}},
        HiddenNodeCase{"Quadtree",
                       "qt_channel",
                       "channel.kcf",
                       "hidden.kcf",
                       {{"End Time == 1", "End Time == 0.2"}, {"channel.kbc", "hidden.kbc"}},
                       {{"hidden.kbc", "BC Database == bc_dbase.csv\nRead GIS BC == hidden_L.mif\n"},
                        {"hidden_L.mid", kQtInflowMid}},
                       {{"bc_L.mif", "hidden_L.mif"}}}),
    [](const ::testing::TestParamInfo<HiddenNodeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
