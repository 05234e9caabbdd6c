/*
 * Checks how the core's Translate obtains, keeps and replaces the translator made by the installed
 * factory, and how FillPlaceholders fills a text. Language and locale text come from the
 * application's locale item and reach the factory, and the tagging translator repeats both in its
 * result, so a stale translator shows in the text. Built counts factory calls and thus tells reuse
 * from rebuilding. One test runs small scripts through TTranslatorNode instead, to see a failed
 * process replaced.
 */
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/TempFolder.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemLocale.h"
#include "translation/UTranslatorNode.h"
#include "fixtures/common/ErrorText.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Tells which language and locale text it was made for, and fills placeholders.
class TTaggingTranslator : public TTranslator {
 public:
  TTaggingTranslator(std::string language, std::string locale) : FLanguage(std::move(language)), FLocale(std::move(locale)) {}
  std::string Language() const override { return FLanguage; }
  std::string Translate(const std::string& key, const TTranslationVariables& variables) override {
    return FLanguage + "[" + FLocale + "]:" + FillPlaceholders(key, variables);
  }

 private:
  std::string FLanguage;
  std::string FLocale;
};

class CoreTranslate : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    Core.emplace(At("cfg/"), atWebLive);
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
  }

  void UseFactory() {
    Core->SetTranslatorFactory([this](const std::string& language, const std::string& locale) {
      ++Built;
      return std::make_unique<TTaggingTranslator>(language, locale);
    });
  }

  TTableItemLocale* Locale() { return App->GetTableItemLocale(NoDependencyTracking); }

  // Declared before App, so App, which was given a pointer to this core, is destroyed first.
  lu_test::TCoreOnRoot Core;
  std::unique_ptr<TApplication> App;
  int Built = 0;
};

TEST_F(CoreTranslate, OneTranslatorUntilTheLocaleChanges) {
  UseFactory();
  Locale()->setEndUserState("nl", "{}");
  EXPECT_EQ(Core->Translate("Home", Locale()), "nl[{}]:Home");
  EXPECT_EQ(Core->Translate("Help", Locale()), "nl[{}]:Help");
  // Both calls found the same language and locale text, so the second reused the first call's
  // translator.
  EXPECT_EQ(Built, 1);
  Locale()->setEndUserState("de", "{\"Home\": \"Start\"}");
  EXPECT_EQ(Core->Translate("Home", Locale()), "de[{\"Home\": \"Start\"}]:Home");
  EXPECT_EQ(Built, 2);
  // The same texts again change nothing.
  Locale()->setEndUserState("de", "{\"Home\": \"Start\"}");
  Core->Translate("Home", Locale());
  EXPECT_EQ(Built, 2);
}

TEST_F(CoreTranslate, VariablesReachTheTranslator) {
  UseFactory();
  Locale()->setEndUserState("en", "");
  EXPECT_EQ(Core->Translate("I have {{count}} apples", Locale(), {{"count", "3"}}), "en[]:I have 3 apples");
}

TEST_F(CoreTranslate, WithoutTranslatorTheTextStays) {
  // With neither factory nor locale item the key itself is the text, yet its placeholders are
  // still filled: {{x}} becomes 1.
  EXPECT_EQ(Core->Translate("Home {{x}}", nullptr, {{"x", "1"}}), "Home 1");
  Locale()->setEndUserState("nl", "{}");
  EXPECT_EQ(Core->Translate("Home", Locale()), "Home");
}

// A translation process that stops answering or dies costs one call: the next one gets a new process.
TEST_F(CoreTranslate, AProcessThatStoppedIsReplacedOnce) {
  struct Case {
    std::string Name;
    std::string Script;
    // Counted from 1; the calls before it must answer "ok".
    int FailingCall;
  };
  const std::string reply = "process.stdout.write(JSON.stringify({success: true, result: 'ok'}) + '\\n');";
  // In the scripts n counts the requests one process has read. With n > 2 the third gets no reply;
  // with n > 1 the second ends the process. A replacement starts again at zero and so answers.
  const std::vector<Case> cases = {
      {"silent after two replies", "if (++n > 2) return; " + reply, 3},
      {"exits after one reply", "if (++n > 1) process.exit(0); " + reply, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string script = At(c.Name + ".js");
    WriteFile(script, "let n = 0;\nrequire('readline').createInterface({input: process.stdin}).on('line', () => {" +
                          c.Script + "});\n");
    // The second round sets the same locale texts as the first, so its count of 2 holds only if a
    // newly set factory also retires the translator kept so far.
    Core->SetTranslatorFactory([&](const std::string& language, const std::string& locale) {
      ++Built;
      return std::make_unique<TTranslatorNode>(language, locale, 3000, script);
    });
    Built = 0;
    Locale()->setEndUserState("nl", "{}");
    // Variables keep every call off the cache.
    for (int call = 1; call < c.FailingCall; ++call) EXPECT_EQ(Core->Translate("Home", Locale(), {{"v", "1"}}), "ok");
    QElapsedTimer timer;
    timer.start();
    EXPECT_NE(lu_test::ErrorText<std::exception>([&] { Core->Translate("Home", Locale(), {{"v", "1"}}); }),
              "(no exception)");
    // In milliseconds: a silent process must not block the caller indefinitely.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_EQ(Core->Translate("Home", Locale(), {{"v", "1"}}), "ok");
    // One for the first call and one for the replacement after the failure.
    EXPECT_EQ(Built, 2);
  }
}

TEST(FillPlaceholders, OnlyKnownNamesAreReplaced) {
  const TTranslationVariables variables{{"1", "a"}, {"2", "b"}, {"3", "c"}};
  EXPECT_EQ(FillPlaceholders("{{1}} {{2}} {{3}}", variables), "a b c");
  // The unknown name 4 keeps its braces, and an opening pair that is never closed stays as text.
  EXPECT_EQ(FillPlaceholders("{{4}} {{1}}{{", variables), "{{4}} a{{");
  EXPECT_EQ(FillPlaceholders("no braces", {}), "no braces");
}

}  // namespace
}  // namespace DudizezAzevoz
