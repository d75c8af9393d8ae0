// The layer's files as an outside reader (h5dump) sees them, and its failures.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "xmdf_layer.h"

namespace {

namespace fs = std::filesystem;
using namespace kivran::xmdf;

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) out += buffer.data();
  return out;
}

// The numbers of a data set as h5dump prints them, joined by commas without blanks.
std::string dumped_data(const std::string& file, const std::string& set) {
  const std::string out = run("h5dump -y -d \"" + set + "\" " + file);
  const auto at = out.find("DATA {");
  if (at == std::string::npos) return out;
  std::string data;
  for (char c : out.substr(at + 6, out.find('}', at + 6) - at - 6)) {
    if (c != ' ' && c != '\n') data += c;
  }
  return data;
}

bool have_h5dump() { return std::system("h5dump --version > /dev/null 2>&1") == 0; }

TEST(XmdfLayer, CreatedFileCarriesTheFileTypeMarker) {
  const std::string name = (fs::current_path() / "marker.xmdf").string() + "   ";
  std::int32_t id = 0;
  ASSERT_EQ(xfcreatefile_f(name.c_str(), name.size(), id, true), 0);
  EXPECT_GT(id, 0);
  EXPECT_EQ(xmdf_open_file_count(), 1);
  EXPECT_EQ(xfclosefile_f(id), 0);
  EXPECT_EQ(xmdf_open_file_count(), 0);
  ASSERT_TRUE(fs::exists("marker.xmdf"));  // trailing blanks are not part of the name
  if (!have_h5dump()) GTEST_SKIP() << "h5dump not installed";
  const std::string dump = run("h5dump -A marker.xmdf");
  EXPECT_NE(dump.find("ATTRIBUTE \"File Type\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("DATASET \"File Type\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"Xmdf\""), std::string::npos) << dump;
}

TEST(XmdfLayer, OverwriteReopenAndFailures) {
  std::int32_t id = 0;
  const std::string name = "again.xmdf";
  ASSERT_EQ(xfcreatefile_f(name.c_str(), name.size(), id, true), 0);
  ASSERT_EQ(xfclosefile_f(id), 0);
  // Without overwrite an existing file is refused; with it the file is replaced.
  EXPECT_LT(xfcreatefile_f(name.c_str(), name.size(), id, false), 0);
  ASSERT_EQ(xfcreatefile_f(name.c_str(), name.size(), id, true), 0);
  ASSERT_EQ(xfclosefile_f(id), 0);
  // Reopened for writing, then closed once; a second close of the same id fails.
  std::int32_t again = 0;
  ASSERT_EQ(xfopenfile_f(name.c_str(), name.size(), again, false), 0);
  EXPECT_EQ(xfclosefile_f(again), 0);
  EXPECT_LT(xfclosefile_f(again), 0);
  // A missing file, a file that is not HDF5 and a folder that does not exist.
  const std::string missing = "missing.xmdf";
  EXPECT_LT(xfopenfile_f(missing.c_str(), missing.size(), again, false), 0);
  std::FILE* f = std::fopen("text.xmdf", "w");
  std::fputs("not hdf5\n", f);
  std::fclose(f);
  EXPECT_LT(xfopenfile_f("text.xmdf", 9, again, false), 0);
  const std::string bad = "no_such_folder/out.xmdf";
  EXPECT_LT(xfcreatefile_f(bad.c_str(), bad.size(), id, true), 0);
  EXPECT_EQ(xmdf_open_file_count(), 0);
}

}  // namespace

