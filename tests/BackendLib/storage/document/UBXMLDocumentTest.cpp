/*
 * Checks the binary form of the document tree, the operations on its nodes, the conversion of
 * legacy array markers, and the way to and from JSON. A binary record starts with a 32-bit
 * little-endian word. With its high bit clear it is the length of a value that follows; with the
 * bit set, the rest is a child count, followed by all child names and then all child records. Str,
 * ElementRecord and Nested build such bytes by hand, so that damaged or unusual input reaches the
 * reader without passing the writer. Error tests compare the text from ErrorText, which is "(no
 * exception)" when nothing was thrown.
 */
#include "storage/document/UBXMLDocument.h"

#include "UAssert.h"
#include "fixtures/storage/StorageTestSupport.h"
#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Bytes;
using lu_test::ProbeState;
using lu_test::ProbeStream;

// A length and its text serve both as a name and as a complete value record, since the high bit
// stays clear for short texts: "x" becomes 01 00 00 00 78.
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

// A record carries no name of its own, because names are stored by the parent. The node is
// therefore made with a name first, and the read fills in its kind, value and children.
TBXMLNodePtr ReadRecord(std::string bytes) {
  auto node = MakeBXMLNode("n");
  TStringStream s(std::move(bytes));
  node->ReadFromStream(s);
  return node;
}

TEST(BXMLBinary, GoldenRecords) {
  auto doc = NewBXMLDocument();
  // A new document has no version yet. Writing sets it to 1, so the order of these checks matters.
  EXPECT_EQ(doc->FVersion, -1);
  EXPECT_EQ(BytesOf(*doc), Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(doc->FVersion, 1);
  EXPECT_TRUE(ReadDocument(BytesOf(*doc))->Root()->FChildNodes.empty());

  auto element = MakeBXMLNode("e");
  // An element without children and an empty value differ only in the high bit of the word.
  EXPECT_EQ(RecordOf(element), Bytes({0, 0, 0, 0x80}));
  auto value = MakeBXMLNode("v");
  value->SetValue("");
  EXPECT_EQ(RecordOf(value), Bytes({0, 0, 0, 0}));
  EXPECT_EQ(ReadRecord(RecordOf(element))->FType, lutKeyValueList);
  EXPECT_EQ(ReadRecord(RecordOf(value))->FType, lutString);

  auto array = MakeBXMLNode("a");
  // The kind has to be set before children are added, because only an array takes children with
  // empty names.
  array->FType = lutArray;
  array->AddChild("")->SetValue("x");
  array->AddChild("")->SetValue("y");
  // An array is written as an element with an extra first child, "$type" with the value "array",
  // so two items give a count of 3. The reader takes that child away again and is left with the
  // two items.
  const std::string golden =
      Bytes({3, 0, 0, 0x80}) + Str("$type") + Str("") + Str("") + Str("array") + Str("x") + Str("y");
  EXPECT_EQ(RecordOf(array), golden);
  const auto back = ReadRecord(golden);
  EXPECT_EQ(back->FType, lutArray);
  ASSERT_EQ(back->FChildNodes.size(), 2u);
  EXPECT_EQ(back->FChildNodes[0]->FName, "");
  EXPECT_EQ(back->FChildNodes[1]->FValue, "y");
  EXPECT_EQ(back->FChildNodes[1]->FParent.lock(), back);
}

// One tree with the shapes that are easily lost: text beyond ASCII, quotes, an array mixing a
// value and an element, a childless element, a repeated name, and a value with a zero byte inside.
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
  // The length is passed because a string made from the bare literal would end at the zero byte.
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
  // Two children are called "Name". A fresh node's search finds the first, so the second is
  // checked by its position below.
  EXPECT_EQ(e->FindChild("Name")->Value(), "caf\xC3\xA9 \"q\"");
  ASSERT_EQ(e->FChildNodes.size(), 4u);
  EXPECT_EQ(e->FChildNodes[3]->FName, "Name");
  EXPECT_EQ(e->FChildNodes[3]->Value(), std::string("a\0b", 3));
  const auto items = e->FindChild("Items");
  ASSERT_TRUE(items);
  EXPECT_EQ(items->FType, lutArray);
  EXPECT_EQ(items->FChildNodes[1]->FindChild("Size")->Value(), "12");
}

