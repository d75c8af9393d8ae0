// The stage exports: by-pointer arguments, text lengths at the end, no exception across
// the library boundary.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/terminator.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/end_of_run.h"
#include "stages/setup_s1.h"
#include "stages/solver_dispatch.h"

using kivran::logical4;
using kivran::real;

namespace {

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const kivran::core::ProcessExit& e) {
    std::exit(e.status);
  } catch (...) {
    std::exit(1);
  }
}

}  // namespace

extern "C" {

KIVRAN_EXPORT void KIVRAN_S1(const char* caller_tag, const char* control_text, char* option_text,
                             real* start_time, real* end_time, real* time_step, std::int64_t* mmc,
                             std::int64_t* mmci, std::int64_t* mmcl, std::int64_t* mmc8, std::int64_t* mmcc,
                             std::size_t caller_tag_len, std::size_t control_text_len,
                             std::size_t option_text_len) {
  guarded([&] {
    std::string options(option_text, option_text_len);
    kivran::stages::WorkspaceSizes sizes{*mmc, *mmci, *mmcl, *mmc8, *mmcc};
    kivran::stages::kivran_s1(std::string_view(caller_tag, caller_tag_len),
                              std::string_view(control_text, control_text_len), options, *start_time,
                              *end_time, *time_step, sizes);
    options.resize(option_text_len, ' ');
    options.copy(option_text, option_text_len);
    *mmc = sizes.mmc;
    *mmci = sizes.mmci;
    *mmcl = sizes.mmcl;
    *mmc8 = sizes.mmc8;
    *mmcc = sizes.mmcc;
  });
}

KIVRAN_EXPORT void SOLVER_INITIALISE(real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                                     std::size_t c_len) {
  guarded([&] { kivran::stages::solver_initialise(a, ia, l, d, c, c_len); });
}

KIVRAN_EXPORT void KIVRAN_S5(void* max1, void* max2, void* min1, void* min2, std::int32_t* both1, void* max3,
                             void* max4, void* min3, void* min4, std::int32_t* both2, real* a, std::int32_t* ia,
                             logical4* l, double* d, char* c, logical4* stop, std::size_t c_len) {
  guarded([&] {
    const kivran::stages::PassThrough pass{max1, max2, min1, min2, both1, max3, max4, min3, min4, both2};
    kivran::stages::kivran_s5(pass, {a, ia, l, d, c, c_len}, stop != nullptr && kivran::is_true(*stop));
  });
}

}  // extern "C"
