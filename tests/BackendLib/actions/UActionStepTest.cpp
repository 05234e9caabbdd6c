/*
 * Checks how action steps are created by name, loaded from stored elements, saved and cloned,
 * above all steps of a kind that the registry does not know. Loading goes by the "$type" of the
 * element: a registered name builds that kind, another name builds a placeholder that keeps the
 * stored element. Saving in a document form writes that element back with the step's current UID,
 * while the front end's JSON shows the placeholder itself. The helpers build such an element, load
 * it while capturing the log, and save it into a new node; whole elements are then compared as
 * JSON text.
 */
#include "actions/UActionStep.h"

#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddValue;
using lu_test::AssertionLine;
using lu_test::ErrorText;
using lu_test::AtMinor;
using lu_test::BeforeMinor;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

// Turns a whole element into one text, so that a single comparison covers nested children and
// arrays along with the plain values.
std::string JSONText(const TBXMLNodePtr& node) {
  TStringStream stream;
  WriteBXMLJSON(stream, node);
  return stream.TakeData();
}

// The element of a step of a kind that a newer version added: its own settings, a nested element and
// an array besides the type and the UID.
TBXMLNodePtr NewerVersionStep(const TUID& id) {
  // The order of the children matters to the tests: "$type" comes first and "UID" second, and one
  // test looks for the UID at index 1 after saving.
  TBXMLNodePtr node = MakeBXMLNode("");
  AddValue(node, "$type", "ActionPlayVideo");
  AddValue(node, "UID", id.ToString());
  AddValue(node, "Expression1", "'intro.mp4'");
  const TBXMLNodePtr player = node->AddChild("Player");
  AddValue(player, "Volume", "7");
  AddValue(player, "Loop", "true");
  const TBXMLNodePtr targets = node->AddChild("Targets", lutArray);
  AddValue(targets, "", "left");
  AddValue(targets, "", "right");
  return node;
}

// A loaded step together with what was written to stderr while it was loaded. The step is owned
// here, so references into it end with this object.
struct TLoaded {
  lu::owning_ptr<TActionStep> Step;
  std::string Log;
};

// Loads one step and returns the log output with it. GoogleTest allows one capture of stderr at a
// time, so the capture has to end on both ways out of this function.
TLoaded Load(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  testing::internal::CaptureStderr();
  TLoaded loaded;
  try {
    loaded.Step = LoadActionStep(ToFrom, node);
  } catch (...) {
    // Ends the capture before the exception goes on. If it stayed open, the next call of this
    // function would abort the test program.
    testing::internal::GetCapturedStderr();
    throw;
  }
  loaded.Log = testing::internal::GetCapturedStderr();
  return loaded;
}

// The step writes itself into a new element without a name, and the mode chooses between a
// document form and the front end's JSON.
TBXMLNodePtr Save(TActionStep& step, TLoadSaveEnum mode) {
  TBXMLNodePtr node = MakeBXMLNode("");
  step.tofromXML(CurrentLoadSave(mode), node);
  return node;
}

// Gives access to the placeholder's own members. A step of another kind, or none, throws, which
// fails the test at that point instead of reading through a null pointer. The reference is valid
// only as long as the step is.
const TActionStepUnsupportedGUI& Placeholder(const lu::owning_ptr<TActionStep>& step) {
  const auto* placeholder = dynamic_cast<const TActionStepUnsupportedGUI*>(step.get());
  if (placeholder == nullptr) throw std::logic_error("not a placeholder");
  return *placeholder;
}

