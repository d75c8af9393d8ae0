#pragma once
// The run's services as set-up stage 1 installs them, with messages kept on the console where
// the tests read them (the program sends them to the messages layer as well).

#include "gis/gis_exits.h"
#include "stages/wiring_list.h"

namespace kivran::testing {

inline void install_run_services_on_console() {
  stages::install_run_services();
  gis::remove_gis_message_hooks();
}

}  // namespace kivran::testing
