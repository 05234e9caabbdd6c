/*
 * Checks how a click on a header label becomes a sort order of a tree level. TAutoSortActions
 * supplies three pairs of actions with fixed identifiers, and running one changes the sort header
 * name and direction in the view's settings. The next header pass, BuildHeaderExpressions, reads
 * those settings, marks the tree's header labels, links them to actions and writes the level's
 * sort expression; where the stored selection no longer fits, it puts a default into the settings.
 * The settings thus carry state from one render to the next, while each render works on a new
 * tree. The tests follow this order: labels go on the view first, then a render, then the tree is
 * examined.
 */
#include "views/UTreeSortHeaders.h"

#include "actions/UActionStepViews.h"
#include "actions/UAutoSortActions.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "UStreams.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/TreePictureTesting.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The MD5 of the two identifiers' 16-byte forms, each half least significant byte first.
std::string List(const std::vector<std::string>& texts) {
  // Gives the JSON array text in which the settings store a selected header: the texts VAL and x
  // become ["VAL","x"].
  TJSONArray array;
  for (const std::string& text : texts) array.Add(text);
  return array.GetJSON();
}

// Recomputes the identifiers independently of the code under test. The input is 32 bytes: for {0,
// 6} the first eight are zero, the ninth is 6 and the next seven are zero, followed by the second
// identifier.
TUID Md5Of(const TUID& a, const TUID& b) {
  QByteArray bytes;
  for (const uint64_t half : {a.p1, a.p2, b.p1, b.p2})
    for (int32_t i = 0; i < 8; ++i) bytes.append(static_cast<char>((half >> (8 * i)) & 0xFF));
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
  uint64_t halves[2] = {0, 0};
  // Digest bytes 0 to 7 fill the first half and 8 to 15 the second; byte 9, for example, is
  // shifted by 8 into halves[1]. The cast through uint8_t matters where char is signed: a byte
  // such as 0xFF would otherwise be extended to 64 bits and overwrite the higher bytes.
  for (int32_t i = 0; i < 16; ++i)
    halves[i / 8] |= static_cast<uint64_t>(static_cast<uint8_t>(digest[i])) << (8 * (i % 8));
  return {halves[0], halves[1]};
}

// Three bases give six identifiers, each pair forming a chain: the second is hashed from the
// first. Pair n sits at 2n (descending) and 2n + 1 (ascending), so index 1 is the first pair's
// ascending action and index 5 the third pair's.
std::vector<TUID> ExpectedSortUIDs() {
  const TUID six{0, 6};
  std::vector<TUID> uids;
  for (const TUID& base : {six, Md5Of(six, TUID()), Md5Of(six, TUID(0, 5))}) {
    const TUID first = Md5Of(base, six);
    uids.push_back(first);
    uids.push_back(Md5Of(first, six));
  }
  return uids;
}

// Lists descending before ascending, the order ExpectedSortUIDs uses, so the two vectors can be
// compared as a whole.
std::vector<TUID> UIDsOf(const std::array<TSortActionPair, 3>& pairs) {
  std::vector<TUID> uids;
  for (const TSortActionPair& pair : pairs) {
    uids.push_back(pair.Descending->UID());
    uids.push_back(pair.Ascending->UID());
  }
  return uids;
}

class SortActions : public lu_test::TableSetFixture {};

