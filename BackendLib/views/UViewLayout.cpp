#include "views/UViewLayout.h"

#include "StringConvert.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Every data type but the two deprecated ones.
const TAttributeDataTypeSet AllUsableDataTypes = TAttributeDataTypeSet::FromBits(0x39FF);

TKivAvailableScopesSet ScopeBits(uint32_t bits) { return TKivAvailableScopesSet::FromBits(bits); }

TExpressionString NewExpression(TExprReturnType returnType, uint32_t scopes, std::string text = {},
                                TExprScalarList scalarOrList = eslScalar) {
  return TExpressionString(TExpressionStringSettings(scalarOrList, returnType, ScopeBits(scopes), genHTML),
                           std::move(text));
}

// An array child of the key, created when missing (when loading too); loading replaces the list.
template <class T>
void tofromRecordList(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, std::vector<T>& list,
                      const std::string& name) {
  TBXMLNodePtr array = node->FindChild(name);
  if (!array) array = node->AddChild(name, lutArray);
  if (ToFrom.isSaving()) {
    for (T& item : list) item.tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& child : ChildNodesOf(array)) {
    list.emplace_back();
    list.back().tofromXML(ToFrom, child);
  }
}

}  // namespace

TViewlayoutElem::TViewlayoutElem() : SortExpression(NewExpression(ertAny, 63, {}, eslBoth)) {}

void TViewlayoutElem::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromDataTypeSet(node, AcceptsDataTypes, "AcceptsDataTypes", AllUsableDataTypes);
  ToFrom.tofromString(node, DisplayName, "DisplayName", "");
  ToFrom.tofromExpressionString(node, SortExpression, "SortExpression", "");
  ToFrom.tofromEnum(node, sortMethod, "sortMethod", TSortMethod(soDoNotSort));
  ToFrom.tofromEnum(node, sortDirection, "sortDirection", TSortDirection(stAscending));
  ToFrom.tofromEnum(node, MapAttributeType, "MapAttributeType", TMapAttributeType(maAll));
  ToFrom.tofromBool(node, ShowRestOnTopXBinning, "ShowRestOnTopXBinning", false);
  ToFrom.tofromAttributeRefNode(node, AttributeName, "AttributeName");
  ToFrom.tofromBool(node, automap, "automap", true);
  ToFrom.tofromBool(node, IsDuplicateable, "IsDuplicateable", true);
  // Level identifiers are random: two equal layouts must hash alike.
  if (ToFrom.Mode() != lseSaveForHash) ToFrom.tofromUID(node, ViewlevelID, "ViewlevelID");
  ToFrom.tofromBool(node, MustBin, "MustBin", false);
  ToFrom.tofromEnum(node, PreferredMapAttributeType, "PreferredMapAttributeType", TMapAttributeType(maAll));
  TLoadSaveContext* context = ToFrom.Context();
  if (context && context->IdentityKeyCallback) context->IdentityKeyCallback("ViewlevelID");
}

int32_t TViewLayoutGroup::IndexOfElem(const TUID& viewlevelID) const {
  for (size_t i = 0; i < Elems.size(); ++i)
    if (Elems[i].ViewlevelID == viewlevelID) return static_cast<int32_t>(i);
  return -1;
}

void TViewLayoutGroup::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  tofromRecordList(ToFrom, node, Elems, "Elems");
  ToFrom.tofromString(node, Name, "Name", "");
  ToFrom.tofromBool(node, HasDuplicateable, "HasDuplicateable", true);
}

TViewLayout::TViewLayout()
    : RootFilter(NewExpression(ertBoolean, 285)),
      NumPeriodPreviousExpression(NewExpression(ertInteger, 1, "10")),
      MinSizeExpr(NewExpression(ertFloatLike, 63)),
      MaxSizeExpr(NewExpression(ertFloatLike, 63)),
      ColorExpression(NewExpression(ertAny, 63)),
      SizeExpression(NewExpression(ertFloatLike, 31)) {}

