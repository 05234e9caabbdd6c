/*
 * Pins the native binary data file byte by byte and checks what the reader accepts, refuses and
 * leaves untouched. SmallFileBytes builds a small file by hand, and the layout test compares it
 * with what the writer makes of SmallDataSet; the offset constants depend on that match. The
 * damage and variation tables patch the same bytes with WithInt32 or write other versions with
 * StreamAt, then read them through ReadPlain. Enciphered and ReadEnciphered carry plain bytes
 * through the compressed container, so both routes are held to the same result. The tests on disk
 * cover SaveNativeFile.
 */
#include "UAssert.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/HexText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "lu/exception.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"

#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ExpectSameData;
using lu_test::LoggedWhile;
using lu_test::MakeDataSet;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Copies the number as it lies in memory, so it has the machine's byte order; on a little-endian
// machine I32(3) gives 03 00 00 00.
std::string I32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
// The string-array block has its counts in this 8-byte form, where the small 9.76 file has 4-byte
// counts.
std::string I64(int64_t v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
// A text in the file is a 4-byte length in bytes followed by the bytes, without a terminator:
// Str("x") takes 5 bytes.
std::string Str(const std::string& s) { return I32(static_cast<int32_t>(s.size())) + s; }

// The version is left at -1 because the stream's own header tells it: this one context reads
// streams as far apart as 9.6 and 212.300.
TLoadSave LoadContext() { return TLoadSave(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {})); }

// SavePlainToStream writes the stream outside the container, at version 9.76 as the layout test
// shows.
std::string PlainStream(TVisualizationDataSet& ds) {
  TStringStream s;
  ds.SavePlainToStream(s);
  return s.TakeData();
}

// Writes under a chosen version, so that older and newer layouts, and even versions the reader
// refuses, come from the writer itself.
std::string StreamAt(TVisualizationDataSet& ds, TVersionSet major, TVersionSet minor) {
  TStringStream s;
  ds.tofromNativeStream(TLoadSave(lseSaveBinary, std::move(major), std::move(minor)), s);
  return s.TakeData();
}

void ReadPlain(const std::string& bytes, TVisualizationDataSet& ds) {
  TStringStream s(bytes);
  ds.tofromNativeStream(LoadContext(), s);
}

// The bytes as a data file holds them: compressed and enciphered.
std::string Enciphered(const std::string& plain) {
  TStringStream target;
  {
    // The writer gets a pointer to the local target. Finish completes the output, and the block
    // ends the writer before the bytes are taken.
    TEncryptedCompressedStreamWriter writer(std::make_unique<TStreamPointerStream>(&target), "");
    writer.WriteBuffer(plain.data(), plain.size());
    writer.Finish();
  }
  return target.TakeData();
}

// Reads a data file's bytes through the reader that lends its buffered bytes.
void ReadEnciphered(const std::string& stored, TReadAhead readAhead, TVisualizationDataSet& ds) {
  TEncryptedCompressedStreamReader reader(std::make_unique<TStringStream>(stored), "", readAhead);
  ds.tofromNativeStream(LoadContext(), reader);
}

// The run information of the small files below.
TDataRunInformation SampleRunInformation() {
  // The times are exact binary fractions, so they survive the way through text unchanged and can
  // be compared for equality.
  TDataRunInformation info;
  info.InstallationName = "i";
  info.OrganizationCode = "c";
  info.OrganizationName = "n";
  info.DataRunId = "r";
  info.DataLoadTime = 1.5;
  info.QueryStartTime = 2.25;
  info.QueryStopTime = 3.0;
  return info;
}

// Column A holds x, y, x (two unique values, 4 bits per record, one word); column B holds z
// three times (one unique value, compacted to a constant without words).
std::unique_ptr<TVisualizationDataSet> SmallDataSet() {
  auto ds = MakeDataSet({{"A", {"x", "y", "x"}}, {"B", {"z", "z", "z"}}});
  ds->FRunInformation = SampleRunInformation();
  return ds;
}

