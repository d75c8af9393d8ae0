// The one reader of plot-output and reporting-location records, under the grid's rules and
// the mesh's: the same types and labels, and the few answers in which the two differ.

#include "gis_objects/po_attributes.h"

#include "read_test_support.h"

namespace kivran::testing {
namespace {

using go::PoGeometry;

// The mesh flag repeats which rule set is in use, so that a test can choose the expected answer
// where the two differ.
struct RulesCase {
  const char* name;
  const go::PoAttributeRules* rules;
  bool mesh;
};

class PoAttributes : public ReaderTest, public ::testing::WithParamInterface<RulesCase> {
 protected:
  // Runs one record through the reader under the rule set of the current parameter. The results
  // land in po_ and error_, so a test has to look at them before its next read.
  go::PoAttributeStatus read(const std::string& record, PoGeometry g, bool rl) {
    return go::read_po_attributes(record, g, rl, *GetParam().rules, "Reading attribute data in GIS layer.", 15,
                                  25, po_, error_);
  }
  go::PoRecord po_;
  bool error_ = false;
};

TEST_P(PoAttributes, TypesAndLabelAsTheRecordGivesThem) {
  // The quotes are dropped and the third field is passed over. The blank inside the type is kept
  // and counts towards its length of 3.
  ASSERT_EQ(read("\"H V\",\"Gauge 1\",\"a comment\"", PoGeometry::kPoint, false), go::PoAttributeStatus::kOk);
  EXPECT_EQ(po_.type, "H V");
  EXPECT_EQ(po_.type_length, 3u);
  EXPECT_EQ(po_.label, "Gauge 1");
  // A label is cut to 30 characters, a reporting location reads the label alone.
  read("Q," + std::string(34, 'x'), PoGeometry::kLine, false);
  EXPECT_EQ(po_.label, std::string(30, 'x'));
  // A reporting location has no type field, so its geometry supplies the type: H# for a point and
  // Q# for a line. The first field is the label and whatever follows it is ignored.
  read("\"RL 1\",\"ignored\"", PoGeometry::kPoint, true);
  EXPECT_EQ(po_.type, "H#");
  EXPECT_EQ(po_.label, "RL 1");
  read("RLq", PoGeometry::kLine, true);
  EXPECT_EQ(po_.type, "Q#");
  EXPECT_FALSE(error_);
}

TEST_P(PoAttributes, ReportingLocationRegionIsAVolumeOnTheMeshOnly) {
  if (GetParam().mesh) {
    read("RLr", PoGeometry::kRegion, true);
    EXPECT_EQ(po_.type, "VOL#");
    EXPECT_EQ(po_.type_length, 4u);
    return;
  }
  const std::string text = fatal([&] { read("RLr", PoGeometry::kRegion, true); });
  EXPECT_NE(text.find("ERROR 0506 - Reporting Location RLr must either be a single point or line/polyline object."),
            std::string::npos)
      << text;
  // The flag is already set when the run ends, so the error shows in both the flag and the
  // message.
  EXPECT_TRUE(error_);
}

TEST_P(PoAttributes, ShortRecordEndsTheGridLayerAndStopsTheMeshRun) {
  if (GetParam().mesh) {
    // One field is too few here, because a label has to follow the type. The message shows the
    // record with its outer blanks removed, directly behind the word "attributes".
    const std::string text = fatal([&] { read("  H  ", PoGeometry::kPoint, false); });
    EXPECT_NE(text.find("ERROR 2823 - Reading PO / RL attribute data."), std::string::npos) << text;
    EXPECT_NE(text.find("GIS attributesH\n"), std::string::npos) << text;
    return;
  }
  // Under the grid's rules the same shortage is an ordinary status, which leaves it to the caller
  // to end the layer. An empty record counts as short for a reporting location too.
  EXPECT_EQ(read("SQ", PoGeometry::kPoint, false), go::PoAttributeStatus::kShort);
  EXPECT_EQ(read("", PoGeometry::kPoint, true), go::PoAttributeStatus::kShort);
  EXPECT_FALSE(error_);  // the record ran out before the type was checked
}

TEST_P(PoAttributes, StructureGroupTypeSqIsAnErrorOnTheGridOnly) {
  // The type is matched whatever its case and wherever it stands in the list, here second. Even
  // under the grid's rules the status stays kOk, so a caller has to check the error flag as well.
  EXPECT_EQ(read("\"H sq\",\"s\"", PoGeometry::kPoint, false), go::PoAttributeStatus::kOk);
  const bool reported = out().find("ERROR 2551 - PO type \"SQ\" is invalid for a structure group, please use \"QS\".") !=
                        std::string::npos;
  EXPECT_EQ(reported, !GetParam().mesh);
  EXPECT_EQ(error_, !GetParam().mesh);
}

// Runs each test once per rule set. The names become part of the test names, so they may hold only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Readers, PoAttributes,
                         ::testing::Values(RulesCase{"Grid", &go::kGridPoAttributeRules, false},
                                           RulesCase{"Mesh", &go::kMeshPoAttributeRules, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LineFormCase {
  const char* name;
  go::PoLineAliasRules rules;
  const char* types;
  const char* expected;
};

class PoLineForms : public ::testing::TestWithParam<LineFormCase> {};

// Only the first of a repeated pair changes: v_h_v_ becomes VLh_v_ when level forms are off, which
// also leaves h_ alone. The span sets how many characters a structure pair gives up for its
// three-character form: with 3, HU_Q becomes H1 Q because the underscore goes too; with 2, "hu q
// hd" becomes "H1 q H2" because the blank stays.
TEST_P(PoLineForms, FirstOccurrenceOfEachPairIgnoringCase) {
  EXPECT_EQ(go::po_line_types(GetParam().types, GetParam().rules), GetParam().expected);
}

// The grid's structure pairs take the character behind them; the mesh's keep it.
INSTANTIATE_TEST_SUITE_P(
    Types, PoLineForms,
    ::testing::Values(LineFormCase{"ClassicVelocityOnly", {.level_forms = false}, "v_h_v_", "VLh_v_"},
                      LineFormCase{"GridLevels", {.level_forms = true, .structure_span = 3}, "h_d_v_", "HLDLVL"},
                      LineFormCase{"GridStructure", {.level_forms = true, .structure_span = 3}, "HU_Q", "H1 Q"},
                      LineFormCase{"MeshStructure", {.level_forms = true, .structure_span = 2}, "hu q hd", "H1 q H2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
