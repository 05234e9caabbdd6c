/*
 * Checks how a core finds, guards and rewrites the files it serves to the client. A path is first
 * held to a strict form, then looked for in the given folder and last among the built-in
 * resources; a file found nowhere is an empty text, while a path that leaves the folder is an
 * exception. Pages and style sheets have their "ludata:" references replaced by data URIs and
 * their "luurl:" references by links, and embedded files go through the same steps.
 * ApplicationSettings.json is not served as it lies there but put together from the file, facts
 * about the server and the server's overrides. Log messages are collected for the whole process,
 * so the fixtures empty the collection before and after each test.
 */
#include "core/UCoreResources.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "service/UVersionInfo.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::IsEmpty;

// Base64 as OpenSSL writes it, to check the encoder of the data URIs against.
std::string OpenSslBase64(const std::string& bytes) {
  // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL. For 11
  // bytes that is 4 * 4 + 1 = 17.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this cuts it off: 17 becomes 16.
  text.resize(static_cast<size_t>(length));
  return text;
}

std::string DataUri(const std::string& contentType, const std::string& bytes) {
  return "data:" + contentType + ";base64," + OpenSslBase64(bytes);
}

// Bytes that are no text: a line break, a NUL and bytes above 0x7F.
const std::string LogoBytes("\x89PNG\r\n\x1a\n\0\xff\xfe", 11);

// A workspace core of a web-live process whose resources folder holds a locale and a note.
class ResourceFiles : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // Drops messages that earlier tests left behind, which would otherwise appear in this test's
    // expectations.
    TakeCollectedLogMessages();
    FCore = std::make_unique<TCore>(atDataServer, std::string("{}"));
    lu_test::SelectWorkspace(*FCore, "alice/ws1");
    fs::create_directories(Folder() + "locales");
    // The file has a comment line and also "//" inside a string, so removing comments must tell
    // the two apart.
    WriteFile(Folder() + "locales/nl.json", "{\n// Dutch\n\"url\": \"http://x\"\n}\n");
    WriteFile(Folder() + "notes.txt", "a // b\n");
  }
  void TearDown() override {
    // The core goes before the messages are emptied and the root is taken down, the reverse of the
    // set-up.
    FCore.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  std::string Folder() const { return Root() + "workspaces/alice/ws1/resources/"; }
  // An empty folder means that only the built-in resources are searched.
  std::string Read(const std::string& folder, const std::string& path) const {
    return FCore->GetProductSettingsJson(folder, path);
  }

  std::unique_ptr<TCore> FCore;
};