void TViewLayout::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Attribute references below resolve against the layout's own table.
  ToFrom.SetContextTable(TableName.UID);
  ToFrom.tofromEnum(node, LastAppliedQS, "LastAppliedQS", TQuickStartViewType(qsHBar));
  ToFrom.tofromTableRefNode(node, TableName, "TableName");
  ToFrom.tofromString(node, ViewName, "ViewName", "");
  ToFrom.tofromUIDOrNull(node, ViewUID, "ViewUID");
  ToFrom.tofromAttributeRefNode(node, AlwaysShowComplete, "AlwaysShowComplete");
  ToFrom.tofromExpressionString(node, RootFilter, "RootFilter", "");
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorRootFilterAlwaysUsed)) {
    bool useRootFilter = true;
    ToFrom.tofromBool(node, useRootFilter, "UseRootFilter", true);
    if (!useRootFilter) RootFilter.Clear();
  }
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPreviousExpression, "NumPeriodPreviousExpression", "");
  ToFrom.tofromBool(node, EnableMinSize, "EnableMinSize", true);
  ToFrom.tofromExpressionString(node, MinSizeExpr, "MinSizeExpr", "");
  ToFrom.tofromBool(node, EnableMaxSize, "EnableMaxSize", true);
  ToFrom.tofromExpressionString(node, MaxSizeExpr, "MaxSizeExpr", "");
  // A complete layout rebuilds the levels only; the colouring stays with the view.
  if (!FullLayout) {
    ToFrom.tofromEnum(node, ColorMethod, "ColorMethod", TColorMethod(cmAuto));
    // These methods never read the attribute, so it must not change the hash.
    const bool colorAttributeUnused = ColorMethod == cmAuto || ColorMethod == cmColoredStacks;
    if (ToFrom.Mode() != lseSaveForHash || !colorAttributeUnused)
      ToFrom.tofromAttributeRefNode(node, ColorAttributeName, "ColorAttributeName");
    ToFrom.tofromExpressionString(node, ColorExpression, "ColorExpression", "");
    ToFrom.tofromColor(node, Color, "Color", 0xFFFFFFFFu);
  }
  ToFrom.tofromBool(node, Normalize, "Normalize", true);
  ToFrom.tofromBool(node, EnableSize, "EnableSize", true);
  ToFrom.tofromDataTypeSet(node, SizeAcceptDatatypes, "SizeAcceptDatatypes", AllUsableDataTypes);
  ToFrom.tofromBool(node, SizeAcceptNoAttribute, "SizeAcceptNoAttribute", SizeAcceptNoAttribute);
  ToFrom.tofromEnum(node, SizeMethod, "SizeMethod", TUserSizeMethod(usersizeSum));
  ToFrom.tofromExpressionString(node, SizeExpression, "SizeExpression", "");
  ToFrom.tofromAttributeRefNode(node, SizeAttributeName, "SizeAttributeName");
  ToFrom.tofromUIDNameList(node, ActiveFiltersList, "ActiveFiltersList");
  tofromRecordList(ToFrom, node, Groups, "Groups");
}

bool TViewLayout::FindGroupAndElem(const std::string& objectType, const std::string& id, TViewLayoutGroup*& group,
                                   TViewlayoutElem*& elem) {
  if (objectType == "levelgrouping") {
    const int32_t index = StrToInt32(id);
    if (index < 0 || index >= static_cast<int32_t>(Groups.size())) return false;
    group = &Groups[static_cast<size_t>(index)];
    elem = group->Elems.empty() ? nullptr : &group->Elems.front();
    return true;
  }
  if (objectType != "level") return false;
  const TUID uid = TUID::FromString(id);
  for (TViewLayoutGroup& candidate : Groups) {
    const int32_t index = candidate.IndexOfElem(uid);
    if (index < 0) continue;
    group = &candidate;
    elem = &candidate.Elems[static_cast<size_t>(index)];
    return true;
  }
  return false;
}

TViewlayoutElem* TViewLayout::FindElem(const TUID& viewlevelID) {
  for (TViewLayoutGroup& group : Groups) {
    const int32_t index = group.IndexOfElem(viewlevelID);
    if (index >= 0) return &group.Elems[static_cast<size_t>(index)];
  }
  return nullptr;
}

