// The application's document form, its container, copies and reloads, the section merge, and the upkeep
// of its ghosts.

#include "application/document/UApplication.h"

#include "UAssert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UBuildVersionHistory.h"
#include "application/document/UColorManager.h"
#include "application/document/UKivRenames.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UUsesList.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "data/UTableMergeConflict.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "merge/UThreewayMerge.h"
#include "model/UFormatSettingsManager.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UUIDColor.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "service/UVersionInfo.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

void tofromBuildVersions(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::set<std::string>& versions) {
  if (ToFrom.isSaving()) {
    for (std::string version : versions)
      ToFrom.tofromString(node->AddChild("", lutKeyValueList), version, "BuildVersion", "");
    return;
  }
  versions.clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    std::string version;
    ToFrom.tofromString(child, version, "BuildVersion", "");
    versions.insert(std::move(version));
  }
}

namespace {

TRenameState KindOf(const TLoadSave& ToFrom) { return ToFrom.State(); }

// Without a context, or with one of kind rtNone: a plain read or write.
bool PlainPass(const TLoadSave& ToFrom) { return KindOf(ToFrom) == rtNone; }

void tofromSnapshotMapping(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TSnapshotMapping& mapping) {
  if (ToFrom.isSaving()) {
    LU_ASSERT_REPORT(node->FChildNodes.empty() && node->FValue.empty(), "x->empty() && x->Text().empty()", __LINE__,
                     "");
    for (auto& [uid, entry] : mapping) entry.tofromXML(ToFrom, node->AddChild("", lutKeyValueList));
    return;
  }
  mapping.clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    TSnapshotUIDError entry;
    entry.tofromXML(ToFrom, child);
    const TUID key = entry.UID;
    mapping.insert_or_assign(key, std::move(entry));
  }
}

void tofromUIDHistory(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<TUIDHistoryEntry>& history) {
  if (ToFrom.isSaving()) {
    for (TUIDHistoryEntry& entry : history) entry.tofromXML(ToFrom, node->AddChild("", lutKeyValueList));
    return;
  }
  history.clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) history.emplace_back().tofromXML(ToFrom, child);
}

// One compatibility map: one child per entry, tagged with the old name in its tree-text form.
template <class Ref, class Member>
void tofromCompatMap(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::map<std::string, Ref>& map,
                     Member member) {
  if (ToFrom.isSaving()) {
    LU_ASSERT(node->FChildNodes.empty() && node->FValue.empty());
    for (auto& [name, ref] : map) {
      std::string tag = name;
      const TBXMLNodePtr probe = MakeBXMLNode("");
      ToFrom.tofromTreeText(probe, tag);
      (ToFrom.*member)(node->AddChild(probe->FValue, lutKeyValueList), ref, node->FName);
    }
    return;
  }
  map.clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    const TBXMLNodePtr probe = MakeBXMLNode("");
    probe->FValue = child->FName;
    std::string name;
    ToFrom.tofromTreeText(probe, name);
    Ref ref;
    (ToFrom.*member)(child, ref, node->FName);
    map.insert_or_assign(std::move(name), std::move(ref));
  }
}

// The attribute map keeps UIDs only; its references are written and read as attribute references.
void tofromAttributeMapping(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::map<std::string, TUID>& map) {
  std::map<std::string, TTableItemRef> refs;
  for (const auto& [name, uid] : map) refs[name].UID = uid;
  tofromCompatMap(ToFrom, node, refs, &TLoadSave::tofromAttributeRef);
  if (ToFrom.isSaving() && PlainPass(ToFrom)) return;
  map.clear();
  for (const auto& [name, ref] : refs) map.emplace(name, ref.UID);
}

