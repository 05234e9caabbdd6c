/*
 * Runs the translator against real node.js processes that exchange one line of JSON per request.
 * Some tests use the installed script to check the translations themselves; the others write small
 * scripts that count requests, fail, fall silent or exit, so that caching, error texts and the
 * reply limit become visible. The fixture publishes an install layout in a temporary folder before
 * a test starts its node. A failure of the exchange reaches the caller of Translate as an
 * exception, while a process that cannot be started already fails in the constructor.
 */
#include "translation/UTranslatorNode.h"

#include "UAssert.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "lu/on_leave.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;

// The installed translation script, copied beside the test program.
std::string ProductScript() { return (lu_test::RunningProgramFolder() / "main.bundle.js").string(); }

// Stand-in processes that keep the exchange in ways of their own. Each answers request n (from 1) with
// the body of reply(n, request).
const char* const StandInPrologue = R"(
const readline = require('readline');
let n = 0;
const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
lines.on('line', (line) => {
  if (line.trim() === '') return;
  n++;
  const request = JSON.parse(line);
  const text = reply(n, request);
  if (text !== undefined) process.stdout.write(text + '\n');
});
)";

// Fixture that gives each test its own folder for scripts. Tests build a TTranslatorNode from the
// path StandIn returns, so the script is on disk before the process starts.
class TranslatorNode : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The optional delays making the scoped layout until the base class has been set up; the
    // layout is then released together with the fixture.
    FLayout.emplace(lu_test::LayoutAt(At("bin/Lumora"), At("")));
  }

  // A stand-in script whose reply function is given.
  std::string StandIn(const std::string& name, const std::string& replyFunction) {
    const std::string path = At(name + ".js");
    // The prologue calls reply once for each line that is not blank. A reply of undefined writes
    // nothing, which leaves the caller waiting for its answer.
    WriteFile(path, "function reply(n, request) {" + replyFunction + "}\n" + StandInPrologue);
    return path;
  }
  // Answers with the key and the number of the request, so that a test sees which calls crossed.
  std::string Counting() {
    return StandIn("counting", "return JSON.stringify({success: true, result: request.key + '#' + n});");
  }

  std::optional<lu_test::TScopedInstallLayout> FLayout;
};