TEST(BXMLBinary, ShortReadsOfTheSourceDoNotMatter) {
  const std::string bytes = BytesOf(*SampleDocument());
  auto state = ProbeState(bytes);
  // With at most 3 bytes for each read, not even a 4-byte count arrives in one piece, and the
  // reader has to keep asking until it is complete.
  state->maxRead = 3;
  ProbeStream s(state);
  auto doc = NewBXMLDocument();
  doc->ReadFromStream(s);
  EXPECT_EQ(BytesOf(*doc), bytes);
}

TEST(BXMLBinary, ElementWhoseFirstChildIsTypeArrayReadsAsArray) {
  // Only the first child decides: "$type" with the value "array" turns the element into an array
  // and is dropped, which leaves "z" as the single item.
  const std::string record = Bytes({2, 0, 0, 0x80}) + Str("$type") + Str("") + Str("array") + Str("z");
  const auto node = ReadRecord(record);
  EXPECT_EQ(node->FType, lutArray);
  ASSERT_EQ(node->FChildNodes.size(), 1u);
  EXPECT_EQ(node->FChildNodes[0]->FValue, "z");
}

TEST(BXMLBinary, VersionsUpToOneAreRead) {
  // An empty root, so that the version is the only thing that differs between the rows.
  const std::string rest = Bytes({0, 0, 0, 0x80});
  const struct {
    const char* name;
    std::string version;
    int32_t read;
  } rows[] = {
      {"One", Bytes({1, 0, 0, 0}), 1},
      {"Zero", Bytes({0, 0, 0, 0}), 0},
      {"MinusOne", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
      {"MinusTwo", Bytes({0xFE, 0xFF, 0xFF, 0xFF}), -2},
      {"Int32Min", Bytes({0, 0, 0, 0x80}), INT32_MIN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TBXMLDocumentPtr doc;
    // This has to stop the test on failure, since the next line would use a document that was
    // never assigned.
    ASSERT_EQ(ErrorText([&] { doc = ReadDocument(row.version + rest); }), "(no exception)");
    EXPECT_EQ(doc->FVersion, row.read);
  }
  // The version is compared as a signed number with only an upper bound: all rows above are at
  // most 1, and 2 is the first value refused.
  EXPECT_EQ(ErrorText([&] { ReadDocument(Bytes({2, 0, 0, 0}) + rest); }), "Invalid version for TBXMLDocument: 2");
}

// A stream whose size query is a broken invariant.
class BrokenSizeStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  int64_t GetSize() override {
    LU_ASSERT_MSG(false, "size asked");
    return 0;
  }
};

// Only a stream that cannot tell its size is read as one of unknown size.
TEST(BXMLBinary, FailedCheckInTheSizeQueryEndsTheRead) {
  testing::internal::CaptureStderr();
  BrokenSizeStream s(BytesOf(*SampleDocument()));
  const std::string what = ErrorText([&] { NewBXMLDocument()->ReadFromStream(s); });
  testing::internal::GetCapturedStderr();
  // The report quotes the failed condition and shapes the message into a sentence: "size asked"
  // comes out as "Size asked."
  EXPECT_THAT(what, testing::HasSubstr("Assertion failed: false.\n\nSize asked."));
}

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
  // Without a known size, a length cannot be compared with the bytes that are left, so the same
  // error has to come from running out of input.
  state->seekable = false;
  ProbeStream s(state);
  EXPECT_EQ(ErrorText([&] { NewBXMLDocument()->ReadFromStream(s); }), c.message);
}

// An element record from its children's names and records.
std::string ElementRecord(const std::vector<std::pair<std::string, std::string>>& children) {
  // The count goes into a single byte, so this helper is good for at most 255 children.
  std::string s = Bytes({static_cast<int>(children.size()), 0, 0, 0x80});
  // Two loops, because all names come before the first record.
  for (const auto& [name, record] : children) s += Str(name);
  for (const auto& [name, record] : children) s += record;
  return s;
}

// A document whose element "d" holds the record.
std::string DocumentOf(const std::string& record) { return Bytes({1, 0, 0, 0}) + ElementRecord({{"d", record}}); }

const std::string LegacyError = "Invalid legacy array marker in TBXMLDocument: ";

// Builds a root with the given number of elements below it, each inside the one before: Nested(5)
// has the root and five "d" elements, the last of them empty.
std::string Nested(int depth) {
  std::string s = Bytes({1, 0, 0, 0});
  for (int i = 0; i < depth; ++i) s += Bytes({1, 0, 0, 0x80}) + Str("d");
  return s + Bytes({0, 0, 0, 0x80});
}

