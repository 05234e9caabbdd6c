// The viewer's favourite requests outside the favourites store: opening a favourite by its id or by its
// share hash, and asking for a favourite's share link. The home favourite is restored where an
// application is opened (".configure").

#include "weblive/UWebLive.h"

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "json/UJSONBuilder.h"
#include "model/USnapshotErrors.h"
#include "model/USnapshotUIDError.h"
#include "views/ULUSnapShot.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

// The answer of a request whose favourite could not be found, or may not be seen.
TJSONObject NotFound(TFavoriteErrorType type) {
  TJSONObject reply;
  reply.Add("errorType", static_cast<int32_t>(type));
  return reply;
}

// The restore's errors go into the reply after what it already holds.
void Restore(const TLUSnapShot& snapshot, TApplication& application, TJSONObject& reply) {
  snapshot.Restore(&application, rfmRestoreWithValueCheck).WriteJSON(reply);
}

}  // namespace

// "id" names the favourite; only one the session's user may read is restored (its own or a public one
// of the organisation, of this application), every other id is answered as not found.
TWebResponse TWebLive::HandleSetFavorite(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const int32_t id = StrToInt32(RequestParameter(request.Params, "id"));
  const std::unique_ptr<TLUSnapShot> snapshot = application.Favorites.ReadVisibleSnapshotFromId(id);
  if (!snapshot) return TWebResponse(NotFound(fetFavoriteNotFound));
  request.CarriesApplicationState = true;
  request.Updates.Include(ruRerender);
  TJSONObject reply;
  Restore(*snapshot, application, reply);
  return TWebResponse(std::move(reply));
}

// "fav" is the share hash of a link; it opens for every user of the owner's organisation, whatever the
// favourite's visibility. The answer names the favourite beside the restore's errors.
TWebResponse TWebLive::HandleSetSharedFavorite(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::string hash = RequestParameter(request.Params, "fav");
  const std::unique_ptr<TLUSnapShot> snapshot = application.Favorites.GetSnapshotFromHash(hash);
  if (!snapshot) return TWebResponse(NotFound(fetSharedFavoriteNotFound));
  request.CarriesApplicationState = true;
  request.Updates.Include(ruRerender);
  TJSONObject reply;
  reply.Add("favoriteName", application.Favorites.GetFavoriteNameByShareHash(hash));
  Restore(*snapshot, application, reply);
  return TWebResponse(std::move(reply));
}

TWebResponse TWebLive::HandleGetShareableFavorite(TWebRequest& request) {
  return TWebResponse(OpenedApplication().Favorites.GetShareableFavorite(request.Params));
}

}  // namespace DudizezAzevoz
