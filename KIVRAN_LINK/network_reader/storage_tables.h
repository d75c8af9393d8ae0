#pragma once
// Finishing of the level tables of the 1D network: every channel's section table completed
// and fitted (NA flag off), or every node's storage table read, built from its channels or
// from its constant storage, adjusted and fitted (NA flag on). `error` is set on a table
// that cannot be used; the run goes on.

#include <cstdint>
#include <string>

namespace kivran::network_reader {

void set_node_storage(bool na_tables, const std::string& kind_label, bool& error);

// The sizing call of the network processing: only the allocation line of the size already
// determined; `error` comes back false.
void set_node_storage_sizing(bool na_tables, std::int32_t array_size, bool& error);

}  // namespace kivran::network_reader
