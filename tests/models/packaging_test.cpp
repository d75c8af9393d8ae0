// A model whose inputs lie across a tree of folders, packaged through the console program:
// what the package holds, its log, the sources left as they were, and the packaged copy
// checked for every scenario and event as the original is.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <set>

#include "golden.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

const char* const kScenarios[] = {"DEV", "EXG"};
const char* const kEvents[] = {"Q100", "Q500"};

// The files below the package root, by their place below the base folder (the test's scratch
// folder), as a copying run with caches makes them.
const std::set<std::string> kPackaged = {
    "packaging/bc/Q100_inflow.csv",         "packaging/bc/Q500_inflow.csv",
    "packaging/bc/inflow.csv",              "packaging/bc_dbase/bc_dbase.csv",
    "packaging/bc_dbase/fews/run.xml",      "packaging/bc_dbase/outlet.csv",
    "packaging/gis/2d_bc_pkg_L.mid",        "packaging/gis/2d_bc_pkg_L.mif",
    "packaging/gis/2d_code_all_R.dbf",      "packaging/gis/2d_code_all_R.prj",
    "packaging/gis/2d_code_all_R.shp",      "packaging/gis/2d_code_all_R.shx",
    "packaging/gis/2d_code_all_R_pts.dbf",  "packaging/gis/2d_code_all_R_pts.prj",
    "packaging/gis/2d_code_all_R_pts.shp",  "packaging/gis/2d_code_all_R_pts.shx",
    "packaging/gis/2d_code_west_R.dbf",     "packaging/gis/2d_code_west_R.prj",
    "packaging/gis/2d_code_west_R.shp",     "packaging/gis/2d_code_west_R.shx",
    "packaging/grid/dem.asc",               "packaging/model/common.kcf",
    "packaging/model/materials.csv",        "packaging/model/pkg.kbc",
    "packaging/model/pkg.kcf",              "packaging/model/pkg.kef",
    "packaging/model/pkg_DEV.kgc",          "packaging/model/pkg_EXG.kgc",
    "packaging/model/timing.kcf",           "packaging/rain/rf_000.asc",
    "packaging/rain/rf_001.asc",            "packaging/rain/rf_list.csv",
};

struct Tree {
  fs::path base;   // two levels above the main control file: the base folder
  fs::path model;  // the folder of pkg.kcf
  fs::path root() const { return model / "pm_pkg"; }
};

Tree copy_tree() {
  Tree t;
  t.base = scratch_dir();
  fs::copy(data_dir() / "packaging", t.base / "packaging", fs::copy_options::recursive);
  fs::remove_all(t.base / "packaging" / "expected");
  // The grid older than any cache a run writes of it, whatever second the copy fell in.
  const fs::path dem = t.base / "packaging" / "grid" / "dem.asc";
  fs::last_write_time(dem, fs::last_write_time(dem) - std::chrono::hours(1));
  t.model = t.base / "packaging" / "model";
  return t;
}

ModelRun run_in(const Tree& t, const fs::path& dir, const std::string& switches,
                const std::string& control = "pkg.kcf") {
  return run_model_in(dir, control, switches, "XDG_DATA_HOME='" + (t.base / "user_data").string() + "'");
}

// Every file below `root` (relative path -> content), leaving out the folder `skip`.
std::map<std::string, std::string> contents_below(const fs::path& root, const fs::path& skip = {}) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    if (!skip.empty() && e.path().string().rfind(skip.string(), 0) == 0) continue;
    out[fs::relative(e.path(), root).string()] = read_text(e.path());
  }
  return out;
}

std::set<std::string> files_below(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& [name, text] : contents_below(root)) out.insert(name);
  return out;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The check files of one scenario and event, with the model's own folder written as "<tree>/".
std::map<std::string, std::string> check_files(const fs::path& tree, const std::string& name) {
  std::map<std::string, std::string> out;
  for (const auto& [file, text] : contents_below(tree / "check"))
    if (file.find(name) != std::string::npos) out[file] = replace_all(text, tree.string() + "/", "<tree>/");
  return out;
}

