#include "service/UCredentialStore.h"

#include "UExceptions.h"
#include "USslCrypto.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "log/ULogging.h"
#include "service/UKeyVaultCredentialStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;
using testing::StartsWith;

const char* const NotFound = "' not loaded because it does not exist in the key store file.";
const char* const NotAString = "' not loaded because it is not a string value.";

// The text of one store file as a user would edit it, with comment lines and members of every kind.
const std::string StoreText =
    "// secrets of the test installation\n"
    "{\n"
    "  \"is-a-string\": \"123\",\n"
    "\t // \"commented\": \"gone\",\n"
    "  \"not-a-string\": 123,\n"
    "  \"mail\": \"p\\u00e4ss \\\"word\\\"\",\n"
    "  \"null\": null, \"flag\": true, \"list\": [\"a\"], \"object\": {\"inner\": \"x\"},\n"
    "  \"empty\": \"\"\n"
    "}\n";

// Every store is checked for silence: secrets must never reach a log.
class CredentialStore : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    FPassPhrase = SslPassPhrase();
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    SetSslPassPhrase(FPassPhrase);
    EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
  }
  void WriteEncrypted(const std::string& path, const std::string& text) {
    const std::vector<uint8_t> bytes = SslEncrypt(text);
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
  }
  std::string Decrypted(const std::string& path) {
    const std::string bytes = ReadFile(path);
    return SslDecrypt(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }

  std::string FPassPhrase;
};

struct TLookupCase {
  const char* name;
  TStringMap request;
  TStringMap answer;
  std::string error;
};

// Both file stores answer alike once the text is read.
const TLookupCase LookupCases[] = {
    {"stringMember", {{"pw", "is-a-string"}}, {{"pw", "123"}}, ""},
    {"escapesAreDecoded", {{"m", "mail"}}, {{"m", "p\xC3\xA4ss \"word\""}}, ""},
    {"emptySecret", {{"e", "empty"}}, {{"e", ""}}, ""},
    {"oneKeyUnderTwoNames",
     {{"a", "mail"}, {"b", "is-a-string"}, {"c", "mail"}},
     {{"a", "p\xC3\xA4ss \"word\""}, {"b", "123"}, {"c", "p\xC3\xA4ss \"word\""}},
     ""},
    {"number", {{"n", "not-a-string"}}, {}, std::string("Credential for 'not-a-string") + NotAString},
    {"null", {{"n", "null"}}, {}, std::string("Credential for 'null") + NotAString},
    {"boolean", {{"n", "flag"}}, {}, std::string("Credential for 'flag") + NotAString},
    {"array", {{"n", "list"}}, {}, std::string("Credential for 'list") + NotAString},
    {"object", {{"n", "object"}}, {}, std::string("Credential for 'object") + NotAString},
    {"missingKey", {{"n", "absent"}}, {}, std::string("Credential for 'absent") + NotFound},
    {"keysCompareExactly", {{"n", "IS-A-STRING"}}, {}, std::string("Credential for 'IS-A-STRING") + NotFound},
    {"commentedMemberIsGone", {{"n", "commented"}}, {}, std::string("Credential for 'commented") + NotFound},
    {"nestedMembersAreNoKeys", {{"n", "inner"}}, {}, std::string("Credential for 'inner") + NotFound},
    // Names are looked up in their order: "a" fails before "b" is reached, and nothing is answered.
    {"firstFailureEndsTheCall",
     {{"a", "absent"}, {"b", "not-a-string"}},
     {},
     std::string("Credential for 'absent") + NotFound},
};

template <typename TStore>
void CheckLookups(TStore& store) {
  for (const TLookupCase& c : LookupCases) {
    if (c.error.empty()) {
      EXPECT_EQ(store.GetCredentials(c.request), c.answer) << c.name;
    } else {
      EXPECT_EQ(ErrorText<lu::exception>([&] { store.GetCredentials(c.request); }), c.error) << c.name;
    }
  }
}

TEST_F(CredentialStore, PlainFileAnswersStringMembersOnly) {
  WriteFile(At("store.json"), StoreText);
  TCredentialStoreFile store;
  store.SetPath(At("store.json"));
  CheckLookups(store);
}

