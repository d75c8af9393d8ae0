// The source readers through the export: CSV and .ts1 tables with their caches, fixed-field
// files, hydrograph outputs, and the readers installed from outside.

#include "bc_test_support.h"
#include "core/messages.h"

namespace kivran::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Works in a folder for the life of a scope.
struct WorkIn {
  explicit WorkIn(const fs::path& dir) : previous(fs::current_path()) { fs::current_path(dir); }
  ~WorkIn() { fs::current_path(previous); }
  fs::path previous;
};

bool near(const Points& a, const Points& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (std::abs(a[k].first - b[k].first) > 1e-5 || std::abs(a[k].second - b[k].second) > 1e-5) return false;
  return true;
}

TEST_F(BcDatabaseTest, CsvCapacityAndDirectNamesReadByPosition) {
  std::string table = "Time,Flow\n";
  for (int k = 0; k < 105; ++k) table += std::to_string(k) + "," + std::to_string(2 * k) + "\n";
  write("long.csv", table);
  write("d.csv", "Name,Source,Time,Value\nLong,long.csv,Time,Flow\n");
  caller_.database_file = model("d.csv");
  caller_.bc_name = "Long";
  caller_.capacity = 100;
  EXPECT_EQ(caller_.call(true), 105);
  EXPECT_EQ(caller_.call(false), 100);
  EXPECT_EQ(caller_.points().back(), (std::pair<double, double>{99, 198}));
  EXPECT_NE(out().find("WARNING 0109 - Exceeded array size allocation for Col \"Time\" in "), std::string::npos);

  // Named directly (at most 100 characters, so relative to the working folder): the first
  // two columns, from the first line, never through a cache.
  const WorkIn here(model_);
  caller_.bc_name = "catchments.csv";
  caller_.use_cache = true;
  EXPECT_EQ(caller_.call(false), 3);
  EXPECT_EQ(caller_.points(), (Points{{0, 7}, {0.5, 8}, {1.5, 9}}));
  EXPECT_FALSE(fs::exists(model_ / "xf"));

  // A number then text before any point: no points.
  write("text.csv", "Name,Source,Time,Value\nT,t.csv,T,Q\n");
  write("t.csv", "T,Q\n1,abc\n2,3\n");
  caller_.database_file = model("text.csv");
  caller_.bc_name = "T";
  caller_.use_cache = false;
  EXPECT_EQ(caller_.call(false), 0);
}

TEST_F(BcDatabaseTest, CsvCacheIsWrittenOnceAndGivesTheSamePoints) {
  caller_.bc_name = "Upstream";
  caller_.events = {"~e~", "100y"};
  caller_.use_cache = true;
  // Sizing from the cache counts its rows, the "Total" line among them: room enough.
  EXPECT_EQ(caller_.call(true), 4);
  EXPECT_EQ(caller_.call(false), 3);
  const Points text_points = caller_.points();
  ASSERT_TRUE(fs::exists(model_ / "xf" / ("flows_100y.csv" + std::string(kRealBytes == 8 ? ".xf8" : ".xf4"))));
  out_.str("");
  EXPECT_EQ(caller_.call(true), 4);
  EXPECT_EQ(caller_.call(false), 3);
  EXPECT_NE(out().find("Looking for data in columns 1, 2 of xf file."), std::string::npos);
  EXPECT_EQ(out().find("Converting .csv file to xf"), std::string::npos);
  EXPECT_EQ(caller_.points(), text_points);
  EXPECT_EQ(text_points, (Points{{2, 5}, {3, 10}, {4, 15}}));
}

