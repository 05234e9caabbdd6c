#include "superadmin/USuperAdmin.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UInstalledBuilds.h"
#include "lu/exception.h"
#include "log/ULogging.h"

#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The page's failure with what the log collected while it ran, so that the console shows both. A
// broken invariant passes unchanged: it is no page's message.
TWebResponse WithCollectedLog(const std::function<TWebResponse()>& page) {
  try {
    return page();
  } catch (const lu::exception& e) {
    std::string message = std::string(e.what()) + "\n";
    const std::vector<std::string> messages = TakeCollectedLogMessages();
    for (size_t i = 0; i < messages.size(); ++i) message += (i == 0 ? "" : "\n") + messages[i];
    throw lu::exception(message);
  }
}

}  // namespace

TWebResponse TSuperAdmin::HandleQuery(const TStringMap& params, TRequestUpdateSet* updates) {
  const std::string dataset = RequestParameter(params, "dataset");
  if (!dataset.empty() && !IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset for handle query");
  updates->Include(ruLogMessages);
  const TCore* const Core = FCore;
  LU_ASSERT(Core->UserIsSuperAdmin());
  const std::string subtype = RequestParameter(params, "subtype");
  if (subtype == "builds")
    return WithCollectedLog([&] { return HandleBuildsQuery(params, this, FCore, FUploads); });
  throw lu::exception("Unknown query subtype: " + subtype);
}

}  // namespace DudizezAzevoz
