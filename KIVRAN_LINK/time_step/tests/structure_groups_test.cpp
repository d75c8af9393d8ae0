// Structure groups on QS lines and reporting-location links, on a small 5 x 3 domain with
// cells off the diagonal.

#include <vector>

#include "core/tests/console_capture.h"
#include "core/text.h"
#include "time_step/structure_groups.h"

namespace kivran::testing {
namespace {

using time_step::CellSideEntry;

// Checks how structure groups and reporting locations are linked to plot-output items, and how
// location names are handed to a netCDF writer. The fixture owns the item, constriction, object,
// group and location tables; in_ points at them, and a test fills them before calling
// link_2d_structure_groups, which writes links back into the same tables. Results are then read
// from those tables and from the captured console text. Indices stored in the tables count from 1,
// so group 2 is groups_[1]. The geometry helpers scale i by 100 and j by 10, so swapped indices
// give other coordinates.
double ux(int i, int) { return 100.0 * i; }
double uy(int, int j) { return 10.0 * j + 5.0; }
double vx(int i, int) { return 100.0 * i + 50.0; }
double vy(int, int j) { return 10.0 * j; }
std::string cell(int i, int j) {
  std::string text = "[";
  text.append(std::to_string(i)).append(";").append(std::to_string(j)).append("]");
  return text;
}

class StructureGroups : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    u_.assign(15, real(99999));
    v_.assign(15, real(99999));
    // in_ keeps pointers, so a test can resize and fill these vectors after set-up and the call
    // still sees them.
    in_.items = &items_;
    in_.constrictions = &fc_;
    in_.levels = {u_, v_, 5};
    in_.objects = &objects_;
    in_.groups = &groups_;
    in_.structure_lines = &lines_;
    in_.locations = &locations_;
    in_.geometry = {&ux, &uy, &vx, &vy, &cell};
  }
  // Appends one entry to four parallel arrays that must stay equally long; the position plus one
  // is the item number that hu_item and hd_item report. For type 37, ipo2 is the group number; for
  // types 38 and 56, a negative ipo2 of -n picks reporting line or region n.
  void add_item(std::int32_t object, std::int32_t ipo2, std::int32_t type, const std::string& name) {
    items_.object.push_back(object);
    items_.ipo2.push_back(ipo2);
    items_.type.push_back(type);
    items_.name.push_back(name);
  }
  // Constrictions are numbered from 1 in the order added, and that number is what a cell side's
  // link receives.
  void add_fc(std::int32_t type, std::int32_t i, std::int32_t j) {
    fc_.type.push_back(type);
    fc_.i.push_back(i);
    fc_.j.push_back(j);
  }
  // Restarts one character after each hit, so a repeated message is counted each time it appears.
  std::size_t count(const std::string& text) const {
    std::size_t n = 0;
    for (std::size_t p = out().find(text); p != std::string::npos; p = out().find(text, p + 1)) ++n;
    return n;
  }
  std::vector<real> u_, v_;
  time_step::PoItems items_;
  time_step::ConstrictionSides fc_;
  std::vector<time_step::PoObject> objects_;
  std::vector<time_step::StructureGroupRecord> groups_;
  std::vector<time_step::StructureLine> lines_;
  time_step::ReportingLocations locations_;
  time_step::StructureLinkInput in_;
};