TEST_F(SortActions, SixFixedActionsMadeOnce) {
  TTable* global = DataSet.GetGlobalTable();
  // The global table may already have attributes, so the test looks at the growth: six after the
  // first call and still six after the second, which must find the existing actions.
  const int32_t before = global->AttributeCount();
  TAutoSortActions actions(DataSet);
  const std::array<TSortActionPair, 3> pairs = actions.SortActionPairs();
  EXPECT_EQ(UIDsOf(pairs), ExpectedSortUIDs());
  EXPECT_EQ(global->AttributeCount(), before + 6);
  EXPECT_EQ(UIDsOf(actions.SortActionPairs()), ExpectedSortUIDs());
  EXPECT_EQ(global->AttributeCount(), before + 6);

  const char* expressions[] = {SizeOrAttributeHeaderExpression, CategoryValueHeaderExpression,
                               PairedLabelHeaderExpression};
  for (size_t i = 0; i < 3; ++i)
    for (int32_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(i * 2 + static_cast<size_t>(k));
      auto* action = dynamic_cast<TTableItemAction*>(pairs[i][k]);
      ASSERT_NE(action, nullptr);
      EXPECT_EQ(action->Name(), "Sort action");
      EXPECT_EQ(action->DisplayName(), "Auto Sort Action");
      EXPECT_EQ(action->TempAttributeFor, taSortAction);
      ASSERT_EQ(action->ActionSteps().size(), 1u);
      // The action holds one step with two expressions: the header to sort by and, as text,
      // whether to sort ascending.
      auto* step = dynamic_cast<TActionStepSetLevelSort*>(action->ActionSteps()[0].get());
      ASSERT_NE(step, nullptr);
      EXPECT_EQ(step->Expression(0).Text(), expressions[i]);
      EXPECT_EQ(step->Expression(1).Text(), k == 0 ? "False" : "True");
    }

  // Another application finds the same identifiers.
  TApplication other{nullptr};
  other.Opened = true;
  // The identifiers are hashed from fixed numbers and owe nothing to the application, so a stored
  // reference to an action still matches in another one.
  TAutoSortActions second(other.MultiDataSet());
  EXPECT_EQ(UIDsOf(second.SortActionPairs()), ExpectedSortUIDs());
}

TEST_F(SortActions, AnItemOfASortUIDThatIsNoActionIsABrokenInvariant) {
  TTable* global = DataSet.GetGlobalTable();
  // An ordinary table item that is no action; it takes the first sort identifier so that the
  // lookup finds something of the wrong type.
  class TPlain : public TTableItemDummy {
   public:
    using TTableItemDummy::TTableItemDummy;
    void InitializeImpl() override {}
  };
  auto item = std::make_unique<TPlain>(global);
  // The identifier is set before the item joins the table, so it is already in place when the
  // table takes the item over.
  item->SetUID(ExpectedSortUIDs()[0]);
  global->AddAttribute(std::move(item), false, false);
  TAutoSortActions actions(DataSet);
  try {
    // The constructor stands outside the try block: the failure is expected when the pairs are
    // asked for, not when the object is made.
    actions.SortActionPairs();
    FAIL() << "no assertion";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid cast: wrong type or null."), std::string::npos) << e.what();
  }
  TakeCollectedLogMessages();
}

TEST(SetLevelSortStep, ClickingTheSameHeaderFlipsTheDirection) {
  lu_test::SeededUIDs seeded;
  TViewSettings settings(nullptr);
  // Nothing was selected yet, so the header is new and the direction text counts: False means
  // descending.
  TActionStepSetLevelSort::ApplyHeader(settings, R"(["Size"])", "False");
  EXPECT_EQ(settings.SortOverlayName, R"(["Size"])");
  EXPECT_FALSE(settings.SortOverlayDirIsAsc);
  // The header is the same as before, so the direction is flipped and the text is ignored: False
  // now leads to ascending.
  TActionStepSetLevelSort::ApplyHeader(settings, R"(["Size"])", "False");
  EXPECT_TRUE(settings.SortOverlayDirIsAsc);
  TActionStepSetLevelSort::ApplyHeader(settings, R"(["OVL","x"])", "True");
  EXPECT_EQ(settings.SortOverlayName, R"(["OVL","x"])");
  EXPECT_TRUE(settings.SortOverlayDirIsAsc);
  // A change of header takes its direction from the text again, and empty text counts as
  // descending.
  TActionStepSetLevelSort::ApplyHeader(settings, R"(["Size"])", "");
  EXPECT_FALSE(settings.SortOverlayDirIsAsc);
  // The kinds are registered under their names; a web-site first step makes an address action.
  EXPECT_EQ(TActionStepSetLevelSort().RegisteredName(), "ActionSetLevelSort");
  EXPECT_EQ(TActionStepOpenWebsite().RegisteredName(), "ActionOpenWebsite");
  TTableItemAction action(nullptr);
  action.AddActionStep(std::make_unique<TActionStepOpenWebsite>(), -1);
  EXPECT_TRUE(action.HasUrlAction());
}

// Sales by region, the regions side by side (horizontal) under a top node, the records below.
class SortHeaders : public lu_test::TreePictureFixture {
 protected:
  // Made once in SetUp and used for every render of a test, so repeated header passes link to the
  // same actions.
  std::unique_ptr<TAutoSortActions> Actions;

