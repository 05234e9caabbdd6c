/*
 * Checks that an application survives being written to a document and read back, and how documents
 * of other format versions are converted on the way in. Most tests fill the fixture's App, write
 * it with WriteApplicationDocument, load the tree into a second TApplication and compare fields or
 * the bytes of a section. Old versions are mostly simulated: the document is a current one, and
 * the TLoadSave passed to tofromXML claims a lower major or minor, so each conversion is tried on
 * both sides of its boundary. Further tests cover merging, cloning, UID replacement, reloading,
 * predefined colours and the state kept beside the document.
 */
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UBuildVersionHistory.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UDataCache.h"
#include "lu/assert_not_null.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/application/AuthenticatedCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/UFormatSettingsManager.h"
#include "model/ULoadSaveContext.h"
#include "service/UVersionInfo.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::LoadContextOf;
using lu_test::NodeBytes;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Fixed UIDs let a test find the same object in the original, a copy and a merge result. OldAmount
// is given to the Amount attribute in SetUp; Missing is given to no table or attribute and serves
// as a key of the snapshot mapping.
const TUID Orders(0x10, 1), Red(0xC0, 1), Module(0xD0, 1), Missing(0xE0, 1), OldAmount(0xF0, 1);

// The order counts: tests compare it with the order in the written document, and the pass kinds
// below take the list from its second entry on. A new section has to be added here at the place
// where it is written.
const std::vector<std::string> AllSections = {"LumoraVersionInfo", "BuildVersionHistory", "LumoraProjectSettings",
                                              "ModulesInfo",       "DisplaySettings",     "ColorManager",
                                              "SnapshotMapping",   "UIDHistory",          "LumoraMultiDataset80",
                                              "NavInfo",           "CompatMapping"};

// The whole document as bytes, for tests that demand that nothing at all changed. Where a
// difference should be pinned to one section, NodeBytes on that section is used instead.
std::string DocumentBytes(const TBXMLDocumentPtr& document) {
  TStringStream stream;
  document->WriteToStream(stream);
  return stream.TakeData();
}

// Only the direct children of the root count as sections; their order is kept and nested nodes are
// not visited.
std::vector<std::string> SectionNames(const TBXMLDocumentPtr& document) {
  std::vector<std::string> names;
  for (const TBXMLNodePtr& child : document->DocumentElement()->FChildNodes) names.push_back(child->FName);
  return names;
}

// A new application with a data-source table of two attributes, a colour, a module, a UID history entry,
// a snapshot mapping entry, a build version and one entry in each compatibility map.
class ApplicationDocument : public testing::Test {
 protected:
  TApplication App{nullptr};
  TTable* OrdersTable = nullptr;

  void SetUp() override {
    OrdersTable = lu_test::NewSalesApplication(App, Orders);
    // The UID is overwritten after the attribute was added, so the cache from UID to attribute has
    // to be rebuilt below, once both attributes are in place.
    AddPlainAttribute(OrdersTable, "Amount", adtInteger, {"1", "2"})->FUID = OldAmount;
    AddPlainAttribute(OrdersTable, "Customer", adtString, {"a", "b"});
    App.MultiDataSet().RebuildAttributeUIDCache(false);
    App.ColorManager().SetColor(TUIDColor("Red", 0xFFFF0000u, Red), TUID::TreeRootId(), 0);
    TModuleSettings module;
    module.FUID = Module;
    module.Code = "sales";
    module.Name = "Sales";
    App.Modules.Modules.push_back(module);
    App.UIDHistory.push_back({TUID(1, 5), TUID(1, 6), TDateTime(45000.5), "Orders.Old"});
    // The entry is keyed by its own UID and maps to Amount, so it has content that a round trip
    // could lose and that the conversion and replacement tests can look up.
    TSnapshotUIDError entry;
    entry.UID = Missing;
    entry.Name = "Region";
    entry.MapTo = {OldAmount};
    App.SnapshotMapping[Missing] = entry;
    App.BuildVersionHistory.insert("1.0.0");
    App.CompatAttributeMapping["Old amount"] = OldAmount;
    App.FilterMapping["Old filter"].UID = TUID(0xAB, 1);
    App.ViewMapping["Old view"].UID = TUID(0xAC, 1);
  }
  // Loading and converting may log; taking the collected messages here keeps those of one test out
  // of the next.
  void TearDown() override { TakeCollectedLogMessages(); }
};

// Each container form, and the bare tree, gives back every section as it was written.
TEST_F(ApplicationDocument, EverySectionComesBackThroughEachForm) {
  using TForm = lu_test::TDocumentForm;
  const auto container = lu_test::ThroughContainer;
  const std::vector<TForm> forms = {
      {"BXML", container("BXML")},
      {"BPLN", container("BPLN")},
      {"tree", [](TApplication&, const TBXMLDocumentPtr& document) { return document; }},
  };
  const TBXMLDocumentPtr written = App.WriteApplicationDocument(nullptr);
  ASSERT_THAT(SectionNames(written), ElementsAreArray(AllSections));
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    // The document goes through the form, into an empty application and out again. Comparing what
    // was written first with what the copy writes covers reading and writing together, without
    // listing the fields of a section.
    const TBXMLDocumentPtr read = form.Pass(App, written);
    TApplication copy(nullptr);
    copy.LoadFromDocument(LoadContextOf(*read), read->DocumentElement());
    EXPECT_TRUE(copy.Opened);
    const TBXMLDocumentPtr again = copy.WriteApplicationDocument(nullptr);
    ASSERT_THAT(SectionNames(again), ElementsAreArray(AllSections));
    // Compared one by one, so that a failure names the section that differs.
    for (const std::string& section : AllSections) {
      SCOPED_TRACE(section);
      EXPECT_EQ(NodeBytes(written->DocumentElement()->FindChild(section)),
                NodeBytes(again->DocumentElement()->FindChild(section)));
    }
  }
}

