/*
 * Checks how an undo history stores states of an application, steps between them and keeps an
 * autosave copy on disk. The fixture writes a small project file, opens it and saves the opening
 * state as number 1, so each test starts at position 1. Tests then store edits, send undo and redo
 * tasks through the same handler, and compare the application, the stored states and the reopened
 * file in binary form or node by node. The collected log is shared by the whole run and emptied by
 * reading it, so the place of each read decides which messages an expectation sees.
 */
#include "application/states/UUndoRedo.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/dataserver/CacheApplication.h"
#include "log/ULogging.h"
#include "merge/UApplicationMerge.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemLocale.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

std::vector<uint8_t> BinaryForm(TBXMLDocument& document) {
  TMemoryStream stream;
  document.WriteToStream(stream);
  return stream.Data();
}

// The application as a state holds it: without the build-version history.
TBXMLDocumentPtr StateDocument(TApplication& application) {
  TLoadSaveContext context;
  // States are stored without this history, so a form written without the flag could differ from
  // the stored one even when the application is unchanged.
  context.SkipBuildVersionHistory = true;
  return application.WriteApplicationDocument(&context);
}

std::vector<uint8_t> StateForm(TApplication& application) { return BinaryForm(*StateDocument(application)); }


// A designer's workspace application opened from "sales.lup", its history holding the opening state;
// an edit sets the settings' version text to "edit <n>" and stores a state, as a request with
// ruSettings does.
class UndoRedo : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    Path = At("sales.lup");
    SetUUIDSeed(FixedUUIDSeed());
    TakeCollectedLogMessages();
    Core = lu_test::MakeCoreAt(At("cfg/"), atWebLive, lu_test::SettingsWithEnvironments({"prod"}));
    Core->DesignerMode = true;
    Core->UserSession.UserId = "7";
    Core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*Core, "alice/ws1", "");
    {
      // The source application and the file stream live in their own block, so the stream is
      // closed and the file complete before the project is opened from it.
      TApplication source(nullptr);
      source.InitNewApplication();
      source.Settings.Version = "opened";
      TFileStream file(Path, fmCreate);
      source.WriteProjectDocument(file, "BPLN", "", nullptr);
    }
    OpenWithNewHistory();
  }
  // Application and history are replaced together, because states of an earlier application would
  // be wrong undo targets for the new one. A test that rewrites the file at Path calls this again
  // to start over at state 1.
  void OpenWithNewHistory() {
    App = Reopened(Path);
    // What opening with data chooses; the session's dashboard state carries it through a step.
    App->GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
    // Takes each job and drops it, the stream being freed with the argument.
    App->AttrCacheJobSink = [](std::string, std::unique_ptr<TStream>) {};
    History = TUndoRedo(true);
    History.SaveState(App.get());
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The opening state holds number 1, so edit n becomes state n + 1 as long as no state has been
  // dropped: Edit(1) gives state 2.
  void Edit(int n) {
    App->Settings.Version = "edit " + std::to_string(n);
    History.SaveState(App.get());
  }
  // The reply starts out as "x", so the empty text expected afterwards shows that the handler
  // really set it. An exception from the handler passes through to the caller before that check,
  // which the test with an unreadable state relies on.
  TRequestUpdateSet Step(const std::string& task) {
    TRequestUpdateSet updates;
    TWebResponse reply(std::string("x"));
    History.HandleTask(reply, {{"task", task}}, App.get(), updates);
    EXPECT_EQ(reply.Text(), "") << task;
    return updates;
  }
  std::vector<uint8_t> StateBytes(int32_t number) const { return BinaryForm(*History.State(number)); }
  // The application read from a project file, as it is opened anew.
  std::unique_ptr<TApplication> Reopened(const std::string& path) const {
    auto application = std::make_unique<TApplication>(Core.get());
    TDateTime none(0);
    application->OpenApplicationFromPath(path, ldDoNotLoadData, 0, none);
    return application;
  }
  // Reads the version from disk through a second application, so it shows what autosave wrote and
  // not what App holds in memory.
  std::string SavedVersion() const { return Reopened(Path)->Settings.Version; }

  // App is opened with a raw pointer to Core. Core is declared first and therefore destroyed last;
  // keep that order.
  std::unique_ptr<TCore> Core;
  std::string Path;
  std::unique_ptr<TApplication> App;
  TUndoRedo History{true};
};

