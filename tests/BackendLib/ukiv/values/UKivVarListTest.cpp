/*
 * Checks the typed value list: how elements enter it from holders or a node, how they read back as
 * holders, numbers or texts, and how the list passes through a stream. A list has a single type,
 * which decides what vector is filled and what reads are admitted. The tests write a holder as
 * text, such as integer:4@-1 with its code after the @, and ListOf and ElementsOf convert between
 * such texts and a list. The stream tests save a list and load it unchanged or damaged, expecting
 * damage to end in a cache exception and an empty list. The last one sends a whole table item
 * through the attribute cache.
 */
#include "ukiv/values/UKivVarList.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/UDisplaySettings.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::ParseHolder;
using lu_test::PrintHolder;

// A list of the holders, all of the first one's type.
TKivVarList ListOf(const std::vector<std::string>& holders) {
  // At least one holder is needed, since at(0) throws on an empty vector. A later holder of
  // another type would trip the assertion in Push.
  TKivVarList list(ParseHolder(holders.at(0))->Type);
  for (const std::string& h : holders) list.Push(*ParseHolder(h));
  return list;
}

std::vector<std::string> ElementsOf(const TKivVarList& list) {
  std::vector<std::string> elements;
  for (int32_t i = 0; i < list.size(); ++i) {
    TKivVarPtr target = CreateVar(list.VarType());
    // The target starts with code 77, so a GetAt that forgot to write the code would show up as
    // @77 in the printed element.
    target->Code = 77;
    list.GetAt(i, *target, nullptr);
    elements.push_back(PrintHolder(*target));
  }
  return elements;
}

template <class F>
std::string AssertionOf(F&& f) {
  // Captures stderr around the call to keep the assertion's report out of the test output. Calls
  // cannot be nested, because googletest allows one such capture at a time.
  testing::internal::CaptureStderr();
  std::string text = lu_test::ErrorText<lu::AssertionFailure>(std::forward<F>(f));
  testing::internal::GetCapturedStderr();
  return text;
}

struct TTransferCase {
  const char* Name;
  // Also the input of the SetAt half of the test, so the results in Read must hold for both ways
  // of storing.
  std::vector<std::string> Pushed;
  std::vector<std::string> Read;
};

// Codes are always copied; values as stored, except a negative text and a null scope.
const TTransferCase TransferCases[] = {
    {"Booleans", {"boolean:true", "boolean:false@-2"}, {"boolean:true", "boolean:false@-2"}},
    {"Doubles", {"double:1.25", "double:7@-3"}, {"double:1.25", "double:7@-3"}},
    {"DatesAreNotTruncated", {"date:45000.75"}, {"date:45000.75"}},
    {"TextsOfNegativeCodesAreEmpty", {"text:\"a\"", "text:\"gone\"@-2"}, {"text:\"a\"", "text:\"\"@-2"}},
    {"Integers", {"integer:-9", "integer:4@-1"}, {"integer:-9", "integer:4@-1"}},
    {"NullScopeIsTheNullNode", {"Scope:2", "Scope:3@-2"}, {"Scope:2", "Scope:null@-2"}},
    {"SpecialValuesAreCodesOnly", {"SpecialValue@-3", "SpecialValue@4"}, {"SpecialValue@-3", "SpecialValue@4"}},
};

class VarListTransfer : public testing::TestWithParam<TTransferCase> {};

TEST_P(VarListTransfer, PushThenGetAtAndSetAt) {
  const TTransferCase& c = GetParam();
  TKivVarList list = ListOf(c.Pushed);
  EXPECT_EQ(list.size(), static_cast<int32_t>(c.Pushed.size()));
  EXPECT_EQ(ElementsOf(list), c.Read);
  TKivVarList copy(list.VarType());
  // SetAt writes to elements that exist already, so the copy gets its size first. Expecting the
  // same contents as after Push shows that both store alike.
  copy.Resize(list.size());
  for (int32_t i = 0; i < list.size(); ++i) copy.SetAt(i, *ParseHolder(c.Pushed[static_cast<size_t>(i)]));
  EXPECT_EQ(ElementsOf(copy), c.Read);
}

// The row's name becomes part of the test name; googletest demands unique names made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, VarListTransfer, testing::ValuesIn(TransferCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(VarList, ScopeElementWithUnknownCodeReadsAsAFoundNode) {
  TKivVarList list(varScope);
  list.Resize(2);
  // Only the vector of scopes is written, so both codes are still the -1 left by Resize. Reading
  // passes through the scope setter, which gives the found node code 0 and the null node code -2.
  list.Scopes[0] = lu_test::CaseLevel().Node(2);
  EXPECT_THAT(ElementsOf(list), testing::ElementsAre("Scope:2", "Scope:null@-2"))
      << "the scope setter sets the code again";
}

