#pragma once
// The stage exports of the engine library of this precision, as a program that drives the
// engine declares them, the call table the driver takes and the console it writes to.

#include <cstddef>
#include <cstdint>
#include <iostream>

#include "console_layer.h"
#include "driver.h"
#include "stage_calls.h"

extern "C" {
// The stages this engine library exports.
#define KIVRAN_STAGE(name, sig) void name sig;
KIVRAN_STAGE(KIVRAN_S1, (const char*, const char*, char*, kivran::real*, kivran::real*, kivran::real*, std::int64_t*,
                         std::int64_t*, std::int64_t*, std::int64_t*, std::int64_t*, std::size_t, std::size_t,
                         std::size_t))
KIVRAN_STAGE(SOLVER_INITIALISE, (kivran::real*, std::int32_t*, kivran::logical4*, double*, char*, std::size_t))
#undef KIVRAN_STAGE
// Stages the library may not export yet resolve to null rather than failing to load.
#define KIVRAN_STAGE(name, sig) void name sig __attribute__((weak));
KIVRAN_STAGE(KIVRAN_S3, (kivran::real*, std::int32_t*, kivran::logical4*, double*, char*, kivran::logical4*, char*,
                         void*, void*, void*, std::int32_t*, void*, void*, std::int32_t*, char*, char*, void*, void*,
                         void*, void*, void*, std::int32_t*, std::int32_t*, std::int32_t*, std::size_t, std::size_t,
                         std::size_t, std::size_t))
KIVRAN_STAGE(KIVRAN_S4A, (kivran::real*, kivran::real*, std::int32_t*, kivran::real*, std::int32_t*, kivran::logical4*,
                          double*, char*, std::size_t))
KIVRAN_STAGE(KIVRAN_S4B, (void*, std::int32_t*, void*, void*, std::int32_t*, kivran::real*, std::int32_t*,
                          kivran::logical4*, double*, char*, kivran::logical4*, std::size_t))
KIVRAN_STAGE(KIVRAN_S4C, (kivran::real*, std::int32_t*, kivran::real*, std::int32_t*, kivran::logical4*, double*,
                          char*, kivran::logical4*, std::size_t))
KIVRAN_STAGE(SOLVER_S4B, (kivran::real*, void*, std::int32_t*, void*, void*, std::int32_t*, kivran::real*,
                          std::int32_t*, kivran::logical4*, double*, char*, kivran::logical4*, kivran::logical4*,
                          std::size_t))
KIVRAN_STAGE(SOLVER_S4C, (kivran::real*, kivran::real*, std::int32_t*, kivran::logical4*, double*, char*,
                          kivran::logical4*, kivran::logical4*, std::size_t))
KIVRAN_STAGE(MEDRAK_INITIALISE, (kivran::real*, std::int32_t*, kivran::logical4*, double*, char*, std::size_t))
KIVRAN_STAGE(MEDRAK_S4, (kivran::real*, kivran::real*, std::int32_t*, kivran::logical4*, double*, char*,
                         kivran::logical4*, kivran::logical4*, std::size_t))
KIVRAN_STAGE(KIVRAN_S4D, (kivran::real*, std::int32_t*, kivran::logical4*, double*, char*, std::size_t))
KIVRAN_STAGE(KIVRAN_S5, (void*, void*, void*, void*, std::int32_t*, void*, void*, void*, void*, std::int32_t*,
                         kivran::real*, std::int32_t*, kivran::logical4*, double*, char*, kivran::logical4*,
                         std::size_t))
#undef KIVRAN_STAGE
}

namespace kivran::app {

// Every stage the library exports; those it does not are null.
inline StageCalls library_stage_calls() {
  StageCalls calls;
  calls.s1 = KIVRAN_S1;
  calls.s3 = KIVRAN_S3;
  calls.solver_initialise = SOLVER_INITIALISE;
  calls.s4a = KIVRAN_S4A;
  calls.s4b = KIVRAN_S4B;
  calls.s4c = KIVRAN_S4C;
  calls.solver_s4b = SOLVER_S4B;
  calls.solver_s4c = SOLVER_S4C;
  calls.medrak_initialise = MEDRAK_INITIALISE;
  calls.medrak_s4 = MEDRAK_S4;
  calls.s4d = KIVRAN_S4D;
  calls.s5 = KIVRAN_S5;
  return calls;
}

inline void release_program_console() {
  if (!kivran::platform::console_release()) {
    std::cout << "WARNING 0620 - Issue freeing console. Please contact support@kivran.example" << std::endl;
  }
}

inline void program_error_box(const char* text, const char* caption) {
  // Error icon, brought to the front.
  kivran::platform::text_message_box(std::cout, std::cin, kivran::platform::stdin_is_terminal(), text, caption,
                                     0x10010);
}

// Standard output, the console window's release and message boxes of the console program.
inline ProgramIo console_program_io() {
  ProgramIo io;
  io.out = &std::cout;
  io.release_console = release_program_console;
  io.error_box = program_error_box;
  return io;
}

}  // namespace kivran::app