TEST_F(CredentialStore, EncryptedFileAnswersStringMembersOnly) {
  WriteEncrypted(At("store.enc"), StoreText);
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  CheckLookups(store);
}

// Each file refused by both stores, with the message both give.
struct TDamagedText {
  const char* name;
  std::string text;
  std::string error;
};
const TDamagedText DamagedTexts[] = {
    {"empty", "", "JSON parsing failed at position 0: The document is empty."},
    {"truncated", "{\"a\": \"x\"", "JSON parsing failed at position 9: Missing a comma or '}' after an object member."},
    {"array", "[\"a\"]", "Expected JSON object."},
    {"secondDocument", "{\"a\": \"x\"} {}",
     "JSON parsing failed at position 11: The document root must not be followed by other values."},
    {"commentAfterText", "{\"a\": \"x\" // note\n}",
     "JSON parsing failed at position 10: Missing a comma or '}' after an object member."},
    // Which of two secrets is meant cannot be told, so the whole file is refused.
    {"duplicateKey", "{\"a\": \"x\", \"b\": \"y\", \"a\": \"z\"}",
     "Error: JSON parsing failed, cannot have duplicate keys: a"},
};

TEST_F(CredentialStore, PlainFileThatDoesNotParseIsRefused) {
  TCredentialStoreFile store;
  store.SetPath(At("store.json"));
  for (const TDamagedText& c : DamagedTexts) {
    WriteFile(At("store.json"), c.text);
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.GetCredentials({{"n", "a"}}); }), c.error) << c.name;
    // An empty request is answered without reading.
    EXPECT_EQ(store.GetCredentials({}), TStringMap()) << c.name;
  }
}

TEST_F(CredentialStore, PlainFileMissingIsAnErrorUnlessNothingIsAsked) {
  TCredentialStoreFile store;
  store.SetPath(At("absent.json"));
  EXPECT_EQ(store.GetCredentials({}), TStringMap());
  EXPECT_EQ(ErrorText<FileError>([&] {
              store.GetCredentials({{"n", "a"}});
            }),
            "Failed to open file: " + At("absent.json"));
}

TEST_F(CredentialStore, PlainFileEditsTakeEffectAtTheNextCall) {
  TCredentialStoreFile store;
  store.SetPath(At("store.json"));
  WriteFile(At("store.json"), R"({"k": "old"})");
  EXPECT_EQ(store.GetCredentials({{"n", "k"}}), (TStringMap{{"n", "old"}}));
  WriteFile(At("store.json"), R"({"k": "new"})");
  EXPECT_EQ(store.GetCredentials({{"n", "k"}}), (TStringMap{{"n", "new"}}));
}

TEST_F(CredentialStore, EncryptedFileThatDoesNotParseIsRefusedEvenForAnEmptyRequest) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  for (const TDamagedText& c : DamagedTexts) {
    WriteEncrypted(At("store.enc"), c.text);
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.GetCredentials({{"n", "a"}}); }), c.error) << c.name;
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.GetCredentials({}); }), c.error) << c.name;
    const std::string before = ReadFile(At("store.enc"));
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.AddCredential("k", "v"); }), c.error) << c.name;
    EXPECT_EQ(ReadFile(At("store.enc")), before) << c.name;
  }
}

TEST_F(CredentialStore, DamagedCipherTextIsRefusedAndNeverRewritten) {
  const std::vector<uint8_t> good = SslEncrypt(R"({"key": "a secret of some length"})");
  const auto damaged = [&](auto change) {
    std::string bytes(good.begin(), good.end());
    change(bytes);
    return bytes;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"emptyFile", ""},
      {"lastBlockCut", damaged([](std::string& b) { b.resize(b.size() - 16); })},
      {"notWholeBlocks", damaged([](std::string& b) { b.resize(b.size() - 5); })},
      {"paddingChanged", damaged([](std::string& b) { b.back() = static_cast<char>(b.back() ^ 0x5A); })},
      {"plainTextInstead", R"({"key": "a secret of some length"})"},
  };
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  for (const auto& c : cases) {
    WriteFile(At("store.enc"), c.bytes);
    const std::string error = ErrorText<lu::exception>([&] { store.GetCredentials({{"n", "key"}}); });
    EXPECT_THAT(error, StartsWith("EVP_DecryptFinal_ex failed.")) << c.name;
    EXPECT_THAT(error, testing::Not(HasSubstr("secret"))) << c.name;
    EXPECT_THAT(ErrorText<lu::exception>([&] { store.AddCredential("k", "v"); }),
                StartsWith("EVP_DecryptFinal_ex failed."))
        << c.name;
    EXPECT_EQ(ReadFile(At("store.enc")), c.bytes) << c.name;
  }
}

