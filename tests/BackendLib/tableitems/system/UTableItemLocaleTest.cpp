/*
 * Tests the item that holds an application's current language together with the text of its locale
 * file. SetLocale reads the file for a language from the workspace's resources, while
 * setEndUserState stores a language and a text directly; both set the item's input, and the output
 * exposes the two values. An equal input changes nothing, and a different one resets the item and
 * its dependants. The fixture writes a workspace into a temporary folder and adds one dependant
 * that counts its computations. An input has to be set before the item is computed.
 */
#include "tableitems/system/UTableItemLocale.h"

#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "lu/exception.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::HashListBytes;
using lu_test::tableitems::TTestItem;

// An application whose core reads resources from a temporary folder, with one item that
// translates through the locale item.
class TableItemLocale : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The global table takes a new UID.
    SetUUIDSeed(FixedUUIDSeed());
    Core.emplace(At("cfg/"), atWebLive);
    // The workspace has to be selected first, since the folder it returns is where the resources
    // are written.
    const std::string apps = lu_test::SelectWorkspace(*Core, "alice/apps");
    std::filesystem::create_directories(apps + "resources/locales");
    // The text holds three uses of two slashes: a line that is only a comment, a comment after
    // content, and a URL inside a string. Only the first may be removed.
    WriteFile(apps + "resources/locales/nl.json",
              "{\n// Dutch texts\n  \"Home\": \"Thuis\", // the start page\n  \"Help\": \"http://help.example//nl\"\n}\n");
    // Lies one folder above the locales, exactly where the language x/../../secret would lead. If
    // that name were accepted, there would be a real file to read.
    WriteFile(apps + "resources/secret.json", "{\"secret\": 1}");
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
    auto item = std::make_unique<TTestItem>(nullptr, std::make_unique<TTestItem::TSettings>());
    item->SetUID(TUID(0x100, 1));
    item->SetName("Translated");
    item->FDisplayName = "Translated";
    item->FComputeCount = &DependantComputeCount;
    // Reads the locale item through the dependant's own callback, so that a change of the language
    // resets the dependant.
    item->FDuringCompute = [this](TTestItem& self) { App->GetTableItemLocale(self.Callback()); };
    // The global table takes ownership, and the raw pointer is kept for the checks.
    Dependant = static_cast<TTestItem*>(App->MultiDataSet().GetGlobalTable()->AddAttribute(std::move(item), false, false));
  }

  TTableItemLocale* Locale() { return App->GetTableItemLocale(NoDependencyTracking); }
  const TTableItemLocale::TOutput& Output() {
    return *static_cast<TTableItemLocale::TOutput*>(Locale()->InitializedOutput());
  }

  // Declared before App, because the application uses the core and members are destroyed in
  // reverse order.
  lu_test::TCoreOnRoot Core;
  std::unique_ptr<TApplication> App;
  TTestItem* Dependant = nullptr;
  int32_t DependantComputeCount = 0;
};

// The item is found again on later requests and reports its UID to the callback. It has no input
// until a language is set.
TEST_F(TableItemLocale, OneItemPerApplicationInTheGlobalTable) {
  TUID reported;
  TTableItemLocale* item = App->GetTableItemLocale(TDependencyCallback([&](const TUID& uid) { reported = uid; }));
  EXPECT_EQ(reported, item->UID());
  EXPECT_EQ(Locale(), item);
  EXPECT_EQ(item->Table(), App->MultiDataSet().GetGlobalTable());
  EXPECT_EQ(item->TempAttributeFor, taLocale);
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_EQ(item->DisplayName(), "TableItemLocale");
  EXPECT_FALSE(item->Input().has_value());
}

TEST_F(TableItemLocale, ReadsTheLocaleFileWithoutItsComments) {
  Locale()->SetLocale("nl");
  // The comment line loses its text but keeps its line break, which leaves an empty line and
  // preserves the line numbers of the rest.
  EXPECT_EQ(Output().Language, "nl");
  // Only whole comment lines go: a comment after content is part of the text.
  EXPECT_EQ(Output().LocaleJson,
            "{\n\n  \"Home\": \"Thuis\", // the start page\n  \"Help\": \"http://help.example//nl\"\n}\n");
}

TEST_F(TableItemLocale, AMissingLocaleFileGivesTheEmptyText) {
  // The existing language is loaded first, so a text left over from it would show up under fr.
  Locale()->SetLocale("nl");
  Locale()->SetLocale("fr");
  EXPECT_EQ(Output().Language, "fr");
  EXPECT_EQ(Output().LocaleJson, "");
  // The same root in legacy mode.
  const lu_test::TCoreOnRoot legacy(At("cfg/"), atWebLive, R"({"DefaultEnvironment": "_legacy"})");
  legacy->SetWorkspace("_none", "", "");
  TApplication application(legacy.get());
  application.Opened = true;
  // Asks for nl, which has a file in the workspace above, so the empty text comes from the mode
  // and not from a missing translation.
  application.GetTableItemLocale(NoDependencyTracking)->SetLocale("nl");
  EXPECT_EQ(
      static_cast<TTableItemLocale::TOutput*>(application.GetTableItemLocale(NoDependencyTracking)->InitializedOutput())
          ->LocaleJson,
      "")
      << "the legacy mode has no resources folder";
}