// A length or count larger than the input ends as a read error. A name length with the high bit
// set is reported as invalid instead, read as unsigned: FE FF FF FF is 4294967294. The root must
// be an element, not a value or an array, and may hold one element at most. In the legacy rows
// "L|TA" asks for an array L whose items were written under the name TA; such an item has to be an
// element, and a "$type" it already has must be a plain value.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedDocument,
    testing::Values(
        DamageCase{"Empty", "", "Stream Read Error"},
        DamageCase{"NegativeNameLength",
                   Bytes({1, 0, 0, 0, 1, 0, 0, 0x80, 0xFE, 0xFF, 0xFF, 0xFF}) + std::string(8, '\0'),
                   "Invalid string length in TBXMLDocument: 4294967294"},
        DamageCase{"HugeValueLength", Bytes({1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F}) + "abc", "Stream Read Error"},
        DamageCase{"HugeNameLength", Bytes({1, 0, 0, 0, 1, 0, 0, 0x80, 0xF0, 0xFF, 0xFF, 0x7F}) + "abc",
                   "Stream Read Error"},
        DamageCase{"HugeChildCount", Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(64, '\0'),
                   "Stream Read Error"},
        DamageCase{"TooDeep", Nested(MaxBXMLDepth + 1), "Nesting too deep in TBXMLDocument: more than 2048 levels"},
        DamageCase{"VersionAtInt32Max", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x80}),
                   "Invalid version for TBXMLDocument: 2147483647"},
        DamageCase{"RootIsAValue", Bytes({1, 0, 0, 0}) + Str("x"), "Invalid root in TBXMLDocument: not an element"},
        DamageCase{"RootIsAnArray", Bytes({1, 0, 0, 0}) + ElementRecord({{"$type", Str("array")}}),
                   "Invalid root in TBXMLDocument: not an element"},
        DamageCase{"RootWithTwoElements",
                   Bytes({1, 0, 0, 0}) + ElementRecord({{"a", Bytes({0, 0, 0, 0x80})}, {"b", Bytes({0, 0, 0, 0x80})}}),
                   "Invalid root in TBXMLDocument: 2 document elements"},
        DamageCase{"LegacyItemIsAValue", DocumentOf(ElementRecord({{"$array", Str("L|TA")}, {"TA", Str("v")}})),
                   LegacyError + "the item TA is not an element"},
        DamageCase{"LegacyItemIsAnArray",
                   DocumentOf(ElementRecord({{"$array", Str("L|TA")},
                                             {"TA", ElementRecord({{"$type", Str("array")}, {"", Str("v")}})}})),
                   LegacyError + "the item TA is not an element"},
        DamageCase{"LegacyItemTypeHasChildren",
                   DocumentOf(ElementRecord({{"$array", Str("L|TA")},
                                             {"TA", ElementRecord({{"$type", ElementRecord({{"k", Str("v")}})}})}})),
                   LegacyError + "the item TA has a $type with children"},
        DamageCase{"LegacyArrayNamedLikeAMarker", DocumentOf(ElementRecord({{"$array", Str("$array|TA")}})),
                   LegacyError + "the array is named $array"}),
    [](const auto& row) { return std::string(row.param.name); });

// The budget counts the nodes at every depth below the node that is read, in documents and single
// records alike; the node read into is not counted.
TEST(BXMLBinary, NodeBudgetBoundsTheTree) {
  struct Row {
    const char* name;
    bool document;
    std::string bytes;
    uint64_t maxNodes;
    std::string message;  // empty: read whole
  };
  // Three nodes lie below the one read into: a, b, and c inside b. That is why a budget of 3 is
  // enough and 2 is not. An empty document fits even a budget of 0.
  const std::string record = ElementRecord({{"a", Str("x")}, {"b", ElementRecord({{"c", Str("y")}})}});
  const std::string tooMany = "Too many nodes in TBXMLDocument: more than ";
  const Row rows[] = {
      {"NestedDocumentAtTheLimit", true, Nested(5), 5, ""},
      {"NestedDocumentBeyondTheLimit", true, Nested(5), 4, tooMany + "4"},
      {"RecordAtTheLimit", false, record, 3, ""},
      {"RecordBeyondTheLimit", false, record, 2, tooMany + "2"},
      {"EmptyDocumentUnderANoneBudget", true, Bytes({1, 0, 0, 0, 0, 0, 0, 0x80}), 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    lu_test::ScopedLimit<MaxBXMLNodes, SetMaxBXMLNodes> budget(row.maxNodes);
    // The two functions return different types; the casts to void let them stand in one
    // conditional expression.
    const auto read = [&] { row.document ? (void)ReadDocument(row.bytes) : (void)ReadRecord(row.bytes); };
    EXPECT_EQ(ErrorText(read), row.message.empty() ? "(no exception)" : row.message);
  }
}

TEST(BXMLBinary, EveryTruncationFails) {
  const std::string bytes = BytesOf(*SampleDocument());
  // No shorter prefix, not even the empty one, passes for a complete document, because each count
  // and length announces bytes that must follow.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(ErrorText([&] { ReadDocument(bytes.substr(0, n)); }), "Stream Read Error") << n;
  }
  EXPECT_NO_THROW(ReadDocument(Nested(MaxBXMLDepth - 1)));
}

