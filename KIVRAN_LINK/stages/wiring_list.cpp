/*
 * Connects the engine's folders to each other at the start of a run by putting routines into
 * service slots that the calling folders own. Apart from restarting the install record it does no
 * work on the model: the routines named here run later, when some stage calls through its slot.
 * This lets one folder call another without including its headers, and makes this list the place
 * to look up the real target of such a call. install_run_services is the entry point and runs the
 * three group functions; it has to be called before the stages that depend on the slots.
 */
#include "stages/wiring_list.h"
// Module data: none (the tables filled here belong to their folders).

#include "boundary_database/bc_1d_services.h"
#include "boundary_database/fews_series.h"
#include "cell_selection/po_regions.h"
#include "cell_selection/qt_elements.h"
#include "classic_solver/boundary_values.h"
#include "classic_solver/classic_domain.h"
#include "boundaries_2d/auto_hq.h"
#include "commands/end_stage.h"
#include "commands/interface_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/interpreter.h"
#include "commands/materials_files.h"
#include "commands/pass2.h"
#include "commands/pass3.h"
#include "commands/prescan.h"
#include "commands/zone_settings_source.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/later_passes.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/service_records.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/tin_surface.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/n_depth_tables.h"
#include "geometry_control/support_misc.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"
#include "gis_objects/cell_selection.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/domain_2d.h"
#include "grid_solver_coupling/coupling_step.h"
#include "fast_engine_coupling/time_loop.h"
#include "grid_solver_coupling/velix_gridded_inputs.h"
#include "grid_solver_coupling/velix_initialise.h"
#include "grid_solver_coupling/velix_run_driver.h"
#include "gridded_inputs/check_dems.h"
#include "gridded_inputs/gauge_layers.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/rainfall_excess.h"
#include "gridded_inputs/stress_input.h"
#include "map_output/final_output_writers.h"
#include "map_output/waterride_output.h"
#include "map_output/map_output_labels.h"
#include "map_output/map_output_services.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_datasets.h"
#include "map_output/nc_raster_file.h"
#include "map_output/xmdf_output_file.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_hydraulics/oc_reader.h"
#include "network_outputs/auto_wlls.h"
#include "network_outputs/completion_stage.h"
#include "network_outputs/csv_1d_output.h"
#include "network_outputs/culvert_blockage.h"
#include "network_outputs/end_outputs_1d.h"
#include "network_outputs/iwl_points.h"
#include "network_outputs/mm_layers.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_outputs/process_1d_network.h"
#include "network_outputs/special_channel_steps.h"
#include "network_outputs/wll_elevations.h"
#include "network_outputs/wll_point_layer.h"
#include "network_reader/channel_structures.h"
#include "network_reader/check_files_1d.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "network_reader/x1d_channels.h"
#include "network_setup/bc_checks_install.h"
#include "network_setup/channel_type_flags.h"
#include "network_setup/completion_steps.h"
#include "network_setup/connectors_1d.h"
#include "network_setup/jolda_setup_s1.h"
#include "network_setup/manholes.h"
#include "network_setup/section_interpolation.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/kmo_output.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/netcdf_check.h"
#include "output_formats/ts_netcdf_names.h"
#include "output_formats/wll_dataset_steps.h"
#include "output_formats/wll_map_output.h"
#include "output_formats/xmdf_retry.h"
#include "packaging/mesh_import.h"
#include "packaging/mesh_writer.h"
#include "packaging/package_model.h"
#include "packaging/wll_mesh.h"
#include "elevation/quadtree_line_walk.h"
#include "map_output/quadtree_sampling.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/mesh_services.h"
#include "quadtree_setup/qt_setup.h"
#include "module_runs/morphology_module_run.h"
#include "module_runs/ad_module_run.h"
#include "stages/check_only.h"
#include "stages/classic_run_start.h"
#include "run_state/stage_calls.h"
#include "classic_run/classic_account.h"
#include "classic_run/classic_boundaries.h"
#include "classic_run/classic_restart.h"
#include "classic_run/classic_wind.h"
#include "domain_binding/domain_tables.h"
#include "stages/end_of_run.h"
#include "domain_binding/init_2d_adapter.h"
#include "stages/jolda_run.h"
#include "domain_binding/links_2d2d_run.h"
#include "run_outputs/map_output_run.h"
#include "domain_binding/nesting_setup.h"
#include "grid_solver_run/oc_domains.h"
#include "run_outputs/output_format_run.h"
#include "run_outputs/viewer_formats.h"
#include "run_outputs/workspace_outputs.h"
#include "run_outputs/service_bridges.h"
#include "stages/setup_s2.h"
#include "stages/setup_s3_geometry.h"
#include "stages/setup_s3_quadtree.h"
#include "quadtree_coupling/ortis_results_pull.h"
#include "quadtree_results/quadtree_hr_corners.h"
#include "quadtree_results/quadtree_services.h"
#include "stages/setup_s3_links.h"
#include "run_state/summaries.h"
#include "classic_run/plot_values.h"
#include "stages/time_loop.h"
#include "grid_solver_run/velix_gather.h"
#include "grid_solver_run/velix_links.h"
#include "grid_solver_run/velix_engine_run.h"
#include "grid_solver_run/ortis_engine_run.h"
#include "run_outputs/ortis_groups.h"
#include "quadtree_results/qt_kmo_output.h"
#include "quadtree_coupling/ortis_run_end.h"
#include "quadtree_coupling/ortis_stepping.h"
#include "packaging/wll_map_mesh.h"
#include "grid_solver_run/velix_sgs.h"
#include "flood_viewer/waterride_start.h"
#include "subgrid_preprocessing/mc_hr_output.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_quadtree.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_steps.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_area_fraction.h"
#include "subgrid_sampling/sgs_cache.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_steps.h"
#include "subgrid_sampling/sgs_tin_sampling.h"
#include "subgrid_sampling/sgs_zpt_modify.h"
#include "time_step/classic_boundary_services.h"
#include "time_step/classic_link_flows.h"
#include "time_step/link_flows.h"
#include "time_step/rainfall_grid.h"