// Old applications referred to the colours of their own colour list; they become custom colours with
// the resolved value and the reference's own alpha.
// A level whose background was plain white on an item without a background of its own, or the item's
// own background, shows the item's background.
void TakeLevelBackgroundsFromDashboardItems(TApplication& application) {
  const TColorManager& colors = application.ColorManager();
  for (const auto& dashboard : application.NavInfo().FDashboards)
    for (const auto& item : dashboard->Dashels) {
      const auto* viewItem = dynamic_cast<const TDashboardItemView*>(item.get());
      if (!viewItem) continue;
      const uint32_t itemBackground = colors.ResolveColor(viewItem->BackgroundColor);
      for (TViewLevel* level : viewItem->FView->GetLevels()) {
        if (level->BackgroundColorType == bgcExpression) continue;
        const uint32_t background = colors.ResolveColor(level->BackgroundColor);
        if (viewItem->usebackground ? background == itemBackground : background == 0xFFFFFFFFu)
          level->BackgroundColorType = bgcFromDashboardItem;
      }
    }
}

}  // namespace

void TApplication::ConvertLegacyColors() {
  TColorManager::VisitColorReferences(*this, [this](TLUColor& color) {
    if (color.Type != cmLegacyOldApplication) return;
    const uint32_t resolved = ColorManager().ResolveColor(color);
    color.Color = (resolved & 0x00FFFFFFu) | (color.Color & 0xFF000000u);
    color.Type = cmCustom;
  });
}

namespace {

// Documents before this one could name union members that were no plain attributes; ghosts stand in.
constexpr int32_t MajorGhostsForSpecialReferences = 68;
// Documents before this one stored join expressions as the designer wrote them, naming tables and
// attributes by name; they are kept by UID since.
constexpr int32_t MajorInternalJoinExpressions = 118;
// Documents before this one kept workspace files under the application's own "Project" scope.
constexpr int32_t MajorWorkspaceTableScope = 144;
// Documents before this one gave process graphs their colours as values, not as catalogue colours.
constexpr int32_t MinorProcessGraphColorReferences = 175;

// The five colours of each process graph become the catalogue's predefined process-graph colours; the
// metric colour only when it still had its default value. The catalogue gets them when any graph did.
void ReferProcessGraphsToPredefinedColors(TApplication& application) {
  const std::vector<TUIDColor> defaults = GetProcessGraphPredefinedColors();
  bool found = false;
  for (const std::unique_ptr<TDashboard>& dashboard : application.NavInfo().FDashboards)
    for (TDashboardItemProcessGraph* graph : dashboard->GetProcessGraphItems()) {
      found = true;
      TProcessGraphSettings& settings = *graph->Settings;
      TLUColor* colors[] = {&settings.MetricColor, &settings.ProcessAColor, &settings.ProcessBColor,
                            &settings.CompliantColor, &settings.AdditionalColor};
      for (size_t i = 0; i < std::size(colors) && i < defaults.size(); ++i) {
        if (i == 0 && colors[i]->Color != defaults[i].Color) continue;
        *colors[i] = TLUColor{defaults[i].FUID, defaults[i].Name, 0xFF000000u, cmNormal};
      }
    }
  if (found) application.EnsureColors(defaults);
}

}  // namespace

void TApplication::ConvertOldDocument(const TLoadSave& ToFrom) {
  if (ToFrom.excludesMajor(MajorNoLegacyApplicationColors)) ConvertLegacyColors();
  if (ToFrom.excludesMajor(MajorGhostsForSpecialReferences)) FMultiDataSet->RepairUnionAttributes();
  if (ToFrom.excludesMajor(MajorLevelBackgroundFromDashboardItem)) TakeLevelBackgroundsFromDashboardItems(*this);
  if (ToFrom.excludesMajor(MajorInternalJoinExpressions)) {
    const std::vector<TTable*> tables = FMultiDataSet->GetTables();
    for (TTable* table : tables)
      if (auto* join = dynamic_cast<TTableJoin*>(table))
        join->FJoinExpression.SetText(FormatForInternal(join->FJoinExpression.Text(), FMultiDataSet.get(), tables,
                                                        KivInternalDespiteErrors, ToFrom, nullptr));
  }
  if (ToFrom.excludesMajor(MajorStoredControlFilterExpressions))
    for (TTable* table : FMultiDataSet->GetTables())
      for (TTableItem* item : table->GetAttributes())
        if (auto* control = dynamic_cast<TTableItemControl*>(item)) control->SetFilterExpressionToDefault();
  // An application that lies at the top of its workspace read the old scope's files from there.
  if (ToFrom.excludesMajor(MajorWorkspaceTableScope) && FCore && FCore->HasSelection() && FCore->ConfigurationMode() == cmWorkspace &&
      ExtractFilePath(FileName) == FCore->ApplicationsRoot())
    for (TTable* table : FMultiDataSet->GetTables())
      if (auto* external = dynamic_cast<TTableDatasourceExternal*>(table);
          external && external->TableScope == dsApplicationBackwardCompat)
        external->TableScope = dsWorkspace;
  if (ToFrom.excludesMinor(MinorProcessGraphColorReferences)) ReferProcessGraphsToPredefinedColors(*this);
}

