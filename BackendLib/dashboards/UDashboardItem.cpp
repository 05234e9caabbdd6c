/*
 * Implements what dashboard items share: a stored state, the JSON sent to the viewer, copying, the
 * collapsed state and the three-way merge. One routine, tofromXML, both loads and saves the state,
 * and the merge uses it too, to write the defaults of a new item. Model, table and dashboard are
 * reached through the owner, and an item without an owner mostly answers with null or empty values
 * instead of failing. Texts and conditions are evaluated at a tree node when one is given and
 * otherwise on the table. The collapsed state is worked out on first use and then remembered, so
 * const calls can fill it in.
 */
#include "dashboards/UDashboardItem.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UEnumTables.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemSettingsMerge.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "datasources/UKivTemporaryLevel.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/UActionItem.h"
#include "model/UDashboardItemBackground.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "views/UTreeLevel.h"

#include <map>
#include <typeinfo>
#include <utility>

namespace DudizezAzevoz {

namespace {

// True when the context carries a callback that wants the names of identity keys. In such a run
// tofromXML reports "FUID" to it and leaves out the type name.
bool CollectsIdentityKeys(const TLoadSave& ToFrom) {
  return ToFrom.Context() != nullptr && static_cast<bool>(ToFrom.Context()->IdentityKeyCallback);
}

}  // namespace

namespace {

TExpressionStringSettings ItemExpressionSettings(bool restrictedScopes, TExprReturnType returnType, TGenHTML genHTML) {
  // As bit sets, 17 is bits 0 and 4 and 63 is bits 0 to 5, so the restricted scopes are a true
  // subset of the full ones.
  return TExpressionStringSettings(eslScalar, returnType, TKivAvailableScopesSet::FromBits(restrictedScopes ? 17 : 63),
                                   genHTML);
}

// Covers both directions, so callers add isLoading or isSaving to pick one.
bool InJSONMode(const TLoadSave& ToFrom) {
  const TLoadSaveEnum mode = ToFrom.Mode();
  return mode == lseSaveJson || mode == lseLoadJson || mode == lseSaveFrontEndJson || mode == lseLoadFrontEndJson;
}

// The colour as the viewer paints it: the signed 32-bit decimal of its ARGB value.
int32_t SignedARGB(uint32_t argb) { return static_cast<int32_t>(argb); }

}  // namespace

// The restriction applies alike to all the expressions of the item. It is fixed here: Assign
// copies only the texts, so a copy keeps the scopes it was constructed with.
TDashboardItem::TDashboardItem(TDashboard* owner, bool restrictedScopes, std::string name, TDashboardItemType position)
    : DashelHelp(ItemExpressionSettings(restrictedScopes, ertAny, genNoHTML), ""),
      DisplayName(ItemExpressionSettings(restrictedScopes, ertAny, genHTML), ""),
      DisplaySubTitle(ItemExpressionSettings(restrictedScopes, ertAny, genHTML), ""),
      Position(position),
      Name(std::move(name)),
      HeaderActionVisibility(ItemExpressionSettings(restrictedScopes, ertBoolean, genHTML), ""),
      TitleActionVisibility(ItemExpressionSettings(restrictedScopes, ertBoolean, genHTML), ""),
      ExpandedByDefault(ItemExpressionSettings(restrictedScopes, ertBoolean, genHTML), ""),
      FOwner(owner) {
  // An item has its own identity from the start; loading and Assign may replace it afterwards.
  FUID = TUID::CreateUnique();
}

// Items created this way get the full set of scopes.
TDashboardItem::TDashboardItem(TDashboard* owner, std::string name, TDashboardItemType position)
    : TDashboardItem(owner, false, std::move(name), position) {}

TDashboardItem::~TDashboardItem() = default;

// The short form ends after type and subtype. The long form describes the item without a tree
// node; the texts that depend on a node are added by WriteViewerJSON.
void TDashboardItem::WriteJSON(TJSONObject& json, bool shortForm) const {
  json.Add("type", "dashel");
  json.Add("subtype", TypeNameOf(*this));
  if (shortForm) return;
  json.Add("opened", true);
  json.AddObject("name", ApplicationStringToJSON(Name));
  json.Add("defaultSize", defaultSize);
  json.Add("sizesArePercentages", sizesArePercentages);
  json.Add("itemid", UID());
  json.Add("position", DashboardItemPositionTexts.Lookup(Position));
  json.Add("showsplitters", showsplitters);
  json.Add("showheader", showheader);
  json.Add("alwaysshowtitle", alwaysshowtitle);
  json.Add("showlargetitles", showlargetitles);
  json.Add("fillcontent", fillcontent);
  json.Add("usebackground", usebackground);
  json.Add("customtitlecolor", customtitlecolor);
  json.Add("allowmaximize", AllowMaximize);
  json.Add("singlelineheader", singlelineheader);
  json.Add("iscollapsible", IsCollapsible());
  // Asking for the state may evaluate ExpandedByDefault and remember the result, so writing the
  // JSON can settle the collapsed state although the method is const.
  json.Add("iscollapsed", IsCollapsed());
  // Tells only that there is a help text; the evaluated text itself goes out as "infoText" in
  // WriteViewerJSON.
  json.Add("hasInfo", !DashelHelp.IsEmpty());
  if (const IModelSettings* application = ModelSettings()) {
    // A colour that resolves to 0xFFF5F5F5 is written as -657931, which is 4294309365 minus 2 to
    // the power of 32. Without model settings nothing can resolve the colours and both keys are
    // left out.
    json.Add("backgroundcolor", SignedARGB(application->ResolveColor(BackgroundColor)));
    json.Add("titlecolor", SignedARGB(application->ResolveColor(TitleColor)));
  }
  if (const TTable* table = GetTable()) json.Add("tableid", table->UID());
  const auto addAction = [&json](const char* key, const TActionRef& action, const std::string& icon) {
    // An unset action leaves its key out altogether, so a reader must test for the key and not for
    // an empty itemid.
    if (action.UID.empty()) return;
    TJSONObject entry;
    entry.Add("itemid", action.UID);
    entry.Add("icon", icon);
    json.AddObject(key, std::move(entry));
  };
  addAction("headeraction", HeaderActionList, HeaderActionIcon);
  addAction("titleaction", TitleActionList, TitleActionIcon);
}

// The same calls serve loading, saving and the collecting of identity keys; ToFrom decides the
// direction. A new property needs one call here, with the default that stands for it, and also a
// line in Assign, or copies will lose it. The order matters where a later step uses an earlier
// value, as the default size uses Position.
void TDashboardItem::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TDashboardItemTypeList& registry = DashboardItemRegistry();
  if (!CollectsIdentityKeys(ToFrom)) ToFrom.SaveTypeName(node, registry.TypeNameOf(this), registry);
  // An item without table leaves the context's table as it was.
  if (ToFrom.isSaving())
    if (const TTable* table = GetTable()) ToFrom.SetContextTable(table->UID());
  if (CollectsIdentityKeys(ToFrom)) ToFrom.Context()->IdentityKeyCallback("FUID");
  ToFrom.tofromExpressionString(node, DisplayName, "DisplayName", "");
  ToFrom.tofromExpressionString(node, DisplaySubTitle, "DisplaySubTitle", "");
  ToFrom.tofromDisplayText(node, Name, "Name", "");
  ToFrom.tofromString(node, ID, "ID", "");
  ToFrom.tofromBool(node, sizesArePercentages, "sizesArePercentages", false);
  ToFrom.tofromUID(node, FUID, "FUID");
  // An out-of-range position loads as the centre pane, so that the dashboard's JSON can name it.
  ToFrom.tofromEnum(node, Position, "Position", TDashboardItemType(dtCenterPane));
  // Where the document's version excludes major 41, the position is read again from "Type". This
  // must come after the read of "Position", because the later read decides.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(41))
    ToFrom.tofromEnum(node, Position, "Type", TDashboardItemType(dtCenterPane));
  ToFrom.tofromBool(node, showsplitters, "showsplitters", true);
  ToFrom.tofromBool(node, showheader, "showheader", true);
  ToFrom.tofromBool(node, showlargetitles, "showlargetitles", false);
  ToFrom.tofromBool(node, fillcontent, "fillcontent", false);
  ToFrom.tofromBool(node, alwaysshowtitle, "alwaysshowtitle", false);
  ToFrom.tofromBool(node, usebackground, "usebackground", false);
  ToFrom.tofromColor(node, BackgroundColor, "BackgroundColor", 0xFFF5F5F5u);
  ToFrom.tofromBool(node, customtitlecolor, "customtitlecolor", false);
  ToFrom.tofromColor(node, TitleColor, "TitleColor", 0x8A000000u);
  ToFrom.tofromBool(node, AllowMaximize, "AllowMaximize", false);
  ToFrom.tofromBool(node, singlelineheader, "singlelineheader", false);
  // The bar's UID names it in the viewer only and is not stored.
  ToFrom.tofromUIDNameList(MemberChild(ToFrom, node, "FiltersHeader"), FiltersHeader.FiltersList, "FiltersList");
  ToFrom.tofromActionRefNode(node, HeaderActionList, "HeaderActionList");
  ToFrom.tofromString(node, HeaderActionIcon, "HeaderActionIcon", "e88b");
  ToFrom.tofromExpressionString(node, HeaderActionVisibility, "HeaderActionVisibility", "true");
  ToFrom.tofromActionRefNode(node, TitleActionList, "TitleActionList");
  ToFrom.tofromString(node, TitleActionIcon, "TitleActionIcon", "e879");
  ToFrom.tofromExpressionString(node, TitleActionVisibility, "TitleActionVisibility", "true");
  // Must follow the reading of Position: for older documents the pane decides whether the width or
  // the height is taken.
  tofromDefaultSize(ToFrom, node);
  // An item that the designer sends may carry the ID of another item of the dashboard.
  if (InJSONMode(ToFrom) && ToFrom.isLoading()) SetID(ID);
  if (InJSONMode(ToFrom) && ToFrom.isSaving())
    if (const TTable* table = GetTable()) {
      // A local copy, because tofromUID works on a variable it could also write to. The table is
      // only told to the receiver; loading does not read it back here.
      TUID tableUID = table->UID();
      ToFrom.tofromUID(node, tableUID, "TableName");
    }
  // Saving uses the present form whatever the version, so the old help layout is only ever read.
  if (ToFrom.isSaving() || ToFrom.includesMajor(102)) {
    ToFrom.tofromExpressionString(node, DashelHelp, "DashelHelp", "");
  } else {
    tofromOldHelp(ToFrom, node);
  }
  ToFrom.tofromExpressionString(node, ExpandedByDefault, "ExpandedByDefault", "true");
}

