#include "storage/document/UBXMLDocument.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "json/UParseJson.h"
#include "storage/streams/UStreamBytes.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>

namespace DudizezAzevoz {

namespace {

const std::string RootName = "<ROOT-BXML>";
// Every read converts children of this name, so no tree may be written with it.
const std::string LegacyArrayMarker = "$array";

[[noreturn]] void InvalidLegacyArray(const std::string& why) {
  throw lu::exception("Invalid legacy array marker in TBXMLDocument: " + why);
}

// Out of line: the message's temporaries stay out of the frames of the recursive reader.
[[noreturn]] void TooManyNodes(uint64_t limit) {
  throw lu::exception("Too many nodes in TBXMLDocument: more than " + std::to_string(limit));
}

std::atomic<uint64_t>& MaxNodesSetting() {
  static std::atomic<uint64_t> setting{DefaultMaxBXMLNodes};
  return setting;
}

std::vector<std::string> SplitAtBar(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return parts;
    start = bar + 1;
  }
}

}  // namespace

uint64_t MaxBXMLNodes() { return MaxNodesSetting().load(); }

void SetMaxBXMLNodes(uint64_t limit) { MaxNodesSetting().store(limit); }

// Reads the binary form and keeps track of what is left of the input, when the
// stream can tell, so that a damaged length or count is refused before
// anything is allocated for it. Where the size is unknown, texts and child
// lists still grow only as their bytes arrive, and the node budget bounds the
// tree that a small input of many empty members would build.
class TBXMLReader {
 public:
  explicit TBXMLReader(TStream& stream) : FStream(stream), FMaxNodes(MaxBXMLNodes()) {
    try {
      const int64_t size = stream.GetSize();
      FRemaining = std::max<int64_t>(0, size - stream.Position());
    } catch (const StreamNoSizeError&) {
      FRemaining = INT64_MAX;
    }
  }

  // Fails unless count more bytes can still follow.
  void Expect(uint64_t count) const {
    if (count > static_cast<uint64_t>(FRemaining)) throw lu::exception("Stream Read Error");
  }

  int32_t ReadInt32() {
    Expect(4);
    Consumed(4);
    return ReadInt32LE(FStream);
  }

  void ReadBytes(int32_t length, std::string& out) {
    Expect(static_cast<uint64_t>(length));
    ReadBytesGrowing(FStream, static_cast<uint64_t>(length), out);
    Consumed(static_cast<uint64_t>(length));
  }

  // Counted as each node is made: a damaged count still ends in "Stream Read Error" where the input
  // runs out first.
  void NodeMade() {
    if (FNodes >= FMaxNodes) TooManyNodes(FMaxNodes);
    ++FNodes;
  }

 private:
  void Consumed(uint64_t count) {
    if (FRemaining != INT64_MAX) FRemaining -= static_cast<int64_t>(count);
  }

  TStream& FStream;
  int64_t FRemaining = INT64_MAX;
  uint64_t FMaxNodes;
  uint64_t FNodes = 0;
};

TBXMLNodePtr MakeBXMLNode(std::string name) { return std::make_shared<TBXMLNode>(std::move(name)); }

TBXMLNodePtr CopyBXMLNode(const TBXMLNode& source, const TBXMLNodePtr& parent) {
  TBXMLNodePtr copy = MakeBXMLNode(source.FName);
  copy->FValue = source.FValue;
  copy->FType = source.FType;
  copy->FMergeType = source.FMergeType;
  copy->FParent = parent;
  copy->FChildNodes.reserve(source.FChildNodes.size());
  for (const TBXMLNodePtr& child : source.FChildNodes) copy->FChildNodes.push_back(CopyBXMLNode(*child, copy));
  return copy;
}

const std::vector<TBXMLNodePtr>& ChildNodesOf(const TBXMLNodePtr& node) {
  static const std::vector<TBXMLNodePtr> none;
  return node ? node->FChildNodes : none;
}

TBXMLNodePtr TBXMLNode::AddChild(const std::string& tagName, LUXMLType type, TMergeType mergeType) {
  LU_ASSERT(isArray() == tagName.empty());
  auto child = MakeBXMLNode(tagName);
  child->FType = type;
  child->FMergeType = mergeType;
  child->FParent = shared_from_this();
  FChildNodes.push_back(child);
  return child;
}

