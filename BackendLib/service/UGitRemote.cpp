/*
 * Connects to a remote, lists its heads, downloads and pushes through libgit2, with C++ callables
 * behind its C callbacks. connect, download and push each equip a GitRemoteCallbacks object with
 * credentials and certificate callables made from the remote's options; libgit2 reaches them
 * through the trampolines and the payload pointer. An exception from a callable is kept in that
 * object, so each operation calls rethrow_failure as soon as libgit2 returns, before it judges the
 * code.
 */
#include "service/UGit.h"
#include "service/UGitPush.h"

#include "SysUtils.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"

#include <git2.h>

#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

namespace DudizezAzevoz {

// Complete only in this file, so the copy operations and the destructor of GitPushOptions, which
// need the full type, are defined here too.
struct GitPushOptions::TRecord {
  git_push_options Options;
};

// The callbacks inside this record are not the ones used: download overwrites them, in a copy,
// with a record made from GitFetchOptions::callbacks.
struct GitFetchOptions::TRecord {
  git_fetch_options Options;
};

namespace {

using TOptions = std::map<std::string, std::string>;

void ThrowOnError(int code) { GitResult result(code); }

// The pointer leads into the map and lasts as long as the entry. A key with an empty value counts
// as found, so an empty "pass" is still a password.
const std::string* FindOption(const TOptions& options, const char* key) {
  const auto found = options.find(key);
  return found == options.end() ? nullptr : &found->second;
}

// The refspecs as libgit2's C string array; valid while the texts live.
class TCStringArray {
 public:
  // The texts must outlive this object, so a temporary vector will not do. FArray is set after the
  // loop because push_back may move the pointer buffer.
  explicit TCStringArray(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) FPointers.push_back(const_cast<char*>(text.c_str()));
    FArray = git_strarray{FPointers.data(), FPointers.size()};
  }
  const git_strarray* ptr() const { return &FArray; }

