/*
 * Works through the output zones of a run and opens or creates the map result files of each. For
 * every format slot the data-type list is parsed into one shared request, and the slot's function
 * opens files and sets switches from it. All of this happens in a working copy of the current
 * zone, so a zone must be selected before its slots run and its state stored back afterwards. The
 * stored states are merged into a run-wide type table, and that table yields the lists of maxima
 * the solver tracks. Wind output may be withdrawn later, and result files that stayed empty are
 * removed when the process ends.
 */
#include "control_passes/zone_outputs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

// One instance for the process. The slot functions communicate through its request, work and
// output_prefix members instead of parameters, so the order of calls matters.
ZoneOutputs g_zones;
// Function pointers set from outside. A null netCDF or XMDF creator stops the run when that format
// is used, a null take_settings ends the preparation early, and a null type_label falls back to
// the type number.
ZoneOutputServices g_services;

std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The file suffixes of a type in the binary grid (KGO) and mesh (DAT) formats, in the order
// their files are opened. Hazards come after F; UD, AD and VAng are handled after the table.
struct TypeFiles {
  // 0 is not a type but marks the place in the opening order where the hazard files go.
  int type;
  const char* kgo_first;   // nullptr: no KGO file
  const char* kgo_second;  // the direction file of a vector type
  // Has to be set in every row except the hazard marker: it is appended to the prefix and turned
  // into a string without a null check.
  const char* dat;
};
constexpr TypeFiles kTypeFiles[] = {
    {kTypeH, "_h.kgo", nullptr, "_h.dat"},         {kTypeD, "_d.kgo", nullptr, "_d.dat"},
    {kTypeV, "_Vm.kgo", "_Va.kgo", "_V.dat"},      {kTypeQ, "_qmag.kgo", "_qang.kgo", "_q.dat"},
    {kTypeN, "_n.kgo", nullptr, "_n.dat"},         {kTypeN2, "_n2.kgo", nullptr, "_n2.dat"},
    {kTypeT, "_t.kgo", nullptr, "_t.dat"},         {kTypeR, "_R.kgo", nullptr, "_R.dat"},
    {kTypeE, "_E.kgo", nullptr, "_E.dat"},         {kTypeF, "_F.kgo", nullptr, "_F.dat"},
    {0, nullptr, nullptr, nullptr},  // the hazard entries
    {kTypeZh, "_ZH.kgo", nullptr, "_ZH.dat"},      {kTypeS1, "_S1.kgo", nullptr, "_S1.dat"},
    {kTypeMb1, "_MB1.kgo", nullptr, "_MB1.dat"},   {kTypeMb2, "_MB2.kgo", nullptr, "_MB2.dat"},
    {kTypeSs, "_SS.kgo", nullptr, "_SS.dat"},      {kTypeRfr, "_RFR.kgo", nullptr, "_RFR.dat"},
    {kTypeRfc, "_RFC.kgo", nullptr, "_RFC.dat"},   {kTypeWind, "_WImag.kgo", "_WIang.kgo", "_WI.dat"},
    {kTypeAp, "_AP.kgo", nullptr, "_AP.dat"},      {kTypeFlc, "_FLC.kgo", nullptr, "_FLC.dat"},
    {kTypeCwf, "_CWF.kgo", nullptr, "_CWF.dat"},   {kTypeCr, "_Cr.kgo", nullptr, "_Cr.dat"},
    {kTypeRc, "_RC.kgo", nullptr, "_RC.dat"},      {kTypeTimes, "_Times.kgo", nullptr, "_Times.dat"},
    {kTypeBss, "_BSS.kgo", nullptr, "_BSS.dat"},   {kTypeSp, "_SP.kgo", nullptr, "_SP.dat"},
    {kTypeCi, "_CI.kgo", nullptr, "_CI.dat"},      {kTypeIr, "_IR.kgo", nullptr, "_IR.dat"},
    {kTypeDgw, "_dGW.kgo", nullptr, "_dGW.dat"},   {kTypeDt, "_dt.kgo", nullptr, "_dt.dat"},
    {kTypeCml, nullptr, nullptr, "_cml.dat"},      {kTypeTau, nullptr, nullptr, "_tau.dat"},
};

// Depends on the zone last passed to select_zone, not on a zone held by the caller.
std::string prefix() { return std::string(core::trim(g_zones.output_prefix)); }

void console_and_log(std::string_view text, bool blank_before = false) {
  if (blank_before) core::write_console_and_log(g_zones.run.log_unit, "");
  core::write_console_and_log(g_zones.run.log_unit, text);
}

// Going through open_zone_file records the path, so that the file can be removed at exit if it
// stayed empty.
void open_file(int& unit, std::string_view mode, const std::string& name) { open_zone_file(unit, mode, name); }

// A format needs both the user's choice and the enabling switch, which prepare_output_zones turns
// on for all slots of a zone.
bool format_on(const ZoneOutputRecord& zone, int slot) {
  return zone.settings.format[at(slot)] && zone.settings.slot_enabled[at(slot)];
}

