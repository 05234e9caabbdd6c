/*
 * Checks how resource texts are read: StripJsonLineComments as a plain function on strings, and
 * ReadResourceFile against a temporary folder. The fixture's SetUp writes one JSON file and one
 * text file before each test that uses it. Three outcomes are kept apart: the file's text, with
 * comments cut for JSON, an empty text when nothing is found, and an exception when the path
 * itself is refused.
 */
#include "core/UResourceFile.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;

// A comment alone on its line takes its indentation and its line break with it, so no blank line
// remains. A trailing comment leaves both the break and the space before it. An unclosed quote
// counts as open up to the line's end, so the comment line after it is still cut.
TEST(StripJsonLineComments, CutsCommentsButNeverInsideStrings) {
  const struct {
    const char* name;
    std::string text;
    std::string stripped;
  } rows[] = {
      {"CommentLineGoes", "{\n// note\n\"a\": 1\n}\n", "{\n\"a\": 1\n}\n"},
      {"IndentedCommentLineGoes", "{\n   // note\n}", "{\n}"},
      {"TrailingCommentIsCut", "\"a\": 1, // note\n", "\"a\": 1, \n"},
      {"UrlInStringStays", "\"home\": \"http://example.org//x\"\n", "\"home\": \"http://example.org//x\"\n"},
      {"CommentAfterUrlIsCut", "\"u\": \"https://a.b\" // c\n", "\"u\": \"https://a.b\" \n"},
      {"EscapedQuoteKeepsTheString", "\"k\": \"say \\\"//\\\" here\"\n", "\"k\": \"say \\\"//\\\" here\"\n"},
      {"EscapedBackslashEndsTheString", "\"k\": \"a\\\\\" // c\n", "\"k\": \"a\\\\\" \n"},
      {"UnclosedQuoteEndsWithItsLine", "\"k\": \"open\n// c\n1\n", "\"k\": \"open\n1\n"},
      {"LastLineWithoutBreak", "1\n// c", "1\n"},
      {"SingleSlashStays", "\"a\": 1 / 2\n", "\"a\": 1 / 2\n"},
      {"Empty", "", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(StripJsonLineComments(row.text), row.stripped) << row.name;
}

class ReadResourceFileTest : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    std::filesystem::create_directories(At("res/locales"));
    WriteFile(At("res/locales/nl.json"), "{\n// Dutch\n\"url\": \"http://x\"\n}\n");
    WriteFile(At("res/notes.txt"), "a // b\n");
  }
  std::string Folder() const { return At("res/"); }
};

TEST_F(ReadResourceFileTest, ReadsTheFileUnderTheFolder) {
  EXPECT_EQ(ReadResourceFile(Folder(), "locales/nl.json"), "{\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(ReadResourceFile(Folder(), "./locales/./nl.json"), "{\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(ReadResourceFile(At("res"), "locales/nl.json"), "{\n\"url\": \"http://x\"\n}\n") << "no trailing slash";
  EXPECT_EQ(ReadResourceFile(Folder(), "notes.txt"), "a // b\n") << "only .json files lose comments";
}

TEST_F(ReadResourceFileTest, MissingFilesGiveTheEmptyText) {
  EXPECT_EQ(ReadResourceFile(Folder(), "locales/fr.json"), "");
  EXPECT_EQ(ReadResourceFile("", "locales/nl.json"), "") << "no folder: built-in resources only";
}

// Refusal does not depend on the target: "../res/locales/nl.json" leads back to an existing file
// and is still refused. The Nul row passes its length of 20, because a string built from the bare
// literal would stop after 15 characters, at the valid "locales/nl.json".
TEST_F(ReadResourceFileTest, PathsThatCouldLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"DotDotComponent", "locales/../../etc/passwd"},
      {"LeadingDotDot", "../res/locales/nl.json"},
      {"OnlyDotDot", ".."},
      {"BackslashDotDot", "locales\\..\\nl.json"},
      {"Colon", "C:/x.json"},
      {"Star", "locales/*.json"},
      {"Pipe", "a|b"},
      {"Angles", "a<b>"},
      {"Question", "nl.json?x"},
      {"LineFeed", "locales/nl.json\n"},
      {"CarriageReturn", "locales/\rnl.json"},
      {"Nul", std::string("locales/nl.json\0.txt", 20)},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::exception>([&] { ReadResourceFile(Folder(), row.path); }), "Invalid path.") << row.name;
  EXPECT_EQ(ReadResourceFile(Folder(), "locales/nl..json"), "") << "dots inside a name are no component";
}

}  // namespace
}  // namespace DudizezAzevoz