// Which sections a pass of each context kind writes, in order.
TEST_F(ApplicationDocument, ThePassKindDecidesTheSections) {
  struct TRow {
    const char* Name;
    TRenameState Kind;
    std::vector<std::string> Sections;
  };
  // The version header is left out of every row, since the rows differ only in what follows it.
  const std::vector<std::string> allButHeader(AllSections.begin() + 1, AllSections.end());
  const std::vector<TRow> rows = {
      {"plain", rtNone, allButHeader},
      {"scan", rtListUsed,
       {"BuildVersionHistory", "LumoraProjectSettings", "ModulesInfo", "DisplaySettings", "ColorManager",
        "LumoraMultiDataset80", "NavInfo"}},
      {"replacement", rtApplyUIDMapping,
       {"BuildVersionHistory", "LumoraProjectSettings", "ModulesInfo", "DisplaySettings", "ColorManager",
        "SnapshotMapping", "LumoraMultiDataset80", "NavInfo", "CompatMapping"}},
      {"colours", rtProcessColors,
       {"BuildVersionHistory", "LumoraProjectSettings", "ModulesInfo", "DisplaySettings", "ColorManager",
        "SnapshotMapping", "UIDHistory", "LumoraMultiDataset80", "NavInfo"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The kind alone selects the sections. The callbacks do nothing because only the section names
    // are looked at, but a scan, a replacement or a colour pass gets its callbacks like a real
    // one.
    TLoadSaveContext context;
    context.Kind = row.Kind;
    context.OnUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
    context.OnColor = [](TLUColor&) {};
    context.SkipMappingHistoryLogging = true;
    const TBXMLDocumentPtr document = App.WriteApplicationDocument(&context);
    std::vector<std::string> names = SectionNames(document);
    // Drops the version header, which the expected lists leave out.
    names.erase(names.begin());
    EXPECT_EQ(names, row.Sections);
  }
  // A context without a kind that only skips the build versions: index 0 is the header, so index 1
  // shows that the project settings have moved up to directly follow it.
  TLoadSaveContext undo;
  undo.SkipBuildVersionHistory = true;
  EXPECT_EQ(SectionNames(App.WriteApplicationDocument(&undo))[1], "LumoraProjectSettings");
}

TEST_F(ApplicationDocument, SavingAddsTheRunningBuildToTheDocumentOnly) {
  const TBXMLDocumentPtr first = App.WriteApplicationDocument(nullptr);
  const TBXMLDocumentPtr second = App.WriteApplicationDocument(nullptr);
  // Writing does not touch the set in memory, it still holds 1.0.0 alone. The document gets the
  // running build as well, which is why the copy loaded below ends with two entries, and writing
  // twice gives the same bytes because nothing piles up.
  EXPECT_EQ(App.BuildVersionHistory, std::set<std::string>{"1.0.0"});
  EXPECT_EQ(NodeBytes(first->DocumentElement()->FindChild("BuildVersionHistory")),
            NodeBytes(second->DocumentElement()->FindChild("BuildVersionHistory")));
  TApplication copy(nullptr);
  copy.LoadFromDocument(LoadContextOf(*first), first->DocumentElement());
  EXPECT_EQ(copy.BuildVersionHistory.size(), 2u);
  EXPECT_TRUE(copy.BuildVersionHistory.contains("1.0.0"));
}

TEST_F(ApplicationDocument, OnlySupportedMajorVersionsLoad) {
  struct TRow {
    int32_t Major;
    std::string Message;
  };
  // The accepted majors run from 40 to 218, both included; the rows test each end and the value
  // just outside it. Major 13 is refused with a text of its own, different from that for 39, and
  // each text starts with the application's name.
  const std::vector<TRow> rows = {
      {13, "Sales: The charts you are using were constructed with an older version of the platform, please update "
           "the application."},
      {39, "Sales: This application was created with a version we cannot load anymore."},
      {219, "Sales: The charts you are using were constructed with a newer version of the platform."},
      {40, "(no exception)"},
      {218, "(no exception)"},
  };
  // One document serves all rows: the version checked is that of the TLoadSave built in the loop,
  // not the one in the document's header.
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Major);
    TApplication target(nullptr);
    target.ApplicationName = "Sales";
    TLoadSave load(lseLoadXML, TVersionSet(row.Major, {}), ApplicationCurrentMinorVersion);
    const std::string error = ErrorText<lu::exception>([&] { target.tofromXML(load, document->DocumentElement()); });
    EXPECT_EQ(error, row.Message);
    if (row.Message == "(no exception)") {
      // No exception alone would not show that anything was read, so the accepted versions must
      // also have brought the table along.
      EXPECT_NE(target.MultiDataSet().GetTableByUID(Orders), nullptr);
    }
  }
}

// Earlier builds wrote minor 213; their documents open as ones of this build's minor 210, which saving
// then writes.
TEST_F(ApplicationDocument, DocumentsOfTheLaterMinor213StillOpen) {
  const TBXMLDocumentPtr written = App.WriteApplicationDocument(nullptr);
  const TBXMLNodePtr info = written->DocumentElement()->FindChild("LumoraVersionInfo");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->FindChild("ProjectVersionMinor")->FValue, "210");
  // Changes the header in place, so LoadContextOf now reads 213 from the document, unlike tests
  // that pass a version by hand.
  info->FindChild("ProjectVersionMinor")->SetValue("213");
  TApplication copy(nullptr);
  copy.ApplicationName = "Sales";
  const TLoadSave load = LoadContextOf(*written);
  EXPECT_EQ(load.MinorVersion(), TVersionSet(213, {}));
  copy.LoadFromDocument(load, written->DocumentElement());
  EXPECT_TRUE(copy.Opened);
  const TBXMLDocumentPtr again = copy.WriteApplicationDocument(nullptr);
  EXPECT_EQ(again->DocumentElement()->FindChild("LumoraVersionInfo")->FindChild("ProjectVersionMinor")->FValue, "210");
  for (const std::string& section : AllSections) {
    // The headers differ on purpose, 213 in the changed document and 210 in the one saved again;
    // everything else must be equal byte for byte.
    if (section == "LumoraVersionInfo") continue;
    SCOPED_TRACE(section);
    EXPECT_EQ(NodeBytes(written->DocumentElement()->FindChild(section)),
              NodeBytes(again->DocumentElement()->FindChild(section)));
  }
}

TEST_F(ApplicationDocument, DocumentsBefore59TakeTheirDisplaySettingsFromTheFormatSettings) {
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  const TBXMLNodePtr root = document->DocumentElement();
  // Turns the current document into the shape of major 58: no display settings section, the format
  // settings in a section of their own and the text for null values among the project settings.
  root->RemoveChild(root->FindChild("DisplaySettings"));
  const TBXMLNodePtr format = root->AddChild("ProjectFormatSettings");
  TFormatSettings settings = NewApplicationFormatSettings;
  settings.DecimalSeparator() = ",";
  // The format settings are saved with major 58 too, so that they have the layout the load below
  // expects.
  const TLoadSave save(lseSaveXML, TVersionSet(58, {}), ApplicationCurrentMinorVersion);
  settings.tofromXML(save, format);
  root->FindChild("LumoraProjectSettings")->AddChild("NullValueDisplayString")->SetValue("n/a");

  TApplication target(nullptr);
  TLoadSave load(lseLoadXML, TVersionSet(58, {}), ApplicationCurrentMinorVersion);
  target.tofromXML(load, root);
  // The separator and the null text come from the changed nodes. The words for true and false and
  // the switches are not in the document, so these are the values the conversion fills in.
  const TDisplaySettings& display = target.DisplaySettings;
  EXPECT_EQ(display.Format.DecimalSeparator(), ",");
  EXPECT_EQ(display.NullValueDisplayString, "n/a");
  EXPECT_EQ(display.TrueStr, "True");
  EXPECT_EQ(display.FalseStr, "False");
  EXPECT_TRUE(display.UseTrueStr && display.UseDateFormat && display.UseLocaleString);
  EXPECT_FALSE(display.UseCustomSort);

  // The counterpart at the current version needs a freshly written document, because the first one
  // has lost its display settings section.
  TApplication current(nullptr);
  const TBXMLDocumentPtr fresh = App.WriteApplicationDocument(nullptr);
  current.tofromXML(LoadContextOf(*fresh), fresh->DocumentElement());
  EXPECT_EQ(current.DisplaySettings, App.DisplaySettings);
}

TEST_F(ApplicationDocument, OlderDocumentsAreConvertedOnLoad) {
  App.SnapshotMapping[Missing].ParentID = TUID(0xAA, 1);
  TModuleSettings second;
  second.FUID = TUID(0xD0, 2);
  second.Code = "finance";
  App.Modules.Modules.push_back(second);
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // Reads the same document under any version pair into a new application, so the results differ
  // only by the conversions that the version triggers. The application is returned as a pointer
  // and lives as long as the caller keeps it; a call used inside an expression lives until that
  // statement ends.
  const auto load = [&](int32_t major, int32_t minor) {
    auto target = std::make_unique<TApplication>(nullptr);
    target->tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(minor, {})),
                      document->DocumentElement());
    return target;
  };

  // The baseline: at the current version neither the parent of the snapshot entry nor the module's
  // UID is changed.
  const auto current = load(CurrentMajorFormatVersion, CurrentMinorFormatVersion);
  EXPECT_EQ(current->SnapshotMapping.at(Missing).ParentID, TUID(0xAA, 1));
  EXPECT_EQ(current->Modules.Modules[0].FUID, Module);

  // At minor 118 the stored parent is discarded and comes back as the default UID.
  EXPECT_EQ(load(CurrentMajorFormatVersion, 118)->SnapshotMapping.at(Missing).ParentID, TUID());

  // At major 144 a module's stored UID is replaced by one computed from its code. Two modules with
  // different codes show that the results differ, and a second load shows that they do not depend
  // on the run, so references to a module stay valid from one load to the next.
  const auto modules = load(144, CurrentMinorFormatVersion);
  const auto again = load(144, CurrentMinorFormatVersion);
  ASSERT_EQ(modules->Modules.Modules.size(), 2u);
  EXPECT_NE(modules->Modules.Modules[0].FUID, Module) << "derived from the code";
  EXPECT_NE(modules->Modules.Modules[0].FUID, modules->Modules.Modules[1].FUID);
  EXPECT_EQ(modules->Modules.Modules[0].FUID, again->Modules.Modules[0].FUID) << "the same on every load";
  EXPECT_EQ(modules->Modules.Modules[0].FUID, UIDFromOldName(TUID::UnconvertedOldId(), "sales"));
}

