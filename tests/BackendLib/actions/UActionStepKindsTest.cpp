// The step kinds: their defaults, their stored form in the document versions, and copying.

#include "actions/UActionStepData.h"
#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UActionStepViews.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddValue;
using lu_test::AssertionLine;
using lu_test::AtMinor;
using lu_test::BeforeMajor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// GoogleTest builds a new fixture object for each test, so the base that seeds the identifiers is
// constructed again before each test body. No test depends on how many identifiers an earlier one
// drew.
class ActionStepKinds : protected lu_test::SeededUIDs, public testing::Test {};

// One row per expression kind in registry order: its class, reference, both expressions' settings and
// default texts, and the result each must give.
TEST_F(ActionStepKinds, DefaultsOfEveryExpressionKind) {
  // What one expression of a new step must look like: list or scalar, value type, starting text,
  // and the kind of result the step reports for it.
  struct TExpressionDefault {
    TExprScalarList list;
    TExprReturnType type;
    const char* text;
    TKivResultTypes result;
  };
  // Stands for an expression that the kind does not use and for which it reports no result kind
  // either. Some kinds leave their second expression unused but still report the result kind of
  // the first, so those rows spell it out.
  constexpr TExpressionDefault Unused{eslNone, ertNone, "", mrtNone};
  const struct {
    const char* name;
    // Storing a reference is fine, because the object that typeid yields lives until the program
    // ends.
    const std::type_info& type;
    TActionStepRefKind ref;
    TExpressionDefault first;
    TExpressionDefault second;
    // Applies to the first expression only; a used second expression is expected to produce no
    // HTML in any kind.
    TGenHTML html;
  } rows[] = {
      {"ActionGotoView",
       typeid(TActionStepGotoDashboard),
       asrNone,
       {eslScalar, ertString, "", mrtViewName},
       {eslNone, ertNone, "", mrtViewName},
       genNoHTML},
      {"ActionGotoDashel",
       typeid(TActionStepGotoDashboardItem),
       asrNone,
       {eslScalar, ertString, "", mrtViewName},
       {eslNone, ertNone, "", mrtViewName},
       genNoHTML},
      {"ActionSetAttribute",
       typeid(TActionStepSetAttribute),
       asrAttribute,
       {eslScalar, ertAny, "", mrtAnyScalar},
       {eslNone, ertNone, "", mrtAnyScalar},
       genNoHTML},
      {"ActionForEach",
       typeid(TActionStepForEach),
       asrAttribute,
       {eslBoth, ertAny, "", mrtAnySet},
       {eslScalar, ertString, "", mrtActionName},
       genNoHTML},
      {"ActionSetAttributeValue",
       typeid(TActionStepSetDataRecordToValue),
       asrAttribute,
       {eslScalar, ertInteger, "", mrtNumber},
       {eslScalar, ertAny, "", mrtAnyScalar},
       genNoHTML},
      {"ActionSendMail",
       typeid(TActionStepSetSendMail),
       asrNone,
       {eslBoth, ertString, "", mrtAnySetOrScalar},
       {eslList, ertString, "", mrtAnySet},
       genNoHTML},
      {"ActionDBDeleteTableRows", typeid(TActionStepDBDeleteTableRows), asrTable, Unused, Unused, genNoHTML},
      {"ActionDBAddTableRow", typeid(TActionStepDBAddTableRow), asrTable, Unused, Unused, genNoHTML},
      {"ActionDBSetTableRows",
       typeid(TActionStepDBSelectTableRows),
       asrTable,
       {eslScalar, ertBoolean, "// example: Persistentrow(RowID) = any(records).RowID", mrtNone},
       Unused,
       genNoHTML},
      {"ActionDBSetRowAttribute",
       typeid(TActionStepDBSetRowAttribute),
       asrRowAttribute,
       {eslScalar, ertAny, "", mrtNone},
       Unused,
       genNoHTML},
      {"ActionIfDo",
       typeid(TActionStepIfDo),
       asrNone,
       {eslScalar, ertBoolean, "true", mrtBoolean},
       {eslScalar, ertString, "", mrtActionName},
       genNoHTML},
      {"ActionSetLevelSort",
       typeid(TActionStepSetLevelSort),
       asrNone,
       {eslScalar, ertAny, "", mrtAnyScalar},
       {eslScalar, ertBoolean, "true", mrtAnyScalar},
       genNoHTML},
      {"ActionShowMessage",
       typeid(TActionStepShowMessage),
       asrNone,
       {eslScalar, ertAny, "", mrtAnyScalar},
       {eslNone, ertNone, "", mrtAnyScalar},
       genHTML},
      {"ActionSetFilter",
       typeid(TActionStepSetFilter),
       asrControl,
       {eslBoth, ertAny, "", mrtAnyScalar},
       {eslNone, ertNone, "", mrtAnyScalar},
       genNoHTML},
      {"ActionAddFilter",
       typeid(TActionStepAddFilter),
       asrNone,
       {eslScalar, ertString, "//This should return the UID of an attribute.", mrtAttributeName},
       {eslBoth, ertAny, "", mrtAnySet},
       genNoHTML},
      {"ActionRemoveFilter",
       typeid(TActionStepRemoveFilter),
       asrNone,
       {eslScalar, ertString, "", mrtAttributeName},
       {eslNone, ertNone, "", mrtAttributeName},
       genNoHTML},
      {"ActionOpenWebsite",
       typeid(TActionStepOpenWebsite),
       asrNone,
       {eslScalar, ertString, "'https://www.example.com'", mrtAnyScalar},
       {eslNone, ertNone, "", mrtAnyScalar},
       genNoHTML},
      {"ActionRefreshTableData", typeid(TActionStepRefreshTableData), asrTable, Unused, Unused, genNoHTML},
      {"ActionStepHandleSelection",
       typeid(TActionStepHandleSelection),
       asrNone,
       {eslScalar, ertBoolean, "false // clear selection", mrtNone},
       Unused,
       genNoHTML},
  };
  std::vector<std::string> names;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    names.push_back(row.name);
    const lu::owning_ptr<TActionStep> created = TActionStep::TypeList().CreateByTypeName(row.name);
    const TActionStep& made = *created;
    // Applied to a reference, typeid gives the class of the object itself. A dynamic_cast would
    // also accept a class derived from the expected one.
    EXPECT_EQ(typeid(made), row.type) << "the registry makes exactly the kind's class";
    const auto& step = dynamic_cast<const TActionStepAttributeExpression&>(made);
    EXPECT_EQ(step.FRefKind, row.ref);
    // The loop below reads index 0 and 1, so the test must stop here if the step has another
    // number of expressions.
    ASSERT_EQ(step.FExpressions.size(), 2u);
    const TExpressionDefault defaults[] = {row.first, row.second};
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const TExpressionStringSettings& settings = step.Expression(i).Settings();
      EXPECT_EQ(settings.FReturnScalarOrList, defaults[i].list);
      EXPECT_EQ(settings.FReturnType, defaults[i].type);
      EXPECT_EQ(step.Expression(i).Text(), defaults[i].text);
      EXPECT_EQ(step.ExpressionResultType(i), defaults[i].result);
      // Scopes and HTML are compared only for expressions in use. The value 127 has the seven
      // lowest bits set, so seven scopes are allowed.
      if (defaults[i].list != eslNone) {
        EXPECT_EQ(settings.AllowedScopes, TKivAvailableScopesSet::FromBits(127));
        EXPECT_EQ(settings.GenHTML, i == 0 ? row.html : TGenHTML(genNoHTML));
      }
      EXPECT_TRUE(step.FValues.empty());
    }
  }
  std::vector<std::string> registered = TActionStep::TypeList().Names();
  // Cuts the registry's list to the length of the table, so kinds registered behind these are not
  // compared. A new kind inserted between them, or a changed order, fails the test. If the
  // registry had fewer names, the padding with empty strings would fail it too.
  registered.resize(names.size());
  EXPECT_EQ(registered, names);
}

