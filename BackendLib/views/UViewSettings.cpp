/*
 * Holds the settings of a view (colouring, sizing, sorting, export) and moves them between memory,
 * a binary stream and XML. Each format has one method for both directions, in which the TLoadSave
 * passed in decides whether fields are read or written, so a field added there is saved and loaded
 * alike. Cloning goes through the XML form, while assigning copies field by field and comparing
 * yields flags for what differs. The view pointer may be null; it serves to find the data set that
 * turns stored UIDs into table items, and to name the view in log messages.
 */
#include "views/UViewSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UModelReader.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "views/UOverlay.h"
#include "views/UView.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// Builds the set of all scopes from ordinal 0 up to and including last. For ordinal 3, 2 << 3 is
// 16, and minus 1 gives 15, so bits 0 to 3 are set. Starting from 2 instead of 1 is what includes
// last itself. The result follows the order of the scopes, so a scope inserted before last becomes
// available as well.
TKivAvailableScopesSet ScopesUpTo(TKivAvailableScopes last) {
  return TKivAvailableScopesSet::FromBits((uint32_t{2} << last.ToInt()) - 1);
}

TExpressionStringSettings ColorExpressionSettings() { return {eslScalar, ertAny, ScopesUpTo(ssSize), genHTML}; }
TExpressionStringSettings UserSizeExpressionSettings() {
  return {eslScalar, ertFloatLike, ScopesUpTo(ssViewExpressions), genHTML};
}
TExpressionStringSettings UserSizeBoundSettings() { return {eslScalar, ertFloatLike, ScopesUpTo(ssSize), genHTML}; }
// Unlike the other expressions here, this one gets a single scope and not a range, and it must
// yield a string.
TExpressionStringSettings SortOverlayNameSettings() {
  return {eslScalar, ertString, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

}  // namespace

// Just the UID of the item travels through the stream, with an empty UID standing for no item. On
// loading, item is overwritten in either case: with null for an empty UID, else with what the data
// set finds. The pointer is borrowed from the data set, not owned here.
void tofromBinaryTableItem(const TLoadSave& ToFrom, TStream& stream, TTableItem*& item, const TMultiDataSet* dataSet) {
  // Loading never looks at the item it replaces: it may be gone.
  TUID uid = ToFrom.isSaving() && item != nullptr ? item->FUID : TUID();
  // This runs in both directions, before the return for saving, so that reading consumes exactly
  // what writing produced.
  ToFrom.tofromBinaryUID(stream, uid);
  if (ToFrom.isSaving()) return;
  if (uid.empty()) {
    item = nullptr;
    return;
  }
  item = lu::assert_cast<TTableItem>(dataSet != nullptr ? dataSet->GetAttributeByUIDNoCreate(uid) : nullptr);
}

// What each expression may return and which scopes it sees is fixed here; loading afterwards
// replaces the texts. Clone passes a null view, so nothing here may dereference it.
TViewSettings::TViewSettings(TView* view)
    : View(view),
      ColorExpression(ColorExpressionSettings(), ""),
      Color{TUID(), "", 0xFFFFFFFF, cmCustom},
      UserSizeExpression(UserSizeExpressionSettings(), ""),
      UserSizeMaxExpression(UserSizeBoundSettings(), ""),
      UserSizeMinExpression(UserSizeBoundSettings(), ""),
      DefaultSortOverlayName(SortOverlayNameSettings(), "") {}

// The values carry no keys, so their order is the format: moving, adding or removing one line
// shifts everything read after it. Streams written before such a change can then no longer be read
// correctly.
void TViewSettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TDashboardItemSettingsWithPreviousPeriods::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryString(stream, Name);
  ToFrom.tofromBinaryString(stream, InternalName);
  ToFrom.tofromBinaryString(stream, ViewCategory);
  ToFrom.tofromBinaryEnum(stream, ColorMethod);
  // Saving writes UIDs and has no use for the data set, so it is looked up for loading alone.
  const TMultiDataSet* dataSet = ToFrom.isLoading() ? ViewDataSet() : nullptr;
  ToFrom.tofromBinaryUID(stream, ColorAttribute.UID);
  tofromBinaryTableItem(ToFrom, stream, ColorAttributeItem, dataSet);
  ToFrom.tofromBinaryString(stream, ColorExpression.Text());
  ToFrom.tofromBinaryColor(stream, Color);
  ToFrom.tofromBinaryEnum(stream, UserSizeMethod);
  ToFrom.tofromBinaryUID(stream, UserSizeAttribute.UID);
  tofromBinaryTableItem(ToFrom, stream, UserSizeAttributeItem, dataSet);
  ToFrom.tofromBinaryString(stream, UserSizeExpression.Text());
  ToFrom.tofromBinary8(stream, UserSizeUseMaxExpression);
  ToFrom.tofromBinary8(stream, UserSizeUseMinExpression);
  ToFrom.tofromBinaryString(stream, UserSizeMaxExpression.Text());
  ToFrom.tofromBinaryString(stream, UserSizeMinExpression.Text());
  ToFrom.tofromBinary8(stream, UserSizeNormalize);
  ToFrom.tofromBinaryString(stream, SortOverlayName);
  ToFrom.tofromBinary8(stream, SortOverlayDirIsAsc);
  ToFrom.tofromBinary8(stream, DefaultSortOverlayDirisAsc);
  ToFrom.tofromBinaryString(stream, DefaultSortOverlayName.Text());
  ToFrom.tofromBinary8(stream, ExportOnlyFullRows);
  // The stream holds the UIDs without the names. A name left from before the load would belong to
  // another attribute than the UID just read, so both are cleared.
  if (ToFrom.isLoading()) {
    ColorAttribute.Name.clear();
    UserSizeAttribute.Name.clear();
  }
}

