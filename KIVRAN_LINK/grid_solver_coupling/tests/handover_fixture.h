/*
 * Gives each hand-over test a ready model and puts a recorder where the solver library would be.
 * SetUp resets the recorder, the services and the run logs, fills the layers and ties the model to
 * them. A test then alters the model or a layer, runs the whole hand-over or one stage of it, and
 * reads the recorded calls back. The exchange is shared state, so TearDown puts the library's own
 * one back.
 */
#pragma once
// A small non-square domain handed over through the recording stand-in of the library.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control_passes/run_logs.h"
#include "core/terminator.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "recording_exchange.h"

namespace kivran::testing {

namespace gsc = grid_solver_coupling;

// 9 cells along i by 7 along j, padded; the window is 3..7 by 3..5.
constexpr int kNi = 9, kNj = 7;
constexpr std::size_t kCells = kNi * kNj;
// Takes 1-based i and j, with i running fastest: at(4, 4) = 3 * 9 + 3 = 30.
inline std::size_t at(int i, int j) { return static_cast<std::size_t>(j - 1) * kNi + static_cast<std::size_t>(i - 1); }

class HandOverTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    recorder() = Recorder{};
    recorder().cells = kCells;
    gsc::solver_exchange() = recording_exchange();
    gsc::coupling_services() = gsc::CouplingServices{};
    gsc::coupling_services().end_test_run_message = [] { rec::add("end_test_run_message"); };
    control_passes::run_logs().reset();
    for (auto* g : {&zc, &zu, &zv, &zh, &h, &d, &u, &v, &fru, &frv, &wu, &wv, &srf, &cwfu, &cwfv, &flcu, &flcv, &cap})
      g->assign(kCells, real(0));
    for (auto* g : {&code, &mc, &mu, &mv, &soil, &stream}) g->assign(kCells, 0);
    std::fill(code.begin(), code.end(), 1);
    std::fill(zc.begin(), zc.end(), real(-10));  // a bed at 10
    // Bed and water cancel, -10 + 10 = 0, so no cell starts with any depth over its bed.
    std::fill(h.begin(), h.end(), real(10));     // dry
    gsc::VelixDomain& dm = m.domain;
    dm.ni = kNi, dm.nj = kNj, dm.i1 = 3, dm.i2 = 7, dm.j1 = 3, dm.j2 = 5;
    dm.dx = dm.dy = 10;
    // The domain looks into these vectors: a test that writes code[at(3, 5)] or fru[at(4, 4)]
    // changes what the hand-over reads. They must not be reallocated after this.
    dm.zc = zc, dm.zu = zu, dm.zv = zv, dm.zh = zh, dm.h = h, dm.d = d, dm.u = u, dm.v = v;
    dm.code = code;
    dm.material_cell = mc, dm.material_u = mu, dm.material_v = mv;
    dm.face_resistance_u = fru, dm.face_resistance_v = frv, dm.face_work_u = wu, dm.face_work_v = wv;
    dm.srf = srf, dm.cwf_u = cwfu, dm.cwf_v = cwfv, dm.flc_u = flcu, dm.flc_v = flcv;
    dm.soil_capacity = cap, dm.soil_id = soil, dm.stream_order = stream;
    m.settings.cell_size[0] = m.settings.cell_size[1] = 10;
    m.settings.materials_file = true;
    dm.materials.push_back({});
    dm.materials.back().id = 1;
  }
  void TearDown() override {
    gsc::solver_exchange() = gsc::velix_library_exchange();
    CoreServicesTest::TearDown();
  }

  void hand_over() { gsc::velix_initialise_model(m); }
  // The status a path that ends the process ends it with.
  int exit_status_of(const std::function<void()>& fn) {
    // While the guard lives, ending the process throws ProcessExit instead, so the test gets the
    // status and carries on. If fn simply returns, the test fails and -1 comes back.
    core::ScopedTerminator guard(&core::throwing_terminator);
    try {
      fn();
    } catch (const core::ProcessExit& e) {
      return e.status;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
  std::string fatal(const std::function<void()>& fn) { return fatal_console_text(out_, fn); }

 public:
  // A region of the listed cells.
  int region(std::vector<std::pair<int, int>> cells) {
    gsc::VelixRegion r;
    for (auto [i, j] : cells) r.i.push_back(i), r.j.push_back(j);
    m.domain.regions.push_back(r);
    // The size after the push is the region's 1-based number, the form in which entries refer to
    // it; source does the same.
    return static_cast<int>(m.domain.regions.size());
  }
  int source(std::vector<real> t, std::vector<real> y) {
    m.domain.sources.push_back({static_cast<int>(t.size()), t, y});
    return static_cast<int>(m.domain.sources.size());
  }

  gsc::VelixModel m;
  std::vector<real> zc, zu, zv, zh, h, d, u, v, fru, frv, wu, wv, srf, cwfu, cwfv, flcu, flcv, cap;
  std::vector<std::int32_t> code, mc, mu, mv, soil, stream;
};

}  // namespace kivran::testing
