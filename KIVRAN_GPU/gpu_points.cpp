/*
 * Takes output points from the caller in two ways. Plot points go straight to every device, while
 * evaluation groups are only appended to host lists, which the pre-run in gpu_prerun.cpp uploads
 * later. Both calls need a model, and both only warn about a point outside the grid and store it
 * all the same.
 */
#include "gpu_device.h"
#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"

namespace kivran::gpu {

void add_plot_output(const i32* nPoints, const i32* columns, const i32* rows, const i32* types, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddPlotOutput")) return;
  GpuModelState& s = gpu_state();
  // Plot points can be set once per model; a second call fails and leaves the first set as it was.
  if (s.nPlotOutputPoints > 0) {
    frame.fail("ERROR: plot output already set");
    return;
  }
  if (*nPoints < 1) {
    frame.fail("ERROR: npoPoints must be > 0");
    return;
  }
  const int n = *nPoints;
  s.nPlotOutputPoints = n;
  log_line("Number plot output points = %i", n);
  for (int k = 0; k < n; ++k)
    if (!(columns[k] >= 1 && columns[k] <= s.ny - 3 && rows[k] >= 1 && rows[k] <= s.nx - 3))
      log_line("WARNING: Plot output point %i, (%i, %i) type %i is off grid", k, columns[k], rows[k], types[k]);
  const std::size_t ints = sizeof(i32) * static_cast<std::size_t>(n), reals = sizeof(real) * static_cast<std::size_t>(n);
  reserve_point_values(s, n);
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying plot output data to device %i ...", d);
    select_device(d);
    // These are references into the field table, so the pointers assigned below are the ones the
    // model keeps.
    void*& j = s.fields[d][fpoJ];
    void*& i = s.fields[d][fpoI];
    void*& t = s.fields[d][fpoTypes];
    void*& v = s.fields[d][fpoValues];
    j = hardware_malloc(ints), i = hardware_malloc(ints), t = hardware_malloc(ints), v = hardware_malloc(reals);
    if (!j || !i || !t || !v) return fail_allocation(frame, "plot output data fields");
    copy_to_device(j, columns, ints);
    copy_to_device(i, rows, ints);
    copy_to_device(t, types, ints);
    // The values start at zero (the allocation clears them).
  }
}

void add_evaluation_group(const i32* nPoints, const i32* mode, const i32* columns, const i32* rows,
                          const i32* types, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddEvaluationGroup")) return;
  GpuModelState& s = gpu_state();
  if (*nPoints < 1) {
    frame.fail("ERROR: nPoints must be > 0");
    return;
  }
  log_line("Adding evaluation group %i with %i points", s.nEvaluationGroups() + 1, *nPoints);
  // Only the size marks where a group ends, since the points of all groups lie one after another
  // in shared lists. With sizes 3 and 2, the second group owns entries 3 and 4.
  s.evaluationGroupSizes.append(*nPoints);
  s.evaluationGroupModes.append(*mode);
  for (int k = 0; k < *nPoints; ++k) {
    if (!(columns[k] >= 2 && columns[k] <= s.ny - 3 && rows[k] >= 2 && rows[k] <= s.nx - 3))
      log_line("WARNING: Evaluation point %i, (%i, %i) type %i is off grid", k, columns[k], rows[k], types[k]);
    s.evaluationPointJ.append(columns[k]);
    s.evaluationPointI.append(rows[k]);
    s.evaluationPointTypes.append(types[k]);
  }
}

}  // namespace kivran::gpu
