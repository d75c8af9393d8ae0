#include "core/run_options.h"

#include <fstream>

#include "kivran/module_reset.h"

namespace kivran::core {
namespace {
RunOptions g_run_options;
}  // namespace

RunOptions& run_options() { return g_run_options; }
void reset_run_options() { g_run_options = RunOptions{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_run_options);

std::vector<std::string> process_command_line() {
  std::vector<std::string> words;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  return words;
}

}  // namespace kivran::core