// Before the workspace scope, a table of an application at the top of its workspace read its files
// under the old application scope; such a document's tables take the workspace scope.
TEST_F(ApplicationDocument, OldApplicationScopedTablesAtTheWorkspaceTopTakeTheWorkspaceScope) {
  // The folder name is fixed, so whatever an aborted run left there is deleted first; it is
  // deleted again at the end.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-app-table-scope";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "workspaces/alice/ws/apps");
  const auto core = lu_test::MakeCoreAt(root.string() + "/", atWebLive);
  core->SetWorkspace("alice/ws", "", "");
  // The cast relies on the fixture's table being an external data source table. The scope is set
  // before writing so that the document carries the old value.
  static_cast<TTableDatasourceExternal*>(OrdersTable)->TableScope = dsApplicationBackwardCompat;
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // Against the first row, the second changes only the version and the third only the folder. The
  // scope is converted only when both hold: a major below 144 and a file directly in the
  // workspace's application root.
  const struct {
    const char* name;
    int32_t major;
    std::string folder;
    TDSTableScope scope;
  } cases[] = {
      {"old, at the top", 143, core->ApplicationsRoot(), dsWorkspace},
      {"current, at the top", 144, core->ApplicationsRoot(), dsApplicationBackwardCompat},
      {"old, in a folder below", 143, core->ApplicationsRoot() + "apps/", dsApplicationBackwardCompat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TApplication target(core.get());
    // The folder is taken from the file name, so it has to be set before loading.
    target.FileName = c.folder + "sales.lup";
    target.tofromXML(TLoadSave(lseLoadXML, TVersionSet(c.major, {}), TVersionSet(CurrentMinorFormatVersion, {})),
                     document->DocumentElement());
    const auto* orders = dynamic_cast<TTableDatasourceExternal*>(target.MultiDataSet().GetTableByUID(Orders));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->TableScope, c.scope);
  }
  TakeCollectedLogMessages();
  std::filesystem::remove_all(root);
}

// Process graphs of documents before catalogue colours take the predefined process-graph colours; a
// metric colour the designer had changed keeps its value.
TEST_F(ApplicationDocument, OldProcessGraphsReferToThePredefinedColours) {
  TDashboard& board = *App.NavInfo().FDashboards.front();
  // Adds a graph whose metric colour is a custom value without a catalogue UID. The returned
  // pointer stays valid because the dashboard takes over the object itself, not a copy.
  const auto addGraph = [&](const char* name, uint32_t metric) {
    auto graph = std::make_unique<TDashboardItemProcessGraph>(&board, name, dtBottomPane, Orders);
    graph->Settings->MetricColor = TLUColor{TUID(), "", metric, cmCustom};
    return static_cast<TDashboardItemProcessGraph*>(board.AddDashboardItem(std::move(graph), TUID::TreeRootId()));
  };
  // The first graph has the standard metric colour, the second one a changed colour; only the
  // first may be redirected to the catalogue.
  const TUID plainUID = addGraph("Plain", ProcessGraphMetricColor)->UID();
  const TUID changedUID = addGraph("Changed", 0xFF123456u)->UID();
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // The tests below rely on the order of this list: entry 0 is the metric colour, 1 that of
  // process A and 4 the additional colour.
  const std::vector<TUIDColor> defaults = GetProcessGraphPredefinedColors();
  ASSERT_EQ(defaults.size(), 5u);
  const auto load = [&](int32_t minor) {
    auto target = std::make_unique<TApplication>(nullptr);
    target->tofromXML(TLoadSave(lseLoadXML, TVersionSet(CurrentMajorFormatVersion, {}), TVersionSet(minor, {})),
                      document->DocumentElement());
    return target;
  };
  // Returns a reference into the given application, so that application must stay alive while the
  // settings are read; this is why old and current are kept in variables.
  const auto settingsOf = [](TApplication& app, const TUID& uid) -> TProcessGraphSettings& {
    return *lu::assert_not_null(dynamic_cast<TDashboardItemProcessGraph*>(app.NavInfo().FindDashboardItem(uid)))
                ->Settings;
  };
  // Minor 174 is converted and 175 is not. The conversion also adds the predefined colours to the
  // colour manager, as otherwise the new references would point at nothing.
  const auto old = load(174);
  const TProcessGraphSettings& plain = settingsOf(*old, plainUID);
  EXPECT_EQ(plain.MetricColor.UID, defaults[0].FUID);
  EXPECT_EQ(plain.AdditionalColor.UID, defaults[4].FUID);
  EXPECT_EQ(plain.AdditionalColor.Type, cmNormal);
  // The decision is made colour by colour: the changed metric colour keeps its value and has no
  // UID, while the colour of process A in the same graph, left alone, is redirected.
  const TProcessGraphSettings& changed = settingsOf(*old, changedUID);
  EXPECT_EQ(changed.MetricColor.Color, 0xFF123456u);
  EXPECT_TRUE(changed.MetricColor.UID.empty());
  EXPECT_EQ(changed.ProcessAColor.UID, defaults[1].FUID);
  for (const TUIDColor& color : defaults) EXPECT_NE(old->ColorManager().FindColor(color.FUID), nullptr);

  // One minor later nothing is converted: the colour has no reference and the catalogue has not
  // gained the predefined entries.
  const auto current = load(175);
  EXPECT_TRUE(settingsOf(*current, plainUID).AdditionalColor.UID.empty());
  EXPECT_EQ(current->ColorManager().FindColor(defaults[4].FUID), nullptr);
  TakeCollectedLogMessages();
}

// Join expressions of documents before they were kept by UID name their tables as the designer wrote
// them; loading such a document stores them by UID.
TEST_F(ApplicationDocument, OldJoinExpressionsAreStoredByUID) {
  auto owned = std::make_unique<TTableJoin>();
  owned->FName = "Joined";
  owned->FUID = TUID(0x60, 6);
  auto* join = static_cast<TTableJoin*>(App.MultiDataSet().AddTableWithoutNode(std::move(owned), false));
  // Written by name, as in an old document. The table is added without a navigation node and found
  // again by its UID after loading.
  join->FJoinExpression.SetText("Orders where true");
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  const auto expressionAt = [&](int32_t major) {
    TApplication target(nullptr);
    target.tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(CurrentMinorFormatVersion, {})),
                     document->DocumentElement());
    const auto* loaded = dynamic_cast<TTableJoin*>(target.MultiDataSet().GetTableByUID(TUID(0x60, 6)));
    // If the join did not load as a TTableJoin, this text makes the comparison fail readably
    // instead of dereferencing null.
    return loaded ? loaded->FJoinExpression.Text() : std::string("<no join>");
  };
  // Major 117 resolves the name Orders and stores the reference text of that table, leaving the
  // rest of the expression as it is. At 118 the expression counts as already stored by UID, so the
  // text is taken over unread, name and all.
  EXPECT_EQ(expressionAt(117), TableReferenceText(*OrdersTable) + " where true");
  EXPECT_EQ(expressionAt(118), "Orders where true");
}

