// Merges of two application-wide parts: the display settings, at the top of their tree and one
// element deeper, and the module list keyed by UID.
#include "application/document/UApplication.h"
#include "merge/UMergeConflict.h"
#include "model/UApplicationModules.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <stdexcept>
#include <string>
#include <typeindex>

namespace DudizezAzevoz::UTestMergeApplicationSettings {

// Checks that edits to different application-wide settings combine and that edits to the same one
// conflict. A test builds base, mine and theirs, writes straight into the fields of the two sides,
// merges, and reads the same fields from PMerged. Until a conflict is resolved mine's value is
// expected; resolving with 0 keeps it and with 1 takes theirs'. Modules are matched by UID, so the
// module tests address entries by UID on all sides.
void RunTests(TTestRunner& runner);

namespace {

class MyTester : public MergeTester {
 public:
  // A member of the display settings, as it is read and written in each version.
  using TSettingText = std::string& (*)(TApplication&);

  static std::string& TrueText(TApplication& application) { return application.DisplaySettings.TrueStr; }
  static std::string& FalseText(TApplication& application) { return application.DisplaySettings.FalseStr; }
  // Lies one level below the other two texts, inside Format, so it shows that the merge also
  // compares nested elements.
  static std::string& CurrencyText(TApplication& application) {
    return application.DisplaySettings.Format.CurrencyString;
  }

  // Mine and theirs set the same setting apart: one conflict, mine's value until it is resolved.
  void CheckSameSettingConflicts(TSettingText setting) {
    SetupBaseMineTheirs({}, {"D1"});
    // The accessor returns a reference, so one function serves both to write the sides here and to
    // read the merged value below.
    setting(*PMine) = "X";
    setting(*PThrs) = "Y";
    Merge();
    Check(setting(*PMerged) == "X");
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [this, setting] { Check(setting(*PMerged) == "X"); });
    CheckResolveAll(1, [this, setting] { Check(setting(*PMerged) == "Y"); });
  }

  void TestApplicationSettings() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Project formatsettings");

    StartSubTest("Change different setting");
    SetupBaseMineTheirs({}, {"D1"});
    FalseText(*PMine) = "X";
    TrueText(*PThrs) = "Y";
    Merge();
    // Both edits must survive together, each side having left the other's setting untouched.
    Check(FalseText(*PMerged) == "X" && TrueText(*PMerged) == "Y");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Change the same setting");
    CheckSameSettingConflicts(&FalseText);

    StartSubTest("Change the same setting deeper int the xml tree");
    CheckSameSettingConflicts(&CurrencyText);
  }

  // The module list answers entries it holds as const; an edit changes the entry of that UID.
  static TModuleSettings& Module(TApplication& application, const TUID& uid) {
    for (TModuleSettings& module : application.Modules.Modules)
      if (module.UID() == uid) return module;
    // Throwing makes a wrong UID fail at once, where a silent miss would leave the side unedited
    // and the test without meaning.
    throw std::runtime_error("Module not found: " + uid.ToString());
  }

  void SetupWithModule(const TModuleSettings& module) {
    SetupBaseMineTheirs({}, {"D1"});
    PBase->Modules.AddModule(module);
    // The module is added to the base after the sides were copied, so they are copied again;
    // otherwise the module would exist in the base alone and look deleted on both sides.
    CopyBaseToMineTheirs();
  }

  void TestModules() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Project modules");
    TModuleSettings m{TUID::CreateUnique(), "ModCode", "ModName", "", "", ""};
    const TUID uid = m.UID();

    StartSubTest("Change different setting");
    SetupWithModule(m);
    Module(*PMine, uid).Code = "X";
    Module(*PThrs, uid).Name = "Y";
    Merge();
    const auto& merged = PMerged->Modules.Modules;
    // Code from mine and Name from theirs must meet in one entry, as fields of a module are merged
    // separately.
    Check(!merged.empty() && merged.front().Code == "X" && merged.front().Name == "Y");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Change the same setting");
    SetupWithModule(m);
    Module(*PMine, uid).Code = "X";
    Module(*PThrs, uid).Code = "Y";
    Merge();
    // Finds the module afresh at each call, because the same check runs before and after
    // resolving.
    const auto mergedCode = [this, uid] {
      const TModuleSettings* module = PMerged->Modules.ModuleFromUID(uid);
      CheckNotNull(module, "unexpected nullptr");
      return module->Code;
    };
    Check(mergedCode() == "X");
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [&] { Check(mergedCode() == "X"); });
    CheckResolveAll(1, [&] { Check(mergedCode() == "Y"); });

    StartSubTest("Remove module");
    SetupWithModule(m);
    PMine->Modules.RemoveModule(uid);
    Merge();
    // Theirs left the module unchanged, so mine's removal goes through without a conflict.
    Check(PMerged->Modules.Modules.empty());
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Add module");
    SetupWithModule(m);
    // A fresh UID alone makes this a second module, although its other fields equal those of the
    // first; hence the expected size of 2.
    m.FUID = TUID::CreateUnique();
    PMine->Modules.AddModule(m);
    Merge();
    Check(PMerged->Modules.Modules.size() == 2);
    CheckConflicts(PMerged.get(), {});
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestApplicationSettings, &MyTester::TestModules});
}

}  // namespace DudizezAzevoz::UTestMergeApplicationSettings
