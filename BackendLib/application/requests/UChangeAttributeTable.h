#pragma once

// The designer's move of an attribute to another table: the change document that proposes, for every
// attribute the moved one uses, an attribute of the target to reuse or a ghost to make, and the move
// itself, which keeps every reference valid through ghosts and join items.

#include "lu/enums.h"
#include "service/URequestUpdate.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TLoadSave;
class TTable;
class TTableItem;

// What the moved attribute refers to in the target instead of a used attribute of its old table.
LU_ENUM(TChangeAttrUseState, usReuse, usGhost)

// One attribute that the moved attribute uses, with the proposed replacement and the analyst's choice.
// UseState may hold a number outside the enumeration when the designer sends one; such an entry adds
// nothing to the move.
struct TChangeAttrUse {
  TUID uid;
  TUID existingid;
  TChangeAttrUseState UseState = usGhost;

  // "uid", "existingid", then "UseState" with its "-$type" description in the describing saves.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// One way by which the old join table reaches the target table.
struct TReuseNewAttrPathName {
  std::string name;
  int32_t id = 1;

  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The change document that travels between the designer and the two halves of the move.
struct TChangeAttributeTableData {
  TUID Table;
  TUID Item;
  std::vector<TChangeAttrUse> attrs;
  std::vector<TReuseNewAttrPathName> ReuseNewAttrPathNames;
  // Into ReuseNewAttrPathNames; negative for none.
  int32_t ReuseNewAttrPathNameIndex = -1;

  // Reading replaces both lists; a missing key reads as its default (index 1).
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // The document in the front-end form, under "root" with the version header.
  std::string ToText();
  // Text that is no JSON object throws the parser's JsonError; a malformed UID "Invalid UID.".
  static TChangeAttributeTableData FromText(const std::string& text);
};

// The change document for moving the item to the table of the parameter "Table". A target that is not
// a table of the application is "Object is nullptr", a union attribute "Cannot switch table for union
// attributes."; an item that names no attribute gives a document with empty lists. Changes nothing.
std::string InitChangeAttributeTable(const TUID& item, const TRequestParameters& params, TApplication& application);

// Moves the attribute as the change document of the parameter "data" says. Everything the move needs is
// checked before anything changes, so a refused move leaves the application as it was; every refusal
// is lu::AbandonChangesError "Change attribute Table: " and the reason. quiet only silences the warning
// about several join items that could take the old identity. Returns the empty text.
std::string ExecuteChangeAttributeTable(const TRequestParameters& params, TApplication& application, bool quiet);

// The attribute of the parameter "data" (front-end JSON, not yet in any table) as it reads in the table
// of "TableId": {"succes": true, "attr": the attribute}. Refused when the attribute is in a table
// already or uses an attribute of a table that is not global.
std::string UpdateNewAttributeTable(const TRequestParameters& params, TApplication& application);

// Moves the item's attribute into the global target under the item's UID, so that every reference to
// the attribute and to its join items meets the moved one; map re-points what the moved attribute uses.
// False, with nothing changed, when a union attribute stands on the attribute or is the attribute. A
// target that is not global is a broken invariant; a temporary attribute is refused before anything
// changes.
bool MoveAttributeToGlobalTable(TApplication& application, TTableItem* item, TTable* target,
                                const std::map<TUID, TUID>& map);

}  // namespace DudizezAzevoz