TEST_F(CredentialStore, AnotherPassPhraseCannotReadOrExtendTheFile) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  store.AddCredential("db", "written under the first phrase");
  const std::string written = ReadFile(At("store.enc"));
  SetSslPassPhrase(std::string(63, '0') + "1");
  EXPECT_THAT(ErrorText<lu::exception>([&] { store.GetCredentials({}); }), StartsWith("EVP_DecryptFinal_ex failed."));
  EXPECT_THAT(ErrorText<lu::exception>([&] { store.AddCredential("other", "x"); }),
              StartsWith("EVP_DecryptFinal_ex failed."));
  EXPECT_EQ(ReadFile(At("store.enc")), written);
  SetSslPassPhrase(FPassPhrase);
  EXPECT_EQ(store.GetCredentials({{"n", "db"}}), (TStringMap{{"n", "written under the first phrase"}}));
}

TEST_F(CredentialStore, AddingCreatesTheFileAndReplacesEntries) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("databases/credential_store.enc"));
  std::filesystem::create_directories(At("databases"));
  EXPECT_EQ(store.GetCredentials({}), TStringMap());
  EXPECT_FALSE(std::filesystem::exists(At("databases/credential_store.enc")));

  store.AddCredential("smtp", "m\xC3\xA4il \"pw\"/1");
  store.AddCredential("ldap", "bind-pw");
  EXPECT_EQ(store.GetCredentials({{"a", "smtp"}, {"b", "ldap"}}),
            (TStringMap{{"a", "m\xC3\xA4il \"pw\"/1"}, {"b", "bind-pw"}}));
  // The file holds the JSON writer's layout, keys in order, and no secret in the clear.
  EXPECT_EQ(Decrypted(At("databases/credential_store.enc")), R"({ "ldap":"bind-pw","smtp":"m\u00E4il \"pw\"\/1"})");
  EXPECT_THAT(ReadFile(At("databases/credential_store.enc")), testing::Not(HasSubstr("bind-pw")));

  store.AddCredential("ldap", "changed");
  EXPECT_EQ(store.GetCredentials({{"b", "ldap"}}), (TStringMap{{"b", "changed"}}));
  // The save file left nothing beside the store.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(At("databases")), std::filesystem::directory_iterator()),
            1);
}

TEST_F(CredentialStore, AddingKeepsOtherMembersAsTextAndDropsComments) {
  WriteEncrypted(At("store.enc"), "// note\n{\"n\": 5, \"t\": true, \"s\": \"x\"}");
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  store.AddCredential("new", "y");
  EXPECT_EQ(Decrypted(At("store.enc")), R"({ "n":"5","new":"y","s":"x","t":"true"})");
  EXPECT_EQ(store.GetCredentials({{"a", "n"}}), (TStringMap{{"a", "5"}}));
}