TEST_F(TranslatorNode, TheProductScriptTranslatesOrKeepsTheKeyAndFillsVariables) {
  struct Case {
    std::string Locale;
    std::string Key;
    TTranslationVariables Variables;
    std::string Expected;
  };
  const std::string helloWorld = R"({"hello": "world", "{{n}} apples": "{{n}} ma\u00e7\u00e3s", "empty": ""})";
  const std::vector<Case> cases = {
      {helloWorld, "hello", {}, "world"},
      {helloWorld, "bye", {}, "bye"},
      {helloWorld, "{{1}} {{2}} {{3}}", {{"1", "a"}, {"2", "b"}, {"3", "c"}}, "a b c"},
      {helloWorld, "{{n}} apples", {{"n", "3"}}, "3 ma\xc3\xa7\xc3\xa3s"},
      {helloWorld, "I have {{count}} apples", {{"count", "3"}}, "I have 3 apples"},
      // A value that holds its own placeholder is inserted once; unknown placeholders stay.
      {helloWorld, "{{x}}{{x}} {{y}}", {{"x", "{{x}}"}}, "{{x}}{{x}} {{y}}"},
      // A text nobody has translated yet stays in the source language.
      {helloWorld, "empty", {}, "empty"},
      {helloWorld, "quote \" back\\slash \xc3\xa9", {}, "quote \" back\\slash \xc3\xa9"},
      // An application without a locale file for the language hands over the empty text.
      {"", "hello", {}, "hello"},
      {" \n", "hello {{a}}", {{"a", "b"}}, "hello b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    // A new node for each row keeps texts cached by one row out of the next.
    TTranslatorNode node("en", c.Locale, TTranslatorNode::DefaultReplyTimeoutMs, ProductScript());
    EXPECT_EQ(node.Translate(c.Key, c.Variables), c.Expected);
  }
}

TEST_F(TranslatorNode, LanguageAndLocaleFileOfTheLanguage) {
  TTranslatorNode node("pt-BR", R"({"Home": "In\u00edcio"})", TTranslatorNode::DefaultReplyTimeoutMs,
                       ProductScript());
  EXPECT_EQ(node.Language(), "pt-BR");
  // The literal is split because "c" is a hex digit: without the split the escape \xad would run
  // on into "cio".
  EXPECT_EQ(node.Translate("Home", {}), "In\xc3\xad" "cio");
}

// "[1, 2]" is valid JSON but not an object. The constructor still succeeds; the refusal comes as
// the answer to the first request, and the process stays alive after it.
TEST_F(TranslatorNode, TheProductScriptRefusesALocaleFileThatIsNoObject) {
  TTranslatorNode node("en", "[1, 2]", TTranslatorNode::DefaultReplyTimeoutMs, ProductScript());
  EXPECT_THAT(ErrorText([&] { node.Translate("hello", {}); }), HasSubstr("Failed to translate: "));
  EXPECT_TRUE(node.Running());
}

// The script the product starts by default is found through the test program's layout, whatever folder
// the tests run from.
TEST(TranslatorNodeOfTheTestProgram, TheInstalledScriptIsFoundFromAnyWorkingFolder) {
  const QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(elsewhere.path().toStdString());
  // Declared after the temporary folder, so it runs before that folder is removed and the process
  // never stays in a deleted working folder. It also restores the folder when an expectation
  // throws.
  const lu::on_leave back([&previous] { std::filesystem::current_path(previous); });
  TTranslatorNode node("en", R"({"Home": "Start"})");
  EXPECT_EQ(node.Translate("Home", {}), "Start");
}

// Pins the request format: variables in name order (b before x although x is given first), a space
// after the brace when there are any, and CRLF at the end. A newline inside a value is escaped, as
// a raw one would split the request into two lines.
TEST(TranslationRequest, ExactBytes) {
  EXPECT_EQ(TranslationRequestLine("hello", {}), "{\"key\":\"hello\",\"variables\":{}}\r\n");
  EXPECT_EQ(TranslationRequestLine("a \"{{x}}\"", {{"x", "1"}, {"b", "\n"}}),
            "{\"key\":\"a \\\"{{x}}\\\"\",\"variables\":{ \"b\":\"\\n\",\"x\":\"1\"}}\r\n");
}

TEST_F(TranslatorNode, OnlyTextsWithoutVariablesAreCached) {
  TTranslatorNode node("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs, Counting());
  // The empty key never reaches the process.
  EXPECT_EQ(node.Translate("", {{"a", "b"}}), "");
  // The number 1 proves that the empty key sent nothing. The repeated call gives #1 again from the
  // cache, while both calls with variables reach the process as #2 and #3, even though "Home" is
  // already cached without variables. "Help" then gets #4, so no other request was sent in
  // between.
  EXPECT_EQ(node.Translate("Home", {}), "Home#1");
  EXPECT_EQ(node.Translate("Home", {}), "Home#1");
  EXPECT_EQ(node.Translate("Home", {{"a", "b"}}), "Home#2");
  EXPECT_EQ(node.Translate("Home", {{"a", "b"}}), "Home#3");
  EXPECT_EQ(node.Translate("Help", {}), "Help#4");
}

TEST_F(TranslatorNode, SuccessMustReadAsABoolean) {
  struct Case {
    std::string Success;
    std::string Outcome;
  };
  // The first column is JavaScript source pasted into the reply. JSON.stringify leaves out a field
  // that is undefined, so the last row stands for a reply without "success", which reads as an
  // empty text.
  const std::vector<Case> cases = {
      {"'TRUE'", "ok"},
      {"'1'", "ok"},
      {"true", "ok"},
      {"'yes'", "Cannot convert 'yes' to bool"},
      {"undefined", "Cannot convert '' to bool"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Success);
    TTranslatorNode node("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs,
                         StandIn("success", "return JSON.stringify({success: " + c.Success + ", result: 'ok'});"));
    // Holds either the translation or the error text, so that one column of expected outcomes
    // covers both.
    std::string outcome;
    try {
      outcome = node.Translate("Home", {});
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    EXPECT_EQ(outcome, c.Outcome);
  }
}

// The script fails only for request 1. If the failure were cached, the second call could not
// return "second".
TEST_F(TranslatorNode, AFailedTranslationIsNotCached) {
  TTranslatorNode node("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs,
                       StandIn("failing", "return JSON.stringify(n === 1 ? {success: false, error: 'x'} : "
                                          "{success: true, result: 'second'});"));
  EXPECT_EQ(ErrorText([&] { node.Translate("Home", {}); }), "Failed to translate: x");
  EXPECT_EQ(node.Translate("Home", {}), "second");
}

TEST_F(TranslatorNode, AReplyThatIsNoObjectFailsInTheJSONReader) {
  TTranslatorNode node("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs, StandIn("garbage", "return 'no json';"));
  // The wording belongs to the JSON reader, so the test only asks that something was thrown: "(no
  // exception)" is what ErrorText gives when nothing was.
  EXPECT_NE(ErrorText<std::exception>([&] { node.Translate("Home", {}); }), "(no exception)");
}

TEST_F(TranslatorNode, AProcessThatEndsFailsEveryLaterCallButTheCachedOnes) {
  // The process exits on its second request without answering it. "Home" was cached by the first
  // request and needs no process, so it still succeeds after Running() has turned false.
  TTranslatorNode node(
      "en", "{}", TTranslatorNode::DefaultReplyTimeoutMs,
      StandIn("dying", "if (n > 1) process.exit(0); return JSON.stringify({success: true, result: 'one'});"));
  EXPECT_EQ(node.Translate("Home", {}), "one");
  EXPECT_NE(ErrorText<std::exception>([&] { node.Translate("Help", {}); }), "(no exception)");
  EXPECT_FALSE(node.Running());
  EXPECT_EQ(node.Translate("Home", {}), "one");
}

TEST_F(TranslatorNode, ASilentProcessIsKilledAfterTheReplyLimit) {
  // With a limit of 3000 ms, the two answered requests show that a working exchange is not cut
  // off. The third gets no answer and has to end in the error.
  TTranslatorNode node(
      "en", "{}", 3000,
      StandIn("silent", "if (n > 2) return undefined; return JSON.stringify({success: true, result: 'r' + n});"));
  EXPECT_EQ(node.Translate("a", {}), "r1");
  EXPECT_EQ(node.Translate("b", {}), "r2");
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(ErrorText([&] { node.Translate("c", {}); }), "Failed to translate: no reply from the translation process.");
  // The bound is far above the 3 second limit to leave room for a slow machine; it only shows that
  // the call does not hang.
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_FALSE(node.Running());
}

TEST_F(TranslatorNode, WithoutNodeJsThereIsNoNode) {
  // The installation has no node.js of its own, and none is on the path.
  TInstallLayout layout = GetInstallLayout();
  // Works on a copy of the layout now in force and publishes it for this test only. PATH has to be
  // replaced as well, because node.js could otherwise be found there.
  layout.FNodeExe.clear();
  const lu_test::TScopedInstallLayout published(std::move(layout));
  const lu_test::TScopedEnvironmentVariable path("PATH", At("no-such-folder"));
  // The node is a temporary and Translate is not called, so the error can only come from the
  // constructor.
  EXPECT_EQ(ErrorText([&] { TTranslatorNode("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs, ProductScript()); }),
            "Failed to start process");
}

// Unlike a missing node.js, a missing script does not stop the constructor, because the process
// itself can be started.
TEST_F(TranslatorNode, AMissingScriptFailsOnTheFirstCall) {
  // node.js starts and ends at once; the exchange, not the start, shows the failure.
  TTranslatorNode node("en", "{}", TTranslatorNode::DefaultReplyTimeoutMs, At("missing.js"));
  EXPECT_NE(ErrorText<std::exception>([&] { node.Translate("Home", {}); }), "(no exception)");
}

}  // namespace
}  // namespace DudizezAzevoz
