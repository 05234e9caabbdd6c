// The set-attribute and row-attribute steps: their defaults, their stored form in the current and the
// older layouts, and copying.

#include "actions/UActionStepExpression.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::AddValue;
using lu_test::AssertionLine;
using lu_test::BeforeMajor;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// Steps draw identifiers; seeded, so that every run draws the same ones.
class ActionStepExpression : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// Creates each step through the registry by its stored name, which is how loading finds the class,
// and checks what a step holds before anything is set on it.
TEST_F(ActionStepExpression, BothKindsAreRegisteredWithTheirReferenceAndTwoExpressions) {
  const struct {
    const char* name;
    TActionStepRefKind refKind;
  } rows[] = {{"ActionSetAttribute", asrAttribute}, {"ActionDBSetRowAttribute", asrRowAttribute}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const lu::owning_ptr<TActionStep> step = TActionStep::TypeList().CreateByTypeName(row.name);
    auto* expression = dynamic_cast<TActionStepAttributeExpression*>(step.get());
    ASSERT_NE(expression, nullptr);
    EXPECT_EQ(step->RegisteredName(), row.name);
    // A new step carries the placeholder identifier; a real one has to be assigned, as the tests
    // below do with CreateUnique.
    EXPECT_EQ(step->FUID, TUID::TempId());
    EXPECT_EQ(expression->FRefKind, row.refKind);
    ASSERT_EQ(expression->FExpressions.size(), 2u);
    EXPECT_EQ(expression->Expression(0).Settings().FReturnScalarOrList, eslScalar);
    EXPECT_EQ(expression->Expression(0).Settings().FReturnType, ertAny);
    // The second expression exists in both kinds but is marked as returning nothing, so code can
    // index both slots without asking for the kind.
    EXPECT_EQ(expression->Expression(1).Settings().FReturnScalarOrList, eslNone);
    EXPECT_TRUE(expression->Expression(0).Text().empty());
  }
  // The temporary owner lives until the whole comparison has ended, so the raw pointer taken from
  // it is still valid there.
  EXPECT_NE(dynamic_cast<TActionStepPersistentDB*>(
                TActionStep::TypeList().CreateByTypeName("ActionDBSetRowAttribute").get()),
            nullptr);
}

// Saved and loaded again, a step keeps its reference and both texts, stored under Expression1 and 2.
TEST_F(ActionStepExpression, AStepSavedAndLoadedKeepsItsTargetAndTexts) {
  const struct {
    const char* row;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
  } rows[] = {{"XML", lseSaveXML, lseLoadXML}, {"JSON", lseSaveJson, lseLoadJson}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    TActionStepDBSetRowAttribute step;
    step.FUID = TUID::CreateUnique();
    step.SetReference(asrRowAttribute, TUID(0xA7, 1));
    step.SetExpressionText(0, "Amount + 1");
    // This kind does not use its second expression, yet its text must survive the round trip as
    // well.
    step.SetExpressionText(1, "// second");
    const TBXMLNodePtr node = MakeBXMLNode("");
    step.tofromXML(CurrentLoadSave(row.save), node);
    // The assertion has to stop the test here, since the next line dereferences the child found.
    ASSERT_NE(node->FindChild("$type"), nullptr);
    EXPECT_EQ(node->FindChild("$type")->FValue, "ActionDBSetRowAttribute");
    EXPECT_NE(node->FindChild("AttributeToSet"), nullptr);
    EXPECT_NE(node->FindChild("Expression1"), nullptr);
    EXPECT_NE(node->FindChild("Expression2"), nullptr);
    // Stored names count from one while the code counts from zero: Expression(0) is "Expression1",
    // so there must be no "Expression0".
    EXPECT_EQ(node->FindChild("Expression0"), nullptr);

    // The loader is given only the node; it picks the class from "$type", which the cast below
    // then confirms.
    const lu::owning_ptr<TActionStep> loaded = LoadActionStep(CurrentLoadSave(row.load), node);
    const auto* back = dynamic_cast<const TActionStepDBSetRowAttribute*>(loaded.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->FUID, step.FUID);
    EXPECT_EQ(back->ReferenceUID(), TUID(0xA7, 1));
    EXPECT_EQ(back->Expression(0).Text(), "Amount + 1");
    EXPECT_EQ(back->Expression(1).Text(), "// second");
  }
}

