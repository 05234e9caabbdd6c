// The fixture of the built-in test namespaces: the core, the test application, the central check and
// the scopes that invert expectations.
#include "test/UTestFramework.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/requests/UTableTreeJson.h"
#include "application/states/UUndoRedo.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "storage/UDirectory.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "test/URestoreCollectedMessages.h"

#include <array>
#include <exception>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// Messages that a test machine produces whatever the test does.
constexpr std::array<std::string_view, 1> ToleratedLogMessages = {
    "Files in the audit-log folder are readable. Check the permissions on the audit-log folder.",
};

// 2020-07-20 14:33:38.880.
constexpr double TestNow = 44032.6067;

}  // namespace

// Only exact equality counts, so a message with extra text around a listed entry is not tolerated.
// The result is a copy of the entry, and callers such as ExpectLogMessage use it as a yes or no.
std::optional<std::string> IsToleratedLogMessage(const std::string& text) {
  for (const std::string_view entry : ToleratedLogMessages) {
    if (entry == text) return std::string(entry);
  }
  return std::nullopt;
}

// NewTestCore is static, so it can run here in the initialiser list, before the rest of the
// fixture exists.
TTesterBase::TTesterBase() : FCore(NewTestCore()) {}

std::unique_ptr<TCore> TTesterBase::NewTestCore() {
  auto core = std::make_unique<TCore>(atDataServer);
  SetUpTestCore(*core);
  return core;
}

void TTesterBase::SetUpTestCore(TCore& core) {
  // The designer's tasks need designer rights; the super administrator also names the user of the
  // workspace store.
  core.UserSession.SuperAdminUserName = "lutest";
  core.DesignerMode = true;
  core.SetEnvironment("_legacy", "");
  const std::string store = core.WorkspaceStoragePath();
  // The path depends on the user name set above, so it is read only after that. ExtractFilePath
  // drops the file name, so just the folder is made; an empty path makes nothing.
  if (!store.empty()) ForceDirectories(ExtractFilePath(store));
}

// Defaulted here because the header only forward-declares the types its unique_ptr members own.
// Members die in reverse order of declaration: the writer, then the application, then the core.
TTesterBase::~TTesterBase() = default;

std::string TTesterBase::SimulateJoinEdit(TEditTableMapBase*) {
  throw std::runtime_error("SimulateJoinEdit not implemented");
}

std::string TTesterBase::SimulateViewTableSwitch(TEditTableMapBase*) {
  throw std::runtime_error("SimulateViewTableSwitch not implemented");
}

TTester::TTester() : FFormatSettings(StandardFormatSettings), FNoDependencies(&NoDependencyTracking) {
  FFormatSettings.CurrencyDecimals = 2;
  FFormatSettings.ThousandSeparator = ",";
  FFormatSettings.DecimalSeparator() = ".";
  FFormatSettings.ArgSeparator = ",";
  FFormatSettings.CurrencyString = "$";
  FFormatSettings.DateFormat = "yyyy-mm-dd";
  FFormatSettings.TimeFormat = "hh:nn[:ss[[.zzz]]]";
  FFormatSettings.LocaleString = "en-us";
}

TTester::~TTester() = default;

// The result is still null when the argument is null and NewApplication has not yet set
// FApplication.
TApplication* TTester::ApplicationOr(TApplication* application) const {
  return application ? application : FApplication;
}

// The new application is constructed before the old one is touched, so a throwing constructor
// leaves the fixture as it was. FApplication is null while the old application is destroyed and
// the new one is configured, and is set only once the set-up steps are done.
void TTester::NewApplication(TCore* core) {
  auto application = std::make_unique<TApplication>(core ? core : FCore.get());
  // The writer reads the application it was made for, so it goes before that application does.
  FHTMLwrite.reset();
  FApplication = nullptr;
  FOwnedApplication = std::move(application);
  TApplication& app = *FOwnedApplication;
  app.Opened = true;
  app.Settings.SetDefaults();
  app.MultiDataSet().GetGlobalTable();
  TDisplaySettings& display = app.DisplaySettings;
  for (bool* flag : {&display.UseTrueStr,
                     &display.UseFalseStr,
                     &display.UseMinDecimals,
                     &display.UseMaxDecimals,
                     &display.UseNullValueDisplayString,
                     &display.UseAddPlusToPositiveNumbers,
                     &display.UseNumberSuffix,
                     &display.UseNumberPrefix,
                     &display.UseAllowShortDurations,
                     &display.UseCurrencyFormat,
                     &display.UseCurrencyDecimals,
                     &display.UseThousandSeparator,
                     &display.UseDecimalSeparator,
                     &display.UseDateTimeSeparator,
                     &display.UseArgSeparator,
                     &display.UseCurrencyString,
                     &display.UseDateFormat,
                     &display.UseTimeFormat,
                     &display.UseDurationFormat,
                     &display.UseLocaleString}) {
    *flag = true;
  }
  display.UseCustomSort = false;
  display.Format = NewApplicationFormatSettings;
  display.Format.ThousandSeparator = ",";
  display.Format.DecimalSeparator() = ".";
  display.Format.TimeFormat = "hh:nn:ss[[.zzz]]";
  display.Format.DateFormat = "yyyy-mm-dd";
  app.GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
  // Fixes the clock so that date results repeat. The fraction of TestNow is the time of day:
  // 0.6067 * 86400 = 52418.88 seconds, which is 14:33:38.880.
  app.SetOverrideDateTime(TDateTime(TestNow));
  app.Modules.AddModule({TUID::CreateUnique(), "UTestFramework", "Tarvex Test Framework", "", "", ""});
  FApplication = &app;
  FHTMLwrite = std::make_unique<THTMLwrite>(nullptr, FApplication);
  Check(FApplication != nullptr, "unexpected nullptr");
}