// Of a comment line in a .json file the text goes but the line break stays, so line numbers do not
// shift: "{\n// Dutch\n" becomes "{\n\n". A "./" at the start of the path is accepted.
TEST_F(ResourceFiles, ReadsTheFileUnderTheFolder) {
  EXPECT_EQ(Read(Folder(), "locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(Read(Folder(), "./locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(Read(Folder().substr(0, Folder().size() - 1), "locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n")
      << "no trailing slash";
  EXPECT_EQ(Read(Folder(), "notes.txt"), "a // b\n") << "only .json files lose comments";
  // Here the core takes the folder from its own selection instead of an argument.
  EXPECT_EQ(FCore->GetResourceText("locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
}

// Absence is no exception, so a caller cannot tell a missing file from an empty one by the text.
TEST_F(ResourceFiles, MissingFilesGiveTheEmptyText) {
  EXPECT_EQ(Read(Folder(), "locales/fr.json"), "");
  EXPECT_EQ(Read("", "locales/nl.json"), "") << "no folder: built-in resources only";
  EXPECT_EQ(Read(Folder(), "locales"), "") << "a folder is no file";
}

// The form of the path is judged, not whether something lies there: "a|b" names no file and still
// gives the error instead of an empty text. A "./" is refused in the middle, though it may stand
// at the start.
TEST_F(ResourceFiles, PathsThatCouldLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    // A std::string, because one row has a NUL inside: 15 characters, the NUL and 4 more make its
    // length of 20. A C string would end at the NUL and look like a valid path.
    std::string path;
  } rows[] = {
      {"DotDotComponent", "locales/../../etc/passwd"},
      {"LeadingDotDot", "../res/locales/nl.json"},
      {"OnlyDotDot", ".."},
      {"BackslashDotDot", "locales\\..\\nl.json"},
      {"InnerDotStep", "locales/./nl.json"},
      {"Colon", "C:/x.json"},
      {"Star", "locales/*.json"},
      {"Pipe", "a|b"},
      {"Angles", "a<b>"},
      {"Question", "nl.json?x"},
      {"LineFeed", "locales/nl.json\n"},
      {"CarriageReturn", "locales/\rnl.json"},
      {"Nul", std::string("locales/nl.json\0.txt", 20)},
      {"Absolute", "/etc/passwd"},
      {"Empty", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::exception>([&] { Read(Folder(), row.path); }), "Invalid path.") << row.name;
  EXPECT_EQ(Read(Folder(), "locales/nl..json"), "") << "dots inside a name are no component";
}

TEST_F(ResourceFiles, TheBuiltInFolderServesTheDefaultPictures) {
  const struct {
    const char* name;
    // The first bytes that mark the picture format, enough to tell a real PNG or JPEG from an
    // empty or damaged text.
    std::string signature;
  } pictures[] = {
      {"favicon.png", "\x89PNG"}, {"lu_favicon.png", "\x89PNG"}, {"lu_header.png", "\x89PNG"}, {"lulogo.png", "\x89PNG"},
      {"lu_bg1.jpg", "\xff\xd8\xff"}, {"lu_bg2.jpg", "\xff\xd8\xff"}, {"lu_bg3.jpg", "\xff\xd8\xff"},
  };
  for (const auto& picture : pictures) {
    const std::string bytes = Read("", picture.name);
    EXPECT_TRUE(bytes.starts_with(picture.signature)) << picture.name;
    // The built-in folder is the second place searched, so asking with a folder that lacks the
    // picture gives the same bytes.
    EXPECT_EQ(Read(Folder(), picture.name), bytes) << picture.name << ": the folder lacks it";
  }
  WriteFile(Folder() + "favicon.png", LogoBytes);
  EXPECT_EQ(Read(Folder(), "favicon.png"), LogoBytes) << "the application set's own picture comes first";
  EXPECT_EQ(Read("", "other.png"), "");
}

// None of these paths contains "..", so their form passes. The refusal must come from where a link
// leads: a link to a file outside and a file below a linked folder are both caught, while a link
// to a neighbour is not.
TEST_F(ResourceFiles, LinksOutOfTheResourcesFolderAreRefused) {
  fs::create_directories(Root() + "outside");
  WriteFile(Root() + "outside/secret.txt", "secret");
  WriteFile(Root() + "secret.json", "{\"secret\": 1}");
  fs::create_symlink(Root() + "secret.json", Folder() + "settings.json");
  fs::create_directory_symlink(Root() + "outside", Folder() + "more");
  fs::create_symlink(Folder() + "notes.txt", Folder() + "alias.txt");
  EXPECT_EQ(ErrorText<lu::exception>([&] { Read(Folder(), "settings.json"); }), "Invalid path.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { Read(Folder(), "more/secret.txt"); }), "Invalid path.");
  // Rewriting does not swallow the error, unlike a missing file, which merely leaves an empty
  // reference.
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              FCore->RewriteResourceUrls("'ludata:resources/settings.json'", Folder());
            }),
            "Invalid path.")
      << "an embedded file passes the same rule";
  EXPECT_EQ(Read(Folder(), "alias.txt"), "a // b\n") << "a link that stays inside is read";
  EXPECT_EQ(Read(Folder(), "more/gone.txt"), "") << "a missing file is looked for in the built-in folder";
}

// The extension includes its dot and is compared exactly as written, so ".PNG" and "png" both fall
// back to application/octet-stream. Callers that want case ignored must lower it first.
TEST(ContentTypeOfExtension, ByTheExtensionAsWritten) {
  const struct {
    const char* extension;
    const char* type;
  } rows[] = {
      {".png", "image/png"},         {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
      {".html", "text/html"},        {".htm", "text/html"},  {".css", "text/css"},
      {".json", "application/json"}, {".PNG", "application/octet-stream"},
      {".svg", "application/octet-stream"}, {"", "application/octet-stream"}, {"png", "application/octet-stream"},
  };
  for (const auto& row : rows) EXPECT_EQ(ContentTypeOfExtension(row.extension), row.type) << row.extension;
}

// References in the texts of the resources folder, which holds a picture, a style sheet that
// embeds it, and a page.
class ResourceReferences : public ResourceFiles {
 protected:
  void SetUp() override {
    ResourceFiles::SetUp();
    WriteFile(Folder() + "logo.png", LogoBytes);
    // The same bytes under a capital extension, so that a difference between the two can only come
    // from the name.
    WriteFile(Folder() + "LOGO.PNG", LogoBytes);
    // Holds a reference itself, so embedding this file takes two levels of rewriting.
    WriteFile(Folder() + "style.css", "a{background:url(\"ludata:resources/logo.png\")}");
  }
  std::string Rewrite(const std::string& text) const { return FCore->RewriteResourceUrls(text, Folder()); }
};

TEST_F(ResourceReferences, EdgesOfTheRewriting) {
  // The inner picture is embedded first and the finished style sheet is encoded afterwards; the
  // other way round, the reference would be hidden inside the Base64.
  const std::string styleEmbedded =
      "a{background:url(\"" + DataUri("image/png", LogoBytes) + "\")}";
  // A reference starts right after a quote and ends at the next quote of the same kind; the other
  // kind is part of the path. Scheme and folder word must match exactly. A reference that is never
  // closed is left as it is, and the search goes on behind its start, so a complete one inside it
  // is still rewritten.
  const struct {
    const char* name;
    std::string text;
    // Put in front of links, as in "t1/resources/help.html"; when it is empty there is no slash
    // either. Data URIs do not use it.
    std::string clientTag;
    std::string rewritten;
  } rows[] = {
      {"SingleQuotedPicture", "<img src='ludata:resources/logo.png'>", "",
       "<img src='" + DataUri("image/png", LogoBytes) + "'>"},
      {"DoubleQuotedPicture", "x=\"ludata:resources/logo.png\";", "", "x=\"" + DataUri("image/png", LogoBytes) + "\";"},
      {"LinkWithoutClientTag", "<a href=\"luurl:resources/help.html\">", "", "<a href=\"resources/help.html\">"},
      {"LinkWithClientTag", "<a href=\"luurl:resources/help.html\">", "t1", "<a href=\"t1/resources/help.html\">"},
      {"OldFolderWord", "'ludata:lucustom/logo.png'", "", "'" + DataUri("image/png", LogoBytes) + "'"},
      {"CapitalExtensionIsNoPicture", "'ludata:resources/LOGO.PNG'", "",
       "'" + DataUri("application/octet-stream", LogoBytes) + "'"},
      {"EmbeddedStyleSheetIsRewrittenToo", "'ludata:resources/style.css'", "", "'" + DataUri("text/css", styleEmbedded) + "'"},
      {"UnterminatedReference", "a 'ludata:resources/logo.png and on", "", "a 'ludata:resources/logo.png and on"},
      {"UnterminatedThenAComplete", "'luurl:resources/x \"luurl:resources/y\"", "", "'luurl:resources/x \"resources/y\""},
      {"OtherQuoteInsideThePath", "'luurl:resources/a\"b'", "", "'resources/a\"b'"},
      {"MissingFile", "<img src=\"ludata:resources/gone.png\">", "", "<img src=\"\">"},
      {"SchemeWithoutQuote", "ludata:resources/logo.png", "", "ludata:resources/logo.png"},
      {"UnknownFolderWord", "'ludata:images/logo.png'", "", "'ludata:images/logo.png'"},
      {"CaseOfTheSchemeCounts", "'LUDATA:resources/logo.png'", "", "'LUDATA:resources/logo.png'"},
      {"NoReference", "plain", "", "plain"},
  };
  for (const auto& row : rows) {
    // The tag lives in the core, which all rows share, so every row sets it, the empty one too.
    FCore->FClientTag = row.clientTag;
    EXPECT_EQ(Rewrite(row.text), row.rewritten) << row.name;
  }
  FCore->FClientTag.clear();
}

TEST_F(ResourceReferences, MissingFilesAndTheOldFolderWordAreLogged) {
  TakeCollectedLogMessages();
  // The messages come in the order of the references. The link to help.html only gets the warning
  // about its folder word: the file is missing too, but links are not looked up.
  Rewrite("'ludata:resources/gone.png' 'luurl:lucustom/help.html'");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: path for the resource does not exist: gone.png.",
                          "Warning: 'lucustom/' url prefix is deprecated, use 'resources/' instead (help.html)."));
}

TEST_F(ResourceReferences, AReferenceLeavingTheFolderStopsTheRewriting) {
  // The exception passes through, so the "ok" already handled is not returned as a partial result.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Rewrite("ok 'ludata:resources/../secret.json'"); }), "Invalid path.");
  EXPECT_EQ(Rewrite("'luurl:resources/../x'"), "'resources/../x'") << "a link is no read; the client resolves it";
}

// A reference to a file that is still being embedded becomes empty, which ends the recursion. The
// message names the file that came round again.
TEST_F(ResourceReferences, AFileEmbeddingItselfIsServedWithAnEmptyReference) {
  WriteFile(Folder() + "a.css", "a{x:url('ludata:resources/a.css')}");
  WriteFile(Folder() + "b.css", "b{y:url('ludata:resources/c.css')}");
  WriteFile(Folder() + "c.css", "c{z:url('ludata:resources/b.css')}");
  TakeCollectedLogMessages();
  EXPECT_EQ(Read(Folder(), "a.css"), "a{x:url('')}");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: resource embeds itself: a.css"));

  // Traced from b.css: it embeds c.css, which refers back to b.css. That file is still open, so
  // the innermost reference is empty, and c.css is embedded in this form.
  const std::string cEmbedded = "c{z:url('')}";
  EXPECT_EQ(FCore->GetResourceResponse("b.css").Text(), "b{y:url('" + DataUri("text/css", cEmbedded) + "')}");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: resource embeds itself: b.css"));

  // The second reference spells the same file with "./". Only files open at the moment count as a
  // loop, so b.css is embedded in full both times.
  WriteFile(Folder() + "page.html", "<link href='ludata:resources/b.css'><i src='ludata:resources/./b.css'>");
  const std::string bOnce = "b{y:url('" + DataUri("text/css", cEmbedded) + "')}";
  EXPECT_EQ(Read(Folder(), "page.html"),
            "<link href='" + DataUri("text/css", bOnce) + "'><i src='" + DataUri("text/css", bOnce) + "'>")
      << "a file embedded twice side by side is no loop";
}

TEST_F(ResourceReferences, ADataUriOfAValue) {
  // Works on a whole value without quotes, as found in the settings. Only a "ludata:" value
  // changes; other text and "luurl:" links are returned as they came. The core stays owned by the
  // fixture.
  const ResourceReferenceToDataUri toDataUri{FCore.get()};
  EXPECT_EQ(toDataUri("ludata:resources/logo.png"), DataUri("image/png", LogoBytes));
  EXPECT_EQ(toDataUri("resources/logo.png"), "resources/logo.png");
  EXPECT_EQ(toDataUri("luurl:resources/logo.png"), "luurl:resources/logo.png");
  EXPECT_EQ(toDataUri("ludata:resources/gone.png"), "");
  EXPECT_EQ(toDataUri(""), "");
}

// Whether a file is rewritten depends on its extension in any case: .html is, .txt and .json are
// not. The JSON row would differ for ApplicationSettings.json, whose references do become data
// URIs.
TEST_F(ResourceReferences, PagesAndStyleSheetsAreRewrittenWhateverTheirCase) {
  WriteFile(Folder() + "HELP.HTML", "<img src='ludata:resources/logo.png'>");
  WriteFile(Folder() + "notes.txt", "<img src='ludata:resources/logo.png'>");
  WriteFile(Folder() + "data.json", "{\"logo\": \"ludata:resources/logo.png\"}");
  EXPECT_EQ(Read(Folder(), "HELP.HTML"), "<img src='" + DataUri("image/png", LogoBytes) + "'>");
  EXPECT_EQ(Read(Folder(), "notes.txt"), "<img src='ludata:resources/logo.png'>");
  EXPECT_EQ(Read(Folder(), "data.json"), "{\"logo\": \"ludata:resources/logo.png\"}");
  // A picture must come back byte for byte, with its NUL and line breaks.
  EXPECT_EQ(Read(Folder(), "LOGO.PNG"), LogoBytes);
}

// "_ServerSettings" of a server whose settings leave everything at its default but the report id.
std::string DefaultServerBlock() {
  // Expectations are compared as text, so the order of the members matters. The install id is the
  // "SendMailReportId" that the tests pass in. The two facts about the build are asked at run
  // time, because they depend on how the tests were built.
  return std::string(R"({"HasSMTP":false,"SessionTimeout":0,"InstallId":"inst-7","FeatureMode":"stable",)") +
         R"("DeveloperMode":"dmInternal","DisallowLargeDataExports":false,"HasLDAP":false,"HasAzureAD":false,)" +
         R"("HasIntegratedWindowsAuthentication":false,"HasSaml":false,"EndUserConsentMessageHtml":"",)" +
         R"("SuperAdminTotpEnabled":false,"AutoLogin":"alNone","IsPreviewRelease":)" +
         (IsPreviewRelease() ? "true" : "false") + R"(,"IsTestBuild":)" + (IsTestBuild() ? "true" : "false") +
         R"(,"UseEdgeActivitySliders":false,"UseNonProductionBanner":false,"ShowExportApplicationStructure":false})";
}

// The client settings of web-live cores run from an installed build (so that no theme is compiled
// without colours), one core per server settings text.
class ClientSettings : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // The layout lies under the root, so it can only be set up after the base.
    FBuild.emplace(lu_test::LayoutAt(Root() + "builds/b1/bin/Lumora", Root()));
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    // Undone while the root still exists, before the base takes it down.
    FBuild.reset();
    ConfigRootTest::TearDown();
  }
  // Server settings are given to the constructor, so every settings text needs a core of its own.
  // The workspace is always the same, which lets Resources() be a fixed path.
  std::unique_ptr<TCore> InWorkspace(const std::string& serverSettings) const {
    auto core = std::make_unique<TCore>(atWebLive, serverSettings);
    core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*core, "alice/ws1");
    return core;
  }
  std::string Resources() const { return Root() + "workspaces/alice/ws1/resources/"; }

  // Optional, so that its lifetime can start and end inside SetUp and TearDown instead of spanning
  // the whole fixture.
  std::optional<lu_test::TScopedInstallLayout> FBuild;
};

