#pragma once
// The model's structure-flow table in a run: the QS lines of every 2D domain (in domain
// order), then the 1D network's structure groups. Set-up stage 3 ties each QS line to the
// flow constrictions its cell sides cross, to the HU and HD items of its name and to the
// groups whose structure lines it crosses, and marks the reporting lines and regions that
// 2D plot output reports to; the 1D step totals every record's flows, the QS lines add
// their 2D flows, and the step start keeps every record's maxima and its flow series.

#include <cstdint>
#include <string>
#include <vector>

#include "run_state/workspace_refs.h"
#include "time_step/structure_groups.h"

namespace kivran::run_outputs {

struct StructureFlowTable {
  std::vector<time_step::StructureGroupRecord> records;  // record g at [g - 1]
  std::vector<std::int32_t> qs_before;        // per domain [d - 1]: QS records of the domains before it
  std::int32_t qs_count = 0;                  // the first records are the QS lines'
  void reset() { *this = StructureFlowTable{}; }
};
StructureFlowTable& structure_flow_table();

// The record number of domain d's QS line k (its plot-output structure number); 0 for none.
std::int32_t qs_record_number(int domain, std::int32_t k);

// Stage 3, once per domain in order: the table built at domain 1 (`groups` its size), then the
// domain's links; the 1D step's entries, the result store's structure columns, the
// time-series file's count and the check tables follow the table.
void setup_domain_structure_groups(int domain, int log_unit, const run_state::Workspace5& w, std::int32_t& groups);

// Stage 3 of a quadtree model: the table from the mesh's QS lines (record g for the QS line
// read g-th), then the network's groups; each line tied to its level objects and to the
// groups whose structure lines it crosses; published as for a domain.
void setup_quadtree_structure_groups(std::int32_t& groups);

// Stage 3: the water the domain's reporting regions hold at the start, added to their totals.
void accumulate_domain_rl_volumes(int domain, const run_state::Workspace5& w);

// The reporting-location names of the time-series netCDF file, each kind that has any.
void write_rl_names_to_netcdf();

// A step of the classic run at time t (hours): every record's maxima kept from its flows
// below and above the deck; at a plot-output time with a 1D network, the flow of every record
// stored in the structure-flow series at the 1D record that time belongs to.
void track_structure_records(double t_hours, bool po_due);

}  // namespace kivran::run_outputs
