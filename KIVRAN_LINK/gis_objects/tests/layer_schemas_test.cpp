// Attribute schemas of every layer kind, checked through the headers that the real writers
// put on disk, against tables typed out independently in tests/data.

#include <fstream>
#include <set>

#include "gis_objects/check_layers.h"
#include "gis_objects/empty_templates.h"
#include "gis_objects/layer_schemas.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

// One line of an expected table. The columns are joined with ';' in the form mif_columns returns,
// so the two compare as plain strings.
struct SchemaRow {
  std::string code;
  std::string columns;
};

// Empty lines and lines starting with '#' are skipped. The text before the first bar is the code
// and the rest is the columns, so each data line needs a bar; an empty rest stands for a kind
// without columns.
std::vector<SchemaRow> load_rows(const std::string& file) {
  std::vector<SchemaRow> rows;
  for (const std::string& line : read_lines(data_dir() / file)) {
    if (line.empty() || line[0] == '#') continue;
    const auto bar = line.find('|');
    rows.push_back({line.substr(0, bar), line.substr(bar + 1)});
  }
  return rows;
}

// GoogleTest wants parameter names made of letters, digits and underscores, and unique within a
// suite. The index keeps codes apart that the replacement makes equal: "a-b" at 0 and "a_b" at 1
// become a_b_0 and a_b_1.
std::string row_name(const ::testing::TestParamInfo<SchemaRow>& info) {
  std::string n = info.param.code;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n + "_" + std::to_string(info.index);
}

// Separators stand between columns, so "a;b;c" has two and gives 3. The empty string needs its own
// case, or it would count as one column.
int count_columns(const std::string& joined) {
  return joined.empty() ? 0 : static_cast<int>(std::count(joined.begin(), joined.end(), ';')) + 1;
}

// The header of the written layer declares exactly the row's columns.
void expect_columns(const std::string& mif_file, const SchemaRow& row) {
  // The announced count is checked apart from the column lines, since a header could list the
  // right columns under a wrong number. It stays -1 when there is no Columns line.
  const MifColumns c = mif_columns(mif_file);
  EXPECT_EQ(c.joined, row.columns);
  EXPECT_EQ(c.announced, count_columns(row.columns));
}

// ---- input kinds: write_empty_gis_file ---------------------------------------------------

class InputSchema : public GisObjTest, public ::testing::WithParamInterface<SchemaRow> {};

// The writer leaves the layer open and hands its number back through id. The test closes it before
// reading the header, so that the file is complete on disk.
TEST_P(InputSchema, HeaderCarriesTheKindsColumns) {
  const SchemaRow& row = GetParam();
  int id = 0;
  gis_objects::write_empty_gis_file(row.code, prefix("2d"), "_check", "P", ".mif", 0, id);
  ASSERT_GT(id, 0);
  EXPECT_EQ(gis::gis_field_schema().record_count, 0);
  gis::gisCloseLayer(id);
  expect_columns(gis_objects::input_layer_file_name(row.code, prefix("2d"), "_check", ".mif"), row);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, InputSchema,
                         ::testing::ValuesIn(load_rows("input_schemas.txt")), row_name);

// Equality fails in both directions: for a kind without a row and for a row without a kind. As
// sets, the two ignore order and repeated rows.
TEST(InputSchemaTable, EveryKindIsInTheExpectedTable) {
  std::set<std::string> expected;
  for (const SchemaRow& r : load_rows("input_schemas.txt")) expected.insert(r.code);
  std::set<std::string> actual;
  for (std::string_view c : gis_objects::input_layer_codes()) actual.insert(std::string(c));
  EXPECT_EQ(actual, expected);
}

// ---- check and output kinds: write_files ----------------------------------------------------

class CheckSchema : public GisObjTest, public ::testing::WithParamInterface<SchemaRow> {};

TEST_P(CheckSchema, HeaderCarriesTheKindsColumns) {
  const SchemaRow& row = GetParam();
  int id = 0;
  gis_objects::write_files(row.code, prefix("run"), "_check", "P", ".mif", 0, id);
  ASSERT_GT(id, 0);
  gis::gisCloseLayer(id);
  expect_columns(path("run_" + row.code + "_check.mif"), row);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, CheckSchema,
                         ::testing::ValuesIn(load_rows("check_schemas.txt")), row_name);