// The shape of a tree: kinds, names, values and children.
std::string ShapeOf(const TBXMLNode& node) {
  // The kind is part of the text, so an array and an element with the same children do not compare
  // as equal. The brackets keep different nestings apart.
  std::string s = std::to_string(node.FType.ToInt()) + "<" + node.FName + ">";
  if (node.FType == lutString) s += "=" + node.FValue;
  s += "(";
  for (const auto& c : node.FChildNodes) s += ShapeOf(*c) + ",";
  return s + ")";
}

// Random records over the names and values that reading treats specially.
class RecordGenerator {
 public:
  // The same seed gives the same record, so a seed printed by a failed check can be run again. The
  // arithmetic is unsigned and wraps around by definition.
  explicit RecordGenerator(uint32_t seed) : FState(seed * 2654435761u + 1) {}

  std::string Record(int depth) {
    static const char* const values[] = {"array", "|a", "|b", "a|TA", "b|TA|a", "$array|TA", "|$array", "x", ""};
    static const char* const names[] = {"$array", "$type", "a", "b", "TA", ""};
    // Depth 0 always gives a value, which ends the recursion. Above that, about one record in
    // three is a value and the others are elements with up to four children.
    if (depth == 0 || Next(3) == 0) return Str(values[Next(std::size(values))]);
    std::vector<std::pair<std::string, std::string>> children(Next(5));
    for (auto& [name, record] : children) {
      // With six names to draw from, repeated names, markers and items that fit a marker turn up
      // often.
      name = names[Next(std::size(names))];
      record = Record(depth - 1);
    }
    return ElementRecord(children);
  }

 private:
  uint32_t Next(size_t n) {
    FState = FState * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so the lowest eight are dropped
    // before the remainder is taken. n must not be 0.
    return (FState >> 8) % static_cast<uint32_t>(n);
  }
  uint32_t FState;
};

// An element whose first child is "$type" = "array": the written form cannot tell it from an array. Legacy
// conversion leaves one behind when a marker moved away the child before it.
bool HoldsAnArrayLookalike(const TBXMLNode& node) {
  // Follows the reader's rule: only the first child counts, and it must be a value. Real arrays
  // are passed over by the check of the kind.
  if (node.FType == lutKeyValueList && !node.FChildNodes.empty() && node.FChildNodes[0]->FName == "$type" &&
      node.FChildNodes[0]->FType == lutString && node.FChildNodes[0]->FValue == "array")
    return true;
  return std::any_of(node.FChildNodes.begin(), node.FChildNodes.end(),
                     [](const TBXMLNodePtr& c) { return HoldsAnArrayLookalike(*c); });
}

