#pragma once
// The messages GIS layer: every numbered message becomes a label (MapInfo) or a point
// (shapefile) of the run's messages layer, with its text and documentation link, before it
// goes to the log, the console and the messages CSV file.

namespace kivran::gis {

struct MessagesLayerState {
  int messages_layer_id = 0;        // ERROR, WARNING, UNSTABLE and INFORMATION messages
  int check_messages_layer_id = 0;  // CHECK and unclassified messages
  // Messages without a location are placed in a column below the reference point
  // (gis_settings().default_message_x/_y), one spacing apart, once the spacing is positive.
  double unlocated_spacing = -99999.0;
  int unlocated_count = 0;
  double label_height = 10.0;   // one text line of a label
  double label_width = 1000.0;  // the label's text box
  void reset() { *this = MessagesLayerState{}; }
};
MessagesLayerState& messages_layer_state();

// Back to "no reference point": messages without a location are not placed until set-up
// has measured the model (at the start of each reading of a control file).
void reset_unlocated_reference();

// Writes the message held in the message record. x, y: its location; callers without one
// pass the reference point. y returns where an unlocated message was placed.
// mode: blank lines before the message in the log and console; -99 only clears the record.
void gisWriteMessage(int mode, double x, double& y);

}  // namespace kivran::gis