// Saves the one size there is now and converts the two sizes of older documents on loading.
void TDashboardItem::tofromDefaultSize(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving() || ToFrom.includesMajor(97)) {
    ToFrom.tofromInt(node, defaultSize, "defaultSize", 1);
    return;
  }
  // Older documents kept both sizes; the pane's side decides which one it uses.
  int32_t width = 1;
  int32_t height = 1;
  ToFrom.tofromInt(node, width, "defaultWidth", 1);
  ToFrom.tofromInt(node, height, "defaultHeight", 1);
  // With a width of 200 and a height of 80, a top or bottom pane gets 80 and a left or right pane
  // gets 200. In another position neither line applies and defaultSize keeps the value it had.
  if (Position == dtTopPane || Position == dtBottomPane) defaultSize = height;
  if (Position == dtLeftPane || Position == dtRightPane) defaultSize = width;
}

// Older documents kept the help as HTML with embedded expressions. The expressions become the text,
// and the HTML survives as a comment after them.
void TDashboardItem::tofromOldHelp(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  std::string html;
  // The map sorts by node name, so the expressions are joined in the byte order of their names and
  // not in document order: "10" comes before "2". Of two entries with the same name the later one
  // wins.
  std::map<std::string, std::string> expressions;
  const TBXMLNodePtr help = MemberChild(ToFrom, node, "DashelHelp");
  ToFrom.tofromString(help, html, "HTML", "");
  // Held here: a detached node of a missing member lives only as long as its pointer.
  const TBXMLNodePtr list = MemberChild(ToFrom, help, "Expressions");
  for (const TBXMLNodePtr& entry : ChildNodesOf(list)) expressions[entry->Name()] = entry->Value();
  std::string text;
  bool first = true;
  for (const auto& [key, expression] : expressions) {
    // The plus sign stands on its own line between two expressions, which makes the parts one
    // concatenation.
    if (!first) text += "\n+\n";
    text += expression;
    first = false;
  }
  if (!html.empty()) text += "\n/*\n" + html + "\n*/";
  DashelHelp.SetText(std::move(text));
}

