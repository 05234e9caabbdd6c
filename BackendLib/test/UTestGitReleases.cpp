#include "test/UTestGitReleases.h"

#include "UFileStreams.h"
#include "superadmin/USuperAdmin.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from inside
// one. The tests are a static library: their resources are registered only when asked for.
static void InitGitTestResources() { Q_INIT_RESOURCE(GitTestResources); }

namespace DudizezAzevoz::GitTestData {

std::string ReadResource(const std::string& path) {
  static const bool registered = (InitGitTestResources(), true);
  (void)registered;
  TResourceStream resource(path);
  TStringStream copy;
  copy.CopyFrom(resource);
  return copy.TakeData();
}

void ImportRelease(TSuperAdminBase& admin, TStringStream& archive) {
  archive.Seek(0, soBeginning);
  admin.ImportReleaseFromDisk(archive);
}

}  // namespace DudizezAzevoz::GitTestData
