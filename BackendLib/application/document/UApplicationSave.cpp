// Saving an application: the project file with its guards, the autosave with its data-cache
// throttle, the data-cache snapshot and its file, and the save-and-reload check.

#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UDataCache.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UApplicationMerge.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "storage/USaveCacheThread.h"
#include "storage/UWriteCacheFileStream.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Guards FreeSpaceOverride, so one thread may replace the function while another is saving a
// cache.
std::mutex FreeSpaceMutex;
// Empty means that the file system itself is asked.
TFreeSpaceFunction FreeSpaceOverride;

// Returns bytes, or -1 when statvfs fails. f_bavail counts the blocks open to unprivileged users,
// in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. Both factors are widened first so
// the product is computed in 64 bits.
int64_t SystemFreeSpace(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// The folder a file will be written to; the current folder for a bare name.
std::string FolderOf(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  return folder.empty() ? std::string("./") : folder;
}

}  // namespace

// Passing an empty function brings back the system's own figure.
void SetFreeSpaceFunction(TFreeSpaceFunction function) {
  const std::lock_guard lock(FreeSpaceMutex);
  FreeSpaceOverride = std::move(function);
}

int64_t FreeSpaceAt(const std::string& path) {
  {
    // The override runs with the lock held, so it must not call FreeSpaceAt or
    // SetFreeSpaceFunction itself: the mutex is not recursive. The system call below runs after
    // the lock is released.
    const std::lock_guard lock(FreeSpaceMutex);
    if (FreeSpaceOverride) return FreeSpaceOverride(path);
  }
  return SystemFreeSpace(path);
}

// Takes ownership of the stream, which is freed on return. The path comes without the ".cache"
// suffix; a free figure of -1 stands for unknown.
void SaveAttributeCache(const std::string& path, std::unique_ptr<TStream> stream) {
  LU_ASSERT_MSG(stream != nullptr, "Object is nullptr");
  int64_t free = -1;
  try {
    // Asks about the folder, because the cache file may not exist yet and statvfs fails on a
    // missing path.
    free = FreeSpaceAt(FolderOf(path + ".cache"));
  } catch (const std::exception&) {
    // Without a free-space figure the cache is written anyway.
  }
  WriteCacheFile(path, *stream, free);
}

std::unique_ptr<TChunkedMemoryStream> TApplication::SaveAttributeCacheToStream(int32_t options) {
  auto stream = std::make_unique<TChunkedMemoryStream>();
  // Only the lowest bit of options counts here: 1 and 3 pass true, 0 and 2 pass false.
  DataCache->SaveToStream(*FMultiDataSet, *stream, (options & 1) != 0);
  // Rewound so that whoever receives the stream reads from its first byte.
  stream->Seek(0, soBeginning);
  return stream;
}

// The rendered JSON is dropped; the method is run for what rendering does to the application on
// the way. The last dashboard rendered stays the active one.
void TApplication::RenderEveryDashboardOnce() {
  TSetOfDashboards& dashboards = NavInfo().FDashboards;
  std::vector<TDashboard*> all;
  // The pointers are collected first, so the rendering loop does not iterate over the set itself
  // while changing its active dashboard.
  for (const std::unique_ptr<TDashboard>& dashboard : dashboards) all.push_back(dashboard.get());
  const TModelRoles roles(this);
  for (TDashboard* dashboard : all) {
    dashboards.SetActiveDashboard(dashboard);
    THTMLwrite writer(nullptr, roles);
    TJSONObject reply;
    writer.RenderDashboard(reply, {}, NoDependencyTracking);
    std::vector<TDashboardItem*> items;
    for (const auto& item : dashboard->Dashels) items.push_back(item.get());
    for (TDashboardItem* item : items) {
      TRenderDashboardItem* render = CreateRenderDashboardItem(this, item);
      if (render == nullptr) continue;
      TJSONObject rendered;
      render->Render(rendered, item);
    }
  }
}

// Size and date are cleared first, so values from an earlier load do not survive one that throws.
void TApplication::LoadAttributeCache(const std::string& basePath) {
  AttrCacheSize = 0;
  AttrCacheDate = TDateTime(0);
  DataCache->Load(basePath, *FMultiDataSet, AttrCacheDate);
}

// The document is moved into the writer, so the callback can run only once; ReplaceProjectFile
// calls it once.
void TApplication::SaveProjectFile(std::string formatTag, TBXMLDocumentPtr document) {
  ReplaceProjectFile([&](TStream& memory) {
    WriteProjectDocument(memory, formatTag, "", std::move(document));
  });
}

