// The console program: sets the floating-point mode of the engine's thread, then drives the
// engine library through its stage exports.

#include <malloc.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "core/large_pages.h"
#include "driver.h"
#include "stage_exports.h"

int main(int argc, char** argv) {
  // Denormal results flushed to zero, denormal operands read as zero, on the engine's thread.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  // Every heap block of 256 KB or more is a mapping of its own, handed back to the system when
  // it is freed. Left to itself the heap raises that threshold to the size of the first large
  // block freed, and the set-up's freed work arrays then stay resident under the solver's
  // fields and the map output's work to the end of the run.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kivran::core::kMappedBytes));

  std::vector<std::string> args(argv + 1, argv + argc);
  const kivran::app::StageCalls calls = kivran::app::library_stage_calls();
  const kivran::app::ProgramIo io = kivran::app::console_program_io();
  const int status = kivran::app::run_program(args, calls, io);
  std::cout << std::flush;
  std::exit(status);
}
