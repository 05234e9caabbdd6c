// New attributes and the copy buffer of the designer's table tree through the program's pipe.

#include "UStreams.h"
#include "attributes/UAttributeExpression.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "storage/document/UBXMLContainer.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;
using testing::HasSubstr;

// The front-end form of a new expression attribute with the display name.
std::string ExpressionData(const std::string& displayName) {
  DudizezAzevoz::TAttributeExpression item(nullptr);
  item.SetDisplayName(displayName);
  return DudizezAzevoz::TableItemToJsonText(item, DudizezAzevoz::lseSaveFrontEndJson);
}

// The "PasteItem" texts of a copy buffer, or why there are none.
std::vector<std::string> PastedUIDs(const std::string& buffer) {
  using namespace DudizezAzevoz;
  if (!buffer.starts_with("BXML")) return {"<no BXML container>"};
  TStringStream stream(buffer);
  const TBXMLNodePtr root = ReadBXMLContainer(stream, "")->DocumentElement();
  if (root->Name() != "LumoraProjectFile") return {"<root " + root->Name() + ">"};
  const TBXMLNodePtr copied = root->FindChild("XMLTagCopiedIDs");
  if (!copied) return {"<no copied UIDs>"};
  std::vector<std::string> uids;
  for (const TBXMLNodePtr& child : copied->FChildNodes) uids.push_back(child->Name() + " " + child->Value());
  return uids;
}

TEST_F(WebLiveStdioDesigner, NewAttributesAndTheCopyBufferThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string a = AttributeA.ToString();
  const std::string table = ListItem(DataTable.ToString(), "table");
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  };

  // A blank display name and a template that is no item are refused before anything is added.
  const TExchange refusals[] = {
      {"a blank display name",
       "&type=AddNewAttribute&onitem=" + table + "&data=" + Escaped(ExpressionData(" ")) + "&",
       R"({"error":"The display name can't be empty."})", ""},
      {"a template without its type", "&type=AddNewAttribute&onitem=" + table + "&data=" + Escaped("{}") + "&",
       R"({"error":"Xml invalid"})", ""},
      {"a copy the client did not confirm",
       "&type=groupedstore&storeid=attrlist&task=copy&copypaste=paste&items=%5B" + ListItem(a, "attribute") + "%5D&",
       R"({"error":"Invalid copy."})", ""},
      {"a control of a kind that does not exist",
       "&type=groupedstore&storeid=attrlist&task=newfilters&filtertype=Slider&items=%5B" + ListItem(a, "attribute") +
           "%5D&",
       R"({"error":"Control type not known: Slider. Known types: Combobox, Datepicker, Checkbox, Listbox, )"
       R"(Checkedlistbox, Button, Switch, Edit, Search, Period, RangeSelector, ProcessFilter"})",
       ""},
      {"a paste without a copy buffer",
       "&type=groupedstore&storeid=attrlist&task=paste&copypaste=paste&item=" + table + "&",
       R"({"error":"Could not paste the copied data."})", ""},
  };
  for (const TExchange& step : refusals) Exchange(*client, step);
  // Without a selection nothing is made, whatever kind is asked for.
  const ReplyFrame none =
      request("filters without a selection", "&type=groupedstore&storeid=attrlist&task=newfilters&filtertype=Nope&");
  EXPECT_EQ(JsonRaw(none.body, {"data"}), "[]") << none.body;
  // A new table is loaded before the reply; without a source it loads empty, and the request succeeds.
  const ReplyFrame newTable = request("a new table", "&type=groupedstore&storeid=attrlist&task=newtable&newtype=generic&");
  EXPECT_EQ(JsonText(newTable.body, {"data", "subtype"}), "TableDataGeneric") << newTable.body;

  // The two steps of the designer: the template on A, then that template sent back to be added.
  const ReplyFrame proposed =
      request("the template", "&type=groupedstore&storeid=attrlist&task=newattribute&filtertype=expression&item=" +
                                  ListItem(a, "attribute") + "&");
  const std::string data = JsonRaw(proposed.body, {"data", "data"});
  EXPECT_EQ(JsonText(proposed.body, {"data", "data", "DisplayName"}), "New expression attribute") << proposed.body;
  EXPECT_EQ(JsonText(proposed.body, {"data", "tableitem", "itemid"}), DataTable.ToString());
  const ReplyFrame added = request("a new attribute", "&type=AddNewAttribute&onitem=" + ListItem(a, "attribute") +
                                                          "&data=" + Escaped(data) + "&");
  const std::string uid = JsonText(added.body, {"data", "newitem", "itemid"});
  EXPECT_EQ(JsonText(added.body, {"data", "newitem", "shortname"}), "New_expression_attribute") << added.body;
  EXPECT_EQ(JsonText(added.body, {"data", "attrdata", "DisplayName"}), "New expression attribute") << added.body;
  EXPECT_NE(uid, JsonText(data, {"UID"})) << "a UID of its own";

  const ReplyFrame listed = request("the tree", "&type=groupedstore&storeid=attrlist&task=getAllList&");
  EXPECT_THAT(TreeLines(listed.body), testing::Contains("Data/attribute AttributeExpression New expression attribute")) << listed.body;
  EXPECT_THAT(listed.body, HasSubstr(uid));
  // The addition brings the designer's tree along, as its own request answers it.
  EXPECT_EQ(JsonRaw(added.body, {"stores", "attrlist"}), JsonRaw(listed.body, {"data"}));

  // The buffer's bytes are the reply as they are: no envelope around them.
  const ReplyFrame copied =
      request("a copy", "&type=groupedstore&storeid=attrlist&task=copy&copypaste=copy&items=%5B" +
                            ListItem(a, "attribute") + "%2C" + ListItem(uid, "attribute") + "%5D&");
  EXPECT_THAT(PastedUIDs(copied.body), testing::ElementsAre("PasteItem " + a, "PasteItem " + uid));
  EndSession(*client);
}

