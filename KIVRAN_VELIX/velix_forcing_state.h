#pragma once
// State of the rainfall and source-area stage, the infiltration stages and the
// variable elevation shapes.

#include <array>
#include <cstdint>
#include <vector>

#include "kivran/real.h"

namespace kivran::velix {

// One variable elevation shape: rows along nx (m), columns along ny (n), 0-based,
// with the trigger codes kept in n[1].
struct VarZPoint {
  std::array<std::int32_t, 3> m{}, n{}, type{};
  std::array<real, 4> tv{};
  std::array<real, 2> z{};
  std::array<double, 2> t{-1e37, -1e37};
  std::int32_t q = 0;
  real level1d = 0;
};

// What one slab holds for the step-start sources and the soil store.
struct SlabForcing {
  // Flooded-cell count and flood depth sum (mm) per hydrograph; 64-bit, as a deep
  // lake of many cells would overflow a 32-bit depth sum.
  std::vector<std::uint64_t> floodCounts;
  // The cells a step's source areas can pour into, so that the counts and the rates
  // go over them rather than over the whole grid (see list_source_cells): the
  // ordinary cells of a stream or a seed (stream order not 0), listed when the
  // codes and the order are in place; the other ordinary cells that the last count
  // found flooded (their flood depth in the stream order's high half); and the cells
  // whose inflow rate the last step set to other than +0, which the next one clears.
  std::vector<std::int32_t> streamCells, floodedCells, pouredCells;
  // With hydrograph index layers, the other ordinary cells that an index layer gives a
  // hydrograph: only among them can the count find a flooded cell that takes a share.
  std::vector<std::int32_t> indexedCells;
  bool indexed = false;  // the count looks among indexedCells
  bool listed = false;   // streamCells and floodedCells stand for the slab's fields
  bool poured = false;  // every inflow rate other than +0 lies on a cell of pouredCells
  // The rain rate every ordinary cell holds (rainSet), as the uniform rain sets it.
  bool rainSet = false;
  real rain = 0;
  // This step's rain is nowhere positive and its inflows lie on pouredCells: the
  // sources' bits come from that list (note_sources).
  bool listedSources = false;
};

// Whole-model tables, written by the calling thread or by slab 0 between barriers.
struct ForcingTables {
  std::vector<std::int32_t> hydrographTypes;     // bc_type by hydrograph number (entry 0: none)
  std::vector<std::uint32_t> streamCellCount;    // stream cells per hydrograph (entry n - 1)
  std::vector<std::int32_t> tracerOfHydrograph;  // 0-based tracer graph of each hydrograph, -1 none
  std::vector<std::uint64_t> floodTotals;        // all slabs' flood counts
  // This step's rates and tracer values by hydrograph number; every entry 0..H is
  // written each step, so no stage reads a value left from an earlier one.
  std::vector<double> source1, source2, tracer;
  std::vector<VarZPoint> varZ;
  // Elevation each shape writes this step (NaN: none), decided by slab 0.
  std::vector<double> varZWrite;
};

}  // namespace kivran::velix
