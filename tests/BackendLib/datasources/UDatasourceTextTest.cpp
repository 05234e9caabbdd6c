/*
 * Checks how text files become table columns under the settings of TDatasourceText. The fixture
 * writes bytes to a temporary folder, loads them through the data set's LoadData and keeps the
 * result, the log and the columns for comparison. Small tables cover settings and refusals; larger
 * inputs put fields across the end of the read buffer, span many blocks, and hold the vector scan
 * to the byte-wise one. Loads within a test share one data set, which has to be cleared after a
 * successful load before the next one.
 */
#include "datasources/UDatasourceText.h"

#include "UFileStreams.h"
#include "tables/UVisualizationDataSet.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::LoggedWhile;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

// Satisfies the interface LoadData asks for when a test has no data run to describe.
class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// The first read buffer's size: cases place bytes on either side of its end.
constexpr size_t Fill = 655'360;

// Loaded and Logged describe the latest load made through the helpers. DS is not cleared by them,
// so a test that loads again after a success calls DS.Clear() first.
class DatasourceText : public lu_test::TempFolderTest {
 protected:
  // Loads the bytes as the file name through the data set's load; false when the load failed.
  bool Load(const std::string& bytes, TDatasourceText& source, const std::string& name = "t.csv") {
    WriteFile(At(name), bytes);
    return LoadWritten(source, name);
  }
  // Loads the file already written under the name.
  bool LoadWritten(TDatasourceText& source, const std::string& name = "t.csv") {
    source.SetFilename(name);
    // The name is relative to the data folder given here. A load that fails returns false and logs
    // its reason, so callers look in Logged and not for an exception.
    Logged = LoggedWhile([&] { Loaded = DS.LoadData(TNoRunContext(), FTemp.path().toStdString(), source, "T"); });
    return Loaded;
  }
  // Gives one inner list per column, not per record: the rows 1,2 and 3,4 come out as {1,3} and
  // {2,4}.
  std::vector<std::vector<std::string>> Columns() const {
    std::vector<std::vector<std::string>> columns;
    for (size_t c = 0; c < DS.FColumns.size(); ++c) columns.push_back(TextsOf(DS, c));
    return columns;
  }

  TVisualizationDataSet DS;
  bool Loaded = false;
  std::vector<std::string> Logged;
};

// One file with its settings and the table expected from it. Null settings leave a new source as
// it is, which reads tab-separated UTF-8 with a header and no quotes.
struct TTextCase {
  const char* name;
  std::string bytes;
  std::function<void(TDatasourceText&)> settings;
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> columns;
  // Each must be a part of one logged warning or error, in this order.
  std::vector<std::string> warnings;
};

// Sets delimiter and quote only; encoding, escape and header keep what the source had.
void Csv(TDatasourceText& s) {
  s.Delimiter = ',';
  s.QuoteChar = '"';
}

