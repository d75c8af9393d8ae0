#include "stages/stage_wiring.h"
#include "stages/map_output_wiring.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "boundaries_2d/bc_rainfall.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/sa_regions.h"
#include "boundary_database/bc_1d_services.h"
#include "boundary_database/bc_sizing_pass.h"
#include "boundary_database/fews_series.h"
#include "cell_selection/grid_check_layers.h"
#include "cell_selection/po_regions.h"
#include "commands/control_settings.h"
#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "commands/pass2.h"
#include "commands/pass2_objects.h"
#include "commands/pass2_records.h"
#include "commands/pass3.h"
#include "commands/prescan.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_reader.h"
#include "elevation/region_surfaces.h"
#include "elevation/tin_surface.h"
#include "elevation/z_routes.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "network_hydraulics/oc_reader.h"
#include "network_outputs/csv_1d_output.h"
#include "network_outputs/culvert_blockage.h"
#include "network_outputs/auto_wlls.h"
#include "network_outputs/iwl_points.h"
#include "network_outputs/mm_layers.h"
#include "network_setup/jolda_setup_s1.h"
#include "structure_hydraulics/packed_offsets.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/n_depth_tables.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_open.h"
#include "gis/gis_tracking.h"
#include "gis_objects/calibration_layer.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/link_check_layers.h"
#include "gis_objects/mif_styles.h"
#include "gridded_inputs/gauge_records.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/stress_input.h"
#include "network_setup/auto_1d_nodes.h"
#include "network_reader/check_files_1d.h"
#include "network_outputs/completion_stage.h"
#include "network_outputs/special_channel_steps.h"
#include "network_setup/bc_checks_install.h"
#include "network_setup/channel_type_flags.h"
#include "network_setup/connectors_1d.h"
#include "network_setup/structure_variant_checks.h"
#include "network_reader/jolda_options.h"
#include "network_setup/manholes.h"
#include "network_setup/section_interpolation.h"
#include "network_setup/structure_groups.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "network_reader/nwk_layer_reader.h"
#include "network_reader/phase_services.h"
#include "output_formats/weir_defaults.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_settings.h"
#include "packaging/mesh_writer.h"
#include "packaging/wll_mesh.h"
#include "stages/auto_terminate.h"
#include "stages/bc_reader_adapter.h"
#include "stages/oc_domains.h"
#include "stages/output_format_wiring.h"
#include "stages/classic_run.h"
#include "stages/time_loop.h"
#include "stages/end_of_run.h"
#include "stages/init_2d_adapter.h"
#include "stages/jolda_wiring.h"
#include "stages/classic_wind.h"
#include "stages/links_2d2d_run.h"
#include "stages/nesting_setup.h"
#include "stages/plot_output_run.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/setup_s2_state.h"
#include "stages/setup_s3.h"
#include "stages/setup_s3_links.h"
#include "stages/setup_s3_checks.h"
#include "stages/setup_s3_geometry.h"
#include "stages/setup_s3_outputs.h"
#include "stages/domain_tables.h"
#include "time_step/classic_boundary_services.h"
#include "time_step/classic_link_flows.h"
#include "stages/service_bridges.h"
#include "stages/stage_services.h"
#include "stages/summaries.h"
#include "stages/waterride_start.h"
#include "network_outputs/process_1d_network.h"
#include "network_outputs/wll_elevations.h"
#include "network_outputs/wll_point_layer.h"
#include "output_formats/weir_defaults.h"
#include "stages/velix_gather.h"
#include "stages/velix_run_wiring.h"
#include "stages/workspace_services.h"
#include "structure_hydraulics/level_tables.h"
#include "time_step/po_series.h"