TEST(VarList, ResizeGivesUnknownElements) {
  TKivVarList list(varInt);
  list.Resize(3);
  // New elements have code -1, unknown, over a zero value, and only the vector of the list's type
  // grows.
  EXPECT_THAT(list.Codes, testing::ElementsAre(-1, -1, -1));
  EXPECT_THAT(list.Integers, testing::ElementsAre(0, 0, 0));
  EXPECT_TRUE(list.Doubles.empty() && list.Texts.empty());
  list.Clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.VarType(), varInt) << "clearing keeps the type";
}

TEST(VarList, NumbersOfElements) {
  // 4294967301 is 2^32 + 5, so cutting it to 32 bits leaves 5. NumberAt does not cut in this way.
  const TKivVarList integers = ListOf({"integer:4294967301", "integer:-3"});
  EXPECT_EQ(integers.IntegerAt(0), 5) << "the low 32 bits";
  EXPECT_EQ(integers.NumberAt(1), -3.0);
  // IntegerAt answers 0 for index 7 of two elements, whereas NumberAt asserts on a bad index, as
  // BrokenInvariantsAreAssertions shows.
  EXPECT_EQ(integers.IntegerAt(7), 0) << "nothing is read outside the vector";

  // A text is not parsed for its digits; as a number it counts as 0.
  EXPECT_EQ(ListOf({"text:\"12\""}).NumberAt(0), 0.0);
  EXPECT_EQ(ListOf({"boolean:true"}).NumberAt(0), 1.0);
  EXPECT_TRUE(ListOf({"boolean:true"}).BooleanAt(0));
  // A negative code hides the stored 2.5, and the number is 0.
  EXPECT_EQ(ListOf({"double:2.5@-2"}).NumberAt(0), 0.0);
  EXPECT_EQ(ListOf({"date:5000000000"}).NumberAt(0), 0.0) << "beyond the showable dates";
  // The same 5000000000 that is refused as a date is kept here: the limit belongs to dates, not to
  // durations.
  EXPECT_EQ(ListOf({"duration:5000000000"}).NumberAt(0), 5000000000.0);
  // A special value has no value beside its code, so the code itself is the number.
  EXPECT_EQ(ListOf({"SpecialValue@6"}).NumberAt(0), 6.0);
  EXPECT_EQ(ListOf({"Scope:2"}).NumberAt(0), 0.0);

  const TKivVarList special = ListOf({"SpecialValue@3"});
  EXPECT_EQ(special.DoubleAt(0), 0.0) << "special lists admit the double read but store no doubles";
  EXPECT_FALSE(special.BooleanAt(0));
  // The double read is admitted by the set of types the list's type comprehends, which for texts
  // lacks double. The integer read below is stricter and wants exactly varInt.
  EXPECT_THAT(AssertionOf([&] { ListOf({"text:\"a\""}).DoubleAt(0); }),
              HasSubstr("TypeComprehendsTypes(VarType()) & varDouble"));
  EXPECT_THAT(AssertionOf([&] { ListOf({"double:1"}).IntegerAt(0); }), HasSubstr("VarType() == varInt"));
}

TEST(VarList, TextsOfElements) {
  const TFormatSettings& standard = StandardFormatSettings;
  EXPECT_EQ(ListOf({"double:1.25"}).TextAt(0, standard), "1.25");
  // Null, error and unknown elements read as an empty text, so a caller who needs to tell them
  // apart must look at the code.
  EXPECT_EQ(ListOf({"double:1.25@-3"}).TextAt(0, standard), "") << "not the error text";
  EXPECT_EQ(ListOf({"boolean:false"}).TextAt(0, standard), "False");
  // The stored number is the percentage itself: 50 shows as 50%, without a factor of 100.
  EXPECT_EQ(ListOf({"percentage:50"}).TextAt(0, standard), "50%");
  EXPECT_EQ(ListOf({"Scope:2"}).TextAt(0, standard), "Scope");
  EXPECT_EQ(ListOf({"SpecialValue@4"}).TextAt(0, standard), "4");
  EXPECT_EQ(ListOf({"integer:12"}).TextAt(0, standard), "12");
  // DisplayTextAt takes the words for booleans from the display settings, where TextAt gives the
  // fixed "True" and "False".
  TDisplaySettings display;
  display.TrueStr = "yes";
  EXPECT_EQ(ListOf({"boolean:true"}).DisplayTextAt(0, display), "yes");
  EXPECT_EQ(ListOf({"Scope:2"}).DisplayTextAt(0, display), "Scope");
  EXPECT_EQ(ListOf({"text:\"x\"@-2"}).DisplayTextAt(0, display), "");
}

