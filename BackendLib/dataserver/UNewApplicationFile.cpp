/*
 * Builds an application with one module in memory, serialises it to a memory stream and copies the
 * finished bytes to the target. A failure while serialising comes before the target's stream is
 * opened.
 */
#include "dataserver/UNewApplicationFile.h"

#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "model/UApplicationModules.h"
#include "uid/UUID.h"

#include <string>

namespace DudizezAzevoz {

void WriteNewApplicationFile(TCore& core, const std::string& path, const std::string& workspace,
                             const std::string& code, const std::string& name) {
  TApplication application(&core);
  application.InitNewApplication();
  TModuleSettings module;
  module.FUID = TUID::CreateUnique();
  module.Code = code;
  module.Name = name;
  application.Modules.AddModule(std::move(module));
  // The container is written to memory first, since its writer reads back what it wrote.
  TMemoryStream memory;
  application.WriteProjectDocument(memory, "BPLN", workspace, nullptr);
  TSaveFileStream file(path);
  file.WriteBuffer(memory.Data().data(), memory.Data().size());
  // Until this call the target keeps its former content.
  file.Commit();
  application.Clear(0);
}

}  // namespace DudizezAzevoz