// Whatever reads is written so that it reads back as the same tree, except for an element the written
// form takes for an array; damaged markers may be refused on reading, never on writing.
TEST(BXMLBinary, EveryTreeReadIsWrittenSoThatItReadsBackTheSame) {
  int read = 0, withMarkers = 0, lookalikes = 0;
  testing::internal::CaptureStderr();  // the reports of malformed markers
  for (uint32_t seed = 0; seed < 20000; ++seed) {
    // The generator may return a bare value, which cannot be a root, so the record is placed below
    // an element of a document.
    const std::string bytes = DocumentOf(RecordGenerator(seed).Record(3));
    TBXMLDocumentPtr doc;
    try {
      doc = ReadDocument(bytes);
    } catch (const std::runtime_error&) {
      // Seeds whose markers are refused say nothing about writing and are skipped. The counts
      // after the loop make sure that enough seeds remain.
      continue;
    }
    ++read;
    if (bytes.find("$array") != std::string::npos) ++withMarkers;
    std::string written;
    ASSERT_EQ(ErrorText([&] { written = BytesOf(*doc); }), "(no exception)") << seed;
    TBXMLDocumentPtr back;
    ASSERT_EQ(ErrorText([&] { back = ReadDocument(written); }), "(no exception)") << seed;
    // For a lookalike it is only checked that the written bytes can be read. The tree comes back
    // as an array, so comparing shapes would fail.
    if (HoldsAnArrayLookalike(*doc->Root())) {
      ++lookalikes;
      continue;
    }
    ASSERT_EQ(ShapeOf(*back->Root()), ShapeOf(*doc->Root())) << seed;
    // Writing the tree that was read back must give the same bytes again, so the form is stable
    // after one round.
    ASSERT_EQ(BytesOf(*back), written) << seed;
  }
  testing::internal::GetCapturedStderr();
  // Keeps the test from passing with little tested: more than half of the 20,000 seeds must read,
  // over 3000 of those must contain "$array", and fewer than one in twenty may be skipped as
  // lookalikes.
  EXPECT_GT(read, 10000);
  EXPECT_GT(withMarkers, 3000);
  EXPECT_LT(lookalikes, read / 20);
}

TEST(BXMLBinary, UnwritableNodesAreAssertions) {
  auto marker = MakeBXMLNode("e");
  // The tree accepts this name in memory; the check comes when the record is written.
  marker->AddChild("$array")->SetValue("x");
  EXPECT_NE(ErrorText([&] { RecordOf(marker); }).find("The name $array is reserved for legacy array markers"),
            std::string::npos);
  auto inArray = MakeBXMLNode("a");
  inArray->FType = lutArray;
  // AddChild takes only an empty name inside an array, so the reserved name has to be set
  // afterwards.
  inArray->AddChild("")->FName = "$array";
  EXPECT_NE(ErrorText([&] { RecordOf(inArray); }).find("reserved for legacy array markers"), std::string::npos);
  auto both = MakeBXMLNode("v");
  both->AddChild("c");
  // A node may hold children and a value at the same time in memory, but a record has room for
  // only one of them.
  both->SetValue("x");
  EXPECT_THAT(ErrorText([&] { RecordOf(both); }), HasSubstr("Nodes with both value and children not supported"));
  // These kinds exist only in memory and have no binary form.
  for (LUXMLType kind : {LUXMLType(lutJSON), LUXMLType(lutDeleted)}) {
    auto n = MakeBXMLNode("j");
    n->FType = kind;
    EXPECT_THAT(ErrorText([&] { RecordOf(n); }), HasSubstr("false"));
  }
}

TEST(BXMLBinary, RefusedWriteIsStreamWriteError) {
  auto state = ProbeState();
  // The stream stops taking data early in the document, and the writer must report that instead of
  // ending quietly with part of it written.
  state->writeLimit = 6;
  ProbeStream s(state);
  EXPECT_EQ(ErrorText([&] { SampleDocument()->WriteToStream(s); }), "Stream Write Error");
}

TEST(BXMLNode, AddChildChecksNamesAgainstKind) {
  auto e = MakeBXMLNode("e");
  // The kind of the parent and the name must agree in both directions: a child of an array has no
  // name, and a child of any other node must have one.
  EXPECT_THAT(ErrorText([&] { e->AddChild(""); }), HasSubstr("isArray() == tagName.empty()"));
  auto a = e->AddChild("a", lutArray, mtDontMerge);
  EXPECT_EQ(a->FMergeType, mtDontMerge);
  EXPECT_THAT(ErrorText([&] { a->AddChild("x"); }), HasSubstr("isArray() == tagName.empty()"));
  // A child keeps a weak link to its parent, which can only be made when the parent is owned by a
  // shared pointer. A node on the stack is not, so nodes that take children come from
  // MakeBXMLNode.
  TBXMLNode loose("loose");
  EXPECT_THROW(loose.AddChild("x"), std::bad_weak_ptr);
}

