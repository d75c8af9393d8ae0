#include "core/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "kivran_testing.h"

using namespace kivran::core;
namespace fs = std::filesystem;

namespace {

struct PathCase {
  const char* routine;
  std::function<std::string(const std::string&, const std::string&)> fn;
  const char* a;
  const char* b;
  const char* expected;
};

class PathTexts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTexts, Results) {
  const PathCase& c = GetParam();
  EXPECT_EQ(c.fn(c.a, c.b), c.expected) << c.routine << "('" << c.a << "', '" << c.b << "')";
}

auto one(std::string (*f)(std::string_view)) {
  return [f](const std::string& a, const std::string&) { return f(a); };
}
auto two(std::string (*f)(std::string_view, std::string_view)) {
  return [f](const std::string& a, const std::string& b) { return f(a, b); };
}

INSTANTIATE_TEST_SUITE_P(
    Join, PathTexts,
    ::testing::Values(
        PathCase{"path_join", two(path_join), "C:\\model\\runs", "..\\bc\\flows.csv", "C:/model/bc/flows.csv"},
        PathCase{"path_join", two(path_join), "C:\\model", "D:\\x.csv", "D:/x.csv"},
        PathCase{"path_join", two(path_join), "model", "\\\\server\\share\\a", "//server/share/a"},
        PathCase{"path_join", two(path_join), "a\\b", "..\\..\\..\\c", "../c"},
        PathCase{"path_join", two(path_join), "a/b/", "./c", "a/b/c"},
        PathCase{"path_join", two(path_join), "  ", "", "."},
        PathCase{"path_join", two(path_join), "..\\..\\m", "..\\x", "../../x"},
        PathCase{"path_join", two(path_join), "a", "b\\.\\..\\c", "a/c"},
        PathCase{"path_join", two(path_join), "ab\\\\c", "d//e", "ab/c/d/e"},
        PathCase{"path_join", two(path_join), "a\\b", "c\\\\d", "c//d"},
        PathCase{"path_join", two(path_join), "/home/m", "x.csv", "/home/m/x.csv"},
        PathCase{"path_join", two(path_join), "model", "/data/x.csv", "/data/x.csv"},
        PathCase{"path_join", two(path_join), "", "m\\x", "m/x"},
        PathCase{"normalise_path", one(normalise_path), "  a/./b/../c", "", "a/c"},
        PathCase{"path_subfolder", two(path_subfolder), "results\\", "plot", "results/plot/"},
        PathCase{"path_subfolder", two(path_subfolder), "", "plot", "plot/"},
        PathCase{"path_subfolder", two(path_subfolder), "a\\b", "plot\\gis\\", "a/b/plot/gis/"},
        PathCase{"path_subfolder", two(path_subfolder), "C:\\m\\xf\\", "..", "C:/m/"},
        PathCase{"collapse_double_separators", one(collapse_double_separators), "\\\\srv\\a//b", "",
                 "\\\\srv\\a/b"},
        PathCase{"collapse_double_separators", one(collapse_double_separators), "a\\\\b\\\\c", "", "a\\b\\c"}));

