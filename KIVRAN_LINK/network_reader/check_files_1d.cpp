#include "network_reader/check_files_1d.h"

#include "core/not_available.h"

namespace kivran::network_reader {

namespace {
// Module data: none (the installed stage stays: start-up installs it once for the process).
CheckFileServices g_services;
}  // namespace

CheckFileServices& check_file_services() { return g_services; }

void write_1d_check_files(int log_unit, bool& linkage) {
  core::need(g_services.write_1d_check_csv, "The 1D set-up completion stage is")(log_unit, linkage);
}

}  // namespace kivran::network_reader
