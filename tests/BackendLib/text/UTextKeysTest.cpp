/*
 * Checks two text functions against tables of cases: one turns a "!!" key into its English text
 * and fills in the variables, the other only fills `{{name}}` placeholders in the text it is
 * given. Rows run through one EXPECT_EQ per table, and a failure prints the row's name. Keys that
 * cannot be found are tested apart from the tables, because they end in an assertion and return no
 * text.
 */
#include "text/UTextKeys.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

struct TTextCase {
  const char* Name;
  std::string Text;
  TTranslationVariables Variables;
  std::string Expected;
};

// A placeholder without a variable stays readable in the result instead of failing, and a variable
// the text does not use is ignored. Two bangs mark a key; a text with one bang is returned as it
// is.
TEST(TranslateBuiltInText, KeysAndPlainTexts) {
  const std::vector<TTextCase> cases = {
      {"key with attribute", "!!UserSizeMethodString-count-attribute", {{"attributeDisplayName", "Orders"}},
       "Number of Orders"},
      {"key without variables", "!!UserSizeMethodString-sum-none", {}, "Sum"},
      {"key with attribute sum", "!!UserSizeMethodString-sum-attribute", {{"attributeDisplayName", "Amount"}},
       "Sum Amount"},
      {"unused variable", "!!UserSizeMethodString-count-records", {{"attributeDisplayName", "x"}},
       "Number of records"},
      {"custom", "!!UserSizeMethodString-custom", {}, "Expression"},
      {"average attribute without variables", "!!UserSizeMethodString-avg-attribute", {},
       "Average {{attributeDisplayName}}"},
      {"plain text unchanged", "Throughput time", {}, "Throughput time"},
      {"plain text filled", "Per {{attributeDisplayName}}", {{"attributeDisplayName", "Case"}}, "Per Case"},
      {"plain text other placeholder", "Plain {{x}} text", {{"x", "y"}}, "Plain y text"},
      {"placeholder twice", "{{attributeDisplayName}} and {{attributeDisplayName}}",
       {{"attributeDisplayName", "A"}}, "A and A"},
      {"single bang is plain", "!Not a key", {}, "!Not a key"},
  };
  for (const TTextCase& c : cases) EXPECT_EQ(TranslateBuiltInText(c.Text, c.Variables), c.Expected) << c.Name;
}

TEST(TranslateBuiltInText, UnknownKeyIsABrokenInvariant) {
  // The bare "!!" counts as a key, not as plain text. "!!UserSizeMethodString-sum" is the start of
  // two known keys, so the lookup has to match the whole key.
  for (const char* key : {"!!NoSuchKey", "!!", "!!UserSizeMethodString-sum"}) {
    EXPECT_THAT(lu_test::AssertionReport([&] { TranslateBuiltInText(key); }),
                HasSubstr("Non-english translation missing in in-software translation map."))
        << key;
  }
}

// Variables are applied one after another in name order, each in a single pass. With a = "{{b}}"
// and b = "2", the pass for a turns "{{a}}" into "{{b}}" and the pass for b makes "2" of it. In
// "{{{a}}}}" the match begins at the second brace, which leaves one brace before the value and two
// after it.
TEST(ReplaceTemplateVariables, VariablesInNameOrder) {
  const std::vector<TTextCase> cases = {
      {"every occurrence", "{{a}}-{{a}}{{a}}", {{"a", "x"}}, "x-xx"},
      {"no variable stays", "{{b}} {{a}}", {{"a", "1"}}, "{{b}} 1"},
      // A later variable sees the value an earlier one inserted.
      {"later sees earlier", "{{a}}", {{"a", "{{b}}"}, {"b", "2"}}, "2"},
      // An inserted value is never searched again for the same variable, nor an earlier one.
      {"no self recursion", "{{a}}", {{"a", "{{a}}{{a}}"}}, "{{a}}{{a}}"},
      {"earlier not again", "{{b}}", {{"a", "1"}, {"b", "{{a}}"}}, "{{a}}"},
      {"left to right without overlap", "{{{a}}}}", {{"a", "x"}}, "{x}}"},
      {"unclosed braces", "{{a", {{"a", "x"}}, "{{a"},
      {"empty value", "<{{a}}>", {{"a", ""}}, "<>"},
      {"no variables", "{{a}}", {}, "{{a}}"},
  };
  for (const TTextCase& c : cases) EXPECT_EQ(ReplaceTemplateVariables(c.Text, c.Variables), c.Expected) << c.Name;
}

}  // namespace
}  // namespace DudizezAzevoz