TEST_F(ClientSettings, FromTheSettingsFileAndTheServer) {
  const std::string block = DefaultServerBlock();
  // Members from the file come first and the server block follows; the comma is written only when
  // there are members.
  const auto withBlock = [](const std::string& members, const std::string& serverBlock) {
    return "{" + members + (members.empty() ? "" : ",") + "\"_ServerSettings\":" + serverBlock + "}";
  };
  // Works on a copy of the default block. The searched text must occur in it: otherwise find gives
  // npos and replace throws std::out_of_range, so a typing error in a row cannot go unnoticed.
  const auto replaced = [&block](const std::string& from, const std::string& to) {
    std::string text = block;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The expected order shows the steps. The server block is added to the file's members before the
  // overrides are merged, so an override can change the block, and a new key such as "z" comes
  // after it. Old keys are renamed last, because an override may bring one too. Merging goes into
  // objects, as {"c":1} and {"b":2} give {"c":1,"b":2}, while other values are replaced. A boolean
  // HasSMTP of the file decides the one in the block; the text "no" is kept but leaves the
  // server's answer.
  const struct {
    const char* name;
    std::string server;
    // No value means that no file is written, which differs from an empty file; both must give the
    // server block alone.
    std::optional<std::string> file;
    // In the row of server facts the build-dependent part is cut out of the default block. The key
    // "IsPreviewRelease" with its quotes and colon has 19 characters, so the piece starts at its
    // value and runs up to the comma before "UseEdge...".
    std::string expected;
  } rows[] = {
      {"NoSettingsFile", "{}", std::nullopt, withBlock("", block)},
      {"EmptyFile", "{}", "", withBlock("", block)},
      {"BrokenFile", "{}", "{\"a\": 1,", withBlock("", block)},
      {"NoObject", "{}", "[1, 2]", withBlock("", block)},
      {"CommentLinesGo", "{}", "{\n  // note\n  \"a\": \"b\"\n}", withBlock(R"("a":"b")", block)},
      {"ServerWithSmtp", R"({"MailSettings": {"SMTP": "mail.example"}})", "{}",
       withBlock("", replaced(R"("HasSMTP":false)", R"("HasSMTP":true)"))},
      {"OwnHasSmtpFalseOverAServerWithSmtp", R"({"MailSettings": {"SMTP": "mail.example"}})", R"({"HasSMTP": false})",
       withBlock(R"("HasSMTP":false)", block)},
      {"OwnHasSmtpTrueWithoutSmtp", "{}", R"({"HasSMTP": true})",
       withBlock(R"("HasSMTP":true)", replaced(R"("HasSMTP":false)", R"("HasSMTP":true)"))},
      {"OwnHasSmtpThatIsNoBoolean", R"({"MailSettings": {"SMTP": "mail.example"}})", R"({"HasSMTP": "no"})",
       withBlock(R"("HasSMTP":"no")", replaced(R"("HasSMTP":false)", R"("HasSMTP":true)"))},
      {"EmptySmtpEntry", R"({"MailSettings": {"SMTP": ""}})", "{}", withBlock("", block)},
      {"ServerFacts",
       R"({"SessionTimeout": 30, "FeatureMode": "beta", "DeveloperMode": "wizard", "DisallowLargeDataExports": true,
           "EndUserConsentMessageHtml": "<b>\"ok\"</b>", "SuperAdminTotpEnabled": true, "AutoLogin": "both",
           "UseEdgeActivitySliders": true, "UseNonProductionBanner": true, "ShowExportApplicationStructure": true})",
       "{}",
       withBlock("", R"({"HasSMTP":false,"SessionTimeout":30,"InstallId":"inst-7","FeatureMode":"beta",)"
                     R"("DeveloperMode":"dmWizard","DisallowLargeDataExports":true,"HasLDAP":false,"HasAzureAD":false,)"
                     R"("HasIntegratedWindowsAuthentication":false,"HasSaml":false,)"
                     R"("EndUserConsentMessageHtml":"<b>\"ok\"</b>","SuperAdminTotpEnabled":true,"AutoLogin":"alBoth",)"
                     R"("IsPreviewRelease":)" +
                         block.substr(block.find("\"IsPreviewRelease\":") + 19,
                                      block.find(",\"UseEdge") - block.find("\"IsPreviewRelease\":") - 19) +
                         R"(,"UseEdgeActivitySliders":true,"UseNonProductionBanner":true,)"
                         R"("ShowExportApplicationStructure":true})")},
      {"EveryProvider",
       R"({"ExternalAuthenticationProviders": {"ldap": {"url": "ldap://h"}, "azureAd": {"tenant": "t"},
           "integratedWindowsAuthentication": {"on": true}, "saml": {"idp": "i"}}})",
       "{}",
       withBlock("", replaced(R"("HasLDAP":false,"HasAzureAD":false,"HasIntegratedWindowsAuthentication":false,)"
                              R"("HasSaml":false)",
                              R"("HasLDAP":true,"HasAzureAD":true,"HasIntegratedWindowsAuthentication":true,)"
                              R"("HasSaml":true)"))},
      {"ProviderWithEmptySettingsCountsAsAbsent",
       R"({"ExternalAuthenticationProviders": {"saml": {}, "azureAd": {"tenant": "t"}}})", "{}",
       withBlock("", replaced(R"("HasAzureAD":false)", R"("HasAzureAD":true)"))},
      {"ProviderNamesAreExact", R"({"ExternalAuthenticationProviders": {"LDAP": {"url": "ldap://h"}}})", "{}",
       withBlock("", block)},
      {"OverrideMergesObjectsAndReplacesTheRest", R"({"OverrideApplicationSettings": {"x": {"b": 2}, "y": "s", "z": 3}})",
       R"({"x": {"c": 1}, "y": {"k": 1}})", R"({"x":{"c":1,"b":2},"y":"s","_ServerSettings":)" + block + R"(,"z":3})"},
      {"OverrideReachesTheServerBlock", R"({"OverrideApplicationSettings": {"_ServerSettings": {"HasSaml": true}}})", "{}",
       withBlock("", replaced(R"("HasSaml":false)", R"("HasSaml":true)"))},
      {"AServerBlockOfTheFileIsReplaced", "{}", R"({"_ServerSettings": "mine", "a": 1})",
       R"({"_ServerSettings":)" + block + R"(,"a":1})"},
      {"OldKeysTakeTheirNewNames", "{}",
       R"({"ProjectPageIFrameURL": "u", "viewerBackground": "v", "texts": {"!!ProjectFooter": "f", "!!Other": "o"}})",
       // A removed member's place goes to the last one.
       withBlock(R"("ApplicationListIFrameUrl":"u","applicationBackground":"v",)"
                 R"("texts":{"!!ApplicationListFooterHtml":"f","!!Other":"o"})",
                 block)},
      {"TheNewKeyWinsAndTheOldGoes", "{}", R"({"projectBackground": "old", "mainBackground": "new"})",
       R"({"_ServerSettings":)" + block + R"(,"mainBackground":"new"})"},
      {"OverrideWithAnOldKeyIsRenamedToo", R"({"OverrideApplicationSettings": {"viewerBackground": "o"}})", "{}",
       R"({"_ServerSettings":)" + block + R"(,"applicationBackground":"o"})"},
      {"TextsThatAreNoObjectStay", "{}", R"({"texts": "!!ProjectFooter"})", withBlock(R"("texts":"!!ProjectFooter")", block)},
      {"ReferencesBecomeDataUris", "{}", R"({"logo": "ludata:resources/logo.png", "help": "luurl:resources/h.html"})",
       withBlock(R"("logo":")" + DataUri("image/png", LogoBytes) + R"(","help":"resources/h.html")", block)},
  };
  for (const auto& row : rows) {
    // Adds the report id to the row's JSON as text: the closing brace is cut off, a comma is set
    // unless the object is empty, and a new end is added. So "{}" becomes an object with this one
    // member, and each row's text must end in its brace.
    const std::string settings = row.server.substr(0, row.server.size() - 1) +
                                 (row.server == "{}" ? "" : ",") + R"("SendMailReportId": "inst-7"})";
    // The previous row's file is gone before the selection loads the settings.
    fs::remove_all(Resources());
    const auto core = InWorkspace(settings);
    fs::create_directories(Resources());
    WriteFile(Resources() + "logo.png", LogoBytes);
    // Written only after the selection, so the calls below must read the file when they are asked.
    if (row.file) WriteFile(Resources() + "ApplicationSettings.json", *row.file);
    EXPECT_EQ(core->GetProductSettingsJson(Resources(), "ApplicationSettings.json"), row.expected) << row.name;
    // The way over the core's own selection must give the same text as the one with an explicit
    // folder.
    EXPECT_EQ(core->GetResourceText("ApplicationSettings.json"), row.expected) << row.name;
  }
  // Drawn once for all rows, so neither the broken file nor the one that holds an array may have
  // logged anything.
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty()) << "a broken file is no error";
}