TEST_F(DatasourceText, FilesReadAsTheSettingsSay) {
  // Rows may differ in length. For "a", "1,2", "3" the second field of the first record opens a
  // column the header does not name; it is called A2 with a warning, and the record "3" gets an
  // empty text there. A quote left open takes in everything to the end of the file, line breaks
  // included.
  const TTextCase cases[] = {
      {"tab-separated with a header", "a\tb\n1\t2\n3\t4\n", nullptr, {"a", "b"}, {{"1", "3"}, {"2", "4"}}, {}},
      {"LF, CRLF and a lone CR end rows", "a\r\n1\r2\n3\r\n", nullptr, {"a"}, {{"1", "2", "3"}}, {}},
      {"empty lines give no records", "a\n\n1\n\n\n2\n\n", nullptr, {"a"}, {{"1", "2"}}, {}},
      {"a line of one space is a record", "a\n \n", nullptr, {"a"}, {{" "}}, {}},
      {"the last row needs no line break", "a,b\n1,2", Csv, {"a", "b"}, {{"1"}, {"2"}}, {}},
      {"quoted delimiters and line breaks", "a,b\n\"x,y\",\"l1\r\nl2\"\n", Csv, {"a", "b"},
       {{"x,y"}, {"l1\r\nl2"}}, {}},
      {"doubled double quotes", "a\n\"say \"\"hi\"\"\"\n", Csv, {"a"}, {{"say \"hi\""}}, {}},
      {"a doubled apostrophe stays doubled", "a\n'it''s'\n", [](TDatasourceText& s) { s.QuoteChar = '\''; }, {"a"},
       {{"it''s"}}, {}},
      {"doubled double quotes become one under apostrophe quotes too", "a\nsay \"\"hi\"\"\n'x\"\"y'\n",
       [](TDatasourceText& s) { s.QuoteChar = '\''; }, {"a"}, {{"say \"hi\"", "x\"y"}}, {}},
      {"an unterminated quote is closed at the end", "a\n1\n\"abc\nxyz\n", Csv, {"a"}, {{"1", "abc\nxyz\n"}}, {}},
      {"escaped delimiter and tab", "a,b\nx\\,y,z\\tq\n",
       [](TDatasourceText& s) {
         s.Delimiter = ',';
         // No quote is set in this row, so the escape alone keeps the comma inside the first
         // field, and backslash with t turns into a tab in the second.
         s.EscapeChar = '\\';
       },
       {"a", "b"}, {{"x,y"}, {"z\tq"}}, {}},
      {"escapes inside quotes", "a\n\"p\\\"q\\n\"\n",
       [](TDatasourceText& s) {
         Csv(s);
         // The escaped quote must not end the field: it becomes a plain quote in the value, and
         // backslash with n becomes a line break.
         s.EscapeChar = '\\';
       },
       {"a"}, {{"p\"q\n"}}, {}},
      {"more fields than the header", "a\n1,2\n3\n", Csv, {"a", "A2"}, {{"1", "3"}, {"2", ""}},
       {"Warning: Empty column name(s) in T."}},
      {"fewer fields than the header", "a,b\n1\n2,3\n", Csv, {"a", "b"}, {{"1", "2"}, {"", "3"}}, {}},
      {"no header row", "1,2,3\n4\n",
       [](TDatasourceText& s) {
         Csv(s);
         // The first line is data here, so names are numbered from Column0, and the record "4" is
         // filled up with empty texts to the width of three.
         s.FirstRowContainsHeader = false;
       },
       {"Column0", "Column1", "Column2"}, {{"1", "4"}, {"2", ""}, {"3", ""}}, {}},
      {"header names are stripped", " a \t, b\x01\n1,2\n", Csv, {"a", "b"}, {{"1"}, {"2"}}, {}},
      {"repeated header names", "a,a\n1,2\n", Csv, {"a", "a2"}, {{"1"}, {"2"}},
       {"Warning: Duplicate column name(s) in T."}},
      {"semicolons detected", "a;b\n1;2\n", [](TDatasourceText& s) { s.Delimiter = -1; }, {"a", "b"},
       {{"1"}, {"2"}}, {"Warning: autodetecting 'delim=' option can have unpredictable results."}},
      {"double quotes detected", "a,b\n\"1\",\"x,y\"\n",
       [](TDatasourceText& s) {
         s.Delimiter = ',';
         // Only the quote is left to detection, so the warning names quote= and not delim=.
         s.QuoteChar = -1;
       },
       {"a", "b"}, {{"1"}, {"x,y"}}, {"Warning: autodetecting 'quote=' option can have unpredictable results."}},
      {"Latin-1 becomes UTF-8", "a\n\xE9t\xE9\n", [](TDatasourceText& s) { s.Encoding = ftANSI; }, {"a"},
       {{"\xC3\xA9t\xC3\xA9"}}, {}},
      {"UTF-8 is kept", "a\n\xC3\xA9\n", nullptr, {"a"}, {{"\xC3\xA9"}}, {}},
      {"a UTF-8 byte order mark is skipped", "\xEF\xBB\xBF" "a\n1\n", nullptr, {"a"}, {{"1"}}, {}},
      {"an empty file", "", nullptr, {}, {}, {}},
      {"a header only", "a,b\n", Csv, {"a", "b"}, {{}, {}}, {}},
      {"empty fields", "a,b\n,\n", Csv, {"a", "b"}, {{""}, {""}}, {}},
  };
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceText source;
    if (c.settings) c.settings(source);
    DS.Clear();
    ASSERT_TRUE(Load(c.bytes, source)) << testing::PrintToString(Logged);
    EXPECT_EQ(NamesOf(DS), c.names);
    EXPECT_EQ(Columns(), c.columns);
    // Stops the test when the counts differ, since the loop below would otherwise index past the
    // end of Logged.
    ASSERT_EQ(Logged.size(), c.warnings.size()) << testing::PrintToString(Logged);
    for (size_t i = 0; i < c.warnings.size(); ++i) EXPECT_THAT(Logged[i], HasSubstr(c.warnings[i]));
  }
}

