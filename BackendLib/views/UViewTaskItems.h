#pragma once

#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The designer's list items as request parameters carry them: JSON in the front-end form. Text that is
// not JSON of the expected kind throws the JsonError of the parser; empty text is no item.
TSmallGroupedListItem ParseListItem(const std::string& text);
std::vector<TSmallGroupedListItem> ParseListItems(const std::string& text);
TGroupedListItem ParseEditItem(const std::string& text);
// A JSON object text as a document node named "root", to be read in the front-end mode.
TBXMLNodePtr ParseJsonObjectNode(const std::string& text);
TLoadSave FrontEndLoad();

}  // namespace DudizezAzevoz