namespace {

void AddElem(TViewLayoutGroup& group, const TViewLevel& level, const TTableItemRef& attribute,
             const std::string& caption) {
  TViewlayoutElem elem;
  elem.MapTypeIsPreferred = level.PreferredMapAttributeType == level.MapAttributeType;
  elem.DisplayName = caption;
  elem.AcceptsDataTypes = level.AcceptsDataTypes;
  elem.AttributeName = attribute;
  elem.SortExpression = level.SortExpression;
  elem.sortMethod = level.SortMethod;
  elem.sortDirection = level.SortDirection;
  elem.MapAttributeType = level.MapAttributeType;
  elem.ShowRestOnTopXBinning = level.ShowRestOnTopXBinning;
  elem.IsDuplicateable = level.GUIDuplicableLevel;
  elem.ViewlevelID = level.FUID;
  elem.MustBin = level.MustBin;
  elem.PreferredMapAttributeType = level.PreferredMapAttributeType;
  group.Elems.push_back(std::move(elem));
}

void TakeViewWideFields(TViewLayout& layout, const TView& view) {
  const TViewSettings& settings = view.Settings;
  const TViewLevel& records = *view.LevelList.back();
  CopyUIDAndName(layout.TableName, settings.TableName);
  layout.ViewUID = view.UID();
  layout.LastAppliedQS = view.LastAppliedQS;
  layout.AlwaysShowComplete = settings.AlwaysShowComplete;
  layout.RootFilter.SetText(settings.RootFilter.Text());
  layout.PeriodPreviousType = settings.GetPeriodPreviousType();
  layout.NumPeriodPreviousExpression.SetText(settings.GetNumPeriodPreviousExpression().Text());
  layout.EnableMinSize = settings.UserSizeUseMinExpression;
  layout.EnableMaxSize = settings.UserSizeUseMaxExpression;
  layout.MinSizeExpr = settings.UserSizeMinExpression;
  layout.MaxSizeExpr = settings.UserSizeMaxExpression;
  layout.ColorMethod = settings.ColorMethod;
  layout.ColorAttributeName = settings.ColorAttribute;
  layout.ColorExpression = settings.ColorExpression;
  layout.Color = settings.Color;
  layout.SizeAcceptDatatypes = records.AcceptsDataTypes;
  layout.SizeAcceptNoAttribute = records.MustHaveAttribute;
  layout.EnableSize = records.GUISizeVisible;
  layout.SizeMethod = settings.UserSizeMethod;
  layout.Normalize = settings.UserSizeNormalize;
  layout.SizeAttributeName = settings.UserSizeAttribute;
  layout.SizeExpression = settings.UserSizeExpression;
  layout.ActiveFiltersList = settings.ActiveFiltersList;
}

}  // namespace

TViewLayout GetViewLayout(const TView& view, bool complete) {
  TViewLayout layout;
  layout.FullLayout = complete;
  if (complete) layout.Groups.push_back(TViewLayoutGroup{{}, view.LevelList.front()->GUICaption, false});
  std::string caption;
  for (const std::unique_ptr<TViewLevel>& owned : view.LevelList) {
    const TViewLevel& level = *owned;
    if (!level.GUICaption.empty()) caption = level.GUICaption;
    const bool hasNext = level.NextLevel != nullptr;
    if (!level.PreviousLevel || !(level.GUIVisible || complete) ||
        !((level.GUIUpdatesDivisionAttribute && hasNext) || complete))
      continue;
    const bool joinLast = hasNext && !layout.Groups.empty() && (layout.Groups.back().Name == caption || complete);
    if (!joinLast) layout.Groups.emplace_back();
    TViewLayoutGroup& group = layout.Groups.back();
    group.Name = caption;
    if (level.GUIDuplicableLevel) group.HasDuplicateable = true;
    const TTableItemRef& attribute = hasNext ? level.GUIAttribute : view.Settings.UserSizeAttribute;
    if (level.GUIHideOnNextNone && attribute.UID.empty()) continue;
    AddElem(group, level, attribute, caption);
  }
  TakeViewWideFields(layout, view);
  return layout;
}

