// Structure-group CSV: every group or only those with several channels, reversed
// channels, the 2D primary, empty lists, and a group naming a channel that does not exist.

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/structure_groups.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

class StructureGroups : public GisTest {
 protected:
  // The unit is closed before the read, so that everything written is in the file by then.
  std::string write(const std::vector<cs::StructureGroup>& groups, bool all) {
    const std::string file = path(all ? "run_Str_Grp_All.csv" : "run_Str_Grp_Multi.csv");
    int unit = 0;
    core::open_unit(unit, "O ", file, 0);
    cs::write_channel_links_csv(unit, groups, all, ids_);
    core::close_unit(unit);
    return read_text(file);
  }
  // Channel numbers count from 1, so channel 5 is the last entry; its trailing blanks must be gone
  // from the CSV.
  std::vector<std::string> ids_{"C1", "C2", "C3", "C4", "C5  "};
};

// The name may hold at most 32 characters, or the unsigned pad count would wrap. std::copy adds no
// elements, so g.below and g.above must already have room for the lists.
cs::StructureGroup group(const std::string& name, int primary, std::vector<int> below, std::vector<int> above) {
  cs::StructureGroup g;
  g.name = name + std::string(32 - name.size(), ' ');
  g.primary = primary;
  g.n_below = static_cast<int>(below.size());
  g.n_above = static_cast<int>(above.size());
  std::copy(below.begin(), below.end(), g.below.begin());
  std::copy(above.begin(), above.end(), g.above.begin());
  return g;
}

TEST_F(StructureGroups, AllAndMultiFiles) {
  // A negative number lists a channel as reversed: -5 gives "C5(reversed)". A primary of -1 gives
  // "2D".
  const std::vector<cs::StructureGroup> groups{group("G_one", 1, {2}, {}), group("G_none", 4, {}, {}),
                                               group("G_rev", 2, {3, -5}, {3, -5}), group("SFL_1", -1, {1}, {4})};
  const std::string header = R"x("Name","Primary Channel","Below","Channels Below","Above","Channels Above")x";
  const std::string one = R"x("G_one","C1","1","C2","0","")x";
  const std::string none = R"x("G_none","C4","0","","0","")x";
  const std::string rev = R"x("G_rev","C2","2","C3|C5(reversed)","2","C3|C5(reversed)")x";
  const std::string sfl = R"x("SFL_1","2D","1","C1","1","C4")x";
  const std::string all = header + "\n" + one + "\n" + none + "\n" + rev + "\n" + sfl + "\n";
  // G_one is left out although it has a primary and one channel below; SFL_1 stays with one on
  // each side.
  const std::string multi = header + "\n" + rev + "\n" + sfl + "\n";
  EXPECT_EQ(write(groups, true), all);
  EXPECT_EQ(write(groups, false), multi);
  // This reuses the first call's file name, so its old rows must be gone too.
  EXPECT_EQ(write({}, true), header + "\n");
}

TEST_F(StructureGroups, UnknownChannelIsANumberedError) {
  // Only five ids exist, so 9 is past the end.
  const std::string text = fatal([&] { write({group("G_bad", 1, {9}, {})}, true); });
  EXPECT_NE(text.find("ERROR 2486 - Structure group refers to channel 9"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