// With keepUID the target takes over the source's identity, as a replacement for it needs; without
// it the item and its filter bar get new UIDs. The owner and the collapsed state are not copied.
// ID is taken as it stands; a unique one comes only from SetID.
void TDashboardItem::Assign(const TDashboardItem& source, bool keepUID) {
  // Expressions take the source's texts and keep their own scopes: kinds differ in what they may use.
  FUID = keepUID ? source.FUID : TUID::CreateUnique();
  Position = source.Position;
  Name = source.Name;
  ID = source.ID;
  sizesArePercentages = source.sizesArePercentages;
  defaultSize = source.defaultSize;
  showsplitters = source.showsplitters;
  showheader = source.showheader;
  alwaysshowtitle = source.alwaysshowtitle;
  showlargetitles = source.showlargetitles;
  fillcontent = source.fillcontent;
  usebackground = source.usebackground;
  BackgroundColor = source.BackgroundColor;
  TitleColor = source.TitleColor;
  customtitlecolor = source.customtitlecolor;
  // The bar follows the same rule as the item, so that a copy shown beside its source has a bar of
  // its own name in the viewer.
  FiltersHeader.UID = keepUID ? source.FiltersHeader.UID : TUID::CreateUnique();
  FiltersHeader.FiltersList = source.FiltersHeader.FiltersList;
  HeaderActionList = source.HeaderActionList;
  TitleActionList = source.TitleActionList;
  DashelHelp.SetText(source.DashelHelp.Text());
  AllowMaximize = source.AllowMaximize;
  DisplayName.SetText(source.DisplayName.Text());
  DisplaySubTitle.SetText(source.DisplaySubTitle.Text());
  singlelineheader = source.singlelineheader;
  HeaderActionIcon = source.HeaderActionIcon;
  TitleActionIcon = source.TitleActionIcon;
  HeaderActionVisibility.SetText(source.HeaderActionVisibility.Text());
  TitleActionVisibility.SetText(source.TitleActionVisibility.Text());
  ExpandedByDefault.SetText(source.ExpandedByDefault.Text());
}