namespace kivran::stages {
namespace {

void prescan_plot_output(int log_unit, int domain, int n_domains, std::int32_t counts[6]) {
  commands::prescan_control_files(control_passes::control_file_stack().main_unit, log_unit, domain, n_domains);
  plot_output_sizes(commands::prescan_state().counts(domain), counts);
}

void read_grid(geometry_control::GridSampleCall& call) {
  const gridded_inputs::SampleKinds kinds = {call.cells, call.u, call.v, call.corners};
  std::int32_t format = 0;
  gridded_inputs::read_grid_points(call.approach == 2 ? gridded_inputs::GridMethod::kB
                                                      : gridded_inputs::GridMethod::kA,
                                   call.file, call.log_unit, call.interpolate, kinds, *call.points, call.count,
                                   format);
}

void netcdf_rainfall_info(const std::string& value, int log_unit, commands::NetcdfRainfallInfo& info) {
  gridded_inputs::kdrdncf_rf_info(value, log_unit);
  const gridded_inputs::RfNcInfo& nc = gridded_inputs::rf_nc_info();
  info.n_times = nc.n_times;
  info.first_time = static_cast<real>(nc.first_time);
}


// The boundary file's sizing pass for set-up stage s2. The domain's grid comes from the
// domain itself once it is current; before that (stage s2 runs before any domain is made
// current) from the grid stage s2 has just worked out for it, so that cells are never
// judged against an empty grid.
void scan_bc_file(int bc_unit, int log_unit, int domain, StageOneWork& /*work*/,
                  std::int32_t counts[kBcScanFields], bool& stream) {
  namespace bd = boundary_database;
  namespace gc = geometry_control;
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::InterfaceSettings& in = cs.interface;
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  bd::SizingCall call;
  call.unit = bc_unit;
  call.log_unit = log_unit;
  call.domain = domain;
  call.zero_before = cs.bc_events.bc_zero_flow_start;
  call.zero_after = cs.bc_events.bc_zero_flow_end;
  // Model paths may use either separator; the folder keeps its own.
  if (k < cs.files.bc_control_file.size()) call.folder = core::path_folder(cs.files.bc_control_file[k]);

  const gc::Domains2D& domains = gc::domains_2d();
  const gc::Domain2D& current = gc::domain_2d();
  const bool current_is_this = domains.current == domain && current.n_rows > 0 && current.n_cols > 0;
  const std::vector<DomainGrid>& grids = setup_s2_state().grids;
  // The reader's grid, nested offsets included: sizes and cells read agree.
  call.grid = boundary_grid(domain);
  if (current_is_this) {
    call.domain_name = current.name;
    call.cell_in_domain = [log_unit](int i, int j, double x, double y) {
      bool error = false;
      // Not reported: a node lies outside every domain but its own, and the reader warns of
      // a node that no domain takes (WARNING 2123).
      return gc::check_cell_in_domain(log_unit, i, j, x, y, "1D Node/Pit", false, error);
    };
  } else if (k < grids.size()) {
    call.domain_name = grids[k].label;
  } else {
    s2_fatal("ERROR 2993 - No grid is known for the 2D domain of the boundary control file.");
  }

  // Cell selection: METHOD C wins over METHOD B when both are set.
  call.method = in.boundary_cell_selection_c   ? bd::CellMethod::kC
                : in.boundary_cell_selection_b ? bd::CellMethod::kB
                                               : bd::CellMethod::kA;
  call.centre_to_centre = in.oblique_boundary_centre_to_centre;
  call.line_cell_variant = in.line_cell_selection_c && in.line_cell_selection_d;
  const std::int32_t level = control_passes::first_pass_settings().defaults_level;
  call.bc_regions = level >= 2017;  // PRE 2017 and older read no 2d_bc regions
  call.pit_offset = static_cast<double>(control_passes::run_defaults().pit_channel_offset);
  // Current connection codes carry node kinds; older defaults mark pits with a "P".
  call.sx_offset_by_node_kind = level > 2009;  // legacy connection codes at PRE 2010-10 and older
  call.sx_offset_needs_p_flag = level > 2007;  // pits told by P unless PRE 2008-08 or older
  for (const network_reader::OneDSettings::StageOneNodeLink& n : network_reader::one_d_settings().stage_one_nodes)
    call.nodes.push_back({n.x, n.y, n.connection.empty() ? std::string("    ") : n.connection, n.kind});

  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  for (int s = 1; s <= control_passes::kMaxSelected; ++s) {
    call.scenarios.push_back(slots.names[static_cast<std::size_t>(s - 1)]);
    call.events.push_back(slots.names[static_cast<std::size_t>(s - 1 + control_passes::kMaxSelected)]);
  }
  call.stream_layer = stream;

  bd::SizingCounts n;
  bd::scan_bc_file(call, n);
  stream = call.stream_layer;
  const std::int32_t v[28] = {n.nht, n.nhs, n.nhq, n.nqt, n.nqc, n.nvt, n.nvc, n.nbc(), n.nst, n.nsh,
                              n.ht_series_max, n.hs_series_max, n.hq_series_max, n.qt_series_max,
                              n.vt_series_max, n.nsx, n.nhx, n.nwp, n.wt_series_max, 0, n.st_series_max,
                              n.sh_series_max, n.nvgt, n.vg_series_max, n.sa_name_count, n.sa_cells_max,
                              n.rf_name_count, n.hxqt_series_max};
  std::copy(std::begin(v), std::end(v), counts);
  counts[28] = n.rf_layers ? 1 : 0;
  counts[29] = n.global_rainfall_bc ? 1 : 0;
}

// The automatic 1D node scan of stage 1: layer names are relative to the .kbc's own folder,
// blocks are matched against the run's scenario and event names.
void scan_1d_bc_file(int unit, std::span<real> node_x, std::span<real> node_y, std::int32_t capacity,
                     std::int32_t& qt_count, std::int32_t& link_vertex_count) {
  network_setup::BcNodeScanCall call;
  call.unit = unit;
  call.log_unit = control_passes::run_logs().log_unit;
  if (const core::UnitFile* f = core::unit_file(unit))
    call.folder = std::filesystem::path(f->path()).parent_path().string();
  call.snap_tolerance = static_cast<double>(commands::control_settings().gis.snap_tolerance);
  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  for (int s = 1; s <= control_passes::kMaxSelected; ++s) {
    call.scenarios.push_back(slots.names[static_cast<std::size_t>(s - 1)]);
    call.events.push_back(slots.names[static_cast<std::size_t>(s - 1 + control_passes::kMaxSelected)]);
  }
  network_setup::scan_1d_bc_scenarios(call, qt_count, link_vertex_count, node_x, node_y, capacity);
}

// Stage 3: the output mesh, domain by domain with the whole model's output zone current.
void write_mesh_files(int log_unit, const Workspace5& w) {
  namespace gc = geometry_control;
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.solver_select == 3) service_not_available("The quadtree output mesh is");
  packaging::MeshRunSettings run = packaging::mesh_run_settings_from_model();
  run.grid_cell_size = setup_s2_state().map_grid.dxo;
  const std::time_t start = static_cast<std::time_t>(stage_one_record().run_start_second);
  std::tm local{};
  if (start > 0 && localtime_r(&start, &local) != nullptr) run.t3s.start_date = control_passes::start_stamp(local);
  const WorkspaceLayout& layout = setup_s2_state().layout;
  const int n_domains = std::max(cs.domains.two_d_domain_count, 1);
  for (int d = 1; d <= n_domains; ++d) {
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const gc::KgcGrids& g = domain_geometry(d);
    const std::int64_t cells = static_cast<std::int64_t>(dom.nx) * dom.ny;
    packaging::DomainMeshInput in = packaging::domain_mesh_input(dom, g, d, n_domains);
    for (int z = 0; z < static_cast<int>(run.zones.size()); ++z) {
      const std::string slice = zone_flags_slice(z);
      if (w.l == nullptr || cells <= 0 || layout.size_of(slice, d) < cells) {
        core::post_message(1, "ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
                           "2D Domain = " + std::string(core::trim(dom.name)));
        core::gis_exits();
      }
      in.zone_cells.emplace_back(w.l + (layout.offset(slice, d) - 1), static_cast<std::size_t>(cells));
    }
    // The whole model's zone window where it has one for the domain, else the whole domain.
    const std::vector<output_formats::CellWindow>& windows = output_formats::output_zone_cells().zone(0).cell_window;
    if (static_cast<std::size_t>(d) <= windows.size()) in.window = windows[static_cast<std::size_t>(d - 1)];
    packaging::kdwr2dmf(log_unit, run, in);
  }
}

}  // namespace