// The store is JSON text: bytes that are no UTF-8 would be rewritten on the way in, so that a secret
// would change and a key could no longer be found.
TEST_F(CredentialStore, AddingRefusesTextThatIsNotUtf8) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  store.AddCredential("kept", "old");
  const std::string before = ReadFile(At("store.enc"));
  const struct {
    const char* name;
    std::string key;
    std::string secret;
    std::string error;
  } cases[] = {
      {"invalidKey", "k\xE9y", "secret", "Credential not added because its key is not valid UTF-8."},
      {"invalidSecret", "k", "pass\xE9", "Credential for 'k' not added because its secret is not valid UTF-8."},
      {"truncatedSequence", "k", "p\xC3", "Credential for 'k' not added because its secret is not valid UTF-8."},
      {"encodedSurrogate", "k", "\xED\xA0\x80", "Credential for 'k' not added because its secret is not valid UTF-8."},
      {"replacesNoEntry", "kept", "\xFF", "Credential for 'kept' not added because its secret is not valid UTF-8."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.AddCredential(c.key, c.secret); }), c.error) << c.name;
    EXPECT_EQ(ReadFile(At("store.enc")), before) << c.name;
  }
  // UTF-8 beyond ASCII, four-byte sequences and NUL included, comes back byte for byte.
  const std::string secret = std::string("p\xC3\xA4ss \xF0\x9F\x94\x91 \xE2\x82\xAC") + '\0' + "end";
  store.AddCredential("k\xC3\xA9y", secret);
  EXPECT_EQ(store.GetCredentials({{"a", "k\xC3\xA9y"}, {"b", "kept"}}), (TStringMap{{"a", secret}, {"b", "old"}}));
}

// Entries already in the store would be rewritten with the rest of the file: one whose text is not
// UTF-8 would come back changed (a key no longer found, a secret altered), so the add is refused,
// naming only the entry's place, and the file stays. Reading such a store goes on as before, in
// both kinds of store file.
TEST_F(CredentialStore, AddingRefusesAStoreWhoseEntriesTheWriterWouldChange) {
  const struct {
    const char* name;
    std::string text;
    int32_t entry;
    // Keys and what reading them answers, before and after the refused add.
    TStringMap reads;
  } cases[] = {
      {"malformedKey", "{\"good\": \"x\", \"caf\xE9\": \"s\"}", 2, {{"good", "x"}, {"caf\xE9", "s"}}},
      {"malformedSecret", "{\"a\": \"pass\xE9\"}", 1, {{"a", "pass\xE9"}}},
      {"encodedSurrogate", "{\"a\": \"x\", \"b\": \"y\", \"c\": \"\xED\xA0\x80\"}", 3, {{"c", "\xED\xA0\x80"}}},
      // The parser decodes a lone low-surrogate escape into the same three bytes.
      {"escapedLoneSurrogate", "{\"a\": \"\\uDC00\"}", 1, {{"a", "\xED\xB0\x80"}}},
      {"overlongSlash", "{\"a\": \"\xC0\xAF\", \"b\": \"y\"}", 1, {{"a", "\xC0\xAF"}, {"b", "y"}}},
      {"cutSequence", "{\"a\": \"x\", \"b\": \"p\xE2\x82\"}", 2, {{"b", "p\xE2\x82"}}},
      {"insideAList", "{\"a\": \"x\", \"list\": [\"\xFF\"]}", 2, {{"a", "x"}}},
      {"keyInsideAnObject", "{\"o\": {\"k\xFF\": 1}, \"a\": \"x\"}", 1, {{"a", "x"}}},
  };
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  TCredentialStoreFile plain;
  plain.SetPath(At("store.json"));
  for (const auto& c : cases) {
    WriteEncrypted(At("store.enc"), c.text);
    WriteFile(At("store.json"), c.text);
    TStringMap request;
    for (const auto& [key, secret] : c.reads) request[key] = key;
    EXPECT_EQ(store.GetCredentials(request), c.reads) << c.name;
    EXPECT_EQ(plain.GetCredentials(request), c.reads) << c.name;
    const std::string before = ReadFile(At("store.enc"));
    EXPECT_EQ(ErrorText<lu::exception>([&] { store.AddCredential("k", "v"); }),
              "Credential not added because stored entry " + std::to_string(c.entry) + " is not valid UTF-8.")
        << c.name;
    EXPECT_EQ(ReadFile(At("store.enc")), before) << c.name;
    EXPECT_EQ(store.GetCredentials(request), c.reads) << c.name;
  }
}

