#pragma once
// The map output of every output zone, prepared by the first pass after the interpreter:
// each zone's format slots are read (data-type lists), their files named and created, the
// zone's working map-output state stored with it, and the run-wide tables of wanted types
// and solver-tracked maxima built. Zone 0 is the whole model.
//
// The interpreter's settings reach this pass through a source that start-up installs; the
// map-output files of the netCDF and XMDF formats are created by their own subsystem,
// reached through services that start-up installs too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/service_records.h"

namespace kivran::control_passes {

inline constexpr int kFormatSlots = 15;       // slots 1..15; slot 0 is the general request
inline constexpr int kMapOutputTypes = 100;   // type numbers 1..100
inline constexpr int kMaxHazardOutputs = 10;  // per run
inline constexpr int kMaxTrackedMaxima = 32;
inline constexpr int kHazardTypeOffset = 40;  // type number = 40 + hazard entry
inline constexpr int kXmdfDatasetSlots = 500;
inline constexpr int kUdOutputs = 10;
inline constexpr int kAdOutputs = 20;

enum FormatSlot : int {
  kSlotDat = 1, kSlotXmdf, kSlotTmo, kSlotT3, kSlotWrb, kSlotWrr, kSlotAsc, kSlotFlt,
  kSlotGis, kSlotKgo, kSlotWrc, kSlotNc, kSlotCc, kSlotHrasc, kSlotHrflt,
};

// Map output type numbers used by name.
enum MapType : int {
  kTypeH = 1, kTypeD = 2, kTypeV = 3, kTypeQ = 4, kTypeN = 5, kTypeN2 = 6, kTypeT = 7, kTypeR = 8,
  kTypeE = 9, kTypeF = 10, kTypeRfr = 11, kTypeZh = 12, kTypeS1 = 13, kTypeRfc = 14, kTypeSs = 15,
  kTypeWind = 16, kTypeAp = 17, kTypeFlc = 18, kTypeCwf = 19, kTypeCr = 20, kTypeRc = 21,
  kTypeTimes = 22, kTypeBss = 23, kTypeSp = 24, kTypeMb1 = 25, kTypeMb2 = 26, kTypeCi = 27,
  kTypeIr = 28, kTypeDgw = 29, kTypeDt = 30, kTypeVMag = 51, kTypeQMag = 52, kTypeWindMag = 53,
  kTypeVAng = 54, kTypeCml = 55, kTypeTau = 56,
};

enum GuxResolution : int { kGuxOther = 0, kGuxHighRes = 1, kGuxLowRes = 2 };

// One output zone as the interpreter leaves it.
struct ZoneSettings {
  std::string name;           // blank for zone 0
  std::string output_prefix;  // output folder + simulation name (+ "_{" name "}")
  std::array<bool, kFormatSlots + 1> format{};                 // [slot]: the format is on
  std::array<std::string, kFormatSlots + 1> data_types{};      // [slot]: the data-type list
  std::array<bool, kFormatSlots + 1> slot_enabled{};           // [slot]
  bool maxima = true;
  bool minima = false;
  int gux_resolution = kGuxOther;
  bool mesh = false;  // the zone's .2dm mesh is written
};

// The run-wide settings the zone loop reads.
struct ZoneRunSettings {
  int log_unit = 0;
  int solver_select = 1;  // 1 classic, 2 grid solver, 3 quadtree solver
  bool gpu_solver = false;
  // Whether the model has a wind boundary; unknown (empty) until the boundary scan.
  std::optional<bool> wind_boundary;
  bool external_stress = false;
  bool cyclone = false;
  bool ad_module = false;
  int ad_constituents = 0;
  bool ad_mass_balance = false;
  bool time_output = false;
  int n_time_output_cutoffs = 0;
  bool maximum_tracking = false;
  int maximums_track_time = 1;  // 2: the times of the maxima are written
  std::string shp_projection;
  std::string output_drive;  // blank: none
  bool copy_mode = false;
  bool netcdf_compression = true;
  int netcdf_compression_level = 1;
  bool netcdf_fews = true;
  bool xmdf_compression = false;
  int xmdf_compression_level = 0;
  bool mass_balance_output = false;
  bool one_d_only = false;
  std::vector<std::string> domain_names;  // one per 2D domain, 12 characters
  std::string build_text;
};

using SwitchPair = std::array<std::int32_t, 2>;

// The switches of one netCDF map file, by type number (time group: by time index).
struct NcMapRecord {
  std::int32_t ncid = 0;
  std::array<SwitchPair, kMapOutputTypes + 1> value{}, maximum{}, minimum{}, time{};
  std::int32_t version = 0;
  std::int32_t deflate_level = 0;
  bool fews = false;
};

struct WaterRideRecord {
  int unit = -1;
  std::int32_t item_count = 0;
  std::vector<std::int32_t> item_codes;
  std::vector<std::int32_t> second_codes;
  std::vector<double> header_values;
};

using UnitPair = std::array<int, 2>;

// The working map-output state of the current zone, stored with the zone afterwards.
struct MapOutputState {
  std::array<int, 4> gux_units{};  // [1] hV, [2] ALL, [3] xmdf
  std::array<std::string, 4> gux_names{};
  int mesh_info_unit = 0;
  int materials_unit = 0;
  std::string xmdf_file;
  std::int32_t xmdf_file_id = 0;
  std::int32_t xmdf_status = -1;
  std::int32_t xmdf_compression = -1;
  std::int32_t xmdf_output_steps = 0;
  std::array<std::int32_t, kXmdfDatasetSlots + 1> xmdf_dataset_flags{};  // [1..500]
  std::array<int, kMapOutputTypes + 1> dat_units{};                     // [0] the mesh
  std::array<UnitPair, kMapOutputTypes + 1> kgo_units{};
  std::array<UnitPair, kMapOutputTypes + 1> tmo_units{};
  std::array<int, 6> t3_units{};  // [1..5]
  WaterRideRecord wrb, wrr;
  NcMapRecord nc, cc;
};

using TypeRow = std::array<std::int32_t, kMapOutputTypes + 1>;  // [type]

struct ZoneOutputRecord {
  ZoneSettings settings;
  std::string name_part;  // the prefix without its folder
  std::string mesh_file;
  std::array<TypeRow, kFormatSlots + 1> format_type_table{};  // [slot][type]
  MapOutputState state;
};

// What one slot's data-type list requests.
struct SlotRequest {
  std::array<bool, kMapOutputTypes + 1> type{};  // 1..30, 54, 55, 56
  std::array<bool, kUdOutputs + 1> ud{};
  std::array<bool, kAdOutputs + 1> ad{};
  std::array<bool, kAdOutputs + 1> ad_mass{};
  bool wants(int t) const { return type[static_cast<std::size_t>(t)]; }
};

// The run's hazard outputs; entry i is map output type 40 + i.
struct HazardOutputList {
  int count = 0;
  std::array<int, kMaxHazardOutputs + 1> code{};  // [1..10]; -1 empty
  std::array<int, kMaxHazardOutputs + 1> mark{};  // 1: the current slot writes it
};

// Run-wide output switches the data-type lists turn on (never off).
struct OutputSwitches {
  bool dt = false, cml = false, tau = false, rainfall = false, flow_regime = false;
  // A wind output was kept because the wind boundary was not known yet.
  bool wind_output_unchecked = false;
};

struct TrackedMaximum {
  std::int32_t code = -1;
  std::int32_t type = 0;
  bool operator==(const TrackedMaximum&) const = default;
};

struct MaximumLists {
  std::vector<TrackedMaximum> tracked;  // at most 32
  std::vector<TrackedMaximum> vectors;  // at most 32
  std::array<int, kMapOutputTypes + 1> index_of_type{};  // 0: none
  std::vector<int> type_of_index;                         // [index - 1]
  std::int32_t largest_wrb_items = 0;
};

// The module data of the zone loop.
struct ZoneOutputs {
  ZoneRunSettings run;
  std::vector<ZoneOutputRecord> zones;  // [0..N]
  int current_zone = 0;
  std::string output_prefix;
  std::string output_prefix_name;
  std::string mesh_file;
  MapOutputState work;  // the current zone's working state
  SlotRequest request;  // the slot being read
  std::string working_list;
  HazardOutputList hazards;
  OutputSwitches switches;
  TypeRow type_statistic{};
  MaximumLists maxima;
  // Mass-balance units: the combined file and the 2D file (-1: none).
  int mb_combined_unit = -1;
  int mb_2d_unit = -1;
  // Every file the zone loop opened for the map output (the host paths, each once), and
  // each XMDF and netCDF map file it created (its name as the run gives it, the netCDF id)
  // with whether the run has made it one to keep (written into, or finished at the run's
  // end): what the end of a run that wrote no map into them does not leave behind.
  struct CreatedMapFile {
    std::string name;
    std::int32_t ncid = 0;
    bool kept = false;
  };
  std::vector<std::string> opened_files;
  std::vector<CreatedMapFile> created_files;
  void reset() { *this = ZoneOutputs{}; }
};
ZoneOutputs& zone_outputs();

// Opens a file of the zone loop (core::open_unit) and adds it to opened_files.
void open_zone_file(int& unit, std::string_view mode, const std::string& name);

// An XMDF map file just created (`written` false) or opened by a writer (true).
void note_xmdf_file(const std::string& name, bool written);
// A netCDF map file of the zone loop, once a time step is added to it, or it is closed
// whole at the end of the run (or of a check-only run): one to keep.
void note_netcdf_kept(std::int32_t ncid);

// Removes the map files of the zone loop that hold nothing a reader could open: each file
// it opened that is still empty (an open one flushed first, then closed), each XMDF file
// nothing was written into since it was created, each netCDF file left without a time step
// and unfinished, and the super files whose mesh or every result file has gone. The zone loop has the end of the process run it too: a run that
// stops during its set-up, in the engine or in a module, leaves none of them behind.
void drop_unwritten_map_files();

// What the zone loop needs of other subsystems; start-up installs them.
struct ZoneOutputServices {
  // Fills the run settings and the zones (settings only) from the interpreted control file.
  void (*take_settings)(ZoneOutputs& out) = nullptr;
  // Creates a netCDF map file (netCDF-4 or classic) and returns its id; ends the run on failure.
  std::int32_t (*create_netcdf_map_file)(const std::string& path, bool netcdf4) = nullptr;
  // Creates the zone's XMDF file (retrying while it fails) and leaves it closed.
  void (*create_xmdf_file)(const std::string& path, int log_unit, std::int32_t& file_id) = nullptr;
  // The short label of a map output type that names its TMO files.
  std::string (*type_label)(int type, int variant, const std::string& hazard_label) = nullptr;
  // The label of a hazard formula id ("Z0", "ZUK2", "ZPMH", ...) and whether the id has a
  // formula at all.
  std::string (*hazard_label)(std::int32_t id) = nullptr;
  bool (*hazard_has_formula)(std::int32_t id) = nullptr;
};
ZoneOutputServices& zone_output_services();
KIVRAN_SERVICES(zone_output_services, take_settings, create_netcdf_map_file, create_xmdf_file, type_label,
                hazard_label, hazard_has_formula)

// ---- the data-type list of a slot ------------------------------------------------------

// Reads one slot's list into zone_outputs().request, registering hazards and switching the
// run-wide output switches. `zone_maxima` is the zone's maximums switch.
void read_data_types(std::string_view list, bool zone_maxima);

// The label of a hazard formula id through the installed service; the id's number as text
// while none is installed.
std::string hazard_output_label(int code_number);

// The output code of a tracked hazard for the grid and quadtree solvers; -1 for none.
std::int32_t map_type_solver_code(int hazard_code_number);

// Once the boundary scan knows whether the model has a wind boundary: a wind output kept
// until then is dropped (CHECK 2387) when it has none.
void resolve_wind_output(bool has_wind_boundary);

// ---- the zones ---------------------------------------------------------------------------

// The zone loop, the maximum lists and the hazard count; takes the settings from the
// installed source first when `take` is true.
void prepare_output_zones(bool take = true);

// The format slots of the current zone (after its state has been reset).
void run_format_slots(ZoneOutputRecord& zone, int z);

// Opens the mesh, mesh-information, materials and supplementary files of a zone with DAT
// or XMDF output.
void open_gux_files(const ZoneOutputRecord& zone);
void write_xmdf_data_line();
void write_dat_data_lines(const ZoneOutputRecord& zone);

// The DAT suffix of a type ("_h.dat"); blank for a type without a file.
std::string dat_suffix(int type);

}  // namespace kivran::control_passes