TEST_F(StructureGroups, QsCellSidesTakeTheirConstrictionAndWarnOnASecondLevel) {
  // U face of cell (4, 2) and V face of cell (2, 3), with a level already at (4, 2) in the
  // second object only. Entries at the transposed cells must not match.
  add_fc(13, 2, 4);
  add_fc(13, 4, 2);   // f = 2
  add_fc(4, 2, 3);    // f = 3
  add_fc(104, 2, 3);  // f = 4
  add_fc(14, 3, 2);
  objects_.resize(2);
  objects_[0].side_count = 2;
  // The links start at 7 so an untouched slot shows. The third side lies past side_count and must
  // keep its 7.
  objects_[0].sides = {{4, 2, 1, 7}, {2, 3, 2, 7}, {1, 1, 1, 7}};
  objects_[1].side_count = 1;
  objects_[1].sides = {{4, 2, 1, 0}};
  groups_.resize(2);
  add_item(1, 1, 37, "QS1");
  add_item(2, 2, 37, "QS2");
  const std::vector<real> u_clear = u_;
  time_step::link_2d_structure_groups(in_);
  EXPECT_EQ(objects_[0].sides[0].link, 2);
  // Constrictions 3 and 4 both sit on the V face of cell (2, 3); the later one wins and the clash
  // is warned about once.
  EXPECT_EQ(objects_[0].sides[1].link, 4);
  EXPECT_EQ(objects_[0].sides[2].link, 7);  // beyond the used sides
  EXPECT_EQ(count("WARNING 2392"), 1u);
  EXPECT_NE(
      out().find("WARNING 2392 - More than one FC or Layered FC at cell side [2;3] along QS PO object."),
      std::string::npos);

  clear_output();
  // Row i varies fastest with a stride of 5, so cell (4, 2) is element 1 * 5 + 3 = 8. Any value
  // other than 99999 there marks a level already set on that U face.
  u_[(2 - 1) * 5 + (4 - 1)] = real(10.5);
  time_step::link_2d_structure_groups(in_);
  EXPECT_EQ(objects_[1].sides[0].link, 2);
  EXPECT_EQ(count("WARNING 2392 - More than one FC or Layered FC at cell side [4;2]"), 2u);  // both QS lines
  EXPECT_NE(out().find("Above and below deck structure flow estimates may be incorrect."), std::string::npos);
}

TEST_F(StructureGroups, OtherFlowLinesClearEverySlot) {
  objects_.resize(1);
  objects_[0].side_count = 1;
  // Unlike a QS line, this type 31 line has slots past side_count cleared too: one side is in use,
  // yet all three links must become 0.
  objects_[0].sides = {{3, 2, 1, 5}, {3, 3, 2, -1}, {9, 9, 1, 4}};
  add_item(-1, 1, 31, "Q1");
  time_step::link_2d_structure_groups(in_);
  for (const CellSideEntry& e : objects_[0].sides) EXPECT_EQ(e.link, 0);
}

TEST_F(StructureGroups, QsLineLinksCrossedGroupsWithTheSideOfEachCrossing) {
  // A QS line that goes right, then back left, crossing one vertical structure line twice.
  objects_.resize(1);
  // The path is (0,0), (10,0), (10,5), (0,5). Segment 1 crosses x = 5 going right and segment 3
  // going left, while segment 2 stays at x = 10.
  objects_[0].x = {0, 10, 10, 0};
  objects_[0].y = {0, 0, 5, 5};
  lines_.push_back({{5, 5}, {-10, 10}});    // line 1, crossed by QS segments 1 and 3
  lines_.push_back({{50, 50}, {-10, 10}});  // line 2, never crossed
  groups_.resize(4);
  groups_[1].structure_line = 1;  // group 2
  groups_[2].structure_line = 2;
  groups_[3].structure_line = 1;  // group 4
  // Spaces, quotes and letter case differ between these names on purpose; they must still match,
  // and the stored name is trimmed but keeps its case.
  add_item(1, 1, 37, "  qs1 ");
  add_item(1, 0, 12, "\"QS1\"");
  add_item(1, 0, 13, "QS1");
  add_item(1, 0, 60, "qs1");  // a second HU of that name
  add_item(1, -2, 38, "RL");
  locations_.lines.resize(2);
  EXPECT_EQ(exit_status([&] { time_step::link_2d_structure_groups(in_); }), 1);
  const time_step::StructureGroupRecord& r = groups_[0];
  EXPECT_EQ(r.name, "qs1");
  // The first match is kept: item 4 raises the error but does not replace item 2.
  EXPECT_EQ(r.hu_item, 2);
  EXPECT_EQ(r.hd_item, 3);
  EXPECT_EQ(count("ERROR 2390 - QS PO object has more than one HU PO object by the same name."), 1u);
  EXPECT_LT(out().find("ERROR 2390"), out().find("ERRORs were found."));
  // Every item was processed before the run ended: the reporting line is linked.
  EXPECT_EQ(locations_.lines[1].po_link, 1);
  ASSERT_EQ(r.link_count, 4);
  EXPECT_EQ(r.structure_line, -1);
  EXPECT_EQ(std::abs(r.links[0]), 2);
  EXPECT_EQ(std::abs(r.links[1]), 4);
  EXPECT_EQ(r.links[2], -r.links[0]);
  EXPECT_EQ(r.links[3], -r.links[1]);
  EXPECT_EQ(r.flow_fields, (std::array<std::int32_t, 6>{-1, -1, -1, -1, -1, -1}));
}