TEST_F(ApplicationDocument, ADocumentWithoutNavigationLoadsEmptyAndLoadingChangesNoDocument) {
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  const std::string bytes = DocumentBytes(document);
  TApplication copy(nullptr);
  copy.LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
  EXPECT_EQ(DocumentBytes(document), bytes) << "loading leaves the document as it was";
  EXPECT_EQ(DocumentBytes(copy.WriteApplicationDocument(nullptr)), bytes)
      << "loading and saving an unchanged application gives the same bytes";

  const TBXMLNodePtr root = document->DocumentElement();
  root->RemoveChild(root->FindChild("NavInfo"));
  const std::string withoutNavigation = DocumentBytes(document);
  // The copy already holds the dashboards of the first load, so an empty list here shows that a
  // missing section clears the old content instead of leaving it.
  copy.LoadFromDocument(LoadContextOf(*document), root);
  EXPECT_TRUE(copy.NavInfo().FDashboards.empty());
  EXPECT_TRUE(copy.NavInfo().FTree.begin() == copy.NavInfo().FTree.end());
  EXPECT_EQ(DocumentBytes(document), withoutNavigation) << "a missing section is not added to the document";
}

TEST_F(ApplicationDocument, ADocumentWithoutTheDataSetKeepsTheSectionsBeforeIt) {
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  const TBXMLNodePtr root = document->DocumentElement();
  root->RemoveChild(root->FindChild("LumoraMultiDataset80"));
  TApplication target(nullptr);
  // The exception comes in the middle of the load and nothing is rolled back: modules and snapshot
  // mapping stand before the data set and have already been read. A caller that catches this holds
  // a partly filled application.
  EXPECT_EQ(ErrorText<lu::exception>([&] { target.tofromXML(LoadContextOf(*document), root); }),
            "Invalid application, maybe too old?");
  EXPECT_EQ(target.Modules.Modules.size(), 1u);
  EXPECT_TRUE(target.SnapshotMapping.contains(Missing));
}

TEST_F(ApplicationDocument, ACloneSharesNothing) {
  const std::string before = DocumentBytes(App.WriteApplicationDocument(nullptr));
  std::unique_ptr<TApplication> clone = App.Clone();
  EXPECT_TRUE(clone->Opened);
  EXPECT_EQ(DocumentBytes(clone->WriteApplicationDocument(nullptr)), before);
  // Each change hits a different part that a shallow copy would share: a table, a colour, a
  // dashboard and three plain containers.
  clone->MultiDataSet().GetTableByUID(Orders)->FName = "Renamed";
  clone->ColorManager().FindColor(Red)->Color = 0xFF00FF00u;
  clone->NavInfo().FDashboards.front()->DisplayName = "Other";
  clone->Modules.Modules.clear();
  clone->UIDHistory.clear();
  clone->SnapshotMapping.clear();
  // The clone is destroyed before the comparison, so an object owned by both would show up as
  // damage in the original as well.
  clone.reset();
  EXPECT_EQ(DocumentBytes(App.WriteApplicationDocument(nullptr)), before);
}

TEST_F(ApplicationDocument, ReplacingUIDsRecordsHistoryAndKeepsTheBrokenReferenceOutOfTheCompatibilityMaps) {
  const TUID NewAmount(0xF1, 1);
  App.FilterMapping["Old filter"].UID = OldAmount;
  App.UIDHistory.clear();
  // This replacement concerns only the UID of the snapshot entry, which the compatibility maps do
  // not use. The option keeps it out of the history, which therefore is still empty for the counts
  // below.
  ReplaceUIDs(App, MakeISerialize(App), {{Missing, NewAmount}}, {roSkipMappingHistoryLogging});
  EXPECT_TRUE(App.UIDHistory.empty()) << "the option leaves the history alone";

  // The replacement is recorded with the name the attribute had, made of table and attribute name.
  // The compatibility maps keep the old UID, because once pointed at the broken reference they
  // could no longer tell what they meant.
  ReplaceUIDs(App, MakeISerialize(App), {{OldAmount, TUID::BrokenReference()}}, {});
  EXPECT_EQ(App.CompatAttributeMapping.at("Old amount"), OldAmount) << "never re-pointed at the broken reference";
  EXPECT_EQ(App.FilterMapping.at("Old filter").UID, OldAmount);
  ASSERT_EQ(App.UIDHistory.size(), 1u);
  EXPECT_EQ(App.UIDHistory[0].OldUID, OldAmount);
  EXPECT_EQ(App.UIDHistory[0].NewUID, TUID::BrokenReference());
  EXPECT_EQ(App.UIDHistory[0].OldName, "Orders.Amount");

  // Because the maps still hold OldAmount, a later replacement with a real target can move them.
  // The history is appended to, so the earlier entry stays at index 0.
  ReplaceUIDs(App, MakeISerialize(App), {{OldAmount, NewAmount}}, {});
  EXPECT_EQ(App.CompatAttributeMapping.at("Old amount"), NewAmount);
  EXPECT_EQ(App.FilterMapping.at("Old filter").UID, NewAmount);
  ASSERT_EQ(App.UIDHistory.size(), 2u);
  EXPECT_EQ(App.UIDHistory[1].NewUID, NewAmount);
}

TEST_F(ApplicationDocument, TheUIDHistoryMergesAppendOnly) {
  // Makes entries that differ only in their UIDs; the rest is constant, so equal numbers give
  // equal entries.
  const auto entry = [](uint64_t n) { return TUIDHistoryEntry{TUID(n, 1), TUID(n, 2), TDateTime(1.0), ""}; };
  TApplication mine(nullptr), theirs(nullptr);
  // Base has 1, mine adds 2 and 3, theirs adds 4. The merge keeps the common start, then appends
  // the additions of mine and after them those of theirs: 1, 2, 3, 4.
  App.UIDHistory = {entry(1)};
  mine.UIDHistory = {entry(1), entry(2), entry(3)};
  theirs.UIDHistory = {entry(1), entry(4)};
  Nodes nodes;
  nodes.Base = App.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Mine = mine.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Thrs = theirs.WriteApplicationDocument(nullptr)->DocumentElement();
  // The merge writes its sections into this empty root, so each merge gets a new one; the sections
  // of an earlier merge would otherwise still be in it.
  nodes.Result = MakeBXMLNode("LumoraProjectFile");
  TMergeConflict parent;
  TApplication::ThreewayMergeSections({&App, &mine, &theirs}, nodes, parent);

  TApplication merged(nullptr);
  std::vector<TUIDHistoryEntry> history;
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TBXMLNodePtr section = nodes.Result->FindChild("UIDHistory");
  ASSERT_NE(section, nullptr);
  // Each child is read straight into a new element, which keeps the document order that the
  // comparison checks.
  for (const TBXMLNodePtr& child : section->FChildNodes) history.emplace_back().tofromXML(load, child);
  EXPECT_THAT(history, ElementsAre(entry(1), entry(2), entry(3), entry(4)));

  // Theirs now equals base, so only mine has changed and its section must be taken over byte for
  // byte.
  theirs.UIDHistory = {entry(1)};
  nodes.Thrs = theirs.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Result = MakeBXMLNode("LumoraProjectFile");
  TApplication::ThreewayMergeSections({&App, &mine, &theirs}, nodes, parent);
  EXPECT_EQ(NodeBytes(nodes.Result->FindChild("UIDHistory")), NodeBytes(nodes.Mine->FindChild("UIDHistory")))
      << "one side unchanged: the other side's list";
}

// A version that sorts before one of base's entries was dropped by an append-only merge.
TEST_F(ApplicationDocument, TheBuildVersionHistoryMergesAsTheUnionOfAllSides) {
  TApplication mine(nullptr), theirs(nullptr);
  // Base starts empty, but writing adds the running build to every side. All three sections
  // therefore share that entry, and the expected union contains it once.
  App.BuildVersionHistory.clear();
  // An opening bracket sorts before a letter, so the first version stands ahead of the others in
  // the set, which is the position a merge that only appends would miss.
  mine.BuildVersionHistory = {"(test version 0)", "test version 1", "test version 2"};
  theirs.BuildVersionHistory = {"test version 2", "test version 3"};
  Nodes nodes;
  nodes.Base = App.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Mine = mine.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Thrs = theirs.WriteApplicationDocument(nullptr)->DocumentElement();
  nodes.Result = MakeBXMLNode("LumoraProjectFile");
  TMergeConflict parent;
  TApplication::ThreewayMergeSections({&App, &mine, &theirs}, nodes, parent);

  const TBXMLNodePtr section = nodes.Result->FindChild("BuildVersionHistory");
  ASSERT_NE(section, nullptr);
  std::set<std::string> versions;
  tofromBuildVersions(LoadContextOf(*App.WriteApplicationDocument(nullptr)), section, versions);
  EXPECT_EQ(versions, (std::set<std::string>{"(test version 0)", "test version 1", "test version 2",
                                             "test version 3", GetVersionText()}));
  // Reading into a set hides duplicates; the number of nodes does not.
  EXPECT_EQ(section->FChildNodes.size(), versions.size()) << "each version once";
}

