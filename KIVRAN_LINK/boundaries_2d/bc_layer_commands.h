#pragma once
// The layer commands of a .kbc and its Global Rainfall BC line, for the grid's reader and the
// mesh's alike. The line loop (boundary_database/bc_command_loop.h) hands each command here;
// this opens and closes its layers, sends each layer kind through its walk, runs the
// connection pass before a 2d_bc command's objects, stops the run on the faults a command
// deferred and reports its unused connections. What a scheme keeps of the objects, and how it
// picks their cells, it hands in: the picker and its store (BcCommandStore).

#include <string>
#include <vector>

#include "boundaries_2d/bc_connection_pass.h"
#include "boundaries_2d/bc_object_stage.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundary_database/bc_cell_picker.h"
#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_reader_rules.h"
#include "boundary_database/region_layer_loop.h"
#include "gis_objects/gis_items.h"

namespace kivran::boundaries_2d {

namespace bd = kivran::boundary_database;

// Where the grid's and the mesh's layer commands part.
struct BcCommandRules {
  // The line loop's and the 2d_bc objects' rules.
  const bd::BcReaderRules* reader = &bd::kGridReaderRules;
  // SA, RF and stream layers: each SA and RF object goes from the region layer walk
  // (boundary_database/region_layer_loop.h) straight to the store's region store, and each
  // stream object to its stream store; else the layers go to the SA region table
  // (bc_reader_sa.h), which opens them itself, reads their objects through the same walk (or
  // the rows of a cell list) and makes one boundary of each region.
  bool regions_by_object_record = false;
  // Each layer is rewound before its objects are read (the connection pass may not have run).
  bool layers_rewound = false;
  // The counting pass notes a stream layer without opening it.
  bool streams_counted_unopened = false;
  // A 2d_bc command's layers close after its unused connections are reported (else as soon as
  // their objects are read).
  bool bc_layers_closed_last = false;
  // The Global Rainfall BC line's name: its first characters.
  std::size_t rainfall_name_width = 100;
};

inline constexpr BcCommandRules kGridCommandRules{.reader = &bd::kGridReaderRules,
                                                  .regions_by_object_record = false,
                                                  .layers_rewound = false,
                                                  .streams_counted_unopened = false,
                                                  .bc_layers_closed_last = false,
                                                  .rainfall_name_width = 100};
inline constexpr BcCommandRules kMeshCommandRules{.reader = &bd::kMeshReaderRules,
                                                  .regions_by_object_record = true,
                                                  .layers_rewound = true,
                                                  .streams_counted_unopened = true,
                                                  .bc_layers_closed_last = true,
                                                  .rainfall_name_width = 32};

// What a scheme's reader keeps of its layer commands.
class BcCommandStore {
 public:
  virtual ~BcCommandStore() = default;
  // Every layer command the handler takes, before its layers open.
  virtual void command_started(const bd::BcLayerCommand&) {}

  // ---- 2d_bc commands
  // The command's layers are open: the stage its objects go through (the grid's follows the
  // command's walk).
  virtual BcObjectStage& bc_objects(const bd::BcLayerCommand& c) = 0;
  // The connection pass's inputs past the log unit and the rules; false where the command has
  // no pass.
  virtual bool connection_pass_inputs(ConnectionPassCall& call) = 0;
  // The command's connection table, and per entry the value the pass gives it.
  virtual bd::BcReaderContext& connection_links() = 0;
  virtual std::vector<double>& connection_values() = 0;
  // Whether an unused connection is an error, as the settings lines so far set it.
  virtual bool unused_connection_is_error() const = 0;
  // One layer's objects: the reader's own settings of how they are read.
  virtual void bc_layer_read(const bd::BcLayer&, bd::BcObjectRead&) {}
  // After every read of the layer, an object found or not: the layer's objects read so far.
  virtual void bc_items_read(int) {}
  // An object read, before the stage takes it.
  virtual void bc_object_read(const bd::BcObject&) {}
  // The command's layers read (and, unless the rules close them last, closed), before its
  // deferred faults stop the run.
  virtual void bc_layers_read() {}

  // ---- SA, RF and stream commands
  // A stream layer the counting pass did not open.
  virtual void stream_layer_counted() {}
  // By object record: the store of the SA and RF objects, and each stream object read.
  virtual bd::RegionStore& region_store();
  virtual void stream_object(const gis_objects::GisItem&);
  // By the SA region table: the domain's table (`call` takes the domain and its offsets), and
  // each region the walk made.
  virtual SaRegionTable& sa_regions(SaLayerCall& call);
  virtual void sa_region_made(const SaNewRegion&);

  // ---- other lines
  // The Global Rainfall BC line, its name cut to the rules' width.
  virtual void global_rainfall_object(const std::string& name) = 0;
  // Any other line the loop hands on (fixed-field records among them).
  virtual void other_line(const std::string&) {}
};

// The run's side of the commands.
struct BcCommandCall {
  std::string folder;  // the .kbc's folder
  int log_unit = 0;
  bool sizing = false;  // the counting pass: no connection pass, no unused-connection report
};

// The handler the line loop hands its commands to. Faults that stop the run after the file go
// to `file_error`; those that stop it at the end of their command to `command_error` (the
// grid holds one flag for both).
class BcLayerCommands final : public bd::BcLineReader {
 public:
  BcLayerCommands(const BcCommandRules& rules, const BcCommandCall& call, bd::BcCellPicker& picker,
                  BcCommandStore& store, bool& file_error, bool& command_error)
      : rules_(rules),
        call_(call),
        picker_(picker),
        store_(store),
        file_error_(file_error),
        command_error_(command_error) {}
  // Reads the file to its end under the rules' line rules.
  void read(const bd::BcLoopCall& loop) { bd::read_bc_lines(*rules_.reader, loop, *this); }
  void layers(const bd::BcLayerCommand& c) override;
  void global_rainfall(const std::string& value) override;
  void other_line(const std::string& raw) override { store_.other_line(raw); }

 private:
  const BcCommandRules& rules_;
  BcCommandCall call_;
  bd::BcCellPicker& picker_;
  BcCommandStore& store_;
  bool& file_error_;
  bool& command_error_;
  gis_objects::GisItem item_;
  void bc_command(const bd::BcLayerCommand& c);
  void region_command(const bd::BcLayerCommand& c);
  void sa_table_command(const bd::BcLayerCommand& c);
};

}  // namespace kivran::boundaries_2d