// Check runs of every scenario and event in the model folder `model`; each ends "Tested OK".
std::map<std::string, std::map<std::string, std::string>> check_every_variant(const Tree& t, const fs::path& model) {
  std::map<std::string, std::map<std::string, std::string>> out;
  for (const char* s : kScenarios) {
    for (const char* e : kEvents) {
      const ModelRun r = run_in(t, model, std::string("-b -nmb -t -s1 ") + s + " -e1 " + e);
      EXPECT_EQ(r.status, 0) << s << " " << e << "\n" << r.console;
      const auto log = read_lines(model / "_ KIVRAN Simulations.log");
      EXPECT_FALSE(log.empty());
      if (!log.empty()) {
        EXPECT_NE(log.back().find("Tested OK: pkg_" + std::string(e) + "_" + s), std::string::npos) << log.back();
      }
      out[std::string(e) + "_" + s] = check_files(model.parent_path(), std::string("pkg_") + e + "_" + s + "_");
      EXPECT_FALSE(out[std::string(e) + "_" + s].empty());
    }
  }
  return out;
}

// pm.log with the scratch folder and the build line written the same on every machine and in
// both precisions.
std::string normalised_log(const Tree& t) {
  std::string text = read_text(t.root() / "pm.log");
  text = replace_all(text, t.base.string() + "/", "<base>/");
  text = replace_all(text, ".xf4", ".xf8");
  const std::size_t eol = text.find('\n');
  return "Build: <build>" + text.substr(eol);
}

TEST(Packaging, CopiesEveryInputOnceListedAndTheCopyChecksAsTheOriginal) {
  const Tree t = copy_tree();
  // The original, checked for every variant first, as a modeller would: its grid gets its cache,
  // which every later check reads.
  check_every_variant(t, t.model);
  const auto original_checks = check_every_variant(t, t.model);
  ASSERT_TRUE(fs::exists(t.base / "packaging/grid/xf"));
  const auto before = contents_below(t.base);

  const ModelRun r = run_in(t, t.model, "-b -nmb -pmini pkg.ini");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(contains_line(r.console_lines(), "FINISHED MODEL PACKAGE")) << r.console;

  // Sources unchanged byte for byte; nothing new outside the package root.
  const auto after = contents_below(t.base, t.root());
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, text] : before) {
    const auto it = after.find(name);
    ASSERT_NE(it, after.end()) << name;
    EXPECT_TRUE(it->second == text) << name << " changed";
  }

  // Exactly the model's inputs, each a copy of its source, and the grid's tagged cache.
  std::set<std::string> expected = kPackaged;
  expected.insert("pm.log");
  std::string cache;
  for (const auto& e : fs::directory_iterator(t.base / "packaging/grid/xf")) cache = e.path().filename().string();
  ASSERT_EQ(cache.rfind("dem.asc_v2.", 0), 0u) << cache;
  expected.insert("packaging/grid/xf/" + cache);
  const auto packaged = contents_below(t.root());
  EXPECT_EQ(files_below(t.root()), expected);
  for (const auto& [name, text] : packaged)
    if (name != "pm.log") {
      EXPECT_TRUE(text == read_text(t.base / name)) << name;
    }
  EXPECT_FALSE(fs::exists(t.root() / "packaging/unused"));

  // The log, against a golden copy (KIVRAN_REGENERATE_GOLDEN=1 rewrites it).
  const fs::path written = t.base / "pm_normalised.log";
  write_text(written, normalised_log(t));
  expect_golden(written.string(), "packaging/expected/pm.log");

  // The packaged copy checks for every scenario and event with the same check files.
  const auto packaged_checks = check_every_variant(t, t.root() / "packaging/model");
  EXPECT_EQ(packaged_checks, original_checks);
  // Copied with their times of change, the grid's cache is still the newer: every variant reads it.
  for (const auto& [variant, files] : packaged_checks) {
    const auto layers = files.find("pkg_" + variant + "_input_layers.mid");
    ASSERT_NE(layers, files.end()) << variant;
    EXPECT_NE(layers->second.find("<tree>/grid/xf/dem.asc_v2."), std::string::npos) << variant << layers->second;
  }
}