TBXMLNodePtr TBXMLNode::FindChild(std::string_view name) {
  // Readers that ask for the members in the order they were written hit the cursor; any other
  // order takes the first child of the name.
  const size_t count = FChildNodes.size();
  if (FNextChild < count && FChildNodes[FNextChild]->FName == name) return FChildNodes[FNextChild++];
  for (size_t i = 0; i < count; ++i) {
    if (FChildNodes[i]->FName == name) {
      FNextChild = i + 1;
      return FChildNodes[i];
    }
  }
  return nullptr;
}

TBXMLNodePtr TBXMLNode::GetOrAddChild(const std::string& name, LUXMLType type) {
  if (auto found = FindChild(name)) return found;
  return AddChild(name, type, mtDefault);
}

void TBXMLNode::SetValue(std::string text) {
  FType = lutString;
  FValue = std::move(text);
}

void TBXMLNode::RemoveChild(const TBXMLNodePtr& child) {
  const auto it = std::find(FChildNodes.begin(), FChildNodes.end(), child);
  if (it != FChildNodes.end()) FChildNodes.erase(it);
}

void TBXMLNode::RemoveDeletedNodes() {
  std::erase_if(FChildNodes, [](const TBXMLNodePtr& c) { return c->FType == lutDeleted; });
  for (const auto& c : FChildNodes) c->RemoveDeletedNodes();
}

void WriteBXMLString(TStream& stream, std::string_view text) {
  const uint64_t StrLen = text.size();
  WriteInt32LE(stream, static_cast<uint32_t>(StrLen));
  LU_ASSERT(StrLen < ContainerBit);
  stream.WriteBuffer(text.data(), StrLen);
}

namespace {

// Collects the binary form and hands it to the stream in pieces of about 64 KiB: a tree of a large
// application has millions of fields, and one stream call per field would cost more than the rest.
class TBXMLWriter {
 public:
  explicit TBXMLWriter(TStream& stream) : FStream(stream) { FBuffer.reserve(FlushSize + 4096); }

  void Int32(uint32_t value) {
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    FBuffer.append(bytes, 4);
  }
  void String(std::string_view text) {
    LU_ASSERT(text.size() < ContainerBit);
    Int32(static_cast<uint32_t>(text.size()));
    if (text.size() >= FlushSize) {
      Flush();
      FStream.WriteBuffer(text.data(), text.size());
      return;
    }
    FBuffer.append(text);
    if (FBuffer.size() >= FlushSize) Flush();
  }
  void Flush() {
    FStream.WriteBuffer(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
  }

 private:
  static constexpr size_t FlushSize = 65536;
  TStream& FStream;
  std::string FBuffer;
};

// A child named like a legacy marker would be converted by the next read.
void WriteChildName(TBXMLWriter& writer, const TBXMLNode& child) {
  LU_ASSERT_MSG(child.FName != LegacyArrayMarker, "The name $array is reserved for legacy array markers");
  writer.String(child.FName);
}

void WriteRecord(TBXMLWriter& writer, const TBXMLNode& node) {
  switch (node.FType) {
    case lutString:
      LU_ASSERT_MSG(node.FChildNodes.empty(), "Nodes with both value and children not supported");
      writer.String(node.FValue);
      return;
    case lutKeyValueList: {
      const uint64_t len = node.FChildNodes.size();
      LU_ASSERT(len < ContainerBit);
      writer.Int32(static_cast<uint32_t>(len) | ContainerBit);
      for (const auto& c : node.FChildNodes) WriteChildName(writer, *c);
      for (const auto& c : node.FChildNodes) WriteRecord(writer, *c);
      return;
    }
    case lutArray: {
      const uint64_t len = node.FChildNodes.size() + 1;
      LU_ASSERT(len < ContainerBit);
      writer.Int32(static_cast<uint32_t>(len) | ContainerBit);
      writer.String("$type");
      for (const auto& c : node.FChildNodes) WriteChildName(writer, *c);
      writer.String("array");
      for (const auto& c : node.FChildNodes) WriteRecord(writer, *c);
      return;
    }
    default:
      LU_ASSERT(false);
  }
}

}  // namespace

void TBXMLNode::WriteToStream(TStream& stream) const {
  TBXMLWriter writer(stream);
  WriteRecord(writer, *this);
  writer.Flush();
}

void TBXMLNode::ReadFromStream(TStream& stream) {
  TBXMLReader reader(stream);
  ReadRecord(reader, 0);
}

void TBXMLNode::ReadRecord(TBXMLReader& reader, int32_t depth) {
  FChildNodes.clear();
  FNextChild = 0;
  const int32_t header = reader.ReadInt32();
  if (header >= 0) {
    reader.ReadBytes(header, FValue);
    FType = lutString;
    return;
  }
  FValue.clear();
  FType = lutKeyValueList;
  const auto self = shared_from_this();
  if (depth >= MaxBXMLDepth) {
    throw lu::exception("Nesting too deep in TBXMLDocument: more than " + std::to_string(MaxBXMLDepth) + " levels");
  }
  // Every child takes at least a name length and a record header.
  const uint32_t count = static_cast<uint32_t>(header) & ~ContainerBit;
  reader.Expect(uint64_t{count} * 8);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t length = reader.ReadInt32();
    if (length < 0) {
      throw lu::exception("Invalid string length in TBXMLDocument: " + std::to_string(static_cast<uint32_t>(length)));
    }
    reader.NodeMade();
    auto child = MakeBXMLNode({});
    reader.ReadBytes(length, child->FName);
    FChildNodes.push_back(std::move(child));
  }
  for (const auto& c : FChildNodes) c->ReadRecord(reader, depth + 1);
  for (const auto& c : FChildNodes) c->FParent = self;
  FinishElement();
}