namespace {

const std::string VersionMessagePrefix = ": ";

}  // namespace

TDateTime ProjectFileDate(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists() || !info.isFile()) return TDateTime(0);
  const QDateTime utc = info.lastModified().toUTC();
  return TDateTime(static_cast<double>(UnixDateDelta) + static_cast<double>(utc.toMSecsSinceEpoch()) / 86'400'000.0);
}

void TUIDHistoryEntry::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUID(node, OldUID, "OldUID");
  ToFrom.tofromUID(node, NewUID, "NewUID");
  double moment = timestamp.Val();
  ToFrom.tofromDouble(node, moment, "timestamp", 1.0);
  if (ToFrom.isLoading()) timestamp = TDateTime(moment);
  ToFrom.tofromString(node, OldName, "OldName", "");
}

void TApplication::CheckApplicationVersion(const TLoadSave& ToFrom) const {
  if (!ToFrom.isMajorSupportedBy(ApplicationCurrentMajorVersion))
    throw lu::exception(ApplicationName + VersionMessagePrefix +
                        "The charts you are using were constructed with a newer version of the platform.");
  if (ToFrom.MajorVersion().FBase < MajorOldestLoadableApplication)
    throw lu::exception(ApplicationName + VersionMessagePrefix +
                        "The charts you are using were constructed with an older version of the platform, please "
                        "update the application.");
  if (ToFrom.includesMajor(MajorConvertibleApplication)) return;
  throw lu::exception(ApplicationName + VersionMessagePrefix +
                      "This application was created with a version we cannot load anymore.");
}

