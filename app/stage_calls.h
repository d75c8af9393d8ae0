/*
 * Holds the engine's entry points as a table of function pointers, which run_program walks in a
 * fixed order: s1 for the sizes, s3 for set-up, s4a for the start, one of three time loops, then
 * s4d and s5. The driver tests entries for null before use, except s1, which must be set.
 */
#pragma once
// The engine's stage exports as the console program calls them: every argument by pointer,
// texts with their lengths at the end. A stage that this build of the engine library does
// not export is a null entry.

#include <cstddef>
#include <cstdint>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::app {

using kivran::logical4;
using kivran::real;

struct StageCalls {
  // The driver allocates mmcc * 4 characters, as mmcc counts 4-character cells: 10 gives 40.
  void (*s1)(const char* tag, const char* control, char* options, real* t0, real* t1, real* dt, std::int64_t* mmc,
             std::int64_t* mmci, std::int64_t* mmcl, std::int64_t* mmc8, std::int64_t* mmcc, std::size_t tag_len,
             std::size_t control_len, std::size_t options_len) = nullptr;
  // A true check_only ends the run after set-up with status 0. The flags in l, read after this
  // call, select the time loop.
  void (*s3)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* check_only, char* labels7,
             void* table8, void* table9, void* table10, std::int32_t* table11, void* table12, void* table13,
             std::int32_t* two, char* labels15, char* labels16, void* table17, void* table18, void* table19,
             void* table20, void* table21, std::int32_t* set_by_stage, std::int32_t* one23, std::int32_t* one24,
             std::size_t c_len, std::size_t labels7_len, std::size_t labels15_len,
             std::size_t labels16_len) = nullptr;
  void (*solver_initialise)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len) = nullptr;
  // The loops run only while t_end > t; an n_sub below 1 is raised to 1 by the classic loop.
  void (*s4a)(real* t, real* t_end, std::int32_t* n_sub, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
              std::size_t c_len) = nullptr;
  // x3 comes before x2, and as both are void* a swap would compile unnoticed.
  void (*s4b)(void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a, std::int32_t* ia,
              logical4* l, double* d, char* c, logical4* stop, std::size_t c_len) = nullptr;
  // half_step counts from 1 within a pass: n_sub = 3 gives 1 to 6, with stop tested after each.
  void (*s4c)(real* t, std::int32_t* half_step, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
              logical4* stop, std::size_t c_len) = nullptr;
  // Called once more after the loop with done true, even if no round ran.
  void (*solver_s4b)(real* t, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, real* a,
                     std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop, logical4* done,
                     std::size_t c_len) = nullptr;
  void (*solver_s4c)(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop,
                     logical4* done, std::size_t c_len) = nullptr;
  void (*medrak_initialise)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len) = nullptr;
  void (*medrak_s4)(real* t, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop,
                    logical4* done, std::size_t c_len) = nullptr;
  void (*s4d)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len) = nullptr;
  // A stop still true after this call makes the exit status 1.
  void (*s5)(void* y1, void* y2, void* y3, void* y4, std::int32_t* n1, void* y5, void* y6, void* y7, void* y8,
             std::int32_t* n2, real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop,
             std::size_t c_len) = nullptr;
};

}  // namespace kivran::app