// The metadata document of the sample run information, as the writer builds it.
std::string SampleMetadataDocument() {
  // The order of the children must follow the writer, since the resulting bytes are compared as a
  // whole. Numbers stand as texts in a short form: 3.0 becomes 3.
  const TBXMLNodePtr root = CreateNativeMetaDataRoot();
  const TBXMLNodePtr version = root->AddChild("Version");
  // The metadata has a version of its own, 218 and 210, apart from the 9 and 76 in the file's
  // header.
  version->AddChild("Major")->SetValue("218");
  version->AddChild("Minor")->SetValue("210");
  version->AddChild("MajorExtra", lutArray);
  version->AddChild("MinorExtra", lutArray);
  root->AddChild("InstallationName")->SetValue("i");
  root->AddChild("OrganizationCode")->SetValue("c");
  root->AddChild("OrganizationName")->SetValue("n");
  root->AddChild("DataRunId")->SetValue("r");
  root->AddChild("DataLoadTime")->SetValue("1.5");
  root->AddChild("QueryStartTime")->SetValue("2.25");
  root->AddChild("QueryStopTime")->SetValue("3");
  TStringStream s;
  root->WriteToStream(s);
  return s.TakeData();
}

// Offsets of the fields of the small file.
constexpr size_t AtMajor = 4, AtMinor = 8, AtEncrypted = 12, AtRecords = 13, AtColumns = 17, AtNameA = 21,
                 AtUniqueA = 26, AtStateA = 41, AtWidthA = 57, AtLengthA = 61, AtWordCountA = 65, AtWordA = 69,
                 AtNameB = 73, AtFillB = 100, AtMetadata = 116;

// The order is header, record and column counts, columns, metadata, end text. A column is its
// name, the count of unique values, the values and the packed indexes. The metadata starts with a
// format number, 1, and repeats its version as two plain numbers ahead of the document.
std::string SmallFileBytes() {
  // The last number holds the three indexes, 4 bits apiece, with 4 added: x is 0 and gives 4, y is
  // 1 and gives 5, so x, y, x is 0x454. Ahead of it stand the width code 3, the length 3 and the
  // word count 1.
  const std::string packedA =
      std::string(1, '\0') + I32(0) + I32(0) + I32(0) + I32(0) + I32(3) + I32(3) + I32(1) + I32(0x454);
  // State 1 marks a constant column: the shared index 0 stands in the fill field and the word
  // count is 0, although the length is still 3.
  const std::string packedB = std::string(1, '\0') + I32(1) + I32(0) + I32(0) + I32(0) + I32(5) + I32(3) + I32(0);
  return ".LUN" + I32(9) + I32(76) + std::string(1, '\0') + I32(3) + I32(2) + Str("A") + I32(2) + Str("x") + Str("y") +
         packedA + Str("B") + I32(1) + Str("z") + packedB + I32(1) + I32(218) + I32(210) +
         Str(SampleMetadataDocument()) + Str("This is the end of the stream!");
}

// If this fails, failures in the tables that patch bytes at the fixed offsets may simply follow
// from it.
TEST(NativeDataFile, SmallFileHasTheFixedLayout) {
  const std::string bytes = PlainStream(*SmallDataSet());
  const std::string expected = SmallFileBytes();
  EXPECT_EQ(lu_test::ToHex(bytes), lu_test::ToHex(expected));
  // The offsets that the damage table uses.
  EXPECT_EQ(bytes.substr(AtNameA, 5), Str("A"));
  EXPECT_EQ(bytes.substr(AtWordA, 4), I32(0x454));
  EXPECT_EQ(bytes.substr(AtNameB, 5), Str("B"));
  // The state lies three numbers, 12 bytes, ahead of the fill field: 100 - 12 = 88.
  EXPECT_EQ(bytes.substr(AtFillB - 12, 4), I32(1)) << "state of B";
  EXPECT_EQ(bytes.substr(AtMetadata, 12), I32(1) + I32(218) + I32(210));
}

TEST(NativeDataFile, EmptyDataSetWritesCountsMetadataAndEndText) {
  TVisualizationDataSet ds;
  const std::string bytes = PlainStream(ds);
  // Tag 4, versions 4 + 4, flag 1 and counts 4 + 4 make 21 bytes; without columns the metadata
  // starts right there.
  EXPECT_EQ(bytes.substr(0, 21), ".LUN" + I32(9) + I32(76) + std::string(1, '\0') + I32(0) + I32(0));
  EXPECT_EQ(bytes.substr(21, 12), I32(1) + I32(218) + I32(210));
  EXPECT_THAT(bytes, testing::EndsWith(Str("This is the end of the stream!")));
  TVisualizationDataSet read;
  ReadPlain(bytes, read);
  EXPECT_TRUE(read.FColumns.empty());
  EXPECT_EQ(read.FRecordCount, 0);
}