TEST_F(UndoRedo, StepsBackAndForwardAndANewEditDropsTheRedoStates) {
  EXPECT_EQ(History.StateCount(), 1u);
  EXPECT_EQ(History.Position(), 1);
  // The opening state and three edits make four states. Two undos lead to position 2, which holds
  // "edit 1", and leave the count at 4.
  for (int n = 1; n <= 3; ++n) Edit(n);
  EXPECT_EQ(History.StateCount(), 4u);
  EXPECT_EQ(History.Position(), 4);

  const TRequestUpdateSet undone = Step("Undo");
  EXPECT_TRUE(undone.Contains(ruClearRenderViews) && undone.Contains(ruAttributeList) && undone.Contains(ruRerender));
  EXPECT_FALSE(undone.Contains(ruSettings)) << "a step stores no state";
  Step("Undo");
  EXPECT_EQ(History.Position(), 2);
  EXPECT_EQ(History.StateCount(), 4u);
  EXPECT_EQ(App->Settings.Version, "edit 1");
  EXPECT_EQ(StateForm(*App), StateBytes(2)) << "the application is state 2, byte for byte";
  EXPECT_EQ(SavedVersion(), "edit 1") << "the state that became current is the autosave copy";
  EXPECT_FALSE(History.StatesEqual(2, 3));

  Step("Redo");
  EXPECT_EQ(History.Position(), 3);
  EXPECT_EQ(App->Settings.Version, "edit 2");
  // Stored at position 3, this edit drops state 4 and takes its number, so the count stays 4
  // instead of growing to 5.
  Edit(4);
  EXPECT_EQ(History.StateCount(), 4u) << "the redo state 4 is replaced";
  EXPECT_EQ(History.Position(), 4);
  EXPECT_EQ(StateForm(*App), StateBytes(4));
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  // With no later state left, redo is answered by a warning and not by an exception, and nothing
  // is marked for rerendering.
  const TRequestUpdateSet nothing = Step("Redo");
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: No action to redo."));
  EXPECT_TRUE(nothing.Contains(ruLogMessages));
  EXPECT_FALSE(nothing.Contains(ruRerender));
  EXPECT_EQ(History.Position(), 4);
  EXPECT_EQ(App->Settings.Version, "edit 4");
}

// An application with a module, a text-source table and expression attributes: each state read back,
// and the application a step leaves, is the document that was stored, node for node.
TEST_F(UndoRedo, AStepRestoresTheStoredDocumentNodeForNode) {
  lu_test::WriteCacheApplication(Path, "sales",
                                 {{"Twice", "{N} * 2", itNone, false}, {"Hidden", "{N} + 1", itNone, true}});
  OpenWithNewHistory();
  const TBXMLDocumentPtr opened = StateDocument(*App);
  ASSERT_NE(opened->DocumentElement()->FindChild("LumoraMultiDataset80"), nullptr) << "the fixture holds tables";
  Edit(1);
  const TBXMLDocumentPtr edited = StateDocument(*App);
  // Guards the test itself: if both documents were equal, the comparisons below would pass even
  // when a step restored the wrong state.
  ASSERT_FALSE(CompareDocumentTrees(opened->DocumentElement(), edited->DocumentElement()).empty());

  const struct {
    const char* name;
    int32_t state;
    // A reference to the local documents above, which outlive the table.
    const TBXMLDocumentPtr& stored;
  } rows[] = {{"the opening state", 1, opened}, {"the edited state", 2, edited}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(CompareDocumentTrees(History.State(row.state)->DocumentElement(), row.stored->DocumentElement()),
                IsEmpty());
  }
  Step("Undo");
  EXPECT_THAT(CompareDocumentTrees(StateDocument(*App)->DocumentElement(), opened->DocumentElement()), IsEmpty());
  EXPECT_EQ(StateForm(*App), BinaryForm(*opened));
  Step("Redo");
  EXPECT_THAT(CompareDocumentTrees(StateDocument(*App)->DocumentElement(), edited->DocumentElement()), IsEmpty());
  EXPECT_EQ(StateForm(*App), BinaryForm(*edited));
}