std::string hazard_label_of_entry(int i) { return hazard_output_label(g_zones.hazards.code[at(i)]); }

// Calls f with the entry number, starting at 1, of each hazard the current slot asked for. The
// list is run-wide, so unmarked entries belong to other slots or zones. Entry i is map type
// kHazardTypeOffset + i.
template <class F>
void for_each_marked_hazard(F&& f) {
  const HazardOutputList& h = g_zones.hazards;
  for (int i = 1; i <= h.count; ++i) {
    if (h.mark[at(i)] == 1) f(i);
  }
}

// Sets entries to 1 and clears none, so the row must have been filled with -1 by
// reset_working_state. UD 3 lands in entry 33, constituent 2 in 62 and its mass in 82.
void record_format_types(TypeRow& row, int slot) {
  const SlotRequest& r = g_zones.request;
  for (int k = 1; k <= 30; ++k) {
    if (r.wants(k)) row[at(k)] = 1;
  }
  for (int k = 1; k <= kUdOutputs; ++k) {
    if (r.ud[at(k)]) row[at(30 + k)] = 1;
  }
  for_each_marked_hazard([&](int i) { row[at(kHazardTypeOffset + i)] = 1; });
  for (int k : {kTypeVAng, kTypeCml, kTypeTau}) {
    if (r.wants(k)) row[at(k)] = 1;
  }
  for (int c = 1; c <= kAdOutputs; ++c) {
    if (r.ad[at(c)]) row[at(60 + c)] = 1;
    if (r.ad_mass[at(c)]) row[at(80 + c)] = 1;
  }
  // The remaining entries are the magnitudes of the vector types, which these three formats do not
  // record.
  if (slot == kSlotGis || slot == kSlotTmo || slot == kSlotCc) return;
  if (r.wants(kTypeV)) row[kTypeVMag] = 1;
  if (r.wants(kTypeQ)) row[kTypeQMag] = 1;
  if (r.wants(kTypeWind)) row[kTypeWindMag] = 1;
}

// Keeps n2, FLC and CWF only for the high- and low-resolution meshes.
void gux_resolution_rule(const ZoneOutputRecord& zone) {
  const int res = zone.settings.gux_resolution;
  if (res != kGuxHighRes && res != kGuxLowRes) {
    // Changes the shared request itself, so it has to run before files are opened or flags set
    // from it. The next slot parses its own list again and is not affected.
    for (int t : {kTypeN2, kTypeFlc, kTypeCwf}) g_zones.request.type[at(t)] = false;
  }
  g_zones.work.xmdf_output_steps = 0;
}

std::string with_output_drive(std::string name) {
  // A blank drive leaves the name alone. With drive "Q", a name starting with "C:" starts with
  // "Q:" afterwards. The netCDF and XMDF names pass through here, the other formats keep the drive
  // of the prefix.
  if (!core::str_is_blank(g_zones.run.output_drive)) core::replace_drive_letter(name, g_zones.run.output_drive);
  return name;
}

void write_projection_file() {
  // With no projection text there is no .prj file at all, rather than an empty one.
  if (core::str_is_blank(g_zones.run.shp_projection)) return;
  int unit = 0;
  open_file(unit, "O ", prefix() + ".prj");
  core::write_unit_line(unit, core::trim(g_zones.run.shp_projection));
  core::close_unit(unit);
}

// Names and creates a netCDF map file into `record`.
void create_netcdf(NcMapRecord& record, const std::string& suffix) {
  const ZoneRunSettings& run = g_zones.run;
  std::string name = with_output_drive(prefix() + suffix);
  // The target folder has to exist before the library is asked to create a file in it.
  if (run.copy_mode) core::make_copy_folder(name);
  console_and_log("Creating NETCDF file \"" + name + "\"", true);
  core::log_file_io(name, "O");
  record.version = 2;
  const bool netcdf4 = run.netcdf_compression;
  // Level 0 goes with the format without compression; the configured level counts just when
  // compression is switched on.
  record.deflate_level = netcdf4 ? run.netcdf_compression_level : 0;
  // The call below goes through this pointer, so the code relies on gis_exits not returning.
  if (g_services.create_netcdf_map_file == nullptr) {
    core::post_message(1, "ERROR 2720 - With NETCDF call nf90_create", "    Netcdf error message: netCDF output is not available");
    core::gis_exits();
  }
  record.ncid = g_services.create_netcdf_map_file(name, netcdf4);
  // Entered as not kept. Unless note_netcdf_kept is called with this id, the file is deleted at
  // exit.
  g_zones.created_files.push_back({std::string(core::trim(name)), record.ncid, false});
  console_and_log("Created NetCDF file.");
  record.fews = run.netcdf_fews;
  console_and_log(run.netcdf_fews ? "Using FEWS compatible format." : "Using generic netcdf format.");
}