TEST(Packaging, ListModeNamesWhatACopyingRunCopiesAndMakesNoFolder) {
  const Tree t = copy_tree();
  const ModelRun r = run_in(t, t.model, "-b -nmb -pmlini pkg.ini -xf0");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(files_below(t.root()), (std::set<std::string>{"pm.log", "pm.tcl"}));
  std::vector<std::string> copying;
  for (const std::string& l : read_lines(t.root() / "pm.log"))
    if (l.rfind("Copying ", 0) == 0) copying.push_back(l.substr(8));
  const auto listed = read_lines(t.root() / "pm.tcl");
  EXPECT_EQ(listed, copying);
  std::set<std::string> below_base;
  for (const std::string& l : listed) below_base.insert(fs::relative(l, t.base).string());
  EXPECT_EQ(below_base, kPackaged);
}

TEST(Packaging, TablesAndLayersBringTheFilesTheyName) {
  const Tree t = copy_tree();
  const ModelRun r = run_in(t, t.model, "-b -nmb -pm", "tables.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path root = t.model / "pm_tables";
  const std::set<std::string> expected = {
      "pm.log",
      "packaging/model/tables.kcf",       "packaging/model/tables.jcf",   "packaging/model/quality.adcf",
      "packaging/pits/pit_inlets.csv",    "packaging/pits/grate.csv",     "packaging/pits/inlet_a.csv",
      "packaging/pits/inlet_b.csv",       "packaging/gis/1d_nwk_pkg_L.mid", "packaging/gis/1d_nwk_pkg_L.mif",
      "packaging/gis/1d_tab_pkg_L.mid",   "packaging/gis/1d_tab_pkg_L.mif", "packaging/xs/xs_01.csv",
      "packaging/xs/xs_02.csv",           "packaging/tables/materials_tables.csv", "packaging/tables/mat_3.csv",
      "packaging/ad/ad_global.csv",       "packaging/ad/ad_bc.csv",       "packaging/ad/inflow_conc.csv",
      "packaging/ad/ic/tracer_ic.mid",    "packaging/ad/ic/tracer_ic.mif", "packaging/ad/ic/salt.asc",
  };
  EXPECT_EQ(files_below(root), expected);
  const auto log = read_lines(root / "pm.log");
  for (const char* line : {
           "Looking for source files reffered to in 1d_nwk attributes...",
           "Found .csv file referenced in 1d_nwk \"Inlet_Type\" attribute.",
           "Looking for JOLDA table links...",
           "CHECK 0709 - Skipping GIS Table link with blank source column: \"\",\"XZ\",\"\",\"X\"",
           // A pit inlet database's sources are copied as written, wildcards and all.
           "CHECK 0711 - File does not exist: ~e1~_grate.csv",
           // A constituent's name in the heat column is taken for a file.
           "CHECK 0711 - File does not exist: Salt",
       })
    EXPECT_TRUE(contains_line(log, line)) << line << "\n" << read_text(root / "pm.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Found .csv file referenced in 1d_nwk \"Inlet_Type\" attribute."), 1);
}

// The cache switch: 0 no cache, 1 input and cache, 2 the cache in place of its input.
struct CacheCase {
  const char* name;
  const char* xf;
  bool grid, cache, skip_warning;
};
class PackagingCaches : public ::testing::TestWithParam<CacheCase> {};

