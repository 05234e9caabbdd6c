// The console's server-data file browser through the program's pipe: a super administrator lists the
// tree, uploads two files after asking which exist, downloads one, unpacks an archive, drags, renames,
// duplicates and deletes, and the audit log holds the entries of the changes.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/dataserver/InstalledBuildsTesting.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lu_test;

// Each helper sends through the pipe client it is handed and reads one reply before the next
// request goes out. Requests therefore never overlap, and a reply belongs to the line sent just
// before it.
class WebLiveStdioFileBrowser : public WebLiveStdioInstallation {
 protected:
  // Compares the whole body byte for byte, so the order of JSON members counts too. The frame is
  // always checked as JSON, which is why a download can't go through here. A mismatch is recorded
  // under the step's name and the test goes on.
  static ReplyFrame Exchange(PipeClient& client, const TExchange& step) {
    ReplyFrame reply = client.Request(step.line);
    EXPECT_EQ(reply.body, step.body) << step.name;
    CheckFrame(reply, step.name, "application/json", step.status);
    return reply;
  }
  // A request line with a multipart body of file parts, each a file name and its content.
  static ReplyFrame UploadParts(PipeClient& client, const std::string& line,
                                const std::vector<std::pair<std::string, std::string>>& parts) {
    // The parameter is appended directly, so the caller's line has to end in "&".
    client.SendLine(line + "upload-type=mime-multipart&");
    // This string already holds the two leading dashes of a delimiter line, so it is written into
    // the body as it stands.
    const std::string boundary = "--LumoraTestBoundary";
    std::string body = boundary;
    // Each part ends with the delimiter that opens the next one, so the body always stops right
    // after a delimiter and "--" closes it. One part "fresh" gives the delimiter, its two headers,
    // a blank line, "fresh" and the delimiter again.
    for (const auto& [name, content] : parts)
      body += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n" + boundary;
    client.Send(body + "--\r\nlast\r\n");
    return client.ReadReply();
  }
  // The texts are joined without JSON escaping, so they must hold no quotes or backslashes.
  // Item("r/", "new.txt") builds {"basepath":"r/","name":"new.txt","type":"file"}, which is then
  // escaped as a whole for the request line.
  static std::string Item(const std::string& basepath, const std::string& name, const std::string& type = "file") {
    return Escaped(R"({"basepath":")" + basepath + R"(","name":")" + name + R"(","type":")" + type + R"("})");
  }
  // The tree's entries as "nodeid parentid", in the reply's order.
  static std::vector<std::string> TreeNodes(const std::string& body) {
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    // An error reply has no tree. The marker makes the caller's comparison fail with a readable
    // value, where reading a missing member would trip RapidJSON's assertion.
    if (!document.IsObject() || !document.HasMember("data") || !document["data"].HasMember("treedata"))
      return {"<no tree>"};
    std::vector<std::string> nodes;
    for (const auto& node : document["data"]["treedata"].GetArray())
      nodes.push_back(std::string(node["nodeid"].GetString()) + " " + node["parentid"].GetString());
    return nodes;
  }
};

