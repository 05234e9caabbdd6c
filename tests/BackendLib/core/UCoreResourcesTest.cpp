#include "core/UCoreResources.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;

// A workspace core of a web-live process whose resources folder holds a locale and a note.
class ResourceFiles : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    TakeCollectedLogMessages();
    FCore = std::make_unique<TCore>(atDataServer, std::string("{}"));
    lu_test::SelectWorkspace(*FCore, "alice/ws1");
    fs::create_directories(Folder() + "locales");
    WriteFile(Folder() + "locales/nl.json", "{\n// Dutch\n\"url\": \"http://x\"\n}\n");
    WriteFile(Folder() + "notes.txt", "a // b\n");
  }
  void TearDown() override {
    FCore.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  std::string Folder() const { return Root() + "workspaces/alice/ws1/resources/"; }
  std::string Read(const std::string& folder, const std::string& path) const {
    return FCore->GetProductSettingsJson(folder, path);
  }

  std::unique_ptr<TCore> FCore;
};

TEST_F(ResourceFiles, ReadsTheFileUnderTheFolder) {
  EXPECT_EQ(Read(Folder(), "locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(Read(Folder(), "./locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
  EXPECT_EQ(Read(Folder().substr(0, Folder().size() - 1), "locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n")
      << "no trailing slash";
  EXPECT_EQ(Read(Folder(), "notes.txt"), "a // b\n") << "only .json files lose comments";
  EXPECT_EQ(FCore->GetResourceText("locales/nl.json"), "{\n\n\"url\": \"http://x\"\n}\n");
}

TEST_F(ResourceFiles, MissingFilesGiveTheEmptyText) {
  EXPECT_EQ(Read(Folder(), "locales/fr.json"), "");
  EXPECT_EQ(Read("", "locales/nl.json"), "") << "no folder: built-in resources only";
  EXPECT_EQ(Read(Folder(), "locales"), "") << "a folder is no file";
}

TEST_F(ResourceFiles, PathsThatCouldLeaveTheFolderAreRefused) {
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"DotDotComponent", "locales/../../etc/passwd"},
      {"LeadingDotDot", "../res/locales/nl.json"},
      {"OnlyDotDot", ".."},
      {"BackslashDotDot", "locales\\..\\nl.json"},
      {"InnerDotStep", "locales/./nl.json"},
      {"Colon", "C:/x.json"},
      {"Star", "locales/*.json"},
      {"Pipe", "a|b"},
      {"Angles", "a<b>"},
      {"Question", "nl.json?x"},
      {"LineFeed", "locales/nl.json\n"},
      {"CarriageReturn", "locales/\rnl.json"},
      {"Nul", std::string("locales/nl.json\0.txt", 20)},
      {"Absolute", "/etc/passwd"},
      {"Empty", ""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText<lu::exception>([&] { Read(Folder(), row.path); }), "Invalid path.") << row.name;
  EXPECT_EQ(Read(Folder(), "locales/nl..json"), "") << "dots inside a name are no component";
}

}  // namespace
}  // namespace DudizezAzevoz
