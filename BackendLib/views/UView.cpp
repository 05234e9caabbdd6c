/*
 * Keeps one chart view: an ordered list of levels, each with its overlays, plus the settings that
 * the levels point at. Edits to the list finish in RelinkLevels, which rewrites depth and
 * neighbour links from list position; lookups, attribute moves and margin rules then rely on those
 * links. The first level is treated as the root and the last as the records level, so the
 * constructor and the document loader make sure that one exists. Documents store levels and
 * overlays flat beside a tree of UIDs, and loading uses that tree to order the levels and hand
 * them their overlays. The binary stream has no such tree: its format is the order of the calls,
 * shared by saving and loading.
 */
#include "views/UView.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "model/UNodeTree.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UViewLayout.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Caption equality of the lookups: ASCII letters without case, equal lengths.
bool SameCaption(const std::string& caption, std::string_view text) {
  return caption.size() == text.size() && CompareText(caption, text) == 0;
}

// A template, so that the same search runs over the list forwards or backwards; the first hit in
// the order of iteration wins. Levels without GUIDuplicableLevel are passed over even when their
// caption fits.
template <class Levels>
TViewLevel* FindDuplicableByCaption(const Levels& levels, std::string_view caption) {
  const auto find = [&](std::string_view text) -> TViewLevel* {
    for (const auto& level : levels)
      if (level->GUIDuplicableLevel && SameCaption(level->GetEffectiveCaption(), text)) return level.get();
    return nullptr;
  };
  // The whole list is searched for the exact text before the colon is tried. For "Rows" a level
  // captioned "Rows" wins over one captioned "Rows:" that stands earlier, while a search for
  // "Rows:" does not fall back to "Rows".
  if (TViewLevel* level = find(caption)) return level;
  if (!caption.empty() && caption.back() == ':') return nullptr;
  // Group captions are stored with a colon; callers often name them without.
  return find(std::string(caption) + ":");
}

bool IsTopBottom(TMapAttributeType type) {
  switch (type) {
    case maTop5:
    case maTop10:
    case maTop20:
    case maTop50:
    case maBottom5:
    case maBottom10:
    case maBottom20:
    case maBottom50:
    case maTop100:
    case maTop500:
      return true;
    default:
      return false;
  }
}

// One duplicable level is enough to make the whole group count as duplicable; an empty group does
// not count.
bool HasDuplicable(const TViewLevelGroup& group) {
  return std::any_of(group.Levels.begin(), group.Levels.end(),
                     [](const TViewLevel* level) { return level->GUIDuplicableLevel; });
}

// A flag as one byte; any byte but 0 reads as true, so that a damaged stream never makes a bool of another value.
void tofromStreamFlag(const TLoadSave& ToFrom, TStream& stream, bool& flag) {
  uint8_t byte = flag ? 1 : 0;
  ToFrom.tofromBinary8(stream, byte);
  if (ToFrom.isLoading()) flag = byte != 0;
}

// The array child of the key, created when missing; saving writes into a fresh one.
TBXMLNodePtr ArrayChild(const TBXMLNodePtr& node, const std::string& key) {
  TBXMLNodePtr array = node->FindChild(key);
  return array ? array : node->AddChild(key, lutArray);
}

// Takes the entry whose UID is uid out of the list; none when no entry has it.
template <class T>
std::unique_ptr<T> TakeByUID(std::vector<std::unique_ptr<T>>& list, const TUID& uid) {
  // Taking moves the pointer out and leaves a null slot behind, so the list keeps its length. The
  // null test skips such slots, and a second request for the same UID gets nothing unless another
  // entry has it too.
  for (auto& entry : list)
    if (entry && entry->FUID == uid) return std::move(entry);
  return nullptr;
}

}  // namespace

// Levels refer to Settings, so the first one is made in the body, when all members exist. Starting
// with one level lets other methods use the front and back of the list without a test.
TView::TView(TDashboardItem* owner, IModelReader* reader, IModelEditor* editor, IModelSession* session,
             IModelSettings* settings)
    : FDashboardItem(owner), Settings(this), FReader(reader), FEditor(editor), FSession(session), FSettings(settings) {
  LevelList.push_back(NewLevel());
  RelinkLevels();
}

// Only the four pointers are exchanged; levels and settings stay as they are.
void TView::SetModel(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings) {
  FReader = reader;
  FEditor = editor;
  FSession = session;
  FSettings = settings;
}

// The levels go before the settings they point at.
TView::~TView() { LevelList.clear(); }