// Columns in every packed state and width, a shorter column, special values and texts that
// need UTF-8.
std::unique_ptr<TVisualizationDataSet> VariedDataSet() {
  // The mix forces different packings: range has 8 unique values and its first 2500 records alike,
  // while mixed has 300, whose highest stored index, 299 + 4 = 303, is past 8 bits.
  std::vector<std::string> constant(2000, "z"), range(3000, "a"), mixed, shorter = {"s1", "s2"};
  for (int i = 2500; i < 3000; ++i) range[static_cast<size_t>(i)] = "r" + std::to_string(i % 7);
  for (int i = 0; i < 3000; ++i) mixed.push_back("m" + std::to_string(i % 300));
  auto ds = MakeDataSet({{"constant", constant}, {"range", range}, {"mixed", mixed}, {"Ünïcode", shorter}});
  // A special value among ordinary indexes; it must come back as -3 and not as a text.
  ds->FColumns[2]->Values.FValueIndexes.Set(7, -3);
  // Added directly, this column has a name but no values, fewer than the record count.
  ds->FColumns.push_back(std::make_unique<TDataSetColumn>());
  ds->FColumns.back()->Name = "empty";
  ds->FStoredText = "stored €";
  ds->FRunInformation = SampleRunInformation();
  return ds;
}

// Data is written at a version, read, written again and then read from a container, so a loss on
// either side shows. What a version can't hold must come back as the default: stored text and run
// information are expected where the version set includes them. Minor 20 with the extra 26 has run
// information, though 20 by itself is too low.
TEST(NativeDataFile, RoundTripsEveryWritableVersion) {
  struct Case {
    const char* name;
    TVersionSet major;
    TVersionSet minor;
  };
  const Case cases[] = {
      {"9.76, as written", TVersionSet(9, {}), TVersionSet(76, {})},
      {"oldest readable minor", TVersionSet(9, {}), TVersionSet(6, {})},
      {"legacy texts", TVersionSet(9, {}), TVersionSet(9, {})},
      {"last without run information", TVersionSet(9, {}), TVersionSet(25, {})},
      {"first with run information", TVersionSet(9, {}), TVersionSet(26, {})},
      {"newer minor, no end text", TVersionSet(9, {}), TVersionSet(77, {})},
      {"64-bit array counts", TVersionSet(11, {}), TVersionSet(76, {})},
      {"string-array block", TVersionSet(13, {}), TVersionSet(76, {})},
      {"last without stored text", TVersionSet(16, {}), TVersionSet(76, {})},
      {"stored text", TVersionSet(17, {}), TVersionSet(76, {})},
      {"extra versions", TVersionSet(75, {100, 212}), TVersionSet(76, {90})},
      {"newest readable", TVersionSet(212, {}), TVersionSet(300, {})},
      {"run information as a minor extra", TVersionSet(75, {}), TVersionSet(20, {26})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto written = VariedDataSet();
    // Data of the minors before UTF-8 texts held Windows-1252 texts, which are converted when read;
    // a UTF-8 text written there would not read back as itself.
    if (!c.minor.includes(MinorUTF8BinaryTexts)) written->FColumns[3]->Name = "Unicode";
    const std::string bytes = StreamAt(*written, c.major, c.minor);
    TVisualizationDataSet read;
    // Filled beforehand to prove that reading clears the stored text even at versions that don't
    // carry it.
    read.FStoredText = "before";
    ReadPlain(bytes, read);
    ExpectSameData(read, *written);
    const bool stored = c.major.includes(MajorNativeStoredText);
    EXPECT_EQ(read.FStoredText, stored ? "stored €" : "");
    const bool run = c.minor.includes(MinorNativeRunInformation);
    EXPECT_EQ(read.FRunInformation.OrganizationCode, run ? "c" : "");
    EXPECT_EQ(read.FRunInformation.QueryStopTime.Val(), run ? 3.0 : 0.0);
    EXPECT_EQ(read.FColumns[2]->Values.FValueIndexes.Get(7), -3);
    // A column just read has no detected type yet, whatever version it came from.
    for (const auto& column : read.FColumns) EXPECT_EQ(column->TypeDetected, 0);
    // What was read writes the same stream again.
    EXPECT_EQ(StreamAt(read, c.major, c.minor), bytes);
    // A data file of the stream reads the same, on the caller's thread and read ahead.
    const std::string file = Enciphered(bytes);
    for (TReadAhead readAhead : {TReadAhead::None, TReadAhead::Threads}) {
      TVisualizationDataSet fromFile;
      ReadEnciphered(file, readAhead, fromFile);
      ExpectSameData(fromFile, *written);
      EXPECT_EQ(StreamAt(fromFile, c.major, c.minor), bytes);
    }
  }
}

// The stream notes the progress entry in force while it is read. The 2 is the number of columns,
// as the file has three records.
TEST(NativeDataFile, ColumnsAreReadUnderTheProgressEntryLoadingRecords) {
  lu_test::TProgressNotingStream stream(SmallFileBytes());
  TVisualizationDataSet ds;
  ds.tofromNativeStream(LoadContext(), stream);
  // Header and counts before the entry, the two columns under it, metadata and end text after it.
  EXPECT_THAT(stream.Notes, ElementsAre("", "Loading records of 2", ""));
  EXPECT_THAT(TextsOf(ds, 1), ElementsAre("z", "z", "z"));
}

// Two texts need three positions: x lies from 0 to 1 and yy from 1 to 3 in the characters xyy. The
// texts carry no lengths of their own here.
TEST(NativeDataFile, ReadsVersion12StringArraysWith32BitPositions) {
  // The unique values x, yy as a string-array block: 32-bit positions, then the characters.
  const std::string strings =
      I64(3) + std::string(1, '\0') + I32(0) + I32(1) + I32(3) + I64(3) + std::string(1, '\0') + "xyy";
  TArrayOfValueIndexPacked indexes;
  indexes.SetIndBits(3);
  // Record 0 points to yy and record 1 to x, the reverse of the stored order, so reading the
  // values without their indexes would show.
  indexes.Set(0, 1);
  indexes.Set(1, 0);
  indexes.SetLength(2);
  TStringStream packed;
  // Packed for 12.76 to match the header, since the width of array counts depends on the major
  // version.
  indexes.tofromStream(lu_test::BinaryAt(true, 12, 76), packed);
  const std::string bytes = ".LUN" + I32(12) + I32(76) + std::string(1, '\0') + I32(2) + I32(1) + Str("col") + strings +
                            Str("hash") + packed.TakeData() + Str("This is the end of the stream!");
  TVisualizationDataSet ds;
  ReadPlain(bytes, ds);
  ASSERT_THAT(NamesOf(ds), ElementsAre("col"));
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("yy", "x"));
  // The text behind the string block is kept as it stands and is accepted although it is no digest
  // of the values.
  EXPECT_EQ(ds.FColumns[0]->Values.FValuesHash, "hash");
}

