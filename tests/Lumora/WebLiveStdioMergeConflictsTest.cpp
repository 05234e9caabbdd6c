// The pending conflicts of a merged application through the program's pipe: the designer opens an
// application file that holds attribute conflicts, lists them, takes theirs for one, and lists again.

#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "fixtures/application/ApplicationXML.h"
#include "fixtures/merge/ConflictNodes.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::ElementsAre;

const DudizezAzevoz::TUID ConflictA{0xC0F1, 1}, ConflictC{0xC0F1, 2};

class WebLiveStdioMergeConflicts : public WebLiveStdioDesigner {
 protected:
  // The designer's table as base, mine and theirs: theirs renamed A and C. The application file is mine
  // with a conflict about each of the two attributes.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    const TBXMLNodePtr stored = SavedApplication(application);
    TApplication theirs(nullptr);
    LoadApplication(theirs, stored);
    for (const TUID& uid : {AttributeA, AttributeC})
      theirs.MultiDataSet().GetAttributeByUIDNoCreate(uid)->FDisplayName = "Theirs";
    const TBXMLNodePtr base = SavedApplication(application), mine = SavedApplication(application);
    const TBXMLNodePtr thrs = SavedApplication(theirs);
    application.MergeConflict = std::make_unique<TApplicationMergeConflict>(
        &application, base, mine, thrs,
        std::make_unique<TLoadSave>(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion));
    for (const auto& [conflictUID, attribute] : {std::pair{ConflictA, AttributeA}, std::pair{ConflictC, AttributeC}}) {
      auto conflict = std::make_unique<TAttributeMergeConflict>(application.MergeConflict.get());
      conflict->FUID = conflictUID;
      conflict->FMessage = "Attribute";
      conflict->AttrID = attribute;
      conflict->TableID = DataTable;
      conflict->BaseNode = FindByUID(base, "UID", attribute);
      conflict->MineNode = FindByUID(mine, "UID", attribute);
      conflict->ThrsNode = FindByUID(thrs, "UID", attribute);
      application.MergeConflict->AddChildConflict(std::move(conflict));
    }
  }

  // "itemid name subtype" of every entry of the conflict list that the reply's stores carry.
  static std::vector<std::string> Listed(const ReplyFrame& reply, const std::string& name) {
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    std::vector<std::string> entries;
    if (!document.IsObject() || !document.HasMember("stores") || !document["stores"].HasMember("conflictslist") ||
        !document["stores"]["conflictslist"].IsArray()) {
      ADD_FAILURE() << name << ": " << reply.body;
      return entries;
    }
    for (const rapidjson::Value& entry : document["stores"]["conflictslist"].GetArray())
      entries.push_back(std::string(entry["itemid"].GetString()) + " " + entry["name"].GetString() + " " +
                        entry["subtype"].GetString());
    return entries;
  }
  // A task of the conflict list on the items, its framed reply checked as JSON.
  static ReplyFrame Task(PipeClient& client, const std::string& name, const std::string& task,
                         const std::string& item) {
    return AskJson(client, name,
                   "&type=groupedstore&storeid=conflictslist&task=" + task + "&items=%5B" +
                       ListItem(item, "mergeconflict") + "%5D&");
  }
};

TEST_F(WebLiveStdioMergeConflicts, TheirsForOneConflictTakesItsAttributeAndDropsItFromTheList) {
  auto client = StartDesignerSession();
  const std::string a = ConflictA.ToString(), c = ConflictC.ToString();
  // Marking a conflict that is not there changes nothing and lists the conflicts.
  const ReplyFrame listed =
      Task(*client, "the stored conflicts", "MarkResolved", DudizezAzevoz::TUID(0xC0F1, 9).ToString());
  // The root comes first, as "Application".
  const auto root = testing::EndsWith(" Application MergeProject");
  EXPECT_THAT(Listed(listed, "the stored conflicts"),
              ElementsAre(root, a + " A MergeAttribute", c + " C MergeAttribute"));
  const ReplyFrame resolved = Task(*client, "theirs for A", "ResolveThrs", a);
  EXPECT_EQ(JsonText(resolved.body, {"error"}), "<missing>") << resolved.body;
  EXPECT_THAT(Listed(resolved, "the conflicts left"), ElementsAre(root, c + " C MergeAttribute"));
  // A carries theirs' display name now.
  const ReplyFrame read =
      AskJson(*client, "A as the designer reads it",
              "&type=GetSerializableInfo&item=" + ListItem(AttributeA.ToString(), "attribute") + "&");
  EXPECT_EQ(JsonText(read.body, {"data", "DisplayName"}), "Theirs") << read.body;
  const ReplyFrame unknown = Task(*client, "an unknown task", "resolvemine", c);
  EXPECT_EQ(JsonText(unknown.body, {"error"}), "Query type 'resolvemine' unknown for merge conflicts.");
  EndSession(*client);
}

}  // namespace