// Without a table the view has no reader. It can still be edited, but GetTable demands a reader
// and must not be called on it.
std::unique_ptr<TView> TView::OfTable(const TTable* table) {
  if (table == nullptr) return std::make_unique<TView>(nullptr, nullptr);
  return std::make_unique<TView>(nullptr, table->ModelReader(), table->ModelEditor(), table->ModelSession(),
                                 table->ModelSettings());
}

// Ownership passes through: the view is taken, changed and handed back.
std::unique_ptr<TView> TView::WithDefaultLevel(std::unique_ptr<TView> view) {
  view->Settings.ColorMethod = cmColoredStacks;
  view->Settings.UserSizeAttribute = {};
  auto level = view->NewLevel();
  level->DivideMethod = divSquarify;
  level->SizeMethod = smConstantSize;
  level->SortMethod = soSize;
  level->SortDirection = stDescending;
  level->GUISizeVisible = true;
  // No reference and "before" means in front of the last level. With three levels the new one gets
  // index 2 and the last moves to 3; with the root alone, position 0 is raised to 1 and the new
  // level follows the root.
  view->InsertLevelRelative(std::move(level), nullptr, false);
  return view;
}

// For callers that need a real identity. Code that can live with an empty UID, such as loading or
// the repeated-level message, reads FUID directly.
TUID TView::UID() const {
  LU_ASSERT(!FUID.empty());
  return FUID;
}

// An index outside the list gives null instead of failing, which ClearLevelAttribute uses as its
// own range check.
TViewLevel* TView::GetLevel(int32_t index) const {
  if (index < 0 || index >= LevelCount()) return nullptr;
  return LevelList[static_cast<size_t>(index)].get();
}

// The view keeps ownership: these pointers last only until their level is removed or the list is
// rebuilt by loading or by Assign.
std::vector<TViewLevel*> TView::GetLevels() const {
  std::vector<TViewLevel*> levels;
  levels.reserve(LevelList.size());
  for (const auto& level : LevelList) levels.push_back(level.get());
  return levels;
}

// The level must come from this view's NewLevel, since one made elsewhere would point at the
// settings of another view. An index equal to LevelCount() appends.
TViewLevel* TView::InsertLevel(std::unique_ptr<TViewLevel> newlevel, int32_t index) {
  LU_ASSERT(newlevel != nullptr);
  LU_ASSERT_MSG(newlevel->ViewSettings == &Settings, "This level was not meant for this chart");
  LU_ASSERT_MSG(index >= 0 && index <= LevelCount(), "Level index out of range");
  // Remembered before the move, which leaves newlevel null.
  TViewLevel* inserted = newlevel.get();
  LevelList.insert(LevelList.begin() + index, std::move(newlevel));
  RelinkLevels();
  return inserted;
}

TViewLevel* TView::InsertLevelRelative(std::unique_ptr<TViewLevel> newlevel, const TViewLevel* reference, bool after) {
  LU_ASSERT(!LevelList.empty());
  const auto found = std::find_if(LevelList.begin(), LevelList.end(),
                                  [&](const std::unique_ptr<TViewLevel>& level) { return level.get() == reference; });
  // A reference that is null or not in this view falls back to the last level.
  int32_t r = reference != nullptr && found != LevelList.end() ? static_cast<int32_t>(found - LevelList.begin())
                                                               : LevelCount() - 1;
  // Nothing goes before the root level.
  if (r == 0) r = after ? 0 : 1;
  // Before and after the root therefore give the same place: "before" raises r from 0 to 1 and
  // inserts at 1, "after" keeps r at 0 and inserts at r + 1, also 1.
  return InsertLevel(std::move(newlevel), after ? r + 1 : r);
}

// Destroys the level, so the caller's pointer must not be used afterwards. A level that is not in
// the list changes nothing.
void TView::RemoveLevel(const TViewLevel* level) {
  LU_ASSERT_MSG(LevelList.size() > 1 || LevelList.front().get() != level, "A view keeps at least one level");
  std::erase_if(LevelList, [&](const std::unique_ptr<TViewLevel>& entry) { return entry.get() == level; });
  RelinkLevels();
}

// Everything is derived from the position in the list, so repeated calls do no harm. Until it has
// run after a change, neighbour pointers may still lead to destroyed levels.
void TView::RelinkLevels() {
  for (size_t i = 0; i < LevelList.size(); ++i) {
    TViewLevel& level = *LevelList[i];
    level.Depth = static_cast<int32_t>(i);
    level.PreviousLevel = i == 0 ? nullptr : LevelList[i - 1].get();
    level.NextLevel = i + 1 == LevelList.size() ? nullptr : LevelList[i + 1].get();
  }
}

