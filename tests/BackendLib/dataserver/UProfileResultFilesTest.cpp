// The profiler's result files: their names, the quoting of their fields, the attribute rows and the
// order in which the four files are completed.

#include "dataserver/UProfileResultFiles.h"

#include "UDateTime.h"
#include "UStreams.h"
#include "fixtures/common/TempFolder.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace DudizezAzevoz;
namespace fs = std::filesystem;

// The half second in 16:05:09.500 is cut off, not rounded up to 10. Single digits are padded, and
// midnight still gives six digits.
TEST(ProfileResultFiles, TimeStampIsDateAndTimeWithoutSeparators) {
  EXPECT_EQ(ProfileTimeStamp(EncodeDateTime(2026, 12, 31, 16, 5, 9, 500)), "20261231 160509");
  EXPECT_EQ(ProfileTimeStamp(EncodeDateTime(2027, 1, 2, 0, 0, 0, 0)), "20270102 000000");
}

TEST(ProfileResultFiles, ItemRowsQuoteEveryFieldAndCutTheSample) {
  // The hash is printed as two halves of 16 hexadecimal digits, first half first. Leading zeros
  // are kept, so the second half, 1, becomes 0000000000000001.
  const THash128 output{0x0123456789ABCDEFull, 0x1ull};
  const THash128 input{};
  // Exactly the length a sample may have: with "yz" appended, those two are cut. In the two-byte
  // case 99 letters and one accented character make 100 characters but 101 bytes, and the second
  // accented character is dropped.
  const std::string hundred(100, 'x');
  const struct {
    const char* name;
    std::string kind, itemName, sample;
    int64_t size;
    bool flag;
    std::string expected;
  } cases[] = {
      {"TableWithoutCacheBytes", "Table", "Sales", "", 0, true,
       "'run';'Table';'TTableDatasource';'Sales';'uid';'0';'0';'0123456789ABCDEF0000000000000001';"
       "'00000000000000000000000000000000';'True';'12';''\n"},
      {"QuoteInTheName", "Attribute", "Customer's name", "Bob's", 42, false,
       "'run';'Attribute';'TTableDatasource';'Customer''s name';'uid';'0';'42';'0123456789ABCDEF0000000000000001';"
       "'00000000000000000000000000000000';'False';'12';'Bob''s'\n"},
      {"LongSampleCut", "Attribute", "A", hundred + "yz", 7, false,
       "'run';'Attribute';'TTableDatasource';'A';'uid';'0';'7';'0123456789ABCDEF0000000000000001';"
       "'00000000000000000000000000000000';'False';'12';'" + hundred + "'\n"},
      // Characters, not bytes: a two-byte character at the cut stays whole.
      {"LongSampleOfTwoByteCharacters", "Attribute", "A", std::string(99, 'a') + "\xC3\xA9\xC3\xA9", 7, false,
       "'run';'Attribute';'TTableDatasource';'A';'uid';'0';'7';'0123456789ABCDEF0000000000000001';"
       "'00000000000000000000000000000000';'False';'12';'" + std::string(99, 'a') + "\xC3\xA9'\n"},
  };
  for (const auto& c : cases) {
    // A new stream for each case, so Data() holds that one row.
    TBufferStream<std::string> stream;
    WriteProfileItemRow(stream, "run", c.kind, "TTableDatasource", c.itemName, "uid", output, input, c.size, c.flag,
                        12, c.sample);
    EXPECT_EQ(stream.Data(), c.expected) << c.name;
  }
}

class ProfileResultFolder : public lu_test::TempFolderTest {
 protected:
  std::string Folder() const { return At("result/"); }
  // The time stamp must be the one the tests pass to TProfileResultFiles, or the expected names do
  // not match.
  std::string File(const std::string& name) const { return Folder() + name + "20261231 160509.txt"; }
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    fs::create_directories(Folder());
  }
};

TEST_F(ProfileResultFolder, RowsAppearOnlyOnceCommitted) {
  {
    TProfileResultFiles files(Folder(), "20261231 160509");
    // The flag beside a text decides whether it is quoted, and the last argument whether the line
    // ends. These two calls therefore make one row, joined by a semicolon:
    // OldTotalTime;'a''b';17;'';5.
    files.WriteSummaryFields({{"OldTotalTime", false}, {"a'b", true}}, false);
    files.WriteSummaryFields({{"17", false}, {"", true}, {"5", false}}, true);
    // The flag after the fifth text quotes just that text: "Graph's" becomes 'Graph''s', while
    // Chart/Bars in the next row stays plain.
    files.WriteViewRow("run", 12, "Menu / Sales", "item", "Graph's", true, "sha", "dash");
    files.WriteViewRow("run", 3, "Menu / Sales", "view", "Chart/Bars", false, "sha2", "dash");
    files.WriteTimingLines({"line 1", "line 2"});
    EXPECT_FALSE(fs::exists(File("V1_TestsMain")));
    files.Commit();
  }
  EXPECT_EQ(ReadFile(File("V1_TestsMain")), "OldTotalTime;'a''b';17;'';5\n");
  EXPECT_EQ(ReadFile(File("V1_TestsView")),
            "run;12;Menu / Sales;item;'Graph''s';sha;dash\nrun;3;Menu / Sales;view;Chart/Bars;sha2;dash\n");
  EXPECT_EQ(ReadFile(File("V1_Timings")), "line 1\nline 2\n");
  EXPECT_EQ(ReadFile(File("V1_TestsAttribute")), "");
}

// The inner block destroys the object without a Commit before the folder is checked. The folder
// must be entirely empty, so a leftover working file would fail the test as well.
TEST_F(ProfileResultFolder, AnAbandonedRunLeavesNoFile) {
  {
    TProfileResultFiles files(Folder(), "20261231 160509");
    files.WriteSummaryFields({{"OldTotalTime", false}}, false);
  }
  EXPECT_TRUE(fs::is_empty(Folder()));
}

// A completion that fails stops the later ones: the files are completed timings, views, attributes,
// then the summary.
TEST_F(ProfileResultFolder, FilesAreCompletedTimingsViewsAttributesThenSummary) {
  const struct {
    const char* blocked;
    std::vector<std::string> written;
  } cases[] = {
      {"V1_Timings", {}},
      {"V1_TestsView", {"V1_Timings"}},
      {"V1_TestsAttribute", {"V1_Timings", "V1_TestsView"}},
      {"V1_TestsMain", {"V1_Timings", "V1_TestsView", "V1_TestsAttribute"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    // Clears the files and the blocking folder of the previous round.
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    {
      TProfileResultFiles files(Folder(), "20261231 160509");
      // A folder put in the target's place makes its completion fail.
      fs::create_directories(File(c.blocked));
      // No rows were written, yet the files ahead of the blocked one are still completed.
      EXPECT_THROW(files.Commit(), std::exception);
    }
    for (const char* name : {"V1_Timings", "V1_TestsView", "V1_TestsAttribute", "V1_TestsMain"}) {
      const bool written = std::find(c.written.begin(), c.written.end(), name) != c.written.end();
      // Asks for a regular file because the blocked name does exist, as a folder; a plain exists()
      // would count it as written.
      EXPECT_EQ(fs::is_regular_file(File(name)), written) << name;
    }
  }
}

}  // namespace
