/*
 * Runs three layer readers in counting mode, one layer per call, so that array sizes are known
 * before anything is stored. Totals live in the caller's StageOneTables and JoldaCounts, which
 * carry from one layer to the next. A reader's error is merged into t.error and does not stop the
 * counts being written back.
 */
#include "network_outputs/stage_one_layer_readers.h"

#include "core/paths.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/reporting_location_layer.h"
#include "network_reader/table_links.h"
#include "network_reader/wll_layer.h"

namespace kivran::network_outputs {

namespace {

namespace nr = kivran::network_reader;

// The value is trimmed first so that padding around the name does not end up in the path.
std::string layer_file(const nr::JcfLine& line) { return core::path_join(line.folder, core::trim(line.value)); }

}  // namespace

void count_table_links(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts& sizes) {
  // The maxima start from what the counts already hold, so that they run across the layers.
  nr::TableLinkCounts c{sizes.table_link_count,    sizes.max_table_link_vertices,  sizes.table_link_text_width,
                        sizes.channel_table_length, sizes.max_bridge_table_points, sizes.na_table_length};
  nr::TableLinkCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.file = layer_file(line);
  call.counting = true;
  call.counts = &c;
  call.ta = nr::ta_read_settings(call.log_unit);
  bool error = false;
  nr::read_table_links(call, error);
  // The OR keeps earlier failures: a bad first layer followed by a good second one still leaves
  // t.error true.
  t.error = t.error || error;
  sizes.table_link_count = c.objects;
  sizes.max_table_link_vertices = c.max_vertices;
  sizes.table_link_text_width = c.max_text_width;
  sizes.channel_table_length = c.max_section_rows;
  sizes.max_bridge_table_points = c.max_bridge_rows;
  sizes.na_table_length = c.max_na_rows;
}

void count_wll_layer(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts& sizes) {
  // Filled by position, so the order here must match the fields copied back below.
  nr::WllCounts c{sizes.wll_count, sizes.wll_region_count, sizes.max_wll_points};
  nr::WllLayerCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.file = layer_file(line);
  call.method_a = nr::jolda_options().wll_method_a;
  call.counting = true;
  call.counts = &c;
  bool error = false;
  nr::read_wll_layer(call, error);
  t.error = t.error || error;
  sizes.wll_count = c.wlls;
  sizes.wll_region_count = c.regions;
  sizes.max_wll_points = c.max_points;
}

void count_reporting_locations(const nr::JcfLine& line, StageOneTables& t, nr::JoldaCounts&) {
  nr::RlLayerCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.file = layer_file(line);
  call.counting = true;
  // The reader works directly on t.rl, so nothing is copied back and the sizes parameter stays
  // unnamed.
  call.running = &t.rl;
  bool error = false;
  nr::check_1d2d_links(call, error);
  t.error = t.error || error;
}

}  // namespace kivran::network_outputs