namespace {

// Two portions make a step; a group closed and reopened takes a second step; h5dump reads
// the times, values, extremes and activity back.
TEST(XmdfLayer, DatasetStepsInPortionsAsAReaderSeesThem) {
  std::int32_t file = 0, multi = 0, depth = 0, vel = 0, step = 0, active = 0;
  ASSERT_EQ(xfcreatefile_f("sets.xmdf", 9, file, true), 0);
  ASSERT_EQ(xfopenmultidatasetsgroup_f(file, "Datasets", multi), 0);
  ASSERT_EQ(xfcreatescalardataset_f(multi, "Temporal/Depth", "", "Hours", 1, depth), 0);
  ASSERT_EQ(xfcreatevectordataset_f(multi, "Temporal/Vector Velocity", "", "Hours", -1, vel), 0);
  EXPECT_EQ(xmdf_open_group_count(), 3);

  ASSERT_EQ(xfinitializescalartimestep_f(depth, 0.5, 5, 0.0f, 99.0f, step), 0);
  EXPECT_EQ(step, 1);
  const float a[3] = {1, 2, 3}, b[2] = {4, 5};
  EXPECT_EQ(xfwritescalartimestepportion_f(depth, step, 3, 1, a), 0);
  EXPECT_EQ(xfwritescalartimestepportion_f(depth, step, 2, 4, b), 0);
  EXPECT_EQ(xfsetdatasettimestepminmax_f(depth, step, 1.0f, 5.0f), 0);
  ASSERT_EQ(xfinitializeactivitytimestep_f(depth, 4, active), 0);
  const std::uint8_t f1[2] = {1, 0}, f2[1] = {0};
  EXPECT_EQ(xfwriteactivitytimestepportion_f(depth, active, 2, 1, f1), 0);
  EXPECT_EQ(xfwriteactivitytimestepportion_f(depth, active, 1, 4, f2), 0);  // position 3 stays active

  std::int32_t vstep = 0;
  ASSERT_EQ(xfinitializevectortimestep_f(vel, 0.5, 2, 2, 0.0f, 99.0f, vstep), 0);
  const float v[4] = {1, -1, 2, -2};
  EXPECT_EQ(xfwritevectortimestepportion_f(vel, vstep, 2, 2, 1, 1, v), 0);

  // Failures: the wrong kind of portion, a portion past the end, an unknown step, a
  // different number of values, a dataset that exists already, a missing path.
  EXPECT_LT(xfwritevectortimestepportion_f(depth, step, 1, 2, 1, 1, v), 0);
  EXPECT_LT(xfwritescalartimestepportion_f(depth, step, 2, 5, b), 0);
  EXPECT_LT(xfwritescalartimestepportion_f(depth, 2, 1, 1, b), 0);
  EXPECT_LT(xfsetdatasettimestepminmax_f(depth, 0, 0.0f, 1.0f), 0);
  std::int32_t other = 0;
  EXPECT_LT(xfinitializescalartimestep_f(depth, 1.0, 6, 0.0f, 1.0f, other), 0);
  EXPECT_LT(xfinitializeactivitytimestep_f(depth, 3, other), 0);
  EXPECT_LT(xfcreatescalardataset_f(multi, "Temporal/Depth", "", "Hours", -1, other), 0);
  EXPECT_LT(xfopengroup_f(multi, "Maximums/Depth", other), 0);
  EXPECT_LT(xfinitializescalartimestep_f(multi, 1.0, 5, 0.0f, 1.0f, other), 0);  // not a dataset

  EXPECT_EQ(xfclosegroup_f(depth), 0);
  EXPECT_LT(xfclosegroup_f(depth), 0);
  ASSERT_EQ(xfopengroup_f(multi, "Temporal/Depth", depth), 0);
  ASSERT_EQ(xfinitializescalartimestep_f(depth, 1.0, 5, 0.0f, 99.0f, step), 0);
  EXPECT_EQ(step, 2);
  const float c[5] = {5, 5, 5, 5, 5};
  EXPECT_EQ(xfwritescalartimestepportion_f(depth, step, 5, 1, c), 0);
  ASSERT_EQ(xfinitializeactivitytimestep_f(depth, 4, active), 0);
  EXPECT_EQ(active, 2);
  // Closing the file closes the groups it still holds open.
  EXPECT_EQ(xfclosefile_f(file), 0);
  EXPECT_EQ(xmdf_open_group_count(), 0);

  if (!have_h5dump()) GTEST_SKIP() << "h5dump not installed";
  const std::string f = "sets.xmdf";
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Depth/Values"), "1,2,3,4,5,5,5,5,5,5");
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Depth/Times"), "0.5,1");
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Depth/Mins"), "1,0");
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Depth/Maxs"), "5,99");
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Depth/Active"), "1,0,1,0,1,1,1,1");
  EXPECT_EQ(dumped_data(f, "/Datasets/Temporal/Vector Velocity/Values"), "1,-1,2,-2");
  const std::string attrs = run("h5dump -A sets.xmdf");
  EXPECT_NE(attrs.find("\"DATASET SCALAR\""), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("\"DATASET VECTOR\""), std::string::npos);
  EXPECT_NE(attrs.find("\"MULTI DATASETS\""), std::string::npos);
  EXPECT_NE(attrs.find("\"Hours\""), std::string::npos);
}

}  // namespace