TViewLevel* TView::FindLevel(const TUID& uid) const {
  for (const auto& level : LevelList)
    if (level->FUID == uid) return level.get();
  return nullptr;
}

TOverlay* TView::FindOverlay(const TUID& uid) const {
  for (const auto& level : LevelList)
    if (TOverlay* overlay = level->Overlays.FindChecked(uid)) return overlay;
  return nullptr;
}

// Both indexes are -1 when no level holds the overlay. The level index is taken from Depth, so the
// list must be linked.
TOverlay* TView::FindOverlayPosition(const TUID& uid, int32_t& levelIndex, int32_t& overlayIndex) const {
  levelIndex = -1;
  overlayIndex = -1;
  for (const auto& level : LevelList) {
    TOverlay* overlay = level->Overlays.FindChecked(uid);
    if (overlay == nullptr) continue;
    levelIndex = level->Depth;
    const auto& overlays = level->Overlays;
    const auto at = std::find_if(overlays.begin(), overlays.end(),
                                 [&](const std::unique_ptr<TOverlay>& entry) { return entry.get() == overlay; });
    if (at != overlays.end()) overlayIndex = static_cast<int32_t>(at - overlays.begin());
    return overlay;
  }
  return nullptr;
}

std::set<TUID> TView::LevelUIDs() const {
  std::set<TUID> uids;
  for (const auto& level : LevelList) uids.insert(level->FUID);
  return uids;
}

TViewLevel* TView::FindLevelByCaption(std::string_view caption) const {
  return FindDuplicableByCaption(LevelList, caption);
}

TViewLevel* TView::FindLevelByCaptionFromEnd(std::string_view caption) const {
  // Swaps begin and end for the reverse iterators, so the range loop of the shared search meets
  // the deepest level first. It only refers to the list and must not outlive it.
  struct Reversed {
    const std::vector<std::unique_ptr<TViewLevel>>& list;
    auto begin() const { return list.rbegin(); }
    auto end() const { return list.rend(); }
  };
  return FindDuplicableByCaption(Reversed{LevelList}, caption);
}

// The copy starts without an attribute and with maAll, and it gets its own UIDs and attribute
// name, because the original stays in the same view.
TViewLevel* TView::DuplicateLevel(TViewLevel* vl, bool after) {
  LU_ASSERT(vl->GUIDuplicableLevel);
  auto copy = NewLevel();
  copy->Assign(*vl, lamDuplicate);
  // Salted with the level count, so the same duplication gives the same UIDs and a second one others.
  const TUID salt(static_cast<uint64_t>(LevelCount()) + 1000, 0);
  // The count is taken before the insertion: with three levels the salt is made from 1003, and the
  // next duplication, now with four, uses 1004.
  copy->FUID = TUID::Combine(copy->FUID, salt);
  // The overlay list looks its entries up by UID, so it is told of each change along with the
  // overlay itself.
  for (const auto& overlay : copy->Overlays) {
    const TUID old = overlay->FUID;
    overlay->FUID = TUID::Combine(old, salt);
    copy->Overlays.ChangeUID(old, overlay->FUID);
  }
  copy->MapAttributeType = maAll;
  TViewLevel* inserted = InsertLevelRelative(std::move(copy), vl, after);
  inserted->SetGUIAttribute({});
  MakeLevelNameUnique(inserted);
  return inserted;
}

// A name that no other level uses stays as it is. Otherwise its trailing digits are cut and
// numbers are tried from 1: if "Color2" is taken and so is "Color1", the candidates "Color1" and
// "Color2" fail and the level becomes "Color3".
void TView::MakeLevelNameUnique(TViewLevel* level) {
  const auto taken = [&](const std::string& name) {
    return std::any_of(LevelList.begin(), LevelList.end(), [&](const std::unique_ptr<TViewLevel>& other) {
      return other.get() != level && other->GUIUpdatesAttributeName == name;
    });
  };
  if (!taken(level->GUIUpdatesAttributeName)) return;
  std::string base = level->GUIUpdatesAttributeName;
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.pop_back();
  // Ends by itself, since a finite list of levels can occupy only finitely many of the candidates.
  for (int64_t n = 1;; ++n) {
    std::string candidate = base + std::to_string(n);
    if (!taken(candidate)) {
      level->GUIUpdatesAttributeName = std::move(candidate);
      return;
    }
  }
}