TEST_P(PackagingCaches, CacheSwitchChoosesInputsAndCaches) {
  const CacheCase& c = GetParam();
  const Tree t = copy_tree();
  fs::create_directories(t.base / "packaging/grid/xf");
  write_text(t.base / "packaging/grid/xf/dem.asc_v2.d1.10.00m.xf8", "cache");
  write_text(t.base / "packaging/grid/xf/dem.asc.d1.10.00m.xf8", "cache of another tag");
  const ModelRun r = run_in(t, t.model, std::string("-b -nmb -pmini pkg.ini -xf") + c.xf);
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(fs::exists(t.root() / "packaging/grid/dem.asc"), c.grid);
  EXPECT_EQ(fs::exists(t.root() / "packaging/grid/xf/dem.asc_v2.d1.10.00m.xf8"), c.cache);
  EXPECT_FALSE(fs::exists(t.root() / "packaging/grid/xf/dem.asc.d1.10.00m.xf8"));
  EXPECT_EQ(r.console.find("WARNING 0703 - .xf files found, skipping input files for this layer.") != std::string::npos,
            c.skip_warning);
  // A layer without caches is copied whatever the switch.
  EXPECT_TRUE(fs::exists(t.root() / "packaging/gis/2d_code_all_R.shp"));
}

const CacheCase kCacheCases[] = {
    {"NoCaches", "0", true, false, false},
    {"InputsAndCaches", "1", true, true, false},
    {"CachesInPlaceOfInputs", "2", false, true, true},
};
INSTANTIATE_TEST_SUITE_P(Models, PackagingCaches, ::testing::ValuesIn(kCacheCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Packaging, CopyAllTakesEveryFileOfAnInputsNameStem) {
  const Tree t = copy_tree();
  const ModelRun r = run_in(t, t.model, "-b -nmb -pmAllini pkg.ini -xf0");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_TRUE(fs::exists(t.root() / "packaging/gis/2d_code_all_R.cpg"));
  EXPECT_TRUE(fs::exists(t.root() / "packaging/gis/2d_code_all_R.shp.xml"));
  EXPECT_FALSE(fs::exists(t.root() / "pm.tcl"));
}

// Faults of a model's control files that end or mark a package run, each in a small model.
struct BrokenCase {
  const char* name;
  const char* kcf;          // the main control file
  const char* other_name;   // a second control file beside it, or ""
  const char* other;
  int status;               // 0: the run goes on to its end
  const char* line;         // a console line the run writes
};
class BrokenPackage : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPackage, EndsWithItsNumberedMessageOrGoesOn) {
  const BrokenCase& c = GetParam();
  const fs::path base = scratch_dir();
  const fs::path model = base / "a" / "model";
  fs::create_directories(model);
  write_text(model / "m.kcf", c.kcf);
  if (*c.other_name != '\0') write_text(model / c.other_name, c.other);
  const ModelRun r = run_model_in(model, "m.kcf", "-b -nmb -pm", "XDG_DATA_HOME='" + (base / "ud").string() + "'");
  if (c.status == 0) {
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(contains_line(r.console_lines(), "Finished model package.")) << r.console;
  } else {
    EXPECT_NE(r.status, 0) << r.console;
  }
  EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
}

const BrokenCase kBroken[] = {
    {"FileIncludingItself", "Read File == m.kcf\n", "", "", 1,
     "ERROR 0732 - Control file includes itself (directly or through the files it reads): "},
    {"TwoFilesIncludingEachOther", "Read File == b.kcf\n", "b.kcf", "Event File == m.kcf\n", 1,
     "ERROR 0732 - Control file includes itself"},
    // A geometry control file is followed by the copying walk alone.
    {"GeometryFileIncludingItself", "Geometry Control File == g.kgc\n", "g.kgc", "Geometry Control File == g.kgc\n", 1,
     "ERROR 0732 - Control file includes itself"},
    {"MissingIncludeGoesOn", "Read File == missing.kcf\nRead File == there.kcf\n", "there.kcf", "Timestep == 1\n", 0,
     "CHECK 0711 - File does not exist: "},
};
INSTANTIATE_TEST_SUITE_P(Models, BrokenPackage, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Packaging, NestingDeeperThanTenLevelsEnds) {
  const fs::path base = scratch_dir();
  const fs::path model = base / "a" / "model";
  fs::create_directories(model);
  write_text(model / "m.kcf", "Read File == n1.kcf\n");
  for (int k = 1; k <= 10; ++k)
    write_text(model / ("n" + std::to_string(k) + ".kcf"), "Read File == n" + std::to_string(k + 1) + ".kcf\n");
  write_text(model / "n11.kcf", "Timestep == 1\n");
  const ModelRun r = run_model_in(model, "m.kcf", "-b -nmb -pm", "XDG_DATA_HOME='" + (base / "ud").string() + "'");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.console.find("ERROR 0731 - Control files nested more than 10 levels deep at: "), std::string::npos)
      << r.console;
}