void set_netcdf_switches(NcMapRecord& nc, TypeRow& row, const ZoneOutputRecord& zone, bool cell_centred) {
  const SlotRequest& r = g_zones.request;
  const ZoneRunSettings& run = g_zones.run;
  // Switches are raised from -1 to 1 and not lowered. The second one of a pair stands for the
  // direction of a vector type.
  auto on = [](SwitchPair& p, bool both) {
    p[0] = 1;
    if (both) p[1] = 1;
  };
  for (int t = 1; t <= 30; ++t) {
    // The times are not a value grid of their own here. They are noted in the zone's row further
    // down and switched on through the time group.
    if (t == kTypeTimes || !r.wants(t)) continue;
    on(nc.value[at(t)], t == kTypeV || t == kTypeQ || t == kTypeWind);
  }
  for (int k = 1; k <= kUdOutputs; ++k) {
    if (r.ud[at(k)]) on(nc.value[at(30 + k)], false);
  }
  for_each_marked_hazard([&](int i) { on(nc.value[at(kHazardTypeOffset + i)], false); });
  if (r.wants(kTypeVAng)) on(nc.value[kTypeVAng], false);
  // A constituent's mass grid, kept when the module balances its mass, beside its
  // concentration.
  for (int c = 1; c <= kAdOutputs; ++c) {
    if (r.ad[at(c)]) on(nc.value[at(60 + c)], false);
    if (r.ad_mass[at(c)]) on(nc.value[at(80 + c)], false);
  }
  // These two types reach a netCDF file through the cell-centred format alone; the raster file
  // leaves them out.
  if (cell_centred) {
    if (r.wants(kTypeCml)) on(nc.value[kTypeCml], false);
    if (r.wants(kTypeTau)) on(nc.value[kTypeTau], true);
  }
  // For the raster file this is the one entry written to its row, because run_format_slots does
  // not record types for that slot.
  if (r.wants(kTypeTimes)) row[kTypeTimes] = 1;
  if (zone.settings.maxima) {
    // Other requested types get values over time but no grid of maxima.
    for (int t : {kTypeH, kTypeD, kTypeV, kTypeE, kTypeBss, kTypeSp, kTypeDt}) {
      if (r.wants(t)) on(nc.maximum[at(t)], t == kTypeV);
    }
    for_each_marked_hazard([&](int i) { on(nc.maximum[at(kHazardTypeOffset + i)], false); });
  }
  if (zone.settings.minima) {
    for (int t : {kTypeH, kTypeD, kTypeV}) {
      if (r.wants(t)) on(nc.minimum[at(t)], t == kTypeV);
    }
  }
  // A constituent's concentration and mass keep their maxima and minima as the level does.
  for (int c = 1; c <= kAdOutputs; ++c) {
    for (const auto& [wanted, type] : {std::pair{r.ad[at(c)], 60 + c}, std::pair{r.ad_mass[at(c)], 80 + c}}) {
      if (!wanted) continue;
      if (zone.settings.maxima) on(nc.maximum[at(type)], false);
      if (zone.settings.minima) on(nc.minimum[at(type)], false);
    }
  }
  // Entry 1 is taken by the time of the peak, so n cutoffs use entries 2 to n + 1. The upper bound
  // keeps n + 1 within the table: 3 cutoffs fill entries 2, 3 and 4.
  const int n = std::clamp(run.n_time_output_cutoffs, 0, kMapOutputTypes - 1);
  if (zone.settings.maxima || n > 0) {
    if (r.wants(kTypeH)) nc.time[1][0] = 1;
    // Under the other schemes the time of peak velocity is not switched on, so just the level's
    // switch is set.
    if (r.wants(kTypeV) && run.solver_select == 1) nc.time[1][1] = 1;
    for (int e = 2; e <= n + 1; ++e) on(nc.time[at(e)], true);
  }
}

void slot_netcdf(ZoneOutputRecord& zone) {
  write_projection_file();
  create_netcdf(g_zones.work.nc, ".nc");
  set_netcdf_switches(g_zones.work.nc, zone.format_type_table[kSlotNc], zone, false);
}

void slot_cell_centred(ZoneOutputRecord& zone, int z) {
  if (z != 0) {
    core::post_message(1, "WARNING 2723 - Cell Centred NetCDF not currently available in output zone.");
    // Turned off in the settings as well, so that later readers of this zone do not count on a
    // file that was not created.
    zone.settings.format[kSlotCc] = false;
    return;
  }
  write_projection_file();
  // Checked after the projection file is written but before the netCDF file is created, so a stop
  // here leaves no netCDF file behind.
  if (g_zones.run.domain_names.size() > 1) {
    core::post_message(1, "ERROR 2722 - Cell Centred output not yet available for M2D models.");
    core::gis_exits();
  }
  create_netcdf(g_zones.work.cc, "_CC.nc");
  set_netcdf_switches(g_zones.work.cc, zone.format_type_table[kSlotCc], zone, true);
}