// A document taken from the history is the caller's own: changing it leaves the state as stored.
TEST_F(UndoRedo, ChangingADocumentTakenFromAStateLeavesTheStateAlone) {
  Edit(1);
  Edit(2);
  const TBXMLNodePtr version = History.State(2)->DocumentElement()->FindChild("LumoraProjectSettings")->FindChild("Version");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->Value(), "edit 1");
  version->SetValue("changed");
  // Fetches the state anew; reading through the earlier node would just return the changed value.
  EXPECT_EQ(History.State(2)->DocumentElement()->FindChild("LumoraProjectSettings")->FindChild("Version")->Value(), "edit 1");
  Step("Undo");
  EXPECT_EQ(App->Settings.Version, "edit 1");
}

TEST_F(UndoRedo, KeepsTheLastTwentyStates) {
  // With the opening state, 26 states are saved and the oldest six fall out. State 1 is then "edit
  // 6" and state 20 is "edit 25", so 19 undos reach the oldest one left.
  for (int n = 1; n <= 25; ++n) Edit(n);
  ASSERT_EQ(History.StateCount(), TUndoRedo::MaxStates);
  EXPECT_EQ(History.Position(), 20);
  for (int n = 1; n <= 19; ++n) Step("Undo");
  EXPECT_EQ(History.Position(), 1);
  EXPECT_EQ(App->Settings.Version, "edit 6") << "the opening state and the first five edits are gone";
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  const TRequestUpdateSet nothing = Step("Undo");
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: No action to undo."));
  EXPECT_TRUE(nothing.Contains(ruLogMessages));
  EXPECT_EQ(History.Position(), 1);
  EXPECT_EQ(App->Settings.Version, "edit 6");
}

TEST_F(UndoRedo, TheAutosaveCopyFollowsTheCurrentStateFromTheSecondOn) {
  const std::string opened = lu_test::TempFolderTest::ReadFile(Path);
  // The fixture's history has already made its first save, so a new history is needed to watch a
  // first save leave the file untouched.
  TUndoRedo fresh(true);
  fresh.SaveState(App.get());
  EXPECT_EQ(lu_test::TempFolderTest::ReadFile(Path), opened) << "the first state is what was opened";
  Edit(1);
  Edit(2);
  EXPECT_EQ(StateForm(*Reopened(Path)), StateBytes(3)) << "reopened from the autosave copy: the last state";
  Step("Undo");
  EXPECT_EQ(StateForm(*Reopened(Path)), StateBytes(2));

  // A history without autosave writes nothing.
  const std::string saved = lu_test::TempFolderTest::ReadFile(Path);
  TUndoRedo quiet;
  quiet.SaveState(App.get());
  App->Settings.Version = "unsaved";
  // The second save is the one that counts here, since a first save writes no file even with
  // autosave on.
  quiet.SaveState(App.get());
  EXPECT_EQ(lu_test::TempFolderTest::ReadFile(Path), saved);
}

TEST_F(UndoRedo, AFailingAutosaveIsLoggedAndUndoStillWorks) {
  Edit(1);
  // Taken after the first edit was autosaved, so the copy that has to survive is the one holding
  // "edit 1".
  const std::string before = lu_test::TempFolderTest::ReadFile(Path);
  {
    // Another writer touched the project file: every save is refused until it is reopened.
    std::filesystem::last_write_time(Path, std::filesystem::last_write_time(Path) + std::chrono::seconds(5));
    Edit(2);
    EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("Error: AutoSave: ")));
    EXPECT_EQ(History.Position(), 3) << "the state is stored all the same";
    Step("Undo");
    EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("Error: AutoSave: ")));
    EXPECT_EQ(History.Position(), 2);
    EXPECT_EQ(App->Settings.Version, "edit 1");
  }
  EXPECT_EQ(lu_test::TempFolderTest::ReadFile(Path), before) << "the previous copy stays whole";
}

