/*
 * Exercises the unit table, the openers and UnitFile on real files in a scratch folder, checking
 * unit numbers, flags, messages and raw bytes. Expected numbers such as 901 and 902 rest on the
 * default base of 900 and on a pool with nothing taken, so the tests need a fresh table to start
 * from. Calls that end the process run inside exit_status, which hands back the status to compare.
 */
#include "core/units.h"

#include <gtest/gtest.h>

#include "console_capture.h"

using namespace kivran::core;

namespace kivran::testing {
namespace {

class Units : public CoreIoTest {
 protected:
  // UnitFile uses the record length only in read_direct and write_direct, so 1 will do for the
  // text and sequential modes opened through here.
  int open_new(const std::string& name, const char* mode = "O ") {
    int unit = 0;
    open_unit(unit, mode, path(name), 1);
    return unit;
  }
};

TEST_F(Units, NumberingFromTheBase) {
  const UnitTable& t = unit_table();
  // With base 900, slot i gets 900 - 8 + i and pool entry k gets 900 + k, so the slots end at 900
  // and the pool follows without a gap.
  EXPECT_EQ(t.slot_unit[0], 893);
  EXPECT_EQ(t.slot_unit[7], 900);
  EXPECT_EQ(t.pool_unit[0], 901);
  EXPECT_EQ(t.pool_unit[999], 1900);
  init_exit_state(1000);
  EXPECT_EQ(t.slot_unit[0], 993);
  EXPECT_EQ(t.pool_unit[999], 2000);
  init_exit_state(3);  // below 9 numbers from 9
  EXPECT_EQ(t.slot_unit[0], 2);
  EXPECT_EQ(t.pool_unit[0], 10);
}

TEST_F(Units, LowestFreeUnitFirstAndCloseResetsTheCallersVariable) {
  int a = open_new("a.txt");
  int b = open_new("b.txt");
  EXPECT_EQ(a, 901);
  EXPECT_EQ(b, 902);
  close_unit(a);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(open_new("c.txt"), 901);

  clear_output();
  // Zero is the closed mark and belongs to no slot or pool entry, so closing it changes and prints
  // nothing.
  int zero = 0;
  close_unit(zero);
  EXPECT_EQ(zero, 0);
  // A second variable holding b's number. Closing b resets b alone, and the copy then names a unit
  // whose flag is already clear.
  int stale = 902;
  close_unit(b);
  close_unit(stale);  // already closed: nothing written, variable kept
  EXPECT_EQ(stale, 902);
  EXPECT_EQ(out(), "...Closed File Unit: 902\n");
  int unknown = 12345;
  close_unit(unknown);
  EXPECT_EQ(unknown, 12345);
}

TEST_F(Units, CloseTraceGoesToTheLogWhenTraced) {
  int log = open_new("trace.klf");
  unit_table().trace_log_unit = log;
  int u = open_new("x.txt");
  exit_state().trace_console = false;
  clear_output();
  close_unit(u);
  EXPECT_EQ(out(), "");
  // Closing the log writes its buffered lines to disk, so the file can be read back below.
  int keep = log;
  close_unit(keep);
  const auto lines = read_lines(path("trace.klf"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "...Closed File Unit: 902"), lines.end());
}

TEST_F(Units, RunningOutOfUnitsEndsWithStatusOne) {
  // Setting the flags is enough to fill the pool, because the search for a free unit looks at
  // pool_in_use alone.
  for (int k = 0; k < kPoolUnits; ++k) unit_table().pool_in_use[k] = true;
  const int status = exit_status([&] { open_new("one_too_many.txt"); });
  EXPECT_EQ(status, 1);
  EXPECT_NE(out().find("No free file numbers."), std::string::npos);
  EXPECT_FALSE(fs::exists(path("one_too_many.txt")));
}

TEST_F(Units, BlankNameEndsBeforeAUnitIsTaken) {
  // Skips the Enter prompt that the blank-name ending would otherwise show before it stops.
  exit_state().exit_without_prompt = true;
  int unit = 0;
  const int status = exit_status([&] { open_unit(unit, "O ", "     ", 1); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(unit, 0);
  EXPECT_FALSE(unit_table().pool_in_use[0]);
  EXPECT_NE(out().find("\nEmpty filename specified.  Bailing out.  Please contact "), std::string::npos);
  EXPECT_NE(err().find("Empty filename specified."), std::string::npos);
}

TEST_F(Units, KindsFollowTheLowerCasedExtension) {
  int mif = open_new("layer.MIF");
  EXPECT_EQ(unit_kind(mif), kKindMif);
  int mid = open_new("layer.mid");
  EXPECT_EQ(unit_kind(mid), kKindMid);
  int px = open_new("surface.px3a");
  EXPECT_EQ(unit_kind(px), kKindPx3a);
  close_unit(mif);
  int tab = open_new("table.tab");  // reuses the .mif entry and keeps its kind
  EXPECT_EQ(tab, 901);
  EXPECT_EQ(unit_kind(tab), kKindMif);
  // The pool starts at 901, so 42 matches no entry and has kind 0.
  EXPECT_EQ(unit_kind(42), 0);
}

TEST_F(Units, FixedSlots) {
  int unit = 0;
  EXPECT_EQ(exit_status([&] { OPENER(9, unit, "O ", "hydraulics", 10, "H_"); }), 1);
  EXPECT_NE(out().find("Incorrect file number - OPENER"), std::string::npos);

  // With no run base name the built name is the prefix alone.
  std::string name;
  {
    // The built name is relative, so the file is created in whatever folder is current.
    const WorkingFolder in_scratch(dir_);
    // Slot 4 is unit 900 - 8 + 4 = 896. Slot 1 has name length 0, so the built name is 0 + 2
    // characters long.
    OPENER(4, unit, "O ", "hydraulics", 10, "H_");
    EXPECT_EQ(unit, 896);
    EXPECT_TRUE(fs::exists(dir_ / "H_"));
    EXPECT_TRUE(NAMED(4));
    GETNAM(4, name);
    EXPECT_EQ(name, "H_");
    EXPECT_EQ(exit_status([&] { OPENER(4, unit, "O ", "hydraulics", 10, "H_"); }), 1);
    EXPECT_NE(out().find("File already opened - OPENER"), std::string::npos);
    close_unit(unit);
    EXPECT_EQ(unit, 0);
  }

  open_slot_named(1, unit, "  " + path("run") + "  ", "O ", "input", 0);
  EXPECT_EQ(unit, 893);
  close_unit(unit);
  // Makes slot 5 unnamed whatever went before; with ask_if_unnamed 0 the opening must then end the
  // run.
  clear_slot_name(5);
  int slot5 = 0;
  EXPECT_EQ(exit_status([&] { open_slot(5, slot5, "O ", "x", 0); }), 1);  // unnamed, not asked
  EXPECT_EQ(exit_status([&] { NAMED(0); }), 1);
  EXPECT_EQ(exit_status([&] { GETNAM(9, name); }), 1);
}

TEST_F(Units, CloseAllClearsTheFlagsSoNothingIsClosedTwice) {
  int a = open_new("a.txt");
  // The text may still sit in the stream's buffer here; finding it on disk later shows that
  // close_all_units wrote it out.
  unit_file(a)->write_line("kept");
  int b = open_new("b.txt");
  unit_table().trace_log_unit = b;
  close_all_units();
  EXPECT_EQ(unit_table().trace_log_unit, 0);
  EXPECT_FALSE(unit_table().pool_in_use[0]);
  EXPECT_FALSE(unit_table().pool_in_use[1]);
  EXPECT_EQ(unit_file(a), nullptr);
  EXPECT_EQ(read_text(path("a.txt")), "kept\n");
  EXPECT_EQ(read_lines(path("b.txt")), (std::vector<std::string>{"", "Closing all file units..."}));
  // The next opening reuses the freed units.
  EXPECT_EQ(open_new("c.txt"), 901);
}

TEST_F(Units, BinaryRecordsAndByteOrder) {
  int unit = open_new("data.bin", "BN");
  unit_file(unit)->write_value<std::int32_t>(9994);
  close_unit(unit);
  const std::string bytes = read_text(path("data.bin"));
  // 9994 is hexadecimal 270A, stored high byte first. The explicit length 4 is needed because the
  // literal starts with zero bytes.
  EXPECT_EQ(bytes, std::string("\x00\x00\x27\x0a", 4));

  unit = open_new("rec.bin", "UO");
  unit_file(unit)->write_record("abc");
  close_unit(unit);
  // A record is its length, the bytes and the length again: 4 + 3 + 4 = 11 bytes.
  EXPECT_EQ(read_text(path("rec.bin")), std::string("\x03\0\0\0abc\x03\0\0\0", 11));
  unit = open_new("rec.bin", "UI");
  std::string rec;
  EXPECT_TRUE(unit_file(unit)->read_record(rec));
  EXPECT_EQ(rec, "abc");
  EXPECT_FALSE(unit_file(unit)->read_record(rec));
  close_unit(unit);

  // A damaged length (here 1.4 GB) in a short file is a failed read, not an allocation of
  // the length.
  write_text(path("damaged.bin"), std::string("TTTTabcdefgh", 12));
  unit = open_new("damaged.bin", "UI");
  EXPECT_FALSE(unit_file(unit)->read_record(rec));
  // read_record grows its buffer by at most 1 MiB before each read, so the first short read stops
  // it well under 4 MiB.
  EXPECT_LT(rec.capacity(), std::size_t{4} << 20);
  close_unit(unit);

  write_text(path("direct.bin"), std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8));
  // With 4-byte records, record 2 starts at byte 4. Record 3 would start at byte 8, the end of the
  // file, so reading it fails.
  open_unit(unit, "DE", path("direct.bin"), 4);
  std::int32_t v = 0;
  EXPECT_TRUE(unit_file(unit)->read_direct(2, &v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(unit_file(unit)->read_direct(3, &v));
}

}  // namespace
}  // namespace kivran::testing