// The dashboard may hand back another ID than the one asked for, so callers should read ID
// afterwards. An item without owner has nothing to be unique in and takes the text unchanged.
void TDashboardItem::SetID(const std::string& id) { ID = FOwner ? FOwner->MakeUniqueItemID(id, this) : id; }

// GetParentContainer returns only items that answer true here; under any other item a child counts
// as having no parent container.
bool TDashboardItem::IsContainer() const { return false; }

bool TDashboardItem::ShowsChildrenAsTabs() const { return false; }

// The table is the global one of the model's data set. The result is null for an item without a
// model, and callers have to check it.
TTable* TDashboardItem::GetTable() const {
  IModelReader* context = ModelReader();
  return context ? context->MultiDataSet().GetGlobalTable() : nullptr;
}

// Null means that the item has no settings, and ThreewayMerge then skips its settings step.
TDashboardItemSettings* TDashboardItem::GetSettings() { return nullptr; }

const TDashboardItemSettings* TDashboardItem::GetSettingsConst() const { return nullptr; }

// An empty name means that the settings are written straight into the item's element and not into
// a child of it. ThreewayMerge relies on this to find the list of active filters.
std::string TDashboardItem::GetSettingsTagName() const { return {}; }

// For callers that cannot go on without a dashboard. The model accessors below return null for a
// missing owner instead.
TDashboard* TDashboardItem::GetDashboard() const {
  if (FOwner == nullptr) throw lu::exception("Object is nullptr");
  return FOwner;
}