TEST_F(BcDatabaseTest, Ts1TimeUnitsAndCacheAgreeWithTheText) {
  struct Case {
    std::string unit;
    double hours_per_step;  // the rows are 0, 30, 60 in the unit
    bool check_0143;
  };
  const Case cases[] = {{"Time (hours)", 30, false}, {"Time (sec)", 30.0 / 3600, false},
                        {"Time (min)", 0.5, false},  {"Time (days)", 720, false},
                        {"Time", 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    fs::remove_all(model_ / "xf");
    write("u.ts1", "# units\n\n1 3\nStart_Index, 1\nEnd_Index, 3\n" + c.unit + ", Q1\n0, 1\n30, 2\n60, 3\n");
    write("u.csv", "Name,Source,ID\nU,u.ts1,q1\n");
    caller_.database_file = model("u.csv");
    caller_.bc_name = "U";
    for (bool cache : {false, true, true}) {
      out_.str("");
      caller_.use_cache = cache;
      EXPECT_EQ(caller_.call(true), 3);
      EXPECT_EQ(caller_.call(false), 3);
      EXPECT_TRUE(near(caller_.points(), {{0, 1}, {c.hours_per_step, 2}, {2 * c.hours_per_step, 3}}));
      if (!cache) {
        EXPECT_EQ(out().find("CHECK 0143") != std::string::npos, c.check_0143);
      }
    }
  }
}

TEST_F(BcDatabaseTest, Ts1RowsOutsideTheTableEndTheRun) {
  write("r.csv", "Name,Source,ID\nR,r.ts1,Q1\n");
  for (const std::string rows : {"Start_Index, 0\nEnd_Index, 2\n", "Start_Index, 2\nEnd_Index, 4\n",
                                  "Start_Index, 3\nEnd_Index, 2\n"}) {
    SCOPED_TRACE(rows);
    write("r.ts1", "1 3\n" + rows + "Time (h), Q1\n0, 1\n1, 2\n2, 3\n");
    caller_.database_file = model("r.csv");
    caller_.bc_name = "R";
    const std::string text = fatal([&] {
      bd::BoundaryCall b = internal_call(caller_, false);
      bd::extract_boundary_from_database(b);
    });
    EXPECT_NE(text.find("ERROR 0122 - Reading following line in \""), std::string::npos) << text;
    core::unit_table().reset();
  }
  // A hydrograph that is not in the table.
  write("r.ts1", "1 3\nStart_Index, 1\nEnd_Index, 3\nTime (h), Q2\n0, 1\n1, 2\n2, 3\n");
  EXPECT_EQ(caller_.call(false), 0);
  EXPECT_TRUE(caller_.error_flag);
  EXPECT_NE(out().find("ERROR 0105 - Could not find TS1 hydrograph \"Q1\""), std::string::npos);
}

TEST_F(BcDatabaseTest, FixedFieldFiles) {
  caller_.bc_name = "FixedK";
  EXPECT_EQ(caller_.call(true), 12);
  EXPECT_EQ(caller_.call(false), 12);
  Points expected;
  for (int k = 0; k < 12; ++k) expected.emplace_back(k, 10 + k);
  EXPECT_EQ(caller_.points(), expected);

  // Named directly, the node ID is the label; the type picks the line.
  const WorkIn here(model_);
  caller_.bc_name = "bnd.kbc";
  caller_.node_id = "in1";
  caller_.bc_type = "HT";
  EXPECT_EQ(caller_.call(false), 2);
  EXPECT_EQ(caller_.points(), (Points{{0, 2}, {1, 3}}));
  EXPECT_EQ(caller_.bc_counter, 1);  // a direct name is not post-processed

  // A 1D sinusoid: six values, sub-type and remainder of the line handed back.
  caller_.bc_name = "FixedJ";
  caller_.bc_type = "HS";
  caller_.is_1d = true;
  EXPECT_EQ(caller_.call(false), 6);
  EXPECT_EQ(caller_.col[0][2], real(12.4));
  EXPECT_EQ(caller_.text(caller_.sub_type), "ABC");
  EXPECT_EQ(caller_.text(caller_.extra_text), "comment text of the line");

  // A type outside the listed ones gives no points; a missing label is reported.
  caller_.bc_name = "bnd.kbc";
  caller_.bc_type = "QT";
  caller_.node_id = "XX";
  EXPECT_EQ(caller_.call(false), 0);
  EXPECT_NE(out().find("ERROR 0107 - Could not find fixed field data labelled: QT XX"), std::string::npos);
}

TEST_F(BcDatabaseTest, MeruxFieldWidthsAndWbnmBlocks) {
  const std::pair<std::string, std::string> nodes[] = {{"Merux12", "5g12"}, {"Merux16", "5g16"}, {"Merux20", "5g20"}};
  for (std::size_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(nodes[n].first);
    out_.str("");
    caller_.bc_name = nodes[n].first;
    EXPECT_EQ(caller_.call(true), 5);
    EXPECT_EQ(caller_.call(false), 5);
    EXPECT_NE(out().find("(" + nodes[n].second + " format)"), std::string::npos);
    Points expected;
    for (int k = 1; k <= 5; ++k) expected.emplace_back(k / 12.0, 10.0 * k + static_cast<double>(n));
    EXPECT_TRUE(near(caller_.points(), expected));
  }
  caller_.bc_name = "Wbnm";
  EXPECT_EQ(caller_.call(true), 4);
  EXPECT_EQ(caller_.call(false), 4);
  EXPECT_EQ(caller_.points(), (Points{{0, 0}, {0.5, 2.5}, {1, 4}, {1.5, 1}}));
  EXPECT_FALSE(caller_.error_flag);
}

// Stand-ins for the outside readers.
void fake_fews_xml(const std::string&, const std::string& location, const std::string& parameter,
                   bd::FewsSeries& series, bool size_only) {
  series.count = location == "LOC" && parameter == "Q" ? 3 : 0;
  if (size_only) return;
  series.times = {0, 1, 2};
  series.values = {4, 5, 6};
}

TEST_F(BcDatabaseTest, FewsSourcesThroughInstalledReaders) {
  write("f.csv", "Name,Source,ID\nF,FEWS|series.xml,loc|q|member\nG,FEWS|series.xml,loc|q\n");
  write("series.xml", "<series/>\n");
  caller_.database_file = model("f.csv");
  caller_.bc_name = "F";
  bd::source_readers().fews_xml_read = nullptr;  // a build without the reader
  const std::string ended = fatal([&] {
    bd::BoundaryCall b = internal_call(caller_, false);
    bd::extract_boundary_from_database(b);
  });
  EXPECT_NE(ended.find("ERROR 0090 - FEWS time-series files are not available in this build."), std::string::npos);
  core::unit_table().reset();
  core::message_counts().reset();

  bd::source_readers().fews_xml_read = &fake_fews_xml;
  EXPECT_EQ(caller_.call(true), 3);
  EXPECT_EQ(caller_.call(false), 3);
  EXPECT_EQ(caller_.points(), (Points{{0, 4}, {1, 5}, {2, 6}}));
  EXPECT_EQ(core::message_counts().total_checks, 2);  // CHECK 0182 in each call, to the log only
  EXPECT_FALSE(caller_.error_flag);

  // In a group the series is refused and nothing is read.
  caller_.bc_name = "x|G";
  EXPECT_EQ(caller_.call(false), 0);
  EXPECT_TRUE(caller_.error_flag);
  EXPECT_NE(out().find("ERROR 0181 - FEWS time-series files, cant be in boundary group."), std::string::npos);
}

TEST_F(BcDatabaseTest, ZqInterfaceFilesNeedTheirReader) {
  write("z.csv", "Name,Source,ID\nZ,flows.int,N1\n");
  caller_.database_file = model("z.csv");
  caller_.bc_name = "Z";
  bd::source_readers().zq_read = nullptr;  // a build without the reader
  const std::string ended = fatal([&] {
    bd::BoundaryCall b = internal_call(caller_, true);
    bd::extract_boundary_from_database(b);
  });
  EXPECT_NE(ended.find("ERROR 0090 - ZQ interface files are not available in this build."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
