#pragma once
// Shared set-up of the fuzz targets: console text to a string stream that is emptied after
// every input, fresh core services per input, the throwing terminator (a numbered fatal
// error is a correct answer for a bad file), and a scratch folder of the process's own
// where the input is written as the files the reader opens.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/status_log.h"
#include "core/terminator.h"
#include "core/units.h"

namespace kivran::fuzz {

namespace fs = std::filesystem;

// Several files in one input: the parts are cut at this marker (also in each target's
// dictionary, so that the fuzzer keeps and moves it).
inline constexpr std::string_view kPartMarker = "@@KVFZ@@";

inline std::vector<std::string> split_parts(std::string_view input, std::size_t max_parts) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < max_parts) {
    const std::size_t at = input.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.emplace_back(input.substr(0, at));
    input.remove_prefix(at + kPartMarker.size());
  }
  parts.emplace_back(input);
  parts.resize(max_parts);
  return parts;
}

class Harness {
 public:
  // The scratch folder is /tmp/kivran_fuzz/<target>_<pid>, made empty; the process works in it.
  explicit Harness(const std::string& target) {
    dir_ = fs::temp_directory_path() / "kivran_fuzz" / (target + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
    core::set_terminator(&core::throwing_terminator);
  }

  const fs::path& dir() const { return dir_; }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static void write(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // A MapInfo layer in one input: the .mif and its .mid, cut at the part marker, written as
  // <stem>.mif and <stem>.mid; returns the .mif's path.
  std::string write_layer(const std::string& stem, const std::uint8_t* data, std::size_t size) const {
    const auto parts = split_parts(std::string_view(reinterpret_cast<const char*>(data), size), 2);
    const std::string mif = path(stem + ".mif");
    write(mif, parts[0]);
    write(path(stem + ".mid"), parts[1]);
    return mif;
  }

  // Runs one input: fresh core services before, every unit closed after. Only the
  // terminator's exception is an answer; anything else escapes and is a finding.
  template <class F>
  void run(F&& f) {
    auto& s = core::console_streams();
    out_.str("");
    err_.str("");
    in_.str("");
    in_.clear();
    s.out = &out_;
    s.err = &err_;
    s.in = &in_;
    s.interactive = false;
    core::message_record().reset();
    core::message_counts().reset();
    core::message_channels().reset();
    core::exit_state().reset();
    core::unit_table().reset();
    core::init_exit_state(900);
    core::exit_state().prompt_at_exit = false;
    core::reset_path_settings();
    core::status_log().reset();
    try {
      f();
    } catch (const core::ProcessExit&) {
    }
    core::unit_table().reset();
  }

 private:
  fs::path dir_;
  std::ostringstream out_;
  std::ostringstream err_;
  std::istringstream in_;
};

}  // namespace kivran::fuzz
