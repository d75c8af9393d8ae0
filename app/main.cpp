// The console program: sets the floating-point mode of the engine's thread, then drives the
// engine library through its stage exports.

#include <xmmintrin.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "driver.h"
#include "stage_exports.h"

int main(int argc, char** argv) {
  // Denormal results flushed to zero, denormal operands read as zero, on the engine's thread.
  _mm_setcsr(_mm_getcsr() | 0x8040);

  std::vector<std::string> args(argv + 1, argv + argc);
  const kivran::app::StageCalls calls = kivran::app::library_stage_calls();
  const kivran::app::ProgramIo io = kivran::app::console_program_io();
  const int status = kivran::app::run_program(args, calls, io);
  std::cout << std::flush;
  std::exit(status);
}
