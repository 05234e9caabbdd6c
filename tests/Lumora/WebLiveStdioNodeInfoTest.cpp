// The node-information records table through the program's pipe: a designer chooses, drags and sizes
// the columns of the data table and pages its records both ways; the choices land in the user's
// storage file.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "json/UJSONRoutines.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::Escaped;
using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;

// Builds the requests for the record table and reads back what they left on disk, so a test can
// compare the replies with the stored settings.
class WebLiveStdioNodeInfo : public WebLiveStdioDesigner {
 protected:
  // The text in `more` must end with "&", because the helper adds one only in front of it.
  std::string NodeInfo(const std::string& more) const {
    return "&type=lazystore&storeid=nodeinfo&datatype=table&itemid=" + DataTable.ToString() + "&" + more;
  }
  // The storage files of the installation's users: their entries by key, keys without the workspace.
  std::map<std::string, std::string> StoredEntries() const {
    // The directory iterator throws when "workspaces" does not exist, so a caller that expects no
    // stored entry has to test for the folder first. The entries of all store files share one map:
    // where two files hold the same shortened key, the one visited later wins.
    std::map<std::string, std::string> entries;
    // Each key in a store file must contain "nodeinfo::". Without it find returns npos and substr
    // throws std::out_of_range.
    for (const auto& entry : fs::recursive_directory_iterator(Root / "workspaces"))
      if (entry.path().filename() == "store.json")
        for (const auto& [key, value] : DudizezAzevoz::ParseJSONToStringMap(FileText(entry.path())))
          entries[key.substr(key.find("nodeinfo::"))] = value;
    return entries;
  }
};

TEST_F(WebLiveStdioNodeInfo, ADesignerChoosesSizesAndPagesTheColumns) {
  const std::string a = AttributeA.ToString(), b = AttributeB.ToString(), c = AttributeC.ToString();
  const std::string table = DataTable.ToString();
  auto client = StartDesignerSession();
  // The record number stays the first column although B is dropped on it; the drag puts B ahead of
  // A. The widths 100 and 120 belong to the two width steps, while no step sets B's 50.
  const std::string columnsAB = R"({"id":"ID","name":"#","width":100},{"id":"attr_)" + b + R"(","width":50},)" +
                                R"({"id":"attr_)" + a + R"(","width":120})";
  // A page's data goes column by column: [[0,2],["1","3"],["x","x"]] is record 0 with B 1 and A x,
  // then record 2 with B 3 and A x. Sorted up by A the records run 0, 2, 1, 3; sorted down they
  // run 3, 1, 2, 0, so the two records with x change places as well. The order of the steps
  // matters, since the pages show the columns and widths set before them.
  const TExchange steps[] = {
      {"the choice of columns", NodeInfo("task=initvars&"),
       R"({"data":{"AllValues":{")" + a + R"(":["x","y","z"],")" + b + R"(":["1","2","3","4"],")" + c +
           R"(":["1","2","3","4"]},"SelectedValues":[]}})",
       ""},
      {"B dragged before the record number", NodeInfo("task=Drag&sourceStoreid=attrlist&targetAttr=ID&sourceObj=" +
                                                      ListItem(b, "attribute") + "&"),
       R"({"data":null})", ""},
      {"A's width", NodeInfo("task=setcolumnwidth&column=attr_" + a + "&width=120&"), R"({"data":null})", ""},
      {"the record number's width measured", NodeInfo("task=autoColumnWidth&column=ID&"), R"({"data":100})", ""},
      {"the first page by A", NodeInfo("sort=%2Battr_" + a + "&start=0&count=2&"),
       R"({"data":{"columns":[)" + columnsAB + R"(],"data":[[0,2],["1","3"],["x","x"]],"total":4}})", ""},
      {"the second page by A", NodeInfo("sort=%2Battr_" + a + "&start=2&count=2&"),
       R"({"data":{"columns":[)" + columnsAB + R"(],"data":[[1,3],["2","4"],["y","z"]],"total":4}})", ""},
      {"the first page by A down", NodeInfo("sort=-attr_" + a + "&start=0&count=2&"),
       R"({"data":{"columns":[)" + columnsAB + R"(],"data":[[3,1],["4","2"],["z","y"]],"total":4}})", ""},
      {"the second page by A down", NodeInfo("sort=-attr_" + a + "&start=2&count=2&"),
       R"({"data":{"columns":[)" + columnsAB + R"(],"data":[[2,0],["3","1"],["x","x"]],"total":4}})", ""},
      {"a page before the records", NodeInfo("sort=-ID&start=-1&count=2&"), R"({"error":"Invalid page."})", ""},
  };
  // This has to run before the choice below, because it expects SelectedValues to be empty.
  Exchange(*client, steps[0]);
  // The settings changed: the stores of the designer come along.
  const lu_test::ReplyFrame chosen =
      client->Request(NodeInfo("task=setvars&data=" + Escaped("[\"" + a + "\",\"" + b + "\"]") + "&"));
  lu_test::CheckFrame(chosen, "the chosen columns", "application/json", "");
  EXPECT_EQ(JsonRaw(chosen.body, {"data"}), "null") << chosen.body;
  EXPECT_NE(JsonRaw(chosen.body, {"stores"}), "<missing>") << chosen.body;
  // The first step has been sent already; the drag and the pages need the columns chosen in
  // between.
  for (const TExchange& step : std::span(steps).subspan(1)) Exchange(*client, step);
  EndSession(*client);
  // The whole map is compared, so B's width, which was not set, must leave no entry. A width's key
  // is the table's UID followed directly by the attribute's UID or by "ID".
  EXPECT_EQ(StoredEntries(), (std::map<std::string, std::string>{
                                 {"nodeinfo::columns::" + table, b + "," + a},
                                 {"nodeinfo::columnwidth::" + table + a, "120"},
                                 {"nodeinfo::columnwidth::" + table + "ID", "100"},
                             }));
}

// A bad element ends the choice: the columns before it are chosen, and nothing is stored.
TEST_F(WebLiveStdioNodeInfo, AChoiceWithABadColumnKeepsTheColumnsBeforeItUnstored) {
  const std::string a = AttributeA.ToString();
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame refused =
      client->Request(NodeInfo("task=setvars&data=" + Escaped("[\"" + a + "\",\"bad\"]") + "&"));
  EXPECT_EQ(JsonRaw(refused.body, {"error"}), "\"Invalid UID.\"") << refused.body;
  // Asked in the same session, which still holds A although the request was answered with an
  // error.
  const lu_test::ReplyFrame chosen = client->Request(NodeInfo("task=initvars&"));
  EXPECT_EQ(JsonRaw(chosen.body, {"data", "SelectedValues"}), "[\"" + a + "\"]") << chosen.body;
  EndSession(*client);
  // A missing folder also means that nothing was stored, and StoredEntries would throw on it.
  if (fs::exists(Root / "workspaces")) {
    EXPECT_EQ(StoredEntries().count("nodeinfo::columns::" + DataTable.ToString()), 0u);
  }
}

}  // namespace
