#include "service/UGit.h"

#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/GitTestRepository.h"
#include "fixtures/service/LocalHttpServer.h"
#include "fixtures/service/LocalSshServer.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>
#include <git2/sys/credential.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using TOptions = std::map<std::string, std::string>;

git_oid Oid(const std::string& hex) { return ParseGitOid(hex); }

// The names of the repository's references.
std::vector<std::string> References(const GitRepository& repository) {
  GitStrArray names;
  EXPECT_EQ(git_reference_list(names.ptr(), repository.ptr()), 0);
  std::vector<std::string> result = names.strings();
  std::sort(result.begin(), result.end());
  return result;
}

// The commit id a reference points at, or "" without the reference.
std::string Target(const GitRepository& repository, const std::string& name) {
  GitReference reference;
  GitResult found = reference.lookup(repository, name);
  if (found.ignore(GIT_ENOTFOUND)) return "";
  return GitOidToString(*git_reference_target(reference.ptr()));
}

// --- The callbacks record and its trampolines ---

TEST(GitRemoteCallbacksRecord, TrampolinesCallTheCallablesOfTheirOwnCopy) {
  GitRemoteCallbacks first;
  const git_remote_callbacks& empty = first.record();
  EXPECT_EQ(empty.version, 1u);
  EXPECT_EQ(empty.payload, &first);
  // Without callables: no credential from here, libgit2's own certificate verdict, and nothing
  // to say about tips and pushed references (any other answer would fail the operation).
  git_credential* credential = nullptr;
  EXPECT_EQ(empty.credentials(&credential, "u", nullptr, GIT_CREDENTIAL_USERPASS_PLAINTEXT, empty.payload),
            GIT_PASSTHROUGH);
  EXPECT_EQ(empty.certificate_check(nullptr, 0, "h", empty.payload), GIT_PASSTHROUGH);
  EXPECT_EQ(empty.update_tips("refs/heads/a", nullptr, nullptr, empty.payload), 0);
  EXPECT_EQ(empty.push_update_reference("refs/heads/a", "refused", empty.payload), 0);
  EXPECT_EQ(empty.sideband_progress, nullptr);
  EXPECT_EQ(empty.transfer_progress, nullptr);

  std::vector<std::string> calls;
  first.credentials = [&](git_credential**, const char*, const char*, unsigned int) {
    calls.push_back("first credentials");
    return 5;
  };
  first.push_update_reference = [&](const char* name, const char* status) {
    calls.push_back(std::string(name) + " " + status);
    return 7;
  };
  GitRemoteCallbacks second = first;
  second.credentials = [&](git_credential**, const char*, const char*, unsigned int) {
    calls.push_back("second credentials");
    return 6;
  };
  const git_remote_callbacks& record = second.record();
  EXPECT_EQ(record.payload, &second);
  EXPECT_EQ(record.credentials(&credential, "u", nullptr, 1, record.payload), 6);
  EXPECT_EQ(record.push_update_reference("refs/heads/b", "no", record.payload), 7);
  EXPECT_EQ(first.record().credentials(&credential, "u", nullptr, 1, first.record().payload), 5);
  EXPECT_THAT(calls, ElementsAre("second credentials", "refs/heads/b no", "first credentials"));

  GitRemoteCallbacks assigned;
  assigned = second;
  EXPECT_EQ(assigned.record().payload, &assigned);
}

TEST(GitRemoteCallbacksRecord, AnExceptionStopsAtTheTrampolineAndIsRethrownOnce) {
  GitRemoteCallbacks callbacks;
  callbacks.update_tips = [](const char*, const git_oid*, const git_oid*) -> int {
    throw lu::exception("disk full");
  };
  const git_remote_callbacks& record = callbacks.record();
  EXPECT_EQ(record.update_tips("refs/heads/a", nullptr, nullptr, record.payload), GIT_EUSER);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { callbacks.rethrow_failure(); }), "disk full");
  EXPECT_NO_THROW(callbacks.rethrow_failure());
}

// --- The credentials callable ---

