#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "model/UExpressionString.h"
#include "service/UTimings.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TKiv;
class TLoadSave;
class TOverlay;
class TStream;
struct TLUColor;
class TViewLevel;

LU_ENUM(TVisibility, vbAlways, vbMouse, vbSelect, allnodesofthesamevalue, vbNone)
LU_ENUM(TExportState, esAuto, esExportOnly, esDoNotExport)

// The overlay kinds by registered name; every creator takes the owning level.
using TOverlayTypeList = lu::TypeList<TOverlay, TViewLevel*>;

// The two name lists over the overlay kinds, in the same order: the type tags that documents
// store as "$type", and the names a new overlay starts with.
struct TOverlayRegistry {
  TOverlayTypeList TypeTags;
  TOverlayTypeList DisplayNames;
};

// The program's overlay kinds, built once from UOverlayTypes.def.
const TOverlayRegistry& OverlayRegistry();

// A drawable element that a view level puts in front of or behind its nodes; the level owns it.
class TOverlay : public TMixinUID {
 public:
  TViewLevel* FLevel = nullptr;
  TExpressionString VisibilityExpression;
  TVisibility Visibility = vbAlways;
  TActionRef OnClickActionList;
  std::string Name;
  bool RenderInBackground = false;
  TExportState ExportState = esAuto;
  // Carried only by the binary form.
  int32_t FExtraState = 0;
  // Compiled by the level tree for its table; never stored or copied.
  std::unique_ptr<TKiv> VisibilityExpressionObj;

  // A registered overlay always has its level (assertion); the UID is fresh.
  explicit TOverlay(TViewLevel* level);
  TOverlay(const TOverlay&) = delete;
  TOverlay& operator=(const TOverlay&) = delete;
  virtual ~TOverlay();

  // UID, visibility expression, Visibility, click action UID, Name, RenderInBackground, ExportState and
  // FExtraState. Loading refuses enumeration values out of range ("Invalid enum value: ") and keeps the
  // action's name as it was.
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream);

  // "$type" when saving, "FUID", "Visibility", "OnClickActionList", "ExportState",
  // "VisibilityExpression", "RenderInBackground" and "Name"; kinds append their own keys.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Copies the settings of the base; never the UID, the level or FExtraState.
  virtual void Assign(const TOverlay& source);
  // diRenderAlways for another kind or other base settings (Name aside).
  virtual TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const;

  // Name, or the type tag of the overlay's kind when the name is empty.
  std::string DisplayName() const;
  // The web client draws or handles it: shown on mouse-over, or shown always or on selection as a
  // hint or with an on-click action.
  bool IsClientOverlay() const;
};

// A new overlay of the kind registered under the type tag, on the level and named with its kind's
// display name; lu::unknown_type_name for a tag that no kind has.
lu::owning_ptr<TOverlay> CreateOverlayByTypeName(const std::string& typeName, TViewLevel* level);

// A new overlay of the source's kind on the source's level with a UID of its own, assigned from the
// source; an unregistered kind is a broken invariant ("Type unknown").
lu::owning_ptr<TOverlay> CloneOverlay(const TOverlay& source);

// The binary form of an enumeration value: an int32. Saving writes number and returns it; loading returns
// the number read and refuses one outside 0 to count - 1 ("Invalid enum value: " and the number).
int32_t tofromStreamEnumNumber(const TLoadSave& ToFrom, TStream& stream, int32_t number, int32_t count);
template <class E, int N>
void tofromStreamEnum(const TLoadSave& ToFrom, TStream& stream, enums::EnumValue<E, N>& value) {
  value = static_cast<E>(tofromStreamEnumNumber(ToFrom, stream, value.ToInt(), N));
}
// The colour's UID, ARGB value and kind; loading clears the name, which the binary form does not carry.
void tofromStreamUIDColor(const TLoadSave& ToFrom, TStream& stream, TLUColor& color);

}  // namespace DudizezAzevoz
