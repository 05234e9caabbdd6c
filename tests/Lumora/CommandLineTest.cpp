// The program run as a child process, command by command: what it writes and the exit code it
// ends with. Each test runs a copy of the built program in an installation folder of its own,
// so that its logs, dumps and temporary folders stay there.

#include "CommandLine.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/program/PipeClient.h"
#include "log/ULogging.h"
#include "lu/typelist.h"
#include "service/UGit.h"
#include "service/UVersionInfo.h"
#include "storage/document/UBXMLContainer.h"
#include "test/UTest.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivRegistry.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <git2/oid.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::Not;
using testing::StartsWith;
namespace fs = std::filesystem;

// The usage text must match the program's output to the byte. It ends with a line feed, so the
// closing "Finished." line of a successful run stands on a line of its own right after it.
const std::string Usage =
    "Commandline usage:\n\n  -AttrLog [Other commands]\n      Run other commands while logging application/data "
    "loading.\n\n  -WebLive \n      Start WebLive.\n\n  -DataServer \n      Run a DataServer command.\n\n  -?\n"
    "      Show this help text.\n";

// The answer to an argument that is not taken as a command. The tests expect it on standard output
// with exit code 1, while exceptions are expected on standard error.
std::string Invalid(const std::string& option) {
  return "Invalid command line option: " + option + "\n\nUse -? for help\n";
}

using lu_test::ReadText;
using lu_test::WriteText;

// Splits at line feeds and drops them. A final line feed adds no empty element, but a blank line
// in the middle stays: "a\n\nb\n" gives "a", "", "b", and an empty text gives no lines. Tests can
// therefore compare whole lines and count them.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The files below a folder, at any depth.
std::vector<fs::path> FilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  // The directory iterator throws on a folder that does not exist. Returning an empty list instead
  // lets a test fail at its own check of the number of files, with the count in the message.
  if (!fs::is_directory(folder)) return files;
  // The iterator visits entries in no specified order, so callers must not rely on the position of
  // a file in the result. The crash test, for example, tells its two files apart by extension.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// The result of one finished child process, with its two output channels kept apart because the
// tests check which channel a text goes to.
struct TRun {
  // Stays -1 when the process did not end normally, that is, when it was killed by a signal or by
  // the time limit in Run(). No test expects -1, so such an end cannot be taken for a regular exit
  // code.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Gives each test a fresh temporary folder with a copy of the program in "inst" and a separate
// "sessionlogs" folder. GoogleTest builds a new fixture object per test, so nothing written by one
// test is there for the next, and a test may call Install() again to move the program elsewhere.
class LumoraProgram : public testing::Test {
 protected:
  // A failed assertion here or in Install() is fatal, and GoogleTest then skips the test body. The
  // bodies can therefore rely on an existing FRoot, FLogs and FProgram.
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FRoot = fs::path(FTemp.path().toStdString());
    FLogs = FRoot / "sessionlogs";
    fs::create_directories(FLogs);
    Install(FRoot / "inst");
  }
  // The pipe client's server inherits this process's environment.
  void TearDown() override { unsetenv("LUMORA_LOGDIR"); }

  // The built program, copied to folder/Lumora; folder becomes the installation root.
  void Install(const fs::path& folder) {
    // The path is taken relative to the running test program, so the program under test comes from
    // the same build tree. It has to be built first; the assertion below names the target when it
    // is not there.
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    fs::create_directories(folder);
    // FProgram is what Run() starts, so after a second Install() the later runs use the new copy.
    // The copy from SetUp() stays in "inst" but is no longer started.
    FProgram = folder / "Lumora";
    fs::copy_file(built, FProgram, fs::copy_options::overwrite_existing);
  }

  // The program's environment: session logs in a folder of the test, and no display or platform
  // chosen, as for a service started by the front end.
  QProcessEnvironment Environment() const {
    // Starts from a copy of this process's environment, so changes made here reach the child alone
    // and leave the test process as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // The folder is handed over with a slash at its end, as it is in the pipe client test, which
    // sets the same variable for the whole process.
    environment.insert("LUMORA_LOGDIR", QString::fromStdString(FLogs.string() + "/"));
    environment.remove("_NO_DEBUG_HEAP");
    // Inserted last, so a test can override a value set above or bring back a variable that was
    // removed. The debugger test does this with _NO_DEBUG_HEAP, which was taken out a line earlier
    // to keep the caller's value away from the other tests.
    for (const auto& [name, value] : FExtraEnvironment)
      environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    return environment;
  }

  // Runs the installed copy to its end and collects both outputs. Arguments go to the process as a
  // list without a shell, so blanks, quotes and control bytes arrive unchanged. Without a working
  // folder the run starts in FRoot, which is why tests can name their files relatively, as in
  // "@version.json".
  TRun Run(const std::vector<std::string>& args, const fs::path& workingDir = {}) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(QString::fromStdString((workingDir.empty() ? FRoot : workingDir).string()));
    QStringList list;
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString(FProgram.string()), list);
    // Closes the child's standard input at once, so a command that reads it sees the end of the
    // input. With the channel left open, such a command would wait until the time limit.
    process.closeWriteChannel();
    TRun run;
    // The limit is two minutes. While it waits, QProcess keeps reading both output channels into
    // its buffers, so a child that writes a lot does not block on a full pipe. After a kill the
    // second wait collects the process, and the output so far is still returned with the failure.
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << "the program did not end";
    }
    // exitCode() has a meaning for a normal exit alone, hence the check of the status first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }

  // Returns the one file in the log folder, or an empty path when there is none or more than one.
  // A test that starts the program several times has to read the log before the next run, or empty
  // FLogs in between, if each run leaves a file of its own.
  fs::path SessionLog() const {
    const std::vector<fs::path> files = FilesBelow(FLogs);
    return files.size() == 1 ? files.front() : fs::path();
  }

  // Variables the next runs get beside those of Environment().
  std::map<std::string, std::string> FExtraEnvironment;
  // Removes the folder with everything in it when the fixture is destroyed. The paths below all
  // point into it.
  QTemporaryDir FTemp;
  fs::path FRoot;
  fs::path FLogs;
  fs::path FProgram;
};

// One row of a command table: the arguments, the exact standard output and the exit code. Standard
// error is compared by parts, because it may hold further lines.
struct TCommandCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  // Texts standard error must hold.
  std::vector<std::string> err;
};

TEST_F(LumoraProgram, CommandsEndWithTheirOutputAndExitCode) {
  // The rows fix how the arguments are taken apart. Modifiers count in front of the command and in
  // their exact spelling; "-attrlog" is taken as the command itself and refused. The first
  // argument that is no modifier is the command, so in "-bogus -version" the second one is never
  // carried out.
  const TCommandCase cases[] = {
      {"Usage", {"-?"}, 0, "", {Usage + "Finished.\n"}},
      {"NotACommand", {"-bogus", "-version"}, 1, Invalid("-bogus"), {}},
      {"ModifiersInAnyOrderAndRepeated", {"-fixed-uids", "-AttrLog", "-fixed-uids", "-?"}, 0, "", {}},
      {"ModifierInOtherLetterCaseIsNoModifier", {"-attrlog", "-?"}, 1, Invalid("-attrlog"), {}},
      {"ModifierAfterTheCommandIsAnArgument", {"-?", "-AttrLog"}, 0, "", {}},
      {"Throw", {"-throw"}, 1, "", {"Warning: Throwing!\nException: Catch!\n"}},
      {"WebLiveWithoutMode", {"-weblive", "nomode"}, 2, "", {}},
      {"GitCheckWithoutItsThreeArguments", {"-git-check", "remote", "branch"}, 1, "", {"Exception: Invalid params.\n"}},
      {"ProcessDataCountsItsArguments",
       {"-generateprocessdata", "out.csv", "1", "2", "3"},
       1,
       "",
       {"Exception: ", "Assertion failed: params.size() == 6."}},
      {"ProcessDataNumbersAre32BitIntegers",
       {"-generateprocessdata", "out.csv", "1", "2", "x", "4"},
       1,
       "",
       {"Exception: Cannot convert 'x' to int32\n"}},
  };
  for (const TCommandCase& c : cases) {
    const TRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    for (const std::string& text : c.err) EXPECT_THAT(run.err, HasSubstr(text)) << c.name;
    EXPECT_EQ(run.out, c.out) << c.name;
    // Of these rows, the ones with exit code 0 end with the line "Finished." and the others must
    // not hold that word anywhere. Checking both the end and the whole text also catches a failed
    // command that prints the verdict earlier in its output.
    const bool finishes = c.exitCode == 0;
    EXPECT_EQ(run.err.ends_with("\nFinished.\n"), finishes) << c.name;
    EXPECT_EQ(run.err.find("Finished") != std::string::npos, finishes) << c.name;
  }
}

