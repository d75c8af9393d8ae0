#pragma once
// Set-up stage s2: turns the first pass's settings into the sizes of the five workspace
// arrays. Set-up stage 1 calls it once, after the first control-file pass and the 1D sizing.

#include <cstdint>
#include <span>
#include <string>

#include "kivran/real.h"

namespace kivran::stages {

// The five running workspace sizes: on entry what is already reserved, on return the final
// sizes.
struct WorkspaceSizes {
  std::int64_t mmc = 0;   // reals of the build's width
  std::int64_t mmci = 0;  // 4-byte integers
  std::int64_t mmcl = 0;  // 4-byte logicals
  std::int64_t mmc8 = 0;  // 8-byte reals
  std::int64_t mmcc = 0;  // 4-character texts
};

// The temporary arrays of set-up stage 1 that stage s2 hands to the boundary scans, and the
// 1D sizes of set-up stage 1.
struct StageOneWork {
  std::span<real> r1;                // from element 1
  std::span<real> r2;                // from element 200001
  std::span<std::int32_t> i1, i2;
  std::span<char> text;              // 4-character cells
  std::int32_t one_d_sizes[3] = {0, 0, 0};
};

void kdsetup_s2(WorkspaceSizes& sizes, StageOneWork& work);

}  // namespace kivran::stages