TEST(VarList, BrokenInvariantsAreAssertions) {
  TKivVarList list = ListOf({"integer:1"});
  EXPECT_THAT(AssertionOf([&] { list.Push(*ParseHolder("double:1")); }), HasSubstr("Value->varType == varType"));
  TKivVarPtr target = CreateVar(varInt);
  // The list has one element, so index 1 is the first one past the end.
  EXPECT_THAT(AssertionOf([&] { list.GetAt(1, *target, nullptr); }), HasSubstr("Index >= 0 && Index < size()"));
  EXPECT_THAT(AssertionOf([&] { list.NumberAt(-1); }), HasSubstr("Index >= 0 && Index < size()"));
  TKivVarPtr text = CreateVar(varString);
  EXPECT_THAT(AssertionOf([&] { list.GetAt(0, *text, nullptr); }), HasSubstr("Target->varType == varType"));
  // A list made without a type has no vector to grow, so even Resize(1) is refused.
  TKivVarList untyped;
  EXPECT_THAT(AssertionOf([&] { untyped.Resize(1); }), HasSubstr("Wrong type duplicated"));
}

TEST(VarList, FillFromNodeCollectsEveryElement) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  lu_test::TYieldingNode three(owner.get(), varInt);
  // The null in the middle must be kept as an element and must not end the collection.
  for (const char* h : {"integer:1", "integer:0@-2", "integer:3"}) three.Items.push_back(ParseHolder(h));
  // Starts with a type that differs from the node's, so the test can see that filling replaces it.
  TKivVarList list(varString);
  list.FillFromNode(&three, NullNode);
  EXPECT_EQ(list.VarType(), varInt);
  EXPECT_THAT(ElementsOf(list), testing::ElementsAre("integer:1", "integer:0@-2", "integer:3"));

  lu_test::TYieldingNode scalar(owner.get(), varDouble);
  scalar.Items.push_back(ParseHolder("double:0.5"));
  // Filling replaces the three integers from before instead of appending to them, and changes the
  // type again.
  list.FillFromNode(&scalar, NullNode);
  EXPECT_THAT(ElementsOf(list), testing::ElementsAre("double:0.5"));

  lu_test::TYieldingNode none(owner.get(), varDate);
  list.FillFromNode(&none, NullNode);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.VarType(), varDate) << "an empty list takes the result type";
}

// The list is not const because tofromStream serves both directions and may write to it.
std::string Saved(TKivVarList& list) {
  TStringStream stream;
  list.tofromStream(lu_test::CurrentSave(), stream);
  return stream.TakeData();
}

TKivVarList Loaded(std::string data) {
  TStringStream stream(std::move(data));
  // Starts without a type, so whatever type comes back was read from the stream.
  TKivVarList list;
  list.tofromStream(lu_test::CurrentLoad(), stream);
  return list;
}

