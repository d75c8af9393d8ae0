// .prj lines parsed into projection records and compared property by property.

#include "gis/prj_projection.h"
#include "gis_test_support.h"

namespace kivran::testing {
namespace {

// The model text that tests alter through replaced(). Its keywords open 13 clauses, five of them
// PARAMETER and two of them UNIT: the one inside GEOGCS is the angular unit, the last one is the
// linear unit.
constexpr const char* kMga55 =
    "PROJCS[\"GDA_1994_MGA_Zone_55\",GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\","
    "SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"False_Easting\",500000.0],PARAMETER[\"False_Northing\",10000000.0],"
    "PARAMETER[\"Central_Meridian\",147.0],PARAMETER[\"Scale_Factor\",0.9996],"
    "PARAMETER[\"Latitude_Of_Origin\",0.0],UNIT[\"Meter\",1.0]]";

// Changes the first match only, so `from` has to be long enough to hit the intended clause: a bare
// UNIT would hit the degree unit, not the metre. A `from` that is not found fails the check and
// returns the text unchanged, so a case cannot quietly compare the model with itself.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

gis::PrjFile parse(const std::string& text) {
  gis::PrjFile p;
  gis::prjReadProjection(text, p);
  return p;
}

class Prj : public GisTest {};

TEST_F(Prj, ParsesAProjectedSystem) {
  const gis::PrjFile p = parse(kMga55);
  EXPECT_TRUE(p.loaded);
  EXPECT_EQ(p.name, "\"GDA_1994_MGA_Zone_55\"");  // names of the systems keep their quotes
  EXPECT_EQ(p.geogcs.name, "\"GCS_GDA_1994\"");
  EXPECT_EQ(p.geogcs.datum.name, "\"D_GDA_1994\"");
  EXPECT_EQ(p.geogcs.datum.spheroid.name, "GRS_1980");
  EXPECT_EQ(p.geogcs.datum.spheroid.values, (std::vector<double>{6378137.0, 298.257222101}));
  EXPECT_EQ(p.geogcs.unit.name, "Degree");
  EXPECT_EQ(p.projection.name, "Transverse_Mercator");
  // The PROJECTION clause carries a name and no numbers; its figures come as separate PARAMETER
  // clauses.
  EXPECT_EQ(p.projection.n_values, 0);
  // Fatal on a mismatch because entries are indexed next. They keep the order of the text, counted
  // from 0.
  ASSERT_EQ(p.n_parameters, 5);
  EXPECT_EQ(p.parameters[2].name, "Central_Meridian");
  EXPECT_EQ(p.parameters[2].values, (std::vector<double>{147.0}));
  EXPECT_EQ(p.unit.name, "Meter");
  // One for each keyword clause, nested ones included: PROJCS, GEOGCS, DATUM, SPHEROID, PRIMEM,
  // two UNIT, PROJECTION and five PARAMETER.
  EXPECT_NE(out().find("Number of properties: 13"), std::string::npos);
}

struct CompareCase {
  const char* name;
  std::string other;
  bool equal;
};

class PrjCompare : public Prj, public ::testing::WithParamInterface<CompareCase> {};

TEST_P(PrjCompare, AgainstTheModelProjection) {
  const CompareCase& c = GetParam();
  // The model goes first and the case second, so the suite checks the comparison in that direction
  // only.
  EXPECT_EQ(gis::prjEqual(parse(kMga55), parse(c.other)), c.equal);
}

const std::string kGeoWgs84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";
// Shares the axis length, prime meridian and degree unit with kGeoWgs84; the names differ, and the
// flattening by about 1.5e-6.
const std::string kGeoGda94 =
    "GEOGCS[\"GCS_GDA_1994\",DATUM[\"D_GDA_1994\",SPHEROID[\"GRS_1980\",6378137.0,298.257222101]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// Parameters are matched by name, not by position, and their number has to agree. Numbers match
// within a tolerance: a flattening off by 1e-9 and an easting off by 5e-6 pass, while 1e-4 on
// either fails. Names ignore case and the kind of quote, but an underscore counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrjCompare,
    ::testing::Values(
        CompareCase{"Same", kMga55, true},
        CompareCase{"ParametersReordered",
                    replaced(replaced(kMga55, "PARAMETER[\"False_Easting\",500000.0],", ""),
                             "UNIT[\"Meter\"", "PARAMETER[\"False_Easting\",500000.0],UNIT[\"Meter\""),
                    true},
        CompareCase{"FlatteningWithinTolerance", replaced(kMga55, "298.257222101", "298.257222102"), true},
        CompareCase{"FlatteningBeyondTolerance", replaced(kMga55, "298.257222101", "298.257322101"), false},
        CompareCase{"EastingWithinTolerance", replaced(kMga55, "500000.0]", "500000.000005]"), true},
        CompareCase{"EastingBeyondTolerance", replaced(kMga55, "500000.0]", "500000.0001]"), false},
        CompareCase{"NamesInOtherCase", replaced(kMga55, "\"Transverse_Mercator\"", "'TRANSVERSE_MERCATOR'"), true},
        CompareCase{"NamesWithoutUnderscores", replaced(kMga55, "Transverse_Mercator", "TransverseMercator"), false},
        CompareCase{"OtherZone", replaced(kMga55, "147.0", "153.0"), false},
        CompareCase{"MissingParameter", replaced(kMga55, "PARAMETER[\"Scale_Factor\",0.9996],", ""), false},
        // Every model parameter is found in the layer, but the layer has one more.
        CompareCase{"ExtraParameter",
                    replaced(kMga55, "UNIT[\"Meter\"", "PARAMETER[\"Standard_Parallel_1\",-30.0],UNIT[\"Meter\""),
                    false},
        CompareCase{"Geographic", kGeoWgs84, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prj, GeographicSystemsCompareByTheirContents) {
  // Two different geographic-only systems are not the same projection.
  const gis::PrjFile wgs = parse(kGeoWgs84);
  EXPECT_EQ(wgs.geogcs.name, "\"GCS_WGS_1984\"");
  EXPECT_EQ(wgs.geogcs.datum.spheroid.values[1], 298.257223563);
  // Without a PROJCS clause the name stays NONE, and it has no quotes, unlike a system name that
  // was read.
  EXPECT_EQ(wgs.name, "NONE");
  EXPECT_FALSE(gis::prjEqual(wgs, parse(kGeoGda94)));
  EXPECT_TRUE(gis::prjEqual(wgs, parse(kGeoWgs84)));
  // Lines without any clause still match each other.
  EXPECT_TRUE(gis::prjEqual(parse("NOTHING HERE"), parse("")));
}

TEST_F(Prj, UnparsedRecordsEqualNothing) {
  gis::PrjFile a;
  gis::prjInitialise(0, a);
  // Being parsed is what makes a record comparable, not its contents: this one does not even equal
  // itself, while two texts without a clause, once parsed, do match.
  EXPECT_FALSE(gis::prjEqual(a, a));
  EXPECT_TRUE(a.parameters.empty());
  EXPECT_EQ(a.geogcs.datum.spheroid.name, "NONE");
}

TEST_F(Prj, OnlyTheFirstThousandCharactersAreSeen) {
  // Padding pushes the linear unit beyond the 1000th character.
  const std::string padded = replaced(kMga55, "UNIT[\"Meter\"", std::string(1000, ' ') + "UNIT[\"Feet\"");
  const gis::PrjFile p = parse(padded);
  // The cut itself raises no error; the unit just keeps its initial NONE, neither Meter nor Feet.
  EXPECT_EQ(p.unit.name, "NONE");
}

TEST_F(Prj, BadClausesEndTheRun) {
  // A second UNIT is not an error as such, since the model has one for degrees and one for metres.
  // The repeat inside GEOGCS is.
  const std::string twice = replaced(kMga55, "UNIT[\"Degree\",0.0174532925199433]",
                                     "UNIT[\"Degree\",0.0174532925199433],UNIT[\"Degree\",1.0]");
  EXPECT_NE(fatal([&] { parse(twice); }).find("ERROR 0625 - .PRJ parameter already loaded - Degree"),
            std::string::npos);
  const std::string not_numbers = replaced(kMga55, "147.0", "abc");
  EXPECT_NE(fatal([&] { parse(not_numbers); }).find("ERROR 0420"), std::string::npos);
}

TEST_F(Prj, LowerCaseParameterWordsStillGetTheirEntries) {
  const gis::PrjFile p = parse(replaced(kMga55, "PARAMETER[\"Scale_Factor\"", "parameter[\"Scale_Factor\""));
  ASSERT_EQ(p.n_parameters, 5);
  // Still the fourth entry: the lower-case clause keeps its place among the others.
  EXPECT_EQ(p.parameters[3].name, "Scale_Factor");
  EXPECT_TRUE(gis::prjEqual(parse(kMga55), p));
}

// A PARAMETER clause cut off at its bracket is counted with a blank entry: the comparison
// reads as many entries as the count says.
TEST_F(Prj, ParameterCutOffAtItsBracketKeepsAnEntry) {
  const gis::PrjFile cut = parse("PROJCS[,PARAMETER[");
  ASSERT_EQ(cut.n_parameters, 1);
  ASSERT_EQ(cut.parameters.size(), 1u);
  // Blank and not NONE: the clause made an entry, but the text ended before a name.
  EXPECT_EQ(cut.parameters[0].name, "");
  EXPECT_TRUE(gis::prjEqual(cut, parse("PROJCS[,PARAMETER[")));
  EXPECT_FALSE(gis::prjEqual(cut, parse(kMga55)));
}

}  // namespace
}  // namespace kivran::testing
