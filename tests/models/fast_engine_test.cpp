// The fast engine through the program: a model handed to the GPU library is refused, with
// its numbered message and a failed run, where the library cannot run it.

#include <gtest/gtest.h>

#include <string>

#include "model_run.h"

namespace kivran::testing {
namespace {

struct Refused {
  const char* control_file;
  const char* message;
};

TEST(FastEngine, RefusalsEndTheRunWithTheirMessages) {
  const Refused cases[] = {
      // A machine without a usable device, after the boundaries passed their check.
      {"gpu.kcf", "ERROR 2785 - No GPU devices found, enabled or compatible."},
      // A flow-against-level line is no boundary the library runs.
      {"gpu_qc.kcf", "ERROR 2441 - 2D QC boundaries not yet supported for GPU Solver."},
  };
  for (const Refused& c : cases) {
    const ModelRun r = run_model("fast_engine", c.control_file, "-b -nmb");
    EXPECT_EQ(r.status, 1) << c.control_file;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << c.control_file << ":\n" << r.console;
    // The hand-over announced itself before the refusal.
    EXPECT_NE(r.console.find("Checking boundary data to be sent..."), std::string::npos) << c.control_file;
  }
}

}  // namespace
}  // namespace kivran::testing