// Clears one level's attribute, closes the gap by moving attributes down from the levels above,
// and then removes the level left empty if its group has another one to take its place.
void TView::ClearLevelAttribute(int32_t index) {
  TViewLevel* q = GetLevel(index);
  if (q == nullptr) return;
  q->SetGUIAttribute({});
  // Runs from the bottom up so that one pass carries the gap to the top. With A, B, C and the
  // records level, and A and B hiding on an empty next level, clearing C moves B's attribute to C
  // and then A's to B, leaving A empty.
  for (int32_t i = LevelCount() - 2; i >= 0; --i) {
    TViewLevel& upper = *GetLevel(i);
    TViewLevel& lower = *GetLevel(i + 1);
    // The lower level must be empty and must not be the last one, because the records level takes
    // no attribute.
    if (!upper.GUIHideOnNextNone || lower.NextLevel == nullptr || !lower.GetGUIAttributeRef().UID.empty()) continue;
    lower.SetGUIAttribute(upper.GetGUIAttributeRef());
    upper.SetGUIAttribute({});
    // Sorting and map type belong to the attribute and travel with it; the upper level keeps its
    // old values beside its now empty attribute.
    lower.SortMethod = upper.SortMethod;
    lower.SortDirection = upper.SortDirection;
    lower.SortExpression = upper.SortExpression;
    lower.MapAttributeType = upper.MapAttributeType;
  }
  TViewLevel* p = q->PreviousLevel;
  // Equal captions form a group, and an empty caption continues the group above. A level that
  // belongs neither with its predecessor nor with its successor stays, even without an attribute.
  if (p == nullptr || (q->GUICaption != p->GUICaption && !q->GUICaption.empty())) {
    const TViewLevel* s = q->NextLevel;
    if (s == nullptr || (s->GUICaption != q->GUICaption && !s->GUICaption.empty())) return;
  }
  // Climbs the same chain along which the attributes moved down, so q ends at the level where the
  // gap came to rest: A in the case of A, B and C.
  while (p != nullptr && p->GUIHideOnNextNone) {
    q = p;
    p = p->PreviousLevel;
  }
  const TViewLevel* next = q->NextLevel;
  // Removal needs a duplicable successor with the same caption, so the last level of a group is
  // kept.
  if (next != nullptr && q->GUIDuplicableLevel && next->GUIDuplicableLevel && q->GUICaption == next->GUICaption)
    RemoveLevel(q);
}

// The pass number sets how loose the match is: 0 wants the same name, 1 the same kind, 2 more
// levels than the layout has elements, and 3 takes whatever comes first. The group found leaves
// levelGroups, so it cannot be matched twice; an empty group means no match.
TViewLevelGroup TView::MatchLayoutGroup(int32_t pass, const TViewLayoutGroup& layoutGroup,
                                        std::vector<TViewLevelGroup>& levelGroups) {
  const auto layoutElems = layoutGroup.Elems.size();
  const auto matches = [&](const TViewLevelGroup& group) {
    switch (pass) {
      case 0:
        return SameCaption(Trim(group.Name), Trim(layoutGroup.Name));
      case 1:
        // The size matters only for groups without duplicable levels: two fixed levels need a
        // layout group of exactly two elements, while a duplicable group fits one with
        // HasDuplicateable whatever its length.
        return HasDuplicable(group) ? layoutGroup.HasDuplicateable
                                    : !layoutGroup.HasDuplicateable && layoutElems == group.Levels.size();
      case 2:
        // Strictly more: three levels fit two elements, two levels do not.
        return group.Levels.size() > layoutElems;
      case 3:
        return true;
      default:
        return false;
    }
  };
  const auto found = std::find_if(levelGroups.begin(), levelGroups.end(), matches);
  if (found == levelGroups.end()) return {};
  return TakeLevelGroup(levelGroups, static_cast<size_t>(found - levelGroups.begin()));
}

// The groups behind the taken one move up by one, so indexes found earlier are no longer valid.
TViewLevelGroup TView::TakeLevelGroup(std::vector<TViewLevelGroup>& levelGroups, std::size_t index) {
  LU_ASSERT(index < levelGroups.size());
  TViewLevelGroup taken = std::move(levelGroups[index]);
  levelGroups.erase(levelGroups.begin() + static_cast<std::ptrdiff_t>(index));
  return taken;
}

