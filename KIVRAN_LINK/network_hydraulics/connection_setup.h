#pragma once
// The run-start part of the 1D step: how each node is tied to the 2D domains (SX links giving
// the node its level, HX links taking the node's level and giving it their flow), the QT
// regions' inflows shared among their nodes, and the initial state of nodes and channels with
// the constants of the unit system. Errors are collected node by node and end the run once
// their check is done.

#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/results_pass.h"

namespace kivran::network_hydraulics {

// The connection set-up over `s`, the head solve's data and the result sampling; the HX wet
// test chooses the activity threshold of the HX cells.
void connection_setup(JoldaState& s, HeadSolveData& h, ResultsSampling& r, bool hx_wet_test);

// A node's class by its channels: 2 all closed (or none), 0 otherwise; 11 and 10 when one of
// them is flagged as a closed conduit.
std::int32_t node_class(const JoldaState& s, const HeadSolveData& h, std::int32_t node);

// connection_setup over the module records: the step's run-start phase.
void connection_setup_phase(JoldaState& s, bool hx_wet_test);

}  // namespace kivran::network_hydraulics
