/*
 * Opens an application by its code, after setting up the session under which its data is loaded.
 * The parameters are taken out first, then the session is filled from the authentication database,
 * either for a user or for an organisation, and at last the application is opened. The session and
 * the current application code live in the core, so they outlast the call and must be set before
 * the opening.
 */
#include "dataserver/UDataServerOpenApplication.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "authentication/UUserSession.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "dataserver/UDataServer.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"

#include <QDateTime>

namespace DudizezAzevoz {
namespace {

// The session of the organisation itself: no user, the organisation's row.
void SetOrganizationSession(TCore& core, const std::string& organization) {
  TSQLiteTransaction transaction = core.AuthenticationDatabase.BeginTransaction("Open application", dbModeReadOnly);
  SqlParams params;
  // "_org" stands for the organisation whose code is empty, which could hardly be named on a
  // command line otherwise.
  params.AddAnonymous(organization == "_org" ? std::string() : organization);
  const TSqlRows rows = transaction.Query(
      " select distinct organization.name, organization.code, organization.id, organization.dataCheck, "
      "organization.features from organization where organization.active = 1 and organization.code = ?",
      params);
  // An empty code is refused just when no active organisation has it. Both errors leave the core's
  // session untouched.
  if (rows.empty()) {
    if (organization.empty()) throw lu::exception("No organization code given.");
    throw lu::exception("Organization not found: " + organization);
  }
  transaction.Commit();
  const TSqlRow& row = rows.front();
  TUserSession& session = core.UserSession;
  // A copy, not a reference: the Reset below clears the session that the address and the client's
  // IP are then taken from.
  const TUserSession previous = session;
  session.Reset();
  // What the connection itself knows stays.
  session.SessionUrl = previous.SessionUrl;
  session.ClientIp = previous.ClientIp;
  session.UserId = "-1";
  // The indexes follow the column order of the select above, so the two must be changed together.
  session.OrganizationName = row[0];
  session.OrganizationCode = row[1];
  session.OrganizationId = row[2];
  session.DataCheckValue = row[3];
  session.OrganizationFeatures = row[4];
}

// The session of the user. The session reader keeps its connection open, which the data server
// otherwise does not allow: the connection is allowed for the read and closed after it, so that
// opening the application begins its own transaction.
TUserSession UserSessionOf(TCore& core, const std::string& userId) {
  TSQLiteDatabase& database = core.AuthenticationDatabase;
  const bool wasActive = database.isActive();
  const bool mayKeep = database.MayKeepConnectionOpen;
  database.MayKeepConnectionOpen = true;
  // Closes the connection only if it was opened by this read; one that was already active stays
  // open for its owner. The permission goes back to its earlier value on success and on failure.
  const auto restore = [&](bool committed) {
    if (!wasActive && database.isActive()) {
      if (committed)
        database.CloseKeptOpen();
      else
        database.RollbackKeptOpen();
    }
    database.MayKeepConnectionOpen = mayKeep;
  };
  // Building the parameters as JSON keeps a user id with quotes or other special characters in one
  // piece.
  TJSONObject map;
  map.Add("u", userId);
  try {
    TUserSession session = GetSessionInfo(database, "*sa", ParseQueryParameters(map.GetJSON()));
    restore(true);
    return session;
  } catch (...) {
    restore(false);
    throw;
  }
}

}  // namespace

void OpenOrganizationApplication(TApplication& application, TCore& core, lu::NamedCommandlineParams& params,
                                 TLoadData loadData, int32_t openFlags) {
  const TConsoleTimingScope scope("Open project using database parameters");
  const std::string code = params.TakeParam({"app", "project", "p"});
  if (code.empty()) throw lu::exception("No application code given.");
  const std::string byCode = "app=" + code;
  const std::string organization = params.TakeParam({"o", "organization"});

  // Zero means that no time is overridden. A given "overridenow" also wins during a refresh, and
  // an unreadable one throws before the session is changed.
  TDateTime overrideNow(0);
  const std::string now = params.TakeParam({"overridenow"});
  if (!now.empty()) {
    if (!TryStrToDateTime(now, overrideNow, StandardFormatSettings))
      throw lu::exception("Given date for 'overridenow' is not valid.");
  } else if (loadData == ldRefreshAndInvalidateLUNCaches) {
    // The current time is read once here, so that the whole refresh works with one moment.
    overrideNow = QDateTimeToDateTime(QDateTime::currentDateTime());
  }

  const std::string userId = params.TakeParam({"userid"});
  // Without data the core keeps the session it has, and the organisation and user are not looked
  // up. If both are given, the user decides.
  if (loadData != ldDoNotLoadData) {
    if (!userId.empty()) {
      core.UserSession = UserSessionOf(core, userId);
    } else {
      SetOrganizationSession(core, organization);
    }
  }
  core.CurrentApplicationCode = code;

  const TConsoleTimingScope open("Open project");
  const std::string instance = params.TakeParam({"instance"});
  application.OpenApplication(byCode, instance, loadData, openFlags, overrideNow);
}

}  // namespace DudizezAzevoz