TEST_F(ApplicationDocument, TheFileDateIsUTCWhateverTheTimeZone) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lumora-app-filedate";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "app.lup").string();
  {
    // The inner block closes the stream, so the file is complete before its date and content are
    // read.
    TFileStream stream(path, fmCreate);
    App.WriteProjectDocument(stream, "BPLN", "", nullptr);
  }
  // The value is copied because setenv may invalidate the pointer that getenv returned. The
  // pointer itself is used later only to tell whether the variable was set, so an unset zone is
  // removed again rather than set to an empty text.
  const char* zone = std::getenv("TZ");
  const std::string saved = zone ? zone : "";
  // Tokyo is nine hours ahead of UTC, so a date in local time would be off by 0.375 days, far more
  // than the tolerance below. tzset makes the C library take up the new zone.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  TApplication target(nullptr);
  target.FileName = path;
  target.ReloadFromFile();
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The date counts days: the offset of the Unix epoch plus the modification time in seconds,
  // nanoseconds included, divided by 86400. The tolerance of 1e-7 days is about 9 milliseconds.
  const double expected = static_cast<double>(UnixDateDelta) +
                          (static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9) /
                              86400.0;
  EXPECT_NEAR(target.FileDate.Val(), expected, 1e-7);
  // Compared exactly, without a tolerance: a date that differed in its last digits would make an
  // untouched file look changed.
  EXPECT_EQ(target.FileDate.Val(), ProjectFileDate(path).Val()) << "the save check compares the same clock";
  EXPECT_EQ(target.FileName, path);
  EXPECT_TRUE(target.Opened);
  if (zone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  std::filesystem::remove_all(folder);
  // Once the file is gone its date is 0 and no exception is thrown.
  EXPECT_EQ(ProjectFileDate(path).Val(), 0.0);
}

TEST_F(ApplicationDocument, ANewApplicationHasOneDashboardWithOneChartInAMenuAndTab) {
  App.FileName = "app.lup";
  // Clear(1) keeps the file name, whereas Clear(0), used further down, empties it;
  // InitNewApplication empties it in any case. The UID history outlives both calls here.
  App.Clear(1);
  EXPECT_EQ(App.FileName, "app.lup");
  App.InitNewApplication();
  EXPECT_EQ(App.FileName, "");
  ASSERT_EQ(App.MultiDataSet().GetTables().size(), 1u);
  EXPECT_EQ(App.MultiDataSet().GetTables()[0]->Name(), "Globals");
  EXPECT_EQ(App.UIDHistory.size(), 1u) << "kept";
  const TNavInfo& navigation = App.NavInfo();
  ASSERT_EQ(navigation.FDashboards.size(), 1u);
  const TDashboard& dashboard = *navigation.FDashboards[0];
  EXPECT_EQ(dashboard.DisplayName, "New dashboard");
  EXPECT_EQ(dashboard.InternalName, "New_dashboard");
  ASSERT_EQ(dashboard.Dashels.size(), 1u);
  EXPECT_EQ(dashboard.Dashels[0]->Name, "New chart");
  // The tree is walked from the root to the menu, the tab and the dashboard. Children wants the
  // node id of the parent, while the group or dashboard behind a node is found by the UID of its
  // item; the two are not interchangeable.
  const std::vector<TSmallGroupedListItem*> menus = navigation.FTree.Children(TUID::TreeRootId());
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(navigation.FGroups.Find(menus[0]->Item.UID)->Name, "New menu");
  const std::vector<TSmallGroupedListItem*> tabs = navigation.FTree.Children(menus[0]->NodeId);
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(navigation.FGroups.Find(tabs[0]->Item.UID)->Type, niDashboardTab);
  EXPECT_EQ(navigation.FTree.Children(tabs[0]->NodeId)[0]->Item.UID, dashboard.FUID);
  EXPECT_EQ(App.NavInfo().FindFirstVisibleDashboard(TUID::TreeRootId()), &dashboard);
}

TEST_F(ApplicationDocument, EnsureColorsAddsOnlyUnknownColoursToThePredefinedGroup) {
  const size_t groups = App.ColorManager().ColorGroups.size();
  // The colour is known by its UID, so the different value passed here is ignored: Red stays
  // 0xFFFF0000 and no group is created.
  App.EnsureColors({TUIDColor("Red", 0xFF000000u, Red)});
  EXPECT_EQ(App.ColorManager().ColorGroups.size(), groups) << "all known: nothing changes";
  EXPECT_EQ(App.ColorManager().FindColor(Red)->Color, 0xFFFF0000u);
  const TUID Blue(0xC0, 2), Green(0xC0, 3);
  App.EnsureColors({TUIDColor("Blue", 0xFF0000FFu, Blue), TUIDColor("Green", 0xFF00FF00u, Green)});
  ASSERT_EQ(App.ColorManager().ColorGroups.size(), groups + 1);
  const TColorGroup& group = App.ColorManager().ColorGroups.begin()->second;
  EXPECT_EQ(group.Name, "Predefined colors");
  // A colour belongs to a group through its tree node, whose parent is the node id of the group's
  // node and not the UID of the group.
  const TSmallGroupedListItem* groupNode = App.ColorManager().ColorTree.FindNode(group.FUID);
  ASSERT_NE(groupNode, nullptr);
  EXPECT_EQ(App.ColorManager().ColorTree.FindNode(Blue)->Parent.UID, groupNode->NodeId);
  EXPECT_EQ(App.ColorManager().ColorTree.FindNode(Green)->Parent.UID, groupNode->NodeId);
}

TEST_F(ApplicationDocument, APendingConflictTravelsWithTheDocumentUnlessSkipped) {
  // A conflict without any sides is enough, as only its presence and its identity are checked.
  App.MergeConflict = std::make_unique<TApplicationMergeConflict>(&App, nullptr, nullptr, nullptr, nullptr);
  std::unique_ptr<TApplication> clone = App.Clone();
  ASSERT_NE(clone->MergeConflict, nullptr);
  EXPECT_NE(clone->MergeConflict.get(), App.MergeConflict.get()) << "its own conflict";
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // The conflict is stored in a section that merging leaves alone.
  EXPECT_EQ(document->DocumentElement()->FindChild("Conflicts")->FMergeType, mtDontMerge);

  const TApplicationMergeConflict* previous = clone->MergeConflict.get();
  document->DocumentElement()->RemoveChild(document->DocumentElement()->FindChild("Conflicts"));
  // Three cases are told apart on load: a conflict section is read, this marker keeps the conflict
  // already in memory, and with neither of them the conflict is dropped, as the last load shows.
  document->DocumentElement()->AddChild("SkipConflicts")->SetValue("True");
  clone->LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
  EXPECT_EQ(clone->MergeConflict.get(), previous) << "skipped: the pending conflict stays";
  document->DocumentElement()->RemoveChild(document->DocumentElement()->FindChild("SkipConflicts"));
  clone->LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
  EXPECT_EQ(clone->MergeConflict, nullptr);
}