// The favicon is taken from the nearest source: the file's own entry, then favicon.png in the
// folder, then the built-in picture. Each step below adds a source that takes precedence over
// those before it.
TEST_F(ClientSettings, ALegacyCoreAddsTheDefaultFavicon) {
  auto core = std::make_unique<TCore>(atWebLive, std::string(R"({"DefaultEnvironment": "_legacy", "SendMailReportId": "inst-7"})"));
  // No real workspace is named, and the server's default environment "_legacy" applies.
  core->SetWorkspace("_none", "", "");
  const std::string builtIn = core->GetProductSettingsJson("", "favicon.png");
  // With an empty picture the comparisons below would say nothing about where the favicon comes
  // from.
  ASSERT_FALSE(builtIn.empty());
  const std::string block = DefaultServerBlock();
  // There is no resources folder yet, so the built-in picture is used. The entry is put in before
  // the server block, as the order shows.
  EXPECT_EQ(core->GetResourceText("ApplicationSettings.json"),
            R"({"favicon":")" + DataUri("image/png", builtIn) + R"(","_ServerSettings":)" + block + "}");
  const std::string folder = Root() + "resources/";
  fs::create_directories(folder);
  EXPECT_EQ(core->GetProductSettingsJson(folder, "ApplicationSettings.json"),
            R"({"favicon":")" + DataUri("image/png", builtIn) + R"(","_ServerSettings":)" + block + "}")
      << "a folder without its own picture";
  WriteFile(folder + "favicon.png", LogoBytes);
  EXPECT_EQ(core->GetProductSettingsJson(folder, "ApplicationSettings.json"),
            R"({"favicon":")" + DataUri("image/png", LogoBytes) + R"(","_ServerSettings":)" + block + "}");
  // An entry in the file is kept as written, even with a picture in the folder. "mine.png" has no
  // "ludata:" in front, so it is not embedded either.
  WriteFile(folder + "ApplicationSettings.json", R"({"favicon": "mine.png"})");
  EXPECT_EQ(core->GetProductSettingsJson(folder, "ApplicationSettings.json"),
            R"({"favicon":"mine.png","_ServerSettings":)" + block + "}");

  const auto workspace = InWorkspace(R"({"SendMailReportId": "inst-7"})");
  EXPECT_EQ(workspace->GetResourceText("ApplicationSettings.json"), R"({"_ServerSettings":)" + block + "}")
      << "only legacy mode adds it";
}

