/*
 * Checks the document tree in its binary and JSON forms, the lookup and removal of nodes, and the
 * reading of legacy array markers. Str, Nested and LegacyRecord build input byte by byte, so
 * expected bytes do not depend on the writer under test. RecordOf and BytesOf write a node or a
 * whole document, and ReadRecord and ReadDocument read one back. Error tests compare the message,
 * since it tells which check stopped the reader.
 */
#include "storage/UBXMLDocument.h"

#include "StreamProbes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lumora_test::Bytes;
using lumora_test::ProbeState;
using lumora_test::ProbeStream;

// The binary form of a string: its length as four little-endian bytes, then its bytes without a
// terminator. "x" gives 1, 0, 0, 0, 'x'.
std::string Str(const std::string& text) {
  const auto n = static_cast<uint32_t>(text.size());
  return Bytes({static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF), static_cast<int>((n >> 16) & 0xFF),
                static_cast<int>(n >> 24)}) +
         text;
}

std::string RecordOf(const TBXMLNodePtr& node) {
  TStringStream s;
  node->WriteToStream(s);
  return s.Data();
}

std::string BytesOf(TBXMLDocument& doc) {
  TStringStream s;
  doc.WriteToStream(s);
  return s.Data();
}

TBXMLDocumentPtr ReadDocument(std::string bytes) {
  auto doc = NewBXMLDocument();
  TStringStream s(std::move(bytes));
  doc->ReadFromStream(s);
  return doc;
}

// A record does not hold the node's own name, which is stored with the parent, so the node made
// here keeps the name "n" whatever was written.
TBXMLNodePtr ReadRecord(std::string bytes) {
  auto node = MakeBXMLNode("n");
  TStringStream s(std::move(bytes));
  node->ReadFromStream(s);
  return node;
}

