// The solver options' slot tables: every option of a library in a slot of its own within the
// 64, every field of a record in its table, a record read back as it was written, and the
// development parameters reaching the option of their slot.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kivran/real.h"
#include "kivran/solver_options.h"

namespace {

namespace so = kivran::solver_options;
using kivran::real;

// The slots of a table in its order, and each field's value.
struct Listing {
  std::vector<int> ints, reals;
  std::vector<double> values;
  void i(int slot, const std::int32_t& v) { ints.push_back(slot), values.push_back(v); }
  template <class F>
  void r(int slot, const F& v) {
    reals.push_back(slot), values.push_back(static_cast<double>(v));
  }
};

// Each field set to a value of its own: the n-th field of the table takes n + 1 (a real one
// n + 1.5).
struct Numbering {
  int n = 0;
  void i(int, std::int32_t& v) { v = ++n; }
  template <class F>
  void r(int, F& v) {
    v = static_cast<F>(++n + 0.5);
  }
};

template <class O>
Listing listing(const O& o) {
  Listing l;
  O::slots(o, l);
  return l;
}

template <class O>
void expect_a_slot_each() {
  const O o{};
  Listing l = listing(o);
  for (std::vector<int>* slots : {&l.ints, &l.reals}) {
    std::sort(slots->begin(), slots->end());
    EXPECT_EQ(std::adjacent_find(slots->begin(), slots->end()), slots->end()) << "a slot taken twice";
    EXPECT_GE(slots->front(), 0);
    EXPECT_LT(slots->back(), so::kSlots);
  }
  // A field left out of the table would never reach the library: the record is its fields.
  using R = std::remove_cvref_t<decltype(o.timestep)>;
  EXPECT_EQ(sizeof(O), sizeof(std::int32_t) * l.ints.size() + sizeof(R) * l.reals.size());
}

template <class O>
void expect_read_as_written() {
  O o{};
  Numbering number;
  O::slots(o, number);
  so::IntSlots ints;
  so::RealSlots<real> reals;
  so::encode(o, ints, reals);
  const auto back = so::decode<O>(ints.data(), reals.data());
  EXPECT_EQ(listing(back).values, listing(o).values);
}

TEST(SolverOptionSlots, EveryOptionInASlotOfItsOwn) {
  expect_a_slot_each<so::GridOptions<double>>();
  expect_a_slot_each<so::QuadtreeOptions<double>>();
  expect_a_slot_each<so::GridOptions<real>>();
  expect_a_slot_each<so::QuadtreeOptions<real>>();
}

TEST(SolverOptionSlots, ARecordIsReadAsItWasWritten) {
  expect_read_as_written<so::GridOptions<real>>();
  expect_read_as_written<so::QuadtreeOptions<real>>();
}

// Positions count from 1, as the control file's parameters do; a slot the quadtree does not
// read (the grid's cell size, a slot past every option) takes nothing.
TEST(SolverOptionSlots, ReplacementsReachTheOptionOfTheirSlot) {
  so::GridOptions<double> grid;
  so::QuadtreeOptions<double> mesh;
  EXPECT_TRUE(so::replace_integer(grid, 8, 3));
  EXPECT_TRUE(so::replace_integer(mesh, 8, 3));
  EXPECT_EQ(grid.timestep_repeats, 3);
  EXPECT_EQ(mesh.timestep_repeats, 3);
  EXPECT_TRUE(so::replace_integer(grid, 3, 40));
  EXPECT_TRUE(so::replace_integer(mesh, 3, 40));
  EXPECT_EQ(grid.ny, 40);
  EXPECT_EQ(mesh.cells, 40);
  EXPECT_TRUE(so::replace_real(grid, 5, 2.5));
  EXPECT_EQ(grid.cell_dx, 2.5);
  EXPECT_FALSE(so::replace_real(mesh, 5, 2.5));
  EXPECT_FALSE(so::replace_integer(grid, 50, 9));
  EXPECT_TRUE(so::replace_real(mesh, 7, 0.25));
  EXPECT_EQ(mesh.timestep, 0.25);
}

}  // namespace
