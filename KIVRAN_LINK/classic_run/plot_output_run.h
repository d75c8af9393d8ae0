#pragma once
// Plot output in the classic run: the run's sample store sized at run start from the
// locations and long profiles each domain read, the samplers of either approach over a
// bound domain's fields at every step, the writer during the run (WRITE PO ONLINE), route
// cut-offs, and at the run's end the long-profile files and the route cut-off points. Run
// start and the step reach them through the time loop's entry points, the end of the run
// through its own; what they read of the run's other records they take as arguments.

#include <cstdint>
#include <vector>

#include "classic_solver/classic_domain.h"
#include "commands/pass2.h"
#include "kivran/real.h"
#include "classic_run/plot_values.h"

namespace kivran::classic_run {

// What the METHOD B sampler keeps for one domain from step to step besides the value table:
// the sums of each flow-line record and the structure and reporting-point records the
// domain's locations refer to (the reporting lines' and regions' totals are the model's,
// kept with the network's reporting locations).
struct DomainPlotState {
  std::vector<PoFlowSums> sums;
  std::vector<PoStructure> structures;
  std::vector<std::int32_t> structure_groups;  // each QS record's structure group (0: none)
  std::vector<RlPoint> rl_points;
  // The decks' layers as structure lines split their flows: the open fractions of the two
  // lower layers, the depth of the first above the face's bed and the thickness of the second.
  std::vector<real> lfc_open1, lfc_open2, lfc_depth1, lfc_thick2;
};

struct PlotOutputRun {
  std::vector<DomainPlotState> domains;  // [domain - 1]
  std::int32_t locations = 0;            // every domain's
  bool couples_1d = false;               // a 1D network or 1D/2D linkage is run
  void reset() { *this = PlotOutputRun{}; }
};
PlotOutputRun& plot_output_run();

// The structure group a QS line of a domain's plot output is tied to, and the HU and HD items
// the set-up tied to the group (0 when it is tied to none).
struct PoStructureLink {
  std::int32_t group = 0;
  int us_object = 0, ds_object = 0;
};
// The QS records a domain's plot-output locations name.
std::size_t qs_record_count(const commands::PlotOutputTables& t);

// What the plot output of the run reads of set-up: each domain's QS records' links
// ([domain - 1][record - 1], as many as qs_record_count gives), and whether the run couples
// a 1D network.
struct PlotOutputSetup {
  std::vector<std::vector<PoStructureLink>> structures;
  bool couples_1d = false;
};

// Run start: the sample store sized for the run's plot-output times and each domain's
// records. Returns the number of records each series holds.
std::int32_t begin_plot_output_run(const PlotOutputSetup& in);

// The working domain's samples at time t (hours): stored at `record` (tracking false) or the
// extremes kept (tracking true).
void sample_classic_plot_output(const classic_solver::ClassicDomain<real>& d, bool tracking, std::int32_t record,
                                double t);
// The domain's long-profile samples alone (record mode, or tracking), from its fields at the
// second time level; with `dry_cells_at_ground` a dry cell shows its ground (or the "Time
// Series Null Value" when one is set) rather than the film the solver keeps there.
void sample_long_profiles(const classic_solver::ClassicDomain<real>& d, bool tracking, std::int32_t record, double t,
                          bool dry_cells_at_ground = false);

// The METHOD B sampler's view of a bound domain's fields at the second time level.
PoGrid po_grid_of(const classic_solver::ClassicDomain<real>& d);

// The step's plot output of the working domain d at time t: its values stored at record
// `record` (tracking false) or its extremes updated (tracking true); the plot-output files
// written during the run (WRITE PO ONLINE); the route cut-offs of domain d.
void sample_domain_plot_output(int domain, bool tracking, std::int32_t record, double t);
// `po_csv_unit` is the plot-output file's unit; `step` the run's largest step (s).
void write_po_online(int po_csv_unit);
void track_domain_route_cutoffs(int domain, double t, double step);

// The end of the run: the points where each route was first cut, and a domain's long profiles
// over the fields of `d` (the classic run's domain or the grid solver's; null for neither).
void write_route_cutoff_points(const std::string& layer_name, int log_unit);
void write_long_profiles(std::int32_t domain, const classic_solver::ClassicDomain<real>* d);


}  // namespace kivran::classic_run
