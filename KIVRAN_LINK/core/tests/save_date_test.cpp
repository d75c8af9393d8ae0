#include "core/save_date.h"

#include <gtest/gtest.h>

#include "console_capture.h"
#include "core/units.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class SaveDate : public CoreIoTest {
 protected:
  // An exported layer and its source, the source `newer` seconds newer.
  void files(int newer) {
    write_text(path("zone.mid"), "mid\n");
    write_text(path("zone.tab"), "tab\n");
    const auto t = fs::last_write_time(path("zone.mid"));
    fs::last_write_time(path("zone.tab"), t + std::chrono::seconds(newer));
    open_unit(mif_, "I ", path("zone.mid"), 1);
    open_unit(mid_, "I ", path("zone.mid"), 1);
    open_unit(gis_log_, "O ", path("gis.log"), 1);
    clear_output();
  }
  bool check(bool error) {
    return check_gis_save_date(path("zone.mid"), path("zone.tab"), mif_, mid_, error, gis_log_);
  }
  std::string save_line(const char* prefix) {
    return std::string(prefix) + " - Save date of \"" + path("zone.tab") + "\" file is later than that of \"" +
           path("zone.mid") + "\"";
  }
  int mif_ = 0, mid_ = 0, gis_log_ = 0;
};

TEST_F(SaveDate, SameSecondIsOk) {
  files(0);
  EXPECT_TRUE(check(true));
  EXPECT_EQ(out(), "Checking save date is later than that of " + path("zone.tab") + "...OK\n\n");
}

TEST_F(SaveDate, NewerSourceAsWarningKeepsTheUnitsOpen) {
  files(1);
  EXPECT_TRUE(check(false));
  EXPECT_NE(out().find("...NOT OK\n\n" + save_line("WARNING 0004") + "\n"), std::string::npos);
  EXPECT_NE(unit_file(mif_), nullptr);
  close_unit(gis_log_);
  EXPECT_EQ(read_lines(path("gis.log")), std::vector<std::string>{save_line("WARNING 0004")});
}

TEST_F(SaveDate, NewerSourceAsErrorAsksForAReExportAndRepeats) {
  files(5);
  answers("\n");
  const int mif = mif_;
  EXPECT_FALSE(check(true));
  EXPECT_EQ(mif_, 0);
  EXPECT_EQ(mid_, 0);
  EXPECT_EQ(unit_file(mif), nullptr);
  EXPECT_NE(out().find(save_line("ERROR 0004") + "\n\nRe-export mif file and press Enter, or close window."),
            std::string::npos);
  // After a new export the repeated check passes.
  fs::last_write_time(path("zone.mid"), fs::last_write_time(path("zone.tab")) + std::chrono::seconds(1));
  clear_output();
  EXPECT_TRUE(check(true));
  EXPECT_TRUE(out().ends_with("...OK\n\n"));
}

TEST_F(SaveDate, NewerSourceAsErrorWithoutAUserEnds) {
  files(5);
  EXPECT_EQ(exit_status([&] { check(true); }), 1);
  exit_state().exit_without_prompt = true;
  files(5);
  EXPECT_EQ(exit_status([&] { check(true); }), 1);
  EXPECT_NE(err().find(save_line("ERROR 0004")), std::string::npos);
}

TEST_F(SaveDate, NewerSourceInMessageBoxMode) {
  files(5);
  exit_state().message_box_mode = true;
  answers("retry\n");
  EXPECT_FALSE(check(true));
  EXPECT_NE(out().find("Re-export mif file, or use CHECK MI SAVE DATE == WARNING or OFF to suppress check."),
            std::string::npos);
  files(5);
  answers("cancel\n");
  EXPECT_EQ(exit_status([&] { check(true); }), 1);
}

TEST_F(SaveDate, MissingSource) {
  files(0);
  fs::remove(path("zone.tab"));
  EXPECT_TRUE(check(false));
  const std::string line = "WARNING 0004 - Could not access save date of \"" + path("zone.mid") +
                           "\" to check with \"" + path("zone.tab") + "\"";
  EXPECT_NE(out().find("...NOT OK\n\n" + line + "\n"), std::string::npos);
  clear_output();
  EXPECT_EQ(exit_status([&] { check(true); }), 1);
  EXPECT_NE(out().find("ERROR 0004 - Could not access save date of"), std::string::npos);
  EXPECT_NE(out().find("\nNOTE - If using KIVRAN.exe, use CHECK MI SAVE DATE == WARNING or OFF to suppress check\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