// Kept out of the recursive reader: inlined, its temporaries would take several kilobytes of every
// level's frame under the sanitizers, and the deepest nesting accepted would overflow the stack.
[[gnu::noinline]] void TBXMLNode::FinishElement() {
  bool changed = false;
  ConvertLegacyArrayMarkers(changed);
  // The first position as read decides: a child that a marker moved away leaves it empty.
  const TBXMLNodePtr first = FChildNodes.empty() ? nullptr : FChildNodes[0];
  if (first && first->FName == "$type" && first->FValue == "array") {
    FChildNodes[0] = nullptr;
    FType = lutArray;
    changed = true;
  }
  if (changed) std::erase(FChildNodes, nullptr);
}

// Earlier versions marked arrays with a "$array" child: "|name" makes the next
// sibling an array; "name|Class|..." collects the siblings of those names into
// the marker. Moved children leave gaps that the caller closes. Markers whose
// result could not be written back are refused.
void TBXMLNode::ConvertLegacyArrayMarkers(bool& changed) {
  for (size_t i = 0; i < FChildNodes.size(); ++i) {
    const TBXMLNodePtr marker = FChildNodes[i];
    if (!marker || marker->FName != LegacyArrayMarker) continue;
    changed = true;
    const std::vector<std::string> parts = SplitAtBar(marker->FValue);
    const std::string& arrayName = parts.front();
    const std::set<std::string> ainfo(parts.begin() + 1, parts.end());
    if (arrayName.empty()) {
      const bool wellFormed = i + 1 < FChildNodes.size() && FChildNodes[i + 1] && ainfo.size() == 1 &&
                              *ainfo.begin() == FChildNodes[i + 1]->FName;
      LU_ASSERT_REPORT(wellFormed, "ainfo.size() == 1 && *ainfo.begin() == FChildNodes[i + 1]->FName", 227, "");
      const TBXMLNodePtr& array = FChildNodes[i + 1];
      for (const auto& c : array->FChildNodes) c->FName.clear();
      array->FType = lutArray;
      FChildNodes[i] = nullptr;
      continue;
    }
    if (arrayName == LegacyArrayMarker) InvalidLegacyArray("the array is named $array");
    for (auto& c : FChildNodes) {
      if (!c || c == marker) continue;
      const bool isClassName = ainfo.count(c->FName) != 0;
      if (!isClassName && c->FName != arrayName) continue;
      if (isClassName) {
        // The item keeps its class in a "$type" value, so it must be an element.
        if (c->FType != lutKeyValueList) InvalidLegacyArray("the item " + c->FName + " is not an element");
        const TBXMLNodePtr type = c->GetOrAddChild("$type");
        if (!type->FChildNodes.empty()) InvalidLegacyArray("the item " + c->FName + " has a $type with children");
        type->SetValue(c->FName);
      }
      marker->FChildNodes.push_back(c);
      c->FParent = marker;
      c->FName.clear();
      c = nullptr;
    }
    marker->FName = arrayName;
    marker->SetValue({});
    marker->FType = lutArray;
  }
}

namespace {

// Collects the JSON text and hands it to the stream in pieces of about 64 KiB.
class TJSONSink {
 public:
  explicit TJSONSink(TStream& stream) : FStream(stream) {}

  std::string& Text() { return FText; }
  void MaybeFlush() {
    if (FText.size() >= 65536) Flush();
  }
  void Flush() {
    FStream.WriteString(FText);
    FText.clear();
  }

