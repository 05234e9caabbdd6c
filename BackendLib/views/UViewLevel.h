#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "uid/UUIDVectorMap.h"
#include "views/UOverlay.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TProfileTiming;
class TStream;
class TTable;
class TTableItem;
class TTableItemPropagatedSelectedRecords;
class TView;
class TViewSettings;
struct TDependencyCallback;

LU_ENUM(TDivideMethod, divTraditional, divSquarify, divStrip, divMatrixSingleVar, divDeprecated, divNone,
        divScatterplot, divWaterfall, divBar, divGanttChart, divPie, divMergeAllNodes)
LU_ENUM(TSortMethod, soValue, soSize, soExpression, soDoNotSort)
LU_ENUM(TDirectionMethod, dirmAuto, dirmHorizontal, dirmVertical)
LU_ENUM(TMarginSizeType, stAbsolute, stDeprecatedRelativeToCompleteBitmap, stRelativeToCushion)
LU_ENUM(TBackgroundColorType, bgcFromDashboardItem, bgcFixed, bgcExpression)

// The designer's captions of the size methods, indexed by TSizeMethod.
inline constexpr std::array<std::string_view, TSizeMethod::Count> SizeMethodCaption = {
    "", "Constant", "Size", "Average", "Number of children", "", "Size of category", "Expression",
    "Constant (unless sum)"};

// The range a level bins its attribute into, as the table's bin-information item computed it.
struct TViewLevelBinInfo {
  double Lower = 0;
  double Upper = 0;
  // Values below Lower (above Upper) form a rest bin.
  bool LowRest = false;
  bool HighRest = false;
  double MinValue = 0;
  double MaxValue = 0;
  // A range filter control bounds the values to RangeStart .. RangeEnd.
  bool RangeFiltered = false;
  double RangeStart = 0;
  double RangeEnd = 0;
  bool HighInclusive = true;
};

// How Assign treats the level's identity and binning choice.
enum TViewLevelAssignMode : int32_t {
  // A plain copy of the settings.
  lamCopy = 0,
  // Keeps this level's own binning (CustomBinCount, MapAttributeType, ShowRestOnTopXBinning).
  lamKeepBinning = 1,
  // An exact duplicate that also carries the UIDs of the level and its overlays.
  lamDuplicate = 2,
};

// One level of a chart view: how the nodes of one depth are formed from the records and how they are
// sized, sorted, laid out and decorated. It holds settings only; the runtime tree adds the nodes.
class TViewLevel : public TMixinUID {
 public:
  TTableItemRef GUIAttribute;
  TDivideMethod DivideMethod = divSquarify;
  int32_t Depth = 0;
  TViewSettings* ViewSettings = nullptr;
  // Built for each render (binning, value map or date expression); never stored in documents.
  TTableItemRef InternalAttribute;
  TTableItemRef LayoutAttribute;
  TDirectionMethod DirectionMethod = dirmAuto;
  TSizeMethod SizeMethod = smSumOfChildren;
  TExpressionString SizeExpression;
  bool AddEmptyNodes = false;
  bool AddSpecialEmptyNodes = true;
  bool AddOnlyEmptyNodesOfParent = false;
  bool AddOnlyEmptyNodesinView = true;
  bool AddEmptyToEmpty = false;
  bool ShowOuterEmptyNodes = true;
  bool BaseOuterOnWholeView = true;
  bool HideChildren = false;
  TSortMethod SortMethod = soValue;
  TSortDirection SortDirection = stAscending;
  TExpressionString SortExpression;
  TBackgroundColorType BackgroundColorType = bgcFromDashboardItem;
  TTableItemRef BackgroundColorAttribute;
  TExpressionString BackgroundColorExpression;
  TLUColor BackgroundColor{TUID{}, std::string(), 0xFFFFFFFFu, cmCustom};
  TMarginSizeType ChildrenMarginBottomSizeType = stAbsolute;
  TMarginSizeType ChildrenMarginTopSizeType = stAbsolute;
  TMarginSizeType ChildrenMarginRightSizeType = stAbsolute;
  TMarginSizeType ChildrenMarginLeftSizeType = stAbsolute;
  float ChildrenMarginLeft = 0;
  float ChildrenMarginLeftMax = 300;
  float ChildrenMarginRight = 0;
  float ChildrenMarginRightMax = 300;
  float ChildrenMarginTop = 0;
  float ChildrenMarginTopMax = 300;
  float ChildrenMarginDown = 0;
  float ChildrenMarginDownMax = 300;
  bool ChildrenMarginLeftFixed = true;
  bool ChildrenMarginRightFixed = true;
  bool ChildrenMarginTopFixed = true;
  bool ChildrenMarginDownFixed = true;
  bool ChildrenMarginLeftAuto = false;
  bool ChildrenMarginRightAuto = false;
  bool ChildrenMarginTopAuto = false;
  bool ChildrenMarginDownAuto = false;
  double HeightOfNode = 0;
  double WidthOfNode = 0;
  bool FillScreenHorz = false;
  bool FillScreenVert = false;
  bool FillParentHorz = false;
  bool FillParentVert = false;
  bool AutoWidth = false;
  bool AutoHeight = false;
  TTransformationMethod TransformationMethod = trIdentity;
  bool GUIVisible = true;
  bool GUISizeVisible = false;
  bool GUIUpdatesDivisionAttribute = true;
  bool GUIDuplicableLevel = false;
  bool GUIHideOnNextNone = false;
  std::string GUICaption;
  std::string GUIUpdatesAttributeName;
  // Every data type but the two deprecated ones.
  TAttributeDataTypeSet AcceptsDataTypes = TAttributeDataTypeSet::FromBits(0x39FF);
  bool MustHaveAttribute = false;
  bool GUIOnlyKeepMarginsOnDeepestDuplicateableLevel = false;
  bool GUIDoNotRenderOnNone = false;
  bool GUIDoNotAllowScale = false;
  bool MustBin = false;
  bool SetMapAttributeTypeAutomatically = false;
  bool ShowRestOnTopXBinning = true;
  TMapAttributeType PreferredMapAttributeType = maAll;
  TMapAttributeType MapAttributeType = maAll;
  // The level bins the axis of a distribution chart; set with the binning of a native chart's level,
  // never stored or copied.
  bool IsDistribution = false;
  int32_t CustomBinCount = -1;
  bool UseVisibilityFilterExpression = false;
  TExpressionString VisibilityFilterExpression;
  // In drawing order.
  UUIDVectorMap<TOverlay> Overlays;
  // The chain links and the view are set and owned by the view.
  TViewLevel* NextLevel = nullptr;
  TViewLevel* PreviousLevel = nullptr;
  TView* View = nullptr;

