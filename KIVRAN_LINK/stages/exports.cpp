// The stage exports: by-pointer arguments, text lengths at the end, no exception across
// the library boundary.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/export_guard.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/classic_run_start.h"
#include "stages/end_of_run.h"
#include "stages/setup_s1.h"
#include "stages/setup_s3.h"
#include "stages/solver_dispatch.h"
#include "stages/step_start.h"
#include "stages/time_loop.h"
#include "grid_solver_run/velix_engine_run.h"

using kivran::logical4;
using kivran::real;

using kivran::core::export_guarded;

extern "C" {

// The three trailing lengths belong to caller_tag, control_text and option_text in that order, so
// a new text argument needs its length at the matching place. option_text and the five sizes are
// both input and output: they are read into locals, handed to kivran_s1 and copied back after it
// returns. If it throws, the copy-back is skipped and the caller keeps its old option text and
// sizes.
KIVRAN_EXPORT void KIVRAN_S1(const char* caller_tag, const char* control_text, char* option_text,
                             real* start_time, real* end_time, real* time_step, std::int64_t* mmc,
                             std::int64_t* mmci, std::int64_t* mmcl, std::int64_t* mmc8, std::int64_t* mmcc,
                             std::size_t caller_tag_len, std::size_t control_text_len,
                             std::size_t option_text_len) {
  export_guarded([&] {
    // The length comes from the caller because the text need not end in a null character; any
    // trailing blanks are kept in the string.
    std::string options(option_text, option_text_len);
    kivran::stages::WorkspaceSizes sizes{*mmc, *mmci, *mmcl, *mmc8, *mmcc};
    kivran::stages::kivran_s1(std::string_view(caller_tag, caller_tag_len),
                              std::string_view(control_text, control_text_len), options, *start_time,
                              *end_time, *time_step, sizes);
    // Brings the text back to exactly the caller's length. With a length of 10, "ABC" gains 7
    // blanks and a 12-character result loses its last 2. Without the padding, the copy would write
    // only the 3 characters and leave the old tail behind them.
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
  export_guarded([&] { kivran::stages::solver_initialise(a, ia, l, d, c, c_len); });
}

// The four unnamed lengths are those of c, node_ids, channel_ids and wll_ids. They are not used,
// but they stay in the signature because the caller passes them.
KIVRAN_EXPORT void KIVRAN_S3(real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* check_only,
                             char* node_ids, void* nodes_a, void* nodes_b, void* node_links, std::int32_t* node_ints,
                             void* node_values, void* node_count, std::int32_t* channel_count, char* channel_ids,
                             char* wll_ids, void* w17, void* w18, void* w19, void* w20, void* w21, std::int32_t* w22,
                             std::int32_t* w23, std::int32_t* w24, std::size_t, std::size_t, std::size_t,
                             std::size_t) {
  export_guarded([&] {
    const kivran::run_state::Workspace5 w{a, ia, l, d, c};
    kivran::stages::OutsideScheme x;
    // Texts are 12 characters an item whatever lengths the caller appends.
    x.node_ids = node_ids;
    x.nodes_a = nodes_a;
    x.nodes_b = nodes_b;
    // The cast means the caller's array must hold 32-bit integers; the compiler cannot check this
    // through a void pointer.
    x.node_links = static_cast<std::int32_t*>(node_links);
    x.node_ints = node_ints;
    x.node_values = node_values;
    // Although it arrives untyped, this is read as one 32-bit integer and copied, so the pointer
    // must not be null.
    x.node_count = *static_cast<const std::int32_t*>(node_count);
    x.channel_ids = channel_ids;
    x.channel_count = *channel_count;
    // Filled by position, wll_ids first and then w17 to w24; swapping two neighbours of the same
    // type would still compile.
    x.wll_arrays = {wll_ids, w17, w18, w19, w20, w21, w22, w23, w24};
    kivran::stages::kivran_s3(w, *check_only, x);
  });
}

KIVRAN_EXPORT void KIVRAN_S4C(real* time, std::int32_t* half_step_index, real* a, std::int32_t* ia, logical4* l,
                              double* d, char* c, logical4* stop, std::size_t) {
  export_guarded([&] { kivran::stages::kivran_s4c(*time, *half_step_index, {a, ia, l, d, c}, *stop); });
}

KIVRAN_EXPORT void KIVRAN_S4A(real* time, real* end_time, std::int32_t* n_sub_steps, real* a, std::int32_t* ia,
                              logical4* l, double* d, char* c, std::size_t) {
  export_guarded([&] { kivran::stages::kivran_s4a(*time, *end_time, *n_sub_steps, {a, ia, l, d, c}); });
}

KIVRAN_EXPORT void KIVRAN_S4B(void* link1, std::int32_t* link2, void* link3, void* link4, std::int32_t* link5,
                              real* a, std::int32_t* ia, logical4* l, double* d, char* c, logical4* stop,
                              std::size_t c_len) {
  export_guarded([&] {
    // Gathers the differently typed link pointers under one type, with link1 at index 0 and link5
    // at index 4. The array lives only as long as this call.
    void* const links[5] = {link1, link2, link3, link4, link5};
    kivran::stages::kivran_s4b(links, {a, ia, l, d, c, c_len}, *stop);
  });
}

KIVRAN_EXPORT void KIVRAN_S4D(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len) {
  export_guarded([&] { kivran::stages::kivran_s4d({a, ia, l, d, c, c_len}); });
}

KIVRAN_EXPORT void SOLVER_S4B(real* time, void* link1, std::int32_t* link2, void* link3, void* link4,
                              std::int32_t* link5, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                              logical4* stop, logical4* done, std::size_t c_len) {
  export_guarded([&] {
    // The time, the links and both flags are passed on as pointers and are not read here, whereas
    // KIVRAN_S4B hands over the value behind stop.
    kivran::stages::solver_s4b(time, link1, link2, link3, link4, link5, {a, ia, l, d, c, c_len}, stop, done);
  });
}

KIVRAN_EXPORT void SOLVER_S4C(real* time, real* a, std::int32_t* ia, logical4* l, double* d, char* c,
                              logical4* stop, logical4* done, std::size_t) {
  export_guarded([&] { kivran::grid_solver_run::solver_s4c(time, a, ia, l, d, c, stop, done); });
}

KIVRAN_EXPORT void KIVRAN_S5(void* max1, void* max2, void* min1, void* min2, std::int32_t* both1, void* max3,
                             void* max4, void* min3, void* min4, std::int32_t* both2, real* a, std::int32_t* ia,
                             logical4* l, double* d, char* c, logical4* stop, std::size_t c_len) {
  export_guarded([&] {
    // Also filled by position: two max, two min and one both pointer, then the same pattern again.
    const kivran::run_state::PassThrough pass{max1, max2, min1, min2, both1, max3, max4, min3, min4, both2};
    // A null stop counts as "not stopped", and the null test must come first because is_true reads
    // the flag. The stage receives a plain bool, so it cannot change the caller's flag.
    kivran::stages::kivran_s5(pass, {a, ia, l, d, c, c_len}, stop != nullptr && kivran::is_true(*stop));
  });
}

}  // extern "C"