// What the request dispatcher serves: a picture, a page with its references rewritten and the
// client settings, from a workspace, from a release and from the built-in folder.
TEST_F(ClientSettings, RepliesFromAWorkspaceAReleaseAndTheBuiltInFolder) {
  const std::string page = "<img src=\"ludata:resources/logo.png\"><a href='luurl:resources/h.html'>";
  const std::string rewritten = "<img src=\"" + DataUri("image/png", LogoBytes) + "\"><a href='resources/h.html'>";
  const std::string settings = R"({"SendMailReportId": "inst-7", "Environments": ["prod"]})";
  const std::string clientSettings = R"({"title":"T","_ServerSettings":)" + DefaultServerBlock() + "}";
  // The same table is run against every source, so a workspace and a release with equal files must
  // give equal replies. Rows that neither holds show the built-in folder and the reply for a
  // missing file.
  const auto expectReplies = [&](const TCore& core, const std::string& where) {
    const struct {
      const char* path;
      std::string body;
      const char* type;
    } rows[] = {
        {"logo.png", LogoBytes, "image/png"},
        {"LOGO.PNG", LogoBytes, "image/png"},
        {"page.html", rewritten, "text/html"},
        {"ApplicationSettings.json", clientSettings, "application/json"},
        {"lu_bg2.jpg", core.GetProductSettingsJson("", "lu_bg2.jpg"), "image/jpeg"},
        {"gone.css", "", "text/css"},
        {"gone.bin", "", "application/octet-stream"},
    };
    for (const auto& row : rows) {
      // A missing file still gives a reply, with an empty body and the type of its extension. The
      // extension's case is ignored here: LOGO.PNG is served as image/png, although
      // ContentTypeOfExtension itself does not know ".PNG".
      TWebResponse reply = core.GetResourceResponse(row.path);
      EXPECT_EQ(reply.Text(), row.body) << where << ": " << row.path;
      // Compares the whole map, so a further header would fail the test too.
      EXPECT_EQ(reply.Headers, (std::map<std::string, std::string>{{"Content-Type", row.type}})) << where << ": " << row.path;
    }
    // The row above takes its expected bytes from the core itself; this check makes sure they are
    // a JPEG and not empty.
    EXPECT_EQ(core.GetResourceResponse("lu_bg2.jpg").Text().substr(0, 3), "\xff\xd8\xff") << where;
  };
  // Paths are relative to the application set, so one list can fill both the workspace folder and
  // the release.
  const lu_test::TReleaseFiles files = {{"resources/logo.png", LogoBytes},
                                        {"resources/LOGO.PNG", LogoBytes},
                                        {"resources/page.html", page},
                                        {"resources/ApplicationSettings.json", "{\n// title\n\"title\": \"T\"}"}};

  const auto workspace = InWorkspace(settings);
  fs::create_directories(Resources());
  for (const auto& [path, content] : files) WriteFile(Root() + "workspaces/alice/ws1/" + path, content);
  expectReplies(*workspace, "workspace");

  const std::string tag = Release("prod", files);
  // A second core, as the first one has already selected its workspace.
  TCore environment(atWebLive, settings);
  environment.SetEnvironment("prod", tag);
  expectReplies(environment, "release");
  // The path rule holds for a release as well, and no reply is made in that case.
  EXPECT_EQ(ErrorText<lu::exception>([&] { environment.GetResourceResponse("../page.html"); }), "Invalid path.");
}

