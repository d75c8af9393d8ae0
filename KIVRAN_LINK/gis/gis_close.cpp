/*
 * Finishes and closes GIS layers. An output shapefile layer gets its final record count, file
 * lengths and extents patched into the headers, because these totals are settled only after the
 * last shape is written. gisCloseLayer has gisWriteEoF do this while the units are still open,
 * then closes the remaining units and resets the layer's slot. gisCloseAllLayers does so for every
 * open slot and finally calls the workspace closer, a replaceable function pointer that is the
 * only state kept here; the layers themselves live in the shared layer table.
 */
#include "gis/gis_close.h"

#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"
#include "gis/shp_binary_io.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

namespace {

WorkspaceCloser g_workspace_closer = nullptr;

// Only the side effect of the initialiser matters: it registers, at program start, a reset that
// drops the closer.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_workspace_closer = nullptr; });

// The file's name as its unit reports it; the unit is closed.
std::string close_and_name(int& unit) {
  // The name is read before the close, while the unit still leads to its file record; a unit
  // without one gives an empty name, which rewrite_at ignores.
  std::string name;
  if (core::UnitFile* f = core::unit_file(unit)) name = f->path();
  core::close_unit(unit);
  unit = 0;
  return name;
}

// Writes byte strings at offsets of an existing file, reopened by name for direct writing.
// A file that cannot be reopened keeps its provisional header: that is reported as a
// numbered warning (the layer is readable but its header counts are wrong).
void rewrite_at(const std::string& name, std::initializer_list<std::pair<long, std::string>> patches) {
  if (name.empty()) return;
  // Mode r+b neither creates nor truncates the file, so a missing or locked file is found here and
  // ends in the warning, while later failures go to gis_fatal.
  std::FILE* probe = std::fopen(name.c_str(), "r+b");
  if (!probe) {
    core::console_line(cat({"Could not open ", name}));
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "WARNING 0413 - Rewriting .shp/.dbf file headers with final information.";
    rec.line(2) = cat({"               Could not open ", name});
    core::write_message(1);
    return;
  }
  std::fclose(probe);
  int unit = 0;
  core::open_unit(unit, "DX", name, 4);
  core::UnitFile* f = core::unit_file(unit);
  bool ok = f && f->handle();
  // The first failed seek or write stops the remaining patches; the unit is still closed before
  // the failure is reported.
  for (const auto& [offset, bytes] : patches) {
    if (!ok) break;
    ok = std::fseek(f->handle(), offset, SEEK_SET) == 0 &&
         std::fwrite(bytes.data(), 1, bytes.size(), f->handle()) == bytes.size();
  }
  if (ok && f) ok = f->flush();
  core::close_unit(unit);
  if (!ok) gis_fatal("ERROR 0413 - Rewriting .shp/.dbf file headers with final information.");
}

// Shapefile headers hold the box as little-endian doubles, although the length field before it is
// big-endian.
std::string box_bytes(const ShpFileGroup& set) {
  std::string b;
  for (double v : set.box) bin::put_le64f(b, v);
  return b;
}

}  // namespace

WorkspaceCloser& workspace_closer() { return g_workspace_closer; }

// Returns the previous closer so that a caller can put it back; null means no closer is run.
WorkspaceCloser set_workspace_closer(WorkspaceCloser fn) {
  WorkspaceCloser previous = g_workspace_closer;
  g_workspace_closer = fn;
  return previous;
}

