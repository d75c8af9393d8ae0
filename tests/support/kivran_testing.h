#pragma once
// Helpers shared by the test programs: a scratch folder per test and file reading.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kivran::testing {

namespace fs = std::filesystem;

// A fresh folder for one test, under the test program's work folder.
inline fs::path scratch_dir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const char* work = std::getenv("KIVRAN_TEST_WORK");
  fs::path base = work ? fs::path(work) : fs::temp_directory_path() / "kivran_tests";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  fs::path dir = base / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Makes `folder` the working folder for as long as it lives, and the previous one again
// afterwards, whichever way the test leaves: relative names a test gives then always mean
// the same place, wherever the program was started and whatever another test left.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
  ~WorkingFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  fs::path previous_;
};

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> read_lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

inline fs::path data_dir() { return fs::path(KIVRAN_TEST_DATA); }

// True when an outside program is on PATH (ogrinfo, ncdump, h5dump, xmllint ...).
// What a shell command writes to its standard output (an outside reader such as ncdump).
inline std::string program_output(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::array<char, 512> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr) text += buffer.data();
  return text;
}

inline bool have_program(const std::string& name) {
  std::string cmd = "command -v " + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// The numbers of one data set of an HDF5 file (an XMDF map output) as h5dump prints them,
// in storage order; empty when h5dump finds no such data set.
inline std::vector<double> h5dump_values(const fs::path& file, const std::string& set) {
  const std::string out = program_output("h5dump -y -w 0 -d '" + set + "' '" + file.string() + "'");
  const auto at = out.find("DATA {");
  std::vector<double> v;
  if (at == std::string::npos) return v;
  std::string data = out.substr(at + 6, out.find('}', at + 6) - at - 6);
  for (char& c : data)
    if (c == ',') c = ' ';
  std::istringstream in(data);
  double x = 0;
  while (in >> x) v.push_back(x);
  return v;
}

}  // namespace kivran::testing