TEST_F(ClientSettings, TheBaseUrlOfLinksBackToTheServer) {
  const struct {
    const char* name;
    std::string server;
    std::string sessionUrl;
    std::string expected;
  } rows[] = {
      {"MailSetting", R"({"MailSettings": {"BaseUrlOverride": "https://lumora.example/"}})", "https://other/", "https://lumora.example/"},
      {"MailSettingWithoutSlash", R"({"MailSettings": {"BaseUrlOverride": "https://lumora.example/app"}})", "",
       "https://lumora.example/app/"},
      {"SessionUrlUpToItsQuery", "{}", "https://host/app?tab=1&x=2", "https://host/app/"},
      {"SessionUrlEndingInASlash", "{}", "https://host/app/", "https://host/app/"},
      {"EmptyMailSettingFallsBack", R"({"MailSettings": {"BaseUrlOverride": ""}})", "https://host/a", "https://host/a/"},
      {"OnlyAQuery", "{}", "?tab=1", ""},
      {"Nothing", "{}", "", ""},
  };
  for (const auto& row : rows) {
    TCore core(atWebLive, row.server);
    // Set after the core is made and without selecting anything; the base URL needs only the
    // server settings and the session.
    core.UserSession.SessionUrl = row.sessionUrl;
    EXPECT_EQ(core.BaseUrlOverride(), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