class GitRemoteAuth : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    FRepository.init(At("local.git"));
  }
  GitRepository FRepository;
};

struct TCredentialRow {
  const char* name;
  TOptions options;
  const char* userFromUrl;
  unsigned int allowed;
  int answer;
  // With answer 0: the credential made.
  unsigned int type;
  std::string user;
  std::string secret;  // the password, or the private key file or text
};

TEST_F(GitRemoteAuth, CredentialsFollowTheAllowedTypesAndTheOptions) {
  const TOptions keyFiles{{"pubkey_file", "/k/id.pub"}, {"privkey_file", "/k/id"}};
  const unsigned int sshOrPassword = GIT_CREDENTIAL_SSH_KEY | GIT_CREDENTIAL_USERPASS_PLAINTEXT;
  const TCredentialRow rows[] = {
      {"the user name git from an SSH URL", keyFiles, "git", sshOrPassword, 0, GIT_CREDENTIAL_SSH_KEY, "git", "/k/id"},
      {"the user option before the URL's",
       {{"user", "alice"}, {"pubkey_file", "/k/id.pub"}, {"privkey_file", "/k/id"}},
       "git", GIT_CREDENTIAL_SSH_KEY, 0, GIT_CREDENTIAL_SSH_KEY, "alice", "/k/id"},
      {"keys as text",
       {{"user", "u"}, {"pubkey", "PUB"}, {"privkey", "PRIV"}},
       nullptr, GIT_CREDENTIAL_SSH_KEY | GIT_CREDENTIAL_SSH_MEMORY, 0, GIT_CREDENTIAL_SSH_MEMORY, "u", "PRIV"},
      {"key files before keys as text",
       {{"user", "u"}, {"pubkey_file", "/k/id.pub"}, {"privkey_file", "/k/id"}, {"pubkey", "P"}, {"privkey", "Q"}},
       nullptr, GIT_CREDENTIAL_SSH_KEY, 0, GIT_CREDENTIAL_SSH_KEY, "u", "/k/id"},
      {"only the public key file: the password instead",
       {{"user", "u"}, {"pubkey_file", "/k/id.pub"}, {"pass", "pw"}},
       nullptr, sshOrPassword, 0, GIT_CREDENTIAL_USERPASS_PLAINTEXT, "u", "pw"},
      {"only the public key file and no password", {{"user", "u"}, {"pubkey_file", "/k/id.pub"}}, nullptr,
       sshOrPassword, 1, 0, "", ""},
      {"keys without any user name", keyFiles, nullptr, sshOrPassword, 1, 0, "", ""},
      {"password with the URL's user", {{"pass", "pw"}}, "bob", GIT_CREDENTIAL_USERPASS_PLAINTEXT, 0,
       GIT_CREDENTIAL_USERPASS_PLAINTEXT, "bob", "pw"},
      {"password not allowed", {{"user", "u"}, {"pass", "pw"}}, nullptr, GIT_CREDENTIAL_SSH_KEY, 1, 0, "", ""},
      {"nothing given", {}, "bob", sshOrPassword, 1, 0, "", ""},
      {"user-name type with a user", {{"user", "u"}}, nullptr, GIT_CREDENTIAL_USERNAME, 0, GIT_CREDENTIAL_USERNAME,
       "u", ""},
      {"user-name type never gets a key",
       {{"user", "u"}, {"pubkey_file", "/k/id.pub"}, {"privkey_file", "/k/id"}, {"pass", "pw"}},
       nullptr, GIT_CREDENTIAL_USERNAME, 0, GIT_CREDENTIAL_USERNAME, "u", ""},
      {"user-name type without a user", keyFiles, nullptr, GIT_CREDENTIAL_USERNAME, 1, 0, "", ""},
  };
  for (const TCredentialRow& row : rows) {
    TOptions options = row.options;
    options["url"] = "ssh://example.invalid/repo.git";
    const GitRemote remote(FRepository, options);
    GitRemoteCallbacks callbacks;
    remote.setup_auth_callbacks(callbacks);
    git_credential* credential = nullptr;
    EXPECT_EQ(callbacks.credentials(&credential, "ssh://example.invalid/repo.git", row.userFromUrl, row.allowed),
              row.answer)
        << row.name;
    if (row.answer != 0) {
      EXPECT_EQ(credential, nullptr) << row.name;
      continue;
    }
    ASSERT_NE(credential, nullptr) << row.name;
    EXPECT_EQ(credential->credtype, row.type) << row.name;
    EXPECT_STREQ(git_credential_get_username(credential), row.user.c_str()) << row.name;
    if (row.type == GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
      EXPECT_EQ(reinterpret_cast<git_credential_userpass_plaintext*>(credential)->password, row.secret) << row.name;
    } else if (row.type != GIT_CREDENTIAL_USERNAME) {
      const auto* key = reinterpret_cast<git_credential_ssh_key*>(credential);
      EXPECT_EQ(key->privatekey, row.secret) << row.name;
      EXPECT_STREQ(key->passphrase, "") << row.name;
    }
    git_credential_free(credential);
  }
}

