#pragma once

// The child-process part of the operating-system layer, apart so that users
// of the rest do not pull in QProcess. Implemented in OSApiPosix.cpp.

#include <QProcess>

namespace OSApi {

// A child process that inherits only its standard input, output and error:
// every other descriptor of the program (pipes of other children, open files)
// is marked close-on-exec in the child before it runs. Marking instead of
// closing keeps Qt's own start-failure report working.
class TStandardHandlesProcess : public QProcess {
 public:
  using QProcess::QProcess;

 protected:
  void setupChildProcess() override;
};

}  // namespace OSApi