// A context metric is asked for on an item made from the client's data: what is no item fails as
// such, and only then is an item that is no metric refused.
TEST_F(WebLiveStdioDesigner, AContextMetricIsAskedForOnAnItemMadeFromTheData) {
  auto client = StartDesignerSession();
  const std::string on = "&type=handleMetricContextsTasks&tableId=" + DataTable.ToString() + "&task=addContextMetric&";
  const TExchange steps[] = {
      {"no class", on + "data=" + Escaped(R"({"Name":"M"})") + "&", R"({"error":"Xml invalid"})", ""},
      {"no JSON", on + "data=" + Escaped(R"({"$type":)") + "&", R"({"error":"JSON parsing failed at position 9: Invalid value."})", ""},
      {"an unknown class", on + "data=" + Escaped(R"({"$type":"Nope"})") + "&",
       R"({"error":"Unknown TypeName: Nope, application too new\/old?"})", ""},
      {"no metric", on + "data=" + Escaped(ExpressionData("X")) + "&",
       R"({"error":"Context metrics can only be added to metrics."})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

// The designer's table with a metric "M" in it.
class WebLiveStdioDesignerWithMetric : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->SetUID(TUID{0xDA7A, 0x3E});
    metric->SetName("M");
    metric->FDisplayName = "M";
    metric->MutableTypedSettings().ExpressionString.SetText("count(records)");
    TTable* table = application.MultiDataSet().GetTableByUID(DataTable);
    table->AddAttributeWithNode(std::move(metric), true, true, TUID::TreeRootId(), 0);
  }
};

// A switch that names the table's metric is no metric: it is refused, and the table's metric gains no
// context.
TEST_F(WebLiveStdioDesignerWithMetric, AContextIsRefusedForASwitchThatStandsForAMetric) {
  using namespace DudizezAzevoz;
  auto client = StartDesignerSession();
  TTableItemSwitch standIn(nullptr);
  standIn.SetUID(TUID{0xDA7A, 0x5});
  standIn.SetName("S");
  standIn.FExpressionString.SetText("\"M\"");
  const std::string on = "&type=handleMetricContextsTasks&tableId=" + DataTable.ToString() + "&task=addContextMetric&";
  Exchange(*client, {"a switch to the metric",
                     on + "data=" + Escaped(TableItemToJsonText(standIn, lseSaveFrontEndJson)) + "&",
                     R"({"error":"Context metrics can only be added to metrics."})", ""});
  EndSession(*client);
}

}  // namespace