  void SetUp() override {
    TreePictureFixture::SetUp();
    MakeSales();
    MakeView({Region});
    ViewLevel(1).DirectionMethod = dirmHorizontal;
    Actions = std::make_unique<TAutoSortActions>(DataSet);
  }

  // Adds the label to the view level, which owns it. The reference stays usable until that level's
  // overlays are cleared, and a tree shows the label once it is built afterwards.
  TOverlayLabel& Label(int32_t depth, const std::string& name) {
    auto& label =
        *static_cast<TOverlayLabel*>(ViewLevel(depth).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(depth))));
    label.Name = name;
    label.PositionY = lpyTop;
    return label;
  }

  // One render's header pass on a fresh tree of the view.
  void Render() {
    // Prepare has to come first, as the header pass works on the tree it leaves behind. The pass
    // both reads and writes the settings, so a default chosen here is seen by the next render.
    Prepare(200, 100);
    Tree->BuildHeaderExpressions(&Settings(), *Actions);
  }
  const TTreeLevel& Regions() { return Level(1); }
  // The tree's copy of a label of the view, which the header pass marks.
  TOverlayLabel& InTree(const TOverlayLabel& label) {
    // The copy in the tree keeps the FUID of the view's label, which is what links the two.
    auto* copy = dynamic_cast<TOverlayLabel*>(Tree->FindOverlayByUID(label.FUID));
    EXPECT_NE(copy, nullptr);
    return *copy;
  }
  // The form used inside sort expressions. Header names in the settings use the same call with
  // false instead of true.
  std::string RegionRef() { return AttributeReferenceText(*Region, true, 'A'); }
};

TEST_F(SortHeaders, SizeHeaderSortsDescendingBySize) {
  // The label sits on the top node but sorts the level below it, the regions.
  TOverlayLabel& header = Label(0, "Size Header");
  Render();
  // The test doesn't set this flag on the label; the header pass does.
  EXPECT_TRUE(InTree(header).IsSortHeader);
  // Index 1 is the ascending action of the first pair, even though the default the pass chooses
  // for size is descending.
  EXPECT_EQ(InTree(header).OnClickActionList.UID, ExpectedSortUIDs()[1]);
  EXPECT_EQ(Settings().SortOverlayName, R"(["Size"])");
  EXPECT_FALSE(Settings().SortOverlayDirIsAsc);
  EXPECT_EQ(Regions().SortMethod, soExpression);
  EXPECT_EQ(Regions().SortExpression.Text(), "size");
  EXPECT_EQ(Regions().SortDirection, stDescending);
  ASSERT_EQ(Tree->FHeaderOverlays.size(), 1u);
  // The list refers to the tree's own copy of the label, not to the view's.
  EXPECT_EQ(Tree->FHeaderOverlays[0].first, &InTree(header));
}

// A tree kept by the renderer in its stream form knows its selected header again once read.
TEST_F(SortHeaders, ATreeReadFromAStreamFindsItsHeader) {
  TOverlayLabel& header = Label(0, "Size Header");
  // Build runs no header pass, so what that pass would fill in is set by hand on the view's label
  // and in the settings before the tree is made.
  header.IsSortHeader = true;
  header.OnClickActionList.UID = ExpectedSortUIDs()[1];
  Settings().SortOverlayName = R"(["Size"])";
  Build();
  TStringStream stream;
  Tree->tofromStream(lu_test::CurrentSave(), stream);
  auto loaded = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
  // A second stream over the written bytes, so that reading starts at the beginning.
  TStringStream bytes(stream.Data());
  loaded->tofromStream(lu_test::CurrentLoad(), bytes);
  ASSERT_EQ(loaded->FHeaderOverlays.size(), 1u);
  // The entry must point into the tree that was read, not into the one that was written.
  EXPECT_EQ(loaded->FHeaderOverlays[0].first, loaded->FindOverlayByUID(header.FUID));
}