TEST_F(DatasourceText, DamagedOrRefusedFilesLoadNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string file;
    std::function<void(TDatasourceText&)> settings;
    const char* error;
  };
  // The UTF-32 mark starts with zero bytes, so its string is given a length; from the plain
  // literal it would come out empty. The UTF-16 strings end at their first zero byte, after the
  // mark that gets them refused. The mark of UTF-8 is refused only because the encoding is set to
  // Latin-1.
  const Case cases[] = {
      {"a byte order mark in a Latin-1 file", "\xEF\xBB\xBF" "a\n", "t.csv",
       [](TDatasourceText& s) { s.Encoding = ftANSI; }, "Unexpected utf8 BOM found."},
      {"UTF-16", "\xFF\xFE" "a\0\n\0", "t.csv", nullptr, "Failed to open file: UTF16 not supported."},
      {"UTF-16 big-endian", "\xFE\xFF\0a", "t.csv", nullptr, "Failed to open file: UTF16 not supported."},
      {"UTF-32", std::string("\0\0\xFE\xFF", 4), "t.csv", nullptr, "Failed to open file: UTF32 not supported."},
      {"a line break in the header", "\"a\nb\"\n1\n", "t.csv", Csv,
       "Header contains a newline, data cannot be converted to table."},
      {"a zip file", "PK\x03\x04", "t.ZIP", nullptr, "Zip files are not supported as text sources."},
      {"a name leaving the folder", "a\n", "../t.csv", nullptr, "invalid filename: ''"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceText source;
    if (c.settings) c.settings(source);
    // Load would write the file first, and this name lies outside the folder. The row therefore
    // writes nothing and uses "sub" as data folder, so that even the parent stays within the
    // temporary one.
    if (c.file.starts_with("..")) {
      source.SetFilename(c.file);
      Logged = LoggedWhile([&] { Loaded = DS.LoadData(TNoRunContext(), At("sub"), source, "T"); });
    } else {
      Load(c.bytes, source, c.file);
    }
    EXPECT_FALSE(Loaded);
    // DS is not cleared between rows: a failed load has to leave it without columns and records by
    // itself.
    EXPECT_TRUE(DS.FColumns.empty());
    EXPECT_EQ(DS.FRecordCount, 0);
    ASSERT_FALSE(Logged.empty());
    // Only the last line is compared, so earlier lines may be logged before the load gives up.
    EXPECT_EQ(Logged.back(), std::string("Error: While loading T => ") + c.error);
  }
}

// Rows of a column "a", then the tail, placed so that its byte at offset is the last byte of the
// first read buffer.
std::string WithTailAcrossFill(const std::string& tail, size_t offset, std::vector<std::string>& values) {
  // The position where the tail must start. With offset 1 that is 655,358, so the tail's second
  // byte sits at 655,359, the last of the buffer.
  const size_t target = Fill - 1 - offset;
  std::string bytes = "a\n";
  // Each row takes 8 bytes, seven digits and a line break. The loop ends with 13 to 20 bytes still
  // to fill, so the subtraction cannot wrap and there is room for the closing row.
  for (int i = 0; target - bytes.size() > 20; ++i) {
    values.push_back(std::to_string(1'000'000 + i % 1000));
    bytes += values.back() + "\n";
  }
  // Fills the remaining gap exactly: one byte less than the gap in letters, then the line break.
  values.emplace_back(target - bytes.size() - 1, 'z');
  bytes += values.back() + "\n";
  return bytes + tail;
}