// Steps draw identifiers; seeded, so that every run draws the same ones.
class ActionStepUnsupported : public testing::Test {
 protected:
  // This runs before each test of the fixture, so the identifiers of a test do not depend on which
  // tests ran earlier.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

// The list is compared with its order, since the front end's list of kinds, checked in a later
// test, has the same first and last name and the same 21 entries. A new kind has to be added here
// and counted there.
TEST(ActionStepTypes, KindsInRegistryOrderAndEveryKindIsBuilt) {
  const std::vector<std::string> expected{"ActionGotoView",
                                          "ActionGotoDashel",
                                          "ActionSetAttribute",
                                          "ActionForEach",
                                          "ActionSetAttributeValue",
                                          "ActionSendMail",
                                          "ActionDBDeleteTableRows",
                                          "ActionDBAddTableRow",
                                          "ActionDBSetTableRows",
                                          "ActionDBSetRowAttribute",
                                          "ActionIfDo",
                                          "ActionSetLevelSort",
                                          "ActionShowMessage",
                                          "ActionSetFilter",
                                          "ActionAddFilter",
                                          "ActionRemoveFilter",
                                          "ActionOpenWebsite",
                                          "ActionRefreshTableData",
                                          "ActionStepHandleSelection",
                                          "TActionStepNonScannedExpression",
                                          "ActionUnsupported"};
  EXPECT_EQ(TActionStep::TypeList().Names(), expected);
  const lu::owning_ptr<TActionStep> placeholder = TActionStep::TypeList().CreateByTypeName("ActionUnsupported");
  EXPECT_EQ(TActionStep::TypeList().TypeNameOf(placeholder.get()), "ActionUnsupported");
  // A step made by the registry carries the temporary UID. A UID of its own comes from loading or
  // from the code that sets it.
  EXPECT_EQ(placeholder->FUID, TUID::TempId());
  EXPECT_TRUE(Placeholder(placeholder).FOldType.empty());
  for (const std::string& name : expected) {
    // The name leads to a step and the step leads back to the same name, so a step saved under its
    // registered name can be built again.
    const lu::owning_ptr<TActionStep> step = TActionStep::TypeList().CreateByTypeName(name);
    EXPECT_EQ(step->RegisteredName(), name);
    EXPECT_EQ(step->FUID, TUID::TempId()) << name;
    EXPECT_FALSE(step->FExecuted) << name;
  }
  // The lookup distinguishes upper and lower case. The registry itself throws for an unknown name;
  // it is the loader that turns such a name into a placeholder.
  EXPECT_EQ(ErrorText<lu::exception>([] { TActionStep::TypeList().CreateByTypeName("actionunsupported"); }),
            "Unknown TypeName: actionunsupported, application too new/old?");
}

// Opening and saving an application of a newer version loses nothing of a step of a kind unknown here:
// the element is written back as it was stored, in the document forms, and again after a reload.
TEST_F(ActionStepUnsupported, AnUnknownStepIsWrittenBackAsItWasStored) {
  const struct {
    const char* row;
    TLoadSaveEnum load;
    TLoadSaveEnum save;
  } rows[] = {{"XML", lseLoadXML, lseSaveXML}, {"binary", lseLoadBinary, lseSaveBinary}};
  for (const auto& row : rows) {
    const TUID id = TUID::CreateUnique();
    const TBXMLNodePtr stored = NewerVersionStep(id);
    // The text is taken before loading. The comparisons below need the state at that time, because
    // a loader that changed the element would otherwise change the expectation with it.
    const std::string storedText = JSONText(stored);

    const TLoaded loaded = Load(CurrentLoadSave(row.load), stored);
    EXPECT_THAT(loaded.Log, HasSubstr("Unsupported action step type: ActionPlayVideo.")) << row.row;
    EXPECT_EQ(Placeholder(loaded.Step).FOldType, "ActionPlayVideo") << row.row;
    EXPECT_EQ(loaded.Step->FUID, id) << row.row;
    EXPECT_EQ(JSONText(stored), storedText) << row.row << ": the loader changed the stored element";

    const TBXMLNodePtr saved = Save(*loaded.Step, row.save);
    EXPECT_EQ(JSONText(saved), storedText) << row.row;

    // The second round starts from the saved element and not from the original. It shows that a
    // saved placeholder is again read as the unknown kind and keeps its content.
    const TLoaded reloaded = Load(CurrentLoadSave(row.load), saved);
    EXPECT_EQ(reloaded.Step->FUID, id) << row.row;
    EXPECT_EQ(JSONText(Save(*reloaded.Step, row.save)), storedText) << row.row;
  }
}

// The kept element carries the step's current id: in place where it had one, appended where not.
TEST_F(ActionStepUnsupported, TheKeptElementCarriesTheStepsCurrentId) {
  const TBXMLNodePtr stored = NewerVersionStep(TUID::CreateUnique());
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), stored);
  const TUID renewed = TUID::CreateUnique();
  // The UID changes after loading, so the kept element now holds an outdated one. Saving must take
  // the UID from the step and the rest from the element.
  loaded.Step->FUID = renewed;
  const TBXMLNodePtr saved = Save(*loaded.Step, lseSaveXML);
  // An equal number of children shows that the UID was replaced. An appended second UID would make
  // one more.
  ASSERT_EQ(saved->FChildNodes.size(), stored->FChildNodes.size());
  EXPECT_EQ(saved->FChildNodes[1]->FName, "UID");
  EXPECT_EQ(saved->FChildNodes[1]->FValue, renewed.ToString());

  const TBXMLNodePtr withoutId = MakeBXMLNode("");
  AddValue(withoutId, "$type", "ActionPlayVideo");
  AddValue(withoutId, "Expression1", "1");
  const TLoaded noId = Load(CurrentLoadSave(lseLoadXML), withoutId);
  // Without a stored UID the step keeps the temporary one; loading does not draw a new one for it.
  EXPECT_EQ(noId.Step->FUID, TUID::TempId());
  const TBXMLNodePtr savedNoId = Save(*noId.Step, lseSaveXML);
  // The two stored children plus the appended UID make three, with the UID last at index 2.
  ASSERT_EQ(savedNoId->FChildNodes.size(), 3u);
  EXPECT_EQ(savedNoId->FChildNodes[2]->FName, "UID");
}