// Kinds matched on their first four letters, or with trailing blanks.
TEST_F(GisObjTest, KindVariantsSelectTheirSchema) {
  // An unknown kind is a null pointer and gives -1, which keeps it apart from a known kind with no
  // columns.
  const auto columns = [](std::string_view kind) {
    const gis_objects::ColumnList* c = gis_objects::check_layer_columns(kind, true);
    return c ? static_cast<int>(c->size()) : -1;
  };
  EXPECT_EQ(columns("PLOT_R"), 3);
  EXPECT_EQ(columns("PLOTS"), 3);
  EXPECT_EQ(columns("PLO"), -1);
  // Case matters: NWK is unknown while nwk is found. For the input kinds below it is SA that is
  // known and sa that is not.
  EXPECT_EQ(columns("NWK"), -1);
  EXPECT_EQ(columns("nwk   "), 20);
  EXPECT_EQ(gis_objects::input_layer_columns("SA   ")->size(), 1u);
  EXPECT_EQ(gis_objects::input_layer_columns("sa"), nullptr);
}

struct BadCode {
  std::string code;
  bool input_kind;  // write_empty_gis_file, else write_files
  std::string ext;
  std::string message;
};

class UnknownKind : public GisObjTest, public ::testing::WithParamInterface<BadCode> {};

// The message must name the routine that refused the code. Entry 1 of the layer table must still
// be closed, so the refusal has to come before a layer is opened.
TEST_P(UnknownKind, EndsTheRunWithoutOpeningALayer) {
  const BadCode& b = GetParam();
  const std::string text = fatal([&] {
    int id = 0;
    if (b.input_kind)
      gis_objects::write_empty_gis_file(b.code, prefix("2d"), "_empty", "P", b.ext, 0, id);
    else
      gis_objects::write_files(b.code, prefix("run"), "_check", "P", b.ext, 0, id);
  });
  EXPECT_NE(text.find("Should not be here " + b.message), std::string::npos) << text;
  EXPECT_FALSE(gis::gis_layer_table()[1].open);
}

// Some codes are near misses: sa differs from SA only in case, LFCSH_PT lacks the last letter of
// LFCSH_PTS, and PLO is one letter short of PLOT.
INSTANTIATE_TEST_SUITE_P(
    Codes, UnknownKind,
    ::testing::Values(BadCode{"sa", true, ".mif", "[write_empty_gis_file]"},
                      BadCode{"LFCSH_PT", true, ".mif", "[write_empty_gis_file]"},
                      BadCode{"NWK", false, ".mif", "[write_files]"},
                      BadCode{"PLO", false, ".mif", "[write_files]"},
                      BadCode{"nwk_C", false, ".csv", "[write_files]"}));

TEST_F(GisObjTest, BadExtensionEndsTheRunAfterTheColumnsAreSet) {
  fatal([&] {
    int id = 0;
    gis_objects::write_files("inverts", prefix("run"), "_check", "P", ".csv", 0, id);
  });
  // Fields are numbered from 1, so name[3] is the last of the three.
  EXPECT_EQ(gis::gis_field_schema().n_fields, 3);
  EXPECT_EQ(gis::gis_field_schema().name[3], "Invert");
}

// ---- time-series kinds -------------------------------------------------------------------

struct TimeCase {
  int format;      // run's GIS format
  std::string kind;
  std::string ext;
  int count;
  int stored;      // stored output count (used when count <= 0)
  int fixed;       // fixed columns expected
  int n_times;     // time columns expected
  // Every stride-th time gets a column, with the smallest stride that keeps the columns within the
  // bound. For 500 times and a bound of 120, a stride of 4 would give 125 columns, so 5 is used
  // and gives 100.
  int stride;
  std::string first_time_columns;  // up to three, joined with ';'
};

