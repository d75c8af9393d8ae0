// Structure-flow lines linked to their level objects and to the structure groups whose
// lines they cross (with the side crossed from), and reporting-location numbers by name.

#include <gtest/gtest.h>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_po_links.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

cs::QtPoObject object(const std::string& name, std::vector<int> types, std::vector<double> x = {},
                      std::vector<double> y = {}, int group = 0) {
  cs::QtPoObject o;
  o.name = name;
  o.types = std::move(types);
  o.x = std::move(x);
  o.y = std::move(y);
  o.structure_group = group;
  return o;
}

class QtPoLinks : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    groups.resize(6);
    const int primary[6] = {1, 2, 1, 0, 3, 0};
    for (int g = 0; g < 6; ++g) groups[static_cast<std::size_t>(g)].primary = primary[g];
    // 1: a straight line across QS1; 2: a zigzag across QS1's segment twice; 3: crossed by
    // both segments of QS2.
    structures = {{{1015, 1015}, {500, 520}}, {{1020, 1022, 1024}, {505, 515, 505}}, {{1035, 1070}, {510, 510}}};
  }
  std::vector<cs::StructureGroup> groups;
  std::vector<cs::StructureLine> structures;
};

TEST_F(QtPoLinks, StructureFlowLinesFindTheirLevelsAndCrossedGroups) {
  auto& q = cs::qt_model();
  q.po_objects = {object("QS1", {37}, {1000, 1030}, {510, 510}, 4), object("\"qs1\" ", {15, 60}),
                  object("QS1", {13}), object("QS2", {37}, {1040, 1050, 1060}, {500, 520, 500}, 6),
                  object("QS3", {37}, {1000}, {500}, 2)};
  cs::link_structure_po_groups(groups, structures);
  const cs::StructureGroup& r = groups[3];
  EXPECT_EQ(r.name, "QS1");
  EXPECT_EQ(std::make_tuple(r.upstream_slot, r.upstream_object, r.downstream_slot, r.downstream_object),
            std::make_tuple(2, 2, 1, 3));
  EXPECT_EQ(r.value1, -99999.9);
  EXPECT_EQ(r.primary, cs::kGroupPrimaryIs2D);
  ASSERT_EQ(r.n_below, 3);  // groups 1 and 3 of structure 1, group 2 once for the zigzag
  EXPECT_EQ(std::vector<int>(r.below.begin(), r.below.begin() + 3), (std::vector<int>{1, 3, 2}));
  // Structure 3 crossed by both segments of QS2, from the left of the first and the right of the second.
  EXPECT_EQ(groups[5].n_below, 2);
  EXPECT_EQ(std::vector<int>(groups[5].below.begin(), groups[5].below.begin() + 2), (std::vector<int>{-5, 5}));
  // A one-vertex outline: no structure links, its record reset.
  EXPECT_EQ(std::make_tuple(groups[1].n_below, groups[1].primary, groups[1].name), std::make_tuple(0, 0, std::string("QS3")));
}

TEST_F(QtPoLinks, LimitsAndDuplicates) {
  auto& q = cs::qt_model();
  groups.assign(12, cs::StructureGroup{});
  for (int g = 0; g < 11; ++g) groups[static_cast<std::size_t>(g)].primary = 1;
  q.po_objects = {object("QS1", {37}, {1000, 1030}, {510, 510}, 12)};
  cs::link_structure_po_groups(groups, structures);
  EXPECT_EQ(groups[11].n_below, 10);
  EXPECT_NE(out_.str().find("WARNING 2391 - Exceeded limit of number of structure groups linked to a 2D PO QS line."),
            std::string::npos);

  q.po_objects.push_back(object("qs1", {12}));
  q.po_objects.push_back(object("QS1 ", {60}));
  EXPECT_NE(fatal([&] { cs::link_structure_po_groups(groups, structures); })
                .find("ERROR 2390 - QS PO object has more than one HU PO object by the same name."),
            std::string::npos);
  q.po_objects = {object("QS9", {37}, {}, {}, 99)};
  EXPECT_NE(fatal([&] { cs::link_structure_po_groups(groups, structures); })
                .find("ERROR 2858 - QS PO object QS9 refers to structure group record 99"),
            std::string::npos);
}

TEST_F(QtPoLinks, ReportingLocationsByName) {
  auto& q = cs::qt_model();
  q.po_objects = {object("Bridge", {18}), object("reach", {38}), object("Pond", {56}), object("Nowhere", {18})};
  q.po_objects[3].rl_number = 7;
  cs::qt_po_structure_names({"Weir", "bridge"}, {"Reach"}, {"Lake", "\"POND\""});
  EXPECT_EQ(q.po_objects[0].rl_number, 2);
  EXPECT_EQ(q.po_objects[1].rl_number, 1);
  EXPECT_EQ(q.po_objects[2].rl_number, 2);
  EXPECT_EQ(q.po_objects[3].rl_number, 7);  // no match keeps its number
}

}  // namespace
}  // namespace kivran::testing
