// Linked into every test program: before each test (before its fixture is made), every
// module of the program is reset to its state at load, so a test passes alone and after
// any other. CTest runs the programs shuffled; a failing order is reproduced with the seed
// gtest prints: `<program> --gtest_shuffle --gtest_random_seed=<seed>`.

#include <gtest/gtest.h>

#include "kivran/module_reset.h"


namespace {

class ModuleResetListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { kivran::reset_all_modules(); }
};

// Added while the program loads, before gtest's main runs any test.
[[maybe_unused]] const bool kListenerAdded = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ModuleResetListener);
  return true;
}();

}  // namespace