IModelReader* TDashboardItem::ModelReader() const { return FOwner ? FOwner->ModelReader() : nullptr; }

IModelEditor* TDashboardItem::ModelEditor() const { return FOwner ? FOwner->ModelEditor() : nullptr; }

IModelSession* TDashboardItem::ModelSession() const { return FOwner ? FOwner->ModelSession() : nullptr; }

IModelSettings* TDashboardItem::ModelSettings() const { return FOwner ? FOwner->ModelSettings() : nullptr; }

namespace {

// A null pointer and a pointer to a null node both count as no node, so callers can pass on
// whichever they have.
bool HasNode(const TTreeMapNodeConst* root) { return root != nullptr && !IsNull(*root); }

// Compiled in the item's context, without the evaluation for no record: the node's scope is what it
// is evaluated in.
std::unique_ptr<TKiv> CompileForItemAtNode(const TExpressionString& expression, TTable* table,
                                           const TDashboardItem& item) {
  // Without a table the list stays empty, rather than holding a null entry, and no data set is
  // passed either.
  std::vector<TTable*> tables;
  if (table != nullptr) tables.push_back(table);
  return CreateKivForDashboardItem(expression, TDashboardItemOrSettings::ForItem(const_cast<TDashboardItem*>(&item)),
                                   &StandardFormatSettings, table != nullptr ? table->MultiDataSet : nullptr, tables,
                                   nullptr, {});
}

// An action's visibility: without a node the table's alone (no item takes part); at a node it belongs
// to the item, whose filters and period it may name, and is decided there. False on errors.
bool EvaluateActionCondition(const TExpressionString& expression, TTable* table, const TDashboardItem& item,
                             const TTreeMapNodeConst* root) {
  if (!HasNode(root)) return EvaluateBooleanExpression(expression, table, nullptr, nullptr);
  const std::unique_ptr<TKiv> kiv = CompileForItemAtNode(expression, table, item);
  // An expression that yields no compiled form counts as false, so its action is hidden.
  return kiv != nullptr && kiv->EvaluateAsBoolean(*root, nullptr);
}

// An action's hint by the same rule as its visibility; "" on errors.
std::string EvaluateActionText(const TExpressionString& expression, TTable* table, const TDashboardItem& item,
                               const TTreeMapNodeConst* root) {
  if (!HasNode(root)) return EvaluateToTextOnTemporaryLevel(expression, table, nullptr, nullptr);
  const std::unique_ptr<TKiv> kiv = CompileForItemAtNode(expression, table, item);
  std::string error;
  // Evaluating fills the level's caches; the nodes stay as they are.
  auto* level = const_cast<TTreeLevel*>(root->TreeLevel);
  std::string text = level->EvaluateExpressionText(root->NodeIndex, error, kiv.get(), true, nullptr);
  // Text that was produced before an error is dropped, so the viewer does not get half a hint.
  return error.empty() ? text : std::string();
}

}  // namespace

// At a node the level evaluates the text; without one a temporary level of the table does.
std::string TDashboardItem::EvaluateText(const TExpressionString& expression, TTable* table,
                                         const TTreeMapNodeConst* root) const {
  // Unlike the action texts, the item takes part here even without a node, through the place given
  // to the temporary level.
  if (!HasNode(root))
    return EvaluateToTextOnTemporaryLevel(expression, table, TemporaryLevelPlaceOf(const_cast<TDashboardItem*>(this)),
                                          nullptr);
  std::string error;
  // Evaluating compiles at the level and fills its caches; the nodes stay as they are.
  auto* level = const_cast<TTreeLevel*>(root->TreeLevel);
  std::string text = level->EvaluateNodeExpression(root->NodeIndex, error, expression.Text(), true, nullptr);
  return error.empty() ? text : std::string();
}

