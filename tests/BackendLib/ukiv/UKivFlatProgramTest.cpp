#include "ukiv/UKivFlatProgram.h"

#include "fixtures/kiv/KivTableTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// Integer and double columns with nulls, zeros, -1, products past 62 bits and integers past 2^53:
// every record of the table is evaluated by the flat program (where it answers) and by the tree walk
// alone, and both must give the same codes, values and messages.
class KivFlatProgram : public lu_test::KivTableFixture {
 protected:
  TTable* Table = nullptr;
  std::unique_ptr<TTreeLevel> Records;

  void SetUp() override {
    KivTableFixture::SetUp();
    Table = AddKivTable("T", {{"A", adtInteger, {"3", "0", "-1", "", "9007199254740993", "4611686018427387904", "7", "-9"}},
                              {"B", adtInteger, {"2", "0", "5", "1", "1", "3", "", "-1"}},
                              {"X", adtDouble, {"1.5", "0", "-2.25", "", "3", "1e308", "0.5", "-0"}},
                              {"Y", adtDouble, {"0", "2", "0.5", "1", "", "-1", "4", "1e308"}},
                              {"S", adtString, {"a", "b", "", "a", "c", "d", "e", "f"}}});
    Records = RecordLevel(Table);
  }

  // {Name} becomes the internal reference to the table's attribute, as stored expressions hold it.
  std::string Internal(std::string text) {
    for (const char* name : {"A", "B", "X", "Y", "S"}) {
      const std::string braced = std::string("{") + name + "}";
      const std::string reference = AttributeReferenceText(*AttributeOf(Table, name), true, 'A');
      for (size_t at = text.find(braced); at != std::string::npos; at = text.find(braced, at))
        text.replace(at, braced.size(), reference);
    }
    return text;
  }

  // What one evaluation leaves that a caller can read.
  static std::string Outcome(const TKiv& kiv) {
    std::string text = "code " + std::to_string(kiv.FEvalOut->Code) + " " + kiv.FEvalOut->TypeName() + " '" +
                       kiv.FEvalOut->ToStandardText(StandardFormatSettings) + "' root code " +
                       std::to_string(kiv.FRoot->FEvalOut->Code) + " '" +
                       kiv.FRoot->FEvalOut->ToStandardText(StandardFormatSettings) + "' root flags " +
                       std::to_string(kiv.FRoot->FEvalFlags.Bits());
    for (const TKivMessage& error : kiv.Errors) text += " error: " + error.Text;
    for (const TKivMessage& message : kiv.GetMessages()) text += " message: " + message.Text;
    return text;
  }
};

TEST_F(KivFlatProgram, AnswersAsTheTreeWalk) {
  const struct {
    const char* Name;
    const char* Text;
    // Whether the tree lies inside the flat program's shapes.
    bool Flat;
  } cases[] = {
      {"integer sum", "{A} + {B}", true},
      {"integer difference takes the right code", "{A} - {B}", true},
      {"integer product with overflow", "{A} * {B}", true},
      {"three factors", "{A} * {B} * {A}", true},
      {"three terms", "{X} - {Y} - {A}", true},
      {"remainder by a column with zero and -1", "{A} mod {B}", true},
      {"remainder by a constant", "{A} mod 4", true},
      {"double remainder", "{X} mod {Y}", true},
      {"double quotient by zero", "{X} / {Y}", true},
      {"integer quotient as double", "{A} / {B}", true},
      {"double arithmetic", "{X} * 1.1 + {Y}", true},
      {"integer and double", "{A} + {X}", true},
      {"integer ordering", "{A} > {B}", true},
      {"ordering with a constant", "{A} >= 2", true},
      {"double ordering", "{X} < {Y}", true},
      {"mixed ordering", "{A} <= {X}", true},
      {"integer equality", "{A} = {B}", true},
      {"integer inequality", "{A} <> {B}", true},
      {"mixed equality", "{A} = {X}", true},
      {"boolean equality", "({A} > {B}) = ({X} > {Y})", true},
      {"if over doubles", "if({A} > 5, {X}, {Y})", true},
      {"if with an integer into a double", "if({A} > 2, {A}, {X})", true},
      {"if without default", "if({A} > 0, 'pos', {A} < 0, 'neg')", true},
      {"overflow in one branch only", "if({A} > 5, {A} * 4611686018427387904, {B})", true},
      {"case over texts", "case({A} mod 4, 0, 'a', 1, 'b', 'c')", true},
      {"case without default", "case({A}, 3, {X}, 0, {Y})", true},
      {"case over doubles", "case({X}, 1.5, 'one', 0, 'zero', 'other')", true},
      {"case of an integer against a double", "case({A}, 3.0, 'three', 'other')", true},
      {"case over booleans", "case({A} > {B}, true, {X}, {Y})", true},
      {"a column alone", "{X}", true},
      {"a text column stays with the tree", "if({A} > 2, {S}, 'none')", false},
      {"a function outside the shapes", "abs({A}) + {B}", false},
      {"a null constant beside a number", "NULL + {X} = {X}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string text = Internal(c.Text);
    const auto flat = Compile(text, {Table});
    const auto walked = Compile(text, {Table});
    walked->FFlatProgramAllowed = false;
    ASSERT_TRUE(flat->Errors.empty()) << flat->Errors[0].Text;
    // Every record once without and once with the loop reset, which clears what the root's flags kept.
    for (int32_t pass = 0; pass < 2 * Records->LevelNodesCount; ++pass) {
      const int32_t record = pass / 2;
      SCOPED_TRACE("record " + std::to_string(record) + " pass " + std::to_string(pass % 2));
      const TKivEvalFWFlags flags = pass % 2 == 1 ? TKivEvalFWFlags{ffLoopReset} : TKivEvalFWFlags{};
      flat->EvaluateAtNode(Records->Node(record), false, &NoDependencyTracking, flags);
      walked->EvaluateAtNode(Records->Node(record), false, &NoDependencyTracking, flags);
      EXPECT_EQ(Outcome(*flat), Outcome(*walked));
    }
    EXPECT_EQ(flat->HasFlatProgram(), c.Flat);
    EXPECT_FALSE(walked->HasFlatProgram());
  }
  TakeCollectedLogMessages();
}

// The program belongs to one typing: typing again with reinit makes a new one, and a typing of the
// tree by itself drops it, as new holders replace the ones it reads and writes.
TEST_F(KivFlatProgram, BelongsToOneTyping) {
  const auto kiv = Compile(Internal("{A} + {B}"), {Table});
  kiv->EvaluateAtNode(Records->Node(0), false, &NoDependencyTracking);
  ASSERT_TRUE(kiv->HasFlatProgram());
  EXPECT_EQ(kiv->FEvalOut->AsInteger(nullptr), 5);
  kiv->EvaluateAtNode(Records->Node(2), true, &NoDependencyTracking);
  EXPECT_TRUE(kiv->HasFlatProgram());
  EXPECT_EQ(kiv->FEvalOut->AsInteger(nullptr), 4);
  kiv->DetermineTypes(Records.get());
  EXPECT_FALSE(kiv->HasFlatProgram());
  kiv->EvaluateAtNode(Records->Node(0), false, &NoDependencyTracking);
  EXPECT_EQ(kiv->FEvalOut->AsInteger(nullptr), 5);
  TakeCollectedLogMessages();
}

}  // namespace
