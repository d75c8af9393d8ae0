// The direct MapInfo path: pairs opened by name with the projection check, the workspace
// list and the extension rules; heads from the projection, a template or the non-earth
// default; the CoordSys and Data line finders; and the empty 1D MapInfo templates.

#include <chrono>
#include <filesystem>

#include "core/units.h"
#include "gis_objects/empty_1d_mif.h"
#include "gis_objects/mif_templates.h"
#include "gisobj_test_support.h"

namespace kivran::testing {
namespace {

namespace fs = std::filesystem;
using gis_objects::MifBounds;

// Two adjacent literals join into one CoordSys line. The blank that ends the first literal is
// needed, since it separates 10000000 from the word Bounds. The same text serves as a projection
// to be written and as the projection that input layers are compared with.
constexpr const char* kUtm =
    "CoordSys Earth Projection 8, 104, \"m\", 153, 0, 0.9996, 500000, 10000000 "
    "Bounds (-7745844.29605, 2035.05684549) (8745844.29605, 19997964.9432)";

class MifPath : public GisObjTest {
 protected:
  // Hands out a reference, not a copy, to what gis_objects::mif_run_settings() returns. A test's
  // assignments therefore also reach calls that take no settings argument, such as read_header_mif
  // with main_control_file.
  gis_objects::MifRunSettings& settings() { return gis_objects::mif_run_settings(); }
  // A small input layer with the given CoordSys line.
  std::string input_layer(const std::string& stem, const std::string& coordsys) {
    // The column name MetaData is chosen on purpose: it holds the word "Data" ahead of the real
    // Data line, and CoordSysAndDataLines depends on that. The CoordSys text must be a full line
    // without its newline, because the newline is added here.
    write_text(dir_ / (stem + ".mif"),
               "Version 300\nCharset \"WindowsLatin1\"\n" + coordsys + "\nColumns 1\n  MetaData Char(5)\nData\n\nPoint 1 2\n");
    write_text(dir_ / (stem + ".mid"), "\"a\"\n");
    return path(stem + ".mif");
  }
  // Writes one head to h.mif and returns the file's text. The unit is closed before the file is
  // read, so that the text is complete on disk. The bounds go both ways: they are replaced by
  // those of a CoordSys line that has a Bounds clause, and they supply the numbers when the
  // non-earth default is written.
  std::string header_of(const std::string& projection, const std::string& tmpl, MifBounds& b) {
    int unit = 0;
    core::open_unit(unit, "O ", path("h.mif"), 1);
    gis_objects::miWriteMifHeader(unit, projection, tmpl, 0, b);
    core::close_unit(unit);
    return read_text(path("h.mif"));
  }
};

TEST_F(MifPath, HeadFromTheProjectionReadsItsBounds) {
  MifBounds b{1, 2, 3, 4};
  EXPECT_EQ(header_of(kUtm, "", b),
            std::string("Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n") + kUtm + "\n");
  // The clause gives two corners, (xmin, ymin) and then (xmax, ymax), not two ranges. The second
  // number, 2035.05684549, is therefore ymin and the third, 8745844.29605, is xmax.
  EXPECT_DOUBLE_EQ(b.xmin, -7745844.29605);
  EXPECT_DOUBLE_EQ(b.ymin, 2035.05684549);
  EXPECT_DOUBLE_EQ(b.xmax, 8745844.29605);
  EXPECT_DOUBLE_EQ(b.ymax, 19997964.9432);
  // A projection without a Bounds clause is accepted and leaves the caller's four values as they
  // were, so a caller must fill them in beforehand if it goes on to use them.
  MifBounds unchanged{1, 2, 3, 4};
  header_of("CoordSys Earth Projection 1, 104", "", unchanged);
  EXPECT_EQ(unchanged.xmin, 1);
  EXPECT_EQ(unchanged.ymax, 4);
}

// A missing Bounds clause is tolerated, but one that is present and cannot be read as numbers is
// fatal: here x and y stand where the first corner's numbers belong.
TEST_F(MifPath, UnreadableProjectionBoundsEndTheRun) {
  MifBounds b;
  const std::string text = fatal([&] { header_of("CoordSys NonEarth Units \"m\" Bounds (x, y) (1, 2)", "", b); });
  EXPECT_NE(text.find("ERROR 0311 - Could not read XY Bounds in MI Projection Line."), std::string::npos);
}

// An empty projection hands the choice to the template. Its lines are copied as they stand, ending
// with the CoordSys line, and the bounds come from that line's clause just as they do from a
// projection.
TEST_F(MifPath, HeadCopiedFromTemplateUpToColumns) {
  MifBounds b;
  const std::string head = header_of("", (data_dir() / "mif" / "Header.mif").string(), b);
  EXPECT_EQ(head, "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                  "CoordSys NonEarth Units \"m\" Bounds (-500.5, -600) (700, 800.25)\n");
  EXPECT_DOUBLE_EQ(b.xmin, -500.5);
  EXPECT_DOUBLE_EQ(b.ymax, 800.25);
}

TEST_F(MifPath, NonEarthDefaultWithoutProjectionOrTemplate) {
  // Here the bounds are input. With neither a projection nor a template file, these four values
  // are printed into the default CoordSys line, each 15 characters wide with three decimals, which
  // is why -1000000.000 has three blanks before it and 1000000.000 has four.
  MifBounds b{-1000000, -1000000, 1000000, 1000000};
  const std::string head = header_of("", path("missing/Header.mif"), b);
  EXPECT_EQ(head, "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                  "CoordSys NonEarth Units \"m\" Bounds (   -1000000.000,   -1000000.000) "
                  "(    1000000.000,    1000000.000)\n");
  EXPECT_NE(out().find("WARNING 0307 - No MI Projection or mif header file " + path("missing/Header.mif") + " found."),
            std::string::npos);
  EXPECT_NE(out().find("Non-Earth Coordinates will be used.  [miWriteMifHeader]"), std::string::npos);
}

TEST_F(MifPath, PairNamesFollowTheExtension) {
  // The name handed to the opener, and the two file names that must exist afterwards.
  struct Case {
    std::string name;
    std::string mif, mid;
  };
  // An ending of .mif or .mid, whatever its case, is replaced by the lower-case ending of each
  // file, so either member of a pair may be named. Another ending counts as part of the stem:
  // d.txt gives d.txt.mif and d.txt.mid.
  for (const Case& c : {Case{"a.MIF", "a.mif", "a.mid"}, Case{"b", "b.mif", "b.mid"},
                        Case{"c.mid", "c.mif", "c.mid"}, Case{"d.txt", "d.txt.mif", "d.txt.mid"}}) {
    // Both numbers start at 0 to ask for both files; the opener replaces them with positive unit
    // numbers. A -1 on entry is a request to leave the .mif out, and it comes back unchanged.
    int mif = 0, mid = 0;
    gis_objects::mifOpenLayerPair(path(c.name), mif, mid, "O ", 0, settings());
    EXPECT_GT(mif, 0);
    EXPECT_GT(mid, 0);
    core::close_unit(mif);
    core::close_unit(mid);
    EXPECT_TRUE(fs::exists(path(c.mif))) << c.name;
    EXPECT_TRUE(fs::exists(path(c.mid))) << c.name;
  }
  // -1: the attribute file alone.
  int mif = -1, mid = 0;
  gis_objects::mifOpenLayerPair(path("only.mid"), mif, mid, "O ", 0, settings());
  EXPECT_EQ(mif, -1);
  core::close_unit(mid);
  EXPECT_TRUE(fs::exists(path("only.mid")));
  EXPECT_FALSE(fs::exists(path("only.mif")));
}

TEST_F(MifPath, ProjectionCheckOfInputLayers) {
  // The projection is held in two forms, as typed and normalised, and a test that sets one has to
  // set the other from the same text. The normalised form lets the differently written line below
  // count as equal.
  settings().mi_projection = kUtm;
  settings().mi_projection_normalised = gis_objects::gis_normalise_file_name(kUtm);
  // Case, blanks, tabs and quotes do not count.
  const std::string same = input_layer("same", "coordsys earth\tprojection 8,104,'m',153,0,0.9996,500000,10000000 "
                                               "bounds (-7745844.29605,2035.05684549) (8745844.29605,19997964.9432)");
  int mif = 0, mid = 0;
  gis_objects::mifOpenLayerPair(same, mif, mid, "I ", 0, settings());
  // Searching for the bare number rules out both the warning and the error form of message 0305.
  EXPECT_EQ(out().find("0305"), std::string::npos);
  std::string line;
  ASSERT_TRUE(core::unit_file(mif)->read_line(line));  // rewound after the check
  EXPECT_EQ(line, "Version 300");
  core::close_unit(mif);
  core::close_unit(mid);

  const std::string other = input_layer("other", "CoordSys NonEarth Units \"m\"");
  // This flag decides only how severe a mismatch is. When false, the message is a warning and the
  // pair is still opened, so both units must be closed; when true, the same layer ends the run.
  settings().projection_check_error = false;
  gis_objects::mifOpenLayerPair(other, mif, mid, "I ", 0, settings());
  EXPECT_NE(out().find("WARNING 0305 - Projection of .mif file is different to that specified by the MI Projection == command."),
            std::string::npos);
  EXPECT_GT(mid, 0);
  core::close_unit(mif);
  core::close_unit(mid);

  settings().projection_check_error = true;
  const std::string text = fatal([&] { gis_objects::mifOpenLayerPair(other, mif, mid, "I ", 0, settings()); });
  EXPECT_NE(text.find("ERROR 0305 - Projection of .mif file is different"), std::string::npos);
  EXPECT_NE(text.find("Use \"MI Projection Check == WARNING\" to change message to a WARNING."), std::string::npos);
}

TEST_F(MifPath, InputLayersListedOnceInTheWorkspace) {
  int wor = 0;
  core::open_unit(wor, "O ", path("ws.wor"), 1);
  settings().workspace_unit = wor;
  // Filling 997 places brings the limit of 1000 within reach of a few files. l998 takes place 998,
  // its second opening adds nothing, l999 takes place 999 and l1000 takes the last one.
  settings().workspace_layers.assign(997, "x");
  const auto open_input = [&](const std::string& stem) {
    const std::string f = input_layer(stem, "CoordSys NonEarth Units \"m\"");
    int mif = 0, mid = 0;
    gis_objects::mifOpenLayerPair(f, mif, mid, "I ", 0, settings());
    core::close_unit(mif);
    core::close_unit(mid);
  };
  open_input("l998");
  open_input("l998");  // listed once
  EXPECT_EQ(out().find("WARNING 0317"), std::string::npos);
  open_input("l999");
  EXPECT_EQ(out().find("WARNING 0317"), std::string::npos);
  open_input("l1000");
  open_input("l1001");
  core::close_unit(wor);
  const std::string warning =
      "WARNING 0317 - Exceeded limit of input layers for MI workspace (.wor may not be complete)";
  const std::string o = out();
  std::size_t count = 0;
  for (std::size_t at = o.find(warning); at != std::string::npos; at = o.find(warning, at + 1)) ++count;
  // The warning comes once when l1000 fills the last place and once more for l1001. Reaching the
  // limit is enough to cause it; going past it is not needed.
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(settings().workspace_layers.size(), 1000u);
  // The list stops growing at 1000 entries and its last place is overwritten, so l1001 replaces
  // l1000 there. The workspace file is not cut short in the same way: it still receives an Open
  // Table line for both. Names are listed without their extension.
  EXPECT_EQ(settings().workspace_layers.back(), path("l1001"));
  EXPECT_EQ(read_lines(path("ws.wor")),
            (std::vector<std::string>{"Open Table \"" + path("l998") + "\"", "Open Table \"" + path("l999") + "\"",
                                      "Open Table \"" + path("l1000") + "\"", "Open Table \"" + path("l1001") + "\""}));
}

// Input pairs are checked against the file they were exported from, named by the .mid with
// the companion extension.
TEST_F(MifPath, SaveDateCheckedAgainstTheCompanion) {
  const std::string f = input_layer("dated", "CoordSys NonEarth Units \"m\"");
  write_text(dir_ / "dated.tab", "source");
  // The companion was written after the .mid, so its time is set back explicitly to one hour
  // before it. The pair is then clearly the later save, whatever the resolution of the file
  // system's clock.
  fs::last_write_time(dir_ / "dated.tab", fs::last_write_time(dir_ / "dated.mid") - std::chrono::hours(1));
  settings().save_date_check = true;
  settings().save_date_extension = ".tab";
  int mif = 0, mid = 0;
  gis_objects::mifOpenLayerPair(f, mif, mid, "I ", 0, settings());
  EXPECT_NE(out().find("Checking save date is later than that of " + path("dated.tab")), std::string::npos);
  EXPECT_GT(mif, 0);
  EXPECT_GT(mid, 0);
  core::close_unit(mif);
  core::close_unit(mid);
}

TEST_F(MifPath, CoordSysAndDataLines) {
  const std::string f = input_layer("lines", "CoordSys NonEarth Units \"m\"");
  int unit = 0;
  core::open_unit(unit, "I ", f, 1);
  std::string result = "before";
  gis_objects::mifFindCoordSysLine(result, unit);
  EXPECT_EQ(result, "CoordSys NonEarth Units \"m\"");
  // The search runs forward from the unit's position, and the only CoordSys line is already behind
  // it. A failed search warns and leaves the caller's string untouched, so the string alone does
  // not tell whether a line was found.
  gis_objects::mifFindCoordSysLine(result, unit);  // none further on
  EXPECT_EQ(result, "CoordSys NonEarth Units \"m\"");
  EXPECT_NE(out().find("WARNING 0306 - Problems finding CoordSys line in .mif file"), std::string::npos);
  // A column name holding "Data" is taken for the data line.
  ASSERT_TRUE(gis_objects::mifFindDataLine(unit));
  // Reading one line more shows where the finder stopped: the real Data line is still to come, so
  // the match was the MetaData column line before it.
  std::string next;
  core::unit_file(unit)->read_line(next);
  EXPECT_EQ(next, "Data");
  core::close_unit(unit);

  write_text(dir_ / "nodata.mif", "Version 300\nColumns 0\n");
  core::open_unit(unit, "I ", path("nodata.mif"), 1);
  // A file without a data line gives false and a warning rather than ending the run, so the caller
  // has to look at the result.
  EXPECT_FALSE(gis_objects::mifFindDataLine(unit));
  EXPECT_NE(out().find("WARNING 0313 - Problems finding start of data in .mif file"), std::string::npos);
  core::close_unit(unit);
}

// The extent swaps the counts: x takes ny and y takes nx, each less two cells. With cells of 10,
// xmax is 100 + (7 - 2) * 10 = 150 and ymax is 200 + (12 - 2) * 10 = 300.
TEST_F(MifPath, NewLayerHeadFromTheDomainExtent) {
  gis_objects::DomainFrame d;
  d.x0 = 100.0;
  d.y0 = 200.0;
  d.a = 10.0;
  d.nx = 12;
  d.ny = 7;
  settings().main_control_file = path("model.kcf");
  int mif = 0, mid = 0;
  gis_objects::read_header_mif(path("chk.mif"), 0, mif, mid, "O ", d);
  core::close_unit(mif);
  core::close_unit(mid);
  EXPECT_EQ(read_lines(path("chk.mif")).back(),
            "CoordSys NonEarth Units \"m\" Bounds (        100.000,        200.000) (        150.000,        300.000)");
  // This matches the tail of warning 0307, "No MI Projection or mif header file ... found.", so it
  // shows that the template was missing. It also shows where the template was looked for: in the
  // directory of the main control file.
  EXPECT_NE(out().find("mif header file " + path("Header.mif") + " found."), std::string::npos);
}

TEST_F(MifPath, EmptyOneDTemplates) {
  fs::copy_file(data_dir() / "mif" / "Header.mif", dir_ / "Header.mif");
  gis_objects::write_empty_1d_mif_files(2, 0, prefix("1d"));
  for (const char* kind : {"nd", "nwk", "nwke", "mh", "bc", "iwl", "tab", "WLL"}) {
    const std::string stem = std::string("1d_") + kind + "_empty";
    ASSERT_TRUE(fs::exists(path(stem + ".mif"))) << stem;
    EXPECT_EQ(read_text(path(stem + ".mid")), "") << stem;
    const std::vector<std::string> lines = read_lines(path(stem + ".mif"));
    // The file ends with Data followed by a truly blank line. read_lines adds no empty entry for a
    // final newline, as the comparison of the workspace file shows.
    EXPECT_EQ(lines[lines.size() - 2], "Data");
    EXPECT_EQ(lines.back(), "");
  }
  EXPECT_EQ(read_text(path("1d_nd_empty.mif")), read_text(data_dir() / "mif" / "nd_empty_golden.mif"));
  const MifColumns nwk = mif_columns(path("1d_nwk_empty.mif"));
  const MifColumns nwke = mif_columns(path("1d_nwke_empty.mif"));
  // The extended layer repeats the 20 columns of the plain one in the same order and adds 10,
  // giving 30. Keeping the shared part first means that a column has the same position in both
  // layers.
  EXPECT_EQ(nwke.announced, 30);
  EXPECT_EQ(nwke.joined.substr(0, nwk.joined.size()), nwk.joined);
  EXPECT_EQ(nwk.joined,
            "ID Char(12);Type Char(4);Ignore Logical;UCS Char(1);Len_or_ANA Float;n_or_n_F Float;"
            "US_Invert Float;DS_Invert Float;Form_Loss Float;pBlockage Float;Inlet_Type Char(12);"
            "Conn_2D Char(4);Conn_No Integer;Width_or_Dia Float;Height_or_WF Float;Number_of Integer;"
            "Height_Cont Float;Width_Cont Float;Entry_Loss Float;Exit_Loss Float");
  // The cut falls right behind the last shared column, so the remainder starts with the semicolon
  // that joins it to the next one.
  EXPECT_EQ(nwke.joined.substr(nwk.joined.size()),
            ";eS1 Char(50);eS2 Char(50);eN1 Float;eN2 Float;eN3 Float;eN4 Float;eN5 Float;eN6 Float;"
            "eN7 Float;eN8 Float");
  // 62 is the length of the text compared with, the four columns taking 12, 13, 22 and 15
  // characters with their semicolons. It has to change whenever that text does.
  EXPECT_EQ(mif_columns(path("1d_mh_empty.mif")).joined.substr(0, 62),
            "ID Char(12);Type Char(4);Loss_Approach Char(4);Ignore Logical;");
  EXPECT_EQ(mif_columns(path("1d_mh_empty.mif")).announced, 15);
  EXPECT_NE(out().find("...Finished writing empty JOLDA .mif/.mid files."), std::string::npos);
  // Every unit was closed.
  EXPECT_TRUE(core::unit_table().files.empty());
}

}  // namespace
}  // namespace kivran::testing