// A small model in base/a/model, the base folder by default; the user data of its runs lie
// outside the base folder, so that every file below it is the model's or the package's.
struct SmallModel {
  fs::path scratch = scratch_dir();
  fs::path base = scratch / "t";
  fs::path model = base / "a" / "model";
  explicit SmallModel(const std::string& kcf, const std::string& ini = "") {
    fs::create_directories(model);
    write_text(model / "m.kcf", kcf);
    write_text(model / "pm.ini", ini);
  }
  ModelRun run(const std::string& switches = "-b -nmb -pmini pm.ini") const {
    return run_model_in(model, "m.kcf", switches, "XDG_DATA_HOME='" + (scratch / "ud").string() + "'");
  }
};

// A package root among the model's own files is refused before anything is written.
struct RootCase {
  const char* name;
  const char* base_folder;  // below the scratch model's base, or "" for the default
  const char* copy_dest;
  const char* line;
};
class RefusedPackageRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(RefusedPackageRoot, EndsBeforeWritingAnything) {
  const RootCase& c = GetParam();
  SmallModel m("Read GIS Code == ..\\gis\\code.mif\n");
  std::string ini = "Copy Dest == " + (m.base / c.copy_dest).lexically_normal().string() + "\n";
  if (*c.base_folder != '\0') ini += "Base Folder == " + (m.base / c.base_folder).lexically_normal().string() + "\n";
  write_text(m.model / "pm.ini", ini);
  fs::create_directories(m.base / "a" / "gis");
  write_text(m.base / "a" / "gis" / "code.mif", "Version 300\n");
  write_text(m.base / "a" / "gis" / "code.mid", "");
  const auto before = contents_below(m.base);
  const ModelRun r = m.run();
  EXPECT_NE(r.status, 0) << r.console;
  EXPECT_NE(r.console.find(c.line), std::string::npos) << r.console;
  EXPECT_EQ(contents_below(m.base), before);
}

const RootCase kRoots[] = {
    {"TheBaseFolder", "a/model", "a/model", "ERROR 0734 - Copy Dest holds the Base Folder or the main control file"},
    {"AboveTheBaseFolder", "a", ".", "ERROR 0734 - Copy Dest holds the Base Folder or the main control file"},
    {"TheModelFolder", "", "a/model", "ERROR 0734 - Copy Dest holds the Base Folder or the main control file"},
    // The layer's copy would land on the folder's own file of that name.
    {"AFolderHoldingOtherFiles", "", "a/gis",
     "ERROR 0735 - Copy Dest is a folder that holds other files and is not an earlier package (give a new or empty "
     "folder): "},
};
INSTANTIATE_TEST_SUITE_P(Models, RefusedPackageRoot, ::testing::ValuesIn(kRoots),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Packaging, AnEarlierPackageIsWrittenOverButNotPackagedIntoItself) {
  const SmallModel m("XS Database == pm_m\\a\\model\\xs.csv\nXS Database == xs.csv\n");
  write_text(m.model / "xs.csv", "x,z\n");
  const fs::path root = m.model / "pm_m";
  ASSERT_EQ(m.run("-b -nmb -pm").status, 0);
  ASSERT_TRUE(fs::exists(root / "a/model/xs.csv"));
  write_text(m.model / "xs.csv", "x,z\n0,1\n");
  const ModelRun again = m.run("-b -nmb -pm");
  ASSERT_EQ(again.status, 0) << again.console;
  // The earlier copy is replaced by the source, and the model's reference into the package adds nothing.
  EXPECT_EQ(read_text(root / "a/model/xs.csv"), "x,z\n0,1\n");
  EXPECT_NE(again.console.find("WARNING 0736 - File lies inside the package folder and is not packaged again: " +
                               (root / "a/model/xs.csv").string()),
            std::string::npos)
      << again.console;
  EXPECT_EQ(files_below(root), (std::set<std::string>{"pm.log", "a/model/m.kcf", "a/model/xs.csv"}));
}

