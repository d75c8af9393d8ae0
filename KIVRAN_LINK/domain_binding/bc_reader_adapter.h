#pragma once
// Set-up stage 3's boundary file step: each 2D domain's .kbc read by the boundary control
// reader with what stage s2 reserved for it, the domain's grids to lower at SX and HX links,
// and the run's settings; the domain's boundary slots are kept here for the initial data.

#include <cstdint>
#include <functional>
#include <vector>

#include "boundaries_2d/bc_reader.h"
#include "core/large_pages.h"
#include "geometry_control/kgc_state.h"
#include "network_reader/network_tables.h"
#include "run_state/workspace_refs.h"
#include "run_state/workspace.h"

namespace kivran::domain_binding {

// The boundary slots of every domain as the reader filled them (index domain - 1).
std::vector<boundaries_2d::BcSlots>& domain_bc_slots();
// The 1D network's nodes handed to the boundary reader (filled before the first domain's file).
std::vector<boundaries_2d::BcNode>& bc_network_nodes();

// The geometry grids of every domain as the geometry step read them (index domain - 1), for
// a run whose domain fields are not placed in the workspace. A domain without grids hands
// the reader no fields, and its level checks at links are not made.
std::vector<geometry_control::KgcGrids>& domain_geometry_grids();

// What stage s2's boundary record reserved, in the reader's terms: the SX count of the record
// holds the cell places of every SX boundary, the reader counts boundaries.
boundary_database::SizingCounts bc_request_from_record(const run_state::BcSizeRecord& r, int sx_slots_per_boundary);

// SX cell places per SX boundary: ten, or one under the defaults of releases before 2008-08.
int sx_slots_per_boundary(std::int32_t defaults_level);

// The pit channels of the nodes a boundary file moved (moved[node - 1]) take their inlet's
// new bed, bed_of(node - 1), as invert, their sections shifted with it.
void move_pit_channels(network_reader::Network1d& net, const std::vector<bool>& moved,
                       const std::function<real(std::size_t)>& bed_of);

// The current domain's fields for the reader: the workspace slices where set-up placed them,
// else the grids the geometry step left, else none.
boundaries_2d::BcDomainFields bc_domain_fields(int domain, const run_state::Workspace5& w);

// The grid a domain's boundaries are sized (stage s2) and read (stage 3) on: the domain's
// record once it is current, before that the grid stage s2 worked out for it; with a nested
// domain's offsets either way, so that both take a cell number to the same cell.
boundary_database::SizingGrid boundary_grid(int domain);

// The reader's call for domain d (the current domain) from the run's settings.
boundaries_2d::BcReaderCall make_bc_reader_call(int domain, int unit, int log_unit, const run_state::Workspace5& w);

// The hook stage 3 calls per domain: reads the file open on `unit` and returns the SX
// connections it ignored and the SX cell places left spare.
void read_domain_bc_file(int domain, int unit, int log_unit, const run_state::Workspace5& w, std::int32_t& ignored_sx,
                         std::int32_t& unused_sx);

// The domain's SX count after its file was read: less the ignored connections and the
// unused places (negative figures are not taken off).
void reduce_sx_count(int domain, std::int32_t ignored_sx, std::int32_t unused_sx);

// Closes the boundary tables check file that the reader opened, when open.
void close_bc_tables_file();

// Where the domain's oblique level and HX lines cross their cells and the faces of their
// staircases (padded, first index fastest), as the boundary reader recorded them; null when
// no oblique boundary method is on or the domain's file has not been read. The grids are zeros
// until written: only the pages a line crosses take memory.
struct ObliqueBoundaryGrids {
  core::ZeroedArray<double> row_crossing, column_crossing, faces_j, faces_i;
};
const ObliqueBoundaryGrids* domain_oblique_grids(int domain);
void reset_oblique_grids();

}  // namespace kivran::domain_binding