TEST(BXMLBinary, GoldenRecords) {
  auto doc = NewBXMLDocument();
  // A new document has version -1 until it is written; writing sets the version to the 1 that goes
  // into the stream.
  EXPECT_EQ(doc->FVersion, -1);
  EXPECT_EQ(BytesOf(*doc), Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(doc->FVersion, 1);
  EXPECT_TRUE(ReadDocument(BytesOf(*doc))->Root()->FChildNodes.empty());

  auto element = MakeBXMLNode("e");
  // The top bit of the first word tells the two kinds apart: set, the rest is a child count;
  // clear, it is the length of a value. An empty element and an empty value therefore differ in
  // that bit alone.
  EXPECT_EQ(RecordOf(element), Bytes({0, 0, 0, 0x80}));
  auto value = MakeBXMLNode("v");
  value->SetValue("");
  EXPECT_EQ(RecordOf(value), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(ReadRecord(RecordOf(element))->FType, lutKeyValueList);
  EXPECT_EQ(ReadRecord(RecordOf(value))->FType, lutString);

  auto array = MakeBXMLNode("a");
  array->FType = lutArray;
  array->AddChild("")->SetValue("x");
  array->AddChild("")->SetValue("y");
  // An array is stored as an element with an extra first child "$type" of value "array", so two
  // items give the count 3. All the names come first, then the children's records in the same
  // order.
  const std::string golden =
      Bytes({3, 0, 0, 0x80}) + Str("$type") + Str("") + Str("") + Str("array") + Str("x") + Str("y");
  EXPECT_EQ(RecordOf(array), golden);
  const auto back = ReadRecord(golden);
  EXPECT_EQ(back->FType, lutArray);
  ASSERT_EQ(back->FChildNodes.size(), 2u);
  EXPECT_EQ(back->FChildNodes[0]->FName, "");
  EXPECT_EQ(back->FChildNodes[1]->FValue, "y");
  // Parent links are not in the bytes; the reader has to set them again.
  EXPECT_EQ(back->FChildNodes[1]->FParent.lock(), back);
}

// A document with the shapes that are easy to lose: non-ASCII text and quotes, an array mixing a
// value with a typed element, an element without children, a repeated name and a value with a zero
// byte.
TBXMLDocumentPtr SampleDocument() {
  auto doc = NewBXMLDocument();
  auto e = doc->DocumentElementByName("LumoraProjectFile");
  e->AddChild("Name")->SetValue("caf\xC3\xA9 \"q\"");
  auto list = e->AddChild("Items", lutArray);
  list->AddChild("")->SetValue("1");
  auto item = list->AddChild("");
  item->AddChild("$type")->SetValue("TThing");
  item->AddChild("Size")->SetValue("12");
  e->AddChild("Empty");
  // The explicit length 3 is needed, because a string built from the literal alone would end at
  // the zero byte.
  e->AddChild("Name")->SetValue(std::string("a\0b", 3));
  return doc;
}

TEST(BXMLBinary, RoundTripKeepsShapeAndBytes) {
  auto doc = SampleDocument();
  const std::string bytes = BytesOf(*doc);
  auto back = ReadDocument(bytes);
  EXPECT_EQ(back->FVersion, 1);
  EXPECT_EQ(BytesOf(*back), bytes);
  const auto e = back->DocumentElement();
  EXPECT_EQ(e->FName, "LumoraProjectFile");
  EXPECT_EQ(e->FParent.lock(), back->Root());
  EXPECT_EQ(e->FindChild("Name")->Value(), "caf\xC3\xA9 \"q\"");
  // The same call now gives the second "Name", since FindChild goes on after its last hit. A
  // further lookup added between these two lines could change what is found.
  EXPECT_EQ(e->FindChild("Name")->Value(), std::string("a\0b", 3));
  const auto items = e->FindChild("Items");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->FType, lutArray);
  EXPECT_EQ(items->FChildNodes[1]->FindChild("Size")->Value(), "12");
}

TEST(BXMLBinary, ShortReadsOfTheSourceDoNotMatter) {
  const std::string bytes = BytesOf(*SampleDocument());
  auto state = ProbeState(bytes);
  // Three bytes are fewer than one 32-bit count, so even the version takes more than one read.
  state->maxRead = 3;
  ProbeStream s(state);
  auto doc = NewBXMLDocument();
  doc->ReadFromStream(s);
  EXPECT_EQ(BytesOf(*doc), bytes);
}

TEST(BXMLBinary, ElementWhoseFirstChildIsTypeArrayReadsAsArray) {
  // The marker is counted in the 2 but is taken away on reading, so one child is left. Its name is
  // empty, as the items of an array have no names.
  const std::string record = Bytes({2, 0, 0, 0x80}) + Str("$type") + Str("") + Str("array") + Str("z");
  const auto node = ReadRecord(record);
  EXPECT_EQ(node->FType, lutArray);
  ASSERT_EQ(node->FChildNodes.size(), 1u);
  EXPECT_EQ(node->FChildNodes[0]->FValue, "z");
}

TEST(BXMLBinary, VersionsUpToOneAreRead) {
  const std::string rest = Bytes({0, 0, 0, 0x80});
  EXPECT_EQ(ReadDocument(Bytes({0, 0, 0, 0}) + rest)->FVersion, 0);
  // The version is a signed number with only an upper bound: four bytes 0xFF read as -1 and pass,
  // while 2 is refused.
  EXPECT_EQ(ReadDocument(Bytes({0xFF, 0xFF, 0xFF, 0xFF}) + rest)->FVersion, -1);
  EXPECT_EQ(ErrorText([&] { ReadDocument(Bytes({2, 0, 0, 0}) + rest); }), "Invalid version for TBXMLDocument: 2");
}

// A damaged document with the exact message it must give. The name becomes part of the test's
// name, so it has to be unique and made of characters GoogleTest accepts there.
struct DamageCase {
  const char* name;
  std::string bytes;
  std::string message;
};

class DamagedDocument : public testing::TestWithParam<DamageCase> {};

// Each damage is tried on a stream that knows its size and on one that does not.
TEST_P(DamagedDocument, GivesAClearError) {
  const auto& c = GetParam();
  EXPECT_EQ(ErrorText([&] { ReadDocument(c.bytes); }), c.message);
  auto state = ProbeState(c.bytes);
  // Without a size to ask for, the reader cannot compare a length with the bytes left, yet it must
  // end with the same message.
  state->seekable = false;
  ProbeStream s(state);
  EXPECT_EQ(ErrorText([&] { NewBXMLDocument()->ReadFromStream(s); }), c.message);
}

// Version 1, then a chain in which each element has a single child "d", closed by an empty
// element. Nested(0) is just an empty root, and Nested(2) has two elements below it.
std::string Nested(int depth) {
  std::string s = Bytes({1, 0, 0, 0});
  for (int i = 0; i < depth; ++i) s += Bytes({1, 0, 0, 0x80}) + Str("d");
  return s + Bytes({0, 0, 0, 0x80});
}

// A name length of 4294967294 has its top bit set and is refused as a length. 0x7FFFFFF0 passes
// that test and fails when the data runs out after "abc". The child count 0xFFFFFFFF asks for
// 2147483647 children, while the 64 zero bytes hold just 16 empty names. In these cases the reader
// must reach the error without first needing memory for the claimed amount.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDocument,
    testing::Values(
        DamageCase{"Empty", "", "Stream Read Error"},
        DamageCase{"NegativeNameLength", Bytes({1, 0, 0, 0, 1, 0, 0, 0x80, 0xFE, 0xFF, 0xFF, 0xFF}) + std::string(8, '\0'),
                   "Invalid string length in TBXMLDocument: 4294967294"},
        DamageCase{"HugeValueLength", Bytes({1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F}) + "abc", "Stream Read Error"},
        DamageCase{"HugeNameLength", Bytes({1, 0, 0, 0, 1, 0, 0, 0x80, 0xF0, 0xFF, 0xFF, 0x7F}) + "abc",
                   "Stream Read Error"},
        DamageCase{"HugeChildCount", Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(64, '\0'),
                   "Stream Read Error"},
        DamageCase{"TooDeep", Nested(MaxBXMLDepth + 1),
                   "Nesting too deep in TBXMLDocument: more than 2048 levels"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BXMLBinary, EveryTruncationFails) {
  const std::string bytes = BytesOf(*SampleDocument());
  // Every prefix is tried, from no bytes at all to one byte short of the whole.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(ErrorText([&] { ReadDocument(bytes.substr(0, n)); }), "Stream Read Error") << n;
  }
  // The counterpart of the "TooDeep" case: a chain this long is still within the limit.
  EXPECT_NO_THROW(ReadDocument(Nested(MaxBXMLDepth - 1)));
}

TEST(BXMLBinary, UnwritableNodesAreAssertions) {
  auto both = MakeBXMLNode("v");
  both->AddChild("c");
  // SetValue does not drop the child added before, so the node holds both. The binary form has one
  // bit to choose between them and cannot express this.
  both->SetValue("x");
  EXPECT_NE(ErrorText([&] { RecordOf(both); }).find("Nodes with both value and children not supported"),
            std::string::npos);
  // Nodes of these two kinds have no binary form. The writer ends in an assertion whose text
  // contains "false".
  for (LUXMLType kind : {LUXMLType(lutJSON), LUXMLType(lutDeleted)}) {
    auto n = MakeBXMLNode("j");
    n->FType = kind;
    EXPECT_NE(ErrorText([&] { RecordOf(n); }).find("false"), std::string::npos);
  }
}

TEST(BXMLBinary, RefusedWriteIsStreamWriteError) {
  auto state = ProbeState();
  // Six bytes hold the version and half of the root's count. The stream itself does not throw but
  // takes fewer bytes than asked, so the writer has to notice that from the returned number.
  state->writeLimit = 6;
  ProbeStream s(state);
  EXPECT_EQ(ErrorText([&] { SampleDocument()->WriteToStream(s); }), "Stream Write Error");
}

TEST(BXMLNode, AddChildChecksNamesAgainstKind) {
  auto e = MakeBXMLNode("e");
  // Items of an array must have an empty name and children of other nodes a non-empty one. One
  // assertion covers both directions.
  EXPECT_NE(ErrorText([&] { e->AddChild(""); }).find("isArray() == tagName.empty()"), std::string::npos);
  auto a = e->AddChild("a", lutArray, mtDontMerge);
  EXPECT_EQ(a->FMergeType, mtDontMerge);
  EXPECT_NE(ErrorText([&] { a->AddChild("x"); }).find("isArray() == tagName.empty()"), std::string::npos);
  TBXMLNode loose("loose");
  // A child links back to its parent through a weak pointer, so the parent must be owned by a
  // shared pointer, as the nodes of MakeBXMLNode are. This one lives on the stack.
  EXPECT_THROW(loose.AddChild("x"), std::bad_weak_ptr);
}

TEST(BXMLNode, FindChildResumesAfterTheLastHit) {
  auto e = MakeBXMLNode("e");
  auto p1 = e->AddChild("p");
  auto q = e->AddChild("q");
  auto p2 = e->AddChild("p");
  EXPECT_EQ(e->FindChild("p"), p1);
  EXPECT_EQ(e->FindChild("p"), p2);
  EXPECT_EQ(e->FindChild("q"), q);  // the cursor is past the end: found from the start
  // FNextChild is the index after the last hit. The hits at 0 and 2 moved it to 1 and 3; the
  // search for "q" then started over from the front, hit index 1 and left 2.
  EXPECT_EQ(e->FNextChild, 2u);
  EXPECT_EQ(e->FindChild("none"), nullptr);
  // A miss leaves the cursor alone, so the next search for "p" starts at index 2 and gives the
  // second one again.
  EXPECT_EQ(e->FNextChild, 2u);
  EXPECT_EQ(e->FindChild("p"), p2);
  EXPECT_EQ(e->GetOrAddChild("q"), q);
  EXPECT_EQ(e->GetOrAddChild("r", lutArray)->FType, lutArray);
  EXPECT_EQ(e->FChildNodes.size(), 4u);
}

TEST(BXMLNode, RemovingChildren) {
  auto e = MakeBXMLNode("e");
  auto a = e->AddChild("x");
  auto b = e->AddChild("x");
  // Removal goes by identity, not by name: another node called "x" removes nothing and is no
  // error.
  e->RemoveChild(MakeBXMLNode("x"));
  EXPECT_EQ(e->FChildNodes.size(), 2u);
  e->RemoveChild(b);
  ASSERT_EQ(e->FChildNodes.size(), 1u);
  EXPECT_EQ(e->FChildNodes[0], a);

  a->AddChild("gone", lutDeleted);
  a->AddChild("kept");
  e->AddChild("gone", lutDeleted);
  // Deleted nodes go at every level, here one directly below e and one inside its child a.
  e->RemoveDeletedNodes();
  ASSERT_EQ(e->FChildNodes.size(), 1u);
  ASSERT_EQ(a->FChildNodes.size(), 1u);
  EXPECT_EQ(a->FChildNodes[0]->FName, "kept");
  // A null node counts as one without children, so callers can loop over the result of a failed
  // lookup.
  EXPECT_TRUE(ChildNodesOf(nullptr).empty());
}

TEST(BXMLNode, ValueSetters) {
  auto n = MakeBXMLNode("n");
  // The lowest 32-bit number is written as a difference because 2147483648 does not fit an int.
  // Setting a value also turns the new element into a string node.
  SetXMLIntValue(n, -2147483647 - 1);
  EXPECT_EQ(n->Value(), "-2147483648");
  EXPECT_EQ(n->FType, lutString);
  SetXMLIntValue(n, 0);
  EXPECT_EQ(n->Value(), "0");
  SetXMLEnumTypeTag(n);
  EXPECT_EQ(n->Value(), "EnumValue");
  SetXMLCStringValue(n, "c");
  EXPECT_EQ(n->Value(), "c");
}

TEST(BXMLDocument, DocumentElement) {
  auto doc = NewBXMLDocument();
  EXPECT_NE(ErrorText([&] { doc->DocumentElement(); }).find("No document element"), std::string::npos);
  auto e = doc->DocumentElementByName("root");
  EXPECT_EQ(doc->DocumentElement(), e);
  EXPECT_EQ(doc->DocumentElementByName("root"), e);
  // A document has one document element. The first call by name creates it, the same name gives it
  // back, and another name gives null and adds nothing.
  EXPECT_EQ(doc->DocumentElementByName("other"), nullptr);
  EXPECT_EQ(doc->Root()->FChildNodes.size(), 1u);
  EXPECT_EQ(doc->Root()->FName, "<ROOT-BXML>");
}

// A legacy "$array" marker in an element of children c1..cn.
std::string LegacyRecord(const std::vector<std::pair<std::string, std::string>>& children) {
  // Only the low byte of the count is filled in, so this works for fewer than 256 children.
  std::string s = Bytes({static_cast<int>(children.size()), 0, 0, 0x80});
  for (const auto& [name, value] : children) s += Str(name);
  for (const auto& [name, value] : children) {
    // The text "<element>" stands for an element with one child k of value v; other texts are
    // written as plain values.
    if (value == "<element>") {
      s += Bytes({1, 0, 0, 0x80}) + Str("k") + Str("v");
    } else {
      s += Str(value);
    }
  }
  return s;
}

TEST(BXMLLegacy, BarMarkerTurnsNextSiblingIntoArray) {
  // The marker "|list" says that the next sibling, named list, is an array. The marker itself
  // disappears, which leaves a and list, and the array's child loses its name k.
  const auto node = ReadRecord(LegacyRecord({{"a", "1"}, {"$array", "|list"}, {"list", "<element>"}}));
  ASSERT_EQ(node->FChildNodes.size(), 2u);
  const auto list = node->FChildNodes[1];
  EXPECT_EQ(list->FName, "list");
  EXPECT_EQ(list->FType, lutArray);
  ASSERT_EQ(list->FChildNodes.size(), 1u);
  EXPECT_EQ(list->FChildNodes[0]->FName, "");
}

TEST(BXMLLegacy, NamedMarkerCollectsSiblings) {
  // Here the marker gives the array's name first and then the element names that belong to it.
  // Item, TA, TB and the last Item move into one array at the place of the first Item, keeping
  // their order; x is not named and stays outside.
  const auto node = ReadRecord(LegacyRecord(
      {{"Item", "1"}, {"$array", "Item|TA|TB"}, {"TA", "<element>"}, {"x", "2"}, {"TB", "<element>"}, {"Item", "3"}}));
  ASSERT_EQ(node->FChildNodes.size(), 2u);
  EXPECT_EQ(node->FChildNodes[0]->FName, "Item");
  EXPECT_EQ(node->FChildNodes[1]->FName, "x");
  const auto items = node->FChildNodes[0];
  EXPECT_EQ(items->FType, lutArray);
  ASSERT_EQ(items->FChildNodes.size(), 4u);
  EXPECT_EQ(items->FChildNodes[0]->FValue, "1");
  // An item collected under a type name keeps that name as a "$type" child, since its own name
  // becomes empty.
  EXPECT_EQ(items->FChildNodes[1]->FindChild("$type")->Value(), "TA");
  EXPECT_EQ(items->FChildNodes[2]->FindChild("$type")->Value(), "TB");
  EXPECT_EQ(items->FChildNodes[3]->FValue, "3");
  for (const auto& c : items->FChildNodes) {
    EXPECT_EQ(c->FName, "");
    EXPECT_EQ(c->FParent.lock(), items);
  }
}

TEST(BXMLLegacy, MalformedMarkersAreRefusedWithoutOutOfRangeAccess) {
  for (const auto& children : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"$array", "|list"}},                              // no next sibling at all
           {{"$array", "|list"}, {"other", "1"}},              // next sibling has another name
           {{"$array", "|a|b"}, {"a", "1"}},                   // two names
           {{"$array", "|list"}, {"$array", "|list"}}}) {      // next sibling removed as a marker
    // The rows break the "|name" form in different ways but end in the same assertion, so its
    // expression is what is looked for.
    const std::string message = ErrorText([&] { ReadRecord(LegacyRecord(children)); });
    EXPECT_NE(message.find("ainfo.size() == 1"), std::string::npos) << message;
  }
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

