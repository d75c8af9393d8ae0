#pragma once
// The quadtree mesh's answers to the layers below that meet it during a run: the 1D step's
// exchange with the mesh cells linked to a node, and the map sampling's values of a level.

#include <cstdint>
#include <vector>

#include "network_setup/link_entry.h"

namespace kivran::quadtree_results {

// The 1D step's exchange for one node with the mesh (domain 1), over the node's rows of the
// link index; without the index the run ends.
void quadtree_link_exchange(network_setup::LinkJoldaCall& call, std::int32_t domain,
                            const network_setup::NodeLinkRows* rows, bool& linked);

// A type's values per mesh cell (x, and y for a vector type) and per mesh corner (a value,
// or an x, y pair); `record` is a time output's cutoff record. False for a type the mesh does
// not give.
// While set, quadtree_fill_results gives the tracked maxima of the types.
bool& quadtree_fill_maximum();
bool quadtree_fill_results(bool vector, std::int32_t code, std::int32_t record, std::vector<float>& cell_x,
                           std::vector<float>& cell_y, std::vector<float>& corner_values,
                           std::vector<float>& corner_vectors);

// A face's map flag and values from the cells either side.
std::uint8_t quadtree_face_flag(std::int32_t face, std::int32_t kind);
void quadtree_face_values(std::int32_t face, std::int32_t kind, std::int32_t code, float& x, float& y, bool& no_x,
                          bool& no_y);

// The mesh's breakline corners labelled and projected as the fixed grid's are: the side
// labels of every record, and one record's foot on its breakline within `search` of (x, y).
void quadtree_breakline_sides();
// The mesh's breakline records from the thin Z lines the geometry reader kept while each
// level was read: one record per mesh corner at the end of a crossed face, the faces
// themselves (flag 1), and the lines the records are projected onto.
void fill_quadtree_breaklines();
void quadtree_breakline_at_point(int record, int breakline, double x, double y, double search);

}  // namespace kivran::quadtree_results
