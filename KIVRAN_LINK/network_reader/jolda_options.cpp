#include "network_reader/jolda_options.h"

namespace kivran::network_reader {

namespace {
JoldaOptions g_options;
}  // namespace

JoldaOptions& jolda_options() { return g_options; }

}  // namespace kivran::network_reader

#include "network_reader/jolda_counts.h"

namespace kivran::network_reader {

namespace {
JoldaCounts g_counts;
}  // namespace

JoldaCounts& jolda_counts() { return g_counts; }

}  // namespace kivran::network_reader