// Valid indexes are 0 and 1. Index 2 must stop at an assertion, whose text differs between the two
// classes, rather than return some result kind.
TEST_F(ActionStepKinds, StepsThatRunActionsKnowOnlyTwoExpressions) {
  TActionStepForEach forEach;
  EXPECT_THAT(AssertionLine([&] { forEach.ExpressionResultType(2); }), HasSubstr("expression index unknown"));
  TActionStepIfDo ifDo;
  EXPECT_THAT(AssertionLine([&] { ifDo.ExpressionResultType(2); }), HasSubstr("Assertion failed: false"));
}

// The stored expressions by the version of the data: numbered from major 189, a list at 188, and the
// two named elements before, whose missing second reads as an empty string literal.
TEST_F(ActionStepKinds, StoredExpressionsByDocumentVersion) {
  // The first part saves and loads in the current layout; the hand-made nodes after it show what
  // each version of the data demands.
  TActionStepForEach step;
  step.FUID = TUID::CreateUnique();
  step.SetReference(asrAttribute, TUID(0xA7, 3));
  step.SetExpressionText(0, "['a', 'b']");
  step.SetExpressionText(1, "'Collect'");
  const TBXMLNodePtr current = MakeBXMLNode("");
  step.tofromXML(CurrentLoadSave(lseSaveXML), current);
  EXPECT_EQ(current->FindChild("$type")->FValue, "ActionForEach");
  EXPECT_EQ(current->FindChild("Expression1")->FValue, "['a', 'b']");
  EXPECT_EQ(current->FindChild("Expression2")->FValue, "'Collect'");
  const lu::owning_ptr<TActionStep> back = LoadActionStep(CurrentLoadSave(lseLoadXML), current);
  const auto& loaded = dynamic_cast<const TActionStepForEach&>(*back);
  EXPECT_EQ(loaded.FUID, step.FUID);
  EXPECT_EQ(loaded.FAttributeRef.UID, TUID(0xA7, 3));
  EXPECT_EQ(loaded.Expression(1).Text(), "'Collect'");

  // In the numbered layout both elements are required: a missing "Expression2" is an assertion,
  // not a default. Only the oldest layout may leave the second one out.
  const TBXMLNodePtr missing = MakeBXMLNode("");
  AddValue(missing, "$type", "ActionForEach");
  AddValue(missing, "Expression1", "x");
  EXPECT_THAT(AssertionLine([&] { LoadActionStep(CurrentLoadSave(lseLoadXML), missing); }),
              HasSubstr("ToFrom.isSaving() || node->FindChild(name) != nullptr"));

  const TBXMLNodePtr listed = MakeBXMLNode("");
  AddValue(listed, "$type", "ActionIfDo");
  const TBXMLNodePtr list = listed->AddChild("Expressions", lutArray);
  // A list must hold exactly as many entries as the step has expressions, so one entry for two
  // expressions is refused.
  AddValue(list, "", "1 = 1");
  EXPECT_THAT(AssertionLine([&] { LoadActionStep(BeforeMajor(lseLoadXML, 189), listed); }),
              HasSubstr("FExpressions.size() == count"));

  const TBXMLNodePtr older = MakeBXMLNode("");
  AddValue(older, "$type", "ActionIfDo");
  AddValue(older, "Expression", "1 = 1");
  // "Before 188" selects the oldest layout, in which the first expression is stored as plain
  // "Expression".
  const lu::owning_ptr<TActionStep> old = LoadActionStep(BeforeMajor(lseLoadXML, 188), older);
  const auto& ifDo = dynamic_cast<const TActionStepIfDo&>(*old);
  EXPECT_EQ(ifDo.Expression(0).Text(), "1 = 1");
  // A new if-do step has an empty second text, so these two quotes come from the reading of the
  // old layout and not from the default of the kind.
  EXPECT_EQ(ifDo.Expression(1).Text(), "''");
  EXPECT_EQ(ifDo.Expression(1).Settings().FReturnType, ertString) << "the kind's settings stay";
}

