#pragma once
// A model folder of tests/models copied to a scratch folder and run through the console
// program of the test's precision, as a user runs it; the console text, the exit status and
// the files it wrote are then read back by the test.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kivran_testing.h"

extern char** environ;

namespace kivran::testing {

#if KIVRAN_DOUBLE
inline constexpr const char* kModelPrecision = "DP";
#else
inline constexpr const char* kModelPrecision = "SP";
#endif

struct ModelRun {
  fs::path dir;         // the model's copy
  int status = -1;      // the program's exit status
  std::string console;  // standard output and standard error, in order

  fs::path file(const std::string& rel) const { return dir / rel; }
  std::string text(const std::string& rel) const { return read_text(dir / rel); }
  std::vector<std::string> lines(const std::string& rel) const { return read_lines(dir / rel); }
  bool has(const std::string& rel) const { return fs::exists(dir / rel); }
  std::vector<std::string> console_lines() const {
    std::vector<std::string> out;
    for (std::size_t from = 0; from < console.size();) {
      const std::size_t to = std::min(console.find('\n', from), console.size());
      out.push_back(console.substr(from, to - from));
      from = to + 1;
    }
    return out;
  }
};

// Runs `program <switches> <control file>` in a model folder that is already in place. The
// control file is given relative to the model folder, so paths in the run's texts are short
// and the same on every machine.
// `environment` replaces the variables the run is given (assignments, or an `env` command).
// `program` is the console program unless a test runs another host of the engine.
inline ModelRun run_model_in(const fs::path& dir, const std::string& control_file,
                             const std::string& switches = "-b -nmb -t", const std::string& environment = "",
                             const std::string& program = KIVRAN_PROGRAM) {
  ModelRun r;
  r.dir = dir;
  // The run's record in the user's simulations log goes to the scratch folder, not the home.
  const std::string env =
      environment.empty() ? "XDG_DATA_HOME='" + (r.dir.parent_path() / "user_data").string() + "'" : environment;
  const std::string cmd = "cd '" + r.dir.string() + "' && " + env + " '" + program + "' " + switches + " '" +
                          control_file + "' 2>&1 </dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) r.console.append(buf, n);
  const int w = pclose(p);
  r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
  return r;
}

// A run started in the background, for a test that acts on it while it runs (a signal, a
// file taken away, other runs at the same moment). Its console goes to `console_file`.
struct BackgroundRun {
  ModelRun run;  // the folder; the console and the status once finished
  pid_t pid = -1;
  fs::path console_file;

