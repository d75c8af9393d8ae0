#pragma once
// The source-area and rainfall objects of an SA or RF layer as both meshes read them: what the
// layer command chooses for all its objects, and each object's record. The grid keeps the
// objects' cells in its region table, the mesh reads each object's series at once; both build
// the record here.

#include <array>
#include <string_view>

#include "boundary_database/bc_command_loop.h"
#include "boundary_database/bc_connections.h"
#include "boundary_database/bc_reader_rules.h"
#include "kivran/real.h"

namespace kivran::boundary_database {

struct RegionChoiceCall {
  bool streamlines = false;  // the cells may follow streams: the stream choices count
  bool report_stream_words = true;  // WARNING 2462 for the command's stream words
};

// What an SA or RF layer command chooses for its objects: rainfall gauges (RF), rainfall
// areas keyed by their values (SA RF), ALL, PIT, TRIGGER or PO, and how the cells follow the
// streams (by default with streamlines, ONLY or IGNORE; never for TRIGGER). Stops the run for
// choices an RF layer cannot take where the rules refuse them (ERROR 2214) and for the SA
// choices the rules refuse (check_sa_choices).
RegionObject region_layer(const BcLayerCommand& c, const RegionChoiceCall& call, const BcReaderRules& rules);

// One object of the layer: its name (32 characters), its four values (an RF layer's last two
// cleared) and its trigger's type, location and value.
RegionObject region_object(const RegionObject& layer, std::string_view name, const std::array<real, 4>& values,
                           std::string_view trigger_type = {}, std::string_view trigger_location = {},
                           real trigger_value = real(0));

}  // namespace kivran::boundary_database