TEST_F(DatasourceText, FieldsAndLineEndsAcrossBufferFills) {
  struct Case {
    const char* name;
    std::string tail;
    size_t offset;
    std::vector<std::string> tailValues;
  };
  // The offset picks the byte that ends the first buffer. In the doubled-quote row, byte 4 is the
  // first quote of a pair, so whether it closes the field is known only from the next buffer. The
  // longest field starts on that last byte and is itself 10 bytes longer than the buffer.
  const Case cases[] = {
      {"CR last, LF first", "y\r\nw\n", 1, {"y", "w"}},
      {"LF last", "y\nw\n", 1, {"y", "w"}},
      {"a field split", "abcdef\n", 2, {"abcdef"}},
      {"a quoted field split at a line break", "\"in\nfield\"\n", 3, {"in\nfield"}},
      {"a doubled quote split", "\"in \"\"one\"\"\"\n", 4, {"in \"one\""}},
      {"a field longer than a buffer", std::string(Fill + 10, 'k') + "\nend\n", 0, {std::string(Fill + 10, 'k'), "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> values;
    const std::string bytes = WithTailAcrossFill(c.tail, c.offset, values);
    // Guards the placing itself: if it were off by a byte, the rows could pass without ever
    // touching the buffer's end.
    ASSERT_EQ(bytes[Fill - 1], c.tail[c.offset]);
    values.insert(values.end(), c.tailValues.begin(), c.tailValues.end());
    TDatasourceText source;
    source.QuoteChar = '"';
    DS.Clear();
    ASSERT_TRUE(Load(bytes, source));
    ASSERT_EQ(DS.FColumns.size(), 1u);
    EXPECT_EQ(TextsOf(DS, 0), values);
  }
}

// Every byte of a field reaches the table, however many fills it spans: a quoted field of 65 MiB, and
// a quote left open that takes in the rest of the file. The field is written and checked a chunk at
// a time, never held by the test whole, so that the load's own copies are most of the memory.
TEST_F(DatasourceText, ALongFieldLoadsWhole) {
  // 68,157,440 bytes, which is 104 times the size of the first buffer.
  constexpr size_t Size = size_t{65} << 20;
  // Letters in a cycle whose length divides no fill: a chunk lost, doubled or moved shows.
  const auto letter = [](size_t i) { return static_cast<char>('a' + i % 23); };
  // Writes a header, the record "1" and an opening quote before the letters. The tail decides
  // whether that quote is ever closed.
  const auto write = [&](const std::string& tail) {
    std::ofstream out(At("t.csv"), std::ios::binary);
    out << "a\n1\n\"";
    std::string chunk;
    for (size_t at = 0; at < Size; at += chunk.size()) {
      chunk.resize(std::min<size_t>(Size - at, size_t{1} << 20));
      for (size_t k = 0; k < chunk.size(); ++k) chunk[k] = letter(at + k);
      out << chunk;
    }
    // The stream is closed when the lambda returns, so the whole file is on disk before a load
    // opens it.
    out << tail;
  };
  // The position of the first byte that differs, the size when none does: a failure prints numbers only.
  const auto firstDifference = [&](std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i)
      if (value[i] != letter(i)) return i;
    return value.size();
  };
  TDatasourceText source;
  Csv(source);
  write("\"\n2\n");
  ASSERT_TRUE(LoadWritten(source));
  ASSERT_EQ(DS.FRecordCount, 3);
  // A view into the column's own storage, with records counted from 0. It ends with DS.Clear(), so
  // it is assigned anew after the second load.
  std::string_view value = DS.FColumns.at(0)->Values.ValueString(1);
  EXPECT_EQ(value.size(), Size);
  EXPECT_EQ(firstDifference(value), value.size());
  EXPECT_EQ(DS.FColumns.at(0)->Values.ValueString(2), "2");
  EXPECT_THAT(Logged, ElementsAre());
  DS.Clear();
  // With an empty tail the file stops right after the last letter, inside the quote. The field
  // must still have its full length, and nothing is logged.
  write("");
  ASSERT_TRUE(LoadWritten(source));
  ASSERT_EQ(DS.FRecordCount, 2);
  value = DS.FColumns.at(0)->Values.ValueString(1);
  EXPECT_EQ(value.size(), Size);
  EXPECT_EQ(firstDifference(value), value.size());
  EXPECT_THAT(Logged, ElementsAre());
}

TEST_F(DatasourceText, EncipheredAndPlainLudFiles) {
  {
    // The inner block destroys the writer, and with it the file stream, before the load opens the
    // file.
    TEncryptedCompressedStreamWriter writer(std::make_unique<TFileStream>(At("e.lud"), fmCreate), "");
    const std::string text = "a\tb\n1\t2\n";
    writer.WriteBuffer(text.data(), text.size());
  }
  TDatasourceText source;
  source.SetFilename("e.lud");
  ASSERT_TRUE(DS.LoadData(TNoRunContext(), FTemp.path().toStdString(), source, "T"));
  EXPECT_EQ(Columns(), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

  DS.Clear();
  // Plain bytes under the same ending, in capitals, must load as well, so the ending alone does
  // not decide that a file is enciphered.
  ASSERT_TRUE(Load("c\n3\n", source, "p.LUD"));
  EXPECT_EQ(Columns(), (std::vector<std::vector<std::string>>{{"3"}}));
}

// A table of a released application reads its file from the release, not from a folder.
TEST_F(DatasourceText, AReleasedFileIsReadFromTheRepository) {
  TInstallLayout layout = TInstallLayout::Unpublished();
  layout.FInstallDir = At("");
  // Makes the temporary folder the install folder for as long as this object lives, so it has to
  // stay in scope until the load is done.
  const lu_test::TScopedInstallLayout installed(layout);
  const std::string tag = lu_test::WriteRelease(At(""), "prod", {{"d/t.csv", "a,b\n1,2\n3,4\n"}});
  TDatasourceText source;
  Csv(source);
  source.SetFilename("d/t.csv");
  // The release address takes the place of the data folder, and the file name is looked up below
  // it. The fixture's helpers always pass the temporary folder, hence the direct call.
  Logged = LoggedWhile([&] { Loaded = DS.LoadData(TNoRunContext(), "lu-git://tag/" + tag + "/", source, "T"); });
  ASSERT_TRUE(Loaded) << testing::PrintToString(Logged);
  EXPECT_THAT(NamesOf(DS), ElementsAre("a", "b"));
  EXPECT_EQ(Columns(), (std::vector<std::vector<std::string>>{{"1", "3"}, {"2", "4"}}));
}

TEST_F(DatasourceText, StandardInputIsReadForADash) {
  std::istringstream input("a,b\n1,2\n3,4\n");
  // Standard input now reads from the local stream's buffer, which dies with this test; the old
  // buffer is kept to be put back.
  std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
  TDatasourceText source;
  Csv(source);
  source.SetFilename("-");
  const bool loaded = DS.LoadData(TNoRunContext(), FTemp.path().toStdString(), source, "T");
  // Put back before the assertion: a failed ASSERT returns at once and would leave std::cin
  // pointing at a destroyed buffer. That is why the result is held in a local first.
  std::cin.rdbuf(saved);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Columns(), (std::vector<std::vector<std::string>>{{"1", "3"}, {"2", "4"}}));
}

TEST_F(DatasourceText, ManyRowsAndRaggedColumnsAcrossBlocks) {
  // More rows than one hand-over block, with a column that starts late and rows that end early.
  std::string bytes = "a\n";
  std::vector<std::string> a;
  std::vector<std::string> extra;
  for (int i = 0; i < 30'000; ++i) {
    a.push_back(std::to_string(i % 977));
    bytes += a.back();
    // The second column first appears at i = 20,001, with "e1", so the 20,001 records before it
    // have to be filled with empty texts afterwards. From there on two rows in three end early.
    if (i >= 20'000 && i % 3 == 0) {
      extra.push_back("e" + std::to_string(i % 5));
      bytes += "," + extra.back();
    } else {
      // A missing field reads as an empty text, and the expected list needs an entry for it to
      // stay in step with the records.
      extra.emplace_back();
    }
    bytes += "\n";
  }
  TDatasourceText source;
  Csv(source);
  ASSERT_TRUE(Load(bytes, source));
  ASSERT_EQ(DS.FColumns.size(), 2u);
  EXPECT_EQ(TextsOf(DS, 0), a);
  EXPECT_EQ(TextsOf(DS, 1), extra);
  // The values i % 977 run through 0 to 976 many times, so equal texts from different blocks must
  // end up as one stored value.
  EXPECT_EQ(DS.FColumns[0]->Values.UniqueCount(), 977);
}

TEST_F(DatasourceText, DetectionOfDelimiterAndQuote) {
  struct Case {
    const char* name;
    std::string sample;
    int32_t escape;
    int32_t delimiter;
    int32_t quote;
  };
  // In the rows that mix separators the more frequent one wins: "a;b;c", tab, "d" has two
  // semicolons and one tab. A double quote in the middle of a value rules it out as the quote,
  // even though the next line has quoted values.
  const Case cases[] = {
      {"tabs", "a\tb\n1\t2\n", 0, '\t', 0},
      {"semicolons over tabs", "a;b;c\td\n", 0, ';', 0},
      {"commas over semicolons", "a,b,c;d\n", 0, ',', 0},
      {"pipes", "a|b|c\n", 0, '|', 0},
      {"spaces when nothing else", "a b c\n", 0, ' ', 0},
      {"double quotes around values", "\"a\",\"b\"\n\"1\",\"2\"\n", 0, ',', '"'},
      {"a double quote inside a value is no quote", "a,b\"c,d\n\"x\",\"y\"\n", 0, ',', 0},
      {"apostrophes", "'a','b'\n", 0, ',', '\''},
      {"a doubled quote counts as escaped", "a,\"b\"\"c\",d\n", -1, ',', '"'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceText source;
    source.EscapeChar = c.escape;
    // Called directly, detection overwrites delimiter and quote though neither was set to -1 here.
    // It takes over the stream.
    source.AutoDetectSettings(std::make_unique<TStringStream>(std::string(c.sample)));
    EXPECT_EQ(source.Delimiter, c.delimiter);
    EXPECT_EQ(source.QuoteChar, c.quote);
    // Detection never picks an escape character; the -1 of the last row also ends as 0.
    EXPECT_EQ(source.EscapeChar, 0);
  }
}

TEST_F(DatasourceText, SettingsRoundTripWithTheirDefaults) {
  TDatasourceText saved;
  saved.SetFilename("d/x.csv");
  saved.Encoding = ftANSI;
  // Quote, delimiter and header flag are set unlike the values a load gives for missing keys,
  // which are 0, 9 and true, so a key lost on the way would show.
  saved.QuoteChar = '"';
  saved.Delimiter = ';';
  saved.EscapeChar = '\\';
  saved.FirstRowContainsHeader = false;
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("S");
  const TVersionSet major(300, {});
  const TVersionSet minor(300, {});
  saved.tofromXML(TLoadSave(lseSaveJson, major, minor), node);
  // Saving in JSON mode puts a type entry beside the encoding, and loading from the same node has
  // to cope with it.
  EXPECT_TRUE(node->FindChild("Encoding-$type"));
  TDatasourceText loaded;
  loaded.tofromXML(TLoadSave(lseLoadJson, major, minor), node);
  EXPECT_EQ(loaded.SourceName(), "d/x.csv");
  EXPECT_EQ(loaded.Encoding, ftANSI);
  EXPECT_EQ(loaded.QuoteChar, '"');
  EXPECT_EQ(loaded.Delimiter, ';');
  EXPECT_EQ(loaded.EscapeChar, '\\');
  EXPECT_FALSE(loaded.FirstRowContainsHeader);

  // Keys missing on load give the load defaults, which differ from a new source's encoding.
  TDatasourceText empty;
  // The node is newly added and has no children, so each setting comes from the load's defaults.
  empty.tofromXML(TLoadSave(lseLoadXML, major, minor), document->DocumentElement()->GetOrAddChild("None"));
  EXPECT_EQ(empty.Encoding, ftANSI);
  EXPECT_EQ(empty.Delimiter, 9);
  EXPECT_EQ(empty.QuoteChar, 0);
  EXPECT_TRUE(empty.FirstRowContainsHeader);
}

}  // namespace

namespace {

// Random bytes drawn mostly from the characters the tokenizer stops at, with runs of plain bytes
// of every length round the vector width, over several buffer fills.
std::string RandomDelimitedText(uint32_t seed, size_t size) {
  // Besides separators, quotes and line ends the list holds a zero byte, which must not end a
  // field, and 0xE9, which is not valid UTF-8 by itself.
  const char pieces[] = {',', ';', '"', '\'', '\\', '\r', '\n', '\t', ' ', '\0', 'a', static_cast<char>(0xE9)};
  std::string bytes;
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The arithmetic
  // relies on unsigned wrap-around.
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // Drops the low eight bits, which in a generator of this kind repeat after short periods.
    return state >> 8;
  };
  while (bytes.size() < size) {
    const uint32_t r = next();
    // About one draw in three adds a run of 0 to 39 equal letters from b to u, the others a single
    // piece. The last run may carry the text up to 38 bytes past the size asked for.
    if (r % 3 == 0) {
      bytes.append(r / 3 % 40, static_cast<char>('b' + r % 20));
    } else {
      bytes += pieces[r / 3 % sizeof pieces];
    }
  }
  return bytes;
}

}  // namespace

