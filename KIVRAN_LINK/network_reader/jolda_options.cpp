#include "network_reader/jolda_options.h"

namespace kivran::network_reader {

namespace {
JoldaOptions g_options;
}  // namespace

JoldaOptions& jolda_options() { return g_options; }

}  // namespace kivran::network_reader