TEST(Packaging, AFolderClimbingPastTheRootIsPackagedInsideThePackage) {
  // With the base folder at the root, "..\" steps beyond it stay in the joined name; its file is
  // still found, and its copy goes to "Unknown", not above the package root.
  SmallModel m("");
  fs::create_directories(m.base / "outside");
  write_text(m.base / "outside" / "xs.csv", "x,z\n");
  std::string up;
  for (const auto& part : m.model.relative_path()) up += part.empty() ? "" : "..\\";
  write_text(m.model / "m.kcf", "XS Database == " + up + "..\\" + (m.base / "outside/xs.csv").relative_path().string() + "\n");
  write_text(m.model / "pm.ini", "Base Folder == /\n");
  const auto before = contents_below(m.base);
  const ModelRun r = m.run();
  ASSERT_EQ(r.status, 0) << r.console;
  const fs::path root = m.model / "pm_m";
  EXPECT_EQ(read_text(root / "Unknown/xs.csv"), "x,z\n");
  EXPECT_NE(r.console.find("WARNING 0702 - File does not sit within Base Folder: \"/"), std::string::npos) << r.console;
  EXPECT_EQ(contents_below(m.base, root), before);
}

// The "Copying " lines of a package's log, each path below the model's base folder.
std::vector<std::string> copied(const SmallModel& m) {
  std::vector<std::string> out;
  for (const std::string& l : read_lines(m.model / "pm_m" / "pm.log"))
    if (l.rfind("Copying ", 0) == 0) out.push_back(fs::relative(l.substr(8), m.base).string());
  return out;
}

TEST(Packaging, BoundaryDatabaseSourcesTakeEveryEventInOrderAtTheirFullLength) {
  const std::string long_name = std::string(110, 'l') + "_~e1~.csv";
  const SmallModel m(
      "BC Event Source == ~e1~ | Q100\nBC Event Source == ~e1~ | Q500\nBC Event Source == ~e2~ | 1h\n"
      "BC Event Source == ~e2~ | 6h\nBC Database == db.csv\n");
  write_text(m.model / "db.csv", "Name,Source\nA,ts\\~E1~_~e2~.csv\nB,ts\\" + long_name + "\nC,ts\\<<v>>.csv\n");
  fs::create_directories(m.model / "ts");
  for (const char* e : {"Q100", "Q500"}) {
    for (const char* d : {"1h", "6h"}) write_text(m.model / "ts" / (std::string(e) + "_" + d + ".csv"), "");
    write_text(m.model / "ts" / (std::string(110, 'l') + "_" + e + ".csv"), "");
  }
  const ModelRun r = m.run("-b -nmb -pm");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string ts = "a/model/ts/";
  EXPECT_EQ(copied(m), (std::vector<std::string>{"a/model/m.kcf", "a/model/db.csv", ts + "Q100_1h.csv",
                                                  ts + "Q100_6h.csv", ts + "Q500_1h.csv", ts + "Q500_6h.csv",
                                                  ts + std::string(110, 'l') + "_Q100.csv",
                                                  ts + std::string(110, 'l') + "_Q500.csv"}));
  EXPECT_TRUE(contains_line(r.console_lines(), "Attempting to copy 4 events associated with source: ts\\~E1~_~e2~.csv"))
      << r.console;
  // A variable reference is not expanded in a database: the written name is reported missing.
  EXPECT_TRUE(contains_line(r.console_lines(), "CHECK 0711 - File does not exist: <<v>>.csv")) << r.console;
}

