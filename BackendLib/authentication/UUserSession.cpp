/*
 * Builds a user's session from the authentication database with two queries: the user joined with
 * the organisation, then the departments, whose presence decides the kind of authorisation. The
 * address, URL and end-user fields stay empty for the caller to fill, as the end user's login
 * does.
 */
#include "authentication/UUserSession.h"

#include "database/SqlParams.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"
#include "lu/exception.h"

namespace DudizezAzevoz {

TUserSession GetSessionInfo(TSQLiteDatabase& database, const std::string& userId,
                            const std::map<std::string, std::string>& params) {
  std::string id = userId;
  // "*sa" without a parameter "u" gives an empty id, which the check below turns into an error.
  if (userId == "*sa") {
    const auto given = params.find("u");
    id = given == params.end() ? std::string() : given->second;
  }
  if (id.empty()) throw lu::exception("No user given for the session.");
  if (database.Path().empty()) throw lu::exception("No authentication database.");
  TSQLiteTransaction& connection = database.KeepOpen("GetSessionInfo");

  SqlParams byUser;
  byUser.AddAnonymous(id);
  // The row indexes below follow this column order, 0 to 6 from the user and 7 to 11 from the
  // organisation, so a new column belongs at the end.
  const TSqlRows users = connection.Query(
      "select user.id, user.login, user.name, user.email, user.extraCode, user.isAdmin, user.mayPublishFavorites, "
      "organization.id, organization.code, organization.name, organization.features, organization.dataCheck "
      "from user join organization on (user.organizationID = organization.id) where user.id = ?",
      byUser);
  // The inner join returns no row for a user whose organisation is missing either, so that case
  // also ends here.
  if (users.empty()) throw lu::exception("Unknown user: " + id);
  const TSqlRow& row = users[0];
  const auto isSet = [](const std::string& flag) { return !flag.empty() && flag != "0"; };

  TUserSession session;
  session.HasUserInfo = true;
  session.UserId = row[0];
  session.Login = row[1];
  session.UserName = row[2];
  session.Email = row[3];
  session.UserCode = row[4];
  session.IsAdmin = isSet(row[5]);
  session.MayPublishFavorites = isSet(row[6]);
  session.OrganizationId = row[7];
  session.OrganizationCode = row[8];
  session.OrganizationName = row[9];
  session.OrganizationFeatures = row[10];
  session.DataCheckValue = row[11];

  // Only departments of the user's own organisation count, whatever the access rows say.
  SqlParams byUserAndOrganization;
  byUserAndOrganization.AddAnonymous(session.UserId);
  byUserAndOrganization.AddAnonymous(session.OrganizationId);
  // A department without a code is left out by the query, so it neither appears in the list nor
  // makes the authorisation a department's.
  const TSqlRows departments = connection.Query(
      "select department.code from user_department_access join department on "
      "(user_department_access.departmentID = department.id) where user_department_access.userID = ? and "
      "user_department_access.hasAccess and department.organizationID = ? and department.code is not null "
      "order by department.id",
      byUserAndOrganization);
  // Codes "A1" and "B2" give "A1,B2", in the order of the department ids, not of the codes.
  for (const TSqlRow& department : departments) {
    if (!session.AuthList.empty()) session.AuthList += ",";
    session.AuthList += department[0];
  }
  // The user information names no kind of authorisation: access per department makes it a
  // department's ("vestiging"), none the whole institution's ("instelling").
  session.AuthType = departments.empty() ? "instelling" : "vestiging";
  // Searched for in the session logs in this form.
  Log("Info: GetSessionInfo: &user=" + session.UserId + "&org=" + session.OrganizationCode + "&");
  return session;
}

}  // namespace DudizezAzevoz