void TView::ApplyElemToLevel(bool UsePreferredMapTypes, TViewLevel* level, TViewlayoutElem& elem) {
  elem.Applied = true;
  // The level's preferred type replaces the element's when the element leaves it open with maAll,
  // marks its own as merely preferred, or the level must bin. Without UsePreferredMapTypes the
  // element's type is taken in every case.
  const bool preferred = UsePreferredMapTypes && (elem.MapAttributeType == maAll || elem.MapTypeIsPreferred || level->MustBin);
  level->MapAttributeType = preferred ? level->PreferredMapAttributeType : elem.MapAttributeType;
  level->ShowRestOnTopXBinning = elem.ShowRestOnTopXBinning;
  level->SetMapAttributeTypeAutomatically = elem.automap;
  level->SortMethod = elem.sortMethod;
  level->SortDirection = elem.sortDirection;
  level->SortExpression = elem.SortExpression;
  level->LayoutAttribute = elem.LevelLink;
  level->SetGUIAttribute(elem.AttributeName);
  const TViewLevel* next = level->NextLevel;
  // Reads NextLevel, so the levels must be linked. Of several duplicable levels in a row only the
  // deepest keeps its margins; nothing here restores margins that were set to 0 before.
  if (level->GUIOnlyKeepMarginsOnDeepestDuplicateableLevel && level->GUIDuplicableLevel && next != nullptr &&
      next->GUIDuplicableLevel) {
    level->ChildrenMarginTop = 0;
    level->ChildrenMarginDown = 0;
  }
}

// An unknown table UID is no error: the default table of the data set stands in.
TTable* TView::GetTable() const {
  const TMultiDataSet& dataSet = lu::assert_not_null(FReader)->MultiDataSet();
  if (TTable* table = dataSet.Tables.FindChecked(Settings.TableName.UID)) return table;
  return dataSet.DefaultTable();
}

// Works on the data set it is given and needs no reader. A null view gives null even when the
// fallback is allowed.
TTable* TView::FindTable(const TView* view, TMultiDataSet& dataSet, bool fallBackToDefault) {
  if (view == nullptr) return nullptr;
  if (TTable* table = dataSet.Tables.FindChecked(view->Settings.TableName.UID)) return table;
  return fallBackToDefault ? dataSet.DefaultTable() : nullptr;
}

bool TView::UserFiltersShown() const {
  // Tested before the model settings are demanded, so a view with selections off answers false
  // even without a model.
  if (!Settings.AllowSelections) return false;
  return lu::assert_not_null(FSettings)->UserFiltersAllowed() && Settings.AllowUserFilters;
}

bool TView::UsesSelectionFilters() const {
  return UserFiltersShown() && lu::assert_not_null(FSettings)->RenderSettings().SelectUsingFilters;
}

bool TView::HasTopBottomLevel() const {
  return std::any_of(LevelList.begin(), LevelList.end(),
                     [](const std::unique_ptr<TViewLevel>& level) { return IsTopBottom(level->MapAttributeType); });
}

std::string TView::GetPathText(const std::string& separator) const {
  if (FReader == nullptr || FDashboardItem == nullptr) throw lu::exception("Object is nullptr");
  auto [parts, itemCount] = FReader->DashboardPathOfItem(*FDashboardItem);
  const std::string name = FOwnerName != nullptr ? *FOwnerName : std::string();
  // The view's name is added only if the path does not already end in it and there is more than
  // one item. Parts "Sales" and "Q1" with the name "Chart" and " / " give "Sales / Q1 / Chart" for
  // two items and "Sales / Q1" for one.
  if ((parts.empty() || parts.back() != name) && itemCount > 1) parts.push_back(name);
  std::string path;
  for (std::size_t i = 0; i < parts.size(); ++i) path += (i ? separator : std::string()) + parts[i];
  return path;
}

TDashboardItemDifferencesSet TView::GetDifferences(const TView* other) const {
  // Levels are compared by position, which has no meaning for lists of different length; diRecords
  // alone is reported then, without looking at the settings.
  if (other == nullptr || other->LevelCount() != LevelCount()) return {diRecords};
  auto bits = Settings.GetDifferences(other->Settings).Bits();
  for (size_t i = 0; i < LevelList.size(); ++i) bits |= LevelList[i]->GetDifferences(*other->LevelList[i]).Bits();
  auto differences = TDashboardItemDifferencesSet::FromBits(bits);
  if (SelectionAttribute != other->SelectionAttribute) differences.Include(diRenderSelection);
  if (AllowAutoSort != other->AllowAutoSort) differences.Include(diSort);
  if (NoTilesMessage != other->NoTilesMessage) differences.Include(diTree);
  return differences;
}

