#pragma once
// Inputs of a packaged model that name further inputs inside their own content: boundary and
// advection-dispersion databases, rainfall grid lists, materials tables and the attributes of
// 1D network and table-link layers. Each reads the input that the run has just packaged and
// packages every file it names, relative to the input's own folder.

#include <string>
#include <string_view>

namespace kivran::packaging {

// Boundary databases: every row's source, as written (pit inlet and depth-discharge
// databases) or over every event name its wildcards can take (boundary-condition databases).
void package_bc_dbase(const std::string& path, std::string_view xf_tag);
void package_bc_dbase_events(const std::string& path, std::string_view xf_tag);
// Advection-dispersion databases: the file cells of the global or the boundary columns, as
// the command names the database.
void package_ad_dbase(const std::string& path, const std::string& command, std::string_view xf_tag);
// A rainfall grid list: the grid of every data line.
void package_grid_rf_list(const std::string& path, std::string_view xf_tag);
// A materials table: the table files of its second column.
void pm_material_sources(const std::string& path, std::string_view xf_tag);
// A 1D network layer: the pit inlet tables its "Inlet_Type" attributes name.
void pm_nwk_inlet_sources(const std::string& path, std::string_view xf_tag);
// A 1D table-link layer: the table file of every object's "Source".
void pm_table_link_sources(const std::string& path, std::string_view xf_tag);

}  // namespace kivran::packaging