  // The settings come from the view when there is one; the UID is drawn last.
  explicit TViewLevel(TView* view);
  TViewLevel(const TViewLevel&) = delete;
  TViewLevel& operator=(const TViewLevel&) = delete;
  virtual ~TViewLevel();

  // The binary form, overlays included. Loading refuses enumeration values out of range ("Invalid enum
  // value: " and the value), replaces the overlays and leaves the names of attribute references as they were;
  // a failed load leaves the level partly read.
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream);
  // The document form; the view writes the overlays. Loading converts older data, reads the overlays that
  // levels of older data kept themselves, and refuses a level with a "MapAttribute" child.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  // The reference the level divides on: InternalAttribute when set, else GUIAttribute, and on the
  // records level the view settings' size attribute (which needs ViewSettings).
  TTableItemRef GetAttributeRef() const;
  // The same without InternalAttribute.
  TTableItemRef GetGUIAttributeRef() const;
  // The records level takes only an empty reference: its attribute is the view settings' size attribute.
  void SetGUIAttribute(TTableItemRef value);
  // item must not be null; the callback is told the item's UID.
  void SetInternalAttribute(TTableItem* item, const TDependencyCallback& callback);

  // Binning. Rebuilds InternalAttribute for the table from the division attribute and the map type,
  // choosing the type first when the level asks for it; may change MapAttributeType,
  // SetMapAttributeTypeAutomatically, CustomBinCount, the empty-node flags and the sort settings.
  // Without a table only InternalAttribute is cleared. previous is the matching level of the view
  // rendered before (for maAutoBins); renderSize is the chart's size in pixels.
  void BuildInternalAttribute(TTable* table, TView& view, TTableItemPropagatedSelectedRecords* selected,
                              bool activeItem, std::pair<int32_t, int32_t> renderSize, const TViewLevel* previous,
                              const TDependencyCallback& callback);
  // The bin attribute of the division attribute, kept by the table; a missing division attribute is
  // the assertion "Object is nullptr".
  TTableItem* CreateBinAttribute(TTable& table, TView& view, TTableItemPropagatedSelectedRecords* selected,
                                 bool activeItem, const TDependencyCallback& callback);
  TViewLevelBinInfo CalculateBinInfo(TTable& table, const TView& view, TTableItemPropagatedSelectedRecords* selected,
                                     bool activeItem, const TDependencyCallback& callback) const;
  // 10 to 500 for ma10 .. ma500, CustomBinCount for maAutoBins, else -1.
  int32_t GetBinCount() const;
  // With ShowRestOnTopXBinning, ma10 .. ma500 become their top kinds and maAutoBins stays; any other
  // type becomes maAll.
  void ApplyShowRestOnTopX();
  // Whether every node of the level must be shown, empty ones included, in their unsorted order.
  bool MustAddAllNodes() const;
  // The prefix length (1 to 10) at which the texts of source fall into about 20 groups; 1 for none.
  static int32_t ChooseTextPrefixLength(TTableItem* source);

  // GUIUpdatesAttributeName starts with "Stacked" (ASCII case ignored).
  bool IsStackedLevel() const;
  // The attribute UID of the nearest stacked level, this one first and then outwards; empty when none.
  TUID GetStackedAttributeUID() const;
  // GUICaption, or the nearest outer level's caption when it is empty.
  std::string GetEffectiveCaption() const;
  // (width factor, height factor) of a polar transformation, (1, 1) otherwise.
  std::pair<double, double> GetPolarScale() const;
  // The nearest polar transformation, this level first and then outwards; trIdentity when none.
  TTransformationMethod GetEffectiveTransformation() const;
  bool CanAutoSizeHorizontally() const;
  bool CanAutoSizeVertically() const;
  bool AllMarginsFixed() const;
  // The room the children margins of level take along the axis that binned's direction gives. Relative
  // margins are clamped below 100 %, where the conversion to pixels has no finite answer.
  static double GetMarginSum(const TViewLevel& binned, const TViewLevel& level);
  // Opens the level's profiler scope in timing.
  void StartRenderTiming(std::optional<TProfileTiming>& timing, const std::string& activity) const;

  // Takes ownership, makes this level the overlay's level and appends it.
  TOverlay* AddOverlay(lu::owning_ptr<TOverlay> overlay);
  void RemoveOverlayAt(std::size_t index);
  // An overlay that is not one of the level's changes nothing.
  void RemoveOverlay(const TOverlay* overlay);
  TOverlay* FindOverlay(const TUID& uid) const;

  // Copies other's settings and clones its overlays; never the chain links, the view, the settings
  // pointer or InternalAttribute.
  void Assign(const TViewLevel& other, TViewLevelAssignMode mode);
  // What a dashboard item must redo when this level replaces other.
  TDashboardItemDifferencesSet GetDifferences(const TViewLevel& other) const;

 protected:
  // For levels that are no persistent object of their own and take the given identity.
  TViewLevel(TView* view, const TUID& uid);

 private:
  // The automatic choice of MapAttributeType for the division attribute u.
  void ChooseMapAttributeType(TTable& table, TView& view, TTableItem& u, TTableItemPropagatedSelectedRecords* selected,
                              bool activeItem, const TDependencyCallback& callback);
  // The derived attribute of MapAttributeType, stored as InternalAttribute.
  void BuildDerivedAttribute(TTable& table, TView& view, TTableItem& u, TTableItemPropagatedSelectedRecords* selected,
                             bool activeItem, std::pair<int32_t, int32_t> renderSize, const TViewLevel* previous,
                             const TDependencyCallback& callback);
  // CustomBinCount of maAutoBins: the previous level's, else as many bins as the chart's room holds.
  void CountAutoBins(TTable& table, const TView& view, TTableItem& u, TTableItemPropagatedSelectedRecords* selected,
                     std::pair<int32_t, int32_t> renderSize, const TViewLevel* previous);
  // The overlays' type names, then each overlay's own binary form.
  void tofromStreamOverlays(const TLoadSave& ToFrom, TStream& stream);
  void tofromXMLMargins(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromXMLDesignerSettings(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // The fix-ups of older data after a document load, and the refusal of levels with a map attribute.
  void ConvertLoadedXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The map attribute types a level may use on an attribute of the data type (bit n for type n); every
// set holds the top and bottom kinds. adtUnknown is the assertion "false".
uint64_t AllowedMapAttributeTypes(TAttributeDataType type);
bool MapAttributeTypeAllowed(uint64_t set, TMapAttributeType type);
// The caption suffix of a derived attribute; a value above 37 throws "Invalid enum value.".
std::string MapAttributeTypeSuffix(TMapAttributeType type);
// The map type chosen automatically when nothing else decides it: by data type, unique value count and,
// for dates, the range lower .. upper in days.
TMapAttributeType AutomaticMapAttributeType(TAttributeDataType type, int32_t uniqueValues, double lower, double upper);
// The expression that derives a calendar unit (or for maAZ the first prefixLength characters) from the
// attribute uid; empty for every other type.
std::string DateBinExpressionText(TMapAttributeType type, const TUID& uid, int32_t prefixLength);
// The prefix length from counts[i], the number of distinct prefixes of length i (1 to 10; counts[0] = 0).
int32_t PrefixLengthFromCounts(const std::array<int32_t, 11>& counts);

// A map attribute type as int32; loading refuses a number outside the enumeration ("Invalid enum value: ").
void tofromStreamMapAttributeType(const TLoadSave& ToFrom, TStream& stream, TMapAttributeType& value);
// An int32 count, then each text as a binary string; loading replaces the list and grows it only as texts
// arrive, so a damaged count allocates nothing.
void tofromStreamStringVector(const TLoadSave& ToFrom, TStream& stream, std::vector<std::string>& list);

}  // namespace DudizezAzevoz
