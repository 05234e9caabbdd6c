/*
 * Checks how an edit box keeps one text and filters by it. A value from the viewer loses its first
 * character in SetFilterValue before it is stored and logged, while SetSelectedValues stores the
 * first text of its list unchanged. Text() reads the current text back, which comes from the
 * default value as long as nothing has been selected. The other tests cover the containment filter
 * built from the attribute, and what a load drops or, for documents below version 176, fills in.
 */
#include "controls/UControlEditBox.h"

#include "controls/UEndUserStateControls.h"
#include "fixtures/controls/ControlKindTesting.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

class ControlEditBox : public lu_test::ControlKindFixture {
 protected:
  TControlEditBox* Box() { return AddKind<TControlEditBox>("Edit", "Search"); }
  static std::string Text(TControlEditBox& box) {
    const std::vector<std::string> texts = box.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
    EXPECT_EQ(texts.size(), 1u);
    return texts.empty() ? "<none>" : texts.front();
  }
};

// The viewer puts one character before what was typed.
TEST_F(ControlEditBox, ViewerValuesLoseTheirLeadingCharacter) {
  struct TCase {
    const char* name;
    std::string value;
    std::string stored;
    // An empty text counts as no selection.
    bool selects;
    // What the log shows: the text after its first character was dropped, percent-encoded. From "x
    // a&b" it is " a&b" that is logged, as "%20a%26b".
    std::string encoded;
  };
  const TCase cases[] = {
      {"Typed", "xabc", "abc", true, "abc"},
      {"NothingTyped", "x", "", false, ""},
      {"BlanksAndSigns", "x a&b", " a&b", true, "%20a%26b"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TControlEditBox* box = Box();
    const std::vector<std::string> lines = FilterValueLines([&] { box->SetFilterValue(c.value); });
    EXPECT_THAT(lines, testing::ElementsAre("Info: SetFilterValue: &filtername=" + URLEncode(box->UID().ToString()) +
                                            "&displayname=Search&newvalue=" + c.encoded));
    EXPECT_EQ(Text(*box), c.stored);
    EXPECT_EQ(box->HasAnySelectedValue(NoDependencyTracking), c.selects);
    // The stored text goes into the expected JSON unescaped, which works because no case holds a
    // quote or a backslash.
    EXPECT_THAT(box->WriteJSON(NoDependencyTracking).GetJSON(),
                testing::HasSubstr(R"("type":"editbox","value":")" + c.stored + "\""));
    // Takes the box out again, so that the next pass can add one under the same name.
    Table->RemoveAttributeNoGhost(box->UID());
  }
}

TEST_F(ControlEditBox, AnEmptyViewerValueFailsWithTheTextUnchanged) {
  TControlEditBox* box = Box();
  // Stores a known text first, so that a failed call that still changed it would be noticed.
  box->SetFilterValue("xabc");
  std::vector<std::string> lines;
  // Without a leading character to drop, the call throws before it logs or stores. The exception
  // is caught inside the lambda, so FilterValueLines returns normally and its lines can still be
  // checked.
  lines = FilterValueLines([&] { EXPECT_THROW(box->SetFilterValue(""), std::out_of_range); });
  EXPECT_THAT(lines, testing::IsEmpty());
  EXPECT_EQ(Text(*box), "abc");
}

// The text filters through the expression alone: the attribute moves into it.
TEST_F(ControlEditBox, DefaultFilterExpressionTestsContainmentAndDropsTheAttribute) {
  TAttributePlain* city = Plain(adtString, {"Gent", "Luik", "Gent"}, "City");
  TControlEditBox* box = Box();
  box->SetAttribute({city->UID(), ""});
  // Guards the premise: unlike a check box, an edit box accepts an attribute.
  ASSERT_EQ(box->FindFilterAttribute(), city);
  box->SetFilterExpressionToDefault();
  // An empty box passes each record through the first half. Otherwise the typed text is searched
  // for in the attribute's value with both sides lowered, so "gen" finds "Gent".
  EXPECT_EQ(box->FFilterExpression.Text(),
            "not hasanyselectedvalue(selfcontrol) or Pos(lower(selected(selfcontrol)), lower(" +
                AttributeReferenceText(*city, true, 'A') + ")) > 0");
  // Checks the expectation itself: AttributeReferenceText built it, so a reference that lost the
  // attribute's name could otherwise go unnoticed.
  EXPECT_THAT(box->FFilterExpression.Text(), testing::HasSubstr("City"));
  EXPECT_TRUE(box->FAttributeName.UID.empty());

  // Without an attribute there is nothing to build the test from.
  box->setFilterExpression("true");
  // The attribute was cleared by the first call, so this one leaves the expression set just before
  // as it is.
  box->SetFilterExpressionToDefault();
  EXPECT_EQ(box->FFilterExpression.Text(), "true");
}