TEST_F(ApplicationDocument, OldNavigationGroupsStoredTheirKindAsAWord) {
  struct TRow {
    const char* Word;
    TNavInfoType Type;
  };
  // The last row stands for any word that is not known: it falls back to niRoot and raises no
  // error.
  const std::vector<TRow> rows = {{"tablist", niDashboardMenu},   {"alterlist", niDashboardTab},
                                  {"menulist", niDashboardSubMenu}, {"dashboard", niDashboard},
                                  {"other", niRoot}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Word);
    const TBXMLNodePtr node = MakeBXMLNode("group");
    node->AddChild("FUID")->SetValue(TUID(7, 7).ToString());
    node->AddChild("Type")->SetValue(row.Word);
    TNavInfoGroup group;
    // Read as major 211 the kind is a word. Saving with the current version writes the number of
    // the enum value, so the enum's numbers are part of the file format and must not be
    // rearranged.
    group.tofromXML(TLoadSave(lseLoadXML, TVersionSet(211, {}), ApplicationCurrentMinorVersion), node);
    EXPECT_EQ(group.Type, row.Type);
    const TBXMLNodePtr saved = MakeBXMLNode("group");
    group.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
    EXPECT_EQ(saved->FindChild("Type")->Value(), std::to_string(static_cast<int32_t>(row.Type)));
  }
}

TEST_F(ApplicationDocument, AViewTakesItsPredefinedColoursFromTheWorkspaceQuickstart) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-app-quickstart";
  std::filesystem::remove_all(root);
  const std::string workspace = root.string() + "/workspaces/alice/ws/";
  std::filesystem::create_directories(workspace + "resources");
  const TUID Quick(0xC1, 1), Unused(0xC1, 2);
  {
    // The fixture's App plays the quickstart application here: it gets two colours, of which the
    // view will use one, and is saved where the workspace looks for it. The block closes the file
    // before it is read.
    App.ColorManager().SetColor(TUIDColor("Quick blue", 0xFF0000FFu, Quick), TUID::TreeRootId(), 0);
    App.ColorManager().SetColor(TUIDColor("Unused", 0xFF00FFFFu, Unused), TUID::TreeRootId(), 0);
    TFileStream stream(workspace + "resources/Quickstart.lup", fmCreate);
    App.WriteProjectDocument(stream, "BPLN", "", nullptr);
  }
  // Declared before the application that holds a pointer to it, so that it is destroyed after it.
  const auto core = lu_test::MakeCoreAt(root.string() + "/", atWebLive);
  core->SetWorkspace("alice/ws", "", "");
  TApplication app(core.get());
  TView view(nullptr, &app);
  view.FUID = TUID(0xEE, 1);
  auto second = std::make_unique<TViewLevel>(&view);
  // A view starts with one level, so it has two after this insertion.
  view.InsertLevel(std::move(second), 1);
  for (TViewLevel* level : view.GetLevels()) {
    level->BackgroundColorType = bgcFixed;
    // The level carries only the reference, with 0 as its value. The blue expected below can
    // therefore only come from the quickstart application.
    level->BackgroundColor = TLUColor{Quick, "Quick blue", 0, cmNormal};
  }
  const std::vector<TUIDColor> colors = app.GetPredefinedColorsForView(view);
  ASSERT_EQ(colors.size(), 2u) << "a colour used twice is listed twice";
  EXPECT_EQ(colors[0].FUID, Quick);
  EXPECT_EQ(colors[0].Name, "Quick blue");
  EXPECT_EQ(colors[0].Color, 0xFF0000FFu);
  TApplication* quickstart = &app.QuickstartApplication();
  EXPECT_TRUE(quickstart->MultiDataSet().GetTables().empty()) << "only views, navigation, colours and settings";
  // The second call must not read the file again; the same address shows that the application was
  // kept.
  app.GetPredefinedColorsForView(view);
  EXPECT_EQ(&app.QuickstartApplication(), quickstart) << "read once";

  // The list contains the colour twice, which EnsureColors has to cope with. The unused colour was
  // never in the list and so does not reach the application.
  app.EnsureColors(colors);
  EXPECT_NE(app.ColorManager().FindColor(Quick), nullptr);
  EXPECT_EQ(app.ColorManager().FindColor(Unused), nullptr);
  std::filesystem::remove_all(root);
}

// Colour references of documents before colours carried their own alpha become own colours: the
// catalogue's red, green and blue with the reference's own alpha. Other colours stay, and loading such
// a document leaves references and own colours as they were.
TEST_F(ApplicationDocument, LegacyColourReferencesBecomeOwnColoursKeepingTheirAlpha) {
  TDashboard& dashboard = *App.NavInfo().FDashboards[0];
  auto item = std::make_unique<TDashboardItemView>(&dashboard, "Legacy chart", dtLeftPane);
  // The reference stays valid after the item is moved into the dashboard, because only the owning
  // pointer changes hands.
  TView& view = *item->FView;
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 2);
  dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
  const std::vector<TViewLevel*> levels = view.GetLevels();
  ASSERT_EQ(levels.size(), 3u);
  const TLUColor reference{Red, "Red", 0xFFFFFFFFu, cmNormal};
  const TLUColor own{TUID(), "", 0x40123456u, cmCustom};
  // The three levels cover a legacy reference, a current one and an own colour; only the first may
  // change.
  levels[0]->BackgroundColor = TLUColor{Red, "Red", 0x80FFFFFFu, cmLegacyOldApplication};
  levels[1]->BackgroundColor = reference;
  levels[2]->BackgroundColor = own;
  const uint32_t resolved = App.ColorManager().ResolveColor(reference);

  App.ConvertLegacyColors();
  EXPECT_EQ(levels[0]->BackgroundColor.Type, cmCustom);
  // The lower 24 bits come from the catalogue and the top byte from the reference. If Red resolves
  // to 0xFFFF0000, the reference 0x80FFFFFF becomes 0x80FF0000, a half transparent red.
  EXPECT_EQ(levels[0]->BackgroundColor.Color, (resolved & 0x00FFFFFFu) | 0x80000000u);
  EXPECT_EQ(levels[1]->BackgroundColor, reference);
  EXPECT_EQ(levels[2]->BackgroundColor, own);

  // The converted level is set back to a reference, so that the load below shows that major 63
  // leaves current references alone.
  levels[0]->BackgroundColor = reference;
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  TApplication old(nullptr);
  old.tofromXML(TLoadSave(lseLoadXML, TVersionSet(63, {}), TVersionSet(CurrentMinorFormatVersion, {})),
                document->DocumentElement());
  const UUIDVectorMap<TDashboardItem>& items = old.NavInfo().FDashboards[0]->Dashels;
  // The item was added last, so it is the last one on the loaded dashboard too.
  const auto* loaded = dynamic_cast<const TDashboardItemView*>(items[items.size() - 1]);
  ASSERT_NE(loaded, nullptr);
  const std::vector<TViewLevel*> loadedLevels = loaded->FView->GetLevels();
  ASSERT_EQ(loadedLevels.size(), 3u);
  EXPECT_EQ(loadedLevels[0]->BackgroundColor.UID, Red);
  EXPECT_EQ(loadedLevels[0]->BackgroundColor.Type, cmNormal);
  EXPECT_EQ(loadedLevels[2]->BackgroundColor, own);
}

