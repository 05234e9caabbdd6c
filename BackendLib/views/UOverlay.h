#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "model/UExpressionString.h"
#include "model/UMergeTypes.h"
#include "model/UOverlayKinds.h"
#include "service/UTimings.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TJSONObject;
class TKiv;
class TLoadSave;
class TMergeConflict;
class TOverlay;
class TProfileTiming;
class TStream;
class TTableItem;
class TTreeLevel;
class TViewLevel;
struct Nodes;
struct TLUColor;

// The overlay kinds by registered name; every creator takes the owning level.
using TOverlayTypeList = lu::TypeList<TOverlay, TViewLevel*>;

// The two name lists over the overlay kinds, in the same order: the type tags that documents
// store as "$type", and the names a new overlay starts with.
struct TOverlayRegistry {
  TOverlayTypeList TypeTags;
  TOverlayTypeList OverlayTypeHumanNames;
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
  // Copies the settings of the base; never the UID, the level or FExtraState. Kinds refuse a source of
  // another kind.
  virtual void Assign(const TOverlay& source);
  // diRenderAlways for another kind (with diScales and diSize when the other is a scale or a norm line)
  // or other base settings (Name and FExtraState aside). A kind adds nothing of its own once
  // diRenderAlways is set.
  virtual TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const;
  // Whether the overlay draws a decoration around the nodes; false in the base.
  virtual bool IsDecorated() const;
  // The pixels the overlay takes from the nodes of the tree level; 0 in the base.
  virtual int32_t GetSizeOffset(TTreeLevel* level) const;

  // Name, or the type tag of the overlay's kind when the name is empty.
  std::string GetDisplayName() const;
  // The web client draws or handles it: shown on mouse-over, or shown always or on selection as a
  // label or a hint or with an on-click action.
  bool IsInteractive() const;
  // The colour's ARGB value through the colour catalogue of the view's application; an overlay
  // without level or view is a broken invariant.
  uint32_t ResolveColor(const TLUColor& color) const;
  // {"itemid", "dashboardItemId", "dashboardid"}: the overlay, the dashboard item that shows its view and
  // that item's dashboard, for the application checks to point at it; empty UIDs for an overlay whose
  // view no item shows. Defined with the dashboard items.
  TJSONObject IdentityJSON() const;
  // Opens the profiler scope of the overlay's rendering: "Overlay", "Start", with its name.
  void StartProfileTiming(std::optional<TProfileTiming>& timing) const;

  // The generic merge of the overlay's node; a difference of an overlay that both sides added is
  // listed against a fresh overlay of its kind.
  static void ThreewayMerge(const Pointers<TOverlay>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent);
};

// "$type" with the overlay's type tag, in save modes only, and "$type-$type" in the JSON save modes;
// nothing for a pass that hears member names or identity keys.
void WriteOverlayTypeTag(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, const TOverlay& overlay);

// A new overlay of the kind registered under the type tag, on the level and named with its kind's
// display name; lu::unknown_type_name for a tag that no kind has.
lu::owning_ptr<TOverlay> CreateOverlayByTypeName(const std::string& typeName, TViewLevel* level);

// A new overlay of the source's kind on the source's level with a UID of its own, assigned from the
// source; an unregistered kind is a broken invariant ("Type unknown").
lu::owning_ptr<TOverlay> CloneOverlay(const TOverlay& source);

// Copies an expression's text; its compiled form goes when the text changes, so no compiled form of an
// older text survives a copy.
void AssignOverlayExpression(TExpressionString& to, std::unique_ptr<TKiv>& compiled, const TExpressionString& from);

// Overlay colours compare by kind, UID and value: a renamed catalogue colour draws the same.
bool SameOverlayColor(const TLUColor& a, const TLUColor& b);

// An attribute of an overlay in a binary form: its UID only, empty for none. Loading finds it again in
// the data set of the overlay's application and never looks at the attribute it replaces; a UID that the
// data set does not know (or an overlay outside an application) fails the checked cast, since the form is
// written by this program for the same application.
void tofromBinaryOverlayAttribute(const TLoadSave& ToFrom, TStream& stream, TTableItem*& item, const TOverlay& overlay);

}  // namespace DudizezAzevoz
