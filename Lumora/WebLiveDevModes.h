#pragma once

// The developer modes of "-weblive": the web front end of a source checkout started against this
// program (optionally with the browser-driven GUI tests), and the replay of a session log.

#include "PipeServer.h"

#include <chrono>
#include <string>

namespace lu {
class CommandLineParams;
}

namespace DudizezAzevoz {

// Between starting the browser driver and starting the test runner.
inline constexpr std::chrono::milliseconds BrowserDriverStartWait{10000};
// The host name of the local loopback interface that the GUI tests address.
inline constexpr const char* LoopbackHostName = "localhost";

// Starts the front end (node.js with the checkout's "build-node/app.js") on the port and waits
// for its end. With test suites it first puts the test configuration below the installation root,
// then runs the browser driver and the test runner and ends the front end after the runner. The
// test configuration needs the development arrangement: with test suites, an installed program or a
// checkout that lacks any copy source fails with "Setup failed" before anything is deleted.
void RunNodeFrontEnd(const std::string& port, const std::string& autoStartApplication, bool multiBuild,
                     const std::string& testSuites, std::chrono::milliseconds driverWait = BrowserDriverStartWait);

// "dev-node" with the named parameters "port" (a 32-bit integer, required), "autosa", "multibuild"
// (an unreadable value is false) and "testsuites".
void DevNodeCommand(const lu::CommandLineParams& args);

// Answers the request lines of a session log ("] Query: " or else "] Query-Bundled: ") through a
// fresh request handler and writes each reply to "replaylog/replaylog-<n>.txt" (".png" for picture
// requests) below the current directory; the lines of a bundle itself are not run, its requests
// follow one by one. Without that folder nothing is written; a file that cannot be opened replays
// nothing.
void ReplayLog(const std::string& path, const TWebLiveFactory& createWebLive = {});

// The modes after "-weblive": "debug-node" [any] port, "dev-node" with named parameters, "replaylog"
// with a folder (its "*.txt" files in name order) or a file. False when the arguments name none of
// them; failures throw.
bool RunWebLiveDeveloperMode(const lu::CommandLineParams& args, const TWebLiveFactory& createWebLive);

}  // namespace DudizezAzevoz