namespace {

// The refusals of ApplyViewLayout, all made before the view changes: a client-posted complete layout
// reaches them, and refusing it only after the settings and inner levels were taken over would leave a
// failed request that changed the view.
void CheckLayoutFits(const TView& view, const TViewLayout& layout) {
  if (layout.TableName.UID != view.Settings.TableName.UID)
    throw lu::exception("Table change must be handled via the attribute mapping form");
  if (!layout.FullLayout) return;
  if (layout.Groups.size() != 2) throw lu::exception("A complete view layout must hold exactly two level groups.");
  if (layout.Groups[1].Elems.size() != 1) throw lu::exception("no elem for records level");
  // The complete form rebuilds the levels under these identifiers; the root keeps its own.
  std::set<TUID> seen{view.LevelList.front()->FUID};
  for (const TViewLayoutGroup& group : layout.Groups)
    for (const TViewlayoutElem& elem : group.Elems)
      if (!seen.insert(elem.ViewlevelID).second)
        throw lu::exception("A view level occurs twice in the view layout: " + elem.ViewlevelID.ToString());
}

void TakeViewSettings(TView& view, const TViewLayout& layout) {
  TViewSettings& settings = view.Settings;
  settings.PeriodPreviousType = layout.PeriodPreviousType;
  settings.NumPeriodPreviousExpression.SetText(layout.NumPeriodPreviousExpression.Text());
  settings.AlwaysShowComplete = layout.AlwaysShowComplete;
  settings.RootFilter.SetText(layout.RootFilter.Text());
  settings.UserSizeUseMinExpression = layout.EnableMinSize;
  settings.UserSizeUseMaxExpression = layout.EnableMaxSize;
  settings.UserSizeMinExpression = layout.MinSizeExpr;
  settings.UserSizeMaxExpression = layout.MaxSizeExpr;
  settings.ColorMethod = layout.ColorMethod;
  settings.ColorAttribute = layout.ColorAttributeName;
  settings.ColorExpression = layout.ColorExpression;
  settings.Color = layout.Color;
  settings.UserSizeMethod = layout.SizeMethod;
  settings.UserSizeNormalize = layout.Normalize;
  settings.UserSizeExpression = layout.SizeExpression;
  settings.UserSizeAttribute = layout.SizeAttributeName;
}

void ApplyCompleteLayout(TView& view, TViewLayout& layout, bool UsePreferredMapTypes) {
  view.Settings.ActiveFiltersList = layout.ActiveFiltersList;
  while (view.LevelCount() > 2) view.RemoveLevel(view.GetLevel(1));
  TViewLayoutGroup& inner = layout.Groups[0];
  for (auto elem = inner.Elems.rbegin(); elem != inner.Elems.rend(); ++elem) {
    auto level = std::make_unique<TViewLevel>(&view);
    level->FUID = elem->ViewlevelID;
    level->GUIDuplicableLevel = elem->IsDuplicateable;
    if (elem->IsDuplicateable) inner.HasDuplicateable = true;
    view.ApplyElemToLevel(UsePreferredMapTypes, view.InsertLevel(std::move(level), 1), *elem);
  }
  TViewlayoutElem& recordsElem = layout.Groups[1].Elems.front();
  TViewLevel* records = view.LevelList.back().get();
  records->FUID = recordsElem.ViewlevelID;
  // The records element names the view's size attribute, which the settings took already; the records
  // level itself takes no attribute. Put onto it as it stands, every complete layout of a view with a size
  // attribute would fail the records level's assertion on its way back, so the element's one is dropped.
  recordsElem.AttributeName = {};
  view.ApplyElemToLevel(UsePreferredMapTypes, records, recordsElem);
}

std::vector<TViewLevelGroup> CollectLevelGroups(const TView& view) {
  std::vector<TViewLevelGroup> groups;
  std::string caption;
  for (int32_t i = 1; i + 1 < view.LevelCount(); ++i) {
    TViewLevel* level = view.GetLevel(i);
    if (!level->GUIVisible) continue;
    if (!level->GUICaption.empty()) caption = level->GUICaption;
    if (groups.empty() || groups.back().Name != caption) groups.push_back(TViewLevelGroup{{}, caption});
    groups.back().Levels.push_back(level);
  }
  return groups;
}

// The level an element beyond the group's levels goes onto: a copy of the group's duplicable level.
// Without such a level the apply fails ("Object is nullptr"); a plain runtime error rather than the
// assertion reporter, because a client-posted layout reaches it (outside input reaching an assertion).
// None when the copy would follow the records level; the element is then dropped, as elements beyond
// the levels of a group that cannot grow are.
TViewLevel* DuplicateForGroup(TView& view, const std::string& name, bool after) {
  TViewLevel* original = after ? view.FindLevelByCaptionFromEnd(name) : view.FindLevelByCaption(name);
  if (original == nullptr) throw lu::exception("Object is nullptr");
  if (after && !original->NextLevel) return nullptr;
  return view.DuplicateLevel(original, after);
}

void ApplyGroup(TView& view, TViewLayoutGroup& group, const TViewLevelGroup& levels, bool UsePreferredMapTypes) {
  const size_t levelCount = levels.Levels.size();
  auto put = [&](TViewLevel* level, TViewlayoutElem& elem) {
    if (level) view.ApplyElemToLevel(UsePreferredMapTypes, level, elem);
  };
  if (levels.Levels.front()->GUIDuplicableLevel) {
    size_t used = 0;
    for (auto elem = group.Elems.rbegin(); elem != group.Elems.rend(); ++elem, ++used)
      put(used < levelCount ? levels.Levels[levelCount - 1 - used] : DuplicateForGroup(view, levels.Name, false),
          *elem);
  } else if (levels.Levels.back()->GUIDuplicableLevel) {
    for (size_t i = 0; i < group.Elems.size(); ++i)
      put(i < levelCount ? levels.Levels[i] : DuplicateForGroup(view, levels.Name, true), group.Elems[i]);
  } else {
    for (size_t i = 0; i < group.Elems.size() && i < levelCount; ++i) put(levels.Levels[i], group.Elems[i]);
  }
}

// The groups are matched as ApplyDesignerLayout will match them, and a group that must grow needs a
// duplicable level with its caption. Checked before any change: the apply clears the levels' attributes
// first and takes the settings, so failing half way would leave a failed request that changed the view.
void CheckGroupsCanGrow(const TView& view, const TViewLayout& layout) {
  std::vector<TViewLevelGroup> levelGroups = CollectLevelGroups(view);
  std::vector<const TViewLayoutGroup*> groups;
  for (const TViewLayoutGroup& group : layout.Groups) groups.push_back(&group);
  for (int32_t pass = 0; pass < 4; ++pass) {
    for (size_t g = groups.size(); g-- > 0;) {
      const TViewLevelGroup matched = TView::MatchLayoutGroup(pass, *groups[g], levelGroups);
      if (matched.Levels.empty()) continue;
      const size_t elems = groups[g]->Elems.size();
      groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
      if (elems <= matched.Levels.size()) continue;
      const bool before = matched.Levels.front()->GUIDuplicableLevel;
      if (!before && !matched.Levels.back()->GUIDuplicableLevel) continue;
      const TViewLevel* original =
          before ? view.FindLevelByCaption(matched.Name) : view.FindLevelByCaptionFromEnd(matched.Name);
      if (original == nullptr) throw lu::exception("Object is nullptr");
    }
  }
}

void ClearLevelsWithoutAttribute(TView& view) {
  int32_t before = 0;
  do {
    before = view.LevelCount();
    for (int32_t i = 1; i + 1 < view.LevelCount(); ++i)
      if (view.GetLevel(i)->GUIAttribute.UID.empty()) view.ClearLevelAttribute(i);
  } while (view.LevelCount() != before);
}

void ApplyDesignerLayout(TView& view, TViewLayout& layout, bool UsePreferredMapTypes) {
  for (int32_t i = 0; i + 1 < view.LevelCount(); ++i) view.GetLevel(i)->SetGUIAttribute({});
  std::vector<TViewLevelGroup> levelGroups = CollectLevelGroups(view);
  for (int32_t pass = 0; pass < 4; ++pass) {
    for (size_t g = layout.Groups.size(); g-- > 0;) {
      const TViewLevelGroup matched = TView::MatchLayoutGroup(pass, layout.Groups[g], levelGroups);
      if (matched.Levels.empty()) continue;
      TViewLayoutGroup group = std::move(layout.Groups[g]);
      layout.Groups.erase(layout.Groups.begin() + static_cast<std::ptrdiff_t>(g));
      ApplyGroup(view, group, matched, UsePreferredMapTypes);
    }
  }
  ClearLevelsWithoutAttribute(view);
}

}  // namespace

