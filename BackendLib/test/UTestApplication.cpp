// The build version history of a project: none in a new application, the running build's full name
// written into a saved document only, exactly that name after loading, and every version of all
// sides kept by the three-way merge.
#include "application/document/UApplication.h"
#include "application/document/UBuildVersionHistory.h"
#include "core/UCore.h"
#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "service/UVersionInfo.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz::UTestApplication {

namespace {

// Exercises the history along two routes: a whole project through a memory stream, and single
// history sections through load and save contexts. The two helpers share tofromBuildVersions,
// where the context passed in decides the direction, so sections built by hand and sections read
// back go through the same code. Both tests start from a new application, so neither relies on the
// other's state.
const std::string ProjectElement = "LumoraProjectFile";
// Must match the name under which the application stores its history, since the merge test reads
// this section from an element that tofromXML filled.
const std::string HistorySection = "BuildVersionHistory";

std::set<std::string> ReadHistory(const TLoadSave& load, const TBXMLNodePtr& element) {
  std::set<std::string> versions;
  tofromBuildVersions(load, MemberChild(load, element, HistorySection, lutArray), versions);
  return versions;
}

// Taking the set by value lets callers pass a braced list and keeps their own set out of reach of
// the shared routine, which also handles loading.
void WriteHistory(const TLoadSave& save, const TBXMLNodePtr& element, std::set<std::string> versions) {
  tofromBuildVersions(save, MemberChild(save, element, HistorySection, lutArray), versions);
}

}  // namespace

struct MyTester : TTester {
  void TestBuildVersionHistory() {
    StartTest("Build Version History");

    StartSubTest("No present on creating a new application [1]");
    {
      std::unique_ptr<TCore> core = NewTestCore();
      auto application = std::make_unique<TApplication>(core.get());
      Check(application->BuildVersionHistory.empty(), "");
      // Goes before the core, whose raw pointer it was given.
      application.reset();
    }

    StartSubTest("No present on creating a new application [2]");
    NewApplication();
    Check(FApplication->BuildVersionHistory.empty(), "");

    StartSubTest("Added only to saved project");
    TMemoryStream stream;
    FApplication->WriteProjectDocument(stream, "BXML", "", nullptr);
    // Writing must leave the application in memory unchanged: the version belongs to the output
    // only.
    Check(FApplication->BuildVersionHistory.empty(), "");

    StartSubTest("Added to project after save/load cycle");
    // A fresh application has an empty history, so the entry counted below can come only from the
    // stream.
    NewApplication();
    // Writing left the position at the end of the stream.
    stream.Seek(0, soBeginning);
    FApplication->ReadFromStream(stream);
    CheckEqualNumber(static_cast<int32_t>(FApplication->BuildVersionHistory.size()), 1, "");

    StartSubTest("Information stored is the full build name");
    // Dereferencing begin() of an empty set is undefined, hence the guard.
    CheckEqualText(FApplication->BuildVersionHistory.empty() ? "" : *FApplication->BuildVersionHistory.begin(),
                   GetVersionText(), "");
  }

  void TestBuildVersionHistoryMerge() {
    StartTest("Build Version History Merge");
    StartSubTest("Merge combines all versions");
    const TBXMLDocumentPtr document = NewBXMLDocument();
    NewApplication();
    const TBXMLNodePtr base = document->DocumentElementByName(ProjectElement);
    TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
    load.FromVersionInfo(*document);
    const TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
    FApplication->tofromXML(save, base);
    std::set<std::string> versions = ReadHistory(load, base);
    Check(!versions.empty(), "");
    // Copied out because versions is reassigned below. The application was new, so this one entry
    // is the running build.
    const std::string running = versions.empty() ? "" : *versions.begin();

    const TBXMLNodePtr mine = document->DocumentElementByName(ProjectElement);
    WriteHistory(save, mine, {"test version 1", "test version 2"});
    const TBXMLNodePtr theirs = document->DocumentElementByName(ProjectElement);
    versions = ReadHistory(load, base);
    versions.insert({"test version 2", "test version 3"});
    WriteHistory(save, mine, versions);

    const TBXMLDocumentPtr resultDocument = NewBXMLDocument();
    const TBXMLNodePtr result = resultDocument->DocumentElementByName(ProjectElement);
    Nodes nodes(cpMerge, &load, &save, base, mine, theirs, result);
    Nodes section = nodes.Child(HistorySection);
    // A result other than mrSucces does not fail the test; the section then goes through
    // AppendNewChildren, and the checks below apply to both routes.
    if (section.MergeNode() != mrSucces) {
      Nodes copy(section);
      copy.AppendNewChildren();
    }
    const std::set<std::string> merged = ReadHistory(load, result);
    CheckEqualNumber(static_cast<int32_t>(merged.size()), 4, "");
    // With the size fixed at 4, finding these four names also rules out any extra entry.
    for (const std::string& version :
         {std::string("test version 1"), std::string("test version 2"), std::string("test version 3"), running})
      Check(merged.contains(version), "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestBuildVersionHistory();
    tester.TestBuildVersionHistoryMerge();
  });
}

}  // namespace DudizezAzevoz::UTestApplication
