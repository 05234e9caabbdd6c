/*
 * Holds the command-line help as one constant text and prints it to the error stream. The text is
 * built on the first request and shared by later ones; the handler for the function table just
 * passes on to the writer. Nothing ties the text to the functions it describes, so a parameter
 * that is added, renamed or dropped in a handler has to be changed here by hand as well.
 */
#include "dataserver/UDataServerFunctions.h"

#include <iostream>

namespace DudizezAzevoz {

// Byte for byte what operators and their scripts know; the last line ends with a line feed.
const std::string& DataServerHelpText() {
  // A raw string: quotes, backslashes, blanks and line breaks are printed exactly as they stand,
  // up to the closing mark with HELP. Indenting these lines to match the code would therefore
  // shift the printed columns, and a comment put between them would be printed too. The text
  // begins right behind the opening parenthesis, so that no empty line comes first, and the
  // closing mark stands on a line of its own, which gives the last line its line feed.
  static const std::string text = R"HELP(  -skipmail RestOfCommand
      Prevents mails being sent, while executing RestOfCommand, which refers to one of the functions below.

  -env value RestOfCommand
      Sets the environment to the specified value. Then executes RestOfCommand, which refers to one of the functions below.

  -Merge OutputFile (InputFile)*
      Merge the input files, store in OutputFile.

  -ImportRelease (release_path | repository release_name)
      Import a release by either providing the path to a release or by providing the repository and release name.
      release_path : Path to specific .lutag file needed to import a release
      repository   : Location of the git repository where the release is located
      release_name : Name of the release to import, including the branch name prefix, e.g. "branch/version".

  -CreateApp username app_name repository release_name [build_name]
      Creates a new application based on a release.
      username     : The superadmin user where the workspace of this application will be created.
      app_name     : The name of the application to be created (which will also be the name of the workspace name and branch)
      repository   : location of the git repository where the release is located. "Use lu-dummy:" if you do not want to use a repository.
      release_name : Name of the release to import, including branch name prefix, e.g. "branch/version". This release has to be previously been imported or created on this server.
      build_name   : Optional argument to override the build used for this application

  -ActivateRelease env release_name
      Activate a release on environment "env" having name "release_name"
      env          : Environment on which you want to activate a release
      release_name : Name of the release to activate, including the branch name prefix, e.g. "branch/version".

  -Convert in=... out=... [dsn=...|cs=...] [query=...] [user=...] [pass=...] [queryfile=...] [sheet=...] [firstrow=...] [firstcolumn=...] [delim=...] [quote=...] [hasheader=...] [encoding=...]
      load InputFile file and save OutputFile, file extension determines data type.
      in  : (filename|"odbc")
      out : filename, defaults to csv output, except for these extensions:
             - .xls/.xlsx: Excel file
             - .lun      : Native data format
             - .json     : json formatted (use "-.json" to write to standard output)
      dsn       : (Odbc only) Identifier of a valid DSN for this system.
      cs        : (Odbc only) a connection string like "Driver={SQL Server Native Client 11.0};Server=MyServer;Database=MyDatabaseName;Trusted_Connection=yes;".
      query     : (Odbc only) The query to be executed.
      user      : (Odbc only) Username for authentication.
      pass      : (Odbc only) Password for authentication.
      queryfile : (Odbc only) Load query from given file.
      sheet       : (Excel only) The sheet to be loaded, followed by a "$".
      firstrow    : (Excel only) (number) The first row to be read.
      firstcolumn : (Excel only) (number) The first column to be read.
      delim     : (Text files only) The delimiter character to be used.
      quote     : (Text files only) The quote character to be used.
      hasheader : (Text files only) (true|false) whether the first row contains the attribute name or not.
      encoding  : (Text files only) (UTF8|Latin1) The type of encoding used for text files.

  -CCDB|-CreateCacheDataBase app=... (organization=... | o=... ) [refreshluncaches=...] [overridenow=...] [dataset=...] [SharedDataMaxAgeHours=...] [DelayCacheMinutes=...]
      Generate cache file for an application in the database.
      app                   : Application code in the database ("module=" in the weblive URL).
      organization|o        : Organization code in the database ("o=" in the weblive URL). * and ** can be used to do cache generation for all organizations, linear and parallel, respectively.
      refreshluncaches      : if false (default), load data from cached LUN files where applicable.
                            : if true, refresh data from original datasources and cache to LUN files where applicable.
                            : if set to "both", create LUN caches compatible with shared-data tables, and then create an application cache.
      overridenow           : if used, override the "now" and "today" expressions with the given date/time.
                            : in the yyyy-mm-dd hh:nn format, for example: "overridenow=2015-12-31 12:34".
      dataset               : Use lun files from specified dataset when not running queries for instance generation.
      SharedDataMaxAgeHours : overrides "SharedDataMaxAgeHours" server setting.
      DelayCacheMinutes     : delay actual cache generation by the specified number of minutes.

  -Export out=... ((in=... [indir=...] | app=...) (organization=... | o=...)) [onlymarked=...] [skipprivate=...] [tables=...] [exportnames=...]
      Opens an application and save its table's data.
      out            : File path where data files are saved.
      in             : Application file name which should be loaded.
      indir          : Directory where data should be loaded from (optional, when using "in").
      app            : Application code in the database ("module=" in the weblive URL).
         Note: Either "in" or "app" should be set.
      organization|o : Organization code in the database ("o=" in the WebLive URL)(must be used if "app" is set.
      onlymarked     : Only save files marked to be exported in the application. (default = false)
      skipprivate    : Don't export private attributes. (default = false)
      tables         : Comma-separated list of table names to export. (default all/only marked)
      exportnames    : (display|short|long) which name should be used when exporting. (default = display)
      exportorder    : (unsorted|alphabetical) order of exporting columns. (default = unsorted)

  -ExportApplicationStructure out=...
      Exports an overview of the application's structure, e.g. tables, queries, attributes, dashboards, and relations between these. Additionally the non-data-dependent errors and warnings are recorded.
      out: filename, uses Excel (.xlsx) format.

      This function exports the structure of all application files in the currently active release.

  -ExportAuditLogs out=...
      Generates a csv file of all audit log entries. The number and order of columns is unspecified.
      out: File path where the output csv is saved.

  -SendMail To Subject Body [File]
      Sends an email using the default mail settings from the databases/ServerSettings.json file.

  -QueryAuthenticationDatabase (query=... | q = ...) (queryfile=... | qf=...) out=... writemode=... 
      query|q      : Query to execute.
      queryfile|qf : File containing the query to execute.
      out          : File to write the result to.
      writemode    : Set to true to allow writes.

  -AddEncryptedPassword key password
      Adds the pair <key, password> to the encrypted credential store. To use the command, you have to set the credential store type to 'Encrypted' in 'ServerSettings.json'.
)HELP";
  // The reference stays valid until the program's static objects are destroyed, so callers need
  // not copy the text. The language guarantees that a local static is built once, even if two
  // threads ask for it at the same time.
  return text;
}

// Written with one more line end, so that the output ends with an empty line.
void WriteDataServerHelp() { std::cerr << DataServerHelpText() << '\n' << std::flush; }

// The call is left unnamed because its arguments have no effect on the help, but the parameter
// must stay to fit the handler signature that UDataServerFunctions.h declares for the table. As
// the help goes to the error stream, it does not mix with results that other functions write to
// standard output, such as the JSON of a query without "out".
void DataServerHelp(TDataServerCall&) { WriteDataServerHelp(); }

}  // namespace DudizezAzevoz