TEST_F(GitRemoteAuth, EachCredentialTypeIsAnsweredOncePerSetUpAwayFromHttp) {
  const std::string url = "ssh://u@example.invalid/r.git";
  const GitRemote remote(FRepository, {{"url", url}, {"user", "u"}, {"pass", "pw"}});
  GitRemoteCallbacks callbacks;
  remote.setup_auth_callbacks(callbacks);
  const auto ask = [](GitRemoteCallbacks& from, const std::string& at, unsigned int allowed) {
    git_credential* credential = nullptr;
    const int answer = from.credentials(&credential, at.c_str(), nullptr, allowed);
    if (credential) git_credential_free(credential);
    EXPECT_EQ(answer != 0, credential == nullptr);
    return answer;
  };
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
  // Asked again, the password was refused: it is not offered a second time.
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_USERPASS_PLAINTEXT), GIT_EAUTH);
  EXPECT_THAT(git_error_last()->message, HasSubstr("not offered again"));
  // Another type is still answered once.
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_USERNAME), 0);
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_USERNAME), GIT_EAUTH);
  // Requests without a credential of the options do not count.
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_SSH_KEY), 1);
  EXPECT_EQ(ask(callbacks, url, GIT_CREDENTIAL_SSH_KEY), 1);
  // A new operation sets the callables up anew.
  GitRemoteCallbacks next;
  remote.setup_auth_callbacks(next);
  EXPECT_EQ(ask(next, url, GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
  // Over HTTP libgit2 limits the replays itself: the same credential is answered every time.
  for (const std::string http : {"http://example.invalid/r.git", "https://example.invalid/r.git"}) {
    SCOPED_TRACE(http);
    GitRemoteCallbacks web;
    remote.setup_auth_callbacks(web);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(web, http, GIT_CREDENTIAL_USERPASS_PLAINTEXT), 0);
  }
}

// A server that refuses every request: the password is replayed until libgit2's own limit ends it.
TEST_F(GitRemoteAuth, ARefusedPasswordIsReplayedUntilLibgit2GivesUp) {
  for (const std::string body : {"", "Unauthorized"}) {
    SCOPED_TRACE(body);
    lu_test::LocalHttpServer server([&](const lu_test::TSeenRequest&) {
      return lu_test::LocalHttpServer::Reply(401, "Unauthorized", body, "WWW-Authenticate: Basic realm=\"git\"\r\n");
    });
    GitRemote remote(FRepository, {{"url", server.Url("/repo.git")}, {"user", "alice"}, {"pass", "wrong"}});
    const std::string error = lu_test::ErrorText<GitError>([&] { remote.connect(GitRemoteCallbacks()); });
    // With a body left unread libgit2 may report the parser's complaint about it instead.
    EXPECT_THAT(error, StartsWith("Error: Git: "));
    if (!body.empty()) continue;
    EXPECT_THAT(error, HasSubstr("authentication replays"));
    const std::vector<lu_test::TSeenRequest> seen = server.Seen();
    const auto withCredentials = std::count_if(seen.begin(), seen.end(), [](const lu_test::TSeenRequest& request) {
      return request.Headers.count("Authorization") > 0;
    });
    EXPECT_GT(withCredentials, 1);
  }
}