void ApplyViewLayout(TView& view, TViewLayout& layout, bool UsePreferredMapTypes) {
  CheckLayoutFits(view, layout);
  if (!layout.FullLayout) CheckGroupsCanGrow(view, layout);
  TakeViewSettings(view, layout);
  if (layout.FullLayout) {
    ApplyCompleteLayout(view, layout, UsePreferredMapTypes);
  } else {
    ApplyDesignerLayout(view, layout, UsePreferredMapTypes);
  }
}

namespace {

// The table rule of attribute references: the view's table, the global table or the broken reference.
TTableItem* FindViewAttribute(const TView& view, const TUID& uid) {
  if (!view.HasModel()) return nullptr;
  TTableItem* item = view.ModelReader()->MultiDataSet().GetAttributeByUID(uid);
  if (!item) return nullptr;
  const bool fits = uid == TUID::BrokenReference() || item->Table() == view.GetTable() ||
                    (item->Table() && item->Table()->IsGlobal());
  return fits ? item : nullptr;
}

}  // namespace

void CheckClientViewLayout(const TViewLayout& layout) {
  // Every element beyond a group's levels becomes a level, and the apply's cost grows with the cube of
  // their number: a few kilobytes of empty elements would hold the model thread for hours. So the number
  // a client may post is bounded, far above any chart a designer builds.
  size_t elems = 0;
  for (const TViewLayoutGroup& group : layout.Groups) elems += group.Elems.size();
  if (elems > MaxPostedLayoutElems)
    throw lu::exception("A posted view layout may hold at most " + std::to_string(MaxPostedLayoutElems) + " levels.");
  // The designer form matches levels by caption and position and never reads an element's identity; the
  // complete form makes every element a level of that identity, and a level without one would reach the
  // assertion on the UID of a level.
  if (!layout.FullLayout) return;
  for (const TViewLayoutGroup& group : layout.Groups)
    for (const TViewlayoutElem& elem : group.Elems)
      if (elem.ViewlevelID.empty()) throw lu::exception("A level of the complete view layout has no ViewlevelID.");
}