// Each row asks for names in turn over children of the given names; the answers are child positions, -1
// for none, and the cursor after the last.
TEST(BXMLNode, FindChildTriesTheCursorThenSearchesFromTheFirst) {
  // FindChild first tries the child at FNextChild and searches from the first child only if that
  // one does not match; a hit moves the cursor behind it. Asking in written order thus walks
  // through repeated names. BackwardsTakesTheFirst over a, b, a: "b" is found at 1 and sets the
  // cursor to 2, "a" matches there and sets it to 3, and the next "a" starts over, finds 0 and
  // leaves 1.
  const struct {
    const char* name;
    std::vector<std::string> children;
    std::vector<std::string> asked;
    std::vector<int> found;
    uint64_t cursor;
  } rows[] = {
      {"InWrittenOrder", {"p", "q", "p"}, {"p", "q", "p"}, {0, 1, 2}, 3},
      {"CursorOnAnotherNameTakesTheFirst", {"a", "b", "a"}, {"a", "a"}, {0, 0}, 1},
      {"PastTheEndSearchesFromTheFirst", {"p", "q", "p"}, {"p", "q", "p", "q"}, {0, 1, 2, 1}, 2},
      {"BackwardsTakesTheFirst", {"a", "b", "a"}, {"b", "a", "a"}, {1, 2, 0}, 1},
      {"MissingLeavesTheCursor", {"p", "q"}, {"q", "none"}, {1, -1}, 2},
      {"NamesCompareExactly", {"P", "p"}, {"p"}, {1}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto e = MakeBXMLNode("e");
    for (const std::string& name : row.children) e->AddChild(name);
    std::vector<int> found;
    for (const std::string& name : row.asked) {
      const TBXMLNodePtr child = e->FindChild(name);
      const auto at = std::find(e->FChildNodes.begin(), e->FChildNodes.end(), child);
      found.push_back(child ? static_cast<int>(at - e->FChildNodes.begin()) : -1);
    }
    EXPECT_EQ(found, row.found);
    EXPECT_EQ(e->FNextChild, row.cursor);
  }
}

TEST(BXMLNode, GetOrAddChildAddsOnlyWhatIsMissing) {
  auto e = MakeBXMLNode("e");
  e->AddChild("p");
  auto q = e->AddChild("q");
  e->AddChild("p");
  // An existing child is returned as the same node. Only "r" is missing, so three children become
  // four, and the new one gets the kind passed in.
  EXPECT_EQ(e->GetOrAddChild("q"), q);
  EXPECT_EQ(e->GetOrAddChild("r", lutArray)->FType, lutArray);
  EXPECT_EQ(e->FChildNodes.size(), 4u);
}

TEST(BXMLNode, RemovingChildren) {
  auto e = MakeBXMLNode("e");
  auto a = e->AddChild("x");
  auto b = e->AddChild("x");
  // Children are removed by identity, not by name: another node called "x" removes nothing, and
  // removing b below leaves a, though both have the same name.
  e->RemoveChild(MakeBXMLNode("x"));
  EXPECT_EQ(e->FChildNodes.size(), 2u);
  e->RemoveChild(b);
  ASSERT_EQ(e->FChildNodes.size(), 1u);
  EXPECT_EQ(e->FChildNodes[0], a);

  // Deleted nodes are placed on two levels, as the removal has to go down into the children that
  // stay.
  a->AddChild("gone", lutDeleted);
  a->AddChild("kept");
  e->AddChild("gone", lutDeleted);
  e->RemoveDeletedNodes();
  ASSERT_EQ(e->FChildNodes.size(), 1u);
  ASSERT_EQ(a->FChildNodes.size(), 1u);
  EXPECT_EQ(a->FChildNodes[0]->FName, "kept");
  // A null node counts as one without children, so callers can loop over the result without a
  // check.
  EXPECT_TRUE(ChildNodesOf(nullptr).empty());
}

TEST(BXMLNode, ValueSetters) {
  auto n = MakeBXMLNode("n");
  // The literal 2147483648 does not fit an int, so the smallest value is written as a difference.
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
  // DocumentElement requires that the element exists, whereas DocumentElementByName adds it to an
  // empty document.
  EXPECT_THAT(ErrorText([&] { doc->DocumentElement(); }), HasSubstr("No document element"));
  auto e = doc->DocumentElementByName("root");
  EXPECT_EQ(doc->DocumentElement(), e);
  EXPECT_EQ(doc->DocumentElementByName("root"), e);
  // With an element of another name in place, the call returns null and adds nothing, so it cannot
  // give the document a second element.
  EXPECT_EQ(doc->DocumentElementByName("other"), nullptr);
  EXPECT_EQ(doc->Root()->FChildNodes.size(), 1u);
  EXPECT_EQ(doc->Root()->FName, "<ROOT-BXML>");
}

// A legacy "$array" marker in an element of children c1..cn.
std::string LegacyRecord(const std::vector<std::pair<std::string, std::string>>& children) {
  std::string s = Bytes({static_cast<int>(children.size()), 0, 0, 0x80});
  for (const auto& [name, value] : children) s += Str(name);
  for (const auto& [name, value] : children) {
    // The text "<element>" is a sign for this helper and is not written: such a child becomes an
    // element holding k = "v".
    if (value == "<element>") {
      s += Bytes({1, 0, 0, 0x80}) + Str("k") + Str("v");
    } else {
      s += Str(value);
    }
  }
  return s;
}

TEST(BXMLLegacy, BarMarkerTurnsNextSiblingIntoArray) {
  // A marker that starts with a bar names its next sibling. That sibling becomes an array and its
  // children lose their names; the marker itself disappears, so three children become two.
  const auto node = ReadRecord(LegacyRecord({{"a", "1"}, {"$array", "|list"}, {"list", "<element>"}}));
  ASSERT_EQ(node->FChildNodes.size(), 2u);
  const auto list = node->FChildNodes[1];
  EXPECT_EQ(list->FName, "list");
  EXPECT_EQ(list->FType, lutArray);
  ASSERT_EQ(list->FChildNodes.size(), 1u);
  EXPECT_EQ(list->FChildNodes[0]->FName, "");
}

TEST(BXMLLegacy, NamedMarkerCollectsSiblings) {
  // The part before the first bar names the array, and the others are the names its items were
  // written under. Both "Item" values and the TA and TB elements move into one array in their old
  // order, while x stays outside. An element keeps its former name as a "$type" child, which tells
  // the item types apart once the names are empty.
  const auto node = ReadRecord(LegacyRecord(
      {{"Item", "1"}, {"$array", "Item|TA|TB"}, {"TA", "<element>"}, {"x", "2"}, {"TB", "<element>"}, {"Item", "3"}}));
  ASSERT_EQ(node->FChildNodes.size(), 2u);
  EXPECT_EQ(node->FChildNodes[0]->FName, "Item");
  EXPECT_EQ(node->FChildNodes[1]->FName, "x");
  const auto items = node->FChildNodes[0];
  EXPECT_EQ(items->FType, lutArray);
  ASSERT_EQ(items->FChildNodes.size(), 4u);
  EXPECT_EQ(items->FChildNodes[0]->FValue, "1");
  EXPECT_EQ(items->FChildNodes[1]->FindChild("$type")->Value(), "TA");
  EXPECT_EQ(items->FChildNodes[2]->FindChild("$type")->Value(), "TB");
  EXPECT_EQ(items->FChildNodes[3]->FValue, "3");
  for (const auto& c : items->FChildNodes) {
    EXPECT_EQ(c->FName, "");
    EXPECT_EQ(c->FParent.lock(), items);
  }
}

// The child read first decides the kind, before the gaps that the markers left are closed: "$type" =
// "array" behind a child that a marker moved away does not make an array, and one read first does.
TEST(BXMLLegacy, ChildReadFirstDecidesTheKind) {
  // When "a" moves into the array built at the marker's place, "$type" becomes the first child.
  // The kind was settled before that, so the node stays an element.
  const auto behind = ReadRecord(LegacyRecord({{"a", "1"}, {"$type", "array"}, {"$array", "a|T"}}));
  EXPECT_EQ(behind->FType, lutKeyValueList);
  ASSERT_EQ(behind->FChildNodes.size(), 2u);
  EXPECT_EQ(behind->FChildNodes[0]->FName, "$type");
  EXPECT_EQ(behind->FChildNodes[1]->FName, "a");
  EXPECT_EQ(behind->FChildNodes[1]->FType, lutArray);
  ASSERT_EQ(behind->FChildNodes[1]->FChildNodes.size(), 1u);
  EXPECT_EQ(behind->FChildNodes[1]->FChildNodes[0]->FValue, "1");

  // Here "$type" is read first, so the outer node becomes an array and loses that child. The
  // marker still works inside it, and the array it builds keeps the name "a".
  const auto first = ReadRecord(LegacyRecord({{"$type", "array"}, {"a", "1"}, {"$array", "a|T"}}));
  EXPECT_EQ(first->FType, lutArray);
  ASSERT_EQ(first->FChildNodes.size(), 1u);
  EXPECT_EQ(first->FChildNodes[0]->FName, "a");
  EXPECT_EQ(first->FChildNodes[0]->FType, lutArray);
}

TEST(BXMLLegacy, MalformedMarkersAreRefusedWithoutOutOfRangeAccess) {
  for (const auto& children : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{"$array", "|list"}},                          // no next sibling at all
           {{"$array", "|list"}, {"other", "1"}},          // next sibling has another name
           {{"$array", "|a|b"}, {"a", "1"}},               // two names
           {{"$array", "|list"}, {"$array", "|list"}}}) {  // next sibling removed as a marker
    const std::string message = ErrorText([&] { ReadRecord(LegacyRecord(children)); });
    // Four different defects end in the same check, which demands exactly one name after the bar
    // and a next sibling to match it.
    EXPECT_THAT(message, HasSubstr("ainfo.size() == 1"));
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
  // The node's own name "e" does not appear; only its content is written, and the value 1 comes
  // out in quotes.
  EXPECT_EQ(JSONOf(e), R"({"n":"1","t":["x"]})");

  auto odd = MakeBXMLNode("e");
  odd->AddChild("a\"b\x01")->SetValue("v");
  odd->AddChild("a\"b\x01")->SetValue("w");
  auto raw = odd->AddChild("raw");
  // A node of this kind holds finished JSON text, which is copied as it stands, without quotes or
  // escapes. Repeated member names are all written, and childless nodes come out as {} or [] by
  // kind.
  raw->FType = lutJSON;
  raw->FValue = "[1,true]";
  odd->AddChild("empty");
  odd->AddChild("list", lutArray);
  EXPECT_EQ(JSONOf(odd), R"({"a\"b\u0001":"v","a\"b\u0001":"w","raw":[1,true],"empty":{},"list":[]})");
}