// Opens the per-type files of the KGO or DAT format, in the order of the type table.
void open_type_files(bool kgo, ZoneOutputRecord& zone) {
  MapOutputState& w = g_zones.work;
  const SlotRequest& r = g_zones.request;
  const std::string p = prefix();
  const char* ext = kgo ? ".kgo" : ".dat";
  // The table's order is the order in which units are opened, with UD, constituent and mass files
  // following it.
  for (const TypeFiles& f : kTypeFiles) {
    if (f.type == 0) {
      const HazardOutputList& h = g_zones.hazards;
      for (int i = 1; i <= h.count; ++i) {
        // Skips hazards that this slot did not ask for, and entries without a code, from which no
        // label could be formed.
        if (h.mark[at(i)] != 1 || h.code[at(i)] < 0) continue;
        const std::string name = p + "_" + hazard_label_of_entry(i) + ext;
        if (kgo) open_file(w.kgo_units[at(kHazardTypeOffset + i)][0], "BO", name);
        else open_file(w.dat_units[at(kHazardTypeOffset + i)], "BO", name);
      }
      continue;
    }
    if (!r.wants(f.type)) continue;
    if (!kgo) {
      open_file(w.dat_units[at(f.type)], "BO", p + f.dat);
    } else if (f.kgo_first != nullptr) {
      open_file(w.kgo_units[at(f.type)][0], "BO", p + f.kgo_first);
      if (f.kgo_second != nullptr) open_file(w.kgo_units[at(f.type)][1], "BO", p + f.kgo_second);
    }
  }
  for (int k = 1; k <= kUdOutputs; ++k) {
    if (!r.ud[at(k)]) continue;
    // dat_suffix builds the same UD and AD names for the DAT format, so a change here has to be
    // made there too.
    const std::string name = p + std::string("_UD") + std::to_string(k) + ext;
    if (kgo) open_file(w.kgo_units[at(30 + k)][0], "BO", name);
    else open_file(w.dat_units[at(30 + k)], "BO", name);
  }
  for (int c = 1; c <= kAdOutputs; ++c) {
    if (!r.ad[at(c)]) continue;
    const std::string name = p + std::string("_AD") + std::to_string(c) + ext;
    if (kgo) open_file(w.kgo_units[at(60 + c)][0], "BO", name);
    else open_file(w.dat_units[at(60 + c)], "BO", name);
  }
  // The mass files are named by the code of the dataset they hold ("MA01"), which no
  // concentration file's name can take.
  for (int c = 1; c <= kAdOutputs && !kgo; ++c) {
    if (r.ad_mass[at(c)]) open_file(w.dat_units[at(80 + c)], "BO", p + "_MA" + (c < 10 ? "0" : "") + std::to_string(c) + ext);
  }
  if (!kgo && r.wants(kTypeVAng)) open_file(w.dat_units[kTypeVAng], "BO", p + "_VAng.dat");
  // Runs after record_format_types and undoes its entries. As this comes before merge_zone_types,
  // KGO does not make the run-wide table claim these two types.
  if (kgo && r.wants(kTypeV)) {
    zone.format_type_table[kSlotKgo][kTypeVMag] = -1;
    zone.format_type_table[kSlotKgo][kTypeVAng] = -1;
  }
}

void slot_kgo(ZoneOutputRecord& zone) {
  // Opened for every zone that writes KGO, whatever types are requested; unit entry 0 is free for
  // it because types start at 1.
  open_file(g_zones.work.kgo_units[0][0], "BO", prefix() + "_wd.kgo");
  open_type_files(true, zone);
}

void slot_xmdf(ZoneOutputRecord& zone) {
  MapOutputState& w = g_zones.work;
  const ZoneRunSettings& run = g_zones.run;
  const SlotRequest& r = g_zones.request;
  // Has to come before the flags below, which are copied from the request it trims.
  gux_resolution_rule(zone);
  w.xmdf_file = with_output_drive(prefix() + ".xmdf");
  // In copy mode neither the file nor the flags are produced, so XMDF adds nothing to the run-wide
  // type table then. The line in the super file is written all the same.
  if (!run.copy_mode) {
    if (g_services.create_xmdf_file == nullptr) {
      core::post_message(1, "ERROR 2421 - Could not create XMDF output file.", "XMDF output is not available.");
      core::gis_exits();
    }
    // Holds the failure value during the call, and becomes 0 once the creation has returned.
    w.xmdf_status = -1;
    g_services.create_xmdf_file(w.xmdf_file, run.log_unit, w.xmdf_file_id);
    w.xmdf_status = 0;
    // -1 stands for no compression, which keeps it apart from a configured level.
    w.xmdf_compression = run.xmdf_compression ? run.xmdf_compression_level : -1;
    for (int t = 1; t <= 30; ++t) {
      if (r.wants(t)) w.xmdf_dataset_flags[at(t)] = 1;
    }
    for (int k = 1; k <= kUdOutputs; ++k) {
      if (r.ud[at(k)]) w.xmdf_dataset_flags[at(30 + k)] = 1;
    }
    for_each_marked_hazard([&](int i) { w.xmdf_dataset_flags[at(kHazardTypeOffset + i)] = 1; });
    for (int t : {kTypeVAng, kTypeCml, kTypeTau}) {
      if (r.wants(t)) w.xmdf_dataset_flags[at(t)] = 1;
    }
    for (int c = 1; c <= kAdOutputs; ++c) {
      if (r.ad[at(c)]) w.xmdf_dataset_flags[at(60 + c)] = 1;
      if (r.ad_mass[at(c)]) w.xmdf_dataset_flags[at(80 + c)] = 1;
    }
    if (r.wants(kTypeV)) w.xmdf_dataset_flags[kTypeVMag] = 1;
    if (r.wants(kTypeQ)) w.xmdf_dataset_flags[kTypeQMag] = 1;
    if (r.wants(kTypeWind)) w.xmdf_dataset_flags[kTypeWindMag] = 1;
  }
  write_xmdf_data_line();
}