std::string JSONOf(const TBXMLNodePtr& node) {
  TStringStream s;
  WriteBXMLJSON(s, node);
  return s.Data();
}

TEST(BXMLJson, CompactTextWithEveryScalarAString) {
  auto e = MakeBXMLNode("e");
  e->AddChild("n")->SetValue("1");
  e->AddChild("t", lutArray)->AddChild("")->SetValue("x");
  EXPECT_EQ(JSONOf(e), R"({"n":"1","t":["x"]})");

  auto odd = MakeBXMLNode("e");
  odd->AddChild("a\"b\x01")->SetValue("v");
  odd->AddChild("a\"b\x01")->SetValue("w");
  auto raw = odd->AddChild("raw");
  raw->FType = lutJSON;
  // The value of such a node is JSON text already and is copied unquoted, whereas other values are
  // quoted and escaped. Repeated names are kept, and an element without children gives {} where an
  // array gives [].
  raw->FValue = "[1,true]";
  odd->AddChild("empty");
  odd->AddChild("list", lutArray);
  EXPECT_EQ(JSONOf(odd), R"({"a\"b\u0001":"v","a\"b\u0001":"w","raw":[1,true],"empty":{},"list":[]})");
}

TEST(BXMLJson, DeletedNodeHasNoJSONForm) {
  auto e = MakeBXMLNode("e");
  e->AddChild("d", lutDeleted);
  EXPECT_EQ(lu_test::ErrorText([&] { JSONOf(e); }), "Type not implemented.");
}

