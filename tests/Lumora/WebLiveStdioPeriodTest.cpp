// The period filter through "Lumora -weblive stdio": the viewer's filter requests step, switch the
// granularity and refuse a sub-period that no date has, each reply framed and checked.

#include "application/UApplication.h"
#include "attributes/UAttributeDatasource.h"
#include "controls/UFilterGrayValues.h"
#include "controls/UFilterPeriod.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace lu_test::inline program {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The designer's application with a period filter on the dates of a column D: two days in March, one
// in May and one in July 2024, nothing cut at today, every period shown as available (so that the
// steps go by the calendar: the session has no dashboard items that would gray periods out).
class WebLiveStdioPeriod : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream(workspace / "data.csv")
        << "A\tB\tD\nx\t1\t2024-03-01\ny\t2\t2024-03-02\nx\t3\t2024-05-10\nz\t4\t2024-07-20\n";
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    // The texts are ISO dates.
    AddColumnD(data, idtISODate, idtISODate);
    AddControl<TFilterPeriod>(data, Period, "Period", "Period", TTableItemRef{{AttributeD, "D"}},
                              [](TFilterPeriod& period) {
                                period.FCutOffAfterNow = false;
                                period.FUnavailableHidden = uhShowAll;
                              });
  }
  std::string Line(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Period.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }

  const DudizezAzevoz::TUID Period{0xDA7A, 0x12};
};

TEST_F(WebLiveStdioPeriod, TheViewersRequestsStepSwitchAndRefuse) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  // Year, sub-period and granularity of the filter's description in the reply.
  const auto period = [](const std::string& body) {
    return JsonRaw(body, {"data", "filter", "granularity"}) + " " + JsonRaw(body, {"data", "filter", "SelectedYear"}) +
           " " + JsonRaw(body, {"data", "filter", "SelectedSub"});
  };
  const std::string march = filter("March 2024", R"({"Year": "2024", "Sub": "2"})");
  EXPECT_EQ(JsonText(march, {"data", "filter", "type"}), "period");
  EXPECT_EQ(period(march), "2 2024 2");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "minsub"}), "3");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "maxsub"}), "7");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "noprev"}), "true");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "nonext"}), "<missing>");
  const std::string april = filter("next", R"({"next": true})");
  EXPECT_EQ(period(april), "2 2024 3");
  EXPECT_EQ(JsonText(april, {"data", "filter", "datemin"}), "2024-03-01");
  EXPECT_EQ(JsonText(april, {"data", "filter", "datemax"}), "2024-07-20");
  // The week that holds the end of April (29 April to 5 May, ISO week 18), then the month of its end.
  EXPECT_EQ(period(filter("granularity week", R"({"granularity": 3})")), "3 2024 17");
  EXPECT_EQ(period(filter("granularity 2", R"({"granularity": 2})")), "2 2024 4");
  EXPECT_EQ(filter("a sub-period of -5", R"({"Sub": -5})"), R"({"error":"Invalid sub-period"})");
  EXPECT_EQ(filter("granularity 9", R"({"granularity": 9})"), R"({"error":"Invalid granularity"})");
  EXPECT_EQ(period(filter("no change", "{}")), "2 2024 4");
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  const std::string head = "Info: SetFilterValue: &filtername=" + Escaped(Period.ToString()) + "&displayname=Period";
  EXPECT_THAT(logs, HasSubstr(head + "&newvalue=" + Escaped(R"({"next": true})")));
  EXPECT_THAT(logs, HasSubstr(head + "&newvalue=" + Escaped(R"({"Sub": -5})")));
}

}  // namespace
}  // namespace lu_test::inline program