// Several steps depend on values read earlier in this method: the colour attribute on ColorMethod,
// the size conversion on UserSizeMethod, and its log message on Name. Keep those reads ahead of
// their uses.
void TViewSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettingsWithPreviousPeriods::tofromXML(ToFrom, node);
  // For files from before that major version, the filters are read from the view's own node. The
  // expression counts only when its flag is on; with the flag off, the text just read is cleared
  // again, so an old file with a stored but disabled filter loads as unfiltered.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorDashboardItemFilterKeys)) {
    ToFrom.tofromUIDNameList(node, ActiveFiltersList, "VisibleControls");
    ToFrom.tofromExpressionString(node, RootFilter, "FilterExpression", "true");
    bool useFilterExpression = false;
    ToFrom.tofromBool(node, useFilterExpression, "UseFilterExpression", false);
    if (!useFilterExpression) RootFilter.Clear();
  }
  ToFrom.tofromString(node, Name, "Name", "");
  ToFrom.tofromString(node, InternalName, "InternalName", "");
  ToFrom.tofromBool(node, ExportOnlyFullRows, "ExportOnlyFullRows", false);
  ToFrom.tofromString(node, ViewCategory, "ViewCategory", "");
  ToFrom.tofromEnum(node, ColorMethod, "ColorMethod", TColorMethod(cmAuto));
  // A hash must not change with an attribute that the colouring does not use.
  const bool colorAttributeUnused = ColorMethod == cmAuto || ColorMethod == cmColoredStacks;
  // Other modes still carry the unused attribute, so it survives a save and is there again when
  // the user switches back to a method that needs it. With cmAuto, two views that differ just in
  // this attribute therefore hash alike but save differently.
  if (!(ToFrom.Mode() == lseSaveForHash && colorAttributeUnused)) {
    ToFrom.tofromAttributeRefNode(node, ColorAttribute, "ColorAttributeName");
  }
  ToFrom.tofromExpressionString(node, ColorExpression, "ColorExpression", "");
  ToFrom.tofromColor(node, Color, "Color", 0xFFFFFFFF);
  ToFrom.tofromEnum(node, UserSizeMethod, "UserSizeMethod", TUserSizeMethod(usersizeSum));
  // This has to follow the read of UserSizeMethod directly above, since it replaces the value just
  // loaded. Saving never converts.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorNoMinMaxSizeMethods)) ConvertDeprecatedSizeMethod();
  ToFrom.tofromAttributeRefNode(node, UserSizeAttribute, "UserSizeAttributeName");
  ToFrom.tofromExpressionString(node, UserSizeExpression, "UserSizeExpression", "");
  ToFrom.tofromBool(node, UserSizeUseMaxExpression, "UserSizeUseMaxExpression", false);
  ToFrom.tofromBool(node, UserSizeUseMinExpression, "UserSizeUseMinExpression", false);
  ToFrom.tofromExpressionString(node, UserSizeMaxExpression, "UserSizeMaxExpression", "");
  ToFrom.tofromExpressionString(node, UserSizeMinExpression, "UserSizeMinExpression", "");
  ToFrom.tofromBool(node, UserSizeNormalize, "UserSizeNormalize", false);
  ToFrom.tofromBool(node, DefaultSortOverlayDirisAsc, "DefaultSortOverlayDirisAsc", false);
  ToFrom.tofromExpressionString(node, DefaultSortOverlayName, "DefaultSortOverlayName", "");
  ToFrom.tofromBool(node, AllowSelections, "AllowSelections", true);
}

