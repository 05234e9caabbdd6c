#pragma once

#include "lu/enums.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TLoadSave;
class TMultiDataSet;
class TStream;
class TTableItem;
class TView;

LU_ENUM(TColorMethod, cmAuto, cmSingle, cmAttribute, cmNoColor, cmExpression, cmColoredStacks)
LU_ENUM(TUserSizeMethod, usersizeSum, usersizeCount, usersizeAvg, usersizeDeprecatedMin, usersizeDeprecatedMax,
        usersizeCustom)
LU_ENUM(TUserSizeMethodPostFix, usmpfNone, usmpfRecords, usmpfAttribute)

// A table item in a binary form: its UID only, empty for none. Loading never looks at the item it
// replaces; a UID that the data set does not know (or no data set) fails the checked cast, since the form is
// written by this program for the same application.
void tofromBinaryTableItem(const TLoadSave& ToFrom, TStream& stream, TTableItem*& item, const TMultiDataSet* dataSet);

// The view-wide settings of a chart view: names, colouring, the user size of record nodes, the sort overlay.
class TViewSettings : public TDashboardItemSettingsWithPreviousPeriods {
 public:
  TView* View;
  std::string Name;
  std::string InternalName;
  std::string ViewCategory;
  TColorMethod ColorMethod = cmColoredStacks;
  TTableItemRef ColorAttribute;
  TTableItem* ColorAttributeItem = nullptr;
  TExpressionString ColorExpression;
  TLUColor Color;
  TUserSizeMethod UserSizeMethod = usersizeSum;
  TTableItemRef UserSizeAttribute;
  TTableItem* UserSizeAttributeItem = nullptr;
  TExpressionString UserSizeExpression;
  bool UserSizeUseMaxExpression = false;
  bool UserSizeUseMinExpression = false;
  TExpressionString UserSizeMaxExpression;
  TExpressionString UserSizeMinExpression;
  bool UserSizeNormalize = false;
  // Set at run time: the header the chart is currently sorted by.
  std::string SortOverlayName;
  bool SortOverlayDirIsAsc = false;
  bool DefaultSortOverlayDirisAsc = false;
  TExpressionString DefaultSortOverlayName;
  bool ExportOnlyFullRows = false;
  bool AllowSelections = true;

  explicit TViewSettings(TView* view);
  TViewSettings(const TViewSettings&) = default;

  // Loading refuses enumeration values out of range ("Invalid enum value: "); the stored item UIDs are
  // resolved through the data set of the view's table.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  void Assign(const TDashboardItemSettings& source) override;
  // Mode 1 takes only UserSizeNormalize and ExportOnlyFullRows; every other mode takes all assignable settings.
  void AssignWithMode(const TDashboardItemSettings& source, int32_t mode);
  // A caller-owned copy without a view that holds exactly the settings of the document form.
  virtual std::unique_ptr<TViewSettings> Clone() const;
  // A new document "LumoraProjectFile" with the version header and these settings.
  std::pair<TBXMLNodePtr, TBXMLDocumentPtr> SaveToDocument() const;
  TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const override;

 private:
  // Old documents may name the methods 'min' and 'max', which became 'sum'.
  void ConvertDeprecatedSizeMethod();
  // How messages name the view; never throws, whether or not the view has an application.
  std::string ViewPathText() const;
  // Where stored item UIDs are resolved: the data set of the view's table; none without a view.
  const TMultiDataSet* ViewDataSet() const;
};

// "!!UserSizeMethodString-" with the method and postfix words; the deprecated methods are unreachable.
std::string UserSizeMethodText(TUserSizeMethod method, TUserSizeMethodPostFix postfix);

}  // namespace DudizezAzevoz