void plot_output_sizes(const commands::PlotOutputCounts& c, std::int32_t out[6]) {
  out[0] = c.series;
  out[1] = c.flow_lines;
  out[2] = c.longest_flow_line;
  out[3] = c.longest_flow_line + 1;
  out[4] = c.profile_segments;
  out[5] = c.longest_segment;
}

// Stage 1's 1D part over the run's settings: the options, the sizing and the layout of the
// 1D arrays after what stage 1 has reserved so far.
void jolda_stage_one(const std::string& control, StageOneWork& work, OneDCounts& counts, WorkspaceSizes& sizes) {
  namespace ns = network_setup;
  const commands::ControlSettings& cs = commands::control_settings();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const StageOneRecord& rec = stage_one_record();
  ns::JoldaSetupCall c;
  c.control_file = control;
  c.output_path = cs.files.output_folder + control_passes::simulation_naming().simulation_name;
  c.check_prefix = fp.check_file_prefix;
  c.build_text = control_passes::build_identity().build_text;
  c.start_time = static_cast<double>(cs.times.start_time);
  c.end_time = static_cast<double>(cs.times.end_time);
  std::vector<double> steps;
  for (std::int32_t d = 0; d < std::min(cs.domains.two_d_domain_count, commands::kMaxDomains); ++d)
    steps.push_back(static_cast<double>(cs.times.domain_timestep[static_cast<std::size_t>(d)]));
  if (steps.empty()) steps.push_back(static_cast<double>(cs.times.timestep));
  c.step.solver_select = cs.solver_select;
  c.step.smallest_2d = *std::min_element(steps.begin(), steps.end());
  c.step.largest_2d = *std::max_element(steps.begin(), steps.end());
  c.step.domain_timesteps = steps;
  c.step.link_iterations = cs.iterations.number_2d2d_link_iterations;
  c.step.level.year = fp.defaults_level;
  for (std::size_t i = 0; i < c.step.level.since.size(); ++i) c.step.level.since[i] = fp.legacy[i];
  c.step.level.us_units = control_passes::unit_constants().us_customary;
  c.interval.solver_select = cs.solver_select;
  c.interval.ts_start = static_cast<double>(cs.times.time_series_output_start);
  c.interval.ts_interval = static_cast<double>(cs.output_timing.time_series_output_interval);
  c.interval.reveal_1d_nodes = cs.interface.reveal_1d_nodes;
  c.interval.ts_netcdf = cs.output_timing.time_series_netcdf_found;
  // The model-wide check-file selection decides the 1D check files with the 1D control file's
  // own choice: any selection of check files switches them on.
  std::vector<ns::CheckFileRecord> records(1);
  const std::vector<control_passes::OutputSelection>& checks = control_passes::check_file_selections();
  if (fp.check_file_prefix.empty())
    records[0].mode = ns::kCheckModeNone;
  else if (!checks.empty())
    records[0].mode = checks[0].mode;
  c.check_records = records;
  c.network_present = rec.one_d_flag_b;
  c.output_on = rec.one_d_flag_c;
  c.auto_node_count = rec.auto_node_count;
  c.output_zone_count = cs.output_zone_count();
  c.linkage = cs.domains.linkage_1d2d;
  c.log_unit = work.log_unit;
  ns::JoldaWorkspaceSizes ws{sizes.mmc, sizes.mmc8, sizes.mmcc};
  const ns::JoldaSetupResult r = ns::jolda_setup_s1(c, ws);
  network_outputs::completion_state().link_nodes_only = r.automatic_nodes_only;
  one_d_setup_record() = {r.jof_unit, r.mb1d_unit, std::max<std::int32_t>(r.iterations, 1), r.dimensions.output_times};
  end_of_run_settings().one_d_outputs = cs.domains.linkage_1d2d || cs.solver.virtual_pipe || r.dimensions.values.node_count > 0;
  // The 1D network set-up of stage 3 reads the whole network only when it is linked to the
  // 2D domains or carries virtual pipes; generated nodes alone are only named and ordered.
  network_reader::OneDSwitches& sw = network_reader::one_d_switches();
  sw.linkage_1d2d_on = cs.domains.linkage_1d2d;
  sw.virtual_pipes_on = cs.solver.virtual_pipe;
  sw.full_network_read = sw.linkage_1d2d_on || sw.virtual_pipes_on;
  sw.order_ids = sw.full_network_read || (rec.auto_node_count >= 1 && cs.interface.reveal_1d_nodes);
  sizes.mmc = ws.mmc;
  sizes.mmc8 = ws.mmc8;
  sizes.mmcc = ws.mmcc;
  const network_reader::JoldaCounts& v = r.dimensions.values;
  counts.node_count = v.node_count;
  const std::int32_t dims[8] = {v.node_count,        v.na_table_length, v.channels_per_node,
                                v.channel_count,     v.channel_table_length, r.dimensions.output_times,
                                r.dimensions.longest_table, r.dimensions.results_length};
  std::copy(std::begin(dims), std::end(dims), counts.dimensions);
}