// The designer's JSON shows the placeholder, not the unknown kind's settings.
TEST_F(ActionStepUnsupported, TheJsonSavesShowThePlaceholder) {
  const TUID id = TUID::CreateUnique();
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), NewerVersionStep(id));
  const TBXMLNodePtr json = Save(*loaded.Step, lseSaveFrontEndJson);
  EXPECT_EQ(json->FindChild("$type")->FValue, "ActionUnsupported");
  // The name of the unknown kind survives in "Oldtype", while "$type" names the placeholder, a
  // kind that the list of choices contains.
  EXPECT_EQ(json->FindChild("Oldtype")->FValue, "ActionPlayVideo");
  EXPECT_EQ(json->FindChild("UID")->FValue, id.ToString());
  EXPECT_EQ(json->FindChild("Expression1"), nullptr);
  // The choices for "$type" are stored beside it under the doubled name. They are the registered
  // kinds, 21 from ActionGotoView to ActionUnsupported.
  const TBXMLNodePtr values = json->FindChild("$type-$type")->FindChild("values");
  ASSERT_EQ(values->FChildNodes.size(), 21u);
  EXPECT_EQ(values->FChildNodes.front()->FValue, "ActionGotoView");
  EXPECT_EQ(values->FChildNodes.back()->FValue, "ActionUnsupported");
}

// A placeholder saved in its own form (by older builds) reads as the registered kind, logs nothing and
// is written in that form again.
TEST_F(ActionStepUnsupported, ThePlaceholdersOwnFormReadsAsARegisteredKind) {
  const TUID id = TUID::CreateUnique();
  const TBXMLNodePtr stored = MakeBXMLNode("");
  AddValue(stored, "$type", "ActionUnsupported");
  AddValue(stored, "UID", id.ToString());
  AddValue(stored, "Oldtype", "ActionPlayVideo");
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_THAT(loaded.Log, testing::Not(HasSubstr("Unsupported action step type")));
  EXPECT_EQ(Placeholder(loaded.Step).FOldType, "ActionPlayVideo");
  // No element is kept in this case, since the name is registered and the step was read field by
  // field. Saving therefore writes the placeholder's own fields, and the next check finds them
  // equal to the stored ones.
  EXPECT_EQ(Placeholder(loaded.Step).StoredNode(), nullptr);
  EXPECT_EQ(loaded.Step->FUID, id);
  EXPECT_EQ(JSONText(Save(*loaded.Step, lseSaveXML)), JSONText(stored));

  const TBXMLNodePtr withoutOldType = MakeBXMLNode("");
  AddValue(withoutOldType, "$type", "ActionUnsupported");
  // A missing "Oldtype" gives a fixed text, unlike a missing "$type", which gives an empty name.
  // The loaded step is a temporary that lives until the end of this statement, so the reference to
  // it may be used only here.
  EXPECT_EQ(Placeholder(Load(CurrentLoadSave(lseLoadXML), withoutOldType).Step).FOldType, "unknown type");
}

