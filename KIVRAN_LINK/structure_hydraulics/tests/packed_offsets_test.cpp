// The sections of the packed temporary 1D arrays, with the switches off and for a count.

#include "structure_hydraulics/packed_offsets.h"

#include <gtest/gtest.h>

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;

TEST(PackedOffsets, SwitchesOffGiveTheFixedSections) {
  const sh::PackedOffsets p = sh::set_packed_offsets(false, 500, false);
  EXPECT_EQ(p[0], 1);  // the count is ignored
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[8], 21);
  EXPECT_EQ(p[17], 29);
  EXPECT_EQ(p[20], 30);
  EXPECT_EQ(p[18], 32);
  EXPECT_EQ(p[21], 22);
}

TEST(PackedOffsets, EitherSwitchSizesByTheCount) {
  for (const bool first : {true, false}) {
    const sh::PackedOffsets p = sh::set_packed_offsets(first, 10, !first);
    EXPECT_EQ(p[0], 10);
    EXPECT_EQ(p[1], 20);
    EXPECT_EQ(p[4], 92);
    EXPECT_EQ(p[7], 82);    // 2n + 2 + 3F
    EXPECT_EQ(p[8], 282);   // G
    EXPECT_EQ(p[15], 252);  // 11n + 7F + 2
    EXPECT_EQ(p[17], 352);  // H
    EXPECT_EQ(p[18], 393);  // D
    EXPECT_EQ(p[19], 332);  // 19n + 7F + 2
    EXPECT_EQ(p[20], 342);  // I
    EXPECT_EQ(p[21], 302);  // G + F
  }
}

}  // namespace
}  // namespace kivran::testing