// --- The certificate check ---

enum TCertificateKind { ckSshBoth, ckSshSha1Only, ckX509 };

struct TCertificateRow {
  const char* name;
  std::optional<std::string> pin;
  TCertificateKind kind;
  int answer;
  // The message logged, or empty.
  std::string logged;
};

TEST_F(GitRemoteAuth, CertificateCheckComparesThePinWithTheHostKey) {
  git_cert_hostkey hostKey{};
  for (unsigned char i = 0; i < 16; ++i) hostKey.hash_md5[i] = static_cast<unsigned char>(0xA0 + i);
  for (unsigned char i = 0; i < 20; ++i) hostKey.hash_sha1[i] = static_cast<unsigned char>(0x10 * (i % 16) + 0x0B);
  const std::string md5 = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
  const std::string sha1 = "0b1b2b3b4b5b6b7b8b9babbbcbdbebfb0b1b2b3b";
  std::string md5Upper = md5;
  std::transform(md5Upper.begin(), md5Upper.end(), md5Upper.begin(), ::toupper);
  std::string otherMd5 = md5;
  otherMd5[31] = 'e';
  const std::string advice = ". Does the host-key algorithm used by the server and client match with the given key?";
  const TCertificateRow rows[] = {
      {"no pin leaves libgit2's verdict", std::nullopt, ckSshBoth, GIT_PASSTHROUGH, ""},
      {"no pin and a TLS certificate", std::nullopt, ckX509, GIT_PASSTHROUGH, ""},
      {"a pin refuses other transports", md5, ckX509, GIT_EUSER, ""},
      {"MD5 in upper case", md5Upper, ckSshBoth, 1, ""},
      {"SHA-1", sha1, ckSshBoth, 1, ""},
      {"MD5 mismatch", otherMd5, ckSshBoth, GIT_EUSER, "Error: server-certificate md5 doesn't match: " + md5 + advice},
      {"SHA-1 mismatch", md5 + "00000000", ckSshBoth, GIT_EUSER,
       "Error: server-certificate sha1 doesn't match: " + sha1 + advice},
      {"MD5 not supplied", md5, ckSshSha1Only, GIT_EUSER, ""},
      {"36 characters", md5 + "abcd", ckSshBoth, GIT_EUSER, "Error: server certificate should be either sha1 or md5."},
  };
  for (const TCertificateRow& row : rows) {
    TOptions options{{"url", "ssh://example.invalid/r.git"}};
    if (row.pin) options["server_cert_ssh"] = *row.pin;
    const GitRemote remote(FRepository, options);
    GitRemoteCallbacks callbacks;
    remote.setup_auth_callbacks(callbacks);
    git_cert_x509 x509{};
    x509.parent.cert_type = GIT_CERT_X509;
    hostKey.parent.cert_type = GIT_CERT_HOSTKEY_LIBSSH2;
    hostKey.type = row.kind == ckSshSha1Only ? GIT_CERT_SSH_SHA1
                                             : static_cast<git_cert_ssh_t>(GIT_CERT_SSH_MD5 | GIT_CERT_SSH_SHA1);
    git_cert* certificate = row.kind == ckX509 ? &x509.parent : &hostKey.parent;
    TakeCollectedLogMessages();
    int answer = 0;
    lu_test::CapturedStderr([&] { answer = callbacks.certificate_check(certificate, 1, "example.invalid"); });
    EXPECT_EQ(answer, row.answer) << row.name;
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    if (row.logged.empty()) {
      EXPECT_THAT(logged, IsEmpty()) << row.name;
    } else {
      EXPECT_THAT(logged, ElementsAre(row.logged)) << row.name;
    }
  }
}

// --- Fetch and push over file:// ---

