/*
 * Turns JSON text from request parameters into list items: the text is parsed as an object,
 * converted to a document node, and the item loads itself from that node in the front-end mode
 * with the current application version.
 */
#include "views/UViewTaskItems.h"

#include "json/UParseJson.h"

#include <rapidjson/document.h>

namespace DudizezAzevoz {

namespace {

TBXMLNodePtr NodeOfJson(const rapidjson::Value& value) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  JSONToBXML(value, node);
  return node;
}

template <class Item>
Item ParseItem(const std::string& text) {
  Item item;
  // Returning before the parser, which is told to expect an object, leaves the item as its default
  // constructor made it.
  if (text.empty()) return item;
  item.tofromXML(FrontEndLoad(), ParseJsonObjectNode(text));
  return item;
}

}  // namespace

TLoadSave FrontEndLoad() {
  return TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
}

TBXMLNodePtr ParseJsonObjectNode(const std::string& text) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  return NodeOfJson(document);
}

TSmallGroupedListItem ParseListItem(const std::string& text) { return ParseItem<TSmallGroupedListItem>(text); }

TGroupedListItem ParseEditItem(const std::string& text) { return ParseItem<TGroupedListItem>(text); }

std::vector<TSmallGroupedListItem> ParseListItems(const std::string& text) { return ParseSmallGroupedListItems(text); }

}  // namespace DudizezAzevoz