// Both blocks build by hand what older documents contain, because saving with the current version
// writes only the numbered elements.
TEST_F(ActionStepExpression, OlderLayoutsOfTheExpressions) {
  {
    SCOPED_TRACE("before the numbered elements and the list");
    const TBXMLNodePtr node = MakeBXMLNode("");
    AddValue(node, "$type", "ActionSetAttribute");
    AddValue(node, "Expression", "7");
    // The limit is exclusive: "before 188" reads the single "Expression" element, and "before 189"
    // in the next block reads the list.
    const lu::owning_ptr<TActionStep> loaded = LoadActionStep(BeforeMajor(lseLoadXML, 188), node);
    const auto& step = dynamic_cast<const TActionStepSetAttribute&>(*loaded);
    EXPECT_EQ(step.Expression(0).Text(), "7");
    EXPECT_EQ(step.Expression(1).Text(), "''") << "a missing second expression is an empty string literal";
  }
  {
    SCOPED_TRACE("the list of one major version");
    const TBXMLNodePtr node = MakeBXMLNode("");
    AddValue(node, "$type", "ActionSetAttribute");
    const TBXMLNodePtr list = node->AddChild("Expressions", lutArray);
    // Entries of the list have no name, so their position alone decides which expression they
    // fill.
    AddValue(list, "", "first");
    AddValue(list, "", "second");
    const lu::owning_ptr<TActionStep> loaded = LoadActionStep(BeforeMajor(lseLoadXML, 189), node);
    const auto& step = dynamic_cast<const TActionStepSetAttribute&>(*loaded);
    EXPECT_EQ(step.Expression(0).Text(), "first");
    EXPECT_EQ(step.Expression(1).Text(), "second");
    // The same node is loaded again with one entry more: three texts for two expressions are
    // refused rather than cut off.
    AddValue(list, "", "third");
    EXPECT_THAT(AssertionLine([&] { LoadActionStep(BeforeMajor(lseLoadXML, 189), node); }),
                HasSubstr("FExpressions.size() == count"));
  }
}

// A clone starts with the placeholder identifier, so that it and its source are never two steps
// with one identity.
TEST_F(ActionStepExpression, AClonedStepCopiesItsReferenceAndTextsButNotItsIdentity) {
  TActionStepSetAttribute step;
  step.FUID = TUID::CreateUnique();
  step.SetReference(asrAttribute, TUID(0xA7, 2));
  // The name is set beside the UID so that the comparison below covers a reference with both parts
  // filled.
  step.FAttributeRef.Name = "Amount";
  step.SetExpressionText(0, "3");
  const lu::owning_ptr<TActionStep> clone = step.Clone();
  const auto& copy = dynamic_cast<const TActionStepSetAttribute&>(*clone);
  EXPECT_EQ(copy.FUID, TUID::TempId());
  EXPECT_EQ(copy.FAttributeRef, step.FAttributeRef);
  EXPECT_EQ(copy.Expression(0).Text(), "3");
  // The kind of reference passed in must suit the step. The check comes before the write, which is
  // why the old UID is still there afterwards.
  EXPECT_THAT(AssertionLine([&] { step.SetReference(asrNone, TUID(1, 1)); }), HasSubstr("Assertion failed"));
  EXPECT_EQ(step.FAttributeRef.UID, TUID(0xA7, 2)) << "a refused reference changes nothing";
}

}  // namespace
}  // namespace DudizezAzevoz