void slot_dat(ZoneOutputRecord& zone) {
  // Trimming comes first, so that no file is opened for a dropped type; the super file lines are
  // written once the files are open.
  gux_resolution_rule(zone);
  open_type_files(false, zone);
  write_dat_data_lines(zone);
}

void slot_t3(ZoneOutputRecord& zone) {
  MapOutputState& w = g_zones.work;
  const std::string p = prefix();
  open_file(w.t3_units[1], "O ", p + ".Z.t3s");
  open_file(w.t3_units[2], "BO", p + ".T.t3s");
  open_file(w.t3_units[3], "BO", p + ".T.t3v");
  // Without maxima, units 4 and 5 keep the -1 from the reset.
  if (zone.settings.maxima) {
    open_file(w.t3_units[4], "BO", p + ".M.t3s");
    open_file(w.t3_units[5], "BO", p + ".M.t3v");
  }
  zone.settings.mesh = true;
}

void slot_tmo(ZoneOutputRecord& zone) {
  MapOutputState& w = g_zones.work;
  const std::string p = prefix();
  open_file(w.tmo_units[0][0], "BO", p + "_wd.tmo");
  for (int k = 1; k <= kMapOutputTypes; ++k) {
    // Reads the row that run_format_slots filled just before this call, not the request, so the
    // recording has to stay ahead of the slot functions.
    if (zone.format_type_table[kSlotTmo][at(k)] != 1) continue;
    // A hazard's label depends on what was registered in this run, so it is looked up and passed
    // along; other types pass an empty text.
    const std::string hazard = (k > kHazardTypeOffset && k <= kHazardTypeOffset + kMaxHazardOutputs)
                                   ? hazard_label_of_entry(k - kHazardTypeOffset)
                                   : std::string();
    // Without the label service the type number takes its place, so level, type 1, would be
    // written to a file ending in "_1c.tmo".
    const std::string label(core::trim(g_services.type_label != nullptr ? g_services.type_label(k, 3, hazard)
                                                                         : std::to_string(k)));
    // Vector types use two files, and the one held in the second unit is opened first.
    if (k == kTypeV || k == kTypeQ || k == kTypeWind) {
      open_file(w.tmo_units[at(k)][1], "BO", p + "_" + label + "ac.tmo");
      open_file(w.tmo_units[at(k)][0], "BO", p + "_" + label + "mc.tmo");
    } else {
      open_file(w.tmo_units[at(k)][0], "BO", p + "_" + label + "c.tmo");
    }
  }
}

void slot_waterride(ZoneOutputRecord& zone, bool wrr) {
  WaterRideRecord& rec = wrr ? g_zones.work.wrr : g_zones.work.wrb;
  open_file(rec.unit, "BO", prefix() + (wrr ? ".wrr" : ".wrb"));
  // Has to equal the number of codes in the next line. The list is fixed, so the zone's data types
  // have no influence on it.
  rec.item_count = 6;
  rec.item_codes = {0, -3, -1, -2, -7, -6};
  if (wrr) {
    rec.second_codes = {-3, -1, -2};
    // 116 is the byte offset of the block of maximum values in each grid result file.
    rec.header_values = {2, 116, 3, 0, 1.0, 0};
  }
  zone.settings.mesh = true;
}

// The working state of a zone before its slots run: no files, no types.
void reset_working_state(ZoneOutputRecord& zone) {
  MapOutputState& w = g_zones.work;
  w.gux_units.fill(0);
  w.gux_names.fill({});
  w.xmdf_file_id = 0;
  // -1 means not written, and merge_zone_types takes the largest value per type, so a leftover
  // unit number would report a type that this zone does not write.
  std::fill(w.dat_units.begin() + 1, w.dat_units.end(), -1);
  w.kgo_units.fill({-1, -1});
  w.tmo_units.fill({-1, -1});
  w.t3_units.fill(-1);
  w.wrb.unit = -1;
  w.wrr.unit = -1;
  w.xmdf_dataset_flags.fill(-1);
  for (NcMapRecord* nc : {&w.nc, &w.cc}) {
    for (auto* group : {&nc->value, &nc->maximum, &nc->minimum, &nc->time}) group->fill({-1, -1});
  }
  // Rows are later filled with ones and not cleared elsewhere during the slots, so a second
  // preparation would otherwise keep types from the first.
  for (int s = kSlotTmo; s <= kFormatSlots; ++s) zone.format_type_table[at(s)].fill(-1);
}

