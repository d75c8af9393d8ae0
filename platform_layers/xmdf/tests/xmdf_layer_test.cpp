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