void install_stage_wiring() {
  commands::install_later_passes();
  geometry_control::install_n_depth_reader();
  network_outputs::install_1d_result_writers();
  network_outputs::install_completion_stage();
  network_outputs::install_special_channel_steps();
  network_setup::install_bc_checks();
  s2_services().prescan_plot_output = &prescan_plot_output;
  geometry_control::kgc_layer_services().read_grid = &read_grid;
  commands::pass3_hooks().netcdf_rainfall_info = &netcdf_rainfall_info;
  elevation::install_geometry_layer_reader();
  elevation::install_tin_reader();
  elevation::install_region_surfaces();
  // Rainfall grids from gauges, external stress files, rainfall excess of 1D tables.
  gridded_inputs::install_gauge_generators();
  cell_selection::install_po_regions();
  s2_services().scan_bc_file = &scan_bc_file;
  // Stage 1: the domain made current and its boundary file scanned for automatic 1D nodes.
  stage_services().kdinit_2d_domain = &geometry_control::kdinit_2d_domain;
  stage_services().reset_auto_1d_nodes = [] { network_setup::auto_node_list().reset(); };
  stage_services().scan_1d_bc_scenarios = &scan_1d_bc_file;
  // The temporary 1D arrays hold one entry per automatic 1D node; their text cells end with
  // the last section.
  stage_services().set_packed_offsets = [](bool linked) {
    const std::int64_t n = std::max<std::int64_t>(stage_one_record().auto_node_count, 1);
    return structure_hydraulics::set_packed_offsets(linked, n, false)[18];
  };
  stage_services().jolda_setup_s1 = &jolda_stage_one;
  // Stage 1's counting of the 1D network; the weir defaults are filled before the 1D network
  // is read; the set-up's own phases.
  network_outputs::install_stage_one_counting();
  network_outputs::install_iwl_reader();
  network_outputs::install_create_wlls();
  network_outputs::install_wll_elevations();
  network_outputs::install_wll_point_reader();
  network_outputs::install_1d_mm_layers();
  network_outputs::install_culvert_blockage();
  network_setup::jolda_stage_one_services().init_hazard_tables = &output_formats::init_weir_defaults;
  network_reader::install_setup_phases();
  network_reader::install_element_reader();
  network_setup::install_connector_reader();
  network_setup::install_x1d_readers();
  network_setup::install_channel_type_decoder();
  network_setup::install_section_interpolation();
  network_setup::install_manhole_setup();
  network_setup::install_completion_checks();
  network_hydraulics::install_operating_control_reader();
  install_oc_domain_services();
  install_jolda_step();
  commands::end_stage_services().set_network_plot_output_timing = [](real start, real interval, real excel) {
    network_setup::jolda_plot_output_timing() = {static_cast<double>(start), static_cast<double>(interval),
                                                 static_cast<double>(excel)};
  };
  stage_services().set_jolda_workspace = &network_setup::set_jolda_workspace;
  boundary_database::install_series_readers();
  // The control file's FEWS input file sets the run's end time, and the origin of the FEWS
  // CSV series read later in the run.
  commands::interpreter_hooks().fews_duration_hours = [](const std::string& file, bool csv, int log_unit) {
    std::string start;
    real duration = 0;
    if (csv)
      boundary_database::fews_csv_duration(file, log_unit, start, duration);
    else
      boundary_database::fews_xml_duration(file, log_unit, start, duration);
    return static_cast<double>(duration);
  };
  boundary_database::bc_1d_services().interp_table = &structure_hydraulics::interp_table;
  boundary_database::bc_1d_services().set_auto_iwl = &control_passes::set_auto_iwl;
  // Stage 3: each domain's boundary control file read into its boundary slots.
  s3_services().read_boundary_file = &read_domain_bc_file;
  // Stage 3: the 1D network set-up over the tables that the 1D sizing of stage 1 made.
  // Channels that the run's channel pass has no rule for are refused here, once the options
  // have chosen the pass and the set-up has decoded the channel types, rather than mid-run.
  s3_services().setup_1d_network = [](const Workspace5& w) {
    set_oc_setup_workspace(w);
    network_reader::setup_1d_network();
    const network_reader::JoldaOptions& o = network_reader::jolda_options();
    network_setup::check_structure_variant(o.routines_2013 && o.culvert_f);
    network_reader::stop_on_setup_error();
    size_1d_results();
  };
  // Stage 3: the 1D check files; the completion stage may find no 1D/2D link left.
  s3_services().write_1d_check_files = [](const Workspace5&) {
    bool& linkage = commands::control_settings().domains.linkage_1d2d;
    network_reader::write_1d_check_files(control_passes::run_logs().log_unit, linkage);
  };
  // End of run: the flood viewer's zone files that set-up stage 3 opened.
  end_of_run_services().close_wrc_files = [](std::int32_t zone) { close_waterride_zone(zone); };
  install_geometry_counting();
  s3_services().create_plot_layers = &create_plot_layers;
  // Stage 3: each domain's geometry into its workspace slices, its output-zone cells and
  // its instability level.
  install_s3_geometry();
  // Stage 3: each domain's start state from its grids, boundary slots and materials.
  install_init_2d();
  // Stage 3: each domain's boundary cells checked against its start state.
  install_s3_checks();
  // Stage 3: nested domains linked to their parents, and their start levels.
  install_nesting_setup();
  // Stage 3: the nodes of the link lines between 2D domains and their storage tables.
  install_2d2d_links();
  // The classic time loop starts afresh from what this run's set-up leaves.
  reset_classic_run();
  // Stage 3: the output mesh files and the mesh the map output reads.
  s3_services().write_mesh_files = &write_mesh_files;
  packaging::mesh_wll_services().write_wll_2dm = &packaging::write_own_wll_2dm;
  // Stage 3: the remaining check files, the Zpt range, trimming, grid output and cell counts.
  install_s3_outputs();
  install_output_format_wiring();
  // Entry points whose routines exist elsewhere: the flood viewer's domain frames, the
  // object-layer record counts of stage s2, the 1D table look-up, the hazard labels of the
  // settings echo, the quadtree model's release at the end of a run, the auto-terminate
  // set-up, the geometry control file's grid check layers and the MetDesk rainfall series.
  install_service_bridges();
  // Domain selection copies each entry's control-file values and set-up counts.
  install_domain_tables();
  // The classic scheme's boundary step: trigger-line flows and the rainfall grid sequence.
  time_step::install_classic_boundary_services();
  // The classic sweeps' 1D/2D links, and the per-node index of HX and SX links.
  time_step::install_classic_link_flows();
  time_loop_services().start_link_flows = [](int domain) {
    std::vector<classic_solver::ClassicDomain<real>>& domains = classic_run().domains;
    if (domain >= 1 && static_cast<std::size_t>(domain) <= domains.size())
      time_step::classic_link_flows_at_start(domains[static_cast<std::size_t>(domain - 1)]);
  };
  install_link_index_services();
  install_node_cell_collection();
  install_outside_scheme_services();
  // The map output of the run's output times.
  install_map_output();
  // Run start, the step stages and the end of the loop: their entry points.
  install_time_loop();
  // The grid solver hand-over, its model gathering and the device count of the end stage.
  install_velix_coupling();
  // The grid solver's run: its coupling step and run driver.
  install_velix_run();
  // The classic run's plot output, route cut-offs and long profiles.
  install_plot_output_run();
  // Wind on the classic domains.
  install_classic_wind();
}

