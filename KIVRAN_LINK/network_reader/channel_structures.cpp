// The structure steps of a channel object: dimension checks, blockage, table sizing and the
// structure data stored in the reading pass. Until their bodies are built a layer holding a
// channel ends the run with ERROR 0090.
// Module data: none (the bodies keep their tables in the network tables).

#include "core/not_available.h"
#include "network_reader/nwk_object.h"

namespace kivran::network_reader {

void check_structure_dimensions(const NwkObject&, const NwkTypeFlags&, bool&) {
  core::not_available("The channel structure checks are");
}

real read_blockage(const NwkObject&, const NwkTypeFlags&, bool, bool&) {
  core::not_available("The channel blockage reader is");
}

void size_structure_tables(const NwkObject&, const NwkTypeFlags&, std::int32_t&, bool&) {
  core::not_available("The structure table sizing is");
}

void store_structure_data(const NwkObject&, const NwkTypeFlags&, std::int32_t, real, bool&) {
  core::not_available("The channel structure data are");
}

}  // namespace kivran::network_reader