TEST(BXMLJson, LargeTreesArriveWhole) {
  auto e = MakeBXMLNode("e");
  auto list = e->AddChild("l", lutArray);
  std::string expected = R"({"l":[)";
  // The items add up to about 149,000 characters, so a piece lost or repeated while the output is
  // passed on would show.
  for (int i = 0; i < 20000; ++i) {
    list->AddChild("")->SetValue(std::to_string(i));
    expected += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  }
  EXPECT_EQ(JSONOf(e), expected + "]}");
}

}  // namespace

#include "storage/UParseJson.h"

#include <rapidjson/document.h>

namespace {

using namespace DudizezAzevoz;

TBXMLNodePtr FromJSON(const std::string& text) {
  rapidjson::Document json;
  ParseJson(json, text, 0, false);
  auto node = MakeBXMLNode("n");
  JSONToBXML(json, node);
  return node;
}

TEST(BXMLJson, ParsedJSONBecomesATreeOfValueNodes) {
  // The repeated "a" must survive as a child of its own, and 3.0 becomes the text "3".
  const auto node = FromJSON(R"({"a":1,"b":[true,null,"x",{"c":3.0}],"d":{}, "a":0.1})");
  EXPECT_EQ(node->FName, "n");
  EXPECT_EQ(node->FType, lutKeyValueList);
  ASSERT_EQ(node->FChildNodes.size(), 4u);
  EXPECT_EQ(node->FChildNodes[0]->Value(), "1");
  EXPECT_EQ(node->FChildNodes[0]->FType, lutString);
  const auto b = node->FChildNodes[1];
  EXPECT_EQ(b->FType, lutArray);
  ASSERT_EQ(b->FChildNodes.size(), 4u);
  EXPECT_EQ(b->FChildNodes[0]->Value(), "true");
  EXPECT_EQ(b->FChildNodes[1]->Value(), "null");
  EXPECT_EQ(b->FChildNodes[2]->FName, "");
  EXPECT_EQ(b->FChildNodes[3]->FindChild("c")->Value(), "3");
  EXPECT_EQ(node->FChildNodes[2]->FType, lutKeyValueList);
  EXPECT_EQ(node->FChildNodes[3]->Value(), "0.1");
  // Numbers, true and null became text in the tree, so they return as JSON strings; the original
  // types are not restored.
  EXPECT_EQ(JSONOf(node), R"({"a":"1","b":["true","null","x",{"c":"3"}],"d":{},"a":"0.1"})");
  // A scalar at the top has no members to add, so it becomes the value of the given node itself.
  EXPECT_EQ(FromJSON("\"s\"")->Value(), "s");
}

TEST(BXMLJson, EmptyMemberNameIsRefused) {
  // JSON allows an empty member name, but the tree reserves empty names for array items, so the
  // conversion stops at the same assertion as AddChild.
  EXPECT_NE(lu_test::ErrorText([] { FromJSON(R"({"":1})"); }).find("isArray() == tagName.empty()"),
            std::string::npos);
}

}  // namespace