TEST(BXMLJson, DeletedNodeHasNoJSONForm) {
  auto e = MakeBXMLNode("e");
  // There is no JSON text for this kind, so RemoveDeletedNodes has to run before such a tree is
  // written.
  e->AddChild("d", lutDeleted);
  EXPECT_EQ(lu_test::ErrorText([&] { JSONOf(e); }), "Type not implemented.");
}

TEST(BXMLJson, LargeTreesArriveWhole) {
  auto e = MakeBXMLNode("e");
  auto list = e->AddChild("l", lutArray);
  std::string expected = R"({"l":[)";
  // The expected text has 148,897 characters, so a writer that hands its output on in pieces must
  // lose none of them, nor the last partial one.
  for (int i = 0; i < 20000; ++i) {
    list->AddChild("")->SetValue(std::to_string(i));
    expected += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  }
  EXPECT_EQ(JSONOf(e), expected + "]}");
}

}  // namespace

#include "json/UParseJson.h"

#include <rapidjson/document.h>

namespace {

using namespace DudizezAzevoz;

TBXMLNodePtr FromJSON(const std::string& text) {
  rapidjson::Document json;
  ParseJson(json, text, 0, false);
  // Parsing fills a node that already exists: it keeps its name "n" and takes its kind from the
  // JSON, a list of members for an object or a string for "s".
  auto node = MakeBXMLNode("n");
  JSONToBXML(json, node);
  return node;
}

TEST(BXMLJson, ParsedJSONBecomesATreeOfValueNodes) {
  // The member "a" occurs twice and becomes two children. Numbers are kept as text, but not always
  // as spelled: 3.0 turns into "3", while 0.1 stays "0.1".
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
  // JSON types do not survive the way through the tree: numbers, true and null come back as
  // strings.
  EXPECT_EQ(JSONOf(node), R"({"a":"1","b":["true","null","x",{"c":"3"}],"d":{},"a":"0.1"})");
  EXPECT_EQ(FromJSON("\"s\"")->Value(), "s");
}

TEST(BXMLJson, EmptyMemberNameIsRefused) {
  // In the tree an empty name belongs to array items, so an object member cannot have one.
  EXPECT_EQ(lu_test::ErrorText<JsonError>([] { FromJSON(R"({"":1})"); }), "JSON member names must not be empty.");
}

// Names that the tree cannot hold, or that would change the tree after one save and read.
TEST(BXMLJson, MemberNamesTheTreeCannotKeepAreRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a":[{"b":{"":1}}]})", "JSON member names must not be empty."},
      {R"({"$array":"x","x":"1"})", "JSON member name not allowed: $array"},
      {R"([{"$array":"|x"}])", "JSON member name not allowed: $array"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(lu_test::ErrorText<JsonError>([&] { FromJSON(text); }), message) << text;
  }
  // The reserved name is compared as a whole, so a longer name that begins with it is allowed.
  EXPECT_EQ(FromJSON(R"({"$arrays":"x"})")->FChildNodes[0]->FName, "$arrays");
}

}  // namespace