TEST_F(SortHeaders, ClickingAnAttributeHeaderTwiceFlipsListminAndListmax) {
  TOverlayLabel& header = Label(1, "Header");
  header.IsSortHeader = true;
  Render();
  // A text attribute takes the "True" action and makes its header the default, ascending.
  EXPECT_EQ(InTree(header).OnClickActionList.UID, ExpectedSortUIDs()[1]);
  const std::string selected = Settings().SortOverlayName;
  // An attribute header is stored as three texts: the kind UID, the overlay's reference and the
  // attribute's reference.
  EXPECT_EQ(ParseSelectedHeader(Settings()),
            (std::vector<std::string>{"UID", OverlayReferenceText(header), AttributeReferenceText(*Region, false, 'A')}));
  EXPECT_TRUE(Settings().SortOverlayDirIsAsc);
  // The part shared by both directions; its closing bracket matches the one that opens before
  // listmin or listmax.
  const std::string byValue = "(descendants(" + RegionRef() + ").any(records).sortedindex(" + RegionRef() +
                              ")), internal_minrownumber()]";
  EXPECT_EQ(Level(1).SortExpression.Text(), "[listmin " + byValue);
  EXPECT_EQ(Level(1).SortDirection, stAscending);

  // The selection is ascending at first. The first click on the same header flips it to
  // descending, hence listmax, and the second flips it back to listmin; the False passed in has no
  // effect, as the header doesn't change.
  for (const char* expected : {"[listmax ", "[listmin "}) {
    TActionStepSetLevelSort::ApplyHeader(Settings(), selected, "False");
    Render();
    EXPECT_EQ(Level(1).SortExpression.Text(), expected + byValue);
  }
}

TEST_F(SortHeaders, CategoryValueHeaderSortsByTheRecordsOfTheCategory) {
  TOverlayLabel& header = Label(1, "Header");
  header.IsSortHeader = true;
  // A category header has a fourth text, the category itself. It ends up as the quoted literal in
  // the filter and as the second member of the entry in FHeaderOverlays. The overlay reference x
  // matches no label here, yet the sort is still built.
  Settings().SortOverlayName = List({"VAL", "x", AttributeReferenceText(*Region, false, 'A'), "North"});
  Render();
  EXPECT_EQ(Level(1).SortExpression.Text(),
            "Sum((filter(descendants(" + RegionRef() + "), categoryname = 'North')).size)");
  ASSERT_EQ(Tree->FHeaderOverlays.size(), 1u);
  EXPECT_EQ(Tree->FHeaderOverlays[0].second, "North");
}

TEST_F(SortHeaders, StaleOrMalformedSelections) {
  struct Case {
    const char* Name;
    std::string Selected;
    bool Default;
  };
  // The view is divided by Region alone, so Product belongs to no level. The second case names a
  // valid attribute but an overlay that isn't there. These cases and the lost paired label fall
  // back to the default header; text that isn't JSON is left as it stands and nothing is sorted by
  // it.
  const std::vector<Case> cases = {
      {"AttributeThatDividesNoLevel", List({"UID", "x", AttributeReferenceText(*Product, false, 'A')}), true},
      {"RemovedOverlay", List({"UID", "x", AttributeReferenceText(*Region, false, 'A')}), true},
      {"RemovedPairedLabel", R"(["OVL","x"])", true},
      {"NotJSON", "junk[", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The view is shared by all cases, so the previous case's header has to go; otherwise the
    // default could settle on that one and not on the label made here.
    ViewLevel(1).Overlays.Clear();
    TOverlayLabel& header = Label(1, "Header");
    header.IsSortHeader = true;
    // A known starting value, which lets the case without a usable selection show that the level's
    // own sorting was left alone.
    ViewLevel(1).SortMethod = soValue;
    Settings().SortOverlayName = c.Selected;
    EXPECT_NO_THROW(Render());
    if (c.Default) {
      const std::vector<std::string> selected = ParseSelectedHeader(Settings());
      ASSERT_EQ(selected.size(), 3u);
      EXPECT_EQ(selected[1], OverlayReferenceText(header));
    } else {
      EXPECT_EQ(Settings().SortOverlayName, c.Selected);
      EXPECT_TRUE(Tree->FHeaderOverlays.empty());
      EXPECT_EQ(Level(1).SortMethod, soValue);
    }
  }
}

TEST_F(SortHeaders, RevenueHeaderPairsWithItsValueLabel) {
  // The two labels pair up by name: Revenue Header finds revenue, despite the extra word and the
  // different capital.
  TOverlayLabel& header = Label(1, "Revenue Header");
  header.IsSortHeader = true;
  TOverlayLabel& value = Label(1, "revenue");
  value.Expression.SetText("1.5");
  Render();
  EXPECT_EQ(FindValueLabel(header), &value);
  // The search stays among the overlays of the label it is given: a view label finds a view label,
  // a tree copy finds a tree copy.
  EXPECT_EQ(FindValueLabel(InTree(header)), &InTree(value));
  // A numeric partner: the paired-label "True" action.
  EXPECT_EQ(InTree(header).OnClickActionList.UID, ExpectedSortUIDs()[5]);
}

}  // namespace