// Copies the bytes in this machine's order, so the expected layouts compare equal where the stream
// writes its numbers in the same order.
std::string Int32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string Int64(int64_t v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

TEST(VarListStream, RoundTripsOfEveryKind) {
  // The empty text and the one with a zero byte inside only survive if lengths are stored instead
  // of terminators. The large negative integer is one above the lowest 64-bit value.
  const std::vector<std::vector<std::string>> lists = {
      {"boolean:true", "boolean:false@-2"},
      {"double:1.5", "double:-0.25@-3"},
      {"datetime:45000.5"},
      {"text:\"\"", "text:\"a\\x00b\"", "text:\"\\xe2\\x82\\xac\"@-1"},
      {"integer:-9223372036854775807", "integer:0@-4"},
      {"SpecialValue@-2", "SpecialValue@17"},
  };
  for (const auto& holders : lists) {
    SCOPED_TRACE(holders[0]);
    TKivVarList list = ListOf(holders);
    const TKivVarList back = Loaded(Saved(list));
    EXPECT_EQ(back.VarType(), list.VarType());
    EXPECT_EQ(ElementsOf(back), ElementsOf(list));
  }
  // With no elements the type is all that can come back, and it must not be lost.
  TKivVarList empty(varString);
  EXPECT_EQ(Loaded(Saved(empty)).VarType(), varString);
}

TEST(VarListStream, ExactLayout) {
  TKivVarList integers = ListOf({"integer:7", "integer:-1@-2"});
  // In order: type 4, two codes, 0 and -2, then two values of 8 bytes each, 36 bytes in all. The
  // -1 is written although its code is negative.
  EXPECT_EQ(Saved(integers), Int32(4) + Int32(2) + Int32(0) + Int32(-2) + Int32(2) + Int64(7) + Int64(-1));
  TKivVarList special = ListOf({"SpecialValue@-3"});
  EXPECT_EQ(Saved(special), Int32(6) + Int32(1) + Int32(-3)) << "only the type and the codes";
  TKivVarList texts = ListOf({"text:\"ab\""});
  // A text is its length followed by its bytes, with no terminator: 2 and then "ab".
  EXPECT_EQ(Saved(texts), Int32(3) + Int32(1) + Int32(0) + Int32(1) + Int32(2) + "ab");
}

// A scope names a level of this process by its address; a cache never holds one.
TEST(VarListStream, ScopeListsAreNeverStored) {
  TKivVarList scopes = ListOf({"Scope:2"});
  TStringStream stream;
  EXPECT_THROW(scopes.tofromStream(lu_test::CurrentSave(), stream), TLoadAttrCacheException);
  EXPECT_TRUE(stream.Data().empty()) << "nothing is written";
  // A well-formed record with one code and one value of 16 filler bytes, so the refusal must come
  // from the type and not from missing data.
  const std::string oldForm = Int32(5) + Int32(1) + Int32(0) + Int32(1) + std::string(16, '\x11');
  EXPECT_THROW(Loaded(oldForm), TLoadAttrCacheException);
}

// Overwrites as many bytes as are given, so the length of the data and the offsets of the other
// fields stay the same.
std::string Replace(std::string data, size_t at, const std::string& bytes) {
  data.replace(at, bytes.size(), bytes);
  return data;
}

struct TDamage {
  const char* Name;
  // Returns a changed copy of the good stream. The rows that cut it leave counts and lengths
  // intact, so these promise more than is left: after 10 bytes, two codes need 8 bytes and find 2.
  std::function<std::string(const std::string&)> Damage;
  // The part after the prefix that these exceptions share; the test adds the prefix itself.
  const char* Message;
};

// The good stream: a text list of "ab" and "cde": type, 2 codes, 2 texts. Each row damages one field.
const TDamage Damages[] = {
    {"UnknownType", [](const std::string& d) { return Replace(d, 0, Int32(13)); }, "unknown type 13"},
    {"NegativeCodeCount", [](const std::string& d) { return Replace(d, 4, Int32(-1)); }, "negative count -1"},
    {"CodeCountBeyondEnd", [](const std::string& d) { return Replace(d, 4, Int32(1000000000)); },
     "count 1000000000 beyond the end of the stream"},
    {"ValueCountDiffers", [](const std::string& d) { return Replace(d, 16, Int32(3)); }, "3 values for 2 codes"},
    {"TextLengthBeyondEnd", [](const std::string& d) { return Replace(d, 26, Int32(999)); }, "text length 999"},
    {"NegativeTextLength", [](const std::string& d) { return Replace(d, 20, Int32(-1)); }, "text length -1"},
    {"Truncated", [](const std::string& d) { return d.substr(0, d.size() - 1); }, "text length 3"},
    {"CodesCut", [](const std::string& d) { return d.substr(0, 10); }, "count 2 beyond the end of the stream"},
    {"ElementsWithoutType", [](const std::string& d) { return Replace(d, 0, Int32(0)); }, "elements without a type"},
};

class VarListDamagedStream : public testing::TestWithParam<TDamage> {};

TEST_P(VarListDamagedStream, IsRefusedAsACacheEntry) {
  // Offsets used by the damage rows: type at 0, code count at 4, codes at 8 and 12, text count at
  // 16, length of "ab" at 20 with its bytes at 24, length of "cde" at 26 with its bytes at 30. The
  // total is 33 bytes.
  TKivVarList good = ListOf({"text:\"ab\"", "text:\"cde\""});
  const std::string data = Saved(good);
  // Proves that the undamaged data loads, so a refusal below is due to the damage.
  ASSERT_EQ(ElementsOf(Loaded(data)), ElementsOf(good));
  TStringStream stream(GetParam().Damage(data));
  // Starts with an old element, so the final check also shows that a failed load does not leave
  // earlier contents behind.
  TKivVarList list = ListOf({"text:\"old\""});
  try {
    list.tofromStream(lu_test::CurrentLoad(), stream);
    ADD_FAILURE() << "accepted";
  } catch (const TLoadAttrCacheException& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Damaged value list in cache: ") + GetParam().Message);
  }
  EXPECT_TRUE(list.empty()) << "a refused stream leaves no elements";
}

INSTANTIATE_TEST_SUITE_P(Fields, VarListDamagedStream, testing::ValuesIn(Damages),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(VarListStream, BooleanBytesAreZeroOrOne) {
  TKivVarList flags = ListOf({"boolean:true"});
  std::string data = Saved(flags);
  // The stream ends with the byte of the single boolean; 2 is neither false nor true.
  data.back() = 2;
  EXPECT_THROW(Loaded(data), TLoadAttrCacheException);
}

// A stream that cannot tell its size is read in bounded steps: a huge count ends at the end of the
// data, as a refused cache entry.
TEST(VarListStream, UnsizedStreamWithAHugeCount) {
  // Announces 2000000000 codes and supplies two. Being unseekable, the stream offers no size to
  // check the count against.
  auto state = lu_test::ProbeState(Int32(4) + Int32(2000000000) + Int32(1) + Int32(2));
  state->seekable = false;
  lu_test::ProbeStream stream(state);
  TKivVarList list;
  try {
    list.tofromStream(lu_test::CurrentLoad(), stream);
    ADD_FAILURE() << "accepted";
  } catch (const TLoadAttrCacheException& e) {
    EXPECT_EQ(std::string(e.what()), "Damaged value list in cache: Stream Read Error");
  }
  uint64_t largest = 0;
  // Two billion codes would take 8000000000 bytes at once; the limit below allows at most 65536
  // elements of 4 bytes per read.
  for (const uint64_t n : state->reads) largest = std::max(largest, n);
  EXPECT_LE(largest, 65536u * 4) << "no read as large as the count";
}

// An item whose output is a value list, as list-valued attributes keep theirs.
class TListItem : public TWithOutput<TListItem, TTableItemDummy> {
 public:
  struct TOutput : TOutputBase {
    TKivVarList List;
    void tofromStream(const TLoadSave& ls, TStream& stream) override { List.tofromStream(ls, stream); }
  };
  using TWithOutput::TWithOutput;
  std::string TypeName() const override { return "TListItem"; }
  // The output as a computation would leave it.
  TKivVarList& List() {
    // Creates the output on first access, so a test that wants to know whether an item has one
    // must look at FOutput before calling this.
    if (!FOutput) FOutput = std::make_unique<TOutput>();
    return static_cast<TOutput&>(*FOutput).List;
  }

 protected:
  void InitializeImpl() override {}
};

// The cache refuses an entry with a scope list, writing or reading, and the item then has no output
// to serve: it computes again.
TEST(VarListStream, CacheEntryOfAScopeListIsRefused) {
  TListItem saving(nullptr);
  saving.List() = ListOf({"Scope:2"});
  TStringStream refused;
  // One capture spans the cache calls of this test and ends after the last of them.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(saving.TryTofromAttrCache(lu_test::CurrentSave(), &refused));

  TListItem source(nullptr);
  source.List() = ListOf({"integer:3"});
  TStringStream good;
  EXPECT_TRUE(source.TryTofromAttrCache(lu_test::CurrentSave(), &good));
  std::string record = good.TakeData();
  const std::string listStart = Int32(4) + Int32(1) + Int32(0) + Int32(1) + Int64(3);
  // The record holds more than the list, so the list is found by its expected bytes, searching
  // from the end.
  const size_t at = record.rfind(listStart);
  ASSERT_NE(at, std::string::npos);

  TListItem loaded(nullptr);
  TStringStream back(record);
  EXPECT_TRUE(loaded.TryTofromAttrCache(lu_test::CurrentLoad(), &back));
  // Must come before List(), which would create an empty output and hide a missing one.
  ASSERT_NE(loaded.FOutput, nullptr);
  EXPECT_EQ(ElementsOf(loaded.List()), std::vector<std::string>{"integer:3"});

  // Changes only the four bytes of the type, so the record that has just loaded now claims to hold
  // a scope list.
  record.replace(at, 4, Int32(varScope));
  TListItem damaged(nullptr);
  TStringStream scopes(record);
  EXPECT_FALSE(damaged.TryTofromAttrCache(lu_test::CurrentLoad(), &scopes));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(damaged.FOutput, nullptr) << "nothing read is kept";
}

}  // namespace
