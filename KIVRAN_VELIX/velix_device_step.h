#pragma once
// The run loop on GPU hardware: every slab's thread launches its step on its own device
// (the time derivatives, the temporal schemes' combinations, the derived fields, the
// trial's control numbers and the accepted state's post-process), with the halo rows
// exchanged between the devices and the verdicts, time step and running totals formed on
// the host from the devices' partial sums, in a fixed order. Private to the library.

#include "velix_device.h"
#include "velix_state.h"

namespace kivran::velix {

// velixRunModel on device slabs (the log is open; the model is initialised and pre-run).
void run_model_on_devices(Model& m, double* tEnd, double* poValues, double* tMaxUpdated, double* dtRun, int* err);

}  // namespace kivran::velix
