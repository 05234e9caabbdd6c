// The search box through the program's pipe: the viewer's search as the end user types, and the
// search box's filter requests.

#include "controls/UFilterSearchBox.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::WebLiveStdioDesigner;
using testing::HasSubstr;

// The designer's application whose data has 150 values of A, "a000" to "a149", one record each, and a
// search box on A. Without a dashboard there are no gray values: the box shows every value as available.
class WebLiveStdioSearchBox : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream data(workspace / "data.csv");
    data << "A\tB\n";
    for (int i = 0; i < ValueCount; ++i) data << ValueText(i) << "\t" << i << "\n";
    TTable* table = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterSearchBox>(table, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                                 [](TFilterSearchBox& box) { box.FUnavailableHidden = uhShowAll; });
  }
  static std::string ValueText(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "a%03d", i);
    return text;
  }
  std::string Filter(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Box.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }
  std::string Search(const std::string& item, const std::string& typed) const {
    return "&type=QueryStore&task=searchboxfilter&item=" + item + "&value=" + DudizezAzevoz::URLEncode(typed) + "&";
  }
  // The reply's body, its frame checked.
  static std::string Body(lu_test::PipeClient& client, const std::string& line, const std::string& name) {
    const ReplyFrame reply = client.Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  }
  // The labels of the matches, and the labels of those marked selected and filtered by others.
  struct TMatches {
    std::vector<std::string> Labels;
    std::vector<std::string> Selected;
    size_t Available = 0;
    std::string Problem;
  };
  static TMatches Matches(const std::string& body) {
    TMatches matches;
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    const rapidjson::Value* list = &document;
    if (!document.HasParseError() && document.IsObject() && document.HasMember("data")) list = &document["data"];
    if (document.HasParseError() || !list->IsArray()) {
      matches.Problem = "no list: " + body;
      return matches;
    }
    for (const rapidjson::Value& entry : list->GetArray()) {
      if (!entry.IsObject() || !entry.HasMember("id") || !entry["id"].IsInt() || !entry.HasMember("label") ||
          !entry["label"].IsString() || !entry.HasMember("selected") || !entry["selected"].IsBool() ||
          !entry.HasMember("filteredbyothers") || !entry["filteredbyothers"].IsBool() || entry.MemberCount() != 4) {
        matches.Problem = "an entry without its four keys: " + body;
        return matches;
      }
      matches.Labels.push_back(entry["label"].GetString());
      if (entry["selected"].GetBool()) matches.Selected.push_back(entry["label"].GetString());
      if (entry["filteredbyothers"].GetBool()) ++matches.Available;
    }
    return matches;
  }

  static constexpr int ValueCount = 150;
  const DudizezAzevoz::TUID Box{0xDA7A, 0x5B};
};

TEST_F(WebLiveStdioSearchBox, TheViewersSearchAndFilterRequests) {
  auto client = StartDesignerSession();
  // The viewer picks a value from the matches it was shown: "X" and its text.
  const std::string picked = Body(*client, Filter("Xa120"), "a picked value");
  EXPECT_EQ(JsonText(picked, {"data", "filter", "type"}), "searchbox");
  EXPECT_EQ(JsonText(picked, {"data", "filter", "value"}), "a120");
  EXPECT_EQ(JsonRaw(picked, {"data", "filter", "totalCount"}), "150");
  EXPECT_THAT(JsonRaw(picked, {"data", "filter", "values"}), HasSubstr(R"("a120")"));

  // The typed text in any letter case; at most 100 matches, in the order of the values set.
  const TMatches twelve = Matches(Body(*client, Search(Box.ToString(), "A12"), "a typed text"));
  EXPECT_EQ(twelve.Problem, "");
  std::vector<std::string> expected{"a120"};
  for (int i = 0; i < 10; ++i)
    if (i != 0) expected.push_back(ValueText(120 + i));
  std::vector<std::string> sorted = twelve.Labels;
  std::sort(sorted.begin() + 1, sorted.end());
  EXPECT_EQ(sorted, expected) << "the selected value first, then the others";
  EXPECT_EQ(twelve.Selected, std::vector<std::string>{"a120"});
  EXPECT_EQ(twelve.Available, twelve.Labels.size());

  const TMatches every = Matches(Body(*client, Search(Box.ToString(), ""), "no text"));
  EXPECT_EQ(every.Problem, "");
  EXPECT_EQ(every.Labels.size(), 100u);
  EXPECT_EQ(Matches(Body(*client, Search(Box.ToString(), "a"), "a text every value holds")).Labels, every.Labels);
  EXPECT_EQ(Body(*client, Search(Box.ToString(), "b"), "a text no value holds"), R"({"data":[]})");

  // Steps through the values set, which each request computes anew with the selected value on top:
  // a120, a000, a001, ... so the next value is a000; from a000 on top the previous one wraps to a149.
  EXPECT_EQ(JsonText(Body(*client, Filter("Next"), "the next value"), {"data", "filter", "value"}), "a000");
  EXPECT_EQ(JsonText(Body(*client, Filter("Prev"), "the previous value wraps"), {"data", "filter", "value"}), "a149");
  // A value index.
  EXPECT_EQ(JsonText(Body(*client, Filter("7"), "a value index"), {"data", "filter", "value"}), "a007");

  // Refused requests change nothing.
  EXPECT_EQ(Body(*client, Filter("a007"), "a value without X"), R"({"error":"Cannot convert 'a007' to int32"})");
  EXPECT_EQ(Body(*client, Filter(""), "an empty value"), R"({"error":"Cannot convert '' to int32"})");
  EXPECT_EQ(Matches(Body(*client, Search(Box.ToString(), "a00"), "after the refusals")).Selected,
            std::vector<std::string>{"a007"});
  const std::string refused = R"({"error":"Query store type unknown or incorrect: searchboxfilter"})";
  EXPECT_EQ(Body(*client, Search(AttributeA.ToString(), "a"), "the search of an attribute"), refused);
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(FileText(files.front()), HasSubstr("Info: SetFilterValue: &filtername=" + Escaped(Box.ToString()) +
                                                 "&displayname=Letters&newvalue=Xa120"));
}

}  // namespace
