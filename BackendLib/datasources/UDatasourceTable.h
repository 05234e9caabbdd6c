#pragma once

// What a table read through a connection string does before the data-source factory sees the
// parameters: evaluating its connection and query expressions, the "lu-" parameters that steer the
// load itself, and the connection string that stands for an older table's reader parameters.

#include <cstdint>
#include <string>

namespace lu {
class NamedCommandlineParams;
}

namespace DudizezAzevoz {

class ICredentialStore;
class TExpressionString;
class TReaderParameters;
class TTable;
struct TDependencyCallback;

// The value of the expression as text, compiled over the table on a temporary level; throws
// TExprErrorException with the expression's errors when it does not compile.
std::string EvaluateStringExpression(const TExpressionString& expression, TTable* table,
                                     const TDependencyCallback* callback);

// The connection string's parameters, split at every ";" (see SplitConnectionString).
lu::NamedCommandlineParams ParseConnectionString(const std::string& text);

// A character setting as its connection-string text: -1 empty, 0 "none", 1 to 127 the decimal
// number, anything else "unknown"; the inverse of ParseSeparatorChar.
std::string CharSettingToText(int32_t code);

// The "lu-" parameters, taken out of the connection string's parameters.
struct TConnectionLoadOptions {
  // "lu-enable": false reads nothing; the other parameters are then dropped unreported.
  bool Enabled = true;
  // "lu-unlocktable": the marked identifier of the table whose kept resources this load releases.
  std::string UnlockTable;
  // "lu-lockresources": scheduler resources held for this load only.
  std::string LockResources;
  // "lu-manualresources": scheduler resources kept with the source after the load.
  std::string ManualResources;
};

// Takes the "lu-" parameters out of params. "lu-enable" is parsed as a boolean (another text fails
// with the conversion error); "lu-credential-pass" names a credential whose secret the store gives
// as "pass" (the secret is never logged); another "lu-credential-" key only warns and stays unread.
// A store is needed only when a credential is asked for: without one the load fails.
TConnectionLoadOptions TakeConnectionLoadOptions(lu::NamedCommandlineParams& params, ICredentialStore* store);

// The connection string (a Kiv text literal) and query string that read what the reader
// parameters' chosen source reads; false for a kind without a connection-string form.
bool BuildDriverConnectionString(const TReaderParameters& parameters, std::string& connectionString,
                                 std::string& queryString);

}  // namespace DudizezAzevoz
