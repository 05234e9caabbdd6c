#pragma once

// A designer's export of the open application's output tables as a data set.

#include <string>

namespace DudizezAzevoz {

class TApplication;
class TCore;

// The output tables of the application as the data set below "datax/_datasets/" (mode "overwrite"
// replaces one that exists, any other mode answers {"exists":true,...} for one), or the defaults
// for mode "getdefault"; the reply's JSON text. A table name that is no plain file name refuses the
// export before anything is written.
std::string ExportOutputDataset(TCore& core, TApplication& application, const std::string& dataset,
                                const std::string& mode);

}  // namespace DudizezAzevoz