 private:
  std::vector<char*> FPointers;
  git_strarray FArray{};
};

// --- The credentials callable ---

// The one credential the options give for a request, or 0 for none.
unsigned int ChooseCredential(const TOptions& options, bool hasUser, unsigned int allowedTypes) {
  // Equality, not a bit test: a request for the name alone is answered with the name, while a
  // request that allows other types as well goes on to those below.
  if (allowedTypes == GIT_CREDENTIAL_USERNAME) return hasUser ? GIT_CREDENTIAL_USERNAME : 0;
  // A key needs both halves: with "pubkey_file" but no "privkey_file" the choice moves on to the
  // keys in memory, then to the password. Files win when both pairs are given.
  if ((allowedTypes & GIT_CREDENTIAL_SSH_KEY) && hasUser) {
    if (FindOption(options, "pubkey_file") && FindOption(options, "privkey_file")) return GIT_CREDENTIAL_SSH_KEY;
    if (FindOption(options, "pubkey") && FindOption(options, "privkey")) return GIT_CREDENTIAL_SSH_MEMORY;
  }
  if ((allowedTypes & GIT_CREDENTIAL_USERPASS_PLAINTEXT) && hasUser && FindOption(options, "pass"))
    return GIT_CREDENTIAL_USERPASS_PLAINTEXT;
  return 0;
}

// The type must be one that ChooseCredential returned for the same options: the FindOption results
// are dereferenced untested because the choice has already found them. Zero must be turned away
// before, or it would land in the default branch.
int MakeCredential(git_credential** out, const TOptions& options, unsigned int type, const std::string& user) {
  switch (type) {
    case GIT_CREDENTIAL_USERNAME:
      return git_credential_username_new(out, user.c_str());
    case GIT_CREDENTIAL_SSH_KEY:
      // Keys with a passphrase cannot be used.
      return git_credential_ssh_key_new(out, user.c_str(), FindOption(options, "pubkey_file")->c_str(),
                                        FindOption(options, "privkey_file")->c_str(), "");
    case GIT_CREDENTIAL_SSH_MEMORY:
      return git_credential_ssh_key_memory_new(out, user.c_str(), FindOption(options, "pubkey")->c_str(),
                                               FindOption(options, "privkey")->c_str(), "");
    default:
      return git_credential_userpass_plaintext_new(out, user.c_str(), FindOption(options, "pass")->c_str());
  }
}

// libgit2 asks again after every refusal. Over HTTP it ends the replays itself after a fixed number of
// requests; over SSH it sets no limit, so answering the same credential every time would hold the
// operation in an endless loop against a server that keeps refusing without hanging up. Away from
// HTTP each credential type is therefore offered once per set-up.
bool IsHttpUrl(const char* url) {
  // A string_view cannot be made from a null pointer; a missing URL reads as empty and so falls
  // under the once-only rule.
  const std::string_view text = url ? url : "";
  return text.starts_with("http://") || text.starts_with("https://");
}

// The set of answered types sits behind a shared_ptr because the lambda's call is const, and
// because copies of the callable, made with each copy of a GitRemoteCallbacks, then share one
// count.
GitRemoteCallbacks::TCredentials CredentialsCallable(TOptions options) {
  return [options = std::move(options), answered = std::make_shared<unsigned int>(0)](
             git_credential** out, const char* url, const char* userFromUrl, unsigned int allowedTypes) -> int {
    const std::string* optionUser = FindOption(options, "user");
    const bool hasUser = optionUser || userFromUrl;
    const std::string user = optionUser ? *optionUser : userFromUrl ? std::string(userFromUrl) : std::string();
    const unsigned int type = ChooseCredential(options, hasUser, allowedTypes);
    // A positive code tells libgit2 that no credential was acquired.
    if (type == 0) return 1;
    // Over SSH, the first key request finds its bit clear, is answered and sets the bit; the next
    // request that leads to the same type ends here. A username request has a bit of its own and
    // does not use up the key.
    if ((*answered & type) && !IsHttpUrl(url)) {
      git_error_set_str(GIT_ERROR_CALLBACK, "The remote refused the credentials; they are not offered again.");
      return GIT_EAUTH;
    }
    const int code = MakeCredential(out, options, type, user);
    if (code == 0) *answered |= type;
    return code;
  };
}

// --- The certificate check ---

std::string LowerHex(const unsigned char* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // The high four bits come first: 0x3f gives the digits 3 and f.
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// The length of the pinned text picks the hash: two digits per byte make 32 for the 16 bytes of
// MD5 and 40 for the 20 of SHA-1. Any other length, such as a text with colons between the bytes,
// is refused.
int CheckCertificate(const TOptions& options, git_cert* certificate) {
  const std::string* pin = FindOption(options, "server_cert_ssh");
  // libgit2's own verdict stands: a positive answer would accept any host key (known_hosts unread)
  // and any TLS certificate.
  if (!pin) return GIT_PASSTHROUGH;
  // A pinned remote is reached over SSH only.
  if (!certificate || certificate->cert_type != GIT_CERT_HOSTKEY_LIBSSH2) return GIT_EUSER;
  // The cast holds because a git_cert is the first member of git_cert_hostkey and cert_type has
  // just been checked.
  const auto* hostKey = reinterpret_cast<const git_cert_hostkey*>(certificate);
  std::string kind;
  std::string hash;
  if (pin->size() == 32) {
    // The type bits tell which hashes libgit2 filled in; without the bit there is nothing to
    // compare.
    if (!(hostKey->type & GIT_CERT_SSH_MD5)) return GIT_EUSER;
    kind = "md5";
    hash = LowerHex(hostKey->hash_md5, sizeof hostKey->hash_md5);
  } else if (pin->size() == 40) {
    if (!(hostKey->type & GIT_CERT_SSH_SHA1)) return GIT_EUSER;
    kind = "sha1";
    hash = LowerHex(hostKey->hash_sha1, sizeof hostKey->hash_sha1);
  } else {
    Log("Error: server certificate should be either sha1 or md5.");
    return GIT_EUSER;
  }
  if (CompareText(hash, *pin) == 0) return 1;
  Log("Error: server-certificate " + kind + " doesn't match: " + hash +
      ". Does the host-key algorithm used by the server and client match with the given key?");
  return GIT_EUSER;
}

// --- Trampolines ---

// An exception must not unwind through libgit2's C frames: it is kept, the call is failed, and the
// operation rethrows it once libgit2 has returned.
template <typename F>
int Guarded(void* payload, F&& call) {
  // The payload has to be the GitRemoteCallbacks that owns the record; the cast cannot check it.
  auto& callbacks = *static_cast<GitRemoteCallbacks*>(payload);
  try {
    return call(callbacks);
  } catch (...) {
    callbacks.keep_failure(std::current_exception());
    git_error_set_str(GIT_ERROR_CALLBACK, "A callback of the remote operation failed.");
    return GIT_EUSER;
  }
}

int CredentialsTrampoline(git_credential** out, const char* url, const char* userFromUrl, unsigned int allowed,
                          void* payload) {
  return Guarded(payload, [&](GitRemoteCallbacks& callbacks) {
    // GIT_PASSTHROUGH makes libgit2 act as if no callback were set.
    return callbacks.credentials ? callbacks.credentials(out, url, userFromUrl, allowed) : GIT_PASSTHROUGH;
  });
}

// Both answer 0 without a callable: libgit2 takes any other code from them as a failure.
int UpdateTipsTrampoline(const char* name, const git_oid* oldId, const git_oid* newId, void* payload) {
  return Guarded(payload, [&](GitRemoteCallbacks& callbacks) {
    return callbacks.update_tips ? callbacks.update_tips(name, oldId, newId) : 0;
  });
}

int PushUpdateReferenceTrampoline(const char* name, const char* status, void* payload) {
  return Guarded(payload, [&](GitRemoteCallbacks& callbacks) {
    return callbacks.push_update_reference ? callbacks.push_update_reference(name, status) : 0;
  });
}

int CertificateCheckTrampoline(git_cert* certificate, int valid, const char* host, void* payload) {
  return Guarded(payload, [&](GitRemoteCallbacks& callbacks) {
    return callbacks.certificate_check ? callbacks.certificate_check(certificate, valid, host) : GIT_PASSTHROUGH;
  });
}

// Every trampoline is set even while its callable is empty: the callables may be assigned later,
// and each trampoline tests its own when called.
void FillRecord(git_remote_callbacks& record, GitRemoteCallbacks* owner) {
  record.credentials = CredentialsTrampoline;
  record.certificate_check = CertificateCheckTrampoline;
  record.update_tips = UpdateTipsTrampoline;
  record.push_update_reference = PushUpdateReferenceTrampoline;
  record.payload = owner;
}

}  // namespace

// --- GitRemoteCallbacks and the option records ---

GitRemoteCallbacks::GitRemoteCallbacks() : FRecord(std::make_unique<git_remote_callbacks>()) {
  EnsureLibGit2();
  ThrowOnError(git_remote_init_callbacks(FRecord.get(), GIT_REMOTE_CALLBACKS_VERSION));
  FillRecord(*FRecord, this);
}

GitRemoteCallbacks::GitRemoteCallbacks(const GitRemoteCallbacks& other)
    : credentials(other.credentials),
      update_tips(other.update_tips),
      push_update_reference(other.push_update_reference),
      certificate_check(other.certificate_check),
      FRecord(std::make_unique<git_remote_callbacks>(*other.FRecord)) {
  // The copied record still carries the other object's address; left so, libgit2 would run that
  // object's callables and keep exceptions there, even after its end. A kept failure is not
  // copied.
  FRecord->payload = this;
}

GitRemoteCallbacks& GitRemoteCallbacks::operator=(const GitRemoteCallbacks& other) {
  // Without this, assigning an object to itself would lose its kept failure below.
  if (this == &other) return *this;
  *FRecord = *other.FRecord;
  FRecord->payload = this;
  credentials = other.credentials;
  update_tips = other.update_tips;
  push_update_reference = other.push_update_reference;
  certificate_check = other.certificate_check;
  FFailure = nullptr;
  return *this;
}

GitRemoteCallbacks::~GitRemoteCallbacks() = default;

// The exception is cleared as it is thrown, so it surfaces once; with none kept the call does
// nothing.
void GitRemoteCallbacks::rethrow_failure() {
  if (FFailure) std::rethrow_exception(std::exchange(FFailure, nullptr));
}

GitPushOptions::GitPushOptions() : FRecord(std::make_unique<TRecord>()) {
  EnsureLibGit2();
  ThrowOnError(git_push_options_init(&FRecord->Options, GIT_PUSH_OPTIONS_VERSION));
}
GitPushOptions::GitPushOptions(const GitPushOptions& other) : FRecord(std::make_unique<TRecord>(*other.FRecord)) {}
GitPushOptions& GitPushOptions::operator=(const GitPushOptions& other) {
  *FRecord = *other.FRecord;
  return *this;
}
GitPushOptions::~GitPushOptions() = default;

// In git_push_update, src is the id the remote's reference has now, not the one being pushed. Two
// references in one push are refused even if both are new.
int NewBranchPushNegotiation(const git_push_update** updates, size_t count, void*) {
  if (count != 1 || !git_oid_is_zero(&updates[0]->src)) return GIT_EUSER;
  return 0;
}

// This holds for a later push because push carries this one callback over when it replaces the
// others.
void GitPushOptions::only_new_reference() { FRecord->Options.callbacks.push_negotiation = NewBranchPushNegotiation; }

GitFetchOptions::GitFetchOptions() : FRecord(std::make_unique<TRecord>()) {
  EnsureLibGit2();
  ThrowOnError(git_fetch_options_init(&FRecord->Options, GIT_FETCH_OPTIONS_VERSION));
}
GitFetchOptions::GitFetchOptions(const GitFetchOptions& other)
    : callbacks(other.callbacks), FRecord(std::make_unique<TRecord>(*other.FRecord)) {}
GitFetchOptions& GitFetchOptions::operator=(const GitFetchOptions& other) {
  callbacks = other.callbacks;
  *FRecord = *other.FRecord;
  return *this;
}
GitFetchOptions::~GitFetchOptions() = default;

// --- GitRemote ---

void GitRemote::setup_auth_callbacks(GitRemoteCallbacks& callbacks) const {
  callbacks.credentials = CredentialsCallable(FOptions);
  callbacks.certificate_check = [options = FOptions](git_cert* certificate, int, const char*) {
    return CheckCertificate(options, certificate);
  };
}

void GitRemote::connect(GitRemoteCallbacks callbacks) {
  setup_auth_callbacks(callbacks);
  const int code = git_remote_connect(ptr(), GIT_DIRECTION_FETCH, &callbacks.record(), nullptr, nullptr);
  // The kept exception goes first: libgit2's code and general text for it would hide the real
  // cause.
  callbacks.rethrow_failure();
  ThrowOnError(code);
}

// Needs a connection made before. Only the pointers are copied: the heads belong to the remote and
// are valid until it connects anew.
std::vector<const git_remote_head*> GitRemote::ls() const {
  const git_remote_head** heads = nullptr;
  size_t count = 0;
  ThrowOnError(git_remote_ls(&heads, &count, ptr()));
  return std::vector<const git_remote_head*>(heads, heads + count);
}

// Matches the full name, such as "refs/heads/main"; "main" alone finds nothing. Callers must test
// for the all-zero id of an absent name, while a failed listing throws.
git_oid GitRemote::find_head(const std::string& name) const {
  for (const git_remote_head* head : ls())
    if (name == head->name) return head->oid;
  git_oid zero;
  std::memset(&zero, 0, sizeof zero);
  return zero;
}

GitResult GitRemote::download(const std::vector<std::string>& refspecs, const GitFetchOptions* options) {
  const GitFetchOptions defaults;
  const GitFetchOptions& chosen = options ? *options : defaults;
  // libgit2 gives a connected remote the callbacks of each operation in place of those of its connect,
  // so options handed over without the credentials and certificate callables would leave a later
  // request of the download (a new HTTP connection, a renewed password request) without them.
  // A copy of its own, so that each download counts the credentials it offered afresh.
  GitRemoteCallbacks callbacks = chosen.callbacks;
  setup_auth_callbacks(callbacks);
  // A copy, since the options are const and can serve several downloads. The local callbacks
  // object is the payload and must live until libgit2 returns.
  git_fetch_options record = chosen.record().Options;
  record.callbacks = callbacks.record();
  const TCStringArray array(refspecs);
  const int code = git_remote_download(ptr(), array.ptr(), &record);
  callbacks.rethrow_failure();
  return GitResult(code);
}

GitResult GitRemote::push(const std::vector<std::string>& refspecs, const GitPushOptions& options) {
  GitRemoteCallbacks callbacks;
  setup_auth_callbacks(callbacks);
  bool refused = false;
  std::string status;
  callbacks.push_update_reference = [&](const char*, const char* text) -> int {
    // A null text means that the remote updated the reference; otherwise it is the remote's reason
    // for refusing.
    if (!text) return 0;
    refused = true;
    status = *text ? text : "?";
    return GIT_EUSER;
  };
  git_push_options record = options.record().Options;
  // Saved before the whole callbacks block is replaced and then put back, or only_new_reference
  // would have no effect.
  const git_push_negotiation negotiation = record.callbacks.push_negotiation;
  record.callbacks = callbacks.record();
  record.callbacks.push_negotiation = negotiation;
  const TCStringArray array(refspecs);
  const int code = git_remote_push(ptr(), array.ptr(), &record);
  callbacks.rethrow_failure();
  // The negotiation answers GIT_EUSER too, so the code alone does not prove a refusal by the
  // remote; a push stopped by the negotiation has no status to show.
  if (refused && code == GIT_EUSER) return GitResult(-1, "Failed to update remote reference: " + status);
  return GitResult(code);
}

// Gives the object a local reference to serve as the refspec's source: a target abc... goes out as
// "refs/lumora/tmp/abc...:refs/tags/v1". Without a leading plus the update is not forced.
GitResult GitRemote::push_through_temporary(const GitRepository& repository, const git_oid& target,
                                            const std::string& remoteName, const GitPushOptions& options) {
  const std::string temporary = "refs/lumora/tmp/" + GitOidToString(target);
  GitReference reference;
  // Not forced: a leftover of the same name stops the push before anything is sent, and stays.
  { GitResult created = reference.create(repository, temporary, target, false, "temp reference"); }
  // Made only after the reference was created, so a failed creation does not remove a leftover. It
  // runs once push is done, by return or by exception.
  const lu::on_leave removal([&] { reference.remove(); });
  return push({temporary + ":" + remoteName}, options);
}

GitResult GitRemote::push_commit(const GitRepository& repository, const git_oid& commit, const std::string& remoteName,
                                 const GitPushOptions& options) {
  return push_through_temporary(repository, commit, remoteName, options);
}

// The name comes without its prefix: "v1" becomes "refs/tags/v1". For an annotated tag the id must
// be that of the tag object, not of its commit.
GitResult GitRemote::push_tag(const GitRepository& repository, const git_oid& tag, const std::string& name,
                              const GitPushOptions& options) {
  return push_through_temporary(repository, tag, "refs/tags/" + name, options);
}

}  // namespace DudizezAzevoz
