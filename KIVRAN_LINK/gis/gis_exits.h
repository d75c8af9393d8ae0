#pragma once
// The one fatal exit of the engine: every open GIS layer is closed (written shapefiles get
// their final headers, so they stay readable), the workspace files are finished, and the
// run ends through the premature exit. Also the replay of the messages CSV file into the
// messages layer.

namespace kivran::gis {

// Closes what is open and ends the run; does not return. A second entry (a fatal error
// while the layers are being closed) ends the run at once.
[[noreturn]] void gisExits();

// Whether gisExits has started; never cleared during a run.
bool gis_exits_running();
// For tests: as at program start.
void reset_gis_exits_guard();

// Replays the rows of the run's "_messages.csv" file, open for reading on `unit`, into the
// messages layer at the reference point for messages without a location.
void read_messages_csv(int unit);

// The messages-layer writer of a message without a location given by reference.
void write_message_at(int n_blank, double x, double y);
// Takes the messages-layer writer, gisExits, the input-layer tracking, the QGIS project
// entries and the workspace closer out of the services that call them (which then fall back
// to their plain paths).
void remove_gis_message_hooks();

// The module data of the messages layer, the tracked layers, the workspace files and the
// exit guard, as at program start.
void reset_gis_message_services();

}  // namespace kivran::gis