// The leading flag 1 announces indexes compressed with zlib: the plain word count is 0, and behind
// it come the number of words, the compressed length and the data. The single bytes C4 and E9 are
// Ä and é in Windows-1252 and must come out as UTF-8.
TEST(NativeDataFile, ReadsCompressedIndexesAndLegacyTextsOfOldFiles) {
  const uint32_t word = 0x454;
  // compressBound gives the greatest size the result can have; compress then sets size to the true
  // one. The resize matters because the file states that length.
  uLongf size = compressBound(4);
  std::string deflated(size, '\0');
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &size, reinterpret_cast<const Bytef*>(&word), 4), Z_OK);
  deflated.resize(size);
  const std::string packed = std::string(1, '\1') + I32(0) + I32(0) + I32(0) + I32(0) + I32(3) + I32(3) + I32(0) +
                             I32(1) + I32(static_cast<int32_t>(deflated.size())) + deflated;
  // Minor 9: Windows-1252 texts, no run information, no end text.
  const std::string bytes = ".LUN" + I32(9) + I32(9) + std::string(1, '\0') + I32(3) + I32(1) + Str("\xC4") + I32(2) +
                            Str("x") + Str("\xE9") + packed;
  TVisualizationDataSet ds;
  ReadPlain(bytes, ds);
  ASSERT_THAT(NamesOf(ds), ElementsAre("Ä"));
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("x", "é", "x"));
}

