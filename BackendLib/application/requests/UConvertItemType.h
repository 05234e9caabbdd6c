#pragma once

// A table item's front-end document rewritten as a document of another registered item type.

#include <string>

namespace DudizezAzevoz {

class TTable;
class TTableItem;

// The item rebuilt from its front-end document, an object of the type created in the table that takes
// its UID and name and reads what it recognises of that document, written back as front-end JSON. An
// unknown type name is refused by the type registry.
std::string ConvertItemDocumentType(TTableItem& item, TTable& table, const std::string& typeName);

}  // namespace DudizezAzevoz