void TApplication::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  const bool loading = ToFrom.isLoading();
  TLoadSaveContext* context = ToFrom.Context();
  const TRenameState kind = KindOf(ToFrom);
  if (loading) CheckApplicationVersion(ToFrom);

  if (!context || !context->SkipBuildVersionHistory) {
    // Saving records the running build in the document only; the application's own set stays.
    std::set<std::string> versions = BuildVersionHistory;
    if (ToFrom.isSaving()) versions.insert(GetVersionText());
    tofromBuildVersions(ToFrom, MemberChild(ToFrom, node, "BuildVersionHistory", lutArray), versions);
    if (loading) BuildVersionHistory = std::move(versions);
  }

  bool skipConflicts = false;
  if (loading) ToFrom.tofromBool(node, skipConflicts, "SkipConflicts", false);
  if (!skipConflicts && PlainPass(ToFrom)) {
    if (loading) {
      if (node->FindChild("Conflicts"))
        MergeConflict = std::make_unique<TApplicationMergeConflict>(this, nullptr, nullptr, nullptr, nullptr);
      else
        MergeConflict.reset();
    }
    if (MergeConflict) {
      MergeConflict->tofromXML(ToFrom, MemberChild(ToFrom, node, "Conflicts"));
      ToFrom.SetMergeType(node, "Conflicts", mtDontMerge);
    }
  }

  Settings.tofromXML(ToFrom, MemberChild(ToFrom, node, "LumoraProjectSettings"));
  Modules.tofromXML(ToFrom, MemberChild(ToFrom, node, "ModulesInfo"));
  if (!loading || ToFrom.includesMajor(MajorApplicationDisplaySettings)) {
    DisplaySettings.tofromXML(ToFrom, MemberChild(ToFrom, node, "DisplaySettings"));
  } else {
    DisplaySettings.Format.tofromXML(ToFrom, MemberChild(ToFrom, node, "ProjectFormatSettings"));
    DisplaySettings.NullValueDisplayString = Settings.NullValueDisplayString;
    DisplaySettings.TrueStr = "True";
    DisplaySettings.FalseStr = "False";
    DisplaySettings.SetAllUseFlags(true);
    DisplaySettings.UseCustomSort = false;
  }
  FColorManager->tofromXML(ToFrom, MemberChild(ToFrom, node, "ColorManager"));

  if (kind != rtListUsed) {
    tofromSnapshotMapping(ToFrom, MemberChild(ToFrom, node, "SnapshotMapping", lutArray), SnapshotMapping);
    if (loading && ToFrom.excludesMinor(MinorSnapshotMappingParents))
      for (auto& [uid, entry] : SnapshotMapping) entry.ParentID = TUID();
  }

  if (loading && !node->FindChild("LumoraMultiDataset80")) throw lu::exception("Invalid application, maybe too old?");

  if (kind == rtApplyUIDMapping) {
    if (!context->SkipMappingHistoryLogging) {
      const TDateTime now = NowUtc();
      for (const auto& [oldUID, newUID] : context->UIDMap) {
        std::string oldName;
        if (TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(oldUID))
          if (item->Table()) oldName = item->Table()->Name() + "." + item->Name();
        UIDHistory.push_back({oldUID, newUID, now, std::move(oldName)});
      }
    }
  } else if (kind != rtListUsed) {
    tofromUIDHistory(ToFrom, MemberChild(ToFrom, node, "UIDHistory", lutArray), UIDHistory);
  }

  const TLoadSave copy = ToFrom;
  FMultiDataSet->tofromXML(copy, MemberChild(ToFrom, node, "LumoraMultiDataset80"));
  FNavInfo->tofromXML(ToFrom, MemberChild(ToFrom, node, "NavInfo"));

  if (PlainPass(ToFrom) || kind == rtApplyUIDMapping) {
    // Compatibility entries are never re-pointed at the broken reference: an old name keeps its target.
    std::map<TUID, TUID> broken;
    if (kind == rtApplyUIDMapping)
      std::erase_if(context->UIDMap, [&](const auto& pair) {
        if (pair.second != TUID::BrokenReference()) return false;
        broken.insert(pair);
        return true;
      });
    const lu::on_leave restore([&] {
      if (kind == rtApplyUIDMapping) context->UIDMap.merge(broken);
    });
    const TBXMLNodePtr compat = MemberChild(ToFrom, node, "CompatMapping");
    tofromCompatMap(ToFrom, MemberChild(ToFrom, compat, "ViewMapping"), ViewMapping, &TLoadSave::tofromChartRef);
    tofromCompatMap(ToFrom, MemberChild(ToFrom, compat, "FilterMapping"), FilterMapping,
                    &TLoadSave::tofromControlRef);
    tofromAttributeMapping(ToFrom, MemberChild(ToFrom, compat, "AttributeMapping"), CompatAttributeMapping);
  }

  if (!loading) return;
  // The repairs see the document as it was stored; the version conversions follow them, and the cached
  // system items are forgotten last, after everything that could have created one.
  if (!context || !context->SkipLoadRepairs) {
    RenameOldKivFunctions(*this, ToFrom);
    FixSomeInvalidAttributeRefs(true, {}, {this, this, this}, nullptr);
  }
  ConvertOldDocument(ToFrom);
  ForgetCachedItems();
}

TBXMLDocumentPtr TApplication::WriteApplicationDocument(TLoadSaveContext* context) {
  TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  TLoadSave ToFrom = WriteVersionInfo(*document, lseSaveXML);
  ToFrom.SetContext(context);
  tofromXML(ToFrom, root);
  return document;
}

void TApplication::WriteProjectDocument(TStream& stream, const std::string& tag, const std::string& workspace,
                                        TBXMLDocumentPtr document) {
  if (!document) document = WriteApplicationDocument(nullptr);
  // A core that has selected nothing has no build to keep to (commands open files by path). In workspace
  // mode the core knows the build of its open workspace only: another one named by a request is not
  // checked here rather than reaching the core's assertion.
  if (FCore != nullptr && FCore->HasSelection() &&
      (FCore->ConfigurationMode() != cmWorkspace || workspace.empty() || workspace == FCore->Workspace()))
    FCore->CheckWorkspaceBuild(workspace);
  WriteBXMLContainer(*document, stream, tag, "");
}

