#pragma once

// The session of the signed-in user that the core holds, and its reading from the authentication
// database.

#include <map>
#include <string>

namespace DudizezAzevoz {

class TSQLiteDatabase;

// Who the current request acts for; all texts are empty when nobody is logged in.
struct TUserSession {
  // The URL that the web client passed when its session was set up.
  std::string SessionUrl;
  std::string ClientIp;
  std::string EndUserId;
  std::string EndUserName;
  std::string EndUserOrganizationId;
  // The organisation's code as given; "_org" stands for an empty one where a name is needed.
  std::string OrganizationCode;
  std::string SuperAdminUserId;
  // The superadmin's login name: empty unless the user is a superadmin.
  std::string SuperAdminUserName;
  std::string SuperAdminDisplayName;
  std::string UserId;
  // What the login read of the user and the organisation; the system tables show it.
  bool HasUserInfo = false;
  std::string OrganizationId;
  std::string OrganizationName;
  std::string OrganizationFeatures;
  std::string DataCheckValue;
  std::string Login;
  std::string UserName;
  std::string Email;
  std::string UserCode;
  bool IsAdmin = false;
  bool MayPublishFavorites = false;
  // The codes of the departments the user has access to, comma-separated.
  std::string AuthList;
  std::string AuthType;

  // Replaces the session by an empty one.
  void Reset() { *this = TUserSession(); }
};

// The session of a user read from an authentication database: the user, the organisation
// and the codes of the departments the user has access to. userId names the user, or is "*sa" for
// the server acting on behalf of the user whose id the parameter "u" holds. Super-administrator and
// designer rights are never derived from it. "No authentication database." (no path selected), "No
// user given for the session." and "Unknown user: " + id fail the call. Logs
// "Info: GetSessionInfo: &user=<id>&org=<code>&".
TUserSession GetSessionInfo(TSQLiteDatabase& database, const std::string& userId,
                            const std::map<std::string, std::string>& params);

}  // namespace DudizezAzevoz