// Data from before that version may already contain a "UID" element, but it is ignored and the
// step gets a newly drawn identifier. From that version on the stored one is taken over.
TEST_F(ActionStepKinds, StepUIDsAreKeptFromTheirMinorVersion) {
  const TUID stored = TUID::CreateUnique();
  const TBXMLNodePtr node = MakeBXMLNode("");
  AddValue(node, "$type", "ActionShowMessage");
  AddValue(node, "UID", stored.ToString());
  AddValue(node, "Expression1", "'hi'");
  // The second expression is empty but must be present, because these loads use the numbered
  // layout.
  AddValue(node, "Expression2", "");
  EXPECT_NE(LoadActionStep(BeforeMinor(lseLoadXML, MinorStoredActionStepUIDs), node)->FUID, stored);
  // An ignored identifier must not leave the step with the placeholder either: loading always ends
  // with a real one.
  EXPECT_NE(LoadActionStep(BeforeMinor(lseLoadXML, MinorStoredActionStepUIDs), node)->FUID, TUID::TempId());
  EXPECT_EQ(LoadActionStep(AtMinor(lseLoadXML, MinorStoredActionStepUIDs), node)->FUID, stored);
}

// This step has a single expression of its own instead of the pair, and it is stored under its
// class name. It must still load through the same function as the others.
TEST_F(ActionStepKinds, TheHiddenExpressionStepKeepsItsExpression) {
  TActionStepNonScannedExpression step;
  step.FExpression.SetText("1 + 1");
  const TBXMLNodePtr node = MakeBXMLNode("");
  step.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_EQ(node->FindChild("$type")->FValue, "TActionStepNonScannedExpression");
  const lu::owning_ptr<TActionStep> back = LoadActionStep(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(dynamic_cast<const TActionStepNonScannedExpression&>(*back).FExpression.Text(), "1 + 1");
}

TEST_F(ActionStepKinds, ACloneCopiesReferencesAndTextsButNeitherIdentityNorValues) {
  TActionStepAddFilter step;
  step.FUID = TUID::CreateUnique();
  // Set to the opposite of what a new step has, so that the false in the copy shows that the flag
  // is not carried over.
  step.FExecuted = true;
  // This kind has no reference of its own, yet both fields are copied: cloning does not depend on
  // which reference the kind uses.
  step.FControlRef = {{TUID(0xC0, 1), "Box"}};
  step.FAttributeRef = {{TUID(0xC0, 2), "Region"}};
  step.SetExpressionText(0, "'first'");
  step.SetExpressionText(1, "['x']");
  const lu::owning_ptr<TActionStep> clone = step.Clone();
  const auto& copy = dynamic_cast<const TActionStepAddFilter&>(*clone);
  EXPECT_EQ(copy.FUID, TUID::TempId());
  EXPECT_FALSE(copy.FExecuted);
  // A copy belongs to no action until it is added to one.
  EXPECT_EQ(copy.FOwner, nullptr);
  EXPECT_EQ(copy.FControlRef, step.FControlRef);
  EXPECT_EQ(copy.FAttributeRef, step.FAttributeRef);
  EXPECT_EQ(copy.Expression(0).Text(), "'first'");
  EXPECT_EQ(copy.Expression(1).Text(), "['x']");

  // Expressions of other settings cannot take the texts.
  TActionStepGotoDashboard other;
  // The first expressions of the two kinds agree, both being a scalar string. The second ones
  // differ: unused in the view step, a list or scalar of any type in the filter step.
  EXPECT_THAT(AssertionLine([&] { other.CopyFrom(step); }), HasSubstr("Assertion failed: o.Settings() == Settings()."));
  TActionStepUnsupportedGUI placeholder;
  // The placeholder step is not of the class with two expressions, so there is nothing to copy
  // from and the assertion on the source fails.
  EXPECT_THAT(AssertionLine([&] { other.CopyFrom(placeholder); }), HasSubstr("Assertion failed: a."));
}

// The difference of a step that both sides added lists only what differs from a new step of its kind.
TEST_F(ActionStepKinds, DifferenceOfAStepAddedOnBothSidesIsAgainstADefaultOne) {
  TActionStepIfDo added;
  added.FUID = TUID::CreateUnique();
  // Only the second text is changed. The condition keeps its default "true", which is what the
  // checks at the end rely on.
  added.SetExpressionText(1, "'Other'");
  Nodes nodes;
  // Asks for a listing of differences.
  nodes.FCompareType = cpDiff;
  nodes.Mine = MakeBXMLNode("Step");
  added.tofromXML(CurrentLoadSave(lseSaveXML), nodes.Mine);
  // Both sides share one node, so they cannot differ from each other; whatever is listed comes
  // from the comparison with a new step.
  nodes.Thrs = nodes.Mine;
  nodes.Result = MakeBXMLNode("Step");
  TApplicationMergeConflict root;
  // The missing first step means that there is no common ancestor, which goes together with the
  // insert-insert case. The differences are collected as children of the root.
  TActionStep::ThreewayMerge({nullptr, &added, &added}, nodes, mrInsertInsert, root);
  std::vector<std::string> keys;
  for (const auto& child : root.ChildConflicts) {
    const auto* xml = dynamic_cast<const TBasicXMLMergeConflict*>(child.get());
    // A conflict about an XML element is known by its last tag; one of another type, or without
    // tags, by its message. That way nothing is dropped from the list unseen.
    keys.push_back(xml && !xml->XmlTagsToConflict.empty() ? xml->XmlTagsToConflict.back() : child->FMessage);
  }
  // The list may hold other entries as well, so the test asks only whether these three keys are in
  // it.
  EXPECT_THAT(keys, testing::Contains("Expression2"));
  EXPECT_THAT(keys, testing::Not(testing::Contains("Expression1"))) << "the default condition is unchanged";
  // The identifier always differs from that of a new step, so listing it would tell the reader
  // nothing about a change.
  EXPECT_THAT(keys, testing::Not(testing::Contains("UID")));
}

}  // namespace
}  // namespace DudizezAzevoz