// ---- geometry counts of set-up stage s2 --------------------------------------------------

namespace {

// A route object may carry its own cut-off values, more than "Set Route Cut Off Value" gives:
// the cut-off slots are sized for the most that any one route was counted with.
std::int32_t count_geometry_layer(const std::string& command, const std::string& value, int log_unit,
                                  const std::string& mode, std::int32_t& sgs_points, std::int64_t& route_cells,
                                  std::int64_t& longest_route) {
  elevation::route_count_figures().reset();
  load_shape_kind_settings(geometry_control::domains_2d().current);
  const std::int32_t n =
      elevation::count_geometry_layer(command, value, log_unit, mode, sgs_points, route_cells, longest_route);
  ScanRunState& scan = scan_run_state();
  scan.max_route_cutoff_values = std::max(scan.max_route_cutoff_values, elevation::route_count_figures().max_cut_offs);
  return n;
}

}  // namespace

// ---- plot-output layers of set-up stage 3 ---------------------------------------------------

void create_plot_layers(const std::string& folder, int log_unit) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const std::string ext(core::trim(fp.gis_output_extension));
  const std::string prefix = folder + std::string(core::trim(control_passes::simulation_naming().simulation_name));
  // A MapInfo layer holds one geometry per file name; a shapefile set adds the letter itself.
  const bool mapinfo = gis::gisCheckFileFormat(ext, false) == 1;
  int ids[3] = {0, 0, 0};
  const char* letters[3] = {"P", "L", "R"};
  for (int k = 0; k < 3; ++k)
    gis_objects::write_files(mapinfo ? std::string("PLOT_") + letters[k] : std::string("PLOT"), prefix, "",
                             letters[k], ext, log_unit, ids[k]);
  // Every kind's layer is current, whether or not the model has objects of that kind: the
  // object writers draw points only when the lines layer is open too.
  commands::PlotObjectLayers& layers = commands::plot_object_layers();
  layers.point_layer = ids[0];
  layers.line_layer = ids[1];
  cell_selection::po_region_layer() = ids[2];
  // The object writers add to the layers until the run ends; its end closes them.
  for (int k = 0; k < 3; ++k) end_of_run_settings().ts_layer_ids[static_cast<std::size_t>(k)] = ids[k];
}