// An application file is read and written back in the "BXML" container; a file that cannot be read
// stays as it was.
TEST_F(LumoraProgram, LoadSaveApplicationRewritesTheFileInTheBinaryContainer) {
  SetUUIDSeed(FixedUUIDSeed());
  const fs::path path = FRoot / "sales.lup";
  {
    // The block destroys the application and the stream before the child starts, so the child
    // opens a file that this process has closed.
    TApplication app(nullptr);
    app.InitNewApplication();
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", nullptr);
  }
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  // Makes sure that the file begins in the other format. Without this, the "BXML" found afterwards
  // would not show that the command rewrote anything.
  ASSERT_EQ(read(path).substr(0, 4), "BPLN");
  const TRun run = Run({"-loadsaveapplication", path.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.err.ends_with("\nFinished.\n")) << run.err;
  EXPECT_EQ(read(path).substr(0, 4), "BXML");
  // What was written reads back as the same application.
  TApplication reread(nullptr);
  TFileStream file(path.string(), fmOpenRead);
  EXPECT_NO_THROW(reread.ReadFromStream(file));
  // One dashboard is what a new application starts with, so the count also shows that the reread
  // application is not simply empty.
  EXPECT_EQ(reread.NavInfo().FDashboards.size(), 1u);

  const fs::path damaged = FRoot / "damaged.lup";
  // The temporary stream is closed at the end of the statement, before the run. The text starts
  // with a valid format tag, so reading gets past the tag and fails in the content; a wrong tag is
  // the subject of the control byte test.
  std::ofstream(damaged, std::ios::binary) << "BPLNnot a document";
  const TRun broken = Run({"-loadsaveapplication", damaged.string()});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_THAT(broken.err, HasSubstr("Exception: "));
  EXPECT_EQ(read(damaged), "BPLNnot a document");
  // The command without its path must fail as well, not finish quietly with nothing done.
  const TRun missing = Run({"-loadsaveapplication"});
  EXPECT_EQ(missing.exitCode, 1);
}

// The bytes of a document node and everything below it.
std::string DocumentNodeBytes(const TBXMLNodePtr& node) {
  // Writes the node to memory, so two subtrees can be compared as one string. Any difference in a
  // name, a value or the order of nodes that reaches the written form makes the comparison fail.
  TStringStream stream;
  node->WriteToStream(stream);
  return stream.TakeData();
}

// Dashboards with a tab container of a view, a native chart, a process graph and an HTML item, and
// filter bars, are written again unchanged; an item of an unknown kind refuses the file, which stays
// as it was.
TEST_F(LumoraProgram, LoadSaveApplicationKeepsDashboardsWithTheirItemsAndBars) {
  SetUUIDSeed(FixedUUIDSeed());
  const fs::path path = FRoot / "dashboards.lup";
  // Declared outside the block because it outlives the application: it is the reference for the
  // comparison and is later altered to make the refused file.
  TBXMLDocumentPtr written;
  {
    TApplication app(nullptr);
    app.InitNewApplication();
    TDashboard& dashboard = *app.NavInfo().FDashboards.front();
    auto tabs = std::make_unique<TDashboardItemContainer>(&dashboard, "Tabs", dtCenterPane);
    tabs->isTabContainer = true;
    // The container has to be added before its children, because they are attached to its node in
    // the tree. The call takes the item over, so the test goes on with the returned pointer and no
    // longer with "tabs".
    const TDashboardItem* container = dashboard.AddDashboardItem(std::move(tabs), TUID::TreeRootId());
    // The parent is named by the id of its tree node, not by the id of the item. The node is
    // therefore looked up by the item's UID first.
    const TUID tabsNode = dashboard.DashelTree.FindNode(container->UID())->NodeId;
    dashboard.AddDashboardItem(std::make_unique<TDashboardItemView>(&dashboard, "Sales", dtCenterPane), tabsNode);
    dashboard.AddDashboardItem(std::make_unique<TDashboardItemNativeChart>(&dashboard, "Shares", dtLeftPane), tabsNode);
    dashboard.AddDashboardItem(std::make_unique<TDashboardItemProcessGraph>(&dashboard, "Flow", dtTab), tabsNode);
    auto html = std::make_unique<TDashboardItemHTMLExpression>(&dashboard, "Note", dtTab);
    html->Expression.SetText("'Sales of ' + 'today'");
    dashboard.AddDashboardItem(std::move(html), tabsNode);
    TControlRef filter;
    filter.UID = TUID(0xF5, 1);
    filter.Name = "Region";
    // The list gets a copy of the filter, so the same variable can take a second UID for the bar
    // on the right without changing the one at the top.
    dashboard.FiltersTop.FiltersList = {filter};
    filter.UID = TUID(0xF5, 2);
    dashboard.FiltersRight.FiltersList = {filter};
    // The same document is first kept for the comparison and then written to the file, so the
    // expected bytes and the file have one source.
    written = app.WriteApplicationDocument(nullptr);
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", written);
  }
  const TRun run = Run({"-loadsaveapplication", path.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  const TDashboard& dashboard = *reread.NavInfo().FDashboards.front();
  // Five items are added above: the container and four children. The sixth was not added by this
  // test, so a change to what a new dashboard holds changes this number too.
  ASSERT_EQ(dashboard.Dashels.size(), 6u);
  EXPECT_EQ(dashboard.FiltersTop.FiltersList.size(), 1u);
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  // The comparison is limited to the "NavInfo" subtree, where the dashboards with their items and
  // filter bars are stored.
  EXPECT_EQ(DocumentNodeBytes(again->DocumentElement()->FindChild("NavInfo")),
            DocumentNodeBytes(written->DocumentElement()->FindChild("NavInfo")));

  // Walks down to the list of items of the first dashboard. The nodes are reached through pointers
  // into "written", so a change made through them is part of that document.
  const TBXMLNodePtr items = written->DocumentElement()
                                 ->FindChild("NavInfo")
                                 ->FindChild("Dashboards")
                                 ->FChildNodes.front()
                                 ->FindChild("Dashels");
  // Gives the last stored item a type name that no class has. Nothing else in the document
  // changes, so the refusal below can come from this name alone.
  items->FChildNodes.back()->FindChild("$type")->SetValue("DashelFromTheFuture");
  {
    // This application is a mere means to write the file. The altered document is passed in ready
    // made, and the content comes from that document, not from the new application.
    TApplication app(nullptr);
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", written);
  }
  // Taken after the altered file is written and before the run. Comparing the whole content also
  // notices a file that was opened for writing and cut short before the error came up.
  const std::string before = ReadText(path);
  const TRun refused = Run({"-loadsaveapplication", path.string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("Unknown TypeName: DashelFromTheFuture, application too new/old?"));
  EXPECT_EQ(ReadText(path), before);
}

// A view whose levels carry an overlay of every kind, each with settings of its own, is written again
// unchanged node by node. A kind that is not available yet refuses to be created and is left out.
TEST_F(LumoraProgram, LoadSaveApplicationKeepsOverlaysOfEveryKind) {
  SetUUIDSeed(FixedUUIDSeed());
  const fs::path path = FRoot / "overlays.lup";
  TBXMLDocumentPtr written;
  std::vector<std::string> kinds;
  {
    TApplication app(nullptr);
    app.InitNewApplication();
    TDashboard& dashboard = *app.NavInfo().FDashboards.front();
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Sales", dtCenterPane);
    TView& view = *item->FView;
    // The view already has its level 0, so inserting at 1 gives the two depths that the loop below
    // fills.
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    for (int32_t depth = 0; depth < 2; ++depth) {
      TViewLevel& level = *view.GetLevel(depth);
      // Takes the kinds from the registry instead of a list, so a newly registered kind is covered
      // here without a change. The list of names further down then fails until the new name is
      // added to it.
      for (const std::string& tag : OverlayRegistry().TypeTags.Names()) {
        lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(tag, &level);
        // Collected at the first depth alone; otherwise each name would appear twice and the
        // comparison with the seven expected names would fail.
        if (depth == 0) kinds.push_back(tag);
        overlay->Name = tag + " " + std::to_string(depth);
        overlay->Visibility = vbSelect;
        // False on the first level and true on the second, so both values of the flag have to
        // survive the way through the file. A setting that is dropped and read back as its default
        // would show on one of the levels.
        overlay->RenderInBackground = depth == 1;
        overlay->VisibilityExpression.SetText("1 = 1");
        // The casts are separate tests and not a chain of alternatives. An overlay that is of more
        // than one of these classes gets the settings of each.
        if (auto* line = dynamic_cast<TOverlayLine*>(overlay.get())) {
          line->Width = 3;
          line->NormExpression.SetText("0.1");
          line->LineColor = {TUID(), "", 0x80112233, cmCustom};
        }
        if (auto* norm = dynamic_cast<TOverlayNormLine*>(overlay.get())) {
          norm->StackLines = true;
          norm->EmptyLineStyle = elsInterpolate;
        }
        // A new label writes its unset orientation once and is horizontal from then on.
        if (auto* label = dynamic_cast<TOverlayLabel*>(overlay.get())) {
          label->Orientation = lrHorizontal;
          label->WrapLines = true;
          label->LabelFont.SetSize(20);
        }
        // The level owns the overlay from here on, so all settings have to be made before this
        // call.
        level.AddOverlay(std::move(overlay));
      }
    }
    // The item is filled completely before the dashboard takes it over, and the document is
    // written after that. A level or overlay added later would be missing from the reference.
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    written = app.WriteApplicationDocument(nullptr);
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", written);
  }
  EXPECT_THAT(kinds, testing::UnorderedElementsAre("OverlayLine", "OverlayNormLine", "OverlayLabel", "OverlayHint",
                                                   "OverlayRectangle", "OverlayIcon", "OverlayScale"));
  const TRun run = Run({"-loadsaveapplication", path.string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  TApplication reread(nullptr);
  {
    TFileStream file(path.string(), fmOpenRead);
    reread.ReadFromStream(file);
  }
  const TBXMLDocumentPtr again = reread.WriteApplicationDocument(nullptr);
  const TBXMLNodePtr before = written->DocumentElement()->FindChild("NavInfo");
  const TBXMLNodePtr after = again->DocumentElement()->FindChild("NavInfo");
  // Shows that the overlays are in the reference at all. Two documents that both lack them would
  // be equal as well, and the comparison after this line would pass without testing anything.
  EXPECT_THAT(DocumentNodeBytes(before), HasSubstr("OverlayNormLine"));
  EXPECT_EQ(DocumentNodeBytes(after), DocumentNodeBytes(before));
}

// A file of an old major version comes back with today's function names, and the repairs of the load
// are in the session log.
TEST_F(LumoraProgram, LoadSaveApplicationBringsAnOldDocumentUpToDate) {
  SetUUIDSeed(FixedUUIDSeed());
  const fs::path path = FRoot / "old.lup";
  // Fixed ids, because the objects have to be found again in an application that is read from the
  // file, when the pointers of the first one are gone.
  const TUID formulaId(0xF1, 1), leafPath(0xF2, 1);
  // The id of this attribute is not chosen but returned by the table. It is declared out here
  // because the expected log line and the last check need it after the application is destroyed.
  TUID amountId;
  {
    TApplication app(nullptr);
    app.InitNewApplication();
    auto orders = std::make_unique<TTableDatasourceGeneric>();
    orders->FUID = TUID(0xF0, 1);
    orders->FName = "Orders";
    // AddTable takes the table over and returns a pointer to it. That pointer is valid as long as
    // the application lives, hence for the rest of this block.
    TTable* table = app.MultiDataSet().AddTable(std::move(orders), TUID::TreeRootId(), 0);
    auto amount = std::make_unique<TAttributeExpression>(nullptr);
    amount->SetName("Amount");
    amount->FDisplayName = "Amount";
    amount->SetExpression("0");
    amountId = table->AddAttribute(std::move(amount), false, false)->UID();
    auto formula = std::make_unique<TAttributeExpression>(nullptr);
    formula->SetName("Formula");
    // Holds two function names that the load has to replace and a third word inside quotes that it
    // must leave alone, since quoted text is data and not a call.
    formula->SetExpression("text(1) + sortnodes(2) + \"mean\"");
    formula->FUID = formulaId;
    formula->FAvailability = aaPrivate;
    table->AddAttribute(std::move(formula), false, false);
    // A join table over Orders that lacks the join item of Amount.
    auto join = std::make_unique<TTableJoin>();
    join->FUID = TUID(0xF0, 2);
    join->FName = "Joined";
    auto* joined = static_cast<TTableJoin*>(app.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0));
    // The lookup gets a path to Orders under a known PathId but no item for Amount. That is the
    // gap which the load has to find, report and fill.
    TTableLookupPathEntry& leaf = joined->Lookup().AddPathEntry();
    leaf.PathLabel = "?Root";
    leaf.TableName.UID = table->UID();
    leaf.PathId = leafPath;
    const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);
    const TBXMLNodePtr info = document->DocumentElement()->FindChild("LumoraVersionInfo");
    // The version is changed in the finished document, because a document written by this build
    // carries the build's own version. The nodes with the extra numbers go too, so the two plain
    // numbers alone state the version.
    info->FindChild("ProjectVersionMajor")->SetValue("100");
    info->FindChild("ProjectVersionMinor")->SetValue("100");
    for (const char* extra : {"ProjectVersionMajorExtra", "ProjectVersionMinorExtra"})
      if (const TBXMLNodePtr node = info->FindChild(extra)) info->RemoveChild(node);
    TFileStream file(path.string(), fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", document);
  }
  // The message names the attribute as table, attribute and id, for example "Orders.Amount("
  // followed by the id and a closing bracket. The id is generated, so the text is put together
  // here.
  const std::string amountLog = "Orders.Amount(" + amountId.ToString() + ")";
  const TRun run = Run({"-loadsaveapplication", path.string()});
  // The file is written; the repair's error line makes the command finish with errors.
  ASSERT_EQ(run.exitCode, ExitFinishedWithErrors) << run.err;
  EXPECT_TRUE(run.err.ends_with("\nFinished with errors\n")) << run.err;
  EXPECT_THAT(ReadText(SessionLog()), HasSubstr("Error: '" + amountLog + "' missing in join table Joined."));

  TApplication reread(nullptr);
  TFileStream file(path.string(), fmOpenRead);
  reread.ReadFromStream(file);
  const auto* formula =
      dynamic_cast<const TAttributeExpression*>(reread.MultiDataSet().GetAttributeByUIDNoCreate(formulaId));
  ASSERT_NE(formula, nullptr);
  // "text(1)" is now a call of "deprecated" with a comment that keeps the old name, "sortnodes(2)"
  // is "sort(2)", and the quoted "mean" is unchanged.
  EXPECT_EQ(formula->Expression(), "/*deprecatedtext*/deprecated(1) + sort(2) + \"mean\"");
  const auto* joined = dynamic_cast<const TTableJoin*>(reread.MultiDataSet().GetTableByUID(TUID(0xF0, 2)));
  ASSERT_NE(joined, nullptr);
  // The log line alone would show that the gap was noticed. Finding the item by its origin and
  // path in the reread application shows that the repair was also saved.
  EXPECT_NE(joined->FindItemByOriginAndPath(amountId, leafPath), nullptr);
}

// The control bytes in a text, other than the line feeds that end its lines and tabs.
std::string ControlBytesIn(const std::string& text) {
  // Returns the bytes themselves and not just a yes or no, so a failed comparison with the empty
  // string prints which ones got through.
  std::string found;
  // The cast matters where char is signed: a byte of a UTF-8 sequence, such as 0xC3, would be
  // negative there and so below 0x20, and ordinary accented text would be reported.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') || c == 0x7F) found += c;
  return found;
}

// A damaged file's bytes reach the messages about it; on the terminal and in the session log they
// must not start control sequences or break lines.
TEST_F(LumoraProgram, MessagesShowControlBytesOfADamagedFileAsEscapes) {
  // A fixed seed gives the same bytes in each run. The generator's sequence is laid down by the
  // C++ standard, so a failure can be repeated elsewhere.
  std::mt19937 random(20240611);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  // The format tag that the message quotes: an escape, a carriage return, a line feed and a bell.
  bytes.replace(0, 4, "\x1B\r\n\x07");
  const fs::path damaged = FRoot / "random.lup";
  WriteText(damaged, bytes);
  const TRun run = Run({"-loadsaveapplication", damaged.string()});
  EXPECT_EQ(run.exitCode, 1);
  // The line feed of a logged message becomes a blank before it is written, as every logged line's.
  const std::string line = "Exception: Invalid format tag:\\x1B\\x0D \\x07\n";
  // Traced through: the escape becomes \x1B, the carriage return \x0D, the line feed a blank and
  // the bell \x07. The escaped forms are plain text of four characters each, written in the
  // message with a backslash.
  EXPECT_THAT(run.err, HasSubstr(line));
  EXPECT_EQ(ControlBytesIn(run.err), "");
  // Read before the second run below, because SessionLog() gives a path for exactly one file.
  const std::string log = ReadText(SessionLog());
  EXPECT_THAT(log, HasSubstr("] " + line));
  EXPECT_EQ(ControlBytesIn(log), "");
  EXPECT_EQ(ReadText(damaged), bytes);

  // An unknown option is quoted back on standard output, so the same rule has to hold there. The
  // escape sequence in this argument would clear a terminal if it were printed as it is.
  const TRun option = Run({"-bo\x1B[2Jgus"});
  EXPECT_EQ(option.exitCode, 1);
  EXPECT_EQ(option.out, Invalid("-bo\\x1B[2Jgus"));
}

// The first namespace that the registry does not have yet, or empty when every one is built.
std::string FirstNotBuiltNamespace() {
  for (const TTestRegistryEntry& entry : TestRegistry())
    if (!entry.Built) return entry.Name;
  return {};
}

// The test command lists the registry, refuses broken arguments, and runs a namespace that is not
// built yet as a failure.
TEST_F(LumoraProgram, RunTestsListsSelectsAndRefuses) {
  // The expected list is taken from this process's registry in its own order, one name a line. The
  // child has to be built from the same registry for the two to agree.
  std::string names;
  for (const std::string& name : availableTests()) names += name + "\n";
  // The numbers are literals and not derived from TestRegistry(). When the number of registered
  // namespaces changes, this text and the row for -1 have to be looked at.
  const std::string index = "No test for index 103 (should be between 0 and 103).";
  // Both rows that expect this text reach the test command, which then insists on its exact name.
  // They do not get the "Invalid command line option" answer of an unknown command.
  const std::string command = "Assertion failed: parameters[0] == \"-runtests\".";
  // Arguments are taken from left to right: "-list" ends the matter, so an index behind it is
  // ignored, while a bad index in front of it fails first. "-1" is read as an index, but "+1" and
  // a number too large for an index are looked up as names.
  const TCommandCase cases[] = {
      {"List", {"-runtests", "-list"}, 0, names, {}},
      {"IndexAfterListIsNotLookedAt", {"-runtests", "-list", "103"}, 0, names, {}},
      {"IndexBeforeList", {"-runtests", "103", "-list"}, 1, "", {"Exception: ", index}},
      {"NegativeIndex", {"-runtests", "-1"}, 1, "", {"No test for index -1 (should be between 0 and 103)."}},
      {"CommandInOtherCase", {"-runTests"}, 1, "", {command}},
      {"CommandWithMoreLetters", {"-runtestsall"}, 1, "", {command}},
      {"OutputWithoutItsFile", {"-runtests", "-output"}, 1, "", {"Assertion failed: ++i < parameters.size()."}},
      {"PlusIsAName", {"-runtests", "+1"}, 1, "", {"Exception: Test '+1' does not exist.\n"}},
      {"TooLargeIsAName", {"-runtests", "99999999999"}, 1, "", {"Exception: Test '99999999999' does not exist."}},
      {"OptionInOtherCaseIsAName", {"-runtests", "-Skip"}, 1, "", {"Exception: Test '-Skip' does not exist."}},
      {"ChecksWithoutTheirFolder", {"-runchecks"}, 1, "", {"Exception: Missing source folder\n"}},
  };
  for (const TCommandCase& c : cases) {
    const TRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, c.out) << c.name;
    for (const std::string& text : c.err) EXPECT_THAT(run.err, HasSubstr(text)) << c.name;
  }

  const std::string missing = FirstNotBuiltNamespace();
  // The skip comes after the table, so the table is checked in any case. Once every namespace is
  // built there is no name left for the part below.
  if (missing.empty()) GTEST_SKIP() << "every namespace is built";
  const TRun one = Run({"-runtests", missing});
  EXPECT_EQ(one.exitCode, ExitFinishedWithWarnings) << one.err;
  // The running number is padded to two places and the total is not, hence the blank in "[ 1/1]".
  EXPECT_THAT(one.err, HasSubstr("[ 1/1] " + missing + "... "));
  EXPECT_THAT(one.err, HasSubstr("Warning: Tests: " + missing + ": Namespace not built yet: " + missing + ".\nFAILED ("));
  EXPECT_THAT(one.err, Not(HasSubstr("Finished.")));
}

// A run of everything cannot pass while a namespace is missing.
TEST_F(LumoraProgram, RunTestsWithoutArgumentsRunsEveryNamespace) {
  // With everything built, this run would carry out all the tests once more inside a single one,
  // so it is skipped.
  if (FirstNotBuiltNamespace().empty()) GTEST_SKIP() << "every namespace is built";
  std::vector<std::string> args = {"-runtests"};
  std::vector<std::string> notBuilt;
  for (const TTestRegistryEntry& entry : TestRegistry()) {
    if (entry.Built) continue;
    notBuilt.push_back(entry.Name);
  }
  // Built namespaces are CTest's to run; the rest stands for all.
  if (notBuilt.size() != TestRegistry().size()) {
    // Added when at least one namespace is built, so "-skip" never stands without a name. When
    // none is built the command stays a plain "-runtests".
    args.push_back("-skip");
    for (const TTestRegistryEntry& entry : TestRegistry())
      if (entry.Built) args.push_back(entry.Name);
  }
  const TRun run = Run(args);
  EXPECT_EQ(run.exitCode, ExitFinishedWithWarnings) << run.err;
  EXPECT_THAT(run.err, HasSubstr("Running " + std::to_string(notBuilt.size()) + " tests...\n"));
  // The header of the last namespace shows that the run went on to the end after the earlier ones
  // failed. setw() holds for the next value alone, so five namespaces give "[ 5/5]" and twelve
  // give "[12/12]".
  std::ostringstream last;
  last << "[" << std::setw(2) << notBuilt.size() << "/" << notBuilt.size() << "] " << notBuilt.back() << "... ";
  EXPECT_THAT(run.err, HasSubstr(last.str()));
}

// The source-tree checks on a front-end folder that this test writes: a help module that
// documents every offered function but one (some through aliases), an entry that is no function,
// one unknown name, and translation files that miss some locales.
TEST_F(LumoraProgram, RunChecksReportsHelpAndTranslationMismatches) {
  // Internal functions are not offered to users, so they need no help entry and are left out here.
  // The list comes from the same table of functions that the program has.
  std::vector<std::string> offered;
  for (const TKivFunctionEntry& row : KIVFunctions())
    if (!row.Internal) offered.push_back(row.Name);
  // Positions 0 to 3 are used by hand below and the loop starts at 4, so at least five functions
  // are needed for the loop to document one under its own name.
  ASSERT_GT(offered.size(), 4u);
  std::string entries;
  // offered[0] stays undocumented; offered[1] and offered[2] are documented as aliases.
  entries += "{ name: 'nosuchfunction' },\n";
  entries += "{ name: 'notAFunction', noFunction: true },\n";
  // One entry covers three functions: number 3 by its name, 1 and 2 as aliases. If aliases were
  // not counted, two more warnings would appear in the output.
  entries += "{ name: '" + offered[3] + "', alias: ['" + offered[1] + "', '" + offered[2] + "'] },\n";
  for (size_t i = 4; i < offered.size(); ++i) entries += "{ name: '" + offered[i] + "' },\n";
  const fs::path source = FRoot / "src";
  const fs::path help = source / "typescript/www-rivevu/lu/widgets/expressionEditor/expressionHelp.ts";
  fs::create_directories(help.parent_path());
  WriteText(help, "const data = [\n" + entries + "];\nexport = data;\n");
  const fs::path translations = source / "typescript/common/translations";
  fs::create_directories(translations);
  // "xx" is the one file that must be reported as unknown. "internal.json" and the second German
  // file in YAML must cause no warning.
  for (const char* file : {"de.json", "de.yaml", "xx.json", "en.json", "fr.json", "internal.json"})
    WriteText(translations / file, "{}");

  const TRun run = Run({"-runchecks", source.string() + "/"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The output is compared as a whole, so the order counts too: functions without help, then help
  // without a function, then unknown files, then languages without a file.
  std::string expected = "expressionHelp.ts: warning: function '" + offered[0] +
                         "' missing documentation.\nexpressionHelp.ts: warning: function 'nosuchfunction' has help "
                         "entry but doesn't exist.\nCheckOfficiallySupportedLocales: warning: language file "
                         "'/typescript/common/translations/xx.json' is not in the list of officially supported "
                         "locales.\n";
  // The supported languages without the three that have a file above: de, en and fr. A newly
  // supported language has to be added here at the place where the program reports it.
  for (const char* locale : {"es", "es-MX", "ja", "ko", "nl", "pt", "pt-BR", "ru", "tr", "zh-CN"})
    expected += std::string("CheckOfficiallySupportedLocales: warning: language '") + locale +
                "' is officially supported, but does not have a translation file in '/typescript/common/translations/'.\n";
  EXPECT_EQ(run.out, expected);
  // The findings are written to standard output and not logged as warnings. The command therefore
  // ends with "Finished." and exit code 0 although it found mismatches.
  EXPECT_THAT(run.err, HasSubstr("Finished.\n"));

  // Without the help file the command fails with the file's error.
  const TRun empty = Run({"-runchecks", (FRoot / "nothing").string()});
  EXPECT_EQ(empty.exitCode, 1) << empty.err;
  EXPECT_THAT(empty.err, HasSubstr("Exception: "));
  EXPECT_THAT(empty.err, HasSubstr("expressionHelp.ts"));
  EXPECT_EQ(empty.out, "");
}

// The provider's settings with the secret that the installation's "File" store holds for it.
// The candidate's side of a build activation, run as the command: it prints its own description and
// whether it accepts the caller whose description it was given.
TEST_F(LumoraProgram, ActivateBuildCheckAnswersWhetherItAcceptsTheCaller) {
  const char* const tooOld =
      "The selected build cannot be activated because the currently-active superadmin build is too old. Try "
      "updating your superadmin build to an in-between version first.";
  // The first caller describes itself with an empty object, so it has no major version and is
  // refused as too old. The second one gives the base version "1" without extras and is accepted.
  const struct {
    const char* name;
    std::string caller;
    std::string canActivate;
    std::string message;
    std::string messageType;
  } cases[] = {
      {"Refused", "{}", "False", tooOld, "error"},
      {"Accepted", R"({"MajorVersion": {"Base": "1", "Extra": []}})", "True", "", ""},
  };
  for (const auto& c : cases) {
    const TRun run = Run({"-activate-build-check", c.caller});
    // A refusal is a valid answer and no failure of the command. The caller has to read
    // "CanActivate", since the exit code is 0 in both cases.
    EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.err;
    EXPECT_TRUE(run.err.ends_with("\nFinished.\n") || run.err == "Finished.\n") << c.name << "\n" << run.err;
    // Fatal, like the check for an object after it, because RapidJSON must not be asked for
    // members of something that did not parse to an object.
    ASSERT_TRUE(run.out.ends_with("}\n")) << c.name << "\n" << run.out;
    rapidjson::Document answer;
    answer.Parse(run.out.c_str());
    ASSERT_TRUE(answer.IsObject()) << c.name << "\n" << run.out;
    // Compared as a sequence, so a member that is added, dropped or moved fails the test. The flag
    // is checked as the text "True" or "False", not as a JSON boolean.
    const std::vector<std::string> members = {"LumoraVersionInfo", "CanActivate", "Build", "MajorVersion",
                                              "MinorVersion",      "Message",     "MessageType"};
    std::vector<std::string> written;
    for (const auto& member : answer.GetObject()) written.push_back(member.name.GetString());
    EXPECT_EQ(written, members) << c.name;
    EXPECT_EQ(std::string(answer["CanActivate"].GetString()), c.canActivate) << c.name;
    EXPECT_EQ(std::string(answer["Message"].GetString()), c.message) << c.name;
    EXPECT_EQ(std::string(answer["MessageType"].GetString()), c.messageType) << c.name;
    // The expected version comes from this test process, so the program and the tests have to come
    // from the same build.
    EXPECT_EQ(std::string(answer["Build"].GetString()), GetVersionText()) << c.name;
    EXPECT_EQ(std::string(answer["MajorVersion"]["Base"].GetString()), "1") << c.name;
    EXPECT_TRUE(answer["MajorVersion"]["Extra"].IsArray() && answer["MajorVersion"]["Extra"].Empty()) << c.name;
  }
  // The description must be JSON: the command fails with the parser's message.
  const TRun garbage = Run({"-activate-build-check", "garbage"});
  EXPECT_EQ(garbage.exitCode, 1);
  EXPECT_THAT(garbage.err, HasSubstr("Exception: JSON parsing failed at position 0: "));
  EXPECT_EQ(garbage.out, "");
}

TEST_F(LumoraProgram, ExternalAuthenticationProviderJsonResolvesItsSecrets) {
  fs::create_directories(FRoot / "inst" / "databases");
  // The settings name the secret by its key "corp-id" instead of holding it, and the store file
  // written next has the value for that key. The JSON text includes a comment line, which the
  // program has to accept in this file.
  WriteText(FRoot / "inst" / "databases" / "ServerSettings.json",
            R"({"CredentialStore": {"Type": "File"},
  // the provider's client secret comes from the store
  "ExternalAuthenticationProviders": {"corp": {"url": "https://login.example", "clientIdentifier": {"credential": "corp-id"}}}})");
  WriteText(FRoot / "inst" / "databases" / "credential_store.json", R"({"corp-id": "s3cret"})");
  const TRun run = Run({"-getexternalauthenticationproviderjson", "corp"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with("\n")) << run.out;
  rapidjson::Document provider;
  provider.Parse(run.out.c_str());
  ASSERT_TRUE(provider.IsObject()) << run.out;
  // The reference object has been replaced by the plain value from the store, while "url", which
  // was plain text from the start, is passed through.
  EXPECT_STREQ(provider["clientIdentifier"].GetString(), "s3cret");
  EXPECT_STREQ(provider["url"].GetString(), "https://login.example");

  const TRun absent = Run({"-getexternalauthenticationproviderjson", "other"});
  EXPECT_EQ(absent.exitCode, 0) << absent.err;
  // A provider that is not configured is answered with an empty object and success. Only a wrong
  // number of arguments, tried below with one too many and with none, is an error.
  EXPECT_EQ(absent.out, "{}\n");
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"-getexternalauthenticationproviderjson", "corp", "more"},
        std::vector<std::string>{"-getexternalauthenticationproviderjson"}}) {
    const TRun refused = Run(wrong);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(Lines(refused.err), testing::Contains("Exception: Invalid ExternalAuthenticationProvider request."));
    EXPECT_EQ(refused.out, "");
  }
}

TEST_F(LumoraProgram, VersionReportNamesTheBuildAndItsLibraries) {
  // The first number is the version of the Qt library loaded at run time, the second that of the
  // headers used for the build. Both are those of this test process, so the program has to use the
  // same Qt.
  const std::string qtLine = std::string("Qt Version: ") + qVersion() + "/" + QT_VERSION_STR;
  // The command is found with one dash or two and in capitals, unlike the modifiers in front of
  // it, whose spelling has to be exact.
  for (const char* command : {"-version", "--version", "-VERSION"}) {
    const TRun run = Run({"-AttrLog", "-fixed-uids", command});
    EXPECT_EQ(run.exitCode, 0) << command;
    // ElementsAre fixes the number of lines, eight, and their order. MatchesRegex has to match the
    // whole line. The revision is "rUnknown" because this installation has no version file; the
    // test of an installed build shows the other case.
    EXPECT_THAT(Lines(run.out), ElementsAre(MatchesRegex("Tarvex CommandLine \\(.+ @ rUnknown\\)"), qtLine,
                                            MatchesRegex("(GCC|Clang) Version: [0-9]+\\.[0-9]+\\.[0-9]+"),
                                            StartsWith("OpenSSL version: OpenSSL 3."),
                                            MatchesRegex("libgit2 version: [0-9]+\\.[0-9]+\\.[0-9]+"),
                                            MatchesRegex("sqlite version: 3\\.[0-9.]+/3\\.[0-9.]+"),
                                            MatchesRegex("libPoco version: [0-9A-F]{8}"), StartsWith("Last Commit: ")))
        << command;
    EXPECT_THAT(run.err, EndsWith("\nFinished.\n")) << command;
  }
}

TEST_F(LumoraProgram, WithoutADebuggerNoDebugWarningIsWritten) {
  for (const char* noDebugHeap : {"", "0", "1"}) {
    // Environment() removes this variable, so setting it here is the one way for it to reach the
    // child. An empty value is still a variable that is set, which makes it a case of its own.
    FExtraEnvironment["_NO_DEBUG_HEAP"] = noDebugHeap;
    const TRun run = Run({"-?"});
    EXPECT_EQ(run.exitCode, 0) << noDebugHeap;
    EXPECT_THAT(run.err, Not(HasSubstr("WARNING"))) << noDebugHeap;
    EXPECT_THAT(run.err, EndsWith(Usage + "Finished.\n")) << noDebugHeap;
  }
}

TEST_F(LumoraProgram, InstalledBuildReportsTheGenerationOfItsVersionFile) {
  // Builds the layout root/builds/b1/bin with the program in "bin". Its version file belongs one
  // folder higher, in b1, and this position is what makes the copy an installed build.
  const fs::path build = FRoot / "root" / "builds" / "b1";
  Install(build / "bin");
  // Without its version file an installed build cannot tell its generation.
  const TRun missing = Run({"-printgenerationnumber"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_THAT(missing.err, HasSubstr("Exception: "));
  EXPECT_THAT(missing.err, HasSubstr("version.txt"));

  // The generation is the third line of the file. The first two have other values, so that reading
  // the wrong line would show.
  WriteText(build / "version.txt", "21.10\nabc\n4711\n");
  const TRun print = Run({"-printgenerationnumber"});
  EXPECT_EQ(print.exitCode, 0);
  EXPECT_EQ(print.out, "4711\n");
  EXPECT_THAT(Lines(Run({"-version"}).out), testing::Contains(MatchesRegex("Tarvex CommandLine \\(.+ @ r4711\\)")));
  // The log folder of an installation lies beside its builds.
  EXPECT_TRUE(fs::is_directory(FRoot / "root" / "logs" / "crashdumps"));
}

// The source checkout this build was configured from, read at run time from the build folder's
// cache (a path compiled in would defeat the compiler cache); empty when it cannot be read.
std::string SourceCheckoutOfThisBuild() {
  // The cache holds the source folder as one line of the form key, equals sign, path. What follows
  // the key is the path, and a slash is added so that file names can be appended to it.
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (const std::string& line : Lines(ReadText(lu_test::RunningProgramFolder() / ".." / "CMakeCache.txt")))
    if (line.starts_with(key)) return line.substr(key.size()) + "/";
  return {};
}

// A development arrangement whose ".conf" names this build's own checkout: the program lists the
// commits of a generation from the build's commit back, as the same walk in this process finds them.
TEST_F(LumoraProgram, HashFromGenerationNumberListsTheCommitsOfAGenerationInTheCheckout) {
  const std::string source = SourceCheckoutOfThisBuild();
  ASSERT_FALSE(source.empty()) << "no CMakeCache.txt above " << lu_test::RunningProgramFolder();
  // The backend folder lies in the test's folder, so that the build-version cache stays out of the checkout.
  const std::string backend = (FRoot / "backend" / "bin").string() + "/";
  // The file lies beside the program and has its name with ".conf" added. The entries are bare
  // lines without names, so the blank lines have to stay where they are.
  WriteText(FProgram.string() + ".conf",
            backend + "\n" + source + "\n" + FRoot.string() + "/tools/\nnode\n\n\n\ndot\nphantomjs\nlibOstrel.so\n");

  std::string failure;
  uint64_t own = 0;
  std::vector<std::string> expected;
  // Does the walk in this process to get the expected list. An exception is kept as text and not
  // reported here, because the program is then expected to fail with the same message.
  try {
    GitRepository repository;
    repository.open(source);
    const git_oid build = ParseGitOid(BuildCommitHash());
    const TGitGenerationNumbers numbers = ComputeGenerationNumbers(repository, build, GitUseSvnRevisions);
    // at() throws when the build's commit is not among the numbered ones, which ends up in the
    // same handler as an error from the repository.
    own = numbers.at(build);
    for (const auto& [oid, number] : numbers)
      if (number == own) expected.push_back(GitOidToString(oid));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // When the walk above failed, "own" is still 0. The number does not matter then, since the test
  // expects the program to fail with the same message.
  const TRun run = Run({"-hashfromgenerationnumber", std::to_string(own)});
  if (!failure.empty()) {
    // A checkout that lacks the build's history (a shallow clone) fails here and there alike.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(Lines(run.err), testing::Contains("Exception: " + failure));
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(Lines(run.out), testing::Contains(BuildCommitHash()));
  // The lines must come in the order in which this process's map gives the commits, and the check
  // after it states that this order is ascending by id.
  EXPECT_EQ(Lines(run.out), expected);
  EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
  EXPECT_THAT(run.err, EndsWith("Finished.\n"));

  const struct {
    const char* name;
    std::string argument;
    std::string out;
  } rows[] = {
      {"no commit has it", std::to_string(own + 1000000), ""},
      {"negative", "-1", ""},
      {"no integer", "r12",
       "Parameter 'r12' given to hashfromgenerationnumber is not a valid generation number. "
       "Please provide an integer.\n"},
      {"empty", "",
       "Parameter '' given to hashfromgenerationnumber is not a valid generation number. "
       "Please provide an integer.\n"},
  };
  for (const auto& row : rows) {
    const TRun other = Run({"-hashfromgenerationnumber", row.argument});
    EXPECT_EQ(other.exitCode, 0) << row.name;
    EXPECT_EQ(other.out, row.out) << row.name;
    EXPECT_THAT(other.err, EndsWith("Finished.\n")) << row.name;
  }
}

TEST_F(LumoraProgram, NoArgumentsShowTheBannerThenFinish) {
  const TRun run = Run({});
  EXPECT_EQ(run.exitCode, 0);
  // The pattern has to match the whole output, so the banner, two blank lines, the hint and a last
  // blank line are all that is written there.
  EXPECT_THAT(run.out, MatchesRegex("Tarvex CommandLine [^ ]+ \\(.+ @ rUnknown .+\\)\n\n\nuse -\\? for help\n\n"));
  EXPECT_THAT(run.err, EndsWith("\nFinished.\n"));
}

TEST_F(LumoraProgram, ArgumentFilesAreReplacedByTheirElements) {
  WriteText(FRoot / "version.json", "[\"-version\"]");
  // The inner array is an element that has no text form, so this file is refused, while numbers,
  // booleans and null in node.json are turned into text.
  WriteText(FRoot / "nested.json", "[\"-version\", [\"x\"]]");
  WriteText(FRoot / "object.json", "{\"a\":\"-version\"}");
  WriteText(FRoot / "script.js", "console.log(process.argv.slice(2).join('|'));");
  // One element of each kind that is accepted. The last one looks like an argument file itself and
  // has to reach the script as plain text.
  WriteText(FRoot / "node.json", "[\"-nodejs\", \"script.js\", \"a b\", true, false, null, 12, \"@version.json\"]");
  // A folder with a fitting name: it exists, but it is no file that could be read, and it is
  // expected to be treated like a missing one.
  fs::create_directories(FRoot / "folder.json");

  const TRun version = Run({"@version.json"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, StartsWith("Tarvex CommandLine ("));
  // Elements keep their text; expansion does not go deeper.
  const TRun node = Run({"@node.json"});
  EXPECT_EQ(node.exitCode, 0) << node.err;
  EXPECT_EQ(node.out, "a b|true|false|null|12|@version.json\n");

  const struct {
    std::string arg;
    std::string out;
    std::string errLine;
  } refused[] = {
      {"@missing.json", Invalid("@missing.json"), ""},         {"@folder.json", Invalid("@folder.json"), ""},
      {"version.json", Invalid("version.json"), ""},           {"@nested.json", "", "Exception: Unhandled json type"},
      {"@object.json", "", "Exception: Expected JSON array."},
  };
  for (const auto& c : refused) {
    const TRun run = Run({c.arg});
    EXPECT_EQ(run.exitCode, 1) << c.arg;
    EXPECT_EQ(run.out, c.out) << c.arg;
    if (!c.errLine.empty()) {
      EXPECT_THAT(Lines(run.err), testing::Contains(c.errLine)) << c.arg;
    }
  }
}

// "-nodejs" hands the script the program's own standard input, so a script that reads it to its end
// ends, and the script's exit code is the program's.
TEST_F(LumoraProgram, ANodeScriptReadsTheProgramsInputAndPassesItsExitCodeOn) {
  // The script sets process.exitCode and does not call process.exit(), so Node.js ends by itself
  // after the pending output is written. The exit code comes from the argument, which lets the
  // rows try several values.
  WriteText(FRoot / "read.js",
            "let data = '';\n"
            "process.stdin.on('data', (chunk) => { data += chunk; });\n"
            "process.stdin.on('end', () => {\n"
            "  process.stdout.write('read[' + data + ']');\n"
            "  process.exitCode = Number(process.argv[2]);\n"
            "});\n");
  enum TInput { inPiped, inNull, inClosed };
  const struct {
    const char* name;
    TInput input;
    const char* code;
    std::string out;
  } rows[] = {
      {"piped input", inPiped, "7", "read[line one\nline two\n]"},
      {"piped input, success", inPiped, "0", "read[line one\nline two\n]"},
      {"input from /dev/null", inNull, "3", "read[]"},
      {"no input at all", inClosed, "5", "read[]"},
  };
  for (const auto& row : rows) {
    // Run() gives the child an input that is closed at once, so this test starts the process
    // itself to vary what standard input is.
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setWorkingDirectory(QString::fromStdString(FRoot.string()));
    const QStringList arguments{"-nodejs", "read.js", row.code};
    if (row.input == inNull) process.setStandardInputFile(QProcess::nullDevice());
    // QProcess has no setting for a missing input, so a shell closes the descriptor with "<&-".
    // The program path becomes $0 and the arguments $@; exec then replaces the shell, so the exit
    // code that arrives is the program's own.
    if (row.input == inClosed)
      process.start("/bin/sh",
                    QStringList{"-c", "exec \"$0\" \"$@\" <&-", QString::fromStdString(FProgram.string())} + arguments);
    else
      process.start(QString::fromStdString(FProgram.string()), arguments);
    ASSERT_TRUE(process.waitForStarted(30000)) << row.name;
    if (row.input == inPiped) {
      process.write("line one\nline two\n");
      // Ends the input after the two lines are delivered. The script waits for the end of its
      // input and would otherwise run into the time limit.
      process.closeWriteChannel();
    }
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished();
      ADD_FAILURE() << row.name << ": the program did not end";
      // The remaining rows are still tried, whereas a program that cannot be started at all ends
      // the test above.
      continue;
    }
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << row.name;
    EXPECT_EQ(process.exitCode(), std::stoi(row.code)) << row.name;
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), row.out) << row.name;
  }
}

TEST_F(LumoraProgram, FailedCommandIsWrittenToTheAuditLog) {
  const fs::path audit = FRoot / "inst" / "auditlogs";
  fs::create_directories(audit);
  // The arguments come partly from the command line and partly from a file, so the record shows
  // whether it is made after the expansion: "-AttrLog @throw.json" has to appear as "-AttrLog
  // -throw x".
  WriteText(FRoot / "throw.json", "[\"-throw\", \"x\"]");
  EXPECT_EQ(Run({"-AttrLog", "@throw.json"}).exitCode, 1);
  const std::vector<fs::path> files = FilesBelow(audit);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(files.front().filename().string(), StartsWith("auditlog_"));
  const std::vector<std::string> records = Lines(ReadText(files.front()));
  // A record is one line, so the number of lines is the number of records.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0], HasSubstr("\"isSuperAdmin\":false,\"isDataServer\":true,\"endUserId\":\"\""));
  // The arguments as the run saw them: modifiers kept, argument files expanded.
  EXPECT_THAT(records[0], EndsWith("\"entry\":{\"category\":\"Errors\",\"task\":\"Commandline\",\"message\":\"Catch!\","
                                   "\"arguments\":\"-AttrLog -throw x\"}}"));

  // A command that ends normally writes no record: its own audit file, made when the writer starts, stays empty.
  EXPECT_EQ(Run({"-?"}).exitCode, 0);
  // The file of the first run is left out here and checked after the loop: it must still hold its
  // single record, so the second run did not add to it.
  for (const fs::path& file : FilesBelow(audit)) {
    if (file != files.front()) {
      EXPECT_EQ(ReadText(file), "") << file;
    }
  }
  EXPECT_EQ(Lines(ReadText(files.front())).size(), 1u);
}

// The remote: a bare repository of the test reached by a file:// URL, its branch "main" at the
// second of two commits.
struct TGitCheckRemote {
  std::string options;
  std::string first;
  std::string second;
};

// Makes two commits and a branch at the second. The ids of both are returned, so a test can ask
// for the commit the branch is at and for one it has moved past.
TGitCheckRemote MakeGitCheckRemote(const fs::path& folder) {
  fs::create_directories(folder);
  const std::string root = folder.string() + "/";
  TGitCheckRemote remote;
  remote.first = lu_test::WriteCommit(root, {{"app.lumora", "1"}});
  remote.second = lu_test::WriteCommit(root, {{"app.lumora", "2"}});
  git_repository* repository = nullptr;
  EXPECT_EQ(git_repository_open(&repository, (root + "repo.git").c_str()), 0);
  git_oid oid;
  EXPECT_EQ(git_oid_fromstr(&oid, remote.second.c_str()), 0);
  git_reference* branch = nullptr;
  // The 0 forbids overwriting, so the call fails if the branch exists already. Creating the
  // reference directly puts "main" at the second commit whatever the commits themselves did to
  // other references.
  EXPECT_EQ(git_reference_create(&branch, repository, "refs/heads/main", &oid, 0, "test"), 0);
  // Both objects belong to the caller in libgit2; the reference is released before the repository
  // it came from.
  git_reference_free(branch);
  git_repository_free(repository);
  remote.options = "{\"url\":\"file://" + root + "repo.git\"}";
  return remote;
}

TEST_F(LumoraProgram, GitCheckExitsWithWhetherTheRemoteBranchIsAtTheCommit) {
  const TGitCheckRemote remote = MakeGitCheckRemote(FRoot / "remote");
  const struct {
    const char* name;
    std::string branch;
    std::string commit;
    int exitCode;
  } cases[] = {
      {"at the commit", "main", remote.second, 101},
      {"at another commit", "main", remote.first, 102},
      {"no such branch", "missing", remote.second, 102},
  };
  for (const auto& c : cases) {
    const TRun run = Run({"-git-check", remote.options, c.branch, c.commit});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.name;
    EXPECT_THAT(run.err, Not(HasSubstr("Finished"))) << c.name;
  }
  // The text is too short for a commit id, so there is no question to answer and the command fails
  // with 1 instead of 102.
  const TRun badId = Run({"-git-check", remote.options, "main", "abc"});
  EXPECT_EQ(badId.exitCode, 1);
  EXPECT_THAT(badId.err, HasSubstr("Exception: Error: Git: "));
}

// The remote options carry passwords and private keys: the failure record shows asterisks in their
// place, and neither it nor the session log holds them.
TEST_F(LumoraProgram, FailedGitCheckKeepsItsRemoteOptionsOutOfTheRecords) {
  const fs::path audit = FRoot / "inst" / "auditlogs";
  fs::create_directories(audit);
  // Has the form of a full commit id, so the failure comes from the repository that does not exist
  // and not from the id.
  const std::string commit(40, 'a');
  const std::string options = "{\"url\":\"file://" + (FRoot / "missing.git").string() +
                              "\",\"user\":\"alice\",\"pass\":\"s3cretPassw0rd\",\"privkey\":\"KEYMATERIAL\"}";
  // The options are JSON and become a string inside a JSON array, so their quotes need a
  // backslash: {"url" is written as {\"url\". Escaping the quotes is enough here, because the
  // options hold no backslash or control character of their own.
  WriteText(
      FRoot / "check.json", "[\"-git-check\", \"" +
                                [&] {
                                  std::string escaped;
                                  for (const char c : options) {
                                    if (c == '"') escaped += '\\';
                                    escaped += c;
                                  }
                                  return escaped;
                                }() +
                                "\", \"main\", \"" + commit + "\"]");
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string recorded;
  } cases[] = {
      {"given directly",
       {"-AttrLog", "-git-check", options, "main", commit},
       "-AttrLog -git-check ********** main " + commit},
      {"from an argument file", {"@check.json"}, "-git-check ********** main " + commit},
  };
  for (const auto& c : cases) {
    // Both folders are emptied for each row. The records read below are then those of this run
    // alone, and SessionLog() finds a single file.
    fs::remove_all(audit);
    fs::create_directories(audit);
    fs::remove_all(FLogs);
    fs::create_directories(FLogs);
    const TRun run = Run(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.err;
    std::string records;
    for (const fs::path& file : FilesBelow(audit)) records += ReadText(file);
    // The options argument is replaced as a whole by ten asterisks, while the branch and the
    // commit stay readable. This has to work at its shifted place behind a modifier and also for
    // arguments that come from a file.
    EXPECT_THAT(records, HasSubstr("\"arguments\":\"" + c.recorded + "\"}")) << c.name;
    const std::string log = ReadText(SessionLog());
    // Shows that the failure did reach the log. Without it, the absence of the secrets below could
    // come from an empty log.
    EXPECT_THAT(log, HasSubstr("Exception: Error: Git: ")) << c.name;
    for (const char* secret : {"s3cretPassw0rd", "KEYMATERIAL"}) {
      EXPECT_THAT(records, Not(HasSubstr(secret))) << c.name;
      EXPECT_THAT(log, Not(HasSubstr(secret))) << c.name;
      EXPECT_THAT(run.err + run.out, Not(HasSubstr(secret))) << c.name;
    }
  }
}

TEST_F(LumoraProgram, CrashLeavesItsDumpAndEndsWith100) {
  const TRun run = Run({"-crash"});
  // The exit code of a normal end: Run() would give -1 if the signal itself had ended the process.
  // The program therefore handles its crash and then exits by itself.
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_THAT(run.err, HasSubstr("Warning: Crashing!\n"));
  EXPECT_THAT(run.err, HasSubstr("Written crash dump: 1\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("Finished")));
  // The dumps go to the installation's log folder, whatever folder the session logs use.
  const std::vector<fs::path> dumps = FilesBelow(FRoot / "inst" / "logs" / "crashdumps");
  // One dump and one text file. The folder is listed in no fixed order, so the next two lines sort
  // them by extension before the names are compared.
  ASSERT_EQ(dumps.size(), 2u);
  const fs::path text = dumps[0].extension() == ".txt" ? dumps[0] : dumps[1];
  const fs::path dump = dumps[0].extension() == ".txt" ? dumps[1] : dumps[0];
  EXPECT_EQ(dump.extension(), ".dmp");
  // Both files share the id that is also printed on standard error, so a message from a user leads
  // to the right pair.
  EXPECT_EQ(dump.stem(), text.stem());
  EXPECT_THAT(run.err, HasSubstr("id: " + dump.stem().string() + "\n"));
  // The text file names the session log of the crashed run, which connects the dump with what was
  // logged before it.
  EXPECT_THAT(ReadText(text), HasSubstr(FLogs.string() + "/session_"));
}

TEST_F(LumoraProgram, NodeJsPassesOnTheScriptsExitCode) {
  WriteText(FRoot / "script.js",
            "const fs = require('fs');\n"
            "console.log(process.argv.slice(2).join(','), fs.statSync(process.env.TARVEX_TEMPDIR).isDirectory());\n"
            "process.exit(7);\n");
  const TRun run = Run({"-NodeJS", "script.js", "a", "b=c"});
  EXPECT_EQ(run.exitCode, 7) << run.err;
  // The "true" comes from the script's check that the folder named in its environment exists while
  // it runs. "b=c" arrives as one argument.
  EXPECT_EQ(run.out, "a,b=c true\n");
  EXPECT_THAT(run.err, Not(HasSubstr("Finished")));
  // Its temporary folder lies below the installation root.
  EXPECT_TRUE(fs::is_directory(FRoot / "inst" / "datax" / "_temp"));
}

TEST_F(LumoraProgram, WebLiveServesFramedRepliesOverItsStandardStreams) {
  // The pipe client takes no environment of its own, so the variable is set in this process before
  // the client starts the server. TearDown() removes it again, even when the test fails.
  setenv("LUMORA_LOGDIR", (FLogs.string() + "/").c_str(), 1);
  const std::string errPath = (FRoot / "stderr.txt").string();
  lu_test::PipeClient client(FProgram.string(), {"-WebLive", "stdio"}, errPath);
  const std::string header = "{ \"Content-Type\":\"application\\/json\"}";
  // Compares the raw reply with its frame, not just the JSON inside. An unknown request is
  // answered with an error object, and the server goes on to the next request.
  EXPECT_EQ(client.Request("type=getversion").raw,
            lu_test::Frame(header, {"{\"error\":\"Unknown request type: getversion\"}"}));
  EXPECT_EQ(client.Request("type=x&pass=secret").raw,
            lu_test::Frame(header, {"{\"error\":\"Unknown request type: x\"}"}));
  // An empty line asks the server to end. After it there must be no further output, and the exit
  // code is 0.
  client.SendLine("");
  EXPECT_EQ(client.ReadToEnd(), "");
  EXPECT_EQ(client.WaitForExit(), 0);
  // Standard error goes to a file, so it cannot mix with the framed replies on standard output. It
  // is read after the exit, when it is complete.
  const std::string err = lu_test::FileText(errPath);
  EXPECT_THAT(err, HasSubstr("Log: Timeout: 010.\n"));
  EXPECT_THAT(err, Not(HasSubstr("Finished")));
  // The session log was running for the whole server life and got every line before the end.
  const std::string log = ReadText(SessionLog());
  // The value of "pass" is logged as ten asterisks while the other parameter stays readable. The
  // queries are written between "&" signs, which the expected lines have to repeat.
  EXPECT_THAT(Lines(log), AllOf(testing::Contains(MatchesRegex("\\[.+\\]\\[.+\\] Info: buildver: ")),
                                testing::Contains(EndsWith("] Query: &type=getversion&.")),
                                testing::Contains(EndsWith("] Query: &type=x&pass=**********&.")),
                                testing::Contains(EndsWith("] Log: Timeout: 010."))));
}

// The verdict of a command that has no result of its own, from what logging collected.
TEST(FinishCommand, CollectedMessagesDecideTheExitCode) {
  // An error or an exception outweighs warnings: one of them gives 2, warnings alone give 99 and
  // neither gives 0. The quiet flag suppresses the plain "Finished." but not the verdict on
  // warnings.
  const struct {
    const char* name;
    std::vector<std::string> logged;
    bool quiet;
    int32_t exitCode;
    std::string verdict;
  } cases[] = {
      {"Nothing", {"Log: fine", "Info: x"}, false, 0, "Finished.\n"},
      {"NothingQuietly", {}, true, 0, ""},
      {"WarningsOnly", {"Warning: a", "Warning: b"}, false, 99, "Finished with warnings\n"},
      {"WarningsOnlyQuietly", {"Warning: a"}, true, 99, "Finished with warnings\n"},
      {"WarningAndError", {"Warning: a", "Error: b"}, false, 2, "Finished with errors\n"},
      {"Exception", {"Exception: c"}, false, 2, "Finished with errors\n"},
  };
  for (const auto& c : cases) {
    // The messages are collected for the whole process, so anything logged by an earlier test is
    // taken out first; a leftover warning would turn the expected 0 into 99.
    TakeCollectedLogMessages();
    testing::internal::CaptureStderr();
    for (const std::string& line : c.logged) Log(line);
    const int32_t code = FinishCommand(c.quiet);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << c.name;
    // Each message is echoed to standard error as it is logged, so the captured text is those
    // lines followed by the verdict. For "WarningsOnly" that is "Warning: a", "Warning: b" and
    // "Finished with warnings".
    std::string echoed;
    for (const std::string& line : c.logged) echoed += line + "\n";
    EXPECT_EQ(err, echoed + c.verdict) << c.name;
    // The messages are taken: the next command starts without them.
    EXPECT_EQ(CollectedLogMessageCount(), 0u) << c.name;
  }
}

}  // namespace