// A control kind without its own default: its default filter expression is empty.
class TBareControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  // The overrides return fixed values without looking at records, since the tests read only the
  // filter expression and whether the control is initialized.
  std::string TypeName() const override { return "TBareControl"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Documents before stored control filter expressions give every control its kind's default filter
// expression after loading; a control whose expression is already the default stays initialized.
TEST_F(ApplicationDocument, ControlsOfDocumentsBefore55GetTheirDefaultFilterExpression) {
  const auto addControl = [&](const std::string& name, const std::string& expression) {
    auto control = std::make_unique<TBareControl>(OrdersTable);
    control->FName = name;
    control->FDisplayName = name;
    control->FFilterExpression.SetText(expression);
    auto* added = static_cast<TBareControl*>(OrdersTable->AddAttribute(std::move(control), false, true));
    // Initialized at once, so that a conversion that resets the control can be seen afterwards.
    added->Initialize();
    return added;
  };
  App.Opened = true;
  TBareControl* filtered = addControl("Region filter", "true");
  TBareControl* plain = addControl("Plain filter", "");
  const TVersionSet minor(CurrentMinorFormatVersion, {});

  // The conversion is called directly on the filled application, without a document. The constant
  // is the first version that stores the expressions, so nothing changes at this version.
  App.ConvertOldDocument(TLoadSave(lseLoadXML, TVersionSet(MajorStoredControlFilterExpressions, {}), minor));
  EXPECT_EQ(filtered->FFilterExpression.Text(), "true") << "stored since this version: kept";
  EXPECT_TRUE(filtered->Initialized());

  // One version earlier the stored text cannot be meant, so the default replaces it: the
  // expression true becomes empty and the control has to be initialized again. The control that
  // was empty already is left as it was.
  App.ConvertOldDocument(TLoadSave(lseLoadXML, TVersionSet(MajorStoredControlFilterExpressions - 1, {}), minor));
  EXPECT_EQ(filtered->FFilterExpression.Text(), "");
  EXPECT_FALSE(filtered->Initialized());
  EXPECT_EQ(plain->FFilterExpression.Text(), "");
  EXPECT_TRUE(plain->Initialized()) << "no change, no de-initialization";
}

// Documents before levels said that their background is their dashboard item's: a level painted white on
// an item without a background, or painted the item's own background, shows the item's background
// after loading; levels with other colours or a background expression keep theirs.
TEST_F(ApplicationDocument, LevelsOfDocumentsBefore113ShowTheirItemsBackground) {
  TDashboard& dashboard = *App.NavInfo().FDashboards[0];
  const auto addItem = [&](bool usebackground, const TLUColor& itemBackground, const std::vector<TLUColor>& levels) {
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtLeftPane);
    item->usebackground = usebackground;
    item->BackgroundColor = itemBackground;
    TView& view = *item->FView;
    // A view already has its first level, so only the others are inserted; with three colours the
    // loop runs for 1 and 2.
    for (size_t i = 1; i < levels.size(); ++i)
      view.InsertLevel(std::make_unique<TViewLevel>(&view), static_cast<int32_t>(i));
    const std::vector<TViewLevel*> viewLevels = view.GetLevels();
    for (size_t i = 0; i < levels.size(); ++i) {
      // The third level is always given an expression, which makes it the one that must not change
      // whatever its colour is.
      viewLevels[i]->BackgroundColorType = i == 2 ? bgcExpression : bgcFixed;
      viewLevels[i]->BackgroundColor = levels[i];
    }
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
  };
  const TLUColor white{TUID(), "", 0xFFFFFFFFu, cmCustom};
  const TLUColor grey{TUID(), "", 0xFFF5F5F5u, cmCustom};
  const TLUColor red{Red, "Red", 0xFFFFFFFFu, cmNormal};
  const TLUColor ownRed{TUID(), "", App.ColorManager().ResolveColor(red), cmCustom};
  // An item that shows no background: the white level changes, the grey one keeps its colour
  // although the unused background of the item is the same grey, and the third is white but has an
  // expression.
  addItem(false, grey, {white, grey, white});
  // An item with the catalogue's red as background: the first level has the same red as an own
  // colour, so resolved values must be compared and not references. White does not match here,
  // because the item does have a background.
  addItem(true, red, {ownRed, white, red});
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // Older documents said only whether a level's background is an expression.
  const std::function<void(const TBXMLNodePtr&)> addOldKeys = [&](const TBXMLNodePtr& node) {
    if (const TBXMLNodePtr type = node->FindChild("BackgroundColorType"))
      node->AddChild("BackgroundColorUseExpression")->SetValue(type->Value() == "2" ? "True" : "False");
    for (const TBXMLNodePtr& child : node->FChildNodes) addOldKeys(child);
  };
  addOldKeys(document->DocumentElement());

  const auto typesAt = [&](int32_t major) {
    TApplication loaded(nullptr);
    loaded.tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(CurrentMinorFormatVersion, {})),
                     document->DocumentElement());
    std::vector<std::vector<TBackgroundColorType>> types;
    // The chart that the new application brings along is not a TDashboardItemView and is skipped,
    // which leaves two lists for the two added items.
    for (const auto& item : loaded.NavInfo().FDashboards[0]->Dashels)
      if (const auto* viewItem = dynamic_cast<const TDashboardItemView*>(item.get())) {
        types.emplace_back();
        for (const TViewLevel* level : viewItem->FView->GetLevels()) types.back().push_back(level->BackgroundColorType);
      }
    return types;
  };
  using Types = std::vector<std::vector<TBackgroundColorType>>;
  // From this version on the stored type is taken as it is. One version earlier only the first
  // level of each item is changed.
  EXPECT_EQ(typesAt(MajorLevelBackgroundFromDashboardItem),
            (Types{{bgcFixed, bgcFixed, bgcExpression}, {bgcFixed, bgcFixed, bgcExpression}}));
  EXPECT_EQ(typesAt(MajorLevelBackgroundFromDashboardItem - 1),
            (Types{{bgcFromDashboardItem, bgcFixed, bgcExpression}, {bgcFromDashboardItem, bgcFixed, bgcExpression}}));
}

TEST_F(ApplicationDocument, TheNewApplicationsChartIsOnTheGlobalTable) {
  // The fixture adds a table and leaves the dashboard alone, so the chart at index 0 is the one
  // every new application starts with.
  const auto* chart =
      dynamic_cast<const TDashboardItemNativeChart*>(App.NavInfo().FDashboards.front()->Dashels[0]);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Settings.TableName.UID, App.MultiDataSet().GetGlobalTable()->UID());
  EXPECT_EQ(App.MultiDataSet().GetGlobalTable()->FName, "Globals");
}

TEST_F(ApplicationDocument, AReloadThatRemovesTheActiveDashboardEndsOnTheFirstOne) {
  TNavInfo& navigation = App.NavInfo();
  TDashboard* first = navigation.FDashboards.front().get();
  TDashboard* second = navigation.AddDashboard("Second", "", TUID::TreeRootId(), TUID());
  navigation.FixTree(TUID::TreeRootId());
  // The active item is placed on the second dashboard, so it disappears together with it.
  const TUID gone =
      second->AddDashboardItem(std::make_unique<TDashboardItemContainer>(second, "Gone", dtCenterPane), TUID::TreeRootId())
          ->UID();
  // As every reload of the product: on an opened application.
  App.Opened = true;
  navigation.FDashboards.ActiveDashboard = second;
  navigation.SetActiveDashboardItem(gone);
  // A reload that changes nothing comes first and has to restore the same dashboard.
  App.ReloadKeepingState([] {});
  EXPECT_EQ(navigation.FDashboards.ActiveDashboard, second) << "still there: kept";
  App.ReloadKeepingState([&] {
    // From here on the second dashboard is gone and its pointer must not be used; the checks below
    // use only the first one and the item's UID.
    navigation.FDashboards.Dashboards.Remove(second->FUID);
  });
  EXPECT_EQ(navigation.FDashboards.ActiveDashboard, first);
  // Switched, not just pointed at: the active item follows to the new dashboard.
  const TDashboardItem* active = navigation.GetActiveDashboardItem();
  ASSERT_NE(active, nullptr);
  EXPECT_NE(active->UID(), gone);
  EXPECT_EQ(first->FindDashboardItem(active->UID()), active);
  // An exception from the reload itself reaches the caller and is not swallowed while the state is
  // restored.
  EXPECT_THROW(App.ReloadKeepingState([] { throw lu::exception("reload failed"); }), lu::exception);
}

// What the reload left open on the authentication database is committed before the state comes back,
// so that no transaction of the reload outlives it.
TEST_F(ApplicationDocument, AReloadCommitsTheAuthenticationDatabaseTransactionItLeftOpen) {
  const lu_test::AuthenticatedCore authenticated("");
  TCore& core = *authenticated.Core;
  ASSERT_NE(core.SelectedAuthenticationDatabase(), nullptr);
  TApplication app(&core);
  lu_test::NewSalesApplication(app, Orders);
  // The reload opens the connection and returns without closing it; ReloadKeepingState has to end
  // what is left, so the database is no longer active afterwards.
  app.ReloadKeepingState([&] { core.AuthenticationDatabase.KeepOpen("reload"); });
  EXPECT_FALSE(core.AuthenticationDatabase.isActive());
}

