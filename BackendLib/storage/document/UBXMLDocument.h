#pragma once

#include "UStreams.h"
#include "lu/enums.h"

#include <rapidjson/fwd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

LU_ENUM(LUXMLType, lutString, lutKeyValueList, lutArray, lutJSON, lutDeleted)
LU_ENUM(TMergeType, mtDefault, mtMergeAsExpression, mtQueryString, mtDontMerge, mtBaseRef, mtColorRef)

class TBXMLNode;
class TBXMLReader;
using TBXMLNodePtr = std::shared_ptr<TBXMLNode>;

// Marks an element or array header in the binary form.
inline constexpr uint32_t ContainerBit = 0x80000000u;
// Deepest nesting that reading accepts; a damaged file must not exhaust the stack.
inline constexpr int32_t MaxBXMLDepth = 2048;

// How many nodes one read may build below the node it fills. A tree costs many times its binary form
// (an empty member takes 8 bytes there and well over 100 in memory), so a bound on the input alone does
// not bound memory. A setting of the system, far above any real document by default; each read takes
// the value in force when it starts.
inline constexpr uint64_t DefaultMaxBXMLNodes = 50'000'000;
uint64_t MaxBXMLNodes();
void SetMaxBXMLNodes(uint64_t limit);

// One node of the document tree: a value, an element with named children or an
// array of unnamed children. Always owned through shared ownership (MakeBXMLNode);
// parents hold their children, children refer to their parent weakly.
class TBXMLNode : public std::enable_shared_from_this<TBXMLNode> {
 public:
  std::vector<TBXMLNodePtr> FChildNodes;
  std::string FValue;
  std::string FName;
  uint64_t FNextChild = 0;
  std::weak_ptr<TBXMLNode> FParent;
  LUXMLType FType = lutKeyValueList;
  TMergeType FMergeType = mtDefault;

  explicit TBXMLNode(std::string name) : FName(std::move(name)) {}

  bool isArray() const { return FType == lutArray; }

  // Children of an array have empty names, children of anything else must be named.
  TBXMLNodePtr AddChild(const std::string& tagName, LUXMLType type = lutKeyValueList, TMergeType mergeType = mtDefault);
  // Searches from the child after the one found last, then from the start, so
  // members read in the order they were written are found in constant time.
  TBXMLNodePtr FindChild(std::string_view name);
  TBXMLNodePtr GetOrAddChild(const std::string& name, LUXMLType type = lutKeyValueList);
  // Makes this a value node; existing children are left as they are.
  void SetValue(std::string text);
  std::string Name() const { return FName; }
  std::string Value() const { return FValue; }
  // Removes the first child that is this very node; nothing when absent.
  void RemoveChild(const TBXMLNodePtr& child);
  // Drops lutDeleted children at every depth.
  void RemoveDeletedNodes();

  // One node record of the binary form. Reading checks lengths as the data
  // arrives: a damaged record gives "Stream Read Error" or a clear message, and
  // a record of more than MaxBXMLNodes nodes "Too many nodes in TBXMLDocument".
  // Writing a child named "$array", which reading converts, is an assertion.
  void ReadFromStream(TStream& stream);
  void WriteToStream(TStream& stream) const;
  // The node as compact JSON text (WriteBXMLJSON).
  std::string WriteJSONText();

 private:
  friend class TBXMLDocument;
  void ReadRecord(TBXMLReader& reader, int32_t depth);
  // Converts legacy markers and the array tag once the children are read.
  void FinishElement();
  void ConvertLegacyArrayMarkers(bool& changed);
};

TBXMLNodePtr MakeBXMLNode(std::string name);
// A deep copy of the node with its name, value, kind and merge type, hung below parent (which is not
// told: the caller adds the copy to its children).
TBXMLNodePtr CopyBXMLNode(const TBXMLNode& source, const TBXMLNodePtr& parent = nullptr);
// The children of a node, or none for an empty reference.
const std::vector<TBXMLNodePtr>& ChildNodesOf(const TBXMLNodePtr& node);

void SetXMLStringValue(const TBXMLNodePtr& node, const std::string& text);
void SetXMLCStringValue(const TBXMLNodePtr& node, const char* text);
void SetXMLIntValue(const TBXMLNodePtr& node, int32_t value);
void SetXMLEnumTypeTag(const TBXMLNodePtr& node);

// The length-prefixed string of the binary form.
void WriteBXMLString(TStream& stream, std::string_view text);
// The compact JSON text of a node: every value a JSON string, lutJSON copied
// verbatim, repeated names repeated. Other kinds throw "Type not implemented.".
void WriteBXMLJSON(TStream& stream, const TBXMLNodePtr& node);
// Fills a node from a parsed JSON value: objects become elements, arrays arrays
// and every scalar a value node. The node keeps its own name. A member name that
// is empty or "$array" throws JsonError: the tree could not write it back as read.
void JSONToBXML(const rapidjson::Value& value, const TBXMLNodePtr& node);

// A document: the version of its binary form and a root whose one child is the document element.
class TBXMLDocument {
 public:
  int32_t FVersion = -1;

  TBXMLDocument();

  const TBXMLNodePtr& Root() const { return FRoot; }
  // The root's only child; anything else is the assertion "No document element".
  TBXMLNodePtr DocumentElement() const;
  // Adds the element when the root is empty; else the first child if it bears the name, or nothing.
  TBXMLNodePtr DocumentElementByName(const std::string& name);

  // Versions above 1 or below -1 are refused, and so is a root that is not an
  // element with at most one child, and a tree of more than MaxBXMLNodes nodes;
  // a failed read leaves the document partly filled.
  void ReadFromStream(TStream& stream);
  void WriteToStream(TStream& stream);

 private:
  TBXMLNodePtr FRoot;
};

using TBXMLDocumentPtr = std::shared_ptr<TBXMLDocument>;

TBXMLDocumentPtr NewBXMLDocument();

}  // namespace DudizezAzevoz
