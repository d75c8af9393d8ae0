#pragma once
// The solver libraries' heavy element loops are built for AVX-512, for AVX2 and for the
// baseline, and the loader picks the one this processor runs. Wider vectors halve the
// loops' instructions, most of all in double precision. No FMA is formed in any of them
// (contraction is off), so all compute the same bits: results do not depend on the
// machine. A routine that forms fused multiply-adds by hand in versions of its own
// (KIVRAN_STAGE_VERSIONS) must round to the same bits by construction. Under
// ThreadSanitizer the loader would run the instrumented chooser before the sanitizer
// starts: such a build takes the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__CUDACC__)
#define KIVRAN_STAGE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#define KIVRAN_STAGE_VERSIONS 1  // versions by target attribute, chosen by the loader too
#else
#define KIVRAN_STAGE_CLONES
#endif