// The steps build on each other: a.csv moves from the top into r, becomes b.csv and is then
// copied, while new.txt is uploaded, downloaded and deleted. Reordering them breaks the later
// ones.
TEST_F(WebLiveStdioFileBrowser, ASuperAdministratorManagesTheServerData) {
  const fs::path data = Root / "serverdata";
  fs::create_directories(data / "r");
  fs::create_directories(Root / "auditlogs");
  // The unnamed stream is destroyed at the end of the statement, so the file is written and closed
  // before anything reads it.
  std::ofstream(data / "a.csv") << "A\n1\n";
  // The archive's source lies beside the server data, not in it, so the tree lists only pack.zip.
  fs::create_directories(Root / "zipped" / "x");
  std::ofstream(Root / "zipped" / "x" / "y.txt") << "unpacked";
  ZipFolder((Root / "zipped").string(), (data / "r" / "pack.zip").string());

  auto client = Start();
  const std::string page = "&type=superadmin&subtype=serverdatafiles&";
  Exchange(*client, {"the login",
                     "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
                     R"({"data":{"success":true}})", ""});
  // The console runs in the session of no workspace.
  client->Request("&type=.init&workspace=_none&tag=t1&");
  {
    const ReplyFrame tree = client->Request(page + "task=getInfo&");
    CheckFrame(tree, "the tree", "application/json", "");
    // Sorted before comparing, so the test does not depend on the order in which the folder is
    // read. A parent of "-1" marks an entry at the top.
    std::vector<std::string> nodes = TreeNodes(tree.body);
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector<std::string>{"./a.csv -1", "./r/ -1", "./r/pack.zip ./r/"})) << tree.body;
  }
  // Of the two names asked about, only a.csv lies at the top level, so the reply names it alone.
  const TExchange steps[] = {
      {"which uploads exist", page + "task=uploadfile&overwrite=check&item=" + Item("", "a.csv") +
                                  "&files=" + Escaped(R"(["a.csv","new.txt"])") + "&",
       R"({"data":{"exists":["a.csv"]}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  {
    // The second content needs its explicit length, because a plain C string would end at the
    // leading zero byte. The literal has 17 characters, so 18 also takes in its closing zero. Its
    // "\r\n--LumoraTest" is the beginning of a real delimiter, so a parser that stopped at a
    // partial match would cut the file short. The name "sub/b.bin" needs a folder that does not
    // exist yet.
    const ReplyFrame uploaded = UploadParts(
        *client, page + "task=uploadfile&overwrite=confirm&item=" + Item("", "r", "dir") + "&",
        {{"new.txt", "fresh"}, {"sub/b.bin", std::string("\0\r\n--LumoraTest\r\n", 18)}});
    EXPECT_EQ(uploaded.body, R"({"data":{"success":true}})");
    CheckFrame(uploaded, "the uploads", "application/json", "");
    EXPECT_EQ(FileText(data / "r" / "new.txt"), "fresh");
    EXPECT_EQ(FileText(data / "r" / "sub" / "b.bin"), std::string("\0\r\n--LumoraTest\r\n", 18));
  }
  {
    // The reply is the file's raw bytes with a binary content type, so it is checked here and not
    // by Exchange.
    const ReplyFrame download = client->Request(page + "task=downloadfile&item=" + Item("r/", "new.txt") + "&");
    CheckFrame(download, "the download", "application/octet-stream", "");
    EXPECT_EQ(download.body, "fresh");
  }
  // The drag takes a.csv out of the top level, the rename expects it in r, and the duplicate
  // expects the new name. The last step tries to climb out of the server data with "../x" and must
  // get an error, in a frame with the same expected status as a success.
  const TExchange changes[] = {
      {"the archive unpacked", page + "task=unzipfile&item=" + Item("r/", "pack.zip") + "&", R"({"data":{"success":true}})",
       ""},
      {"a file dragged into a folder",
       page + "task=DragOver&items=" + Escaped(R"([{"basepath":"","name":"a.csv","type":"file"}])") +
           "&target=" + Item("", "r", "dir") + "&",
       R"({"data":{"success":true}})", ""},
      {"a rename", page + "task=rename&item=" + Item("r/", "a.csv") + "&newname=b.csv&", R"({"data":{"success":true}})", ""},
      {"a duplicate", page + "task=duplicate&items=" + Escaped(R"([{"basepath":"r/","name":"b.csv","type":"file"}])") + "&",
       R"({"data":{"success":true}})", ""},
      {"a deletion", page + "task=delete&items=" + Escaped(R"([{"basepath":"r/","name":"new.txt","type":"file"}])") + "&",
       R"({"data":{"success":true}})", ""},
      {"a refusal", page + "task=delete&items=" + Escaped(R"([{"basepath":"","name":"../x"}])") + "&",
       R"({"error":"invalid name for delete\n"})", ""},
  };
  for (const TExchange& step : changes) Exchange(*client, step);
  EndSession(*client);

  EXPECT_EQ(FileText(data / "r" / "x" / "y.txt"), "unpacked");
  EXPECT_EQ(FileText(data / "r" / "b.csv"), "A\n1\n");
  // The duplicate gets " - Copy" before its extension and leaves b.csv in place.
  EXPECT_EQ(FileText(data / "r" / "b - Copy.csv"), "A\n1\n");
  EXPECT_FALSE(fs::exists(data / "a.csv"));
  EXPECT_FALSE(fs::exists(data / "r" / "new.txt"));
  std::string audit;
  // The log files' names and number are left open: their texts are joined in whatever order the
  // folder gives, so each entry is searched for on its own.
  for (const auto& entry : fs::recursive_directory_iterator(Root / "auditlogs"))
    if (entry.is_regular_file()) audit += FileText(entry.path());
  // These are fragments of entries, with "/" escaped as "\/" as in the log. The download and
  // duplicate fragments stop at the opening quote of a value, so that value is not checked.
  for (const std::string entry :
       {R"("category":"Data access","task":"Upload server data","file":"new.txt")",
        R"("category":"Data access","task":"Upload server data","file":"sub\/b.bin")",
        R"("category":"Data access","task":"Download file","filename":")",
        R"("category":"Data access","task":"Rename server data","old":"a.csv","new":"b.csv")",
        R"("category":"Data access","task":"Duplicate server data","old":")",
        R"("category":"Data access","task":"Delete server data","file":"r\/new.txt")"})
    EXPECT_NE(audit.find(entry), std::string::npos) << entry << "\n" << audit;
}

// The console's first requests come before ".init": the tree and its expansion state answer there
// too, and keep their state once the session chose no workspace.
TEST_F(WebLiveStdioFileBrowser, TheTreeAnswersBeforeTheSessionIsInitialised) {
  // A single empty folder keeps the reply to one node without time or size, so its whole text can
  // be compared.
  fs::create_directories(Root / "serverdata" / "r");
  auto client = Start();
  const std::string page = "&type=superadmin&subtype=serverdatafiles&";
  Exchange(*client, {"the login",
                     "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
                     R"({"data":{"success":true}})", ""});
  const std::string closed =
      R"({"data":{"treedata":[{"nodeid":".\/r\/","parentid":"-1","name":"r","type":"dir","modified":"","size":"","opened":false,"details":{"editablefile":false,"filetoolarge":false},"basepath":""}]}})";
  std::string opened = closed;
  // The first "false" in the text is the value of "opened"; those in "details" come later and stay
  // as they are.
  opened.replace(opened.find("false"), 5, "true");
  const TExchange steps[] = {
      {"the tree", page + "task=getInfo&", closed, ""},
      {"a folder opened", page + "task=Open&nodeid=.%2Fr%2F&", R"({"data":null})", ""},
      {"the tree with it open", page + "task=getInfo&", opened, ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  client->Request("&type=.init&workspace=_none&tag=t1&");
  // The same text as before ".init": choosing no workspace must not close the folder again.
  Exchange(*client, {"the tree after the session's start", page + "task=getInfo&", opened, ""});
  EndSession(*client);
}

}  // namespace