void TApplication::ReadFromStream(TStream& stream) {
  Clear(0);
  const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
  TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
  ToFrom.FromVersionInfo(*document);
  tofromXML(ToFrom, document->DocumentElement());
}

TBXMLDocumentPtr TApplication::ReadProjectContainer() const {
  const std::unique_ptr<TStream> stream = OpenPathStream(FileName);
  return ReadBXMLContainer(*stream, "");
}

void TApplication::LoadFromDocument(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& root) {
  Clear(1);
  tofromXML(ToFrom, root);
  Opened = true;
}

void TApplication::ReloadFromFile() {
  FileDate = ProjectFileDate(FileName);
  const TBXMLDocumentPtr document = ReadProjectContainer();
  TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
  ToFrom.FromVersionInfo(*document);
  LoadFromDocument(ToFrom, document->DocumentElement());
}

std::unique_ptr<TApplication> TApplication::Clone() {
  const TBXMLDocumentPtr document = WriteApplicationDocument(nullptr);
  auto copy = std::make_unique<TApplication>(FCore);
  TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
  ToFrom.FromVersionInfo(*document);
  copy->tofromXML(ToFrom, document->DocumentElement());
  copy->Opened = true;
  return copy;
}

std::set<std::string> TApplication::GetModuleSections(TMergeCompareType compareType) {
  std::set<std::string> sections{"LumoraMultiDataset80", "UIDHistory",  "NavInfo",           "ColorManager",
                                 "SnapshotMapping",      "ModulesInfo", "BuildVersionHistory"};
  if (compareType == cpDiff) sections.insert("CompatMapping");
  return sections;
}

namespace {

// The section's element in one version's document; none for a missing version or section.
TBXMLNodePtr SectionOf(const TBXMLNodePtr& root, const std::string& name) {
  return root ? root->FindChild(name) : nullptr;
}

// Puts the section into the result in place of a child of that name, or at the end.
void SetResultSection(const TBXMLNodePtr& result, const std::string& name, const TBXMLNodePtr& section) {
  for (TBXMLNodePtr& child : result->FChildNodes)
    if (child->FName == name) {
      if (section) {
        child = CopyBXMLNode(*section, result);
      } else {
        result->RemoveChild(child);
      }
      return;
    }
  if (section) result->FChildNodes.push_back(CopyBXMLNode(*section, result));
}

// A list that versions only ever append to: when one side left it as in base the other side's list;
// otherwise base's items, then the items mine added, then the items theirs added.
void MergeAppendOnly(Nodes& nodes, const std::string& name) {
  const TBXMLNodePtr base = SectionOf(nodes.Base, name);
  const TBXMLNodePtr mine = SectionOf(nodes.Mine, name);
  const TBXMLNodePtr thrs = SectionOf(nodes.Thrs, name);
  if (SameXML(base, mine) || SameXML(mine, thrs)) {
    SetResultSection(nodes.Result, name, thrs);
    return;
  }
  if (SameXML(base, thrs)) {
    SetResultSection(nodes.Result, name, mine);
    return;
  }
  const TBXMLNodePtr merged = MakeBXMLNode(name);
  merged->FType = lutArray;
  Nodes(nodes, base, mine, thrs, merged).AppendNewChildren();
  SetResultSection(nodes.Result, name, merged);
}

}  // namespace