TEST_F(StructureGroups, ReportingLinksAndTheLimitOfTenGroups) {
  objects_.resize(1);
  objects_[0].x = {0, 10};
  objects_[0].y = {0, 0};
  lines_.push_back({{5, 5}, {-10, 10}});
  groups_.resize(12);
  // Groups 2 to 12 share one line crossed once. The ten link slots take groups 2 to 11, so the
  // last link is 11 and group 12 is dropped with a single warning.
  for (std::size_t g = 1; g < 12; ++g) groups_[g].structure_line = 1;  // eleven groups
  locations_.lines.resize(3);
  locations_.regions.resize(2);
  add_item(1, 1, 37, "QS");
  add_item(1, -3, 38, "RL3");
  add_item(1, -1, 56, "RR1");
  time_step::link_2d_structure_groups(in_);
  EXPECT_EQ(groups_[0].link_count, 10);
  EXPECT_EQ(std::abs(groups_[0].links[9]), 11);
  EXPECT_EQ(
      count("WARNING 2391 - Exceeded limit of number of structure groups linked to a 2D PO QS line.  These "
            "structures will not be included in the QS output."),
      1u);
  EXPECT_EQ(locations_.lines[2].po_link, 1);
  EXPECT_EQ(locations_.lines[0].po_link, 0);
  EXPECT_EQ(locations_.regions[0].po_link, 1);

  // A reporting line needs a negative ipo2; zero picks no location and must end the run.
  items_.ipo2[1] = 0;
  EXPECT_EQ(exit_status([&] { time_step::link_2d_structure_groups(in_); }), 1);
  EXPECT_NE(out().find("Should not be here [ipo_Q_RL ipo2>0] - please contact "), std::string::npos);
}

// Filled by put_names, which is passed as a plain function and so cannot capture a test's local;
// clear it before each use.
std::vector<std::pair<std::string, std::vector<std::string>>> g_put;
void put_names(std::string_view variable, const std::vector<std::string>& names) {
  g_put.emplace_back(std::string(variable), names);
}

TEST_F(StructureGroups, NetcdfNamesOnlyForKindsThatExist) {
  g_put.clear();
  // Names go out by the size of the first number, not by table order, and its sign is ignored: 1
  // comes before -2.
  locations_.lines = {{-2, 0, "Second"}, {1, 0, "First line"}};
  locations_.regions = {{1, 0, "Region"}};
  time_step::write_rl_netcdf_names(locations_, &put_names, {"RL_P   ", "RL_L  ", "RL_R"});
  // There are no point locations, so nothing is put for RL_P; the variable names arrive without
  // their trailing blanks.
  ASSERT_EQ(g_put.size(), 2u);
  EXPECT_EQ(g_put[0].first, "RL_L");
  EXPECT_EQ(g_put[0].second,
            (std::vector<std::string>{core::pad("First line", 32), core::pad("Second", 32)}));
  EXPECT_EQ(g_put[1].first, "RL_R");
}

}  // namespace
}  // namespace kivran::testing