TEST_F(CredentialStore, AddingKeepsStoredUtf8AndMayReplaceTheDamagedEntry) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("store.enc"));
  const std::string key = "caf\xC3\xA9";
  const std::string secret = std::string("p\xC3\xA4ss \xF0\x9F\x94\x91 \xEF\xBF\xBD") + '\0';
  WriteEncrypted(At("store.enc"), "{\"" + key + "\": \"p\xC3\xA4ss \xF0\x9F\x94\x91 \xEF\xBF\xBD\\u0000\"}");
  store.AddCredential("k", "v");
  EXPECT_EQ(store.GetCredentials({{"a", key}, {"b", "k"}}), (TStringMap{{"a", secret}, {"b", "v"}}));

  // The entry whose secret is damaged is not kept when its key gets a new secret.
  WriteEncrypted(At("store.enc"), "{\"a\": \"pass\xE9\", \"b\": \"kept\"}");
  store.AddCredential("a", "repaired");
  EXPECT_EQ(store.GetCredentials({{"a", "a"}, {"b", "b"}}), (TStringMap{{"a", "repaired"}, {"b", "kept"}}));
}

TEST_F(CredentialStore, AddingIntoAMissingFolderFailsWithoutAFile) {
  TCredentialStoreEncrypted store;
  store.SetPath(At("missing/store.enc"));
  EXPECT_THROW(store.AddCredential("k", "v"), FileError);
  EXPECT_FALSE(std::filesystem::exists(At("missing")));
}

TEST_F(CredentialStore, NoStoreConfiguredAnswersOnlyAnEmptyRequest) {
  TCredentialStoreInvalid store;
  EXPECT_EQ(store.GetCredentials({}), TStringMap());
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              store.GetCredentials({{"n", "k"}});
            }),
            "No credential store configured. Please set one in the server settings.");
}

TEST_F(CredentialStore, TheDummyStoreAnswersEveryNameWithAnEmptyText) {
  TCredentialStoreDummy store;
  EXPECT_EQ(store.GetCredentials({}), TStringMap());
  EXPECT_EQ(store.GetCredentials({{"mail", "smtp-key"}, {"ldap", "bind-key"}}),
            (TStringMap{{"ldap", ""}, {"mail", ""}}));
}

TEST_F(CredentialStore, TheTypeSettingChoosesTheStore) {
  const std::string config = At("config/");
  const std::string install = At("install/");
  std::filesystem::create_directories(config + "databases");
  WriteFile(config + "databases/credential_store.json", R"({"k": "from the plain file"})");
  WriteEncrypted(config + "databases/credential_store.enc", R"({"k": "from the encrypted file"})");

  const auto plain = CreateCredentialStore({{"Type", "File"}}, config, install);
  ASSERT_NE(dynamic_cast<TCredentialStoreFile*>(plain.get()), nullptr);
  EXPECT_EQ(plain->GetCredentials({{"n", "k"}}), (TStringMap{{"n", "from the plain file"}}));
  const auto encrypted = CreateCredentialStore({{"Type", "Encrypted"}}, config, install);
  ASSERT_NE(dynamic_cast<TCredentialStoreEncrypted*>(encrypted.get()), nullptr);
  EXPECT_EQ(encrypted->GetCredentials({{"n", "k"}}), (TStringMap{{"n", "from the encrypted file"}}));
  const auto vault = CreateCredentialStore({{"Type", "AzureKeyVault"}, {"TenantId", "t"}}, config, install);
  ASSERT_NE(dynamic_cast<TCredentialStoreAzureKeyVault*>(vault.get()), nullptr);
  EXPECT_EQ(vault->GetCredentials({}), TStringMap());
  for (const TStringMap& none : {TStringMap{}, TStringMap{{"Type", ""}}, TStringMap{{"Other", "File"}}}) {
    EXPECT_NE(dynamic_cast<TCredentialStoreInvalid*>(CreateCredentialStore(none, config, install).get()), nullptr);
  }
}

TEST_F(CredentialStore, AMistypedTypeIsWarnedAboutAndAnswersEmptySecrets) {
  for (const char* type : {"file", "Encrypted ", "AzureKeyvault", "Dummy", "0"}) {
    const auto store = CreateCredentialStore({{"Type", type}}, At(""), At(""));
    EXPECT_EQ(TakeCollectedLogMessages(),
              std::vector<std::string>{std::string("Warning: Invalid credential store setting: ") + type})
        << type;
    EXPECT_EQ(store->GetCredentials({{"mail", "smtp-key"}, {"ldap", "bind-key"}}),
              (TStringMap{{"ldap", ""}, {"mail", ""}}))
        << type;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