class TimeColumns : public GisObjTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TimeColumns, OneColumnPerWrittenTime) {
  const TimeCase& t = GetParam();
  gis_objects::output_settings().gis_output_format = t.format;
  auto& ts = gis_objects::time_series_columns();
  // The stored values count only when the count passed is zero or negative; two stored times then
  // fall at 0.0 and 0.5 h. Otherwise the times start at 1.5 h and step by 1800 s, which is 0.5 h.
  ts.stored_count = t.stored;
  ts.origin_hours = 0.0;
  ts.interval_hours = 0.5;
  int id = 0;
  gis_objects::write_files(t.kind, prefix("ts"), "", "P", t.ext, 0, id, t.count, 1.5, 1800.0);
  const gis::GisFieldSchema& s = gis::gis_field_schema();
  EXPECT_EQ(s.n_fields, t.fixed + t.n_times);
  EXPECT_EQ(ts.stride, t.stride);
  std::string firsts;
  // The first time column is field fixed + 1. Stopping at n_fields leaves firsts empty when there
  // are no time columns.
  for (int k = t.fixed + 1; k <= std::min(s.n_fields, t.fixed + 3); ++k) {
    if (!firsts.empty()) firsts += ';';
    firsts += s.name[static_cast<std::size_t>(k)] + " " + s.type[static_cast<std::size_t>(k)] +
              "(" + std::to_string(s.width[static_cast<std::size_t>(k)]) + ")";
  }
  EXPECT_EQ(firsts, t.first_time_columns);
  gis::gisCloseLayer(id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeColumns,
    ::testing::Values(
        // count 3 from 1.5 h every 1800 s
        TimeCase{1, "TS", ".mif", 3, 0, 5, 3, 1, "t1_50 Float(0);t2_00 Float(0);t2_50 Float(0)"},
        // shapefile "TS" carries the style columns; "TSF" and "TSL" text time columns
        TimeCase{2, "TS", ".shp", 3, 0, 8, 3, 1, "t1_50 Float(0);t2_00 Float(0);t2_50 Float(0)"},
        TimeCase{1, "TSF", ".mif", 2, 0, 3, 2, 1, "t1_50 Char(16);t2_00 Char(16)"},
        TimeCase{2, "TSL", ".shp", 1, 0, 2, 1, 1, "t1_50 Char(16)"},
        TimeCase{1, "TSMB1d2d", ".mif", 1, 0, 5, 1, 1, "t1_50 Float(0)"},
        // bounds of the run's format: 245 MapInfo, 120 shapefile
        TimeCase{1, "TSMB", ".mif", 245, 0, 5, 245, 1, "t1_50 Float(0);t2_00 Float(0);t2_50 Float(0)"},
        TimeCase{1, "TSMB", ".mif", 246, 0, 5, 123, 2, "t1_50 Float(0);t2_50 Float(0);t3_50 Float(0)"},
        TimeCase{2, "TSMB", ".shp", 120, 0, 5, 120, 1, "t1_50 Float(0);t2_00 Float(0);t2_50 Float(0)"},
        TimeCase{2, "TSMB", ".shp", 121, 0, 5, 61, 2, "t1_50 Float(0);t2_50 Float(0);t3_50 Float(0)"},
        TimeCase{2, "TSMB", ".shp", 500, 0, 5, 100, 5, "t1_50 Float(0);t4_00 Float(0);t6_50 Float(0)"},
        // the bound follows the run's format, not the layer's extension
        TimeCase{2, "TSMB", ".mif", 121, 0, 5, 61, 2, "t1_50 Float(0);t2_50 Float(0);t3_50 Float(0)"},
        // count <= 0: the stored output times from the stored origin and interval
        TimeCase{1, "TS", ".mif", -1, 2, 5, 2, 1, "t0_00 Float(0);t0_50 Float(0)"},
        TimeCase{1, "TS", ".mif", 0, 0, 5, 0, 1, ""}));

// The time is written with two decimals after a t, so 123.456 is rounded to 123.46 and gives
// t123_46. In t_0_25 the first underscore is the minus sign and the second the decimal point.
TEST(TimeColumnName, DecimalPointAndSignBecomeUnderscores) {
  EXPECT_EQ(gis_objects::time_column_name(1.5), "t1_50");
  EXPECT_EQ(gis_objects::time_column_name(0.0), "t0_00");
  EXPECT_EQ(gis_objects::time_column_name(-0.25), "t_0_25");
  EXPECT_EQ(gis_objects::time_column_name(123.456), "t123_46");
}

}  // namespace
}  // namespace kivran::testing