void TTester::StartTest(std::string name) {
  FTestName = std::move(name);
  // A failure before the first StartSubTest is thus reported under "Init", not under the last
  // sub-test of the previous test.
  FSubTestName = "Init";
}

void TTester::StartSubTest(std::string name) { FSubTestName = std::move(name); }

void TTester::Check(bool condition, const std::string& message, std::source_location where) {
  // Listing the table tree finds orphaned nodes and temporary tables left over; it is costly, so it
  // runs only when the attributes changed.
  if (FOwnedApplication) {
    const auto count = static_cast<int32_t>(FOwnedApplication->MultiDataSet().AttributeUIDCache.size());
    // The stored count starts at -1, so the first check with an owned application lists the tree.
    // It is updated only after the listing, so a listing that throws is repeated by the next
    // check.
    if (count != FCheckedAttributeCount) {
      FOwnedApplication->MultiDataSet().TableTreeJson(true);
      FCheckedAttributeCount = count;
    }
  }
  LastCheckFailed = !condition;
  if (condition) return;
  // The test for empty is needed because every string starts with the empty string; without it
  // each ordinary failure would count as expected.
  if (!FExpectedFailure.empty() && message.starts_with(FExpectedFailure)) throw ExpectedFailure();
  std::string text = "FAIL: " + FTestName + ": " + FSubTestName;
  if (!message.empty()) text += ": " + message;
  // As decided for the suite, a failure names the place where it failed. The place goes last: an
  // expected failure is recognised by the start of its message.
  text += " (" + std::string(where.file_name()) + ":" + std::to_string(where.line()) + ")";
  throw std::runtime_error(text);
}

void TTester::CheckFalse(bool condition, const std::string& message, std::source_location where) {
  Check(!condition, message, where);
}

void TTester::ExpectFailure(const std::string& expected, const std::function<void()>& function, const std::string& note,
                            std::source_location where) {
  FExpectedFailure = expected;
  std::string outcome;
  try {
    function();
    outcome = "unexpected success (" + expected + ")";
  } catch (const std::exception& e) {
    LastCheckFailed = false;
    const std::string what = e.what();
    // "EXPECTEDFAIL" is the text of ExpectedFailure, for which Check has already matched the start
    // of the message. Other exceptions need the expected text anywhere in theirs, including a
    // "FAIL: ..." text from a check whose message has it further in.
    if (what != "EXPECTEDFAIL" && !expected.empty() && what.find(expected) == std::string::npos) {
      outcome = "unexpected failure: " + what + " (" + expected + ") " + note;
    }
  }
  // Cleared before the final Check, which could otherwise take its own "unexpected success"
  // message for the expected failure.
  FExpectedFailure.clear();
  Check(outcome.empty(), outcome, where);
}

void TTester::ExpectLogMessage(const std::string& kind, const std::string& expected,
                               const std::function<void()>& function, std::source_location where) {
  // Messages collected earlier are taken out first, so an old one cannot satisfy the expectation.
  const RestoreCollectedMessages restore(TakeCollectedLogMessages());
  function();
  bool matched = false;
  // The loop goes on after a match, so every matching message is swallowed. Tolerated ones are
  // dropped before matching, and the rest are logged again.
  for (std::string& message : TakeCollectedLogMessages()) {
    if (IsToleratedLogMessage(message)) continue;
    if (message.starts_with(kind) && message.find(expected) != std::string::npos) {
      matched = true;
    } else {
      Log(std::move(message));
    }
  }
  Check(matched, "Expected warning not found (" + expected + ")", where);
}

void TTester::ExpectLogMessages(const std::string& kind, const std::vector<std::string>& expected,
                                const std::function<void()>& function, std::source_location where) {
  if (expected.empty()) {
    function();
    return;
  }
  // Each level of recursion waits for one text, and the function runs once, at the innermost
  // level. With {"a", "b"} the inner call swallows the message with "b" and logs the one with "a"
  // again, where the outer call finds it. A single message holding both texts satisfies only the
  // inner call, so each text needs its own message.
  ExpectLogMessage(
      kind, expected.front(),
      [&] { ExpectLogMessages(kind, std::vector<std::string>(expected.begin() + 1, expected.end()), function, where); },
      where);
}

UndoBlock::UndoBlock(TApplication* application)
    : FHistory(std::make_unique<TUndoRedo>()), FApplication(application), FUncaught(std::uncaught_exceptions()) {
  FHistory->SaveState(FApplication);
}

UndoBlock::~UndoBlock() noexcept(false) {
  // Comparing with the count taken at construction, not with zero, lets a block made while another
  // exception is already unwinding still undo its changes.
  if (std::uncaught_exceptions() > FUncaught) {
    Log("Warning: UndoBlock not undone due to exception.");
    return;
  }
  // The changed state is saved as well, so the history holds the states before and after, and the
  // undo leads from the second to the first. Errors here can reach the test because the destructor
  // is noexcept(false); the reply and the updates are discarded.
  FHistory->SaveState(FApplication);
  TWebResponse reply;
  TRequestUpdateSet updates;
  FHistory->HandleTask(reply, {{"task", "Undo"}}, FApplication, updates);
}

std::string TTesterDatabase::TempDirPath() const {
  // FTempDir starts out null, so this must come before the dereference below.
  LU_ASSERT_MSG(FTempDir, "TempDir");
  return FTempDir->CreatePath();
}

}  // namespace DudizezAzevoz