void TView::Assign(const TView& source, TViewLevelAssignMode mode) {
  // With equal counts the existing level objects are overwritten, so pointers to them stay valid.
  // Otherwise the list is built anew through NewLevel, which ties the levels to this view's
  // settings and not to the source's.
  if (source.LevelCount() != LevelCount()) {
    LevelList.clear();
    for (const auto& from : source.LevelList) {
      auto level = NewLevel();
      level->Assign(*from, mode);
      LevelList.push_back(std::move(level));
    }
  } else {
    for (size_t i = 0; i < LevelList.size(); ++i) LevelList[i]->Assign(*source.LevelList[i], mode);
  }
  RelinkLevels();
  // These fields stay untouched in lamKeepBinning, while LastAppliedQS and the settings are
  // handled in every mode. The view's own FUID is not copied.
  if (mode != lamKeepBinning) {
    AllowExportTable = source.AllowExportTable;
    AllowAutoSort = source.AllowAutoSort;
    NoTilesMessage = source.NoTilesMessage;
    QSViewType = source.QSViewType;
    SelectionAttribute = source.SelectionAttribute;
  }
  LastAppliedQS = source.LastAppliedQS;
  Settings.AssignWithMode(source.Settings, mode);
}

void TView::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.SetContextTable(Settings.TableName.UID);
  if (ToFrom.Context() != nullptr && ToFrom.Context()->IdentityKeyCallback) ToFrom.Context()->IdentityKeyCallback("UID");
  ToFrom.tofromUID(node, FUID, "UID");
  ToFrom.tofromBool(node, AllowExportTable, "AllowExportTable", true);
  ToFrom.tofromBool(node, AllowAutoSort, "AllowAutoSort", true);
  ToFrom.tofromDisplayText(node, NoTilesMessage, "NoTilesMessage", "");
  tofromXMLQuickStartViewType(ToFrom, node, QSViewType, "QSViewType", qsNone);
  tofromXMLQuickStartViewType(ToFrom, node, LastAppliedQS, "LastAppliedQS", qsHBar);
  ToFrom.tofromUIDOrNull(node, SelectionAttribute, "SelectionAttribute");
  if (ToFrom.isSaving()) {
    // JSON saves carry the designer's list as well, for readers of the file; it is never read back.
    if (ToFrom.Mode() == lseSaveJson || ToFrom.Mode() == lseSaveFrontEndJson) {
      const TBXMLNodePtr list = node->AddChild("LevelsList");
      list->SetValue(WriteJSON(FReader ? &FReader->MultiDataSet() : nullptr));
      list->FType = lutJSON;
    }
    SaveLevelsAndOverlays(ToFrom, node);
  } else {
    LoadLevels(ToFrom, node);
  }
  // Older files keep the settings directly on the view's node, so loading them reads from there;
  // saving uses the separate element.
  const bool settingsInOwnElement = ToFrom.isSaving() || ToFrom.includesMajor(MajorViewSettingsElement);
  Settings.tofromXML(ToFrom, settingsInOwnElement ? node->GetOrAddChild("ViewSettings") : node);
  // In files older than this the table and the user filter flag stand on the view's node. They are
  // read after the settings so that they replace what Settings.tofromXML left there.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorViewTableInSettings)) {
    ToFrom.tofromTableRefNode(node, Settings.TableName, "TableName");
    ToFrom.tofromBool(node, Settings.AllowUserFilters, "AllowUserFilters", true);
  }
}

// Writes three lists: the tree of UIDs, the overlays and the levels. Only the tree tells which
// overlay belongs to which level, so it must come from the same LevelList as the other two.
void TView::SaveLevelsAndOverlays(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  BuildLevelTree()->tofromXML(ToFrom, node->AddChild("LevelAndOverlayList", lutArray));
  const TBXMLNodePtr overlays = ArrayChild(node, "Overlays");
  for (const auto& level : LevelList) {
    ToFrom.AddReference("level", level->FUID);
    // The guards take the references off again at the end of each round and also when saving
    // throws, so the reference of an overlay is gone before that of its level.
    const lu::on_leave levelDone([&] { ToFrom.RemoveLastReference(); });
    for (const auto& overlay : level->Overlays) {
      ToFrom.AddReference("overlay", overlay->FUID);
      const lu::on_leave overlayDone([&] { ToFrom.RemoveLastReference(); });
      overlay->tofromXML(ToFrom, overlays->AddChild(""));
    }
  }
  const TBXMLNodePtr levels = ArrayChild(node, "ViewLevel");
  for (const auto& level : LevelList) level->tofromXML(ToFrom, levels->AddChild(""));
}