// The attribute and the values expression do not survive a load; older documents get the default hint
// in the application's language.
TEST_F(ControlEditBox, LoadingDropsTheAttributeAndGivesOlderDocumentsAHint) {
  TAttributePlain* city = Plain(adtString, {"Gent", "Luik", "Gent"}, "City");
  struct TCase {
    const char* name;
    int32_t major;
    std::string language;
    std::string comment;
    std::string hint;
  };
  // 175 and 176 lie on either side of the boundary. Below it an empty hint is filled in, with
  // "Search" when no language is set, and a hint of one's own is kept; from 176 on an empty hint
  // stays empty.
  const TCase cases[] = {
      {"DutchBelow176", 175, "nl-be", "", "Zoeken"}, {"EnglishBelow176", 175, "en", "", "Search"},
      {"NoLanguageBelow176", 175, "", "", "Search"}, {"OwnHintKept", 175, "nl-be", "Typ hier", "Typ hier"},
      {"From176On", 176, "nl-be", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The hint's language comes from the application's settings, so it has to be in place before
    // the load.
    App.DisplaySettings.Format.LocaleString = c.language;
    TControlEditBox* saved = Box();
    // These two are filled so that the load has something to drop.
    saved->FAttributeName = {city->UID(), "City"};
    saved->FValuesExpression.SetText("list(\"a\")");
    saved->FFilterComment = c.comment;
    auto node = std::make_shared<TBXMLNode>("Control");
    saved->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    // Removed before the second Box() call, which adds a control under the same name.
    Table->RemoveAttributeNoGhost(saved->UID());

    TControlEditBox* loaded = Box();
    // Gives the node the UID of the box that is about to load it, in place of the removed one's.
    node->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
    // The node was written in the current format; only the version passed here makes it count as
    // an older document.
    loaded->tofromXML(TLoadSave(lseLoadXML, TVersionSet(c.major, {}), TVersionSet(CurrentMinorFormatVersion, {})),
                      node);
    EXPECT_EQ(loaded->FFilterComment, c.hint);
    EXPECT_TRUE(loaded->FAttributeName.UID.empty());
    EXPECT_EQ(loaded->FValuesExpression.Text(), "");
    Table->RemoveAttributeNoGhost(loaded->UID());
  }
}

// What the default value gives the edit box: the text as typed, never a special value's text.
TEST_F(ControlEditBox, DefaultValueGivesTheStartingText) {
  struct TCase {
    const char* name;
    std::string expression;
    std::vector<std::string> texts;
    std::string text;
  };
  // Null gives one empty text, while a failing or missing default gives no text at all. The box
  // shows the empty text in all three cases.
  const TCase cases[] = {
      {"Text", "\"Gent\"", {"Gent"}, "Gent"},
      {"EmptyValue", "null", {""}, ""},
      {"Fails", "1 +", {}, ""},
      {"None", "", {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TControlEditBox* box = Box();
    box->setDefaultValueExpression(c.expression);
    EXPECT_EQ(box->GetDefaultValues(box->TypeName(), NoDependencyTracking).Texts, c.texts);
    // Nothing has been selected in this box, so its text comes from the default.
    EXPECT_EQ(Text(*box), c.text);
    Table->RemoveAttributeNoGhost(box->UID());
  }
}

TEST_F(ControlEditBox, SelectionStoresTextsAndResetsToTheEmptyText) {
  TControlEditBox* box = Box();
  box->setDefaultValueExpression("\"Gent\"");
  // "Luik" differs from the default "Gent", so reading it back shows that the selection was stored
  // and goes before the default.
  box->SetSelectedValues({"Luik", "Gent"}, StandardFormatSettings);
  EXPECT_EQ(Text(*box), "Luik");
  box->SetSelectedValues({}, StandardFormatSettings);
  EXPECT_EQ(Text(*box), "Luik") << "an empty list changes nothing";
  // Leaves the empty text as the selection, so the default "Gent" does not come back.
  box->SetSelectionToDefault();
  EXPECT_EQ(Text(*box), "") << "not the default value's text";
  EXPECT_FALSE(box->HasAnySelectedValue(NoDependencyTracking));
}

}  // namespace
}  // namespace DudizezAzevoz
