#pragma once

// The one way the program sends an HTTP request: a blocking call that runs the transfer on a
// thread of its own and returns the response or throws THttpQueryException.

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/exception.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

class QHttpMultiPart;

namespace DudizezAzevoz {

LU_ENUM(THttpQueryOption, hqoIgnoreSslErrors, hqoNoErrorLogging)
using THttpQueryOptions = enums::EnumSet<THttpQueryOptionDef, THttpQueryOption::Count>;

// Header names compare exactly (case-sensitive, byte-wise).
using THttpHeaders = std::map<std::string, std::string>;

struct THttpQueryResult {
  std::string Body;
  // Each raw header of the reply under its name as received; of a name given twice the later value.
  THttpHeaders Headers;
};

// A transfer that failed: no HTTP response, a network error reported by the toolkit, or status 429.
class THttpQueryException : public lu::exception {
 public:
  THttpQueryException(int32_t responseCode, int32_t networkErrorCode, THttpQueryResult response,
                      const std::string& message);

  // The HTTP status of the reply, 0 when no HTTP response arrived.
  int32_t ResponseCode;
  // The toolkit's network error code of the reply (QNetworkReply::NetworkError), 0 for none.
  int32_t NetworkErrorCode;
  THttpQueryResult Response;
};

// The headers a way of authenticating adds to every request.
class THttpAuthenticationInterface {
 public:
  virtual THttpHeaders GetHeaders() const = 0;
  virtual ~THttpAuthenticationInterface() = default;
};

class THttpNoAuthentication final : public THttpAuthenticationInterface {
 public:
  THttpHeaders GetHeaders() const override { return {}; }
};

// "Authorization: Basic" with the user name and password.
class THttpBasicAuthentication final : public THttpAuthenticationInterface {
 public:
  // A user name with a control character (codes 0-31, 127) or a ':' cannot be sent and is refused
  // with lu::exception "User name may not contain control characters" or "User name may not
  // contain ':'", whichever comes first. The password is sent as it is.
  THttpBasicAuthentication(std::string userName, std::string password);
  THttpHeaders GetHeaders() const override;

 private:
  std::string FUserName;
  std::string FPassword;
};

// The bearer token of the idea-collection product's REST interface.
class TOpenApiAuthentication final : public THttpAuthenticationInterface {
 public:
  explicit TOpenApiAuthentication(std::string token) : FToken(std::move(token)) {}
  THttpHeaders GetHeaders() const override;

 private:
  std::string FToken;
};

// Sends one request and blocks until it has ended; the calling thread needs no event loop. No
// retries. The authentication's headers are added to the given ones: a given header of the same
// name throws lu::exception "Failed to download. The header <name> would be overridden by the
// current authentication method." before anything is sent. A multipart form (not owned, may be
// null) is posted and replaces method and body. A time-out of 0 or less waits for the transfer to
// end by itself. The body is sent as UTF-8 text. SSL errors fail the transfer unless
// hqoIgnoreSslErrors is given. Status 429 throws THttpQueryException "Too many requests. Please
// retry after <Retry-After> seconds.", unlogged; any other failure throws "Download failed, <the
// toolkit's error text> (<status>)" and logs the status, error code and body unless
// hqoNoErrorLogging is given. Request headers and the authentication are never logged.
THttpQueryResult HttpQuery(std::string_view url, THttpQueryOptions options, int64_t timeoutMs, std::string_view body,
                           const THttpHeaders& headers, THttpQueryMethod method, QHttpMultiPart* multiPart,
                           const THttpAuthenticationInterface& authentication);
THttpQueryResult HttpQuery(std::string_view url, const THttpHeaders& headers, std::string_view body,
                           THttpQueryMethod method, int64_t timeoutMs, THttpQueryOptions options,
                           const THttpAuthenticationInterface& authentication);

// A GET whose reply body is written to the file at path as it arrives, never held whole. A body
// beyond maxBytes stops the transfer and throws THttpQueryException "Download failed, the file is
// larger than <maxBytes> bytes."; the file then holds a part only. A transfer still running after
// timeoutMs (0: no limit) is aborted and fails. Other failures as HttpQuery.
void HttpDownloadToFile(std::string_view url, const THttpAuthenticationInterface& authentication,
                        const std::string& path, int64_t maxBytes, int64_t timeoutMs);

}  // namespace DudizezAzevoz