INSTANTIATE_TEST_SUITE_P(
    Parts, PathTexts,
    ::testing::Values(
        PathCase{"path_folder", one(path_folder), "gis\\x.shp", "", "gis\\"},
        PathCase{"path_folder", one(path_folder), "x.shp", "", ""},
        PathCase{"file_name_part", one(file_name_part), "a/b\\x.shp  ", "", "x.shp"},
        PathCase{"file_name_part", one(file_name_part), "x.shp", "", "x.shp"},
        PathCase{"file_stem", one(file_stem), "a.b\\c", "", "c"},
        PathCase{"file_stem", one(file_stem), "a\\x.y.shp", "", "x.y"},
        PathCase{"file_stem", one(file_stem), "a\\.hidden", "", ".hidden"},
        PathCase{"file_stem", one(file_stem), ".hidden", "", ""},
        PathCase{"file_extension", one(file_extension), "a.b\\c", "", ""},
        PathCase{"file_extension", one(file_extension), "x.TXT", "", ".TXT"},
        PathCase{"file_extension_lower", one(file_extension_lower), "x.TXT", "", ".txt"},
        PathCase{"path_without_extension", one(path_without_extension), "gis\\a.b.shp", "", "gis\\a.b"},
        PathCase{"path_without_extension", one(path_without_extension), "g.d\\a", "", "g.d\\a"},
        PathCase{"path_without_extension_suffix", one(path_without_extension_suffix), "gis\\2d_bc_M01_L.shp", "",
                 "gis\\2d_bc_M01"},
        PathCase{"path_without_extension_suffix", one(path_without_extension_suffix), "my_gis\\file.shp", "",
                 "my_gis\\file"},
        PathCase{"file_stem_suffix", one(file_stem_suffix), "gis\\2d_bc_L.shp", "", "_l"},
        PathCase{"file_stem_suffix", one(file_stem_suffix), "gis\\bc.shp", "", ""},
        PathCase{"file_stem_without_suffix", one(file_stem_without_suffix), "gis\\2d_bc_L.shp", "", "2d_bc"},
        PathCase{"file_stem_without_suffix", one(file_stem_without_suffix), "gis\\_L.shp", "", ""},
        PathCase{"path_native_separators", one(path_native_separators), "  a\\b  ", "", "a/b"},
        PathCase{"backslash_separators", one(backslash_separators), "a/b/c  ", "", "a\\b\\c"},
        PathCase{"path_ensure_separator", one(path_ensure_separator), " a/b", "", "a/b/"},
        PathCase{"path_ensure_separator", one(path_ensure_separator), "a\\", "", "a/"},
        PathCase{"path_ensure_separator", one(path_ensure_separator), "   ", "", ""},
        PathCase{"strip_trailing_separator", one(strip_trailing_separator), "a\\b\\", "", "a\\b"},
        PathCase{"strip_trailing_separator", one(strip_trailing_separator), "a\\b", "", "a\\b"},
        PathCase{"strip_trailing_separator", one(strip_trailing_separator), "ab", "", ""}));

INSTANTIATE_TEST_SUITE_P(
    Relative, PathTexts,
    ::testing::Values(
        PathCase{"relative_path_to", two(relative_path_to), "C:\\m\\ws\\x.qgs", "C:\\m\\gis\\a.shp", "../gis/a.shp"},
        PathCase{"relative_path_to", two(relative_path_to), "C:\\m\\x.qgs", "D:\\gis\\a.shp", "D:\\gis\\a.shp"},
        PathCase{"relative_path_to", two(relative_path_to), "C:\\m\\a\\b\\x.qgs", "c:\\M\\a.shp", "../../a.shp"},
        PathCase{"relative_path_to", two(relative_path_to), "C:\\m\\x.qgs", "C:\\m\\gis\\a.shp", "gis/a.shp"},
        PathCase{"relative_path", two(relative_path), "C:\\M", "c:\\m\\a\\b.csv", "a\\b.csv"},
        PathCase{"relative_path", two(relative_path), "C:\\m", "C:\\mx\\a", "Unknown"},
        PathCase{"relative_path", two(relative_path), "C:\\m\\", "C:\\m", ""},
        PathCase{"common_folder", two(common_folder), "C:\\m\\a\\x", "c:\\M\\b\\y", "C:/m/"},
        PathCase{"common_folder", two(common_folder), "C:\\m\\x", "D:\\m\\y", ""},
        PathCase{"common_folder", two(common_folder), "C:\\m\\x", "C:\\M\\y", "C:/m/"}));

