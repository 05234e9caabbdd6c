#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "model/UMergeTypes.h"
#include "service/URequestUpdate.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboardItem;
class TLoadSave;
class TMergeConflict;
class TMultiDataSet;
class TNodeTree;
class TOverlay;
class TStream;
class TTable;
class TTableItemPropagatedSelectedRecords;
struct TDependencyCallback;
struct Nodes;
struct TSmallGroupedListItem;
struct TViewLayoutGroup;
struct TViewlayoutElem;

LU_ENUM(TQuickStartViewType, qsNone, qsHBar, qsHBarColumn, qsHBarMatrix, qsHBarFill, qsVBar, qsVBarRow, qsVBarMatrix,
        qsVBarFill, qsTable, qsTableBars, qsLine, qsLineStacked, qsLineMatrix, qsScatterplot, qsScatterplotMatrix,
        qsBubbles, qsPie, qsPieMatrix, qsRing, qsRadar, qsRose, qsGannt, qsTreemap, qsCalendar, qsWaterfall, qsEmpty,
        qsList, qsDistribution)

// Consecutive levels of a view that share a caption, as the layout application matches them against the
// groups of an edited layout. The levels are borrowed from the view.
struct TViewLevelGroup {
  std::vector<TViewLevel*> Levels;
  std::string Name;
};

// The model of one chart: the chain of levels from the outermost down to the records level, each with its
// overlays, and the view-wide settings. It holds no computed data.
class TView {
 public:
  TUID FUID;
  TUID SelectionAttribute;
  TDashboardItem* FDashboardItem;
  // The owning item's name as it is now, for messages; none without owner. Set with FDashboardItem.
  const std::string* FOwnerName = nullptr;
  // Never empty; outermost first. Every change is followed by RelinkLevels.
  std::vector<std::unique_ptr<TViewLevel>> LevelList;
  TViewSettings Settings;
  bool AllowExportTable = true;
  bool AllowAutoSort = true;
  std::string NoTilesMessage;
  TQuickStartViewType QSViewType = qsNone;
  TQuickStartViewType LastAppliedQS = qsHBar;

  // A view with one level, which is root and records level at once. The owner may be null, and so may
  // the roles (all of them, for a view made on its own).
  TView(TDashboardItem* owner, IModelReader* reader, IModelEditor* editor, IModelSession* session,
        IModelSettings* settings);
  TView(TDashboardItem* owner, std::nullptr_t) : TView(owner, nullptr, nullptr, nullptr, nullptr) {}
  // Every role of the one object that plays them all (the application).
  template <class Model>
  TView(TDashboardItem* owner, Model* model) : TView(owner, model, model, model, model) {}
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;
  virtual ~TView();

  // The chart a new dashboard item starts with: the root level and a squarified records level.
  template <class... Roles>
  static std::unique_ptr<TView> TViewWithDefaultLevel(TDashboardItem* owner, Roles... roles) {
    return WithDefaultLevel(std::make_unique<TView>(owner, roles...));
  }
  static std::unique_ptr<TView> WithDefaultLevel(std::unique_ptr<TView> view);
  // A view of no dashboard item with the roles of the table's application; all null without a table.
  static std::unique_ptr<TView> OfTable(const TTable* table);

  // The application as the model sees it, one role each; all null for a view made on its own.
  IModelReader* ModelReader() const { return FReader; }
  IModelEditor* ModelEditor() const { return FEditor; }
  IModelSession* ModelSession() const { return FSession; }
  IModelSettings* ModelSettings() const { return FSettings; }
  bool HasModel() const { return FReader != nullptr; }
  void SetModel(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings);
  template <class Model>
  void SetModel(Model* model) {
    SetModel(model, model, model, model);
  }
  // The roles of another view.
  void SetModelOf(const TView& other) { SetModel(other.FReader, other.FEditor, other.FSession, other.FSettings); }

  // Asserts that the view has an identity.
  TUID UID() const;
  int32_t LevelCount() const { return static_cast<int32_t>(LevelList.size()); }
  // None for a negative index or one past the last level.
  TViewLevel* GetLevel(int32_t index) const;
  std::vector<TViewLevel*> GetLevels() const;

