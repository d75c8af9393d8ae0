// Check-only runs of a model on the grid solver: the model is handed to the library in its
// order, the library's pre-run takes it, and the run ends as tested.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// The position of the first line of `lines` that starts with `text` (after one blank or
// none), from `from` on; lines.size() when there is none.
std::size_t find_line(const std::vector<std::string>& lines, const std::string& text, std::size_t from = 0) {
  for (std::size_t k = from; k < lines.size(); ++k)
    if (lines[k].rfind(text, 0) == 0 || lines[k].rfind(" " + text, 0) == 0) return k;
  return lines.size();
}

TEST(GridSolverCheckRun, EndsTestedOkAfterTheHandOver) {
  const ModelRun r = run_model("grid_solver", "model.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: model   model.kcf"), std::string::npos);
  // The engine's steps in the run log, in their order.
  const std::vector<std::string> klf = r.lines("model.klf");
  std::size_t at = 0;
  for (const char* step :
       {"Allocating 0Kb memory for temporary VELIX arrays Stage 1...", "Checking boundary data to be sent...",
        "Sending VELIX .klf filename...", "VELIX Solver Build: 2.28.0", "Sending initialisation data to VELIX...",
        "CPU memory initialised.", "Parameters initialised.", "Sending elevation data and initial conditions...",
        "Sending any plot output locations...", "Finished sending any plot output locations",
        "Transferring material parameters...", "Transferring Material IDs...",
        "No Storage Reduction Factors (SRF) to transfer...", "No Cell Width Factors (CWF) to transfer...",
        "No soils information to be transfered.", "No Variable Z Shapes to transfer...",
        "Sending boundary data to VELIX...", "Sending active/inactive cell data to VELIX...",
        "No stream order data to send to VELIX Solver.", "...Finished sending boundary data to VELIX Solver."}) {
    const std::size_t next = find_line(klf, step, at);
    ASSERT_LT(next, klf.size()) << "missing or out of order: " << step;
    at = next + 1;
  }
  // What the library took: the west water level, the east stage-discharge table (its later
  // cells sharing the first one's), the source area in proportion to depth on the cells of
  // its region, the stepped rainfall on every other computed cell (42 less the SA's 4) with
  // the source area's cells in a second layer, the two threads' slabs.
  const std::string lib = r.text("model.velix.klf");
  for (const char* line : {"Adding boundary level graph number     1, bc_type =  1, interpolationType = 2, nPoints =    3",
                           "Adding boundary level graph number     2, bc_type =  2, interpolationType = 2",
                           "Adding hydrograph number     1, bc_type = 34, interpolationType = 2, nPoints =    4",
                           "Adding hydrograph number     2, bc_type = 11, interpolationType = 1, nPoints =    3",
                           "Hardware option = CPU, CPU Threads = 2", "Setting ny == 10", "Setting nx == 13",
                           "Boundary level graph   1 referenced by          6 cells",
                           "Boundary level graph   2 referenced by          6 cells",
                           "Hydrograph     2 type 11 referenced by         38 cells",
                           "Adding hydrograph index layer 2 ...", "finding seed cell of lowest elevation",
                           // the two plot-output points and the level's depth row, and the
                           // 2 + 60 output times of the run
                           "Number plot output points = 3", "Number plot output times == 67",
                           "Time Series Output Interval == 60"})
    EXPECT_NE(lib.find(line), std::string::npos) << line;
  EXPECT_EQ(lib.find("Adding boundary level graph number     3"), std::string::npos);
  EXPECT_TRUE(r.has("model.velix.dt.csv"));
}

// With the CELL approach each cell of the stage-discharge line gets the line's slope over the
// run, as a graph of its own.
TEST(GridSolverCheckRun, CellApproachSendsTheSlopeOfEachCell) {
  const ModelRun r = run_model("grid_solver", "cell.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lib = r.text("cell.velix.klf");
  for (int g = 2; g <= 7; ++g) {
    const std::string line = "Adding boundary level graph number     " + std::to_string(g) +
                             ", bc_type =  3, interpolationType = 2, nPoints =    2";
    EXPECT_NE(lib.find(line), std::string::npos) << line;
  }
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: cell"), std::string::npos);
}

// Material 2's n-versus-depth curve goes to the library as n at each depth (the engine
// keeps 1/n), its storage reduction as the cells' area factors, the lowered line of the bed
// as a variable z shape, and the faces' weir factors (the model started with them).
TEST(GridSolverCheckRun, MaterialCurveAndStorageReduction) {
  const ModelRun r = run_model("grid_solver", "ground.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  const std::string lib = r.text("ground.velix.klf");
  for (const char* line : {"Adding material number   2, fraction impervious = 0.2000, depth dependent mannings n:\n"
                           "  h =   0.100 m , n =  0.040\n  h =   0.500 m , n =  0.020\n",
                           "Material type   2 referenced by        130 cells", "SRF/CWF/FLC layer requested",
                           "Cell area factors set - minimum value was 0.5", "Adding 1 variable z shapes ...",
                           "Copying WrF data to device 0 ..."})
    EXPECT_NE(lib.find(line), std::string::npos) << line;
  const std::vector<std::string> klf = r.lines("ground.klf");
  EXPECT_LT(find_line(klf, "Preparing Variable Z Shapes for VELIX..."), klf.size());
  EXPECT_LT(find_line(klf, "... Finished transferring Variable Z Shapes data..."), klf.size());
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: ground"), std::string::npos);
}

TEST(GridSolverCheckRun, MoreThreadsThanColumnsTakeFewerSlabs) {
  const ModelRun r = run_model("grid_solver", "threads.kcf");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("nxInternal must be"), std::string::npos) << r.console;
  EXPECT_NE(r.text("_ KIVRAN Simulations.log").find("Tested OK: threads"), std::string::npos);
  const std::string lib = r.text("threads.velix.klf");
  // The machine may have fewer processors than asked for; with more than two, the 9
  // interior columns go to 2 slabs.
  if (lib.find("CPU Threads = 1\n") == std::string::npos && lib.find("CPU Threads = 2\n") == std::string::npos) {
    EXPECT_NE(lib.find("cannot give each of"), std::string::npos) << lib;
  }
}

TEST(GridSolverCheckRun, GpuHardwareWithoutADeviceIsRefused) {
  const ModelRun r = run_model("grid_solver", "gpu.kcf");
  EXPECT_NE(r.console.find("ERROR 2785 - No GPU devices found, enabled or compatible."), std::string::npos)
      << r.console;
  EXPECT_EQ(r.text("_ KIVRAN Simulations.log").find("Tested OK"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
