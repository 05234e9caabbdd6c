#pragma once

// A shared data root with its scheduler folder in a temporary folder, core objects of
// installations that share it, and worker processes that hold its resources.

#include "TempFolder.h"
#include "TestPrograms.h"
#include "core/UCore.h"
#include "osapi/OSApiProcess.h"
#include "storage/UJsonMarkedFile.h"
#include "uid/UUID.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace lu_test {

class SchedulerFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    DudizezAzevoz::SetUUIDSeed(DudizezAzevoz::FixedUUIDSeed());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(At("shared/_all"))));
  }
  // The core of the installation whose configuration root is the folder name below the temporary folder.
  std::unique_ptr<DudizezAzevoz::TCore> MakeCore(const std::string& install) {
    QDir().mkpath(QString::fromStdString(At(install)));
    return std::make_unique<DudizezAzevoz::TCore>(DudizezAzevoz::atDataServer, At(install), At("shared"));
  }
  std::string SchedulerFile(const std::string& name) const { return At("shared/_all/" + name); }
  std::map<std::string, std::string> Database(const std::string& subfolder) const {
    return DudizezAzevoz::ReadJsonMarkedFile(SchedulerFile(subfolder), "db");
  }
};

// The resource-holding worker: "granted <ProcId>" once it holds its request, then it holds
// it until Release or until it is killed.
class TLockWorker {
 public:
  TLockWorker(const std::string& sharedRoot, const std::string& configRoot, const std::string& request) {
    FProcess.start(QString::fromStdString(ProgramBesideTest("scheduler_lock_worker")),
                   QStringList{QString::fromStdString(sharedRoot), QString::fromStdString(configRoot),
                               QString::fromStdString(request)});
  }
  ~TLockWorker() {
    if (FProcess.state() != QProcess::NotRunning) Kill();
  }
  // The next line of standard output, waiting at most the given time; empty when none came.
  std::string NextLine(int milliseconds) {
    while (!FProcess.canReadLine()) {
      if (!FProcess.waitForReadyRead(milliseconds)) break;
    }
    return FProcess.canReadLine() ? FProcess.readLine().trimmed().toStdString() : std::string();
  }
  // Waits for the worker's standard error to hold the text.
  bool WaitForError(const std::string& text, int milliseconds) {
    FProcess.setReadChannel(QProcess::StandardError);
    while (FError.find(text) == std::string::npos) {
      if (!FProcess.waitForReadyRead(milliseconds)) break;
      FError += FProcess.readAllStandardError().toStdString();
    }
    FProcess.setReadChannel(QProcess::StandardOutput);
    return FError.find(text) != std::string::npos;
  }
  void Release() {
    FProcess.write("release\n");
    FProcess.closeWriteChannel();
  }
  void Kill() {
    FProcess.kill();
    FProcess.waitForFinished(10000);
  }
  QProcess& Process() { return FProcess; }

 private:
  OSApi::TStandardHandlesProcess FProcess;
  std::string FError;
};

}  // namespace lu_test
