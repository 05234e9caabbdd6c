// The attribute selector driven through the program's pipe, as the viewer drives it.

#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::CheckFrame;
using lu_test::PipeClient;
using lu_test::ReplyFrame;

// The fixture application with a selector on the table "Data" that offers A, B and C.
class WebLiveStdioSelector : public lu_test::WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    // The base class goes first, because the selector is attached to the table that the lookup by
    // DataTable returns.
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    // The selector's own item reference stays empty; the callback fills the offer instead. The
    // UIDs go in with empty names and in the order A, B, C, which the test expects back under
    // "ids".
    AddControl<TControlSelector>(data, Selector, "Measure", "Measure", TTableItemRef{},
                                 [this](TControlSelector& selector) {
                                   for (const TUID& uid : {AttributeA, AttributeB, AttributeC})
                                     selector.FAvailableAttributes.push_back({{uid, ""}, ""});
                                 });
  }
  std::string Line(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Selector.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }
  // Writes a JSON array of UIDs without spaces, in the given order: none give [], two give
  // ["u1","u2"]. The same text serves as a request's value and as the raw JSON expected in the
  // reply.
  static std::string List(const std::vector<DudizezAzevoz::TUID>& uids) {
    std::string text;
    for (const DudizezAzevoz::TUID& uid : uids) text += (text.empty() ? "\"" : ",\"") + uid.ToString() + "\"";
    return "[" + text + "]";
  }

  const DudizezAzevoz::TUID Selector{0xDA7A, 0x5E};
};

// One attribute, two, then a value that is no JSON list: refused with the reader's error, after
// which the selector still holds the two.
TEST_F(WebLiveStdioSelector, TheViewersFilterRequestSelectsAttributes) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const std::string one = filter("one attribute", List({AttributeB}));
  EXPECT_EQ(JsonText(one, {"data", "filter", "type"}), "switch");
  EXPECT_EQ(JsonText(one, {"data", "filter", "itemid"}), Selector.ToString());
  EXPECT_EQ(JsonRaw(one, {"data", "filter", "ids"}), List({AttributeA, AttributeB, AttributeC}));
  EXPECT_EQ(JsonRaw(one, {"data", "filter", "selected"}), List({AttributeB}));
  EXPECT_EQ(JsonRaw(one, {"data", "filter", "maxitems"}), "4");

  // The new list replaces the one before it, so B is gone, and the reply keeps the request's
  // order, C before A, not the order of the offer.
  const std::string two = filter("two attributes", List({AttributeC, AttributeA}));
  EXPECT_EQ(JsonRaw(two, {"data", "filter", "selected"}), List({AttributeC, AttributeA}));

  // The value is the three characters ["x, so the text ends at position 3 with its string still
  // open.
  EXPECT_EQ(filter("no JSON list", "[\"x"), R"({"error":"JSON parsing failed at position 3: Missing a closing quotation mark in string."})");
  // This value parses as JSON and is refused for its item, which is no UID.
  EXPECT_EQ(filter("no UID in the list", R"(["12x"])"), R"({"error":"Invalid UID."})");

  // A well-formed UID outside the offer raises no error: it is left out, and A, the rest of the
  // list, is selected.
  const std::string after = filter("an attribute not offered, dropped", List({AttributeA, DudizezAzevoz::TUID(0xDA7A, 0x99)}));
  EXPECT_EQ(JsonRaw(after, {"data", "filter", "selected"}), List({AttributeA}));
  EndSession(*client);
}

}  // namespace