// Both deprecated methods become a sum, with a warning that names the view; any other method is
// left alone and logs nothing.
void TViewSettings::ConvertDeprecatedSizeMethod() {
  if (UserSizeMethod != usersizeDeprecatedMin && UserSizeMethod != usersizeDeprecatedMax) return;
  UserSizeMethod = usersizeSum;
  Log("Warning: Size methods 'min' and 'max' are no longer available on " + ViewPathText() + ".");
}

// Mode 0 copies everything that AssignWithMode handles.
void TViewSettings::Assign(const TDashboardItemSettings& source) { AssignWithMode(source, 0); }

// Mode 1 copies just the settings an end user may change; any other value copies those and the
// rest. The shared base part is assigned before the type of source is known, so settings of
// another kind still pass on what they have in common, whereas in mode 1 they change nothing.
void TViewSettings::AssignWithMode(const TDashboardItemSettings& source, int32_t mode) {
  // Nothing is copied onto itself.
  if (&source == this) return;
  const bool onlyEndUserSettings = mode == 1;
  if (!onlyEndUserSettings) {
    TDashboardItemSettings::Assign(source);
    AssignPreviousPeriods(source);
  }
  const auto* settings = dynamic_cast<const TViewSettings*>(&source);
  if (settings == nullptr) return;
  if (!onlyEndUserSettings) {
    ViewCategory = settings->ViewCategory;
    ColorMethod = settings->ColorMethod;
    ColorAttribute = settings->ColorAttribute;
    ColorExpression = settings->ColorExpression;
    Color = settings->Color;
    UserSizeMethod = settings->UserSizeMethod;
    UserSizeAttribute = settings->UserSizeAttribute;
    UserSizeExpression = settings->UserSizeExpression;
    UserSizeUseMaxExpression = settings->UserSizeUseMaxExpression;
    UserSizeUseMinExpression = settings->UserSizeUseMinExpression;
    UserSizeMaxExpression = settings->UserSizeMaxExpression;
    UserSizeMinExpression = settings->UserSizeMinExpression;
    SortOverlayName = settings->SortOverlayName;
    SortOverlayDirIsAsc = settings->SortOverlayDirIsAsc;
    DefaultSortOverlayDirisAsc = settings->DefaultSortOverlayDirisAsc;
    DefaultSortOverlayName = settings->DefaultSortOverlayName;
    AllowSelections = settings->AllowSelections;
  }
  // These two are copied in both modes. A new setting belongs here if end users may change it,
  // else in the block above.
  UserSizeNormalize = settings->UserSizeNormalize;
  ExportOnlyFullRows = settings->ExportOnlyFullRows;
}

// The root and its document are returned together because Clone needs both: the document for the
// version information, the root for the values.
std::pair<TBXMLNodePtr, TBXMLDocumentPtr> TViewSettings::SaveToDocument() const {
  auto document = std::make_shared<TBXMLDocument>();
  TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  TLoadSave ToFrom = WriteVersionInfo(*document, lseSaveXML);
  // tofromXML serves both directions and so is not const: a copy is saved instead.
  TViewSettings saved(*this);
  saved.tofromXML(ToFrom, root);
  return {root, document};
}

// The view's path; a view being loaded may have no application, item or dashboard in the navigation yet,
// and loading goes on, so its name stands in then.
std::string TViewSettings::ViewPathText() const {
  if (View == nullptr) return Name;
  try {
    return View->GetPathText("/");
  } catch (const lu::AssertionFailure&) {
    // An assertion failure means a broken program and must not be hidden behind the view's name.
    // This handler has to stay ahead of the next one, which would otherwise catch the failure too
    // if its type derives from std::runtime_error.
    throw;
  } catch (const std::runtime_error&) {
    return Name;
  }
}

