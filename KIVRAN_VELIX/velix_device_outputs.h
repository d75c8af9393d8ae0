#pragma once
// The output stages on device slabs: tracked maxima and threshold exceedance, the
// plot-output samples and the evaluation-group samples, launched on the slab's device
// over its device buffers. Each takes the parameters of the CPU stage it stands in for,
// which calls it on a device slab.

namespace kivran::velix {

struct Model;
struct Slab;

// One cell launch a scalar maximum field, then one a vector maximum field, then one a
// threshold, in the order of their numbers.
void device_process_maxima(const Model& m, Slab& sl, double t, double dt);
// One launch of the point kernel over the slab's plot-output points; their values come
// back into the slab's host buffer.
void device_extract_plot_output(const Model& m, Slab& sl);
// The slab's member values by one launch of the point kernel, brought back into its
// result buffer, then the groups' reduction as on the host (every slab's thread calls
// it together: it holds barriers).
void device_calculate_evaluation_groups(Model& m, int s);

// The device copies of the slab's output lists (descriptors and parameters of its
// maximum fields, its plot-output points and evaluation-group members with their value
// buffers), made where missing and filled from the host lists: once the lists are set,
// so that no stage allocates. A stage that finds one missing makes it then.
void attach_output_lists(Slab& sl);

}  // namespace kivran::velix
