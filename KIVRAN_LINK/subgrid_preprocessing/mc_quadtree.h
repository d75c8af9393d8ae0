#pragma once
// The quadtree's element numbers as the sample code looks them up: from an element's padded
// indices on the working level and its code (1 corner, 2 cell, 3 u face, 4 v face).

#include "core/service_records.h"

namespace kivran::subgrid_preprocessing {

// The mesh's own query (the quadtree folders sit above this one): the element of `kind` at
// row i, column j of `level` (corners from 0, the others from 1); false when none is there.
struct McQuadtreeQueries {
  bool (*mesh_number)(int i, int j, int level, int kind, int& number) = nullptr;
};
McQuadtreeQueries& mc_quadtree_queries();
KIVRAN_SERVICES(mc_quadtree_queries, mesh_number)

// The mesh number of the element of `code` at padded (i, j) of the working level; found
// false and -1 for any other code. Outside a quadtree run the set-up is at fault and stops.
bool ortis_get_mesh_num_ver2(int i, int j, int code, bool& found, int& number);

}  // namespace kivran::subgrid_preprocessing