class GitRemoteFile : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    FCommits = std::make_unique<lu_test::GitTestRepository>(At("local"));
    FLocal.open(At("local"));
    FRemote.init(At("remote.git"));
  }
  std::string RemoteUrl() const { return "file://" + At("remote.git"); }
  // Every reference that a push left behind in the local repository below "refs/lumora/".
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const std::string& name : References(FLocal))
      if (name.starts_with("refs/lumora/")) found.push_back(name);
    return found;
  }

  std::unique_ptr<lu_test::GitTestRepository> FCommits;
  GitRepository FLocal;
  GitRepository FRemote;
};

TEST_F(GitRemoteFile, PushedCommitsAndTagsArriveAndNoTemporaryReferenceStays) {
  const std::vector<std::string> chain = FCommits->Chain({"one", "two"});
  GitRemote remote(FLocal, {{"url", RemoteUrl()}});
  { GitResult pushed = remote.push_commit(FLocal, Oid(chain[0]), "refs/heads/main", GitPushOptions()); }
  EXPECT_EQ(Target(FRemote, "refs/heads/main"), chain[0]);
  { GitResult pushed = remote.push_commit(FLocal, Oid(chain[1]), "refs/heads/main", GitPushOptions()); }
  EXPECT_EQ(Target(FRemote, "refs/heads/main"), chain[1]);
  EXPECT_THAT(Temporaries(), IsEmpty());

  GitSignature tagger;
  tagger.now("Test", "test@example.org");
  git_oid tag;
  GitTag::create_annotation(tag, FLocal, Oid(chain[0]), "luenv/prod", "release 1", tagger);
  { GitResult pushed = remote.push_tag(FLocal, tag, "luenv/prod", GitPushOptions()); }
  EXPECT_EQ(Target(FRemote, "refs/tags/luenv/prod"), GitOidToString(tag));
  EXPECT_EQ(GitTag::lookup(FRemote, tag).message(), "release 1");
  EXPECT_THAT(Temporaries(), IsEmpty());
  // A tag object is only written, never referenced, in the local repository.
  EXPECT_THAT(References(FLocal), Not(Contains(HasSubstr("luenv"))));
}

TEST_F(GitRemoteFile, AFailedPushAlsoRemovesItsTemporaryReference) {
  const std::vector<std::string> chain = FCommits->Chain({"one"});
  GitRemote remote(FLocal, {{"url", "file://" + At("missing.git")}});
  const std::string error = lu_test::ErrorText<GitError>(
      [&] { GitResult pushed = remote.push_commit(FLocal, Oid(chain[0]), "refs/heads/main", GitPushOptions()); });
  EXPECT_THAT(error, StartsWith("Error: Git: "));
  EXPECT_THAT(Temporaries(), IsEmpty());
}

TEST_F(GitRemoteFile, ALeftoverTemporaryReferenceStopsThePushBeforeAnythingIsSent) {
  const std::vector<std::string> chain = FCommits->Chain({"one", "two"});
  const std::string leftover = "refs/lumora/tmp/" + chain[1];
  {
    GitReference reference;
    GitResult created = reference.create(FLocal, leftover, Oid(chain[0]), false, "left over");
  }
  GitRemote remote(FLocal, {{"url", RemoteUrl()}});
  const std::string error = lu_test::ErrorText<GitError>(
      [&] { GitResult pushed = remote.push_commit(FLocal, Oid(chain[1]), "refs/heads/main", GitPushOptions()); });
  EXPECT_THAT(error, StartsWith("Error: Git: " + std::to_string(GIT_EEXISTS) + "/"));
  EXPECT_THAT(References(FRemote), IsEmpty());
  // Not this push's reference: it stays as it was.
  EXPECT_EQ(Target(FLocal, leftover), chain[0]);
}

