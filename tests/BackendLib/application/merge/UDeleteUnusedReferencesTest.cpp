// Clearing the references and expressions that a setting's mode does not use: each rule keeps what its
// mode uses, an expression of only a comment counts as empty, and a second run changes nothing.

#include "actions/UActionStepExpression.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTablePersistent.h"
#include "fixtures/common/SeededUIDs.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A view item whose first level holds a label, an icon and a norm line; a list box on the global table;
// a data-source attribute of a data-source table and one of the global table. Every reference and
// expression is filled, the modes are set by each case.
class DeleteUnusedReferences : public lu_test::SeededUIDs, public testing::Test {
 public:
  // Builds the objects once per test and keeps raw pointers to them. Each pointer is taken from
  // the unique_ptr before the move, because the application owns the object afterwards and the
  // local unique_ptr is empty.
  void SetUp() override {
    TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    auto* item = static_cast<TDashboardItemView*>(
        board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    View = item->FView.get();
    // Relies on a newly added view item having a level already; front() on an empty list would be
    // undefined.
    Level = View->GetLevels().front();
    Label = static_cast<TOverlayLabel*>(Level->AddOverlay(std::make_unique<TOverlayLabel>(Level)));
    Icon = static_cast<TOverlayIcon*>(Level->AddOverlay(std::make_unique<TOverlayIcon>(Level)));
    Norm = static_cast<TOverlayNormLine*>(Level->AddOverlay(std::make_unique<TOverlayNormLine>(Level)));
    TTable* globals = App.MultiDataSet().GetGlobalTable();
    auto box = std::make_unique<TFilterListBox>(globals);
    box->SetName("Box");
    ListBox = box.get();
    // The box and the "Loose" column go to the global table, while "Column" below goes to a
    // data-source table. That difference decides whether an unused anonymize expression is
    // cleared.
    globals->AddAttribute(std::move(box), false, false);
    auto loose = std::make_unique<TAttributeDatasource>(globals);
    loose->SetName("Loose");
    GlobalColumn = loose.get();
    globals->AddAttribute(std::move(loose), false, false);
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = TUID(0xDA7A, 1);
    table->SetName("Data");
    TTable* data = App.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    auto column = std::make_unique<TAttributeDatasource>(data);
    column->SetName("Column");
    Column = column.get();
    data->AddAttribute(std::move(column), false, false);
    // Comes last, because Fill dereferences the view, the level, the overlays and the attributes
    // assigned above.
    Fill();
  }

  // Every reference gets the same UID and differs only in its name, so the name is what tells a
  // kept reference from another one.
  static TTableItemRef Ref(const char* name) { return TTableItemRef{{TUID(0xAB, 1), name}}; }
  // Gives each field a value of its own, so a wrong entry in the State() string points at one
  // field. Clearing is destructive, so the table test calls this again before each row.
  void Fill() {
    TViewSettings& s = View->Settings;
    s.UserSizeMinExpression.SetText("1");
    s.UserSizeMaxExpression.SetText("2");
    s.UserSizeAttribute = Ref("size");
    s.UserSizeExpression.SetText("3");
    s.ColorAttribute = Ref("colour");
    s.ColorExpression.SetText("4");
    s.NumPeriodPreviousExpression.SetText("5");
    Level->VisibilityFilterExpression.SetText("true");
    Level->SortExpression.SetText("6");
    Level->SizeExpression.SetText("7");
    Level->BackgroundColorAttribute = Ref("background");
    Level->BackgroundColorExpression.SetText("8");
    Label->ColorExpression.SetText("9");
    Label->ColorAttributeID = Ref("label");
    Icon->ImageMethodExpression.SetText("10");
    Icon->ImageMap = Ref("map");
    Icon->ImageAggragateMap = Ref("aggregate");
    Icon->SizeExpression.SetText("11");
    Norm->ColorExpression.SetText("12");
    Norm->ColorAttributeName = Ref("norm");
    ListBox->FSortExpression = Ref("sort");
    Column->FAnonymizeExpression.SetText("13");
    GlobalColumn->FAnonymizeExpression.SetText("14");
  }
  // Every mode set so that nothing is in use.
  void NothingInUse() {
    // Two fields survive these modes all the same: the size attribute, which a sum still reads,
    // and the anonymize expression of the global table's column. The first row of the table test
    // expects "sizeattr=size" and "globalanonymize=14" for that reason.
    TViewSettings& s = View->Settings;
    s.UserSizeUseMinExpression = s.UserSizeUseMaxExpression = false;
    s.UserSizeMethod = usersizeSum;
    s.ColorMethod = cmSingle;
    s.PeriodPreviousType = pfpCompare;
    Level->UseVisibilityFilterExpression = false;
    Level->SortMethod = soValue;
    Level->SizeMethod = smSumOfChildren;
    Level->BackgroundColorType = bgcFixed;
    Label->ColorMethod = lcFixed;
    // Under this method the image expression and both maps are expected to go; acSum and
    // acExpression in the rows each bring back a different part of the three.
    Icon->ImageMethod = acCustom;
    Icon->SizeMethod = smConstant;
    Norm->UseAttributeColor = lcFixed;
    ListBox->FUseSortExpression = false;
    Column->FAnonymizeType = atHash;
    // The same mode as on Column, yet the outcome differs: Column loses "13" and GlobalColumn
    // keeps "14", so the rule depends on the table and not on the type alone.
    GlobalColumn->FAnonymizeType = atHash;
  }
  // Every reference and expression as "name=value", the cleared ones as "name=".
  std::string State() const {
    // The order of the add calls fixes the order in the expected strings. A field added here needs
    // its entry at the same place in every row.
    const TViewSettings& s = View->Settings;
    std::string text;
    // Puts a space after each pair, the last one included, which is why the expected strings end
    // with a space.
    const auto add = [&](const char* name, const std::string& value) { text += std::string(name) + "=" + value + " "; };
    add("min", s.UserSizeMinExpression.Text());
    add("max", s.UserSizeMaxExpression.Text());
    // Of a reference only the name enters the text, so a cleared name reads "sizeattr=" whatever
    // the UID holds.
    add("sizeattr", s.UserSizeAttribute.Name);
    add("size", s.UserSizeExpression.Text());
    add("colorattr", s.ColorAttribute.Name);
    add("color", s.ColorExpression.Text());
    add("previous", s.NumPeriodPreviousExpression.Text());
    add("visibility", Level->VisibilityFilterExpression.Text());
    add("levelsort", Level->SortExpression.Text());
    add("levelsize", Level->SizeExpression.Text());
    add("bgattr", Level->BackgroundColorAttribute.Name);
    add("bg", Level->BackgroundColorExpression.Text());
    add("labelcolor", Label->ColorExpression.Text());
    add("labelattr", Label->ColorAttributeID.Name);
    add("image", Icon->ImageMethodExpression.Text());
    add("map", Icon->ImageMap.Name);
    add("aggregate", Icon->ImageAggragateMap.Name);
    add("iconsize", Icon->SizeExpression.Text());
    add("normcolor", Norm->ColorExpression.Text());
    add("normattr", Norm->ColorAttributeName.Name);
    add("sort", ListBox->FSortExpression.Name);
    add("anonymize", Column->FAnonymizeExpression.Text());
    add("globalanonymize", GlobalColumn->FAnonymizeExpression.Text());
    return text;
  }

  // Owns everything the pointers below refer to; they are plain observers and must not be deleted.
  TApplication App{nullptr};
  TView* View = nullptr;
  TViewLevel* Level = nullptr;
  TOverlayLabel* Label = nullptr;
  TOverlayIcon* Icon = nullptr;
  TOverlayNormLine* Norm = nullptr;
  TFilterListBox* ListBox = nullptr;
  TAttributeDatasource* Column = nullptr;
  TAttributeDatasource* GlobalColumn = nullptr;
};

// Each row starts from filled fields and unused modes, switches on what it names, clears twice and
// compares the whole state, so a field cleared by mistake shows up as well as one wrongly kept.
TEST_F(DeleteUnusedReferences, EveryModeKeepsWhatItUsesAndASecondRunChangesNothing) {
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture and receive the fixture as their
    // argument instead.
    void (*modes)(DeleteUnusedReferences&);
    std::string state;
  } rows[] = {
      {"NothingInUse", [](DeleteUnusedReferences&) {},
       "min= max= sizeattr=size size= colorattr= color= previous= visibility= levelsort= levelsize= bgattr= bg= "
       "labelcolor= labelattr= image= map= aggregate= iconsize= normcolor= normattr= sort= anonymize= "
       "globalanonymize=14 "},
      {"EverythingInUse",
       [](DeleteUnusedReferences& t) {
         TViewSettings& s = t.View->Settings;
         s.UserSizeUseMinExpression = s.UserSizeUseMaxExpression = true;
         // A custom size reads the expression and not the attribute, so even this row ends with
         // "sizeattr=" beside "size=3".
         s.UserSizeMethod = usersizeCustom;
         // An expression colour keeps the attribute too: both "colorattr=colour" and "color=4"
         // stay, whereas cmAttribute in the next row drops the expression.
         s.ColorMethod = cmExpression;
         s.PeriodPreviousType = pfpXPrevious;
         t.Level->UseVisibilityFilterExpression = true;
         t.Level->SortMethod = soExpression;
         t.Level->SizeMethod = smExpression;
         t.Level->BackgroundColorType = bgcExpression;
         t.Label->ColorMethod = lcExpression;
         // A sum needs both maps but no image expression, hence "image=" next to "map=map" and
         // "aggregate=aggregate".
         t.Icon->ImageMethod = acSum;
         t.Icon->SizeMethod = smIExpression;
         t.Norm->UseAttributeColor = lcExpression;
         t.ListBox->FUseSortExpression = true;
         t.Column->FAnonymizeType = atExpressionPerTile;
       },
       "min=1 max=2 sizeattr= size=3 colorattr=colour color=4 previous=5 visibility=true levelsort=6 levelsize=7 "
       "bgattr=background bg=8 labelcolor=9 labelattr=label image= map=map aggregate=aggregate iconsize=11 "
       "normcolor=12 normattr=norm sort=sort anonymize=13 globalanonymize=14 "},
      {"AttributeModes",
       [](DeleteUnusedReferences& t) {
         t.View->Settings.ColorMethod = cmAttribute;
         t.View->Settings.PeriodPreviousType = pfpXPrevious;
         // The label keeps its expression "9" in attribute mode, while the norm line set to the
         // same lcAttribute below loses its "12". The two overlays follow different rules despite
         // sharing the mode type.
         t.Label->ColorMethod = lcAttribute;
         // The expression method keeps "image=10" and the plain map but drops the aggregate map,
         // the reverse of acSum for the expression and the aggregate map.
         t.Icon->ImageMethod = acExpression;
         t.Icon->SizeMethod = smIExpression;
         t.Norm->UseAttributeColor = lcAttribute;
         t.Column->FAnonymizeType = atExpressionPerValue;
       },
       "min= max= sizeattr=size size= colorattr=colour color= previous=5 visibility= levelsort= levelsize= "
       "bgattr= bg= labelcolor=9 labelattr=label image=10 map=map aggregate= iconsize=11 normcolor= "
       "normattr=norm sort= anonymize=13 globalanonymize=14 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The order matters: Fill restores what the previous row cleared, NothingInUse resets the
    // modes that row left behind, and the row then overrides just the modes it is about.
    Fill();
    NothingInUse();
    row.modes(*this);
    App.DeleteUnusedReferences(NoDependencyTracking);
    EXPECT_EQ(State(), row.state);
    // Run on the already cleared state without refilling, so the same expected string must hold
    // again.
    App.DeleteUnusedReferences(NoDependencyTracking);
    EXPECT_EQ(State(), row.state) << "the second run";
  }
}

TEST_F(DeleteUnusedReferences, AnExpressionOfOnlyACommentIsLeftAsItIs) {
  // This mode clears a real expression, as "4" becoming empty in the first row of the table test
  // shows. The text that survives here is therefore kept for being a comment, not for being in
  // use.
  View->Settings.ColorMethod = cmSingle;
  View->Settings.ColorExpression.SetText("// kept for later");
  App.DeleteUnusedReferences(NoDependencyTracking);
  EXPECT_EQ(View->Settings.ColorExpression.Text(), "// kept for later");
}

// A set-attribute step on a persistent table's attribute becomes a row step at its own place; the steps
// around it, and set-attribute steps on other tables or on a missing attribute, stay as they are.
TEST_F(DeleteUnusedReferences, ASetAttributeStepOnAPersistentTableBecomesARowStepInItsPlace) {
  auto persistent = std::make_unique<TTablePersistent>();
  persistent->FUID = TUID(0xDB, 1);
  persistent->SetName("Rows");
  TTable* rows = App.MultiDataSet().AddTable(std::move(persistent), TUID::TreeRootId(), 0);
  auto row = std::make_unique<TAttributeDatasource>(rows);
  row->SetName("Amount");
  // Taken before the move below; the step's target and the expected text both need the attribute's
  // UID later.
  const TTableItem* amount = row.get();
  rows->AddAttribute(std::move(row), false, false);

  TTable* globals = App.MultiDataSet().GetGlobalTable();
  auto made = std::make_unique<TTableItemAction>(globals);
  made->SetName("Act");
  TTableItemAction* action = made.get();
  globals->AddAttribute(std::move(made), false, false);
  // Appends a set-attribute step at the end (-1) and returns the UID it has in the action, so the
  // test can tell later whether the same step is still there.
  const auto add = [&](const TUID& target, const char* value) {
    auto step = std::make_unique<TActionStepSetAttribute>();
    step->SetReference(asrAttribute, target);
    step->SetExpressionText(0, value);
    return action->AddActionStep(std::move(step), -1)->UID();
  };
  const TUID before = add(GlobalColumn->UID(), "1");
  // The convertible step sits between two that must stay, so a replacement appended at the end
  // instead of put in place would change the order.
  const TUID converted = add(amount->UID(), "2 + 3");
  // No attribute has this UID, so there is no persistent table to find and the step keeps its type
  // and its dangling target.
  const TUID missing = add(TUID(0x404, 4), "4");

  const auto steps = [&] {
    std::vector<std::string> lines;
    for (const auto& step : action->ActionSteps()) {
      // Both step kinds share this base, which lets one line describe either. The result is used
      // without a null check, so the action may hold no other kind of step here.
      const auto* expression = dynamic_cast<const TActionStepAttributeExpression*>(step.get());
      lines.push_back(step->RegisteredName() + " " + expression->ReferenceUID().ToString() + " " +
                      expression->Expression(0).Text());
    }
    return lines;
  };
  App.DeleteUnusedReferences(NoDependencyTracking);
  // Type, target and expression text are compared together: for the middle step just the type
  // changes, and "2 + 3" is carried over as written.
  const std::vector<std::string> expected{
      "ActionSetAttribute " + GlobalColumn->UID().ToString() + " 1",
      "ActionDBSetRowAttribute " + amount->UID().ToString() + " 2 + 3",
      "ActionSetAttribute " + TUID(0x404, 4).ToString() + " 4"};
  EXPECT_EQ(steps(), expected);
  // Stops the test when the count is off, since the checks below index the steps directly.
  ASSERT_EQ(action->ActionSteps().size(), 3u);
  EXPECT_EQ(action->ActionSteps()[0]->UID(), before);
  EXPECT_NE(action->ActionSteps()[1]->UID(), converted) << "the row step is a new step";
  EXPECT_EQ(action->ActionSteps()[1]->FOwner, action);
  // The old UID no longer finds a step, so nothing may go on referring to the converted step by
  // it.
  EXPECT_EQ(action->IndexOfActionStep(converted), -1);
  EXPECT_EQ(action->ActionSteps()[2]->UID(), missing);
  const auto* rowStep = dynamic_cast<const TActionStepDBSetRowAttribute*>(action->ActionSteps()[1].get());
  ASSERT_NE(rowStep, nullptr);
  // The target lives in the step's reference, checked through ReferenceUID above; this separate
  // attribute reference stays unnamed.
  EXPECT_EQ(rowStep->FAttributeRef.Name, "");

  // Conversion creates a new step with a new UID, so an unchanged UID after the second run proves
  // that a row step is not converted again.
  const TUID rowUID = action->ActionSteps()[1]->UID();
  App.DeleteUnusedReferences(NoDependencyTracking);
  EXPECT_EQ(steps(), expected) << "the second run";
  EXPECT_EQ(action->ActionSteps()[1]->UID(), rowUID);
}

}  // namespace