std::optional<TSizeAttributeProblem> CheckSizeAttribute(const TView& view) {
  const TUserSizeMethod method = view.Settings.UserSizeMethod;
  if (method != usersizeSum && method != usersizeAvg) return std::nullopt;
  const TViewLayout layout = GetViewLayout(view, false);
  const TAttributeDataTypeSet allowed = layout.SizeAcceptDatatypes;
  const bool required = layout.SizeAcceptNoAttribute;
  const TTableItem* attribute = FindViewAttribute(view, view.Settings.UserSizeAttribute.UID);
  if (!attribute) {
    if (required) return TSizeAttributeProblem{adtUnknown, allowed, true};
    return std::nullopt;
  }
  const TAttributeDataType type = attribute->DataType();
  if (type == adtSpecialValue && required) return TSizeAttributeProblem{adtUnknown, allowed, true};
  if (!allowed.Contains(type)) return TSizeAttributeProblem{type, allowed, false};
  const bool isTime = type == adtDateTime || type == adtDate || type == adtTime;
  // Dates and times can be averaged but not added up.
  if (method == usersizeSum && isTime) {
    TAttributeDataTypeSet withoutTimes = allowed;
    withoutTimes.Exclude(adtDateTime).Exclude(adtDate).Exclude(adtTime);
    return TSizeAttributeProblem{type, withoutTimes, false};
  }
  return std::nullopt;
}

}  // namespace DudizezAzevoz