void merge_zone_types(const ZoneOutputRecord& zone) {
  const MapOutputState& w = zone.state;
  for (int m = 1; m <= kMapOutputTypes; ++m) {
    std::int32_t v = g_zones.type_statistic[at(m)];
    for (int s : {3, 4, 6, 7, 8, 9, 10, 14, 15}) v = std::max(v, zone.format_type_table[at(s)][at(m)]);
    // Formats without a recorded row are merged from the place where they keep their switches. A
    // DAT unit counts with its number, so a type on unit 25 gives 25; readers should test for more
    // than 0, not for 1.
    v = std::max({v, w.nc.value[at(m)][0], w.dat_units[at(m)], w.xmdf_dataset_flags[at(m)]});
    // The times have no value switch in netCDF, so they are derived from the first entry of the
    // time group.
    if (m == kTypeTimes && (w.nc.time[1][0] > 0 || w.nc.time[1][1] > 0)) v = std::max(v, 1);
    g_zones.type_statistic[at(m)] = v;
  }
}

void add_tracked(std::int32_t code, int m) {
  MaximumLists& l = g_zones.maxima;
  // Tested before the entry is added, so exactly kMaxTrackedMaxima entries are allowed and the
  // next one stops the run.
  if (static_cast<int>(l.tracked.size()) + 1 > kMaxTrackedMaxima) {
    core::post_message(1, std::string("ERROR 2668 - Exceeded limit of ") + std::to_string(kMaxTrackedMaxima) +
                              " VELIX tracked maximum types.");
    core::gis_exits();
  }
  l.tracked.push_back({code, m});
}

void add_index(int m) {
  MaximumLists& l = g_zones.maxima;
  l.type_of_index.push_back(m);
  // Indices start at 1 because the size is taken after the push. The type of index i is therefore
  // found at position i - 1 of type_of_index.
  l.index_of_type[at(m)] = static_cast<int>(l.type_of_index.size());
}

void build_maximum_lists() {
  ZoneOutputs& z = g_zones;
  z.maxima = MaximumLists{};
  const ZoneRunSettings& run = z.run;
  if (run.maximum_tracking && !run.gpu_solver) {
    // The classic scheme gets indices for energy, BSS and SP, and no solver codes at all.
    if (run.solver_select == 1) {
      for (int m : {kTypeE, kTypeBss, kTypeSp}) {
        if (z.type_statistic[at(m)] > 0) add_index(m);
      }
    } else {
      // The bound takes in the hazard types: entries 1 to 10 are types 41 to 50.
      for (int m = 1; m <= 50; ++m) {
        if (z.type_statistic[at(m)] <= 0) continue;
        if (m == kTypeH) {
          add_index(m);
          add_tracked(0, m);
        } else if (m == kTypeV) {
          // A full vector list drops the velocity without a message, unlike add_tracked, which
          // stops the run.
          if (static_cast<int>(z.maxima.vectors.size()) < kMaxTrackedMaxima) z.maxima.vectors.push_back({0, m});
        } else if (m == kTypeE || m == kTypeBss || m == kTypeSp) {
          add_index(m);
          add_tracked(m, m);
        } else if (m > kHazardTypeOffset) {
          const std::int32_t code = map_type_solver_code(z.hazards.code[at(m - kHazardTypeOffset)]);
          // A hazard without a solver code is left out of the tracking; its other output is
          // unaffected.
          if (code != -1) add_tracked(code, m);
        }
      }
    }
    if (run.maximums_track_time == 2 && !z.maxima.type_of_index.empty()) {
      // The times of the maxima go into the time group from entry 52 on, two per entry.
      for (std::size_t k = 0; k < z.maxima.type_of_index.size(); ++k) {
        // Integer division puts two indices into one entry: k = 0 and 1 go to entry 52, k = 2 and
        // 3 to entry 53.
        const std::size_t entry = 52 + k / 2;
        if (entry > kMapOutputTypes) break;
        // Set in the zone's stored state as well, because select_zone reloads the working copy
        // from there.
        z.work.nc.time[entry][k % 2] = 1;
        z.zones[at(z.current_zone)].state.nc.time[entry][k % 2] = 1;
      }
    }
  }
  for (const ZoneOutputRecord& zone : z.zones) {
    z.maxima.largest_wrb_items = std::max(z.maxima.largest_wrb_items, zone.state.wrb.item_count);
  }
}

// Loads the stored state over the working copy, so changes made in work are lost unless they were
// put into zone.state first. Name part and mesh file are still empty on the first selection, and
// prepare_output_zones fills them in afterwards.
void select_zone(int z) {
  ZoneOutputRecord& zone = g_zones.zones[at(z)];
  g_zones.current_zone = z;
  g_zones.output_prefix = zone.settings.output_prefix;
  g_zones.output_prefix_name = zone.name_part;
  g_zones.mesh_file = zone.mesh_file;
  g_zones.work = zone.state;
}

}  // namespace

ZoneOutputs& zone_outputs() { return g_zones; }