// Sets count from 1. Each unit is closed before its file is reopened by name for patching, and its
// number becomes 0, so gisCloseLayer later skips it.
void gisWriteEoF(int id) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error("gisWriteEoF[gisID=0]");
  GisLayer& layer = gis_layer_table()[id];
  if (layer.kind == kKindMapInfo) return;
  if (layer.kind != kKindShapefile) gis_internal_error("[gisWriteEoF]");
  for (int s = 1; s <= kShpSets; ++s) {
    DbfFileGroup& dbf = layer.dbf[static_cast<std::size_t>(s)];
    ShpFileGroup& set = layer.shp[static_cast<std::size_t>(s)];
    if (dbf.dbf_unit > 0) {
      bool ok = false;
      if (core::UnitFile* f = core::unit_file(dbf.dbf_unit)) {
        // A dBASE file ends with the byte 0x1A after its last record, so it is appended before the
        // count is patched.
        ok = f->handle() && std::fseek(f->handle(), 0, SEEK_END) == 0 &&
             std::fputc(0x1A, f->handle()) != EOF;
      }
      const std::string name = close_and_name(dbf.dbf_unit);
      if (!ok) gis_fatal("ERROR 0413 - Rewriting .shp/.dbf file headers with final information.");
      std::string count;
      bin::put_le32(count, dbf.n_records);
      rewrite_at(name, {{4L, count}});
    }
    // A set without shapes keeps the header it has, and its units stay open for gisCloseLayer to
    // close.
    if (set.shp_unit > 0 && set.n_shapes >= 1) {
      const std::string name = close_and_name(set.shp_unit);
      if (set.shp_be_unit > 0) core::close_unit(set.shp_be_unit);
      std::string length;
      bin::put_be32(length, set.file_length);
      rewrite_at(name, {{24L, length}, {36L, box_bytes(set)}});
    }
    if (set.shx_be_unit > 0 && set.n_shapes >= 1) {
      const std::string name = close_and_name(set.shx_be_unit);
      std::string length;
      // Lengths count 16-bit words: 50 for the 100-byte header and 4 for each 8-byte index record,
      // so 3 shapes give 62.
      bin::put_be32(length, 50 + 4 * set.n_shapes);
      rewrite_at(name, {{24L, length}, {36L, box_bytes(set)}});
    }
  }
}

// A bad id is only logged, unlike in gisWriteEoF.
void gisCloseLayer(int& id) {
  if (id < 1 || id > kMaxGisLayers) {
    gis_console_and_log(cat({"SOFTWARE CHECK - Trying to close a GIS Layer that's not open.",
                             support_request()}));
    return;
  }
  GisLayer& layer = gis_layer_table()[id];
  gis_console_and_log(cat({" Closing GIS Layer ", gis_int_text(id), " [",
                           core::path_native_separators(core::trim(layer.file_name)), "]..."}));
  if (layer.kind == kKindMapInfo) {
    if (layer.output) gisWriteEoF(id);
    if (layer.mif.mif_unit > 0) core::close_unit(layer.mif.mif_unit);
    if (layer.mif.mid_unit > 0) core::close_unit(layer.mif.mid_unit);
  } else if (layer.kind == kKindShapefile) {
    bool any_shp = false;
    for (int s = 1; s <= kShpSets; ++s) any_shp = any_shp || layer.shp[static_cast<std::size_t>(s)].shp_unit > 0;
    // This must come before the loop below, which closes and zeroes the units it needs. Layers
    // opened for input are not patched.
    if (layer.output && any_shp) gisWriteEoF(id);
    for (int s = 1; s <= kShpSets; ++s) {
      ShpFileGroup& set = layer.shp[static_cast<std::size_t>(s)];
      for (int* unit : {&set.shp_unit, &set.shp_be_unit, &set.shx_unit, &set.shx_be_unit, &set.prj_unit}) {
        if (*unit > 0) core::close_unit(*unit);
        *unit = 0;
      }
      DbfFileGroup& dbf = layer.dbf[static_cast<std::size_t>(s)];
      if (dbf.dbf_unit > 0) core::close_unit(dbf.dbf_unit);
      dbf.dbf_unit = 0;
    }
  } else {
    gis_internal_error("[gisCloseLayer]");
  }
  layer.open = false;
  layer.end_of_data = true;
  layer.output = false;
  layer.kind = kKindNone;
  layer.object_count = 0;
  // Zeroing the caller's id makes a second close end at the range check instead of reaching a slot
  // that may have been reused.
  id = 0;
}

void gisCloseAllLayers(bool& closed) {
  gis_console_and_log(" Closing any unclosed GIS layers...");
  closed = false;
  for (int k = 1; k <= kMaxGisLayers; ++k) {
    if (gis_layer_table()[k].open) {
      // gisCloseLayer zeroes its argument, so it gets a copy; passing k itself would send the loop
      // back to the start.
      int id = k;
      gisCloseLayer(id);
      closed = true;
    }
  }
  gis_console_and_log("");
  // Runs last, even when no layer was open.
  if (g_workspace_closer) g_workspace_closer(gis_settings().gis_log_unit);
}

}  // namespace kivran::gis
