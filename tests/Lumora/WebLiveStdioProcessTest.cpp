/*
 * Drives one designer session against a process filter on A and checks how filter requests, each
 * carrying a JSON object as its value, change the filter or are refused. The fixture puts the
 * filter into the application and builds the request lines that name it by its id; the test sends
 * them and compares single members of the JSON replies. The requests share one filter state, so
 * the expected type and inversion depend on the requests before them and the order must stay.
 */
#include "application/document/UApplication.h"
#include "controls/UFilterProcess.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lu_test {
namespace {

using testing::HasSubstr;

// A process filter stored in the application: the cases are the values of A (x, y, z), the
// activities and their order those of B.
class WebLiveStdioProcessFilter : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterProcess>(data, Filter, "Process", "Process", TTableItemRef{{AttributeA, "A"}},
                               [this](TFilterProcess& filter) {
                                 filter.FUnavailableHidden = uhShowAll;
                                 filter.FGraphSettings.EventLogSettings.Activity.UID = AttributeB;
                                 filter.FGraphSettings.EventLogSettings.Timestamp.UID = AttributeB;
                               });
  }
  // The value is URL-encoded because the fields of a request line are separated by "&" and the
  // JSON text is full of quotes and braces.
  std::string Line(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Filter.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }

  const DudizezAzevoz::TUID Filter{0xDA7A, 0xF};
};

// A filter type outside the six is refused and the state stays as it was, so the filter keeps
// working: the next requests see the earlier type and change it.
TEST_F(WebLiveStdioProcessFilter, ATypeOutsideTheEnumerationIsRefusedAndTheStateKept) {
  auto client = StartDesignerSession();
  // Refusals pass the same frame check as successes: an error is also an application/json reply,
  // and only its body tells the two apart.
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const std::string first = filter("a valid type", R"({"selectedindex":1,"filterTypeChange":1})");
  EXPECT_EQ(JsonText(first, {"data", "filter", "type"}), "processfilter");
  EXPECT_EQ(JsonRaw(first, {"data", "filter", "filterType"}), "1");
  EXPECT_EQ(JsonRaw(first, {"data", "filter", "values"}), R"(["1","2","3","4"])");
  EXPECT_EQ(filter("type 9", R"({"selectedindex":9,"filterTypeChange":1})"), R"({"error":"Invalid enum value."})");
  // The refusal's body holds nothing but the error, so the kept state is read through the next
  // request. That request touches only the inversion, so a filterType of 1 must come from the
  // first request.
  const std::string kept = filter("the inversion after the refusal", R"({"not":true})");
  EXPECT_EQ(JsonRaw(kept, {"data", "filter", "filterType"}), "1");
  EXPECT_EQ(JsonRaw(kept, {"data", "filter", "not"}), "true");
  const std::string changed = filter("a valid change after the refusal", R"({"selectedindex":4,"filterTypeChange":1})");
  EXPECT_EQ(JsonRaw(changed, {"data", "filter", "filterType"}), "4");
  EXPECT_EQ(JsonRaw(changed, {"data", "filter", "not"}), "true");
  // Compares just the nine characters of {"error": and leaves the parser's message open.
  EXPECT_EQ(filter("no JSON object", "[1]").substr(0, 9), R"({"error":)");
  EXPECT_EQ(filter("no int32", R"({"selectedindex":"x","activity2":1})"),
            R"({"error":"Cannot convert 'x' to int32"})");
  // Position 0 of the values 1 to 4 is "1". It lands in the second slot, while the first activity,
  // never chosen, stays an empty string.
  const std::string starts = filter("an activity by position", R"({"selectedindex":0,"activity2":1})");
  EXPECT_EQ(JsonRaw(starts, {"data", "filter", "SelectedActivitiesDisplay"}), R"(["","1"])");
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