TEST(Packaging, RainfallGridListsBringTheirGridsUpToTheirFirstFault) {
  const SmallModel m("Read GRID RF == rf.csv | letters.csv | empty.csv\n");
  write_text(m.model / "rf.csv",
             "Time (h),Grid\n! grids of the storm\nRainfall grids\n0,rf_000.asc\n\n1,\"rf 001.asc\" ! the second hour\n"
             "2.5,grids\\rf_002.flt\nlate,rf_003.asc\n4,rf_004.asc\n");
  write_text(m.model / "letters.csv", "Time,Grid\nnone,rf_003.asc\n");
  write_text(m.model / "empty.csv", "");
  fs::create_directories(m.model / "grids");
  for (const char* f : {"rf_000.asc", "rf 001.asc", "rf_003.asc", "rf_004.asc", "grids/rf_002.flt", "grids/rf_002.hdr",
                        "grids/rf_002.prj"})
    write_text(m.model / f, "");
  const ModelRun r = m.run("-b -nmb -pm");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(copied(m), (std::vector<std::string>{"a/model/m.kcf", "a/model/rf.csv", "a/model/rf_000.asc",
                                                  "a/model/rf 001.asc", "a/model/grids/rf_002.flt",
                                                  "a/model/grids/rf_002.hdr", "a/model/grids/rf_002.prj",
                                                  "a/model/letters.csv", "a/model/empty.csv"}));
  const auto lines = r.console_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARNING 2733 - Reading rainfall grid file"), 2) << r.console;
  EXPECT_TRUE(contains_line(lines, "WARNING 2736 - Reached end of file whilst looking for values in first column."));
}