namespace {

// The category value goes into the sort text as a quoted literal; categories with quotes, the reference
// marker, "<<" and a line break each count their own records (the sort expression writes HTML, so the
// literal is compared escaped as categoryname gives it).
class HeaderCategoryQuoting : public lu_test::TreePictureFixture {};

TEST_F(HeaderCategoryQuoting, EveryCategorySortsByItsOwnRecords) {
  // The marker is joined from two strings because a \x escape takes in every hex digit that
  // follows: written as one literal, the A would become part of the character code.
  const std::string quote = "O'Neil", doubleQuote = "say \"hi\"", marker = std::string("\x1b") + "Ax", shift = "<<",
                    lines = "line\nbreak";
  // Both lists run in parallel over 17 records: 5 of P1, 6 of P2 and 6 of P3, each paired with the
  // category at the same position.
  Product = Attribute("Product", {"P1", "P1", "P1", "P1", "P1", "P2", "P2", "P2", "P2", "P2", "P2", "P3", "P3",
                                  "P3", "P3", "P3", "P3"});
  Region = Attribute("Region", {quote, quote, quote, doubleQuote, marker, quote, doubleQuote, doubleQuote, shift, lines,
                                lines, marker, marker, shift, shift, shift, lines});
  MakeView({Product, Region});
  ViewLevel(1).DirectionMethod = dirmHorizontal;
  auto& header = *static_cast<TOverlayLabel*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(1))));
  header.Name = "Header";
  header.IsSortHeader = true;
  TAutoSortActions actions(DataSet);
  struct Row {
    std::string Category;
    std::vector<double> Counts;  // P1, P2, P3
  };
  // Counted from the two lists above. The columns add up to the records of each product: P1 has 3
  // + 1 + 1 = 5, P2 has 1 + 2 + 1 + 2 = 6 and P3 has 2 + 3 + 1 = 6.
  const std::vector<Row> rows = {{quote, {3, 1, 0}}, {doubleQuote, {1, 2, 0}}, {marker, {1, 0, 2}},
                                 {shift, {0, 1, 3}}, {lines, {0, 2, 1}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Category);
    // The products are sorted by a category of the level below them, so the filter has to reach
    // down to the records of each product.
    Settings().SortOverlayName = List({"VAL", "x", AttributeReferenceText(*Region, false, 'A'), row.Category});
    Prepare(200, 100);
    Tree->BuildHeaderExpressions(&Settings(), actions);
    TTreeLevel& products = Level(1);
    const std::string text = products.SortExpression.Text();
    // A result of 0 means the text starts with this prefix. Had the selection been replaced by a
    // default, the test would stop here and not go on to compare counts of another expression.
    ASSERT_EQ(text.rfind("Sum((filter(descendants(", 0), 0u) << text;
    // Compiled as the level's sort expression is.
    const std::unique_ptr<TKiv> compiled = Tree->CreateExpression(products.SortExpression, true);
    ASSERT_NE(compiled, nullptr);
    for (int32_t i = 0; i < products.LevelNodesCount; ++i) {
      const std::string name = products.DivisionAttribute->ValueToString(products.NValueIndex[static_cast<uint64_t>(i)],
                                                                         StandardFormatSettings);
      // The sort may reorder the products, so the column is taken from the name and not from the
      // node index: P2 ends in 2, and '2' - '1' is 1, the second count.
      const auto p = static_cast<size_t>(name.back() - '1');
      EXPECT_EQ(products.EvaluateNodeNumber(i, compiled.get(), &NoDependencyTracking), row.Counts[p]) << name;
    }
  }
}

}  // namespace