void note_xmdf_file(const std::string& name, bool written) {
  std::vector<ZoneOutputs::CreatedMapFile>& files = g_zones.created_files;
  const std::string key(core::trim(name));
  // XMDF entries carry id 0, which keeps them apart from the netCDF files in the same list. The
  // name is compared without surrounding blanks, as it was stored.
  auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.ncid == 0 && f.name == key; });
  if (it == files.end()) {
    // A file opened that the zone loop did not create is none of its concern.
    if (!written) files.push_back({key, 0, false});
    return;
  }
  it->kept = written;
}

void note_netcdf_kept(std::int32_t ncid) {
  for (ZoneOutputs::CreatedMapFile& f : g_zones.created_files)
    if (ncid > 0 && f.ncid == ncid) f.kept = true;
}

void drop_unwritten_map_files() {
  namespace fs = std::filesystem;
  // The error-code overloads do not throw. This runs from an exit handler, where an escaping
  // exception would end the process abnormally.
  std::error_code ec;
  for (const ZoneOutputs::CreatedMapFile& f : g_zones.created_files)
    if (!f.kept) fs::remove(core::to_host_path(f.name), ec);
  for (const std::string& f : g_zones.opened_files) {
    // A file still open has what was written to it on disk first.
    const int unit = core::unit_holding(f);
    // Text still in the stream's buffer would not show in the file size, and a file with results
    // could be taken for an empty one.
    if (core::UnitFile* open = unit > 0 ? core::unit_file(unit) : nullptr) open->flush();
    if (!fs::is_regular_file(f, ec) || fs::file_size(f, ec) != 0 || ec) continue;
    // Closed before the removal, since Windows refuses to delete a file that is held open.
    if (unit > 0) core::close_unit_file(unit);
    fs::remove(f, ec);
  }
  // A super file tells a viewer which mesh and results belong together: it goes when its
  // mesh or every result file it names has gone.
  for (const std::string& f : g_zones.opened_files) {
    if (!f.ends_with(".sup") || !fs::is_regular_file(f, ec)) continue;
    std::ifstream in(f);
    bool mesh = false, data = false;
    for (std::string line; std::getline(in, line);) {
      // Takes the text between the first and last quote, so DATA "M01_v1.2_h.dat" gives
      // M01_v1.2_h.dat, looked up in the super file's own folder. Lines without a quoted name are
      // skipped.
      const std::size_t a = line.find('"'), b = line.rfind('"');
      if (a == std::string::npos || b <= a) continue;
      const bool here = fs::exists(fs::path(f).parent_path() / line.substr(a + 1, b - a - 1), ec);
      // The mesh has to be there, while one surviving result file is enough. A super file with no
      // MESH2D line counts as having lost its mesh.
      if (line.starts_with("MESH2D")) mesh = here;
      if (line.starts_with("DATA")) data = data || here;
    }
    in.close();
    if (!mesh || !data) fs::remove(f, ec);
  }
}

void open_zone_file(int& unit, std::string_view mode, const std::string& name) {
  core::open_unit(unit, mode, name, 0);
  const core::UnitFile* f = core::unit_file(unit);
  // Nothing is recorded when the unit ended up without a file, so the cleanup at exit has no empty
  // path to handle.
  if (f == nullptr || f->path().empty()) return;
  std::vector<std::string>& opened = g_zones.opened_files;
  // Files opened again under the same path are listed once.
  if (std::find(opened.begin(), opened.end(), f->path()) == opened.end()) opened.push_back(f->path());
}

ZoneOutputServices& zone_output_services() { return g_services; }

// The variable exists for its initialiser, which registers the reset when the program starts. Both
// globals are restored together, so that no service outlives the state it was set for.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_zones.reset();
  g_services = ZoneOutputServices{};
});

std::string dat_suffix(int type) {
  for (const TypeFiles& f : kTypeFiles) {
    // The hazard marker has a null suffix, and building a string from it would be undefined;
    // asking for type 0 therefore falls through to the empty result.
    if (f.type == type && f.type != 0) return f.dat;
  }
  // Type 33 gives "_UD3.dat" and type 62 gives "_AD2.dat". Hazard and mass types are not covered
  // and return an empty string.
  if (type > 30 && type <= 30 + kUdOutputs) return std::string("_UD") + std::to_string(type - 30) + ".dat";
  if (type > 60 && type <= 60 + kAdOutputs) return std::string("_AD") + std::to_string(type - 60) + ".dat";
  if (type == kTypeVAng) return "_VAng.dat";
  return {};
}