// The file holds the three names as they are, and the reader makes them differ: it trims them and
// numbers the later ones, X2 and x3, keeping their letter case. The texts 1, 2 and 3 show that a
// renamed column keeps its own data.
TEST(NativeDataFile, ColumnsThatDifferOnlyInLetterCaseAreBothKept) {
  TVisualizationDataSet written;
  for (const auto& [name, text] :
       std::vector<std::pair<std::string, std::string>>{{"x", "1"}, {"X", "2"}, {" x ", "3"}}) {
    auto column = std::make_unique<TDataSetColumn>();
    column->Name = name;
    column->Values.SetValues({text});
    written.FColumns.push_back(std::move(column));
  }
  // Columns pushed by hand don't raise the record count, so it has to be set.
  written.FRecordCount = 1;
  TVisualizationDataSet read;
  ReadPlain(PlainStream(written), read);
  EXPECT_THAT(NamesOf(read), ElementsAre("x", "X2", "x3"));
  EXPECT_THAT(TextsOf(read, 1), ElementsAre("2"));
  EXPECT_THAT(TextsOf(read, 2), ElementsAre("3"));
  EXPECT_TRUE(read.FDuplicateColumnNames);
}

// Overwrites four bytes in a copy, so the good bytes stay usable for the next case. The length
// doesn't change, and offset + 4 must not exceed it.
std::string WithInt32(std::string bytes, size_t offset, int32_t v) {
  std::memcpy(bytes.data() + offset, &v, 4);
  return bytes;
}

// Some cases sit right at a limit: nine entries of 4 bits need 36 bits where one word has 32;
// 0x464 puts 6 - 4 = 2 in the middle where two values allow 0 and 1; a fill of -5 is just below
// the lowest special value, -4. Lengths far beyond the data must still end in a plain read error.
TEST(NativeDataFile, DamagedStreamsAreRefused) {
  const std::string good = SmallFileBytes();
  // The end text takes 34 bytes: a 4-byte length and 30 characters.
  const size_t end = good.size() - 34;
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The streams of version 213 come from the writer, which goes further than the reader; the
  // others are patched or cut from the good bytes. With one column more, the bytes stop where the
  // metadata began, so the third column meets the end of the stream and not metadata bytes.
  const Case cases[] = {
      {"tag", "XLUN" + good.substr(4), "Invalid native data file."},
      {"three bytes", good.substr(0, 3), "Stream Read Error"},
      {"major 8", WithInt32(good, AtMajor, 8), "Invalid native data file: Version too old."},
      {"major 213", StreamAt(*SmallDataSet(), TVersionSet(213, {}), TVersionSet(76, {})),
       "Invalid native data file: Version too new."},
      {"major extra 213", StreamAt(*SmallDataSet(), TVersionSet(75, {213}), TVersionSet(76, {})),
       "Invalid native data file: Version too new."},
      {"negative major", WithInt32(good, AtMajor, -1), "Invalid native data file: Version too old."},
      {"encrypted", good.substr(0, AtEncrypted) + "\x01" + good.substr(AtEncrypted + 1),
       "Encrypted streams are no longer supported."},
      {"negative record count", WithInt32(good, AtRecords, -1), "Invalid native data file: negative record count."},
      {"negative column count", WithInt32(good, AtColumns, -2), "Invalid native data file: negative column count."},
      {"one column more", WithInt32(good.substr(0, AtMetadata), AtColumns, 3), "Stream Read Error"},
      {"negative name length", WithInt32(good, AtNameA, -1), "Invalid string length in stream: -1"},
      {"name longer than the file", WithInt32(good, AtNameA, 0x7FFFFFFF), "Stream Read Error"},
      {"negative unique count", WithInt32(good, AtUniqueA, -1),
       "Invalid native data file: negative unique value count."},
      {"negative text length", WithInt32(good, AtUniqueA + 4, -3), "Invalid string length in stream: -3"},
      {"text longer than the file", WithInt32(good, AtUniqueA + 4, 60000), "Stream Read Error"},
      {"packed state 3", WithInt32(good, AtStateA, 3), "Corrupt packed value-index array."},
      {"width code 6", WithInt32(good, AtWidthA, 6), "Corrupt packed value-index array."},
      {"more entries than the words hold", WithInt32(good, AtLengthA, 9), "Corrupt packed value-index array."},
      {"negative entry count", WithInt32(good, AtLengthA, -1), "Corrupt packed value-index array."},
      {"word count beyond the file", WithInt32(good, AtWordCountA, 1000000), "Stream Read Error"},
      {"value index 2 of 2 values", WithInt32(good, AtWordA, 0x464),
       "Invalid native data file: value index beyond the unique values."},
      {"constant index 1 of 1 value", WithInt32(good, AtFillB, 1),
       "Invalid native data file: value index beyond the unique values."},
      {"constant index below the special values", WithInt32(good, AtFillB, -5),
       "Invalid native data file: value index beyond the unique values."},
      {"document longer than the file", WithInt32(good, AtMetadata + 12, 100000), "Stream Read Error"},
      {"end text", good.substr(0, good.size() - 1) + "?", "Endstring mismatch: This is the end of the stream?"},
      {"end text cut off", good.substr(0, good.size() - 1), "Stream Read Error"},
      {"end text missing", good.substr(0, end), "Stream Read Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVisualizationDataSet ds;
    // The whole message is compared, so a case must fail for its own reason and not at some later
    // check.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { ReadPlain(c.bytes, ds); }), c.message);
    // The same from a data file, read on the caller's thread and read ahead.
    const std::string stored = Enciphered(c.bytes);
    for (TReadAhead readAhead : {TReadAhead::None, TReadAhead::Threads}) {
      // The damage lies inside an intact container, so the same check must refuse it with the same
      // message, even when the bytes are read ahead.
      TVisualizationDataSet fromFile;
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { ReadEnciphered(stored, readAhead, fromFile); }), c.message);
    }
  }
}