// A state that cannot be read back leaves position and application as they were, and the autosave
// copy is never the bad state.
TEST_F(UndoRedo, AStateThatCannotBeReadLeavesThePositionAsItWas) {
  for (int n = 1; n <= 3; ++n) Edit(n);
  // Position is 4, so the next undo reads state 3, the one holding "edit 2".
  const TBXMLDocumentPtr state = History.State(3);
  const TBXMLNodePtr major = state->DocumentElement()->FindChild("LumoraVersionInfo")->FindChild("ProjectVersionMajor");
  ASSERT_NE(major, nullptr);
  const std::string good = major->Value();
  // A major version far above the program's own makes reading fail with the error expected below.
  major->SetValue("999999");
  // The document is a copy, so the changed version reaches the history through this call alone.
  History.ReplaceState(3, *state);
  const std::string error = ErrorText<std::exception>([&] { Step("Undo"); });
  EXPECT_THAT(error, HasSubstr("newer version of the platform")) << "the request answers the reading error";
  EXPECT_EQ(History.Position(), 4);
  EXPECT_EQ(App->Settings.Version, "edit 3");
  // Comparing the whole form also catches an application left half loaded by the failed read,
  // which the version text alone could miss.
  EXPECT_EQ(StateForm(*App), StateBytes(4)) << "the state at the unchanged position again";
  EXPECT_EQ(SavedVersion(), "edit 3") << "the autosave copy is not the bad state";

  major->SetValue(good);
  History.ReplaceState(3, *state);
  Step("Undo");
  EXPECT_EQ(History.Position(), 3) << "the next undo goes one back from the unchanged position";
  EXPECT_EQ(App->Settings.Version, "edit 2");
}

TEST_F(UndoRedo, StatesLeaveTheBuildVersionHistoryToTheApplication) {
  App->BuildVersionHistory = {"build-a", "build-b"};
  Edit(1);
  EXPECT_EQ(History.State(2)->DocumentElement()->FindChild("BuildVersionHistory"), nullptr);
  // State 1 was stored before the two entries were set. Had the step taken the list from the
  // state, they would be lost here.
  Step("Undo");
  EXPECT_EQ(App->BuildVersionHistory, (std::set<std::string>{"build-a", "build-b"}));
}

TEST_F(UndoRedo, RefusesUnknownTasksAndStateNumbers) {
  Edit(1);
  // Each call runs later, inside the loop, and must leave the position at 2. Two states exist, so
  // the valid numbers are 1 and 2, and 0 and 3 lie just outside.
  const struct {
    const char* name;
    std::function<void()> call;
    const char* error;
  } rows[] = {
      {"a task in lower case", [&] { Step("undo"); }, "Invalid task for undoredo: undo"},
      {"no task", [&] {
         TRequestUpdateSet updates;
         TWebResponse reply;
         History.HandleTask(reply, {}, App.get(), updates);
       }, "Invalid task for undoredo: "},
      {"state 0", [&] { History.StatesEqual(0, 1); }, "Index out of bounds"},
      {"a state above the count", [&] { History.StatesEqual(1, 3); }, "Index out of bounds"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ErrorText<std::exception>(row.call), row.error);
    EXPECT_EQ(History.Position(), 2);
  }
  // The table accepts any standard exception; this pins down the type for a bad state number.
  EXPECT_EQ(ErrorText<std::invalid_argument>([&] { History.StatesEqual(0, 1); }), "Index out of bounds");
  EXPECT_TRUE(History.StatesEqual(2, 2));
}

TEST_F(UndoRedo, AnEditThatChangedNothingIsReportedWhenAskedFor) {
  TRequestUpdateSet asked;
  asked.Include(ruCheckForApplicationChange);
  History.CheckForApplicationChange(asked);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty()) << "one state: nothing to compare";
  // Saved without an edit in between, so state 2 equals state 1 and the check has something to
  // report.
  History.SaveState(App.get());
  History.CheckForApplicationChange(TRequestUpdateSet());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty()) << "not asked for";
  History.CheckForApplicationChange(asked);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: operation had no effect."));
  // State 3 now differs from state 2, so the same request stays silent.
  Edit(1);
  History.CheckForApplicationChange(asked);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

}  // namespace
}  // namespace DudizezAzevoz
