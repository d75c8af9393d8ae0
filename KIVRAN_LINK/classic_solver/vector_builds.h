#pragma once
// The loops that take a run of faces or cells side by side are built for AVX-512, for AVX2 and
// for the baseline, and the loader picks the one this processor runs. None forms a fused
// multiply-add (contraction is off where they are built), so all give the same bits. Under
// ThreadSanitizer the loader would run the chooser before the sanitizer starts: such a build
// takes the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KIVRAN_SWEEP_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KIVRAN_SWEEP_CLONES
#endif