// Texts taken from the reader's buffered bytes: many short ones that end at every place of its
// pieces, empty ones and long ones that are read past them.
TEST(NativeDataFile, TextsLentByTheReaderReadWhole) {
  std::vector<std::string> texts;
  // Empty at multiples of 97, otherwise 0 to 40 letters and then the number, which makes the texts
  // differ and lets their ends fall at changing offsets.
  for (int i = 0; i < 120000; ++i) texts.push_back(i % 97 == 0 ? std::string() : std::string(i % 41, 'a') + std::to_string(i));
  texts.push_back(std::string(70000, 'L'));
  texts.push_back(std::string(65536, 'M'));
  texts.push_back(std::string(300000, 'N') + "end");
  // Repeats of earlier texts, up to index 4999 * 7 = 34993 and so within the first 120000; they
  // add records but no unique values.
  for (int i = 0; i < 5000; ++i) texts.push_back(texts[static_cast<size_t>(i) * 7]);
  auto written = MakeDataSet({{"T", texts}, {"U", std::vector<std::string>(texts.size(), "same")}});
  TStringStream file;
  written->SaveToStream(file);
  const std::string stored = file.TakeData();
  for (TReadAhead readAhead : {TReadAhead::None, TReadAhead::Threads}) {
    TVisualizationDataSet read;
    ReadEnciphered(stored, readAhead, read);
    ExpectSameData(read, *written);
    EXPECT_EQ(read.FColumns[0]->Values.UniqueCount(), written->FColumns[0]->Values.UniqueCount());
  }
}