// An item that initializes while the application's database holds its connection open says so in the
// attribute log; without the open connection it does not.
TEST_F(ApplicationDocument, InitializingWhileTheDatabaseIsOpenIsLogged) {
  const lu_test::AuthenticatedCore authenticated("");
  TCore& core = *authenticated.Core;
  TApplication app(&core);
  lu_test::NewSalesApplication(app, Orders);
  app.Opened = true;
  TTableItemLocale* locale = app.GetTableItemLocale(NoDependencyTracking);
  locale->SetLocale("en");
  // Returns only the log lines that begin with the given text and were written during the call, so
  // other messages do not disturb the count.
  const auto initialize = [&] {
    return lu_test::AttrLogLines("Attribute initialize", [&] { (void)locale->InitializedOutput(); });
  };
  EXPECT_THAT(initialize(), testing::IsEmpty());
  // Without this the locale would still be initialized and the second call would compute nothing,
  // and so log nothing.
  locale->DeInitialize("test");
  // The computation is what is watched: the state stored by the first one must not stand for it.
  app.DataCache->Clear();
  core.AuthenticationDatabase.KeepOpen("test");
  EXPECT_THAT(initialize(), testing::ElementsAre("Attribute initialize when database is open: " + locale->LogName()));
  // The connection was kept open on request and is closed by hand, before the application and the
  // core are destroyed.
  core.AuthenticationDatabase.CloseKeptOpen();
}

TEST_F(ApplicationDocument, BrokenReferencesLeaveTheViewerAttributeLists) {
  // Red is the UID of a colour and not of an attribute, yet its entry stays: only the broken
  // reference is removed, not every entry that finds no attribute. The order of the others is
  // kept.
  OrdersTable->FViewerAttributesList = {{OldAmount, "Amount"}, {TUID::BrokenReference(), "Gone"}, {Red, "Other"}};
  App.RemoveBrokenReferenceEntries();
  EXPECT_EQ(OrdersTable->FViewerAttributesList,
            (std::vector<std::pair<TUID, std::string>>{{OldAmount, "Amount"}, {Red, "Other"}}));
}

TEST_F(ApplicationDocument, APlainPassChangesNothingAndAScanSkipsNamedGroupsWhenAsked) {
  const std::string before = DocumentBytes(App.WriteApplicationDocument(nullptr));
  TLoadSaveContext plain;
  // Runs the application through a full pass with an empty context. The application must write the
  // same bytes afterwards, and the pass leaves its data set in the context.
  SerializeToNewBXML(App, plain, *MakeISerialize(App));
  EXPECT_EQ(DocumentBytes(App.WriteApplicationDocument(nullptr)), before);
  EXPECT_EQ(plain.DataSet, &App.MultiDataSet());

  std::vector<std::string> members;
  // Runs a scan and returns how many member names it reported. Fewer names with the option set
  // show that parts were left out; which ones is not compared.
  const auto collect = [&](TReplaceOptions options) {
    members.clear();
    const auto onUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
    TLoadSaveContext context;
    context.Kind = rtListUsed;
    context.SkipNamedGroups = options.Contains(roSkipNamedGroups);
    context.OnUse = onUse;
    context.OnMemberName = [&](const std::string& name) { members.push_back(name); };
    SerializeToNewBXML(App, context, *MakeISerialize(App));
    return members.size();
  };
  const size_t all = collect({});
  EXPECT_LT(collect({roSkipNamedGroups}), all) << "the navigation groups are not entered";
}

// The null pointer is accepted on construction and refused only when the pass starts, with an
// exception in place of a crash.
TEST(ISerializableToFrom, ANullObjectIsRefused) {
  TApplication app(nullptr);
  TLoadSaveContext context;
  ISerializableToFrom<TApplication> none(nullptr);
  EXPECT_EQ(ErrorText<lu::exception>([&] { SerializeToNewBXML(app, context, none); }), "Object is nullptr");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

// The state the request handlers keep: favourites survive reading a document into the same object,
// the back/forward history never does, and emptying the application drops both.
TEST(ApplicationHandlerState, FavouritesSurviveAReloadButNotAnEmptying) {
  // A fixed seed makes the generated UIDs the same on every run.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  EXPECT_TRUE(app.Issues.empty());
  EXPECT_EQ(app.NodeInfoColumns.FIDColumnWidth, 100);
  EXPECT_EQ(&app.NodeInfoColumns.Application(), &app);
  EXPECT_EQ(&app.Favorites.Application(), &app);
  EXPECT_EQ(app.Favorites.HomeFavoriteID(), -1);
  EXPECT_TRUE(app.Favorites.Tree().Items.empty());
  EXPECT_EQ(app.Favorites.Tree().Root.NodeId, -1);
  EXPECT_EQ(app.BackForwardHistory.CurrentIndex, -1);
  EXPECT_EQ(app.BackForwardHistory.DroppedCount, 0);
  EXPECT_EQ(app.CopyBuffer, nullptr);
  EXPECT_FALSE(app.Opened);
  EXPECT_TRUE(app.LoadedFromDocument);
  EXPECT_TRUE(app.IsFirstApplicationOfFile);

  app.InitNewApplication();
  // Used twice, since the load and the emptying each need filled state to act on. The history's
  // numbers differ from the initial 0 and -1, so a missing reset would be noticed.
  const auto fillState = [&] {
    auto tree = std::make_unique<TGroupedList>();
    tree->Add(-1).Name = "Monthly";
    app.Favorites.SetTree(std::move(tree));
    app.BackForwardHistory.Entries.push_back(std::make_unique<TLUSnapShot>());
    app.BackForwardHistory.Entries.push_back(std::make_unique<TLUSnapShot>());
    app.BackForwardHistory.DroppedCount = 3;
    app.BackForwardHistory.CurrentIndex = 4;
  };
  fillState();
  app.FileName = "sales.lup";
  const TBXMLDocumentPtr document = app.WriteApplicationDocument(nullptr);
  // Loads into the very object that holds the state, the way a reload does; a new application
  // would have no favourites to keep. The file name survives as well.
  app.LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
  ASSERT_EQ(app.Favorites.Tree().Items.size(), 1u);
  EXPECT_EQ(app.Favorites.Tree().Items[0].Name, "Monthly");
  EXPECT_EQ(app.FileName, "sales.lup");
  EXPECT_TRUE(app.BackForwardHistory.Entries.empty());
  EXPECT_EQ(app.BackForwardHistory.DroppedCount, 0);
  EXPECT_EQ(app.BackForwardHistory.CurrentIndex, -1);

  fillState();
  // Clear(0) is the full emptying: it also drops the favourites and the file name that the load
  // has kept.
  app.Clear(0);
  EXPECT_TRUE(app.Favorites.Tree().Items.empty());
  EXPECT_EQ(app.FileName, "");
  EXPECT_TRUE(app.BackForwardHistory.Entries.empty());
  EXPECT_EQ(app.BackForwardHistory.CurrentIndex, -1);
}

// A project path of the release repository is read from the commit it names, as every other
// reader of application paths does.
class ApplicationDocumentInRepository : public lu_test::ConfigRootTest {};

TEST_F(ApplicationDocumentInRepository, AReloadReadsTheCommitThePathNames) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication source(nullptr);
  // A mark that can only come from the committed file, as the target never sets it.
  source.Settings.Version = "committed";
  TStringStream written;
  source.WriteProjectDocument(written, "BPLN", "", nullptr);
  const std::string commit = lu_test::WriteCommit(Root(), {{"apps/sales.lup", written.Data()}});
  TApplication target(nullptr);
  // The path carries the commit's id followed by the file's path inside the commit, the same path
  // under which WriteCommit stored it.
  target.FileName = "lu-git://commit/" + commit + "/apps/sales.lup";
  target.ReloadFromFile();
  EXPECT_EQ(target.Settings.Version, "committed");
  EXPECT_TRUE(target.Opened);
  EXPECT_EQ(target.FileDate.Val(), 0) << "no file of that name on disk";
}

}  // namespace
