#include "translation/UTranslatorNode.h"

#include "fixtures/common/ErrorText.h"

#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

TEST(TranslatorNode, TranslatesOrKeepsTheKeyAndFillsVariables) {
  TTranslatorNode node("pt-BR", R"({"hello": "world", "{{n}} apples": "{{n}} ma\u00e7\u00e3s"})");
  EXPECT_EQ(node.Language(), "pt-BR");
  EXPECT_EQ(node.Translate("hello", {}), "world");
  EXPECT_EQ(node.Translate("bye", {}), "bye");
  EXPECT_EQ(node.Translate("", {{"a", "b"}}), "");
  EXPECT_EQ(node.Translate("{{1}} {{2}} {{3}}", {{"1", "a"}, {"2", "b"}, {"3", "c"}}), "a b c");
  EXPECT_EQ(node.Translate("{{n}} apples", {{"n", "3"}}), "3 ma\xc3\xa7\xc3\xa3s");
  // A value that holds its own placeholder is inserted once.
  EXPECT_EQ(node.Translate("{{x}}{{x}}", {{"x", "{{x}}"}}), "{{x}}{{x}}");
}

TEST(TranslatorNode, EmptyLocaleTextHasNoTranslations) {
  EXPECT_EQ(TTranslatorNode("en", "").Translate("hello", {}), "hello");
  EXPECT_EQ(TTranslatorNode("en", " \n").Translate("hello", {}), "hello");
}

}  // namespace
}  // namespace DudizezAzevoz