  // The level must have been made for this view (assertion); index 0 to LevelCount.
  TViewLevel* InsertLevel(std::unique_ptr<TViewLevel> newlevel, int32_t index);
  // Never makes the level the new root: next to the root it goes to index 1. Without a reference (or
  // with one that is not in the view) it goes before the records level, or after it when after is set.
  TViewLevel* InsertLevelRelative(std::unique_ptr<TViewLevel> newlevel, const TViewLevel* reference, bool after);
  // Deletes the level; a pointer that is not in the view changes nothing. The only level stays (assertion).
  void RemoveLevel(const TViewLevel* level);
  void RelinkLevels();

  TViewLevel* FindLevel(const TUID& uid) const;
  TOverlay* FindOverlay(const TUID& uid) const;
  // The overlay with its level's depth and its place in that level's list; none, and both -1, when absent.
  TOverlay* FindOverlayPosition(const TUID& uid, int32_t& levelIndex, int32_t& overlayIndex) const;
  std::set<TUID> LevelUIDs() const;
  // The first duplicable level whose effective caption is the text (ASCII letters without case), trying
  // the text with ":" appended when nothing matches.
  TViewLevel* FindLevelByCaption(std::string_view caption) const;
  TViewLevel* FindLevelByCaptionFromEnd(std::string_view caption) const;

  // A copy of a duplicable level (assertion) next to it. The copy's UIDs and those of its overlays are
  // derived from the originals and the level count, so the same duplication always gives the same UIDs.
  TViewLevel* DuplicateLevel(TViewLevel* vl, bool after);
  // Numbers the level's name when another level has the same one.
  void MakeLevelNameUnique(TViewLevel* level);
  // Clears the attribute of the level and folds the chain of hidden and duplicated levels around it.
  // An index past the last level changes nothing.
  void ClearLevelAttribute(int32_t index);

  // The first level group that matches the layout group in the pass (0 to 3), taken out of the list;
  // an empty group when none does.
  static TViewLevelGroup MatchLayoutGroup(int32_t pass, const TViewLayoutGroup& layoutGroup,
                                          std::vector<TViewLevelGroup>& levelGroups);
  static TViewLevelGroup TakeLevelGroup(std::vector<TViewLevelGroup>& levelGroups, std::size_t index);
  // Puts one layout element onto a level and marks the element applied.
  void ApplyElemToLevel(bool UsePreferredMapTypes, TViewLevel* level, TViewlayoutElem& elem);

  // The table of the settings, else the default table. Asserts that the view has an application.
  TTable* GetTable() const;
  // None for no view, and for a view without table unless fallBackToDefault is set.
  static TTable* FindTable(const TView* view, TMultiDataSet& dataSet, bool fallBackToDefault);
  bool UserFiltersShown() const;
  // Selections on the view become selection filters of the whole application rather than marks in
  // its table's selected records.
  bool UsesSelectionFilters() const;
  bool HasTopBottomLevel() const;
  // The owning item as the user finds it: the translated menus and tabs down to its dashboard, then its
  // name when the dashboard holds other items too. Throws "Object is nullptr" without model or item.
  std::string GetPathText(const std::string& separator) const;

  // Preparing the view for its table before a tree is built from it (on a private copy: the view
  // changes in place). The layout's references to attribute selectors, other filter controls and
  // switches become the attributes they stand for now, the layout is applied, levels with nothing to
  // show lose margins and overlays, and every level builds its internal attribute (selected,
  // activeItem, renderSize and the matching levels of previous go to TViewLevel::BuildInternalAttribute).
  // A null table changes nothing.
  void ResolveForTable(TTable* table, TTableItemPropagatedSelectedRecords* selected, bool activeItem,
                       const TDependencyCallback& callback, std::pair<int32_t, int32_t> renderSize,
                       const TView* previous);
  // Of the levels with GUIDoNotRenderOnNone, clears margins and overlays of those without attribute,
  // then of those whose attribute cannot divide (a metric that cannot be evaluated or that its visibility
  // condition hides, or an attribute without values that holds one value for every record).
  void ClearUnusableLevels(TTable* table, const TDependencyCallback& callback);
  // The attribute the view colours and labels its nodes by; empty when none.
  TUID GetColorAttribute() const;

  // {diRecords} against no view or one with another level count.
  TDashboardItemDifferencesSet GetDifferences(const TView* other) const;
  // lamKeepBinning keeps this view's own flags, texts and quick-start type; lamDuplicate also takes the
  // levels' UIDs. The view's own UID, application and item are never copied.
  void Assign(const TView& source, TViewLevelAssignMode mode);