// Adds to the object the values that depend on the node. Without a table it adds nothing at all,
// not even empty keys.
void TDashboardItem::WriteViewerJSON(TJSONObject& json, const TTreeMapNodeConst* root) const {
  TTable* table = GetTable();
  if (table == nullptr) return;
  json.Add("displaysubtitle", EvaluateSubTitle(root));
  json.Add("infoText", EvaluateText(DashelHelp, table, root));
  json.Add("displayname", EvaluateDisplayName(root));
  const IModelReader* applicationReader = ModelReader();
  // The viewer shows the navigation's names in the user's language.
  json.Add("displaypath", applicationReader ? NavInfoOf(*applicationReader)
                                                  .GetDashboardItemPath(UID(), " - ", false, "", false, NoDependencyTracking)
                                            : "");
  // The prefix forms the keys: "headeraction" gives headeractionvisible, headeractionhintHtml and
  // headeractionhasurl. An unset action adds none of the three.
  const auto action = [&](const std::string& prefix, const TActionRef& ref, const TExpressionString& visibility) {
    if (ref.UID.empty()) return;
    // An empty condition means visible and is not evaluated.
    json.Add(prefix + "visible", visibility.IsEmpty() || EvaluateActionCondition(visibility, table, *this, root));
    IActionItem* found = applicationReader ? applicationReader->MultiDataSet().GetActionItemByUID(ref.UID) : nullptr;
    // The UID may name an action that the model does not find. The keys are then still written,
    // with an empty hint and hasurl false.
    json.Add(prefix + "hintHtml",
             found != nullptr ? EvaluateActionText(found->GetHintExpression(), table, *this, root) : std::string());
    json.Add(prefix + "hasurl", found != nullptr && found->HasUrlAction());
  };
  action("headeraction", HeaderActionList, HeaderActionVisibility);
  action("titleaction", TitleActionList, TitleActionVisibility);
}

std::string TDashboardItem::EvaluateDisplayName(const TTreeMapNodeConst* root) const {
  TTable* table = GetTable();
  // Without a table there is nothing to evaluate on, so the name is empty; the subtitle does the
  // same.
  if (table == nullptr) return {};
  return EvaluateText(DisplayName, table, root);
}

std::string TDashboardItem::EvaluateSubTitle(const TTreeMapNodeConst* root) const {
  TTable* table = GetTable();
  if (table == nullptr) return {};
  return EvaluateText(DisplaySubTitle, table, root);
}

// Only a top or bottom pane with a header can collapse, and not when its parent shows its children
// as tabs. A left pane is refused at once; a top pane with a header is refused only inside such a
// parent. An item without a parent container passes the last test.
bool TDashboardItem::IsCollapsible() const {
  if (Position != dtTopPane && Position != dtBottomPane) return false;
  if (!showheader) return false;
  const TDashboardItem* parent = GetParentContainer();
  return parent == nullptr || !parent->ShowsChildrenAsTabs();
}

// The default is evaluated once, on the first call for a collapsible item; later changes to
// ExpandedByDefault or to the data do not alter the remembered state. An item that cannot collapse
// answers false and leaves the remembered state untouched.
bool TDashboardItem::IsCollapsed() const {
  if (!IsCollapsible()) return false;
  if (!collapsedKnown) {
    // The expression says expanded and the field says collapsed, hence the negation: an expression
    // giving false starts the item collapsed, and an empty one starts it expanded without an
    // evaluation.
    collapsed = !(ExpandedByDefault.IsEmpty() ||
                  EvaluateBooleanExpression(ExpandedByDefault, GetTable(),
                                            TDashboardItemOrSettings::ForItem(const_cast<TDashboardItem*>(this)),
                                            nullptr));
    collapsedKnown = true;
  }
  return collapsed;
}