void forget_previous_run() {
  // The last run's files stay open where it ended (a check-only run leaves its log, its
  // workspace and its messages layer open for the process's end). Every one is closed and both
  // tables start again as at load: a file left open would refuse this run's file of the same
  // name, and a layer or unit number left over would name whatever this run opens under it.
  core::unit_table().reset();
  gis::gis_layer_table().reset();
  gis::tracked_layer_list().reset();
  core::ExitState& x = core::exit_state();
  x.input_log_unit = x.output_log_unit = x.copy_list_unit = 0;
  geometry_control::domains_2d().reset();
  // The GIS log unit, the messages layers and the place of unlocated messages are set again
  // once this run's log and workspace are open; until then they must name nothing.
  gis::gis_settings().reset();
  gis::messages_layer_state().reset();
  commands::plot_object_layers().reset();
  commands::pass2_check_layers().reset();
  cell_selection::po_region_layer() = 0;
  cell_selection::grid_check_layer_id() = 0;
  gis_objects::link_check_layer_ids().reset();
  gis_objects::calibration_layers().reset();
  end_of_run_settings().reset();
  // What the last run read and worked out for its domains. The boundary reader numbers its
  // boundaries run-wide and keeps its check layer's id; the sizing pass keeps the database,
  // event and blank-type commands of the files it read; the geometry reader keeps each
  // domain's constant IWL; the tables of regions, slots and plot outputs are only ever grown
  // and refilled domain by domain, so a domain the new run does not have would stay behind.
  boundary_database::sizing_state().reset();
  // The FEWS readers size their arrays by the longest series the sizing pass met, run-wide.
  boundary_database::fews_state().reset();
  boundaries_2d::bc_reader_context().reset();
  boundaries_2d::sa_region_store().reset();
  boundaries_2d::sa_stage_state().reset();
  geometry_control::kgc_run_state().reset();
  domain_bc_slots().clear();
  domain_geometry_grids().clear();
  cell_selection::po_region_store().reset();
  commands::domain_plot_outputs().reset();
  time_step::po_run().reset();
  output_formats::output_zone_cells().reset();
  control_passes::zone_outputs().reset();
  run_report_data().reset();
  setup_message_totals() = SetupMessageTotals{};
  // The log files are opened again by this run; a skipped global log line holds for one run.
  control_passes::run_logs().reset();
  // The control file's settings start from their program-start defaults, as in a new
  // process: the interpreter resets only some of them, the others hold what a file set.
  commands::reset_control_settings();
  // Set by what a run's files contain, never unset by one that lacks it: "Set IWL == AUTO",
  // the rainfall grids (a second set is refused), the external stress and the rainfall advice
  // given once a run. Random check-layer colours start from the same place every run.
  commands::prescan_state().reset();
  commands::rainfall_grid_list().reset();
  gridded_inputs::stress_state().reset();
  boundaries_2d::rainfall_run_state().reset();
  gis_objects::restart_random_colours();
  // Likewise the gauge display of a GLO command, the depth-varying n tables of the materials
  // file, the sub-grid and thin-line element lists of the geometry layers, and the auto
  // termination monitor.
  commands::gauge_display().reset();
  geometry_control::n_depth_tables().reset();
  elevation::sgs_point_list().reset();
  elevation::hr_thin_line_lists().reset();
  elevation::hr_polyline_store().reset();
  auto_terminate_state().reset();
  time_loop().reset();
}

void install_geometry_counting() { s2_services().count_geometry_layer = &count_geometry_layer; }

}  // namespace kivran::stages
