#include "core/copy_mode.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "core/units.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class CopyMode : public CoreIoTest {
 protected:
  void SetUp() override {
    CoreIoTest::SetUp();
    fs::create_directories(dir_ / "model" / "m" / "gis");
    fs::create_directories(dir_ / "copy");
    path_settings().drive_map['D'] = path("model");
    ExitState& x = exit_state();
    x.copy_mode = true;
    x.copy_root = path("copy") + "/";
  }
  std::string copy(const std::string& rest) const { return path("copy/" + rest); }
};

TEST_F(CopyMode, OutputsAreRedirectedIntoTheCopyWithALowerCaseExtension) {
  int unit = 0;
  open_unit(unit, "O ", "D:\\m\\results\\run.CSV", 1);
  ASSERT_NE(unit_file(unit), nullptr);
  unit_file(unit)->write_line("x");
  close_unit(unit);
  EXPECT_TRUE(fs::is_regular_file(copy("D Drive/m/results/run.csv")));
  EXPECT_FALSE(fs::exists(path("model/m/results")));
}

TEST_F(CopyMode, InputsAreCopiedBesideTheirMirrorFolder) {
  write_text(path("model/m/gis/zone.mif"), "mif\n");
  write_text(path("model/m/gis/zone.mid"), "mid\n");
  int unit = 0;
  open_unit(unit, "I ", "D:\\m\\gis\\zone.mif", 1);
  EXPECT_EQ(read_text(copy("D Drive/m/gis/zone.mif")), "mif\n");
  EXPECT_FALSE(fs::exists(copy("D Drive/m/gis/zone.mid")));

  exit_state().copy_all = true;
  open_unit(unit, "I ", "D:\\m\\gis\\zone.mif", 1);
  EXPECT_EQ(read_text(copy("D Drive/m/gis/zone.mid")), "mid\n");
}

TEST_F(CopyMode, ListOnlyWritesTheStemPatternInStoredCase) {
  write_text(path("model/m/gis/Zone.shp"), "shp\n");
  ExitState& x = exit_state();
  x.copy_all = true;
  x.copy_list_only = true;
  x.copy_mode = false;  // the list itself lies outside the copy
  open_unit(x.copy_list_unit, "O ", path("list.txt"), 1);
  x.copy_mode = true;
  int unit = 0;
  open_unit(unit, "I ", "D:\\m\\gis\\zone.shp", 1);
  close_unit(x.copy_list_unit);
  EXPECT_EQ(read_lines(path("list.txt")), std::vector<std::string>{"D:/m/gis/Zone.*"});
  EXPECT_FALSE(fs::exists(copy("D Drive/m/gis/Zone.shp")));
}

// The copy never climbs out of its folder, and never writes onto its source.
TEST_F(CopyMode, DestinationsStayInsideTheCopyFolder) {
  const std::string root = path("copy") + "/";
  for (const char* p : {"..\\..\\..\\etc\\x.csv", "\\..\\x.csv", "a\\..\\..\\b\\x.csv", "/abs/x.csv"}) {
    const std::string folder = copy_destination_folder(p);
    EXPECT_TRUE(backslash_separators(folder).starts_with(backslash_separators(root))) << p << " -> " << folder;
    EXPECT_EQ(folder.find(".."), std::string::npos) << p;
  }

  // A copy folder that maps a source onto itself is refused.
  write_text(path("model/m/a.csv"), "source\n");
  exit_state().copy_root = "/";
  int unit = 0;
  EXPECT_EQ(exit_status([&] { open_unit(unit, "I ", path("model/m/a.csv"), 1); }), 1);
  EXPECT_NE(out().find("ERROR 0006 - Could not copy the file below"), std::string::npos);
  EXPECT_EQ(read_text(path("model/m/a.csv")), "source\n");
}

TEST_F(CopyMode, FolderThatCannotBeMadeEndsTheRun) {
  write_text(path("copy/D Drive"), "a file in the way\n");
  std::string target = "D:\\m\\out\\x.csv";
  EXPECT_EQ(exit_status([&] { make_copy_folder(target); }), 1);
  EXPECT_NE(out().find("ERROR 0005 - Could not make the folder below while making a copy of the input files."),
            std::string::npos);
}

TEST_F(CopyMode, LongDestinationWarnsAndGoesOn) {
  exit_state().base_folder = std::string(250, 'b');
  std::string target = "D:\\m\\out\\x.csv";
  make_copy_folder(target);
  EXPECT_NE(out().find("\nWARNING 0624 - Destination folder length is >248 characters, folder creation may fail.\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(copy("D Drive/m/out")));
  EXPECT_EQ(backslash_separators(target), backslash_separators(copy("D Drive/m/out/x.csv")));
}

TEST_F(CopyMode, FileIoLogsAndDriveLetter) {
  ExitState& x = exit_state();
  x.copy_mode = false;
  open_unit(x.input_log_unit, "O ", path("in.log"), 1);
  open_unit(x.output_log_unit, "O ", path("out.log"), 1);
  log_file_io("a.nc  ", "IO");
  x.file_io_logging = true;
  log_file_io("b.nc  ", "IO");
  log_file_io("c.nc", "O ");
  close_unit(x.input_log_unit);
  close_unit(x.output_log_unit);
  EXPECT_EQ(read_lines(path("in.log")), std::vector<std::string>{"b.nc"});
  EXPECT_EQ(read_lines(path("out.log")), (std::vector<std::string>{"b.nc", "c.nc"}));

  std::string p = "C:\\m\\x.qgs";
  apply_drive_letter(p);
  EXPECT_EQ(p, "C:\\m\\x.qgs");
  x.output_drive_letter = 'E';
  apply_drive_letter(p);
  EXPECT_EQ(p, "E:\\m\\x.qgs");
}

}  // namespace
}  // namespace kivran::testing