void TApplication::ReplaceProjectFile(const std::function<void(TStream& container)>& write) {
  LU_ASSERT_MSG(FCore != nullptr, "Core");
  if (!FCore->AllowSaving()) throw lu::exception("Saving is not allowed.");
  // Any difference refuses the save, an older date on disk included, so a file replaced by someone
  // else since it was opened is not overwritten.
  if (ProjectFileDate(FileName) != FileDate) throw lu::exception("File on disk is newer than expected.");
  {
    // A write that fails part way leaves the previous file: the new one replaces it only on Commit.
    TSaveFileStream file(FileName);
    write(file);
    file.Commit();
  }
  // Takes over the date of the file just written; without this the next save would see its own
  // result as a foreign change and refuse.
  FileDate = ProjectFileDate(FileName);
}

bool TApplication::AutoSave(TBXMLDocumentPtr document) {
  return AutoSaveContainer([&](TStream& memory) { WriteProjectDocument(memory, "BPLN", "", std::move(document)); });
}

bool TApplication::AutoSaveBinaryForm(const std::vector<uint8_t>& binaryForm) {
  return AutoSaveContainer([&](TStream& memory) {
    // Not written through the document writer, so the build is checked here.
    FCore->CheckWorkspaceBuild("");
    WriteBXMLContainer(binaryForm, memory, "BPLN", "");
  });
}

// Returns false when saving is off, the mode is not a workspace or the project file could not be
// replaced; the last case is logged instead of thrown. The cache is saved only after the project
// file succeeded.
bool TApplication::AutoSaveContainer(const std::function<void(TStream& container)>& write) {
  LU_ASSERT_MSG(FCore != nullptr, "Core");
  if (!FCore->AllowSaving() || FCore->ConfigurationMode() != cmWorkspace) return false;
  try {
    ReplaceProjectFile(write);
  } catch (const std::exception& e) {
    Log(std::string("Error: AutoSave: ") + e.what());
    return false;
  }
  // At most one cache write a minute.
  const TDateTime now = Now();
  // TDateTime counts days, so 1.0 / 1440 is one minute. After a cache save at 12:00:00, an
  // autosave at 12:00:30 skips the cache and one at 12:01:01 writes it.
  if (now.Val() > LastAttrCacheSave.Val() + 1.0 / 1440) {
    LastAttrCacheSave = now;
    // The snapshot is taken here, before the hand-over, so the job that writes it needs only the
    // stream and not the live tables.
    std::unique_ptr<TStream> stream = SaveAttributeCacheToStream(0);
    if (AttrCacheJobSink)
      AttrCacheJobSink(CacheFileName, std::move(stream));
    else
      TSaveCacheThread::Enqueue(fjSaveApplication, CacheFileName, std::move(stream));
  }
  return true;
}

// Success is simply the absence of an exception: the document goes to memory, is read into a
// temporary application on the same core, and both are dropped. The project file is not touched.
void TApplication::VerifySaveAndReload() {
  TMemoryStream stream;
  WriteProjectDocument(stream, "BPLN", "", nullptr);
  stream.Seek(0, soBeginning);
  TApplication copy(FCore);
  copy.ReadFromStream(stream);
}

// Merges the three versions kept in the conflict afresh and loads the result into this application
// by way of an in-memory document.
void TApplication::RedoMerge() {
  if (!MergeConflict) throw lu::exception("No conflicts, cannot redo merge.");
  TApplicationMergeConflict& conflict = *MergeConflict;
  // The order is base, mine, theirs.
  const Pointers<TApplication> versions{conflict.VersionApplication(mroBase), conflict.VersionApplication(mroMine),
                                        conflict.VersionApplication(mroTheirs)};
  std::unique_ptr<TApplication> merged = MergeApplications(versions);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("LumoraProjectFile");
  // The version info goes into the document along with the content, because the load below reads
  // it back before the elements.
  merged->tofromXML(WriteVersionInfo(document, lseSaveXML), root);
  // Done with once written: it goes before the reload frees the versions it was merged from.
  merged.reset();
  ReloadKeepingState([&] {
    TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
    load.FromVersionInfo(document);
    LoadFromDocument(load, document.DocumentElement());
  });
}

}  // namespace DudizezAzevoz
