// Files that many runs write at once: the simulations logs they append to and the caches the
// first of them writes for the others.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/shared_files.h"
#include "core/tests/console_capture.h"
#include "core/units.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;

class SharedFiles : public CoreIoTest {};

// Another run makes the folder between this run's look and its own attempt, which then
// makes nothing: the log can still be written.
bool made_by_another_run(const std::string& folder) {
  fs::create_directories(folder);
  return false;
}
bool made_by_nobody(const std::string&) { return false; }

TEST_F(SharedFiles, AFolderAnotherRunMadeMeanwhileServesAsWell) {
  core::set_shared_folder_maker(&made_by_another_run);
  const std::string log = path("fresh/account/_ All KIVRAN Simulations.log");
  EXPECT_TRUE(core::shared_file_appendable(log));
  EXPECT_TRUE(core::append_shared_line(log, "first"));
  EXPECT_EQ(read_lines(log), std::vector<std::string>{"first"});
  // A folder nobody could make is still refused.
  core::set_shared_folder_maker(&made_by_nobody);
  EXPECT_FALSE(core::shared_file_appendable(path("never/made/_ All KIVRAN Simulations.log")));
  core::set_shared_folder_maker(nullptr);
}

// Twelve runs append 200 lines each at the same time, each line longer than a page of the
// file's buffer: every line arrives whole, none lost, none split by another's.
TEST_F(SharedFiles, LinesAppendedByManyRunsAtOnceArriveWhole) {
  const std::string log = path("_ KIVRAN Simulations.log");
  constexpr int kRuns = 12, kLines = 200;
  std::vector<pid_t> runs;
  for (int r = 0; r < kRuns; ++r) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kLines; ++k)
        ok = core::append_shared_line(log, "run " + std::to_string(r) + " line " + std::to_string(k) + " " +
                                               std::string(5000, static_cast<char>('a' + r))) && ok;
      ::_exit(ok ? 0 : 1);
    }
    runs.push_back(pid);
  }
  for (const pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::map<int, int> per_run;
  const std::vector<std::string> lines = read_lines(log);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kRuns * kLines));
  for (const std::string& line : lines) {
    int r = -1, k = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "run %d line %d", &r, &k), 2) << line.substr(0, 40);
    const std::string tail = line.substr(line.find(' ', line.find("line ") + 5) + 1);
    ASSERT_EQ(tail, std::string(5000, static_cast<char>('a' + r))) << "run " << r << " line " << k;
    ++per_run[r];
  }
  for (int r = 0; r < kRuns; ++r) EXPECT_EQ(per_run[r], kLines) << "run " << r;
}

// A cache is written under the run's own name and appears whole under its own at once; one
// the run could not finish is removed, also when the process ends before it is finished.
TEST_F(SharedFiles, ACacheAppearsOnlyWhenWholeAndAnUnfinishedOneIsRemoved) {
  const std::string cache = path("xf/dem.asc.xf8");
  fs::create_directories(path("xf"));
  const std::string part = core::part_file_name(cache);
  EXPECT_EQ(fs::path(part).parent_path(), fs::path(cache).parent_path());
  std::ofstream(cache) << "the cache of an earlier run";
  core::begin_part_file(part);
  std::ofstream(part) << "half";
  // Until it is published, readers see the earlier cache.
  EXPECT_EQ(read_text(cache), "the cache of an earlier run");
  std::ofstream(part, std::ios::app) << " and the rest";
  EXPECT_TRUE(core::publish_part_file(part));
  EXPECT_EQ(read_text(cache), "half and the rest");
  EXPECT_FALSE(fs::exists(part));

  // A name not made for a part file is refused, and removed.
  std::ofstream(path("stray.part")) << "x";
  EXPECT_FALSE(core::publish_part_file(path("stray.part")));
  EXPECT_FALSE(fs::exists(path("stray.part")));

  // The fatal path (or an interrupt) ends the process with the part unfinished.
  core::begin_part_file(part);
  std::ofstream(part) << "half";
  EXPECT_EQ(exit_status([] { core::stop_process(1); }), 1);
  EXPECT_FALSE(fs::exists(part));
  EXPECT_EQ(read_text(cache), "half and the rest");
}

}  // namespace
}  // namespace kivran::testing