// Counterpart to the damage table: changes that must still be read. A fill of -1 is a special
// value, so all three records of B read as empty, and 212 is the highest major that passes.
TEST(NativeDataFile, AcceptedVariations) {
  const std::string good = SmallFileBytes();
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> textsOfB;
  };
  const Case cases[] = {
      {"good", good, {"z", "z", "z"}},
      {"special constant index", WithInt32(good, AtFillB, -1), {"", "", ""}},
      // Minor 75: the end text is not read, so a changed one goes unnoticed.
      {"minor 75", WithInt32(good.substr(0, good.size() - 1) + "?", AtMinor, 75), {"z", "z", "z"}},
      {"major 212", StreamAt(*SmallDataSet(), TVersionSet(212, {}), TVersionSet(76, {})), {"z", "z", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVisualizationDataSet ds;
    ReadPlain(c.bytes, ds);
    EXPECT_THAT(TextsOf(ds, 0), ElementsAre("x", "y", "x"));
    EXPECT_EQ(TextsOf(ds, 1), c.textsOfB);
  }
}

// Minor 5 is one below the oldest that makes the round trip. Reading and writing it both stop at
// an assertion and not with an error message about the file; major 0 fails a different assertion.
TEST(NativeDataFile, MinorBelowTheOldestIsABrokenInvariant) {
  TVisualizationDataSet ds;
  EXPECT_THAT(lu_test::AssertionLine([&] { ReadPlain(WithInt32(SmallFileBytes(), AtMinor, 5), ds); }),
              HasSubstr("Assertion failed: ls.includesMinor(6)."));
  TVisualizationDataSet empty;
  EXPECT_THAT(lu_test::AssertionLine([&] { StreamAt(empty, TVersionSet(9, {}), TVersionSet(5, {})); }),
              HasSubstr("Assertion failed: ls.includesMinor(6)."));
  EXPECT_THAT(lu_test::AssertionLine([&] { StreamAt(empty, TVersionSet(0, {}), TVersionSet(76, {})); }),
              HasSubstr("Assertion failed: ls.includesMajor(1) && ls.includesMinor(1)."));
}

// Tag and major version are checked before the data set is cleared, the encryption flag after it.
// A caller that catches the error keeps its old data in the first two cases and has an empty set
// in the third.
TEST(NativeDataFile, RefusalsBeforeTheFlagLeaveTheDataSetAlone) {
  const std::string good = SmallFileBytes();
  for (const std::string& bytes : {"XLUN" + good.substr(4), WithInt32(good, AtMajor, 8)}) {
    auto ds = MakeDataSet({{"kept", {"1"}}});
    EXPECT_NE(lu_test::ErrorText<lu::exception>([&] { ReadPlain(bytes, *ds); }), "(no exception)");
    EXPECT_THAT(NamesOf(*ds), ElementsAre("kept"));
  }
  auto ds = MakeDataSet({{"gone", {"1"}}});
  lu_test::ErrorText<lu::exception>([&] { ReadPlain(good.substr(0, AtEncrypted) + "\x01" + good.substr(13), *ds); });
  EXPECT_TRUE(ds->FColumns.empty());
}

// The format number 2 stands where the good file has 1, with the end text right behind it. The
// reader keeps the columns, logs a warning without throwing, and resets the run information so
// that "old" can't pass for the file's own.
TEST(NativeDataFile, NewerMetadataIsWarnedAndLeavesTheRunInformationEmpty) {
  const std::string good = SmallFileBytes();
  const std::string bytes = good.substr(0, AtMetadata) + I32(2) + Str("This is the end of the stream!");
  TVisualizationDataSet ds;
  ds.FRunInformation.OrganizationCode = "old";
  EXPECT_THAT(LoggedWhile([&] { ReadPlain(bytes, ds); }),
              ElementsAre("Warning: .lun file loaded with metadata we don't understand because it is too new."));
  EXPECT_EQ(ds.FRunInformation.OrganizationCode, "");
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("x", "y", "x"));
}

// The document has one member and lacks the Version child that the writer adds. Missing texts read
// as empty and missing times as 1.0, unlike the 0.0 they hold when a file has no run information
// at all.
TEST(NativeDataFile, MissingRunInformationMembersReadAsDefaults) {
  const TBXMLNodePtr root = CreateNativeMetaDataRoot();
  root->AddChild("OrganizationCode")->SetValue("only");
  TStringStream document;
  root->WriteToStream(document);
  const std::string bytes = SmallFileBytes().substr(0, AtMetadata) + I32(1) + I32(218) + I32(210) +
                            Str(document.TakeData()) + Str("This is the end of the stream!");
  TVisualizationDataSet ds;
  ReadPlain(bytes, ds);
  EXPECT_EQ(ds.FRunInformation.OrganizationCode, "only");
  EXPECT_EQ(ds.FRunInformation.InstallationName, "");
  EXPECT_EQ(ds.FRunInformation.DataLoadTime.Val(), 1.0);
  EXPECT_EQ(ds.FRunInformation.QueryStopTime.Val(), 1.0);
}

// Supplies a temporary folder; At gives the path of a file in it.
class NativeDataFileOnDisk : public lu_test::TempFolderTest {};

