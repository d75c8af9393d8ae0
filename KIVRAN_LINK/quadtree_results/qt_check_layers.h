#pragma once
// Check layers of the quadtree mesh as the solver will receive it: the cell outlines, the
// points of cells, faces and corners with their elevations, the face points with their
// velocities and roughness.
// Each writer opens, fills and closes its own layer.

#include <string>

namespace kivran::quadtree_results {

// Whether an element belongs to output zone `zone` (0: the whole model). A face goes with
// its west (u) or south (v) cell, or with the cell on its other side at the mesh's edge; a
// corner with its primary cell.
bool ortis_cell_in_zone(int cell, int zone);
bool ortis_uface_in_zone(int face, int zone);
bool ortis_vface_in_zone(int face, int zone);
bool ortis_corner_in_zone(int corner, int zone);

// One layer of a zone each.
void ortis_write_grd_check(const std::string& file_name, int zone);
void ortis_write_zpt_check(const std::string& file_name, int zone);
void ortis_wrt_chk_uvpt(const std::string& file_name, int zone);

// The whole model's layered flow constrictions (a point per constricted face, its bed and
// its three layers) and variable Z shape elements (a point per cell or face, its change and
// when it happens). A record of a kind the writer does not know is reported on the console
// and skipped; a variable Z corner is skipped without a word.
void ortis_wrt_chk_lfc(const std::string& file_name);
void ortis_wrt_chk_varz(const std::string& file_name);

}  // namespace kivran::quadtree_results
