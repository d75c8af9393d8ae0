#pragma once
// The user routine set of the hazard library: a domain's user slices of the workspace, and
// the routine set's start, once per domain at set-up, when the model switches the user
// defined routines on.

#include <cstdint>
#include <span>
#include <string>

#include "run_state/setup_s2_state.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

// A domain's user slice of one workspace array ("ud.I1", "ud.R1", "ud.L1"), as the layout
// sized it; empty when the layout holds none.
template <class E>
std::span<E> user_slice(E* base, const std::string& name, int domain) {
  const run_state::WorkspaceLayout& layout = run_state::setup_s2_state().layout;
  const std::int64_t n = layout.size_of(name, domain);
  if (base == nullptr || n < 1) return {};
  return {base + (layout.offset(name, domain) - 1), static_cast<std::size_t>(n)};
}

// Every 2D domain in turn, its 2D data set up, handed to the routine set's initialisation.
void start_user_routines(const run_state::Workspace5& w);

}  // namespace kivran::stages