TEST(PathCopies, CopySubpathAndDrives) {
  std::string p = "C:\\data\\x";
  EXPECT_FALSE(copy_subpath(p));
  EXPECT_EQ(p, "C Drive\\data\\x");
  p = "\\\\srv\\data\\x";
  EXPECT_FALSE(copy_subpath(p));
  EXPECT_EQ(p, "URL/srv\\data\\x");
  p = "gis\\x.shp";
  EXPECT_TRUE(copy_subpath(p));
  EXPECT_EQ(p, "gis\\x.shp");

  std::string d = "C:\\m\\x";
  replace_drive_letter(d, "E");
  EXPECT_EQ(d, "E:\\m\\x");
  replace_drive_letter(d, " ");
  EXPECT_EQ(d, "E:\\m\\x");
  std::string rel = "m\\x";
  replace_drive_letter(rel, "E");
  EXPECT_EQ(rel, "m\\x");
}

TEST(HostPaths, SeparatorsAndDriveLetters) {
  reset_path_settings();
  EXPECT_EQ(to_host_path("model\\gis\\a.shp"), "model/gis/a.shp");
  EXPECT_EQ(to_host_path("C:\\data\\x.csv"), "/data/x.csv");
  path_settings().drive_map['D'] = "/mnt/d";
  EXPECT_EQ(to_host_path("d:\\x\\y.csv"), "/mnt/d/x/y.csv");
  EXPECT_EQ(to_host_path("D:x.csv"), "/mnt/d/x.csv");
  reset_path_settings();
  EXPECT_TRUE(is_absolute_model_path("/home/x"));
  EXPECT_TRUE(is_absolute_model_path("C:x"));
  EXPECT_FALSE(is_absolute_model_path("gis\\x"));
}

TEST(HostPaths, InputsFoundIgnoringCaseFolderByFolder) {
  const fs::path dir = kivran::testing::scratch_dir();
  kivran::testing::write_text(dir / "Model" / "GIS" / "2d_Code_R.shp", "x");
  const std::string base = dir.string();

  const auto exact = find_input_path(base + "/Model/GIS/2d_Code_R.shp");
  ASSERT_TRUE(exact);
  EXPECT_EQ(*exact, base + "/Model/GIS/2d_Code_R.shp");

  const auto found = find_input_path(base + "\\model\\gis\\2D_CODE_r.SHP");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, base + "/Model/GIS/2d_Code_R.shp");

  EXPECT_FALSE(find_input_path(base + "/model/gis/missing.shp"));
  EXPECT_FALSE(find_input_path(base + "/nomodel/gis/2d_code_r.shp"));

  // Outputs go into the existing folders; new names keep the model's case.
  EXPECT_EQ(output_host_path(base + "\\MODEL\\gis\\Results\\Out.csv"), base + "/Model/GIS/Results/Out.csv");
}

TEST(PathFolders, MakeFolderTree) {
  const fs::path dir = kivran::testing::scratch_dir();
  const std::string base = dir.string();
  bool exists = true;
  std::int32_t status = 9;
  std::string message = "x";

  make_folder_tree(base + "\\results\\run1\\", false, exists, status, message);
  EXPECT_FALSE(exists);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(message, "");
  EXPECT_FALSE(fs::exists(dir / "results"));

  make_folder_tree(base + "\\results\\run1\\grids", true, exists, status, message);
  EXPECT_TRUE(exists);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(fs::is_directory(dir / "results" / "run1" / "grids"));

  // An existing folder in another case is used, not doubled.
  make_folder_tree(base + "\\RESULTS\\run2", true, exists, status, message);
  EXPECT_TRUE(fs::is_directory(dir / "results" / "run2"));
  EXPECT_FALSE(fs::exists(dir / "RESULTS"));

  kivran::testing::write_text(dir / "blocker", "a file, not a folder");
  make_folder_tree(base + "\\blocker\\sub\\", true, exists, status, message);
  EXPECT_FALSE(exists);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(message, "Could not create directory: " + base + "\\blocker\\");
}

TEST(PathFolders, FullPathGoesUp) {
  const fs::path dir = kivran::testing::scratch_dir();
  fs::create_directories(dir / "a" / "b");
  const std::string base = fs::canonical(dir).string();
  EXPECT_EQ(full_path(base + "\\a\\b", 1), base + "/a/");
  EXPECT_EQ(full_path(base + "/a/b/", 0), base + "/a/b/");
}

}  // namespace