// The remote cannot write "refs/heads/a/b" beside its reference "refs/heads/a", and says why.
TEST_F(GitRemoteFile, AReferenceTheRemoteRefusesGivesItsStatus) {
  const std::vector<std::string> chain = FCommits->Chain({"one"});
  GitRemote remote(FLocal, {{"url", RemoteUrl()}});
  { GitResult pushed = remote.push_commit(FLocal, Oid(chain[0]), "refs/heads/a", GitPushOptions()); }
  GitResult refused = remote.push_commit(FLocal, Oid(chain[0]), "refs/heads/a/b", GitPushOptions());
  EXPECT_EQ(refused.code(), -1);
  const std::string prefix = "Failed to update remote reference: ";
  EXPECT_THAT(refused.message(), AllOf(StartsWith(prefix), HasSubstr("refs/heads/a/b")));
  const std::string message = refused.message();
  EXPECT_EQ(lu_test::ErrorText<GitError>([&] { GitResult moved(std::move(refused)); }), message);
  EXPECT_EQ(Target(FRemote, "refs/heads/a/b"), "");
  EXPECT_THAT(Temporaries(), IsEmpty());
}

TEST_F(GitRemoteFile, ConnectListsTheHeadsAndDownloadFetchesTheirObjects) {
  const std::vector<std::string> chain = FCommits->Chain({"one", "two"});
  {
    GitRemote pusher(FLocal, {{"url", RemoteUrl()}});
    GitResult pushed = pusher.push_commit(FLocal, Oid(chain[1]), "refs/heads/main", GitPushOptions());
  }
  GitRepository fresh;
  fresh.init(At("fresh.git"));
  GitRemote remote(fresh, {{"url", RemoteUrl()}});
  remote.connect(GitRemoteCallbacks());
  std::vector<std::string> names;
  for (const git_remote_head* head : remote.ls()) names.push_back(head->name);
  EXPECT_THAT(names, Contains("refs/heads/main"));
  EXPECT_EQ(GitOidToString(remote.find_head("refs/heads/main")), chain[1]);
  EXPECT_EQ(GitOidToString(remote.find_head("refs/heads/mai")), std::string(40, '0'));
  EXPECT_EQ(GitOidToString(remote.find_head("refs/heads/main2")), std::string(40, '0'));

  GitFetchOptions options;
  std::vector<std::string> progress;
  options.callbacks.update_tips = [&](const char* name, const git_oid*, const git_oid*) {
    progress.push_back(name);
    return 0;
  };
  { GitResult downloaded = remote.download({"refs/heads/main"}, &options); }
  GitCommit commit;
  EXPECT_EQ(commit.lookup(fresh, Oid(chain[1])).code(), 0);
  EXPECT_EQ(GitOidToString(commit.parent_ids().at(0)), chain[0]);
  // A download moves no reference.
  EXPECT_THAT(References(fresh), IsEmpty());
  EXPECT_THAT(progress, IsEmpty());
}

TEST_F(GitRemoteFile, UnreachableRemotesAndRefusedUrlsThrowTheirGitError) {
  GitRemote missing(FLocal, {{"url", "file://" + At("missing.git")}});
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { missing.connect(GitRemoteCallbacks()); }), StartsWith("Error: Git: "));
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { GitRemote(FLocal, {{"url", ""}}); }), StartsWith("Error: Git: "));
}

// --- SSH against Debian's sshd ---

class GitRemoteSsh : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    std::filesystem::create_directories(At("sshd"));
    std::filesystem::create_directories(At("home/.ssh"));
    FServer = std::make_unique<lu_test::LocalSshServer>(At("sshd"));
    ASSERT_TRUE(FServer->Ready());
    // libgit2 reads known_hosts from the home folder: the test's own, never the user's.
    FHome = std::make_unique<lu_test::TScopedEnvironmentVariable>("HOME", At("home"));
    FCommits = std::make_unique<lu_test::GitTestRepository>(At("source"));
    FHead = FCommits->Chain({"one"}).back();
    GitRepository source;
    source.open(At("source"));
    GitRepository remote;
    remote.init(At("served.git"));
    GitRemote pusher(source, {{"url", "file://" + At("served.git")}});
    GitResult pushed = pusher.push_commit(source, Oid(FHead), "refs/heads/main", GitPushOptions());
    FLocal.init(At("local.git"));
  }
  void TrustHostKey() const { WriteFile(At("home/.ssh/known_hosts"), FServer->KnownHostsLine()); }
  TOptions KeyFiles(const std::string& key) const {
    return {{"url", FServer->Url(At("served.git"))}, {"pubkey_file", key + ".pub"}, {"privkey_file", key}};
  }
  // The head of "main" the connect found, or the error it threw.
  std::string Connect(const TOptions& options) {
    try {
      GitRemote remote(FLocal, options);
      remote.connect(GitRemoteCallbacks());
      return GitOidToString(remote.find_head("refs/heads/main"));
    } catch (const GitError& e) {
      return e.what();
    }
  }

  std::unique_ptr<lu_test::LocalSshServer> FServer;
  std::unique_ptr<lu_test::TScopedEnvironmentVariable> FHome;
  std::unique_ptr<lu_test::GitTestRepository> FCommits;
  std::string FHead;
  GitRepository FLocal;
};