void TApplication::ThreewayMergeSections(const Pointers<TApplication>& applications, Nodes& nodes,
                                         TMergeConflict& parent) {
  const std::set<std::string> sections = GetModuleSections(nodes.CompareType());
  const TMergeIgnoredKeys ignored(sections.begin(), sections.end());
  nodes.MergeRemainingChildren(ignored, parent);
  if (nodes.HasChild("ModulesInfo")) {
    const auto modules = [](TApplication* application) { return application ? &application->Modules : nullptr; };
    Nodes section = nodes.Child("ModulesInfo");
    TApplicationModules::ThreewayMerge({modules(applications.Base), modules(applications.Mine), modules(applications.Thrs)},
                                       section, parent);
  }
  MergeAppendOnly(nodes, "UIDHistory");
  if (nodes.HasChild("LumoraMultiDataset80")) {
    const auto dataSet = [](TApplication* application) { return application ? &application->MultiDataSet() : nullptr; };
    Nodes section = nodes.Child("LumoraMultiDataset80");
    TMultiDataSet::ThreewayMerge({dataSet(applications.Base), dataSet(applications.Mine), dataSet(applications.Thrs)},
                                 section, parent);
  }
  if (nodes.HasChild("ColorManager")) {
    const auto colors = [](TApplication* application) { return application ? &application->ColorManager() : nullptr; };
    Nodes section = nodes.Child("ColorManager");
    TColorManager::ThreewayMerge({colors(applications.Base), colors(applications.Mine), colors(applications.Thrs)},
                                 section, parent);
  }
  if (nodes.HasChild("NavInfo")) {
    const auto navigation = [](TApplication* application) { return application ? &application->NavInfo() : nullptr; };
    Nodes navInfo = nodes.Child("NavInfo");
    TNavInfo::ThreewayMerge({navigation(applications.Base), navigation(applications.Mine), navigation(applications.Thrs)},
                            navInfo, parent);
  }
  if (nodes.HasChild("SnapshotMapping")) {
    const auto mapping = [](TApplication* application) { return application ? &application->SnapshotMapping : nullptr; };
    Nodes section = nodes.Child("SnapshotMapping");
    TSnapshotMapping::ThreewayMerge(
        {mapping(applications.Base), mapping(applications.Mine), mapping(applications.Thrs)}, section, parent);
  }
  MergeBuildVersionHistory(nodes);
}

void MergeBuildVersionHistory(Nodes& nodes) {
  const std::string name = "BuildVersionHistory";
  const TBXMLNodePtr sides[] = {SectionOf(nodes.Base, name), SectionOf(nodes.Mine, name), SectionOf(nodes.Thrs, name)};
  if (!sides[0] && !sides[1] && !sides[2]) {
    SetResultSection(nodes.Result, name, nullptr);
    return;
  }
  // The entries are plain texts, read and written alike in every format version. A union, not the
  // append-only merge of the id history: the section is written sorted, so a version that sorts before
  // one of base's falls within base's count and the append-only merge would lose it.
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  std::set<std::string> versions;
  for (const TBXMLNodePtr& side : sides) {
    if (!side) continue;
    std::set<std::string> sideVersions;
    tofromBuildVersions(load, side, sideVersions);
    versions.merge(sideVersions);
  }
  const TBXMLNodePtr merged = MakeBXMLNode(name);
  merged->FType = lutArray;
  tofromBuildVersions(save, merged, versions);
  SetResultSection(nodes.Result, name, merged);
}

void TApplication::RemoveUnusedGhosts() {
  const TUsesList uses(*this);
  // A used join item standing for a ghost keeps it: removing the ghost would take the join item along,
  // and the join item is where a move leaves the old identity for the designer to merge. A join item
  // that nothing uses goes with its ghost.
  std::unordered_set<TUID> standIns;
  for (TTable* table : FMultiDataSet->GetTables())
    for (TTableItem* item : table->GetAttributes())
      if (auto* join = dynamic_cast<TTableItemJoin*>(item); join && uses.AttrIsUsed(join->UID()))
        standIns.insert(join->OriginalAttribute.Attribute.UID);
  std::vector<TUID> unused;
  for (TTable* table : FMultiDataSet->GetTables()) {
    for (TTableItem* item : table->GetAttributes())
      if (dynamic_cast<TTableItemGhost*>(item) && !standIns.contains(item->UID()) && !uses.AttrIsUsed(item->UID()))
        unused.push_back(item->UID());
  }
  // Looked up again each time: removing one ghost may take others along.
  for (const TUID& uid : unused) {
    TTableItem* ghost = FMultiDataSet->GetAttributeByUIDNoCreate(uid);
    if (ghost && ghost->Table()) ghost->Table()->RemoveAttribute(ghost, adRemoveUnusedAttributeAndDescendents, catUnknown);
  }
}

}  // namespace DudizezAzevoz
