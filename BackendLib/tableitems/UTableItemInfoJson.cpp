// The designer's description of a table item.

#include "attributes/UAttribute.h"
#include "controls/UTableItemControl.h"
#include "json/UJSONBuilder.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

// Fills the caller's object at two depths: the short form stops after the kind flags and "proper",
// the long form goes on with names, identity and state.
void TTableItem::AddInfoToJSON(TJSONObject& object, bool shortForm) const {
  object.Add("type", "attribute");
  object.Add("subtype", TypeName());
  object.Add("typename", HumanTypeName());
  TJSONObject data;
  data.Add("isfilter", Category() == catFilter);
  data.Add("isaction", Category() == catAction);
  data.Add("ismetric", Category() == catMetric);
  // Told by class rather than by category, so this flag is independent of the three above, of
  // which at most one is true.
  data.Add("iscontrol", dynamic_cast<const TTableItemControl*>(this) != nullptr);
  data.Add("isunion", Typeid == attUnion);
  data.Add("isinvariant", false);
  data.Add("invariantsucces", true);
  object.AddObject("data", data);
  object.Add("proper", Category() == catBasic);
  if (shortForm) return;
  object.Add("name", FullDisplayName());
  object.Add("shortname", std::string(ShortName()));
  object.AddObject("displayname", ApplicationStringToJSON(DisplayName()));
  object.Add("haslinkednames", FLinkedName);
  // The same UID goes out under both keys.
  object.Add("itemid", FUID);
  object.Add("attributeid", FUID);
  object.Add("displaynameunique", !FDisplayNameNotUnique);
  object.Add("private", FAvailability == aaPrivate);
  object.Add("hidden", FAvailability == aaHidden);
  object.Add("hasVisibleExpression", !FVisibleExpression.IsEmpty());
  object.Add("initialized", Initialized());
  // FDataType is read directly, so it is written only once the item is initialized. Otherwise the
  // key is absent rather than filled with a default, and a reader has to allow for that.
  if (const auto* attribute = dynamic_cast<const TAttribute*>(this); attribute && Initialized())
    object.Add("datatype", attribute->FDataType.ToInt());
}

}  // namespace DudizezAzevoz