// Toggling before the state was known starts from the computed state, so the first toggle always
// changes what the viewer shows.
void TDashboardItem::ToggleCollapsed() {
  if (!IsCollapsible()) return;
  collapsed = !IsCollapsed();
  collapsedKnown = true;
}

// Stores the state without asking IsCollapsible. For an item that cannot collapse at the moment
// the value has no effect until it can, and the default is no longer evaluated.
void TDashboardItem::SetCollapsed(bool value) {
  collapsed = value;
  collapsedKnown = true;
}

// The tree holds elements that refer to items by UID, so the way goes from this item to its
// element, to the parent element and back to an item. Null is the answer when a step finds nothing
// or the parent is no container.
TDashboardItem* TDashboardItem::GetParentContainer() const {
  if (FOwner == nullptr) return nullptr;
  const TSmallGroupedListItem* element = FOwner->DashelTree.FindNode(UID());
  if (element == nullptr) return nullptr;
  // Parent.UID names an element of the tree, while Item.UID below names a dashboard item; the two
  // are not interchangeable.
  const TSmallGroupedListItem* parent = FOwner->DashelTree.Find(element->Parent.UID);
  if (parent == nullptr) return nullptr;
  TDashboardItem* item = FOwner->FindDashboardItem(parent->Item.UID);
  return item != nullptr && item->IsContainer() ? item : nullptr;
}

// The caller owns the returned timing. Without a model there is no navigation path, and the item's
// name stands in for it.
std::unique_ptr<TProfileTiming> TDashboardItem::StartRenderTiming() const {
  const IModelReader* applicationReader = ModelReader();
  const std::string path =
      applicationReader ? NavInfoOf(*applicationReader).GetDashboardItemPath(UID(), "|", true) : Name;
  return std::make_unique<TProfileTiming>(
      "Render dashboard item", "Start", ptcRenderDashboardItem, UID(),
      TProfileProperties{{"id", ID}, {"name", Name}, {"type", TypeNameOf(*this)}, {"path", path}});
}

std::string TypeNameOf(const TDashboardItem& item) { return DashboardItemRegistry().TypeNameOf(&item); }

// The inverse of TypeNameOf: a name from there creates an item of the same kind. The caller owns
// the result, which has the given dashboard as its owner.
lu::owning_ptr<TDashboardItem> CreateDashboardItem(const std::string& typeName, TDashboard* dashboard) {
  return DashboardItemRegistry().CreateByTypeName(typeName, dashboard);
}

namespace {

// Prefers Mine, then Thrs, then Base, and is null when all three are missing.
const TDashboardItem* FirstPresent(const Pointers<TDashboardItem>& ptrs) {
  return ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
}

TUIDVectorMergeOptions ReferenceListOptions() {
  TUIDVectorMergeOptions options;
  options.Include(uvmoIgnoreDuplicates);
  options.Include(uvmoDiffOnlyList);
  return options;
}

// The entries are bare references with nothing inside to merge, hence the empty callback. The
// resolution decides whether the order of the list counts.
void MergeReferenceList(Nodes& list, UIdMergeResolution resolution, TMergeConflict& parent) {
  list.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", resolution, parent, ReferenceListOptions());
}

}  // namespace