// A missing "$type" counts as an unknown kind with an empty name, which is why nothing stands
// between the colon and the full stop in the log. The other settings are written back as usual.
TEST_F(ActionStepUnsupported, AStepWithoutTypeIsKeptUnderTheEmptyName) {
  const TBXMLNodePtr stored = MakeBXMLNode("");
  AddValue(stored, "Expression1", "1");
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_THAT(loaded.Log, HasSubstr("Unsupported action step type: ."));
  EXPECT_EQ(Placeholder(loaded.Step).FOldType, "");
  EXPECT_EQ(Save(*loaded.Step, lseSaveXML)->FindChild("Expression1")->FValue, "1");
}

// The version of the data decides whether the stored UID counts. Just below
// MinorStoredActionStepUIDs it is passed over although the element has one; from exactly that
// version on it is read.
TEST_F(ActionStepUnsupported, DataOlderThanStoredStepIdsGivesAFreshId) {
  const TUID id = TUID::CreateUnique();
  EXPECT_NE(Load(BeforeMinor(lseLoadXML, MinorStoredActionStepUIDs), NewerVersionStep(id)).Step->FUID, id);
  EXPECT_EQ(Load(AtMinor(lseLoadXML, MinorStoredActionStepUIDs), NewerVersionStep(id)).Step->FUID, id);
}

// A registered kind reads its own element: the placeholder only stands for names outside the registry.
TEST_F(ActionStepUnsupported, ARegisteredKindReadsItsElement) {
  const TBXMLNodePtr stored = MakeBXMLNode("");
  AddValue(stored, "$type", "ActionGotoView");
  AddValue(stored, "UID", TUID::CreateUnique().ToString());
  AddValue(stored, "Expression1", "'Sales'");
  AddValue(stored, "Expression2", "");
  // The loader has to find the name in the registry here. A step that fell back to the placeholder
  // would report another registered name and leave the line about an unsupported type in the log.
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), stored);
  EXPECT_EQ(loaded.Step->RegisteredName(), "ActionGotoView");
  EXPECT_THAT(loaded.Log, testing::Not(HasSubstr("Unsupported action step type")));
}

// A step of a kind that has no registry entry, for the copy that must refuse another kind.
class TForeignStep : public TActionStep {};

// A copy (paste, duplicate) keeps the unknown element too, as a copy of its own.
TEST_F(ActionStepUnsupported, AClonedPlaceholderKeepsTheElement) {
  const TUID id = TUID::CreateUnique();
  const TBXMLNodePtr stored = NewerVersionStep(id);
  const TLoaded loaded = Load(CurrentLoadSave(lseLoadXML), stored);
  const lu::owning_ptr<TActionStep> clone = loaded.Step->Clone();
  // The clone does not take over the UID of its source, so two steps never share one just because
  // of copying.
  EXPECT_EQ(clone->FUID, TUID::TempId());
  EXPECT_EQ(Placeholder(clone).FOldType, "ActionPlayVideo");
  // The two steps hold different elements. With a shared one, saving or changing one step could
  // show up in the other.
  EXPECT_NE(Placeholder(clone).StoredNode(), Placeholder(loaded.Step).StoredNode());
  // Saving puts the step's current UID into the kept element. The clone needs the original UID for
  // this comparison, or the two texts would differ in that one value.
  clone->FUID = id;
  EXPECT_EQ(JSONText(Save(*clone, lseSaveXML)), JSONText(stored));

  TForeignStep foreign;
  // Copying works between steps of the same kind. A source of another kind has no element or old
  // type to take over, and the assertion stops the copy.
  EXPECT_THAT(AssertionLine([&] { clone->CopyFrom(foreign); }), HasSubstr("Assertion failed: a."));
}

}  // namespace
}  // namespace DudizezAzevoz