void run_format_slots(ZoneOutputRecord& zone, int z) {
  for (int slot = 1; slot <= kFormatSlots; ++slot) {
    // Lists are parsed for slots that are off too, so the hazards they name still take entries in
    // the run-wide list.
    read_data_types(zone.settings.data_types[at(slot)], zone.settings.maxima);
    const bool on = format_on(zone, slot);
    if (on && slot == kSlotWrb) slot_waterride(zone, false);
    if (on && slot == kSlotWrr) slot_waterride(zone, true);
    // DAT, XMDF and raster netCDF keep their own units or switches, which merge_zone_types reads
    // directly. For the others the row has to be filled before the switch below: TMO reads it and
    // KGO corrects it.
    if (on && slot != kSlotDat && slot != kSlotXmdf && slot != kSlotWrc && slot != kSlotNc)
      record_format_types(zone.format_type_table[at(slot)], slot);
    if (on) {
      switch (slot) {
        case kSlotTmo:
          // Later zones get no TMO files, though their row has already been recorded.
          if (z == 0) slot_tmo(zone);
          break;
        case kSlotT3: slot_t3(zone); break;
        case kSlotDat: slot_dat(zone); break;
        case kSlotXmdf: slot_xmdf(zone); break;
        case kSlotKgo: slot_kgo(zone); break;
        case kSlotNc: slot_netcdf(zone); break;
        case kSlotCc: slot_cell_centred(zone, z); break;
        default: break;
      }
    }
    // Run-wide and switched on but not off here. It is tested after every slot, because the next
    // parse replaces the request.
    if (g_zones.request.wants(kTypeMb1) || g_zones.request.wants(kTypeMb2)) g_zones.run.mass_balance_output = true;
  }
}

void prepare_output_zones(bool take) {
  ZoneOutputs& z = g_zones;
  // The files made here are left behind only with something in them, however the process
  // ends (the unit table and the zone records, made before this, outlive the handler).
  static const bool kDropAtExit = std::atexit([] { drop_unwritten_map_files(); }) == 0;
  (void)kDropAtExit;
  if (take) {
    // With no provider installed there is nothing to prepare, and the existing state stays
    // untouched. Callers passing false have filled in the settings themselves.
    if (g_services.take_settings == nullptr) return;
    g_services.take_settings(z);
  }
  // At least one zone must exist, since zone 0 is selected at the end in any case.
  if (z.zones.empty()) z.zones.resize(1);
  z.type_statistic.fill(-1);
  z.switches.flow_regime = false;
  z.hazards = HazardOutputList{};
  // Needed on top of the fresh list, because 0 is the code of a real hazard and cannot mark a free
  // entry.
  z.hazards.code.fill(-1);

  for (int n = 0; n < static_cast<int>(z.zones.size()); ++n) {
    ZoneOutputRecord& zone = z.zones[at(n)];
    zone.settings.slot_enabled.fill(true);
    select_zone(n);
    // The added ".xxx" is what file_stem cuts off. Without it "M01_v1.2" would lose the ".2" as if
    // it were an extension.
    zone.name_part = core::file_stem(prefix() + ".xxx");
    z.output_prefix_name = zone.name_part;
    zone.mesh_file = prefix() + ".2dm";
    z.mesh_file = zone.mesh_file;
    // Has to follow select_zone, which copies the old stored state into the working copy that is
    // cleared here.
    reset_working_state(zone);
    // Done once ahead of the slots, since DAT and XMDF share the mesh files and add lines to the
    // super files that go with them.
    if (format_on(zone, kSlotDat) || format_on(zone, kSlotXmdf)) open_gux_files(zone);
    run_format_slots(zone, n);
    // The merge reads the stored state, and the next select_zone overwrites the working copy, so
    // the result has to be saved at this point.
    zone.state = z.work;
    merge_zone_types(zone);
  }
  // Needs the types of all zones, so it can run no earlier than after the loop.
  build_maximum_lists();
  select_zone(0);
  console_and_log(std::string("Found a total of ") + std::to_string(z.hazards.count) + " hazard map outputs.", true);
}

void resolve_wind_output(bool has_wind_boundary) {
  ZoneOutputs& z = g_zones;
  z.run.wind_boundary = has_wind_boundary;
  // The flag is set when a wind type was read while the boundary was unknown. Clearing it next
  // means that a second call neither repeats the message nor touches the tables.
  if (!z.switches.wind_output_unchecked) return;
  z.switches.wind_output_unchecked = false;
  if (has_wind_boundary) return;
  core::post_message(1, "CHECK 2387 - Wind output specified with no wind boundary.",
                     z.run.external_stress ? "For external wind stress please use output type \"tau\"." : "");
  // No format writes the wind any more; files already opened for it stay empty.
  for (ZoneOutputRecord& zone : z.zones) {
    for (TypeRow& row : zone.format_type_table) row[kTypeWind] = row[kTypeWindMag] = -1;
    for (NcMapRecord* nc : {&zone.state.nc, &zone.state.cc}) nc->value[kTypeWind] = {-1, -1};
    zone.state.xmdf_dataset_flags[kTypeWind] = zone.state.xmdf_dataset_flags[kTypeWindMag] = -1;
    zone.state.dat_units[kTypeWind] = -1;
  }
  z.type_statistic[kTypeWind] = z.type_statistic[kTypeWindMag] = -1;
  // Brings the working copy in line with the tables just changed; it would go on reporting wind
  // output otherwise.
  select_zone(z.current_zone);
}

}  // namespace kivran::control_passes