  // Loading replaces the levels only when the element has "ViewLevel", and from major 75 on takes level
  // order and overlay ownership from "LevelAndOverlayList"; levels and overlays that list does not place
  // are dropped. A view keeps at least one level: a document that places none gives a new one. Two
  // stored levels with one UID are refused (RefuseRepeatedLevelUIDs).
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // ownerUID is the UID of the owning dashboard item (TDashboardItemView::tofromStream): empty for no owner.
  // Loading recreates every level; a level count below one is refused ("Invalid level count: "), and so
  // are two levels with one UID.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream, const TUID& ownerUID = {});
  // One node per level under the root and one per overlay under its level's node, in order.
  std::unique_ptr<TNodeTree> BuildLevelTree() const;

  // The designer's list of the view, its levels and, after each level, that level's overlays.
  std::string WriteJSON(IModelReader& application) const;
  // The same list with the attributes that dataSet knows; null knows none (no "attrdatatype").
  std::string WriteJSON(TMultiDataSet* dataSet) const;
  // A task on that list; an unknown task answers "{}", and a level or overlay that an item names but the
  // view does not have is skipped.
  std::string HandleListRequest(const TRequestParameters& params, IModelReader& reader, IModelEditor& editor,
                                TRequestUpdateSet& updates);
  // A task of the view editor, carried out on the view's layout and applied back. Unknown tasks and
  // sources throw lu::exception; a refused task leaves the view unchanged (a dragged selector still
  // joins the header of the view's item).
  std::string HandleEditRequest(const TRequestParameters& params, TMultiDataSet& dataSet, bool full,
                                TRequestUpdateSet& updates);
  // The level and the place in its overlays where a list item is dropped; both -1 when it names nothing.
  void ResolveDropPosition(const TSmallGroupedListItem& item, const std::string& task, int32_t& levelIndex,
                           int32_t& overlayIndex) const;
  // Moves the element at from to just before the one that was at to (to = size moves it last); the others
  // keep their order. Indexes outside the list throw "rotate: invalid index".
  template <class T>
  static void MoveListElement(std::vector<T>& list, int32_t from, int32_t to) {
    const auto size = static_cast<int32_t>(list.size());
    if (from < 0 || from >= size || to < 0 || to > size) throw lu::exception("rotate: invalid index");
    const auto first = list.begin();
    if (from < to) {
      std::rotate(first + from, first + from + 1, first + to);
    } else {
      std::rotate(first + to, first + from, first + from + 1);
    }
  }

  // The three-way merge (or difference) of a view's document node: the level tree, the overlays and
  // the levels as UID-keyed lists, the settings and the remaining keys. Overlay conflicts end up
  // under the conflict of the level that holds their overlay. Any version may be null.
  static void ThreewayMerge(const Pointers<TView>& views, Nodes& nodes, MergeResult result, TMergeConflict& parent);
  // The name of a level-tree item in the version the option names: "Root", "Level <i>: <attribute>"
  // ("None" without attribute), "Records", or the overlay's display name. An item (or version) that
  // is not there throws; the list merges that ask catch it.
  static std::string LevelOrOverlayName(const Pointers<TView>& views, TMergeResolveOption option,
                                        const TSmallGroupedListItem* item);
  // None for no view.
  static TViewLevel* FindLevelByUID(const TView* view, const TUID& uid);

 private:
  IModelReader* FReader;
  IModelEditor* FEditor;
  IModelSession* FSession;
  IModelSettings* FSettings;

  std::unique_ptr<TViewLevel> NewLevel() { return std::make_unique<TViewLevel>(this); }
  void SaveLevelsAndOverlays(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void LoadLevels(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void LoadLevelTree(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const TBXMLNodePtr& treeNode);
  // "Unable to load view: <item name>. Two levels have the UID <uid>", the view's UID standing in for a
  // missing or unnamed item.
  void RefuseRepeatedLevelUIDs() const;
  void KeepOneLevel();
};

// A quick-start type as its number; a number outside the type loads the default. Saves that describe
// types add the "-$type" description.
void tofromXMLQuickStartViewType(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TQuickStartViewType& value,
                                 const std::string& key, TQuickStartViewType def);
// An int32; loading refuses a number outside the type ("Invalid enum value: ").
void tofromStreamQuickStartViewType(const TLoadSave& ToFrom, TStream& stream, TQuickStartViewType& value);
// The owner's UID (empty for none); loading asserts that the stream was written for the same owner.
void ValidateOwnerUIDInStream(const TLoadSave& ToFrom, TStream& stream, const TUID& ownerUID);

}  // namespace DudizezAzevoz
