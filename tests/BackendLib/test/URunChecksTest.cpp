// The source-tree checks without node.js: the two name lists against the function registry and
// the translation files against the supported locales.

#include "test/URunChecks.h"

#include "fixtures/common/TempFolder.h"
#include "ukiv/UKivRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

// The registry's names that users are offered.
std::vector<std::string> OfferedNames() {
  std::vector<std::string> names;
  // The names keep the registry's order, which the tests below index into and compare against.
  for (const TKivFunctionEntry& row : KIVFunctions())
    if (!row.Internal) names.push_back(row.Name);
  return names;
}

TEST(ExpressionHelpNames, UndocumentedAreTheOfferedFunctionsMissingInRegistryOrder) {
  const std::vector<std::string> offered = OfferedNames();
  ASSERT_GT(offered.size(), 3u);
  EXPECT_THAT(GetUndocumentedFunctionNames(offered), IsEmpty());
  // Leaves out the first and the third offered name: of a, b, c, d the copy starts as b, c, d, and
  // the erase then takes c, so a and c must be reported. The size check above guarantees that the
  // third name exists.
  std::vector<std::string> documented(offered.begin() + 1, offered.end());
  documented.erase(documented.begin() + 1);
  EXPECT_THAT(GetUndocumentedFunctionNames(documented), ElementsAre(offered[0], offered[2]));
  // An internal function needs no help.
  const std::vector<std::string> undocumented = GetUndocumentedFunctionNames({});
  // Documenting nothing makes the report as long as it can get, so an internal name that slipped
  // through would have to show up here.
  for (const TKivFunctionEntry& row : KIVFunctions()) {
    if (row.Internal) {
      EXPECT_THAT(undocumented, testing::Not(testing::Contains(row.Name)));
    }
  }
}

TEST(ExpressionHelpNames, UnknownAreNeitherFunctionsNorConstantsNorTokens) {
  const std::string function = OfferedNames().front();
  // Unknown words stand at the start, near the end and last, with accepted ones between them, so
  // the expected result also fixes that the order of the input is kept.
  const std::vector<std::string> documented = {"nosuchthing", function, "pi", "nl", "emptyattributeuid", "div", "in",
                                               "Pi", "alsomissing"};
  // Exact comparisons: "Pi" is not the constant "pi".
  EXPECT_THAT(GetUnknownFunctionNames(documented), ElementsAre("nosuchthing", "Pi", "alsomissing"));
}

class LocaleCheck : public lu_test::TempFolderTest {
 protected:
  // Lays out a source tree below the test's temporary folder and returns all that the check writes
  // about it. Files add up when it is called again within one test, since nothing is cleared in
  // between. An empty list still creates the folder, which is a different case from a folder that
  // is missing.
  std::string Check(const std::vector<std::string>& files) {
    const std::filesystem::path folder = At("src/typescript/common/translations");
    std::filesystem::create_directories(folder);
    for (const std::string& file : files) WriteFile((folder / file).string(), "{}");
    std::ostringstream out;
    // The check is given the folder above "typescript", and its messages name paths relative to
    // that folder, so the expected texts hold wherever the temporary folder lies.
    CheckOfficiallySupportedLocales(At("src"), out);
    return out.str();
  }
  // The exact warning for one locale, line end included, so that several can be joined and
  // compared with the whole output.
  static std::string Missing(const std::string& locale) {
    return "CheckOfficiallySupportedLocales: warning: language '" + locale +
           "' is officially supported, but does not have a translation file in '/typescript/common/translations/'.\n";
  }
};

TEST_F(LocaleCheck, OneFilePerLocaleAndInternalIsQuiet) {
  std::vector<std::string> files;
  // The checked locales include "internal", so a file for it is needed as well; without it the
  // output would not be empty.
  for (const std::string& locale : GetCheckedLocales()) files.push_back(locale + ".json");
  EXPECT_EQ(Check(files), "");
}

TEST_F(LocaleCheck, ReportsUnknownFilesAndMissingLocales) {
  // Besides the unknown "xx.json" the list holds "de.yaml", which is expected to draw no warning
  // although its name is not that of a locale's JSON file.
  std::vector<std::string> files = {"xx.json", "de.json", "de.yaml", "pt-BR.json"};
  // "de" and "pt-BR" are skipped because their files are in the list already; "ko" and "internal"
  // are skipped so that they are missing.
  for (const std::string& locale : GetCheckedLocales())
    if (locale != "de" && locale != "pt-BR" && locale != "ko" && locale != "internal") files.push_back(locale + ".json");
  // The whole output is compared, so this also fixes the order: unknown files first, then the
  // missing locales.
  EXPECT_EQ(Check(files),
            "CheckOfficiallySupportedLocales: warning: language file '/typescript/common/translations/xx.json' is not in "
            "the list of officially supported locales.\n" +
                Missing("ko") + Missing("internal"));
}

// The unsupported files are reported as the folder lists them, not by name.
TEST_F(LocaleCheck, UnknownFilesComeInTheFoldersOrder) {
  // Every checked locale gets its file, so that the report consists of warnings about unknown
  // files alone.
  std::vector<std::string> files;
  for (const std::string& locale : GetCheckedLocales()) files.push_back(locale + ".json");
  // Made out of name order, so that a listing in the order of making, or its reverse, is not by name either.
  const std::vector<std::string> unknown = {"cc.json", "aa.json", "ff.json", "bb.json", "ee.json", "dd.json"};
  files.insert(files.end(), unknown.begin(), unknown.end());
  const std::string report = Check(files);
  std::vector<std::string> listed;
  // The order of a directory iterator is unspecified, so the expected order is read from the same
  // folder, which nothing changes after the check has run. The files of known locales are passed
  // over.
  for (const auto& entry : std::filesystem::directory_iterator(At("src/typescript/common/translations"))) {
    const std::string name = entry.path().filename().string();
    if (std::find(unknown.begin(), unknown.end(), name) != unknown.end()) listed.push_back(name);
  }
  // Listed by name the case could not tell the two orders apart.
  ASSERT_FALSE(std::is_sorted(listed.begin(), listed.end())) << testing::PrintToString(listed);
  std::string expected;
  for (const std::string& name : listed)
    expected += "CheckOfficiallySupportedLocales: warning: language file '/typescript/common/translations/" + name +
                "' is not in the list of officially supported locales.\n";
  EXPECT_EQ(report, expected);
}

TEST_F(LocaleCheck, AMissingFolderMissesEveryLocale) {
  std::ostringstream out;
  // The folder is never made. The check must neither throw nor stay silent, but warn about each
  // locale in the order of the list.
  CheckOfficiallySupportedLocales(At("nothing"), out);
  std::string expected;
  for (const std::string& locale : GetCheckedLocales()) expected += Missing(locale);
  // The expected text is built from the same list that the check uses, so an empty list would make
  // both texts empty and equal. The fixed count rules that out.
  EXPECT_EQ(GetCheckedLocales().size(), 14u);
  EXPECT_EQ(out.str(), expected);
}

}  // namespace
