#pragma once
// The 1D check files of set-up stage 3: the finished network, its tables and boundaries go to
// the completion stage of the 1D set-up, which lives with the 1D set-up and is installed at
// start-up; a run that reaches it without that stage ends with ERROR 0090.

#include "core/service_records.h"

namespace kivran::network_reader {

struct CheckFileServices {
  // Checks and describes the finished network; may clear `linkage` (no 1D/2D link is left).
  void (*write_1d_check_csv)(int log_unit, bool& linkage) = nullptr;
  void reset() { *this = CheckFileServices{}; }
};
CheckFileServices& check_file_services();
KIVRAN_SERVICES(check_file_services, write_1d_check_csv)

// Hands the 1D network (network_1d(), the table links, WLLs and reporting locations, the
// boundary tables) to the completion stage with the simulation log and the 1D/2D linkage flag.
void write_1d_check_files(int log_unit, bool& linkage);

}  // namespace kivran::network_reader
