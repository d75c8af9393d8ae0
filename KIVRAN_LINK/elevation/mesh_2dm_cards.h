#pragma once
// The cards of a .2dm mesh as every reader of one takes them (the TIN read of a mesh and
// the model made from a mesh): the header, node and element cards and nodestrings, each
// known by its keyword at the start of the line without regard to case; the element's
// corners and the triangles it adds; the numbered texts of a mesh that cannot be read.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::elevation {

enum class Mesh2dmCard { other, node, triangle, quad, unsupported_element, nodestring };

// The card a line holds (E6T, E8Q and E9Q elements are known but not read).
Mesh2dmCard mesh_2dm_card(std::string_view line);
// The first line of a .2dm mesh is its MESH2D card.
bool is_mesh_2dm_header(std::string_view line);

// Node ids an element card lists after its own id: 3 (E3T), 4 (E4Q), else 0.
int mesh_2dm_corners(Mesh2dmCard card);
// Triangles an element adds to the TIN: 1 (E3T), 2 (E4Q), else 0.
int mesh_2dm_triangles(Mesh2dmCard card);
// (An E4Q is cut along the diagonal from its first corner to its third.)

// Progress is shown every this many cards of a pass.
inline constexpr std::int64_t kMesh2dmProgressEvery = 10000;

inline constexpr std::string_view kMesh2dmNotMesh = "ERROR 2411 - .2dm file is not a GUX .2dm format.";
inline constexpr std::string_view kMesh2dmNoNodes = "ERROR 2413 - No nodes found in .2dm mesh file.";
inline constexpr std::string_view kMesh2dmNoElements = "ERROR 2413 - No elements found in .2dm mesh file.";
// ERROR 2300 for an element the readers do not take, named by its keyword.
std::string mesh_2dm_unsupported(std::string_view line);

}  // namespace kivran::elevation