// Merges the parts that need a rule of their own and leaves the rest to the general merge at the
// end. The set of handled names is what keeps the two apart: a part merged here but not entered
// there would be merged twice.
void TDashboardItem::ThreewayMerge(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                                   TMergeConflict& parent, TMergeIgnoredKeys handled) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", __LINE__, "");
  // Both sides are required above, so this is Mine; its kind and settings steer the merge for all
  // the versions.
  const TDashboardItem* first = FirstPresent(ptrs);
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // An item new on both sides is listed against a new item of its kind.
    DiffCreateFakeBaseNode(nodes, handled, [&](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
      // The new item writes its default properties into the node, so the two sides are compared
      // with defaults instead of with nothing.
      const lu::owning_ptr<TDashboardItem> fresh = CreateDashboardItem(TypeNameOf(*first), first->FOwner);
      fresh->tofromXML(ToFrom, node);
    });
  }
  // Entered even when the element is missing. Only FiltersList is merged from the bar, with its
  // order counting, in contrast to the active filters below.
  handled.insert("FiltersHeader");
  if (nodes.HasChild("FiltersHeader")) {
    Nodes bar = nodes.Child("FiltersHeader");
    if (bar.HasChild("FiltersList")) {
      Nodes list = bar.Child("FiltersList");
      MergeReferenceList(list, uidmrConflictOnOrder, parent);
    }
  }
  if (first->GetSettingsConst() != nullptr) {
    const std::string tag = first->GetSettingsTagName();
    // The settings share the item's element here, so only their filter list gets its own rule; the
    // other settings fall to the general merge.
    if (tag.empty()) {
      // Which filters act on the item matters, not their order.
      handled.insert("ActiveFiltersList");
      if (nodes.HasChild("ActiveFiltersList")) {
        Nodes list = nodes.Child("ActiveFiltersList");
        MergeReferenceList(list, uidmrIgnoreOrder, parent);
      }
    } else if (!handled.contains(tag) && nodes.HasChild(tag)) {
      // Reached only if the caller has not already listed the tag as handled, which lets a caller
      // merge the settings itself beforehand.
      handled.insert(tag);
      Nodes settings = nodes.Child(tag);
      if (tag == "View") {
        // The view merge names its conflicts from the item's element, so that they resolve inside the view.
        // It runs also when only the first version is a view item: the view's settings then merge by their
        // own rule (the active filters as a set), which merging the view as plain children would not give.
        TDashboardItemView::ThreewayMergeView(ptrs, settings, result, parent);
      } else {
        // The item's conflict resolves into the item's element, the settings one element below it.
        ThreewayMergeDashboardItemSettings(settings, parent, {}, {tag});
      }
    }
  }
  // Has to come last, since it takes over the set with the names entered above.
  nodes.MergeRemainingChildren(std::move(handled), parent);
}

// For results other than success. The conflict joins the parent only when ProcessMergeResult
// reports that something is left to resolve; otherwise it is destroyed on return.
void CreateDashboardItemConflict(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                                 TMergeConflict& parent) {
  LU_ASSERT_REPORT(result != mrSucces, "mergeresult != mrSucces", __LINE__, "");
  const TDashboardItem* first = FirstPresent(ptrs);
  LU_ASSERT(first != nullptr);
  auto conflict = std::make_unique<TDashboardItemConflict>(&parent);
  // Both identities are set before the result is processed, so they are known while that runs. An
  // item without owner leaves the dashboard's UID at its default.
  conflict->DashelID = first->UID();
  conflict->DashboardUID = first->FOwner != nullptr ? first->FOwner->FUID : TUID();
  if (conflict->ProcessMergeResult(nodes, result, ptrs)) parent.AddChildConflict(std::move(conflict));
}

std::string TDashboardItemConflict::ItemTypeName(const TDashboardItem& item) const { return TypeNameOf(item); }

// Creates an item of the source's kind with the same owner and copies the state under new UIDs.
// The caller owns the copy; nothing here enters it into the dashboard's tree.
lu::owning_ptr<TDashboardItem> CloneDashboardItem(const TDashboardItem& source) {
  lu::owning_ptr<TDashboardItem> result = DashboardItemRegistry().CreateByType(&source, source.FOwner);
  // Compares the dynamic types, so a registry entry that creates another class than the source's
  // is noticed before the copying.
  LU_ASSERT_REPORT(typeid(source) == typeid(*result), "typeid(*this) == typeid(*result)", __LINE__, "");
  result->Assign(source, false);
  return result;
}

// No value means that the item has no background of its own, even though BackgroundColor still
// holds a colour. The colour is returned as stored, not resolved through the model settings as in
// WriteJSON.
std::optional<TLUColor> OwnBackgroundColor(const TDashboardItem& item) {
  if (!item.usebackground) return std::nullopt;
  return item.BackgroundColor;
}

}  // namespace DudizezAzevoz