// The data set of the view's table is the application's: the view's application suffices.
const TMultiDataSet* TViewSettings::ViewDataSet() const {
  // Without a view or a model the result is null, which callers must expect.
  if (View == nullptr || !View->HasModel()) return nullptr;
  return &View->ModelReader()->MultiDataSet();
}

// The copy holds what tofromXML writes and reads, and nothing beyond it. It belongs to no view, so
// its ViewDataSet is null and its path text is just its name.
std::unique_ptr<TViewSettings> TViewSettings::Clone() const {
  auto [root, document] = SaveToDocument();
  auto clone = std::make_unique<TViewSettings>(nullptr);
  TLoadSave ToFrom(lseLoadXML, TVersionSet(0, {}), TVersionSet(0, {}));
  // The version must be taken from the document before tofromXML runs, because that method asks
  // ToFrom about it to decide on the handling of old files.
  ToFrom.FromVersionInfo(*document);
  clone->tofromXML(ToFrom, root);
  return clone;
}

// The flags add up over all fields and start from those of the base class, which are also the
// whole result when other is of a different kind. A changed ColorMethod gives diColor and
// diDivision, while a changed colour attribute alone gives diColor.
TDashboardItemDifferencesSet TViewSettings::GetDifferences(const TDashboardItemSettings& other) const {
  TDashboardItemDifferencesSet result = TDashboardItemSettingsWithPreviousPeriods::GetDifferences(other);
  const auto* o = dynamic_cast<const TViewSettings*>(&other);
  if (o == nullptr) return result;
  if (ViewCategory != o->ViewCategory) result.Include(diRenderAlways);
  if (ColorMethod != o->ColorMethod) {
    result.Include(diColor);
    result.Include(diDivision);
  }
  // Attributes are compared by UID and not by name, so a renamed attribute is no difference.
  if (ColorAttribute.UID != o->ColorAttribute.UID || ColorExpression.Text() != o->ColorExpression.Text() ||
      Color.Color != o->Color.Color || Color.Type != o->Color.Type || Color.UID != o->Color.UID) {
    result.Include(diColor);
  }
  if (UserSizeMethod != o->UserSizeMethod || UserSizeAttribute.UID != o->UserSizeAttribute.UID ||
      UserSizeExpression.Text() != o->UserSizeExpression.Text() ||
      UserSizeUseMaxExpression != o->UserSizeUseMaxExpression ||
      UserSizeUseMinExpression != o->UserSizeUseMinExpression ||
      UserSizeMaxExpression.Text() != o->UserSizeMaxExpression.Text() ||
      UserSizeMinExpression.Text() != o->UserSizeMinExpression.Text() || UserSizeNormalize != o->UserSizeNormalize) {
    result.Include(diSize);
  }
  if (SortOverlayName != o->SortOverlayName || SortOverlayDirIsAsc != o->SortOverlayDirIsAsc) result.Include(diSort);
  if (AllowSelections != o->AllowSelections) result.Include(diRenderSelection);
  return result;
}

// Builds a text key from method and postfix: usersizeSum with usmpfRecords gives
// "!!UserSizeMethodString-sum-records". The deprecated methods have no key and end in the
// assertion, so they must have been converted before.
std::string UserSizeMethodText(TUserSizeMethod method, TUserSizeMethodPostFix postfix) {
  const char* word = nullptr;
  switch (method) {
    case usersizeSum: word = "sum"; break;
    case usersizeCount: word = "count"; break;
    case usersizeAvg: word = "avg"; break;
    // The custom method has one key without a postfix word, so a caller must pass usmpfNone with
    // it.
    case usersizeCustom:
      LU_ASSERT(postfix == usmpfNone);
      return "!!UserSizeMethodString-custom";
    default: LU_ASSERT_MSG(false, "unreachable"); return "";
  }
  const char* postfixWord = nullptr;
  switch (postfix) {
    case usmpfNone: postfixWord = "none"; break;
    case usmpfRecords: postfixWord = "records"; break;
    case usmpfAttribute: postfixWord = "attribute"; break;
    default: LU_ASSERT_MSG(false, "unreachable"); return "";
  }
  return std::string("!!UserSizeMethodString-") + word + "-" + postfixWord;
}

}  // namespace DudizezAzevoz
