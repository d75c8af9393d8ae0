// The console program for the fast engine's runs on CPU hardware, which the console program
// stops: the run is set up as on GPU hardware, then handed to the GPU library on its CPU
// hardware. The model tests compare the runs on stand-in devices with it. It links the
// engine's folder libraries itself, so that it can make that one change.

#include <xmmintrin.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "driver.h"
#include "stage_exports.h"

namespace {

void initialise_on_cpu(kivran::real* a, std::int32_t* ia, kivran::logical4* l, double* d, char* c, std::size_t n) {
  kivran::commands::control_settings().solver.hardware_gpu = false;
  MEDRAK_INITIALISE(a, ia, l, d, c, n);
}

}  // namespace

int main(int argc, char** argv) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  std::vector<std::string> args(argv + 1, argv + argc);
  kivran::app::StageCalls calls = kivran::app::library_stage_calls();
  calls.medrak_initialise = &initialise_on_cpu;
  const kivran::app::ProgramIo io = kivran::app::console_program_io();
  const int status = kivran::app::run_program(args, calls, io);
  std::cout << std::flush;
  std::exit(status);
}