TEST_F(GitRemoteSsh, KnownHostsDecideWithoutAPin) {
  const std::string untrusted = Connect(KeyFiles(FServer->ClientKey()));
  EXPECT_THAT(untrusted, AllOf(StartsWith("Error: Git: " + std::to_string(GIT_ECERTIFICATE) + "/"),
                               HasSubstr("hostkey")));
  TrustHostKey();
  EXPECT_EQ(Connect(KeyFiles(FServer->ClientKey())), FHead) << FServer->Log();
  // The user name of the URL, without a "user" option, and keys given as text.
  TOptions inMemory{{"url", FServer->Url(At("served.git"))},
                    {"pubkey", ReadFile(FServer->ClientKey() + ".pub")},
                    {"privkey", ReadFile(FServer->ClientKey())}};
  EXPECT_EQ(Connect(inMemory), FHead) << FServer->Log();
  // Without any user name libgit2 asks for one, the "user" option answers.
  TOptions named = KeyFiles(FServer->ClientKey());
  named["url"] = FServer->UrlWithoutUser(At("served.git"));
  named["user"] = lu_test::LocalSshServer::UserName();
  EXPECT_EQ(Connect(named), FHead) << FServer->Log();
}

TEST_F(GitRemoteSsh, APinnedHostKeyPassesAndOneChangedDigitIsRefused) {
  // No known_hosts entry: the pin alone decides.
  std::string md5 = FServer->HostKeyMd5();
  std::transform(md5.begin(), md5.end(), md5.begin(), ::toupper);
  for (const std::string& pin : {md5, FServer->HostKeySha1()}) {
    TOptions options = KeyFiles(FServer->ClientKey());
    options["server_cert_ssh"] = pin;
    EXPECT_EQ(Connect(options), FHead) << pin << "\n" << FServer->Log();
  }
  std::string changed = FServer->HostKeySha1();
  changed[5] = changed[5] == '0' ? '1' : '0';
  TOptions options = KeyFiles(FServer->ClientKey());
  options["server_cert_ssh"] = changed;
  TrustHostKey();  // a trusted key does not lift a pin that does not match
  TakeCollectedLogMessages();
  std::string refused;
  lu_test::CapturedStderr([&] { refused = Connect(options); });
  EXPECT_THAT(refused, StartsWith("Error: Git: " + std::to_string(GIT_EUSER) + "/"));
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains(StartsWith("Error: server-certificate sha1 doesn't match: " + FServer->HostKeySha1() + ".")));
}

TEST_F(GitRemoteSsh, ARefusedKeyIsOfferedOnce) {
  TrustHostKey();
  const std::string refused = Connect(KeyFiles(FServer->OtherKey()));
  EXPECT_THAT(refused, AllOf(StartsWith("Error: Git: " + std::to_string(GIT_EAUTH) + "/"),
                             HasSubstr("not offered again")));
  // sshd logs each signed attempt; libgit2 alone would go on until the server hangs up.
  const std::string log = FServer->Log();
  size_t attempts = 0;
  for (size_t at = log.find("Failed publickey"); at != std::string::npos; at = log.find("Failed publickey", at + 1))
    ++attempts;
  EXPECT_LE(attempts, 1u) << log;
}

}  // namespace
}  // namespace DudizezAzevoz