// The byte-wise scan serves as the reference, and the vector scans must give the same columns for
// the same bytes. No expected values are written down, so this shows agreement only; the tables
// above check what is right.
TEST_F(DatasourceText, VectorScanReadsAsTheBytewiseScan) {
  struct Case {
    const char* name;
    std::function<void(TDatasourceText&)> settings;
  };
  const Case cases[] = {
      {"comma and double quote", Csv},
      {"semicolon, single quote, backslash escape",
       [](TDatasourceText& s) {
         s.Delimiter = ';';
         s.QuoteChar = '\'';
         s.EscapeChar = '\\';
       }},
      {"tab, no quote, Latin-1",
       [](TDatasourceText& s) {
         s.Delimiter = 9;
         s.QuoteChar = 0;
         // Latin-1 makes two UTF-8 bytes of each 0xE9 in the input, so this row runs the scan
         // together with the conversion.
         s.Encoding = ftANSI;
       }},
      {"no delimiter, double quote", [](TDatasourceText& s) {
         // Without a delimiter a line is a single field, and only quotes and line ends are left to
         // stop at.
         s.Delimiter = 0;
         s.QuoteChar = '"';
       }},
  };
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    // More than two first buffers long, 1,311,720 bytes for seed 1, and each seed moves the end of
    // the text by another 1,000.
    const std::string bytes = RandomDelimitedText(seed, 2 * Fill + 1000 * seed);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      std::vector<std::vector<std::string>> expected;
      // Byte by byte first, then with the marks of the processor's widest vectors and with 16-byte ones.
      for (const int way : {0, 1, 2}) {
        // Way 0 has to run first, as it fills the expected columns the other two are compared
        // with.
        const bool bytewise = way == 0;
        // Both switches are static and act on each text source in the process, so they are set
        // just before the load.
        TDatasourceText::ScanBytewise = bytewise;
        TDatasourceText::MarkWithoutAvx512 = way == 2;
        TDatasourceText source;
        c.settings(source);
        // A header with a line break would refuse the file.
        source.FirstRowContainsHeader = false;
        DS.Clear();
        const bool loaded = Load(bytes, source);
        // Reset before the assertion, which returns from the test on failure and would leave the
        // switches set for the tests that follow.
        TDatasourceText::ScanBytewise = false;
        TDatasourceText::MarkWithoutAvx512 = false;
        ASSERT_TRUE(loaded);
        if (bytewise) {
          expected = Columns();
          // An empty reference would let the other scans pass by finding nothing as well.
          ASSERT_FALSE(expected.empty());
        } else {
          EXPECT_EQ(Columns(), expected);
        }
      }
    }
  }
}