 private:
  TStream& FStream;
  std::string FText;
};

void AppendJSON(TJSONSink& sink, const TBXMLNode& node) {
  std::string& out = sink.Text();
  switch (node.FType) {
    case lutKeyValueList: {
      out += '{';
      bool first = true;
      for (const auto& c : node.FChildNodes) {
        if (!first) out += ',';
        first = false;
        AppendJSONQuoted(out, c->FName);
        out += ':';
        AppendJSON(sink, *c);
      }
      out += '}';
      break;
    }
    case lutArray: {
      out += '[';
      bool first = true;
      for (const auto& c : node.FChildNodes) {
        if (!first) out += ',';
        first = false;
        AppendJSON(sink, *c);
      }
      out += ']';
      break;
    }
    case lutString:
      AppendJSONQuoted(out, node.FValue);
      break;
    case lutJSON:
      out += node.FValue;
      break;
    default:
      throw lu::exception("Type not implemented.");
  }
  sink.MaybeFlush();
}

}  // namespace

std::string TBXMLNode::WriteJSONText() {
  TStringStream stream;
  WriteBXMLJSON(stream, shared_from_this());
  return stream.TakeData();
}

void WriteBXMLJSON(TStream& stream, const TBXMLNodePtr& node) {
  TJSONSink sink(stream);
  AppendJSON(sink, *node);
  sink.Flush();
}

void JSONToBXML(const rapidjson::Value& value, const TBXMLNodePtr& node) {
  if (value.IsObject()) {
    node->FType = lutKeyValueList;
    for (const auto& member : value.GetObject()) {
      const std::string name(member.name.GetString(), member.name.GetStringLength());
      // Names that the tree cannot hold, or that a later read would take for a marker.
      if (name.empty()) throw JsonError("JSON member names must not be empty.");
      if (name == LegacyArrayMarker) throw JsonError("JSON member name not allowed: $array");
      JSONToBXML(member.value, node->AddChild(name, lutKeyValueList, mtDefault));
    }
  } else if (value.IsArray()) {
    node->FType = lutArray;
    for (const auto& element : value.GetArray()) JSONToBXML(element, node->AddChild("", lutKeyValueList, mtDefault));
  } else {
    node->SetValue(JSONValueToString(value));
  }
}

void SetXMLStringValue(const TBXMLNodePtr& node, const std::string& text) { node->SetValue(text); }

void SetXMLCStringValue(const TBXMLNodePtr& node, const char* text) { node->SetValue(text); }

void SetXMLIntValue(const TBXMLNodePtr& node, int32_t value) { node->SetValue(std::to_string(value)); }

void SetXMLEnumTypeTag(const TBXMLNodePtr& node) { node->SetValue("EnumValue"); }

TBXMLDocument::TBXMLDocument() : FRoot(MakeBXMLNode(RootName)) {}

TBXMLNodePtr TBXMLDocument::DocumentElement() const {
  LU_ASSERT_MSG(FRoot->FChildNodes.size() == 1, "No document element");
  return FRoot->FChildNodes.front();
}

TBXMLNodePtr TBXMLDocument::DocumentElementByName(const std::string& name) {
  if (FRoot->FChildNodes.empty()) return FRoot->AddChild(name, lutKeyValueList, mtDefault);
  const auto& first = FRoot->FChildNodes.front();
  return first->FName == name ? first : nullptr;
}

void TBXMLDocument::ReadFromStream(TStream& stream) {
  TBXMLReader reader(stream);
  FVersion = reader.ReadInt32();
  // Every version up to 1 has the one node format.
  if (FVersion > 1) {
    throw lu::exception("Invalid version for TBXMLDocument: " + std::to_string(FVersion));
  }
  FRoot->ReadRecord(reader, 0);
  // Readers take the root's one child as the document element.
  if (FRoot->FType != lutKeyValueList) throw lu::exception("Invalid root in TBXMLDocument: not an element");
  if (FRoot->FChildNodes.size() > 1) {
    throw lu::exception("Invalid root in TBXMLDocument: " + std::to_string(FRoot->FChildNodes.size()) +
                        " document elements");
  }
}

void TBXMLDocument::WriteToStream(TStream& stream) {
  FVersion = 1;
  WriteInt32LE(stream, 1);
  FRoot->WriteToStream(stream);
}

TBXMLDocumentPtr NewBXMLDocument() { return std::make_shared<TBXMLDocument>(); }

}  // namespace DudizezAzevoz
