#pragma once
// The stages' services record, which set-up and the adapters below the stages reach.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::run_state {

// What the stages reach through a pointer: the stages' own steps that a test may replace with
// a stand-in (from the start and after reset_stage_services, the stages' own routines), and
// the entry points of what no build has yet, which stay empty so that a model needing one
// ends with ERROR 0090.
struct StageServices {
  // Makes a 2D domain the working domain.
  void (*kdinit_2d_domain)(std::int32_t domain) = nullptr;
  // The quadtree solver library's version text, for the version block of the usage text.
  std::string (*ortis_version_string)() = nullptr;
  // Hand-over of the model to the grid and quadtree solver libraries.
  using SolverHandOver = void (*)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);
  SolverHandOver velix_initialise = nullptr;
  SolverHandOver ortis_initialise = nullptr;
};
StageServices& stage_services();
KIVRAN_SERVICES(stage_services, kdinit_2d_domain, ortis_version_string,
                velix_initialise, ortis_initialise)

}  // namespace kivran::run_state