void TView::LoadLevels(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A document without this element leaves the present levels in place.
  if (const TBXMLNodePtr levels = node->FindChild("ViewLevel")) {
    LU_ASSERT_REPORT(levels->FChildNodes.empty() || levels->isArray(), "Node->empty() || Node->isArray()", __LINE__,
                     "");
    LevelList.clear();
    for (const TBXMLNodePtr& child : ChildNodesOf(levels)) {
      auto level = NewLevel();
      level->tofromXML(ToFrom, child);
      LevelList.push_back(std::move(level));
    }
    // Before the level tree: it would quietly drop a repeated level, which the document holds all the same.
    RefuseRepeatedLevelUIDs();
    KeepOneLevel();
  }
  TViewLevel& records = *LevelList.back();
  records.SetGUIAttribute({});
  // Older files let the records level accept text attributes, which it cannot divide on.
  if (ToFrom.excludesMajor(MajorRecordsLevelStoredDataTypes)) records.AcceptsDataTypes.Exclude(adtString);
  if (ToFrom.includesMajor(MajorOverlaysInView)) {
    if (const TBXMLNodePtr treeNode = node->FindChild("LevelAndOverlayList")) LoadLevelTree(ToFrom, node, treeNode);
  }
  RelinkLevels();
}

// Puts the loaded levels into the order of the tree and gives them their overlays. LevelList must
// not be empty on entry, because new overlays are created with its first level.
void TView::LoadLevelTree(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const TBXMLNodePtr& treeNode) {
  std::vector<std::unique_ptr<TOverlay>> overlays;
  if (const TBXMLNodePtr stored = node->FindChild("Overlays")) {
    for (const TBXMLNodePtr& child : ChildNodesOf(stored)) {
      const TBXMLNodePtr type = child->FindChild("$type");
      overlays.push_back(CreateOverlayByTypeName(type ? type->Value() : std::string(), LevelList.front().get()));
      overlays.back()->tofromXML(ToFrom, child);
    }
  }
  // The list is emptied and refilled from the tree: with A, B and C loaded and a tree naming C and
  // A, the view ends with C, A, and B is destroyed on return.
  std::vector<std::unique_ptr<TViewLevel>> levels = std::move(LevelList);
  LevelList.clear();
  TNodeTree tree;
  tree.tofromXML(ToFrom, treeNode);
  for (const TSmallGroupedListItem* levelNode : tree.Children(TUID::TreeRootId())) {
    LU_ASSERT_REPORT(levelNode->Type == glViewLevel, "LevelNode->type == glViewLevel", __LINE__, "");
    std::unique_ptr<TViewLevel> level = TakeByUID(levels, levelNode->Item.UID);
    // A node whose level is unknown or already taken is skipped together with its overlays.
    if (!level) continue;
    for (const TSmallGroupedListItem* overlayNode : tree.Children(levelNode->NodeId)) {
      LU_ASSERT_REPORT(overlayNode->Type == glOverlay, "OverlayNode->type == glOverlay", __LINE__, "");
      // An overlay goes to the first level node that names it; one that no node names is dropped.
      if (auto overlay = TakeByUID(overlays, overlayNode->Item.UID)) level->AddOverlay(std::move(overlay));
    }
    LevelList.push_back(std::move(level));
  }
  KeepOneLevel();
}

// The level tree of every save holds one node per level UID: a view with a repeated one could not be
// written again.
void TView::RefuseRepeatedLevelUIDs() const {
  std::set<TUID> seen;
  for (const auto& level : LevelList) {
    // The insertion reports false in second when the UID was there already.
    if (seen.insert(level->FUID).second) continue;
    const bool named = FOwnerName != nullptr && !FOwnerName->empty();
    throw lu::exception("Unable to load view: " + (named ? *FOwnerName : FUID.ToString()) +
                        ". Two levels have the UID " + level->FUID.ToString());
  }
}

// Every lookup of the view takes the last level as the records level.
void TView::KeepOneLevel() {
  // Relinks even when nothing was added, since the callers have just rebuilt the list.
  if (LevelList.empty()) LevelList.push_back(NewLevel());
  RelinkLevels();
}

