// The counting pass over small 1D trees with recording readers: which commands reach the
// steps (the 1D prefix, 1D domain blocks, the 1D control file and its folder, scenario
// blocks, no override file), each step's own pass over the whole tree and its timer stages,
// the pass's own messages and the walk's limits.

#include <gtest/gtest.h>

#include "stage_one_test.h"

namespace kivran::testing {
namespace {

class ProcessOneD : public StageOneTest {
 protected:
  std::string run(no::StageOneTables& t, nr::JoldaCounts& sizes) {
    no::process_1d_network(t, sizes);
    return out();
  }
};

TEST_F(ProcessOneD, OnlyTheOneDCommandsOfTheTreeReachTheSteps) {
  record_all();
  select_scenario(2, "B");
  const fs::path model = dir_ / "model";
  write(model / "run.kcf",
        "1D Read GIS Table Link == prefixed.mif\n"
        "Read GIS Table Link == outside.mif\n"
        "Start 1D Domain\n"
        "  Read GIS Table Link == in_domain.mif\n"
        "End 1D Domain\n"
        "If Scenario == Other | B\n"
        "  1D Read GIS Table Link == second_name.mif\n"
        "Else\n"
        "  1D Read GIS Table Link == else_branch.mif\n"
        "End If\n"
        "JOLDA Control File == one_d\\net.jcf\n"
        "1D Read GIS Table Link == after.mif\n");
  write(model / "one_d" / "net.jcf",
        "Read GIS Table Link == in_jcf.mif\n"
        "Read File == ..\\shared\\more.jcf\n");
  write(model / "shared" / "more.jcf", "Read GIS Table Link == included.mif\n");
  write(model / "_KIVRAN_Override.kcf", "1D Read GIS Table Link == override.mif\n");
  // The folder each command's names resolve against, as the reader sees it.
  static std::vector<std::string> folders;
  folders.clear();
  no::stage_one_readers().read_table_links = [](const nr::JcfLine& l, no::StageOneTables&, nr::JoldaCounts& s) {
    reader_calls().push_back({"table links", l.value});
    folders.push_back(l.folder);
    ++s.table_link_count;
    s.max_table_link_vertices = std::max(s.max_table_link_vertices, 7);
  };
  open_main(model / "run.kcf");
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  const std::string console = run(t, sizes);
  // READ FILE is an include: its line never reaches a step.
  EXPECT_EQ(reader_calls(), (std::vector<ReaderCall>{{"table links", "prefixed.mif"},
                                                     {"table links", "in_domain.mif"},
                                                     {"table links", "second_name.mif"},
                                                     {"table links", "in_jcf.mif"},
                                                     {"table links", "included.mif"},
                                                     {"table links", "after.mif"}}));
  const std::string main_folder = core::path_folder((model / "x").string());
  const std::string jcf_folder = core::path_folder((model / "one_d" / "x").string());
  EXPECT_EQ(folders, (std::vector<std::string>{main_folder, main_folder, main_folder, jcf_folder, jcf_folder,
                                               main_folder}));
  EXPECT_EQ(sizes.table_link_count, 6);
  EXPECT_NE(console.find("including scenario \"Other | B\""), std::string::npos) << console;
  EXPECT_NE(console.find("finished including scenario \"B\""), std::string::npos) << console;
  EXPECT_NE(console.find("\nAllocating temporary memory for a total of 6 table link objects.  Maximum number of "
                         "line vertices is 7\n"),
            std::string::npos)
      << console;
  // The boundary sizing of the last step reads the override files as the option passes do;
  // the counting passes before it never open one.
  EXPECT_GT(console.find("Override"), console.find("Determining JOLDA boundary condition table sizes..."));
}

TEST_F(ProcessOneD, EveryStepReadsTheWholeTreeInItsOwnPass) {
  record_all();
  o().pit_search_on = true;
  const fs::path model = dir_ / "model";
  write(model / "net.jcf",
        "Read GIS Network == nwk.mif\n"
        "Read GIS Pit == pits.mif\n"
        "Read GIS Manhole == mh.mif\n"
        "Read GIS Node == nd.mif\n"
        "Read GIS WLL == w.mif\n"
        "Read GIS WLL Points == wp.mif\n"
        "Read GIS Reporting Location == rl.mif\n"
        "Pit Search Distance == 5\n"
        "Trim XZ Profile == On\n"
        "Pit Search Distance == 10\n"
        "Trim XZ Profile == Off\n");
  open_main(model / "net.jcf", true);
  record_stages();
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  const std::string console = run(t, sizes);
  EXPECT_EQ(reader_calls(), (std::vector<ReaderCall>{{"connectors", "nwk.mif"},
                                                     {"nodes", "nwk.mif"},
                                                     {"manholes", "mh.mif"},
                                                     {"node layer", "nd.mif"},
                                                     {"wll", "w.mif"},
                                                     {"channels", "nwk.mif"},
                                                     {"channels", "pits.mif"},
                                                     {"pit search", "nwk.mif"},
                                                     {"pit search", "pits.mif"},
                                                     {"reporting locations", "rl.mif"}}));
  // The summary keeps the first 50 characters of a stage's name.
  std::vector<std::string> expected_stages = {"Start Read Channel Connectors",
                                                "End Read Channel Connectors",
                                                "Start Checking connectors",
                                                "End Checking connectors",
                                                "Start Moving any channel ends snapped to connectors",
                                                "End Moving any channel ends snapped to connectors",
                                                "Start Jolda Read Nodes (Stage 1)",
                                                "End Jolda Read Nodes (Stage 1)",
                                                "Start Jolda Read Nodes (Stage 1)",
                                                "End Jolda Read Nodes (Stage 1)",
                                                "Start Jolda Read Nodes (Stage 1)",
                                                "End Jolda Read Nodes (Stage 1)",
                                                "Start Jolda Read WLL (Stage 1)",
                                                "End Jolda Read WLL (Stage 1)",
                                                "Start Jolda Read Channels (Stage 1)",
                                                "End Jolda Read Channels (Stage 1)",
                                                "Start Jolda Read Channels (Stage 1)",
                                                "End Jolda Read Channels (Stage 1)",
                                                "Start Jolda S1 Read Channels (pit_search)",
                                                "End Jolda S1 Read Channels (pit_search)",
                                                "Start Jolda S1 Read Channels (pit_search)",
                                                "End Jolda S1 Read Channels (pit_search)",
                                                "Start Counting Reporting Locations",
                                                "End Counting Reporting Locations"};
  for (std::string& s : expected_stages) s.resize(std::min<std::size_t>(s.size(), 50));
  EXPECT_EQ(stages(), expected_stages);
  EXPECT_TRUE(nr::one_d_settings().manholes_read);
  EXPECT_FALSE(nr::one_d_settings().trim_xz_profile);
  EXPECT_DOUBLE_EQ(o().pit_search_distance, 10.0);
  EXPECT_EQ(nr::one_d_settings().network_layer_names, (std::vector<std::string>{"nwk"}));
  // The messages of the steps that report even an empty network, in their order.
  std::size_t at = 0;
  for (const char* text : {
           "\nFound a total of 0 pit entry or depth-discharge curves.\n",
           "\nChecking connectors...\n",
           "\nMoving any channel ends snapped to connectors...\n",
           "\nAllocating temporary memory for a total of 0 table link objects.  Maximum number of line vertices "
           "is 0\n",
           "Setting Pit Search Distance to 5.m.\n",
           "Setting Pit Search Distance to 10.m.\n",
           "\nFound 0 user-defined M channels.  Largest flow matrix is 1 rows by 1 cols.\n",
           "\nCounting Reporting Locations...\n\n",
           "\nFound 0 Reporting Location Points.\n\nFound 0 Reporting Location Lines.\n\nFound 0 Reporting "
           "Location Regions.\n",
           "\nChecking start of connectors are not snapped to more than one channel...\n",
           "\nAllocating space for a total of 0 nodes, 0 channels and 0 connectors.\n",
           "\nNumber of culverts and culvert pits: 0\n",
           "\nMaximum number of control channels of any type: 0\n",
           "\nAllocating space for a maximum of 0 channels connected to a node\n",
           "\nLooking for any JOLDA CS tables...\n\nAllocating space for maximum number points in CS tables of    0\n",
           "\nLooking for any JOLDA NA tables...\n\nAllocating space for maximum number points in NA tables of    0\n"
           "...Set maximum NA table size to  33\n",
           "\nDetermining JOLDA boundary condition table sizes...\n",
           "Counting Special Channels (BG, WR, CV, etc)...\n",
           "\nAllocating space for a maximum bridge table of   3 points\n",
       }) {
    const std::size_t p = console.find(text, at);
    ASSERT_NE(p, std::string::npos) << text << "\n---\n" << console;
    at = p;
  }
  EXPECT_EQ(sizes.na_table_length, 33);
  EXPECT_EQ(sizes.max_bridge_table_points, 3);
  EXPECT_EQ(sizes.max_table_link_vertices, 1);
  EXPECT_EQ(sizes.table_link_text_width, 4);
  EXPECT_EQ(sizes.max_wll_points, 3);
  // The source is left at its first line.
  std::string first;
  core::unit_file(nr::one_d_settings().main_unit)->read_line(first);
  EXPECT_EQ(first, "Read GIS Network == nwk.mif");
}

TEST_F(ProcessOneD, WithoutThePitSearchChannelsAreReadOnceAndNoEndsAreMoved) {
  record_all();
  o().pit_search_on = false;
  o().taper_closed_na = false;
  write(dir_ / "net.jcf", "Read GIS Network == nwk.mif\nRead GIS Pit == pits.mif\n");
  open_main(dir_ / "net.jcf", true);
  record_stages();
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  const std::string console = run(t, sizes);
  EXPECT_EQ(reader_calls(), (std::vector<ReaderCall>{{"connectors", "nwk.mif"},
                                                     {"nodes", "nwk.mif"},
                                                     {"channels", "nwk.mif"},
                                                     {"channels", "pits.mif"}}));
  for (const std::string& s : stages()) EXPECT_EQ(s.find("Moving"), std::string::npos) << s;
  EXPECT_EQ(console.find("Moving any channel ends"), std::string::npos);
  EXPECT_NE(console.find("...Set maximum NA table size to  31\n"), std::string::npos) << console;
}

TEST_F(ProcessOneD, AModelThatAsksForAMissingReaderEndsWithItsNumberedMessage) {
  write(dir_ / "net.jcf", "Read GIS Network == nwk.mif\n");
  open_main(dir_ / "net.jcf", true);
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  no::stage_one_readers().read_1d_connectors = nullptr;
  const std::string console = ends([&] { no::process_1d_network(t, sizes); });
  no::stage_one_readers().reset();
  EXPECT_NE(console.find("ERROR 0090 - Reading 1D connectors is not available in this build."), std::string::npos)
      << console;
}

struct ScanFault {
  const char* name;
  int nested_files;
  int if_levels;
  const char* tail;
  const char* message;  // "" when the pass runs through
};

class ScanLimits : public ProcessOneD, public ::testing::WithParamInterface<ScanFault> {};

TEST_P(ScanLimits, NineNestedFilesAndTenIfLevelsRunAndOneMoreStops) {
  const ScanFault& f = GetParam();
  record_all();
  std::string main = "Read GIS Table Link == top.mif\n";
  for (int l = 0; l < f.if_levels; ++l) main += "If Scenario == S\n";
  for (int l = 0; l < f.if_levels; ++l) main += "End If\n";
  if (f.nested_files > 0) main += "Read File == inc1.jcf\n";
  main += f.tail;
  for (int k = 1; k <= f.nested_files; ++k)
    write(dir_ / ("inc" + std::to_string(k) + ".jcf"),
          k < f.nested_files ? "Read File == inc" + std::to_string(k + 1) + ".jcf\n" : "Read GIS Table Link == deep.mif\n");
  select_scenario(1, "S");
  write(dir_ / "net.jcf", main);
  open_main(dir_ / "net.jcf", true);
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  if (*f.message == '\0') {
    run(t, sizes);
    EXPECT_EQ(reader_calls().back().value, f.nested_files > 0 ? "deep.mif" : "top.mif");
    return;
  }
  const std::string console = ends([&] { no::process_1d_network(t, sizes); });
  EXPECT_NE(console.find(f.message), std::string::npos) << console;
}

const ScanFault kScanFaults[] = {
    {"NineNestedFiles", 9, 0, "", ""},
    {"TenNestedFiles", 10, 0, "", "ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files)."},
    {"TenIfLevels", 0, 10, "", ""},
    {"ElevenIfLevels", 0, 11, "", "ERROR 0042 - Exceeded limit of nested If Scenario/If Event levels."},
    {"EndIfOutsideABlock", 0, 0, "End If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [03]."},
};
INSTANTIATE_TEST_SUITE_P(Tree, ScanLimits, ::testing::ValuesIn(kScanFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcessOneD, APitSearchDistanceThatIsNoNumberStopsWithTheLine) {
  record_all();
  o().pit_search_on = true;
  write(dir_ / "net.jcf", "Pit Search Distance == far  ! a word\n");
  open_main(dir_ / "net.jcf", true);
  no::StageOneTables t(10, 10, 10, 10);
  nr::JoldaCounts sizes;
  const std::string console = ends([&] { no::process_1d_network(t, sizes); });
  EXPECT_NE(console.find("ERROR 1267 - Reading following line:\nPit Search Distance == far"), std::string::npos)
      << console;
}

}  // namespace
}  // namespace kivran::testing
