#pragma once
// What the solver interface tests share: the calls as the engine makes them, a fixture that
// binds the stand-in driver afresh for each test, and a valid set of model options.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cuda_driver.h"
#include "kivran/real.h"
#include "kivran/solver_options.h"
#include "kivran_testing.h"
#include "ortis_order.h"
#include "ortis_solver_api.h"
#include "ortis_solver_state.h"
#include "stand_in_cuda.h"

namespace ortis_test {

namespace kt = kivran::testing;
namespace fs = std::filesystem;
using kivran::real;
using std::int32_t;

constexpr bool kDouble = KIVRAN_DOUBLE != 0;

inline void set_log(const std::string& name) {
  ortisSolver_setLogFilename(name.data(), static_cast<int32_t>(name.size()));
}
inline void set_history(const std::string& name) {
  ortisSolver_setTimestepHistoryFilename(name.data(), static_cast<int32_t>(name.size()));
}
inline int32_t hardware(int32_t option, int32_t count, int32_t id) {
  int32_t ids[2] = {id, id}, err = -1;
  ortisSolver_setHardware(&option, &count, ids, &err);
  return err;
}
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a call prints on the console.
inline std::string capture(const std::function<void()>& fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// A refused input: its code and line, and the state it should have left alone; then the
// run is ended for the next case.
inline void expect_refusal(const std::function<int32_t()>& call, int32_t code, const std::string& line,
                           const std::function<bool()>& nothingStored) {
  int32_t got = -1;
  const std::string console = capture([&] { got = call(); });
  EXPECT_EQ(got, code);
  EXPECT_TRUE(has(console, line)) << console;
  EXPECT_TRUE(nothingStored());
  ortisSolver_finalise();
}

// A model's options, valid as they start: a few cells and faces, the schemes the library runs,
// and limits that pass their checks.
struct Options : kivran::solver_options::QuadtreeOptions<real> {
  Options(int32_t nCells = 4, int32_t nUFaces = 3, int32_t nVFaces = 2) {
    cells = nCells;
    u_faces = nUFaces;
    v_faces = nVFaces;
    temporal_scheme = 4;
    spatial_order = 2;
    wet_dry_depth = real(0.002);
    timestep = real(1);
    control_number_factor = real(1);
    timestep_minimum = real(0.1);
    water_density = real(1000);
    wind_wave_depth_1 = real(0.1);
    wind_wave_depth_2 = real(0.5);
    timestep_maximum = real(10);
    global_weir_factor = real(1);
  }
  // The library's model start with the options as the engine writes them.
  int32_t initialise() {
    kivran::solver_options::IntSlots ints;
    kivran::solver_options::RealSlots<real> reals;
    kivran::solver_options::encode(*this, ints, reals);
    int32_t err = -1;
    ortisSolver_initialiseModel(ints.data(), reals.data(), &err);
    return err;
  }
};

inline kivran::ortis::Model& model() { return kivran::ortis::solver().m; }

// The state keeps a CPU run's elements block by block: a test that reads or writes a state
// array by the mesh's numbering goes through these.
using kivran::ortis::Elements;
template <class V>
std::vector<V> mesh_values(const kivran::ortis::StateArray& a, std::size_t n, Elements kind) {
  std::vector<V> v(n);
  kivran::ortis::take_elements(v.data(), a, n, sizeof(V), kind);
  return v;
}
// The place in the state of mesh element e.
inline std::size_t place(Elements kind, std::size_t e) {
  return static_cast<std::size_t>(kivran::ortis::element_order().place(kind, static_cast<int32_t>(e)));
}

class SolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kivran::cuda::Driver::instance().bind(ORTIS_STAND_IN_DRIVER));
    driver.reset();
    dir = kt::scratch_dir();
  }
  void TearDown() override {
    ortisSolver_finalise();
    driver.reset();
    kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  }
  void devices(const std::vector<int>& major, const std::vector<int>& minor,
               const std::vector<std::size_t>& totalBytes = {}) {
    driver.devices(static_cast<int>(major.size()), major.data(), minor.data(),
                   totalBytes.empty() ? nullptr : totalBytes.data());
  }
  int32_t check_gpus() {
    int32_t n = -1;
    ortisSolver_checkGPUs(&n);
    return n;
  }
  // GPU hardware on a device of the given memory, its module found.
  void gpu(std::size_t totalBytes = std::size_t(8) << 30) {
    devices({7}, {5}, {totalBytes});
    driver.module(1, 12300);
    check_gpus();
    ASSERT_EQ(hardware(2, 1, 0), 0);
  }
  kivran::cuda::StandIn driver{ORTIS_STAND_IN_DRIVER};
  fs::path dir;
};

}  // namespace ortis_test
