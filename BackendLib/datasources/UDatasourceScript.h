#pragma once

// The script source: a table made by a node.js script of the installation, run as a child in a
// work folder of its own; the script leaves a native data file, a CSV file or the connection
// parameters of another source there.

#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"

#include <map>
#include <memory>
#include <string>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class TTempDir;

class TDatasourceScript : public TDatasource, public IDataNativeStream, public IDataRawLoader {
 public:
  // Takes "script" and "query" out of the parameters; the context reads path parameters of an
  // application in the version store and goes on to the source of a configured output.
  explicit TDatasourceScript(lu::NamedCommandlineParams& params, TDatasourceContext context = TDatasourceContext());
  ~TDatasourceScript() override;

  TDatasourceInterfaceType OutputMethod() const override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  bool ReleaseResources() override;
  std::unique_ptr<TStream> OpenStream(const std::string& baseDir) const override;
  void Open(const std::string& baseDir, TRawDataLoader loader) const override;

  // Runs the script with its work folder the staging folder of temp.
  void RunScript(TTempDir& temp, const std::string& baseDir) const;
  static bool ScriptExists(const std::string& name);
  // The designer's catalogue of the installed scripts that describe themselves, as a JSON array.
  static std::string ScriptHelpEntriesJson();

  std::string FScript;
  std::map<std::string, std::string> FParams;
  std::string FScriptPath;
  std::map<std::string, std::string> FPackage;
  TDatasourceContext FContext;
};

// NODE_PATH for a script child: the inherited value and the modules folder joined with ":" (run
// together, the two would name one folder that does not exist), an empty inherited value left out.
std::string JoinNodePath(const std::string& inherited, const std::string& modulesFolder);

}  // namespace DudizezAzevoz