// Only a language that makes the file's path leave the resources is refused; any other is stored,
// with the empty text when it names no locale file.
TEST_F(TableItemLocale, OnlyALanguageThatMakesAnInvalidPathIsRefused) {
  // Gives the refused calls a stored language that they must leave in place.
  Locale()->SetLocale("nl");
  // The cases are parent folder steps and characters that a path may not hold. The one with a zero
  // byte passes its length of 4, since the literal would otherwise end after en.
  const struct {
    const char* name;
    std::string language;
  } refused[] = {
      {"ParentFolder", "../x"},   {"DotDotComponent", "x/../../secret"}, {"Backslash", "en\\x"},
      {"LineBreak", "en\n"},      {"Colon", "C:"},                       {"Question", "en?"},
      {"Nul", std::string("en\0x", 4)},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(ErrorText<lu::exception>([&] { Locale()->SetLocale(row.language); }), "Invalid path.") << row.name;
    // The path is checked before the input is replaced, so the former language survives the
    // exception.
    EXPECT_EQ(Locale()->Input()->Language, "nl") << row.name;
  }
  // A slash, a blank, a dot, non-ASCII letters and a long name are accepted. The names have no
  // locale file, so the language is kept with an empty text.
  for (const std::string& language :
       std::vector<std::string>{"de/CH", "", "en.json", "en US", "fran\xc3\xa7" "ais", std::string(36, 'a')}) {
    Locale()->SetLocale(language);
    EXPECT_EQ(Output().Language, language);
    EXPECT_EQ(Output().LocaleJson, "") << language;
  }
}

TEST_F(TableItemLocale, OnlyAChangeDeInitializesTheDependants) {
  Locale()->SetLocale("en");
  Dependant->EnsureInitialized();
  EXPECT_EQ(Dependant->Dependencies(), std::set<TUID>{Locale()->UID()});
  // The first of three computations; the count at the end of the test depends on the resets in
  // between.
  EXPECT_EQ(DependantComputeCount, 1);
  Locale()->SetLocale("en");
  // There is no file for en, so SetLocale stored an empty text and this call gives the same input
  // by the other route. Neither repetition may reset anything.
  Locale()->setEndUserState("en", "");
  EXPECT_TRUE(Dependant->Initialized());
  EXPECT_TRUE(Locale()->Initialized());
  Locale()->SetLocale("nl");
  EXPECT_FALSE(Locale()->Initialized());
  EXPECT_FALSE(Dependant->Initialized());
  Dependant->EnsureInitialized();
  // The language stays nl and only the text differs from the file's, which is enough to reset the
  // dependant.
  Locale()->setEndUserState("nl", "{}");
  EXPECT_FALSE(Dependant->Initialized()) << "the locale text alone changed";
  Dependant->EnsureInitialized();
  // One computation each for en, for nl from its file and for nl with the replaced text.
  EXPECT_EQ(DependantComputeCount, 3);
}

TEST_F(TableItemLocale, InputHashCoversTheLanguageAndTheLocaleText) {
  TTableItemLocale* item = Locale();
  const auto expected = [&](const std::string& language, const std::string& json) {
    // Reads the table's output hash, which exists only once the item was initialized. That is why
    // inputHash runs before expected below.
    const luhash_t base = HashList({item->Table()->FOutputHash, App->DisplaySettings.Hash()});
    // The language and the text are hashed separately and their digests joined after the base, so
    // the border between the two counts.
    const std::string bytes = HashListBytes(base) + HashListBytes(HashBytes(language.data(), static_cast<int32_t>(language.size()))) +
                              HashListBytes(HashBytes(json.data(), static_cast<int32_t>(json.size())));
    return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  const auto inputHash = [&](const std::string& language, const std::string& json) {
    item->setEndUserState(language, json);
    item->EnsureInitialized();
    return item->InputHash();
  };
  const luhash_t en = inputHash("en", "");
  EXPECT_EQ(en, expected("en", ""));
  const luhash_t nl = inputHash("nl", "{}");
  EXPECT_EQ(nl, expected("nl", "{}"));
  EXPECT_NE(inputHash("nl", "{ }"), nl);
  // Joined directly, n with l{} and nl with {} would both give nl{} and could not be told apart.
  EXPECT_NE(inputHash("n", "l{}"), nl) << "each text is hashed by itself";
  // Going back to earlier inputs gives the earlier hashes, so no trace of the states in between
  // remains.
  EXPECT_EQ(inputHash("en", ""), en);
  EXPECT_EQ(inputHash("nl", "{}"), nl);
}

// No language is set here, so the item has no input, and computing it must report an assertion
// that names the item instead of hashing an absent value.
TEST_F(TableItemLocale, WithoutInputNothingIsComputed) {
  // Looking for a stored state asks for the input hash before anything is computed.
  EXPECT_THAT(lu_test::AssertionReport([&] { Locale()->EnsureInitialized(); }),
              testing::HasSubstr("Assertion failed: FInput.\n\nCalculating inputhash of TableItemLocale without FInput"));
}

}  // namespace
}  // namespace DudizezAzevoz