TEST(Packaging, ALayerWithoutExtensionIsAMapInfoLayerAndLongDestinationsWarnButCopy) {
  SmallModel m("");
  // A folder whose copy's folder is just within 248 characters, holding a file that takes it past 260.
  const std::size_t root_length = (m.model / "pm_m/a/model/").string().size();
  const std::string deep(240, 'd'), wide(std::max<std::size_t>(1, 240 - std::min<std::size_t>(root_length, 239)), 'w'),
      name(40, 'n');
  write_text(m.model / "m.kcf",
             "Read GIS Code == code\nXS Database == " + deep + "\\x.csv\nXS Database == " + wide + "\\" + name + ".csv\n");
  write_text(m.model / "code.mif", "Version 300\n");
  write_text(m.model / "code.mid", "");
  fs::create_directories(m.model / deep);
  fs::create_directories(m.model / wide);
  write_text(m.model / deep / "x.csv", "x,z\n");
  write_text(m.model / wide / (name + ".csv"), "x,z\n");
  const ModelRun r = m.run("-b -nmb -pm");
  ASSERT_EQ(r.status, 0) << r.console;
  const auto lines = r.console_lines();
  for (const char* line : {"CHECK 0712 - No file extension for GIS layer assuming .mif",
                           "WARNING 0624 - Destination folder length is >248 characters, file copy may fail.",
                           "WARNING 0624 - Destination file length (path + name) is >260 characters, copy may fail."})
    EXPECT_TRUE(contains_line(lines, line)) << line << "\n" << r.console;
  const fs::path root = m.model / "pm_m" / "a" / "model";
  for (const fs::path& f : {root / "code.mid", root / "code.mif", root / deep / "x.csv", root / wide / (name + ".csv")})
    EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(Packaging, TheWalkFollowsEachControlFileInItsOwnFolderAndEachCommandKind) {
  const SmallModel m(
      "Geometry Control File == ..\\geo\\g.kgc\nRead MID Zpts == pts.mid\nQuadtree Control File == Single Level\n"
      "Quadtree Control File == ..\\qt\\q.qcf\nMI Projection == ..\\gis\\proj.mif\nSHP Projection == ..\\gis\\proj.prj\n"
      "SHP Projection == ..\\gis\\notes.txt\nTimestep == 1\nRead Soils File == soils.tsoilf\n"
      "Read Operating Controls File == ops.toc\n");
  const fs::path a = m.base / "a";
  for (const char* f : {"geo/g.kgc", "geo/inner/h.kgc", "geo/dem.asc", "geo/inner/dem.asc", "geo/z.12da", "qt/q.qcf",
                        "qt/zs.shp", "qt/zs.shx", "qt/zs.dbf", "qt/zs_pts.shp", "qt/zs_pts.shx", "qt/zs_pts.dbf",
                        "gis/proj.mif", "gis/proj.mid", "gis/proj.prj", "gis/notes.txt", "model/pts.mid",
                        "model/pts.mif", "model/soils.tsoilf", "model/ops.toc"}) {
    fs::create_directories((a / f).parent_path());
    write_text(a / f, "");
  }
  // A file read into the geometry control file keeps that file's folder for its names.
  write_text(a / "geo/g.kgc", "Read File == inner\\h.kgc\nRead TIN Zpts == z.12da\n");
  write_text(a / "geo/inner/h.kgc", "Read GRID Zpts == dem.asc\n");
  write_text(a / "qt/q.qcf", "Read GIS Z Shape == zs.shp\n");
  const ModelRun r = m.run("-b -nmb -pm");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(files_below(m.model / "pm_m"),
            (std::set<std::string>{"pm.log", "a/model/m.kcf", "a/geo/g.kgc", "a/geo/inner/h.kgc", "a/geo/dem.asc",
                                   "a/geo/z.12da", "a/model/pts.mid", "a/model/pts.mif", "a/qt/q.qcf", "a/qt/zs.dbf",
                                   "a/qt/zs.shp", "a/qt/zs.shx", "a/qt/zs_pts.dbf", "a/qt/zs_pts.shp",
                                   "a/qt/zs_pts.shx", "a/gis/proj.mid", "a/gis/proj.mif", "a/gis/proj.prj",
                                   "a/model/soils.tsoilf", "a/model/ops.toc"}));
  EXPECT_EQ(r.console.find("CHECK 0711"), std::string::npos) << r.console;
}

TEST(Packaging, ANameStandingForManyControlFilesReadsEachInTurnTheLastFirst) {
  // Twelve events: more files from one line than control files may nest.
  std::string events, grids;
  for (int k = 1; k <= 12; ++k) events += (k > 1 ? "|E" : "E") + std::to_string(k);
  const SmallModel m("Read File == r_<<~e1~>>.kcf\n", "Model Event ~e1~ == " + events + "\n");
  for (int k = 1; k <= 12; ++k) {
    const std::string e = "E" + std::to_string(k);
    write_text(m.model / ("r_" + e + ".kcf"), "Read GRID Zpts == g_" + e + ".asc\n");
    write_text(m.model / ("g_" + e + ".asc"), "");
  }
  const ModelRun r = m.run();
  ASSERT_EQ(r.status, 0) << r.console;
  std::vector<std::string> read;
  for (const std::string& f : copied(m))
    if (f.rfind("a/model/g_", 0) == 0) read.push_back(f.substr(10));
  std::vector<std::string> expected;
  for (int k = 12; k >= 1; --k) expected.push_back("E" + std::to_string(k) + ".asc");
  EXPECT_EQ(read, expected);
}

TEST(Packaging, ALinkInAnEarlierPackageIsReplacedNotWrittenThrough) {
  const SmallModel m("XS Database == xs.csv\n");
  write_text(m.model / "xs.csv", "x,z\n");
  write_text(m.model / "other.csv", "kept\n");
  const fs::path copy = m.model / "pm_m/a/model/xs.csv";
  fs::create_directories(copy.parent_path());
  write_text(m.model / "pm_m/pm.log", "");
  fs::create_symlink(m.model / "other.csv", copy);
  const ModelRun r = m.run("-b -nmb -pm");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(read_text(m.model / "other.csv"), "kept\n");
  EXPECT_FALSE(fs::is_symlink(copy));
  EXPECT_EQ(read_text(copy), "x,z\n");
}

}  // namespace
}  // namespace kivran::testing
