// A host that runs several models in turn in one process, as a modelling shell does: each
// control file on its command line is run through the console program's driver with the
// switches before it, the engine's state carried from one run to the next as the host
// leaves it. It prints each run's status and ends with the first failing one's.

#include <xmmintrin.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver.h"
#include "stage_exports.h"
#include "stages/setup_s1.h"

int main(int argc, char** argv) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  std::vector<std::string> switches, models;
  for (int k = 1; k < argc; ++k) {
    const std::string word = argv[k];
    (word.size() > 4 && word.compare(word.size() - 4, 4, ".kcf") == 0 ? models : switches).push_back(word);
  }
  const kivran::app::StageCalls calls = kivran::app::library_stage_calls();
  const kivran::app::ProgramIo io = kivran::app::console_program_io();
  int first_failure = 0;
  for (const std::string& model : models) {
    std::vector<std::string> args = switches;
    args.push_back(model);
    std::vector<std::string> words{argv[0]};
    words.insert(words.end(), args.begin(), args.end());
    kivran::stages::set_command_line(words);
    const int status = kivran::app::run_program(args, calls, io);
    std::cout << "Host: " << model << " ended with status " << status << std::endl;
    if (status != 0 && first_failure == 0) first_failure = status;
  }
  std::cout << std::flush;
  std::exit(first_failure);
}
