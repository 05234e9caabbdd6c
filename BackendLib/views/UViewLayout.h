#pragma once

#include "UEnumerations.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;

// One level of a view as the designer edits it: the level's attribute and per-level choices.
struct TViewlayoutElem {
  bool Applied = false;
  std::string DisplayName;
  TAttributeDataTypeSet AcceptsDataTypes = TAttributeDataTypeSet::FromBits(0x39FE);
  TTableItemRef AttributeName;
  TTableItemRef LevelLink;
  TExpressionString SortExpression;
  TSortMethod sortMethod = soValue;
  TSortDirection sortDirection = stAscending;
  TMapAttributeType MapAttributeType = maAll;
  TUID ViewlevelID;
  bool MapTypeIsPreferred = true;
  bool ShowRestOnTopXBinning = true;
  bool IsDuplicateable = false;
  bool automap = false;
  bool MustBin = false;
  TMapAttributeType PreferredMapAttributeType = maAll;

  TViewlayoutElem();

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

// The levels of a view that share one caption (the designer's "levelgrouping").
struct TViewLayoutGroup {
  std::vector<TViewlayoutElem> Elems;
  std::string Name;
  bool HasDuplicateable = false;

  // -1 when no element describes that level.
  int32_t IndexOfElem(const TUID& viewlevelID) const;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

// The editable summary of one chart view: a plain value holding copies, never pointers into the view.
struct TViewLayout {
  bool FullLayout = false;
  TTableRef TableName;
  std::string ViewName;
  TUID ViewUID;
  TExpressionString RootFilter;
  TTableItemRef AlwaysShowComplete;
  TPeriodFilterPrevious PeriodPreviousType = pfpNone;
  TExpressionString NumPeriodPreviousExpression;
  bool EnableMinSize = false;
  TExpressionString MinSizeExpr;
  bool EnableMaxSize = false;
  TExpressionString MaxSizeExpr;
  TColorMethod ColorMethod = cmAuto;
  TTableItemRef ColorAttributeName;
  TExpressionString ColorExpression;
  TLUColor Color{TUID(), std::string(), 0xFF000000u, cmCustom};
  bool Normalize = false;
  bool EnableSize = false;
  TAttributeDataTypeSet SizeAcceptDatatypes;
  bool SizeAcceptNoAttribute = false;
  TUserSizeMethod SizeMethod = usersizeSum;
  TTableItemRef SizeAttributeName;
  TExpressionString SizeExpression;
  TQuickStartViewType LastAppliedQS = qsNone;
  std::vector<TViewLayoutGroup> Groups;
  std::vector<TControlRef> ActiveFiltersList;

  TViewLayout();

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // A designer drag object: "levelgrouping" with a group index, or "level" with a level UID. A malformed
  // index or UID throws its conversion error; an unknown type or a miss returns false and leaves both
  // out values untouched. An empty group found by index gives a null element.
  bool FindGroupAndElem(const std::string& objectType, const std::string& id, TViewLayoutGroup*& group,
                        TViewlayoutElem*& elem);
  // Null when no element of any group describes that level.
  TViewlayoutElem* FindElem(const TUID& viewlevelID);

  // The three-way merge of a complete layout kept in a document under "Viewlayout": the three layouts
  // are read from the versions' nodes (none where a version has no node) and merged.
  static void MergeNodes(const Nodes& nodes, TMergeConflict& parent);
  // The active filters as a set, the plain keys one by one, then the two groups with their elements
  // as UID-keyed lists. A version whose "Groups" does not hold two groups is refused with
  // lu::exception naming the layout. Any layout may be null.
  static void ThreewayMerge(const Pointers<TViewLayout>& layouts, Nodes nodes, TMergeConflict& parent,
                            bool groupsEnabled);
  // A complete layout read from the node; null for a null node.
  static std::unique_ptr<TViewLayout> LoadFromNode(const TBXMLNodePtr& node);
  // The index-th child of the node's "Groups"; null without node or "Groups".
  static TBXMLNodePtr GroupNode(const TBXMLNodePtr& node, size_t index);
  // "<group name>Level <i>" and the element's attribute as a marked reference, i counted from 1 in
  // its group. An element (or layout) the version lacks throws "not found"; the list merge catches it.
  static std::string ElemDisplayName(const Pointers<TViewLayout>& layouts, TMergeResolveOption option,
                                     const TUID& viewlevelID);
};

// Why a view's size attribute does not fit its records level.
struct TSizeAttributeProblem {
  TAttributeDataType DataType = adtUnknown;
  TAttributeDataTypeSet AllowedTypes;
  // No usable size attribute although the records level needs one.
  bool Missing = false;

  bool operator==(const TSizeAttributeProblem&) const = default;
};

// The layout of a view: the designer form (complete false) lists the visible inner levels that take an
// attribute, grouped by captions; the complete form describes every level but the root in two groups.
TViewLayout GetViewLayout(const TView& view, bool complete);

// Takes an edited layout over into the view. All or nothing: a layout for another table, and a complete
// layout without exactly two groups, without exactly one records element or with a level twice, are
// refused with lu::exception before the view changes. The layout is consumed (groups are taken out as
// they are used). An element that would need a copy of a level the view cannot duplicate is dropped.
void ApplyViewLayout(TView& view, TViewLayout& layout, bool UsePreferredMapTypes);

// The most level elements a client may post in one layout.
inline constexpr size_t MaxPostedLayoutElems = 1000;

// The check of a layout posted by a client, before ApplyViewLayout: it holds at most MaxPostedLayoutElems
// elements, and in the complete form every element carries a level identity. Throws lu::exception
// otherwise. Elements for new levels and attributes of other tables are the apply's and the tree's to
// handle, as in a stored view.
void CheckClientViewLayout(const TViewLayout& layout);

// The layout a client posted as front-end JSON, taken over by the view in the given form after the checks
// of CheckClientViewLayout. Text that is no JSON object fails with the parser's error; nothing changes then.
void ApplyPostedViewLayout(TView& view, const std::string& json, bool full);

// Only for sum and average sizes; none when the size attribute fits.
std::optional<TSizeAttributeProblem> CheckSizeAttribute(const TView& view);

}  // namespace DudizezAzevoz