// SaveNativeFile and SaveToStream lead to the same container. Unpacked, the file must give exactly
// the plain stream, while its own first bytes must not be the tag.
TEST_F(NativeDataFileOnDisk, FileIsTheStreamInsideTheContainerWithTheEmptyKey) {
  auto ds = VariedDataSet();
  ds->SaveNativeFile(At("v.lun"));
  const std::string file = ReadFile(At("v.lun"));
  EXPECT_NE(file.substr(0, 4), ".LUN");
  TEncryptedCompressedStreamReader reader(std::make_unique<TStringStream>(file), "");
  EXPECT_EQ(StreamToString(reader), PlainStream(*ds));
  TStringStream viaStream;
  ds->SaveToStream(viaStream);
  TEncryptedCompressedStreamReader again(std::make_unique<TStringStream>(viaStream.TakeData()), "");
  TVisualizationDataSet read;
  read.tofromNativeStream(LoadContext(), again);
  ExpectSameData(read, *ds);
}

// The broken column is the second one, behind a good one. When saving it fails, the bytes already
// at the path must survive unchanged.
TEST_F(NativeDataFileOnDisk, FailedSaveKeepsTheOldFile) {
  auto good = SmallDataSet();
  good->SaveNativeFile(At("d.lun"));
  const std::string before = ReadFile(At("d.lun"));
  auto broken = SmallDataSet();
  broken->FColumns[1]->Values.ClearValues();
  // Begins a new list of unique values and doesn't end it, so the lookup for them is still there,
  // which the save asserts against.
  broken->FColumns[1]->Values.BeginUniqueValues(1);
  EXPECT_THAT(lu_test::AssertionLine([&] { broken->SaveNativeFile(At("d.lun")); }),
              HasSubstr("Assertion failed: !UniqueValuesHashes."));
  EXPECT_EQ(ReadFile(At("d.lun")), before);
  // Hidden files are listed too, so a temporary file left behind by the failed save would count as
  // a second one.
  EXPECT_EQ(QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A file of many buffers, written through the writer's threads: 600,000 texts of every length from
// none up to beyond 64 KiB, so that gathered pieces of texts end at every kind of place. Its plain
// bytes are those that files of this data have always had, and the file is exactly that stream
// through the container as one write without threads makes it: a faster write must not change one
// byte. (The deflater's own bytes are not pinned here: it picks its code by the processor.)
TEST_F(NativeDataFileOnDisk, LargeFileKeepsItsBytes) {
  std::vector<std::string> ids, notes, few;
  for (int i = 0; i < 200000; ++i) {
    // The product stays within an int (at most 199999 * 7919 = 1,583,792,081), and as 1000003 is
    // prime the 200,000 ids all differ.
    ids.push_back("id" + std::to_string(i * 7919 % 1000003));
    notes.push_back(std::string(static_cast<size_t>(i % 97 == 0 ? 0 : i % 41), static_cast<char>('a' + i % 26)) +
                    std::to_string(i));
    few.push_back(i % 3 == 0 ? "" : i % 3 == 1 ? "yes" : "no");
  }
  notes[1000] = std::string(70000, 'L');
  // With its 4-byte length this text takes exactly 65536 bytes, and the next one takes 65535: one
  // fills 64 KiB and one falls a byte short.
  notes[2000] = std::string(65532, 'P');
  notes[3000] = std::string(65531, 'Q');
  auto ds = MakeDataSet({{"id", ids}, {"note", notes}, {"few", few}});
  ds->FStoredText = "stored";
  ds->FRunInformation = SampleRunInformation();
  const std::string plain = PlainStream(*ds);
  // Size and digest belong to exactly this data: changing the texts above or the sample run
  // information calls for new values, while a change to how the writer works must leave them as
  // they are.
  EXPECT_EQ(plain.size(), 10126911u);
  EXPECT_EQ(SHA1Hex(plain), "E7A85FB88B3DB95206A5CA37D2B85F8934629C55");
  ds->SaveNativeFile(At("large.lun"));
  TStringStream whole;
  {
    // Fast has to match the setting that SaveNativeFile uses, since another deflate effort can
    // give other bytes for the same content; writing ahead must make no difference.
    TEncryptedCompressedStreamWriter writer(std::make_unique<TStreamPointerStream>(&whole), "", TWriteAhead::None,
                                            TDeflate::Fast);
    writer.WriteBuffer(plain.data(), plain.size());
    writer.Finish();
  }
  const std::string expected = whole.TakeData();
  const std::string file = ReadFile(At("large.lun"));
  EXPECT_EQ(file.size(), expected.size());
  // A plain == keeps the failure text short, where EXPECT_EQ would print both strings.
  EXPECT_TRUE(file == expected) << "the stored bytes differ";
}

}  // namespace