  bool running() const { return pid > 0 && ::kill(pid, 0) == 0 && !ended_; }
  std::string console_so_far() const { return read_text(console_file); }
  // Waits until the console holds `text`; false when the run ended first or `seconds` passed.
  bool wait_for_console(const std::string& text, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (console_so_far().find(text) != std::string::npos) return true;
      if (reap(false)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void send(int signal) const {
    if (pid > 0 && !ended_) ::kill(pid, signal);
  }
  // Waits for the end at most `seconds` (the seconds waited in `waited`); a run still going
  // then is killed and its status is -1.
  ModelRun& finish(double seconds, double* waited = nullptr) {
    const auto from = std::chrono::steady_clock::now();
    const auto until = from + std::chrono::duration<double>(seconds);
    while (!reap(false) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!ended_) {
      ::kill(pid, SIGKILL);
      reap(true);
      run.status = -1;
    }
    if (waited != nullptr) *waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    run.console = console_so_far();
    return run;
  }

 private:
  bool ended_ = false;
  bool reap(bool block) {
    if (ended_) return true;
    int w = 0;
    if (::waitpid(pid, &w, block ? 0 : WNOHANG) != pid) return false;
    ended_ = true;
    run.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return true;
  }
};

// Starts `program <switches> <control file>` in a model folder that is in place, as
// run_model_in runs it, without waiting for it. `console` names the console's file in the
// folder; with a `gate`, the program starts once that file exists (runs let go together).
inline BackgroundRun start_model_in(const fs::path& dir, const std::string& control_file,
                                    const std::string& switches, const std::string& environment = "",
                                    const std::string& console = "console.txt", const fs::path& gate = {}) {
  BackgroundRun b;
  b.run.dir = dir;
  b.console_file = dir / console;
  const std::string env =
      environment.empty() ? "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() + "'" : environment;
  // The shell gives way to the program, so the process signalled is the program itself.
  const std::string wait =
      gate.empty() ? std::string() : "while [ ! -e '" + gate.string() + "' ]; do sleep 0.005; done; ";
  const std::string cmd = wait + "cd '" + dir.string() + "' && exec env " + env + " '" + std::string(KIVRAN_PROGRAM) + "' " +
                          switches + " '" + control_file + "' >'" + b.console_file.string() + "' 2>&1 </dev/null";
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  if (::posix_spawn(&b.pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) b.pid = -1;
  return b;
}

// The variables that load "another run" (tests/support/other_run.cpp) into the program: it
// makes the folders under `under` first, deletes `deletes` before its next opening to write,
// and notes what it did in `log`. A sanitized program is told that a library loaded ahead of
// its runtime is meant.
inline std::string other_run_environment(const fs::path& log, const fs::path& under, const fs::path& deletes = {}) {
  return " ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" KIVRAN_OTHER_RUN_LOG='" +
         log.string() + "' KIVRAN_OTHER_RUN_UNDER='" + under.string() + "' KIVRAN_OTHER_RUN_DELETES='" +
         deletes.string() + "' LD_PRELOAD='" + KIVRAN_OTHER_RUN + "'";
}

// Copies tests/models/<model> into a fresh scratch folder (the model's own files only) and
// runs it there.
inline ModelRun run_model(const std::string& model, const std::string& control_file,
                          const std::string& switches = "-b -nmb -t", const std::string& environment = "",
                          const std::string& program = KIVRAN_PROGRAM) {
  const fs::path dir = scratch_dir() / model;
  fs::copy(data_dir() / model, dir, fs::copy_options::recursive);
  return run_model_in(dir, control_file, switches, environment, program);
}

// The line of `lines` that starts with `prefix`, or "" when none does.
inline std::string line_starting(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) return l;
  return {};
}

// A run that ended as a clean run does: exit status 0, its finish line, and no ERROR on the
// console.
inline ::testing::AssertionResult finished_clean(const ModelRun& r) {
  if (r.status != 0) return ::testing::AssertionFailure() << "exit status " << r.status << "\n" << r.console;
  if (line_starting(r.console_lines(), "Run Finished ..... Steps completed: ").empty())
    return ::testing::AssertionFailure() << "no finish line\n" << r.console;
  if (r.console.find("ERROR") != std::string::npos) return ::testing::AssertionFailure() << r.console;
  return ::testing::AssertionSuccess();
}

inline bool contains_line(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines)
    if (l == line) return true;
  return false;
}

// The columns of a CSV file by their trimmed header labels, each a list of numbers (blank
// and text cells read as 0).
inline std::map<std::string, std::vector<double>> csv_columns(const std::vector<std::string>& lines) {
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) {
      cell.erase(std::remove(cell.begin(), cell.end(), '"'), cell.end());
      const std::size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      out.push_back(a == std::string::npos ? std::string() : cell.substr(a, b - a + 1));
    }
    return out;
  };
  std::map<std::string, std::vector<double>> columns;
  if (lines.empty()) return columns;
  const std::vector<std::string> head = cells(lines[0]);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::vector<std::string> row = cells(lines[k]);
    for (std::size_t c = 0; c < head.size(); ++c) {
      double v = 0;
      if (c < row.size() && !row[c].empty()) v = std::strtod(row[c].c_str(), nullptr);
      columns[head[c]].push_back(v);
    }
  }
  return columns;
}

inline double sum_of(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

// A file's text with the run's own model folder written as <model> and the build's
// precision as <p> ("-iDP-" as "-i<p>-"), so both precisions compare with one golden file.
inline std::string with_placeholders(const ModelRun& r, std::string text) {
  for (const auto& [from, to] : {std::pair<std::string, std::string>{r.dir.string(), "<model>"},
                                        {std::string("-i") + kModelPrecision + "-", "-i<p>-"}})
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

}  // namespace kivran::testing