namespace kivran::stages {
namespace {

using core::install;
namespace bd = boundary_database;
namespace cm = commands;
namespace cp = control_passes;
namespace cs = classic_solver;
namespace gc = geometry_control;
namespace gsc = grid_solver_coupling;
namespace gsr = kivran::grid_solver_run;
namespace mo = map_output;
namespace mr = kivran::module_runs;
namespace nh = network_hydraulics;
namespace no = network_outputs;
namespace nr = network_reader;
namespace ns = network_setup;
namespace of = output_formats;
namespace ro = kivran::run_outputs;

// The base, the control files and the outputs.
void install_base_and_output_services() {
  // core: the messages layer and the fatal exit of the GIS module.
  install(core::gis_message_writer(), &gis::write_message_at);
  install(core::gis_exits_service(), &gis::gisExits);
  // end_interrupted_run carries no folder prefix because it is looked up from kivran::stages
  // outwards. The same holds for the other bare names in this list, such as read_legacy_into,
  // classic_jolda_step and write_run_times.
  install(core::interrupted_end_service(), &end_interrupted_run);

  // gis: the layer table's tracking and QGIS project entries, the workspace closer. These are
  // the folder's own routines, installed here because the same folder is linked into the
  // advection-dispersion and morphology libraries, whose copies keep no input-layer list or
  // workspace of the run and so must run without them.
  install(gis::input_layer_tracker(), &gis::track_opened_layer);
  install(gis::qgs_layer_writer(), &gis::gisWriteHeader_qgs);
  install(gis::workspace_closer(), &gis::gisCloseWorkspace);

  // gis_objects: the check-file selection of the first pass, a domain's control-file values and the
  // modules' domain starts, the sub-grid steps of the object readers.
  install(gis_objects::check_file_filter(), &cp::check_file_wanted);
  install(gis_objects::domain_selection_services().copy_entry, &domain_binding::copy_domain_entry);
  install(gis_objects::domain_selection_services().morphology_init, &mr::morphology_domain_current);
  install(gis_objects::domain_selection_services().ad_init, &mr::ad_domain_current);
  // These sub-grid services are served by two folders. The material region, the region samples and
  // the single changed cell go to subgrid_preprocessing; the regions-to-cells step and the
  // recalculation after a modification go to subgrid_sampling. A change to how elevation points
  // are sampled may therefore have to be made in both.
  install(gis_objects::subgrid_services().material_region, &subgrid_preprocessing::sgs_material_region);
  install(gis_objects::subgrid_services().zpt_region_samples, &subgrid_preprocessing::sgs_zpt_region_method_c);
  install(gis_objects::subgrid_services().zpt_cell_changed, &subgrid_preprocessing::sgs_zpt_cell_method_c);
  // The lambda gives the slot exactly the parameter list written here, whatever the full
  // declaration of the wrapped routine is. It captures nothing, so it holds no state of a run and
  // stays valid for as long as the program lives.
  install(gis_objects::subgrid_services().zpt_regions_to_cells,
          [](int log_unit, int n, const double* x, const double* y, int nx, int ny, real cell_j, real cell_i) {
            // The eight arguments pass through unchanged and in the same order. Note that cell_j
            // comes before cell_i: both are of type real, so swapping them would still compile.
            // Nothing is returned to the caller.
            subgrid_sampling::sgs_zpt_regions_to_cells(log_unit, n, x, y, nx, ny, cell_j, cell_i);
          });
  install(gis_objects::subgrid_services().modify_zpts_recalc, &subgrid_sampling::sgs_modify_zpts_recalc);

  // control_passes: the interpreter, the later passes, the build defaults and the zone loop.
  install(cp::command_interpreter(), &cm::interpretation_pass);
  install(cp::routines_id_sources().hazard, &of::hazard_routines_id);
  install(cp::routines_id_sources().user_defined, &of::user_defined_routines_id);
  // The XMDF retry routines of output_formats are spread over two service structs: the initial
  // state is set through the build defaults here, while the retry after an error and the reset are
  // installed with the map output services. They come from one header and should be changed
  // together.
  install(cp::build_default_hooks().xmdf_retry_init, &of::xmdf_retry_init);
  install(cp::build_default_hooks().ts_nc_variable_names, &of::ts_nc_variable_names);
  install(cp::later_passes().prescan, &cm::prescan_control_files);
  // The pass 2 entry is a per-domain reader, while the prescan before it and pass 3 after it are
  // installed as readers of the control files. Passes 2 and 3 in turn reach other folders through
  // pass2_hooks and pass3_hooks, filled further down, so those have to be in place as well before
  // a pass runs.
  install(cp::later_passes().pass2, &cm::read_pass2_for_domain);
  install(cp::later_passes().pass3, &cm::read_control_pass3);
  install(cp::zone_output_services().take_settings, &cm::take_zone_settings);
  install(cp::zone_output_services().create_netcdf_map_file, &mo::create_nc_map_file);
  install(cp::zone_output_services().create_xmdf_file, &mo::create_xmdf_output);
  install(cp::zone_output_services().type_label, &mo::map_output_type_label);
  // The same hazard_label is also given to the map output services, so the label used when a
  // zone's outputs are set up and the one used when its maps are written come from one routine.
  install(cp::zone_output_services().hazard_label, &of::hazard_label);
  install(cp::zone_output_services().hazard_has_formula, &of::hazard_has_formula);

  // map_output: the output formats' writers, the water-level lines, the grid and viewer writers,
  // the auto-terminate test, the classic scheme's fields, the modules' maps and the quadtree mesh's
  // answers.
  install(mo::map_output_services().xmdf_error_retry, &of::xmdf_error_retry);
  install(mo::map_output_services().xmdf_retry_reset, &of::xmdf_retry_reset);
  install(mo::map_output_services().xmdf_check_file, &of::xmdf_check_file);
  install(mo::map_output_services().netcdf_check, &of::netcdf_check);
  install(mo::map_output_services().kdwrguxf_dat_fancy, &of::kdwrguxf_dat_fancy);
  install(mo::map_output_services().begin_mesh_output_time, &of::begin_mesh_output_time);
  install(mo::map_output_services().mesh_output_time_done, &of::mesh_output_time_done);
  // The slot name xmdf_wll_action occurs twice in this list. Here, for output during the run, it
  // goes to output_formats; in final_output_writers it goes to a different routine, in packaging.
  // When following a water-level line call, check which struct it went through.
  install(mo::map_output_services().xmdf_wll_action, &of::xmdf_wll_action);
  install(mo::map_output_services().kmo_write_header, &of::kmo_write_header);
  install(mo::map_output_services().kdwrguxf_kmo, &of::kdwrguxf_kmo);
  install(mo::map_output_services().kmo_write_values, &of::kmo_write_values);
  install(mo::map_output_services().hazard_label, &of::hazard_label);
  install(mo::map_output_services().hazard_dispatch, &of::hazard_dispatch);
  install(mo::mesh_dataset_services().wll_step, &packaging::zone_wll_dataset_step);
  // The quadtree's output activity is served twice, by dataset_output_activity for the mesh
  // datasets here and by map_output_activity for the map output's quadtree services. A change to
  // what counts as active has to be considered in both.
  install(mo::mesh_dataset_services().ortis_output_activity, &quadtree_results::dataset_output_activity);
  install(mo::map_writers().wll_action, &packaging::wll_action_with_results);
  install(mo::map_writers().wll_results, &packaging::external_wll_action);
  // From this entry down to wrc_step the map writers are served by run_outputs. The ones after it
  // go to the morphology module, the sub-grid preprocessing and the quadtree folders, and are
  // installed whether or not the model uses those parts.
  install(mo::map_writers().map_grid, &ro::write_map_grid);
  install(mo::map_writers().hr_grid, &ro::hr_grid);
  install(mo::map_writers().hr_level_grid, &ro::hr_level_grid);
  install(mo::map_writers().auto_terminate_copy, &ro::auto_terminate_copy);
  install(mo::map_writers().auto_terminate_assess, &ro::auto_terminate_assess);
  install(mo::map_writers().domain_input, &ro::classic_domain_input);
  install(mo::map_writers().route_categories, &ro::route_categories);
  install(mo::map_writers().tau_grid, &ro::tau_output_grid);
  install(mo::map_writers().zone_cells, &ro::zone_cells);
  install(mo::map_writers().t3_headers, &ro::t3_headers);
  install(mo::map_writers().point_formats, &ro::point_formats);
  install(mo::map_writers().wrc_step, &ro::wrc_step);
  install(mo::map_writers().morphology_header, &mr::morphology_map_header);
  // The morphology maps take two entries, one for the header and one for the step, both from
  // module_runs. They describe the same output, so a value added in the step needs its counterpart
  // in the header.
  install(mo::map_writers().morphology_step, &mr::morphology_map_step);
  install(mo::map_writers().sgs_corners, &subgrid_preprocessing::sgs_hr_cnr_intp_velix);
  install(mo::map_writers().quadtree_point_values, &gsr::quadtree_point_values);
  install(mo::map_writers().quadtree_kmo, &quadtree_results::write_quadtree_kmo);
  // The counterpart of the wrc_step entry above for the end of the run. Both routines live in
  // run_outputs, but they are reached through different structs because the final outputs have
  // their own set of writers.
  install(mo::final_output_writers().write_wrc_maxima, &ro::wrc_maxima);
  install(mo::final_output_writers().xmdf_wll_action, &packaging::final_wll_action_with_results);
  install(mo::final_output_writers().xmdf_write_wll_results, &of::final_wll_results);
  install(mo::final_output_writers().select_quadtree_level, &gsr::select_quadtree_output_level);
  install(mo::viewer_services().wrr_grid_fill, &ro::wrr_grid_fill);
  // Map output is given map_mesh_num and map_shares_corner rather than the plain get_mesh_num,
  // which the sub-grid preprocessing's mesh_number slot calls directly. A change to the arguments
  // of the plain query therefore touches the lambda in install_solver_services, not this entry.
  install(mo::quadtree_services().get_mesh_num, &quadtree_results::map_mesh_num);
  install(mo::quadtree_services().shares_corner, &quadtree_results::map_shares_corner);
  install(mo::quadtree_services().output_activity, &quadtree_results::map_output_activity);
  install(mo::quadtree_services().fill_results, &quadtree_results::quadtree_fill_results);
  install(mo::quadtree_services().face_flag, &quadtree_results::quadtree_face_flag);
  install(mo::quadtree_services().face_values, &quadtree_results::quadtree_face_values);
  // Unlike the six quadtree answers above, which come from quadtree_results, a zone's cell count
  // comes from grid_solver_run. So do the point values and the choice of output level installed
  // earlier in this function.
  install(mo::quadtree_services().zone_cell_count, &gsr::quadtree_zone_cell_count);

  // commands: the end stage (the folder's own, installed here: the interpreter's tests read
  // control files without it), the FEWS file's hours, the end stage's solver devices, 1D plot
  // timing, quadtree set-up and module starts, the materials file's n-versus-depth tables, the
  // interface layers, the pass 2 and pass 3 readers and the constituent scan.
  install(cm::interpreter_hooks().end_stage, &cm::run_end_stage);
  install(cm::interpreter_hooks().fews_duration_hours, &bd::fews_duration_hours);
  install(cm::interpreter_hooks().ad_scan_for_constituents, &mr::ad_scan_for_constituents);
  // The device count travels from the interpreter's end stage down to the grid solver coupling
  // through this slot, so the commands folder can hand over the number without naming a solver.
  install(cm::end_stage_services().set_solver_device_count, &gsc::set_velix_device_count);
  install(cm::end_stage_services().set_network_plot_output_timing, &ns::set_jolda_plot_output_timing);
  install(cm::end_stage_services().quadtree_setup, &quadtree_setup::quadtree_setup);
  install(cm::end_stage_services().morphology_start, &mr::morphology_start);
  // The advection-dispersion module is entered at several points of a run, each with its own slot:
  // ad_domain_current when a domain is selected, ad_scan_for_constituents from the interpreter,
  // ad_start at the end stage, ad_setup_s2 in set-up stage 2, ad_sweep in the classic scheme and
  // gather_ad_boundaries for the external solver. The morphology module follows much the same
  // pattern. A change to what one of these prepares has to hold for the later ones.
  install(cm::end_stage_services().ad_start, &mr::ad_start);
  install(cm::materials_hooks().read_n_vs_depth_csv, &gc::read_material_n_vs_depth);
  // The external 1D scheme's nodes, channels and water-level lines are handled in two rounds:
  // interface_hooks gets the counting routines, pass3_hooks the ones that read and store the same
  // layers. The cyclone track is split in the same way. If the two rounds disagreed on which
  // objects to accept, the counts would no longer fit what is stored, so change the acceptance
  // rules in both.
  install(cm::interface_hooks().read_x1d_nodes, &ns::count_x1d_nodes);
  install(cm::interface_hooks().read_x1d_channels, &ns::count_x1d_channels);
  install(cm::interface_hooks().read_wll_layer, &count_x1d_wll_layer);
  install(cm::interface_hooks().read_cyclone_track, &ro::count_cyclone_track);
  install(cm::pass2_hooks().po_region_cells, &cell_selection::po_region_cells);
  install(cm::pass2_hooks().initial_level_grid, &domain_binding::initial_level_grid);
  install(cm::pass3_hooks().read_x1d_nodes, &ns::store_x1d_nodes);
  install(cm::pass3_hooks().read_wll_layer, &read_x1d_wll_layer);
  install(cm::pass3_hooks().read_x1d_channels, &ns::store_x1d_channels);
  // The water-level line entries of this pass are routines of the stages, while the nodes and
  // channels beside them belong to network_setup. The check layer shows what the reading entries
  // took in, so it depends on them having run.
  install(cm::pass3_hooks().write_wll_check_layer, &write_x1d_wll_check_layer);
  install(cm::pass3_hooks().read_wll_points, &read_x1d_wll_points);
  install(cm::pass3_hooks().read_metdesk_grid, &ro::open_metdesk_rainfall);
  install(cm::pass3_hooks().netcdf_rainfall_info, &gridded_inputs::netcdf_rainfall_info);
  install(cm::pass3_hooks().read_rainfall_control_file, &gridded_inputs::rainfall_control_hook);
  install(cm::pass3_hooks().read_stress_file, &gridded_inputs::read_stress_file);
  install(cm::pass3_hooks().read_cyclone_track, &ro::read_cyclone_track);
}

// The model inputs, the 2D scheme and the 1D network.
void install_input_and_network_services() {
  // geometry_control: the check layers and legacy files of the stages, the geometry layers and TINs
  // of the elevations, the grids of the gridded inputs, the sub-grid steps and cache blocks, the 1D
  // outputs at an output time.
  install(gc::kgc_services().write_grid_check_layers, &ro::write_kgc_check_layers);
  install(gc::kgc_services().read_legacy_geometry, &read_legacy_into);
  install(gc::kgc_services().sgs_set_zpts_vx, &subgrid_preprocessing::sgs_set_zpts_vx);
  // Two separate routines set the sub-grid elevation points, and their names differ only in the
  // ending _b. Each has its own slot of the same name, so keep the pairs straight when editing:
  // crossed over, they would still compile if their parameter lists agree.
  install(gc::kgc_services().sgs_set_zpts_vx_b, &subgrid_preprocessing::sgs_set_zpts_vx_b);
  install(gc::kgc_services().sgs_init_domain_arrays, &subgrid_sampling::sgs_init_domain_arrays);
  // Reader and writer of the sub-grid cache blocks are installed as a pair. What sgs_write_xf puts
  // into a block has to be what sgs_read_xf expects, in the same order, so a change to one needs
  // the same change in the other.
  install(gc::kgc_services().sgs_read_xf, &subgrid_sampling::sgs_read_xf);
  install(gc::kgc_services().sgs_write_xf, &subgrid_sampling::sgs_write_xf);
  // Wrapped in a lambda because a plain function address carries no default arguments: the empty
  // call inside lets the compiler fill in any that the routine declares, while the slot itself
  // takes none.
  install(gc::kgc_services().sgs_free_temp_arrays, [] { subgrid_sampling::sgs_free_temp_arrays(); });
  install(gc::kgc_layer_services().read_geometry_gis_layer, &elevation::read_geometry_gis_layer);
  install(gc::kgc_layer_services().read_tin_surface, &elevation::read_tin_surface);
  install(gc::kgc_layer_services().read_grid, &gridded_inputs::read_kgc_grid);
  install(gc::kgc_layer_services().sgs_step, &subgrid_preprocessing::sgs_step);
  // These three hooks let the 2D side call for the 1D outputs. The count comes from
  // stored_1d_records, and the two writers are variants made for a single output time, distinct
  // from the result tables installed later for the end of the run.
  install(gc::one_d_output_hooks().output_count, &no::stored_1d_records);
  install(gc::one_d_output_hooks().wrcsvf, &no::write_1d_csv_at_output);
  install(gc::one_d_output_hooks().write_1d_mm_layers, &no::write_1d_mm_layers_at_output);

  // flood_viewer: the zones' 1D/2D link output and mesh.
  install(flood_viewer::waterride_start_services().zone_link_output, &ro::zone_link_output);
  install(flood_viewer::waterride_start_services().zone_mesh, &ro::zone_link_mesh);

  // boundary_database: the rainfall losses of 1D tables.
  install(bd::bc_1d_services().check_rainfall_start, &gridded_inputs::rainfall_excess);

  // elevation: the quadtree mesh's lookups and traversals, the TINs' sub-grid sampling.
  install(elevation::quadtree_mesh_source().queries, &quadtree_results::mesh_queries);
  install(elevation::tin_sgs_services().sample_tin, &subgrid_sampling::sgs_sample_tin);

  // cell_selection: the quadtree mesh's breaklines.
  install(cell_selection::qt_breakline_services().set_sides, &quadtree_results::quadtree_breakline_sides);
  install(cell_selection::qt_breakline_services().at_point, &quadtree_results::quadtree_breakline_at_point);

  // gridded_inputs: the quadtree outline, the high-resolution grids and corners, the check DEMs'
  // sub-grid values.
  install(gridded_inputs::quadtree_outline().corners, &quadtree_setup::quadtree_outline_corners);
  install(gridded_inputs::hr_grid_services().link_breaklines, &subgrid_preprocessing::sgs_hr_link_breaklines);
  install(gridded_inputs::hr_grid_services().grid_elevations, &subgrid_preprocessing::sgs_hr_grid_elevations);
  install(gridded_inputs::hr_corner_services().corner_level, &quadtree_results::hr_corner_level);
  install(gridded_inputs::hr_corner_services().breakline_level, &subgrid_preprocessing::sgs_hr_breakline_level);
  // Both breakline levels are installed whatever mesh the model has: sgs_hr_breakline_level just
  // above and the quadtree's version here. Nothing in this list chooses between them, so the
  // choice falls to the code that computes the corner.
  install(gridded_inputs::hr_corner_services().quadtree_breakline_level, &quadtree_results::quadtree_breakline_level);
  install(gridded_inputs::check_dem_services().subgrid_check_values, &gsr::sgs_check_dem_values);

  // classic_solver: the run's boundaries, wind, restart, 1D step, account and the modules' sweeps;
  // the time-step stages' links, trigger lines and rainfall grids.
  install(cs::classic_entry_points().set_boundaries, &classic_run::set_classic_boundaries);
  install(cs::classic_entry_points().set_variable_z, &classic_run::set_classic_variable_z);
  install(cs::classic_entry_points().interp_wind, &classic_run::classic_interp_wind);
  install(cs::classic_entry_points().write_restart_2d, &classic_run::write_classic_restart);
  // The 1D network's step has two wrappers: classic_jolda_step here for the classic scheme, and
  // coupling_jolda_step further down for the solver coupling. A change to how the 1D network is
  // advanced has to be checked in both.
  install(cs::classic_entry_points().jolda_step, &classic_jolda_step);
  install(cs::classic_entry_points().mass_balance, &classic_run::classic_account);
  // The classic scheme's mass balance is kept through two entries, the account itself and its
  // corrector. Both come from classic_account.h, and a new inflow or outflow term has to be looked
  // at in each.
  install(cs::classic_entry_points().mass_balance_corrector, &classic_run::classic_account_corrector);
  install(cs::classic_entry_points().link_flows, &time_step::classic_link_flows);
  install(cs::classic_entry_points().morphology, &mr::morphology_sweep);
  install(cs::classic_entry_points().advection_dispersion, &mr::ad_sweep);
  // The time-step services of the classic scheme have two sources: the flow across a trigger line
  // comes from classic_run, the rainfall grid from time_step.
  install(cs::boundary_services().line_flow, &classic_run::trigger_line_flow);
  install(cs::boundary_services().rainfall_grid, &time_step::rainfall_grid);

  // boundaries_2d: the automatic HQ boundaries' sub-grid conveyance.
  install(boundaries_2d::hq_subgrid_hook().face_area_frac, &gsr::sgs_hq_cell_conveyance);

  // time_step: the 1D network's own node count, after which an external scheme's nodes come.
  install(time_step::link_network_services().node_count, &nr::network_node_count);

  // network_reader: the later 1D folders' readers, checks and tables of the set-up's phases, the
  // external scheme's water-level lines.
  install(nr::phase_services().read_wll_points, &no::own_wll_points);
  install(nr::phase_services().read_iwl_points, &no::read_iwl_points);
  install(nr::phase_services().read_pit_inlet_tables, &no::store_pit_inlet_tables);
  install(nr::phase_services().read_operating_controls, &nh::read_operating_control_file);
  install(nr::phase_services().read_connectors, &ns::read_connectors_into_network);
  // This slot differs from write_wll_check_layers, two entries below, by one letter only. The
  // singular one goes to own_wll_check_layer, the plural one to own_wll_elevations, so check the
  // ending before changing either.
  install(nr::phase_services().write_wll_check_layer, &no::own_wll_check_layer);
  install(nr::phase_services().create_wlls, &no::phase_create_wlls);
  install(nr::phase_services().write_wll_check_layers, &no::own_wll_elevations);
  install(nr::phase_services().decode_channel_type_flags, &ns::decode_network_channel_types);
  install(nr::phase_services().check_special_tables, &no::check_special_channel_kinds);
  install(nr::phase_services().interpolate_sections, &ns::interpolate_network_sections);
  install(nr::phase_services().setup_manholes, &ns::setup_network_manholes);
  install(nr::phase_services().read_1d_bcs, &ns::read_network_bcs);
  // Reading and checking the 1D boundary conditions are separate slots. The check works on what
  // read_network_bcs has taken in, so a caller has to go through the reading entry first.
  install(nr::phase_services().check_1d_bcs, &ns::check_network_bcs);
  install(nr::phase_services().structures, &no::check_special_channels_phase);
  install(nr::check_file_services().write_1d_check_csv, &no::write_1d_check_csv);
  // The slot is named after the blockage and the routine after the open fraction, which run in
  // opposite senses. Read the routine before using its value as either.
  install(nr::structure_services().set_culvert_blockage, &no::culvert_open_fraction);
  // The network's own water-level lines are created by phase_create_wlls, installed above. This
  // separate entry serves the lines of the external scheme, which the stages snap themselves.
  install(nr::create_wlls_entry(), &snap_x1d_wlls);

  // network_setup: the quadtree's link exchange, stage 1's counting pass and the completion stage's
  // listings of the 1D outputs.
  install(ns::link_jolda_services().quadtree, &quadtree_results::quadtree_link_exchange);
  install(ns::jolda_stage_one_services().process_1d_network, &no::process_1d_network_stage_one);
  install(ns::completion_steps().check_section_tables, &no::check_completion_section_tables);
  install(ns::completion_steps().list_channel_properties, &no::list_channel_properties_2013);
  install(ns::completion_steps().read_special_channels, &no::read_special_channels_original);
  install(ns::completion_steps().write_nwk_check_layers, &no::write_completion_nwk_check_layers);

  // network_outputs: the stages' node cells of the mass-balance layer and report tables.
  install(no::mm_layer_hooks().prepare_node_cells, &prepare_node_cells);
  // Preparation and writing of the node cells are two steps of the same layer and both belong to
  // the stages. The collection can hold only what prepare_node_cells has set up before.
  install(no::mm_layer_hooks().write_node_cell_collection, &write_node_cells);
  install(no::end_outputs_1d_hooks().write_1d_result_tables, &write_result_tables);

  // network_hydraulics: the operating controls' 2D cells and levels.
  install(nh::oc_2d_services().grids, &gsr::oc_domain_grids);
  install(nh::oc_2d_services().levels, &gsr::oc_domain_levels);
  // Operating controls look up 2D levels in two ways: through a domain's grids and levels, the two
  // entries above, or through a mesh cell and its level, this entry and the next. Both ways are
  // installed for every model.
  install(nh::oc_2d_services().mesh_cell_at, &gsr::oc_mesh_cell_at);
  install(nh::oc_2d_services().mesh_level, &gsr::oc_mesh_level);
}

// The sub-grid steps, the solver couplings, the quadtree, the fast engine and the stages.
void install_solver_services() {
  // subgrid_preprocessing: Method C's mesh numbers on the quadtree.
  install(subgrid_preprocessing::mc_quadtree_queries().mesh_number, [](int i, int j, int level, int kind, int& n) {
    // Kind 1 goes to the corner query, which takes no kind; every other value goes to the general
    // query together with its kind. For example, i 3, j 4, level 2 and kind 1 call
    // get_corner_mesh_num(3, 4, 2, n), while kind 0 calls get_mesh_num(3, 4, 2, 0, n). The number
    // comes back through n, which is a reference, and the query's own result is passed on to the
    // caller.
    return kind == 1 ? quadtree_results::get_corner_mesh_num(i, j, level, n)
                     : quadtree_results::get_mesh_num(i, j, level, kind, n);
  });

  // grid_solver_coupling: the stages' model gathering, sub-grid tables, tracer boundaries, 1D step,
  // link exchange and run driver.
  install(gsc::coupling_services().gather_sgs_tables, &gsr::gather_velix_sgs_tables);
  install(gsc::coupling_services().gather_ad_boundaries, &mr::gather_ad_boundaries);
  install(gsc::coupling_services().kdad_start, &mr::kdad_start);
  install(gsc::coupling_services().sgs_check_face_min_elevation, &gsr::check_sgs_face_minima);
  install(gsc::coupling_services().gather_model, &gsr::gather_model);
  install(gsc::coupling_services().store_results, &gsr::store_velix_results);
  // One routine, write_run_times, serves three structs: the coupling here, the grid solver's
  // driver and the quadtree's stepping services below. A change to it shows in the run times of
  // all of these paths.
  install(gsc::coupling_services().write_run_times, &write_run_times);
  install(gsc::coupling_services().end_test_run_message, &end_test_run_message);
  install(gsc::coupling_services().gather_1d_links, &gsr::gather_velix_1d_links);
  install(gsc::coupling_step_services().jolda_step, &coupling_jolda_step);
  // push_solver_links and pull_solver_links are the two directions of one link exchange. Both have
  // to walk the links in the same order, or flows and levels would land on the wrong link.
  install(gsc::coupling_step_services().push_links, &gsr::push_solver_links);
  install(gsc::coupling_step_services().pull_links, &gsr::pull_solver_links);
  install(gsc::coupling_step_services().end_of_call_pulls, &gsr::end_of_call_pulls);
  install(gsc::coupling_step_services().send_gridded_inputs, &gsr::send_gridded_inputs);
  // The groups' values go to the records of the library that sent them.
  install(gsc::coupling_step_services().update_groups,
          [](const std::vector<real>& values, const std::vector<int>& ints, double solver_time_s) {
            // The solver is looked up at each call and not when the slot is filled, because the
            // control settings may still change after the wiring. With solver_select 3 the values
            // go to the quadtree's records; any other value, including one not yet set, sends them
            // to the grid solver's. The arguments are the same on both branches.
            if (commands::control_settings().solver_select == 3)
              ro::update_quadtree_groups(values, ints, solver_time_s);
            else
              gsr::update_velix_groups(values, ints, solver_time_s);
          });
  // The coupling step passes a status word only. write_run_summary adds the run's mass-balance
  // series and the current time itself, and on the grid solver that series holds the volume error
  // in place of ddV.
  install(gsc::coupling_step_services().write_summary_file, &write_run_summary);
  install(gsc::coupling_step_services().time_text, &gsr::velix_time_text);
  install(gsc::driver_services().read_entries, &gsr::velix_read_entries);
  // The entry reader and this storing routine are shared by the grid solver's driver, the
  // quadtree's stepping and the fast engine's loop. Whatever is changed in either has to suit all
  // three callers, although the names mention one solver only.
  install(gsc::driver_services().store_entries, &gsr::velix_store_entries);
  install(gsc::driver_services().map_output, &gsr::velix_map_output);
  install(gsc::driver_services().pull_fields, &gsr::velix_pull_fields);
  install(gsc::driver_services().pre_run, &gsr::velix_pre_run);
  install(gsc::driver_services().output_time_fields, &gsr::velix_output_time_fields);
  install(gsc::driver_services().plot_output, &gsr::velix_plot_output);
  install(gsc::driver_services().end_of_run_results, &gsr::velix_end_of_run_results);
  // The maximum fields have their own entry for the grid solver. The quadtree run uses
  // ortis_pull_tracked_maximums instead, so a new tracked maximum needs work on both sides.
  install(gsc::driver_services().maximum_fields, &gsr::velix_maximum_fields);
  install(gsc::driver_services().write_run_times, &write_run_times);

  // quadtree_coupling: the quadtree run's stepping stage and its outputs.
  install(quadtree_coupling::ortis_step_services().read_entries, &gsr::velix_read_entries);
  install(quadtree_coupling::ortis_step_services().store_entries, &gsr::velix_store_entries);
  // The quadtree run writes its maps through the same routine as the grid solver and the fast
  // engine. The three entries that follow write_run_times are the ones made for the quadtree
  // alone.
  install(quadtree_coupling::ortis_step_services().map_output, &gsr::velix_map_output);
  install(quadtree_coupling::ortis_step_services().write_run_times, &write_run_times);
  install(quadtree_coupling::ortis_step_services().pull_maximums, &gsr::ortis_pull_tracked_maximums);
  install(quadtree_coupling::ortis_step_services().evaluate_po, &gsr::evaluate_quadtree_po);
  install(quadtree_coupling::ortis_step_services().close_1d_results, &gsr::close_quadtree_1d_results);

  // fast_engine_coupling: the fast engine's entries, map output and clocks.
  install(fast_engine_coupling::fast_loop_services().read_entries, &gsr::velix_read_entries);
  install(fast_engine_coupling::fast_loop_services().store_entries, &gsr::velix_store_entries);
  install(fast_engine_coupling::fast_loop_services().map_output, &gsr::velix_map_output);
  // The fast engine prepares its output fields through its own routine, while the map output
  // itself is the shared one installed just above. Fields that the shared routine needs therefore
  // have to be filled here for this engine.
  install(fast_engine_coupling::fast_loop_services().prepare_output, &gsr::fast_engine_output_fields);
  install(fast_engine_coupling::fast_loop_services().begin_call, &gsr::fast_engine_begin_call);
  install(fast_engine_coupling::fast_loop_services().run_clocks, &gsr::fast_engine_run_clocks);

  // stages: the modules' and sub-grid sampling's slices of set-up stage 2, the solvers' run
  // statistics.
  install(s2_services().morphology_setup, &mr::morphology_setup_s2);
  install(s2_services().advection_dispersion_setup, &mr::ad_setup_s2);
  // The sub-grid storage is allocated through set-up stage 2, by the same folder whose steps are
  // installed as sgs_step and sgs_set_zpts_vx. Those later steps rely on the arrays being there.
  install(s2_services().sgs_allocate, &subgrid_preprocessing::sgs_allocate);
  install(run_state::solver_stats_reader(), &gsr::read_velix_run_stats);
  // The check-only ending and the classic run's link lists, for the solvers' runs.
  install(run_state::stage_calls().end_test_run_message, &end_test_run_message);
  install(run_state::stage_calls().take_link_lists, &take_link_lists);
}

}  // namespace

// Fills the slots for one run and is meant to be called before the first control file is read,
// since the interpreter is itself reached through a slot filled here. The three groups only name
// routines and do not call them, and no slot is named in two groups, so their order among
// themselves carries no meaning. A new service belongs in the group of the folder that owns the
// slot.
void install_run_services() {
  // A second run in one process wires again: the record of the installs starts afresh.
  core::forget_installed_fields();
  // The record has to be cleared before this point. Cleared after the groups, it would lose the
  // installs just made for the current run.
  install_base_and_output_services();
  install_input_and_network_services();
  install_solver_services();
}

}  // namespace kivran::stages
