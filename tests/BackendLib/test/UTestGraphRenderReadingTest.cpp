// The fixture's reading of JSON replies into documents, the process-graph tests' readers of required
// members and their number texts, and the set-up a second test core gets.
#include "TesterTesting.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "storage/document/UBXMLDocument.h"
#include "test/ProcessGraph/UTestGraphLayout.h"
#include "test/ProcessGraph/UTestSugiyamaLayout.h"
#include "test/UTestFramework.h"

#include <gmock/gmock.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Adds nothing to the plain fixture; it gives these tests a group name of their own.
class GraphRenderReading : public lu_test::TesterTest<> {};

TEST_F(GraphRenderReading, JsonTextToDocumentMembersBecomeNamedChildrenArraysUnnamedOnesAndScalarsTheirText) {
  // The document's element is always called "root", whatever the JSON holds. Numbers and booleans
  // are kept as text, so 1.5 is read back as "1.5".
  const auto document = JsonTextToDocument(R"({"a": {"b": 1.5, "c": true}, "list": [2, "x"]})");
  const TBXMLNodePtr root = document->DocumentElement();
  EXPECT_EQ(root->Name(), "root");
  EXPECT_EQ(root->FindChild("a")->FindChild("b")->Value(), "1.5");
  EXPECT_EQ(root->FindChild("a")->FindChild("c")->Value(), "true");
  const std::vector<TBXMLNodePtr>& list = root->FindChild("list")->FChildNodes;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->Name(), "");
  EXPECT_EQ(list[1]->Value(), "x");
  // An array is valid JSON but has no member names to build from, so it is refused by its kind;
  // the unfinished "{" fails earlier, in the parser.
  EXPECT_EQ(FailureOf([] { JsonTextToDocument("[1]"); }), "Expected JSON object.");
  EXPECT_THAT(FailureOf([] { BXMLDocumentFromJSON("{"); }), HasSubstr("JSON parsing failed at position"));
}

TEST_F(GraphRenderReading, AMissingMemberIsNamedByItsPath) {
  const auto document = JsonTextToDocument(R"({"snapPoints": {"1": {"y": 4}}})");
  // The last argument does not take part in the lookup. It is the path that a failure names, so
  // the caller has to keep it in step with the member it asks for.
  const TBXMLNodePtr point = UTestGraphLayout::RequiredMember(document->DocumentElement()->FindChild("snapPoints"),
                                                              "1", "snapPoints.1");
  EXPECT_EQ(UTestGraphLayout::NumberOf(point, "y", "snapPoints.1.y"), 4.0);
  EXPECT_EQ(FailureOf([&] { UTestGraphLayout::NumberOf(point, "x", "snapPoints.1.x"); }),
            "missing member: snapPoints.1.x");
}

TEST_F(GraphRenderReading, ANumberThatDoesNotConvertFailsWithTheConversionsText) {
  // The values are strings, so the conversion to a number happens in NumberOf: "abc" and "" hold
  // no number, while 1e999 is one but lies beyond a double's range of about 1.8e308.
  const auto document = JsonTextToDocument(R"({"word": "abc", "huge": "1e999", "blank": ""})");
  const TBXMLNodePtr root = document->DocumentElement();
  const auto invalid = [&](const std::string& name) {
    EXPECT_THROW(UTestGraphLayout::NumberOf(root, name, name), std::invalid_argument) << name;
  };
  invalid("word");
  invalid("blank");
  EXPECT_THROW(UTestGraphLayout::NumberOf(root, "huge", "huge"), std::out_of_range);
  // The texts are pinned as well as the types, since a failing test reports the text.
  EXPECT_EQ(FailureOf([&] { UTestGraphLayout::NumberOf(root, "word", "word"); }), "invalid stod argument");
  EXPECT_EQ(FailureOf([&] { UTestGraphLayout::NumberOf(root, "blank", "blank"); }), "invalid stod argument");
  EXPECT_EQ(FailureOf([&] { UTestGraphLayout::NumberOf(root, "huge", "huge"); }), "stod argument out of range");
}

// Here T is the layout tests' own tester, because ReadLayoutResult takes it and reports bad nodes
// through its checks.
class LayoutReading : public lu_test::TesterTest<UTestSugiyamaLayout::SugiyamaTester> {};

// A node's x is judged before its y is read: a bad x fails on its own, whatever the y text.
TEST_F(LayoutReading, ANodesXIsCheckedBeforeItsYIsRead) {
  // Builds a new JSON object and an empty result on each call, so a rejected node leaves nothing
  // behind for the next case.
  const auto failure = [this](const std::string& nodes) {
    TJSONObject json;
    json.AddRaw("nodes", nodes);
    UTestSugiyamaLayout::LayoutResult result;
    return FailureOf([&] { UTestSugiyamaLayout::ReadLayoutResult(*T, result, false, pglVertical, json); });
  };
  // With x = 0 the node is refused and "abc" is never converted; with x = 1 the reading goes on
  // and fails at y.
  EXPECT_THAT(failure(R"([{"name": "A", "x": 0, "y": "abc", "w": 1, "h": 1}])"),
              testing::EndsWith("VertERROR: INVALID NODE X: 0"));
  EXPECT_EQ(failure(R"([{"name": "A", "x": 1, "y": "abc", "w": 1, "h": 1}])"), "invalid stod argument");
}

// Seventeen digits are enough to get the same double back, which is why 0.1 shows its rounding
// error while -1 stays short. Values that are not finite are written as words.
TEST_F(GraphRenderReading, NumbersAreWrittenWithSeventeenSignificantDigits) {
  EXPECT_EQ(UTestGraphLayout::NumberText(0.1), "0.10000000000000001");
  EXPECT_EQ(UTestGraphLayout::NumberText(-1), "-1");
  EXPECT_EQ(UTestGraphLayout::NumberText(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(UTestGraphLayout::NumberText(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST_F(GraphRenderReading, ASecondTestCoreGetsTheFixturesUserAndEnvironment) {
  // This core is made apart from the fixture's, with a setting of its own, and the set-up must
  // leave that setting in place.
  TCore core(atDataServer, R"({"UseEdgeActivitySliders": true})");
  TTesterBase::SetUpTestCore(core);
  EXPECT_EQ(core.UserSession.SuperAdminUserName, "lutest");
  EXPECT_TRUE(core.DesignerMode);
  // The legacy environment is the legacy configuration.
  EXPECT_EQ(core.ConfigurationMode(), cmLegacy);
  EXPECT_TRUE(core.ServerSettings.UseEdgeActivitySliders);
}

}  // namespace