std::unique_ptr<TNodeTree> TView::BuildLevelTree() const {
  auto tree = std::make_unique<TNodeTree>();
  for (const auto& level : LevelList) {
    // Node ids are combined values and differ in role from the UIDs they stand for, so loading
    // matches by Item.UID and uses NodeId only to find children.
    TSmallGroupedListItem* levelNode = tree->AddNode(TUID::Combine(level->FUID, TUID()));
    levelNode->Parent = {TUID::TreeRootId(), ""};
    levelNode->Item = {level->FUID, ""};
    levelNode->Type = glViewLevel;
    for (const auto& overlay : level->Overlays) {
      // Mixing in the level's UID ties the node id to the place of the overlay and not just to the
      // overlay.
      TSmallGroupedListItem* overlayNode = tree->AddNode(TUID::Combine(overlay->FUID, level->FUID));
      overlayNode->Parent = {levelNode->NodeId, ""};
      overlayNode->Item = {overlay->FUID, ""};
      overlayNode->Type = glOverlay;
    }
  }
  return tree;
}

// The sequence of calls is the format: moving, adding or dropping one makes existing streams
// unreadable. The owner check comes first, before a field of the view is read.
void TView::tofromStream(const TLoadSave& ToFrom, TStream& stream, const TUID& ownerUID) {
  ValidateOwnerUIDInStream(ToFrom, stream, ownerUID);
  bool haveApplication = HasModel();
  tofromStreamFlag(ToFrom, stream, haveApplication);
  LU_ASSERT_REPORT(HasModel() == haveApplication, "FApplication != nullptr == haveApplication", __LINE__, "");
  ToFrom.tofromBinaryUID(stream, FUID);
  ToFrom.tofromBinaryUID(stream, SelectionAttribute);
  int32_t count = LevelCount();
  ToFrom.tofromBinary32(stream, count);
  // With 1600 bytes left, 10 levels are accepted and 11 refused. The test runs before the list is
  // cleared, so the old levels are still there when it throws.
  if (ToFrom.isLoading()) {
    // Even with empty texts a level takes more than 160 bytes: a damaged count is refused before any level exists.
    if (count < 1 || count > (stream.GetSize() - stream.Position()) / 160)
      throw lu::exception("Invalid level count: " + std::to_string(count));
    LevelList.clear();
    // A damaged count must not reserve memory ahead of the levels that the stream really holds.
    LevelList.reserve(static_cast<size_t>(std::min(count, 256)));
    // All levels exist and are linked before the first one is read, so each finds its depth and
    // neighbours set.
    for (int32_t i = 0; i < count; ++i) LevelList.push_back(NewLevel());
    RelinkLevels();
  }
  for (const auto& level : LevelList) level->tofromStream(ToFrom, stream);
  // Possible only now, since the UIDs come from the stream; the old levels are already gone if
  // this throws.
  if (ToFrom.isLoading()) RefuseRepeatedLevelUIDs();
  Settings.tofromStream(ToFrom, stream);
  tofromStreamFlag(ToFrom, stream, AllowExportTable);
  tofromStreamFlag(ToFrom, stream, AllowAutoSort);
  ToFrom.tofromBinaryString(stream, NoTilesMessage);
  tofromStreamQuickStartViewType(ToFrom, stream, QSViewType);
  tofromStreamQuickStartViewType(ToFrom, stream, LastAppliedQS);
  RelinkLevels();
}

void tofromXMLQuickStartViewType(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TQuickStartViewType& value,
                                 const std::string& key, TQuickStartViewType def) {
  ToFrom.tofromEnum(node, value, key, def);
}

void tofromStreamQuickStartViewType(const TLoadSave& ToFrom, TStream& stream, TQuickStartViewType& value) {
  ToFrom.tofromBinaryEnum(stream, value);
}

void ValidateOwnerUIDInStream(const TLoadSave& ToFrom, TStream& stream, const TUID& ownerUID) {
  // Starts as the expected UID, so the same call writes it when saving; loading overwrites it with
  // the stored one for the comparison below.
  TUID stored = ownerUID;
  ToFrom.tofromBinaryUID(stream, stored);
  if (ToFrom.isSaving()) return;
  if (ownerUID.empty()) {
    LU_ASSERT_REPORT(stored.empty(), "emptyUID.empty()", __LINE__, "");
  } else {
    LU_ASSERT_REPORT(stored == ownerUID, "itemUID == loadedUID", __LINE__, "");
  }
}

}  // namespace DudizezAzevoz
