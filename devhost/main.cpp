// pawnstride-devhost: the local content and statistics host.
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "devhost/devhost.h"
#include "platform/core/log.h"

namespace {

constexpr const char* kUsage =
    "usage: pawnstride-devhost --credential-file PATH [--listen 127.0.0.1:PORT]\n"
    "                          [--sample DIR] [--data DIR] [--credential-header NAME]\n"
    "  --listen             loopback address and port; port 0 picks a free one (default "
    "127.0.0.1:8471)\n"
    "  --sample DIR         the built sample campaign (default: the one of this build)\n"
    "  --data DIR           where received reports are kept (default: ./devhost-data)\n"
    "  --credential-file    file holding the access credential (first line)\n"
    "  --credential-header  request header carrying it (default X-Access-Credential)";

// The credential is the file's first line without surrounding white space.
bool ReadCredential(const std::string& path, std::string& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the credential file " + path;
    return false;
  }
  std::string line;
  std::getline(in, line);
  const auto first = line.find_first_not_of(" \t\r\n");
  const auto last = line.find_last_not_of(" \t\r\n");
  // With " abc " followed by a carriage return, first is 1 and last is 3, so substr(1, 3) gives
  // "abc". An all-blank line has no first character to keep, and the npos test keeps substr from
  // throwing on it.
  out = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  if (out.empty()) {
    error = "the credential file " + path + " is empty";
    return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for a bad command line or credential file, 1 when the host fails to start, and 0
// after --help or a stop signal.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  devhost::Options options;
  options.listenPort = 8471;  // the default of content.base
  options.sampleDir = PAWNSTRIDE_DEVHOST_SAMPLE_DIR;
  options.dataDir = "devhost-data";
  std::string credentialFile;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      std::cout << kUsage << "\n";
      return 0;
    }
    // Every option past this point takes a value, so a lone unknown flag at the end is reported as
    // missing its value.
    if (i + 1 >= args.size()) {
      std::cerr << "missing value after " << flag << "\n" << kUsage << "\n";
      return 2;
    }
    // Steps onto the value, and the loop's own increment then moves to the next flag. A repeated
    // option overwrites the earlier one.
    const std::string& value = args[++i];
    if (flag == "--listen") {
      if (!devhost::ParseListen(value, options.listenHost, options.listenPort)) {
        std::cerr << "--listen takes HOST:PORT, not " << value << "\n";
        return 2;
      }
    } else if (flag == "--sample") {
      options.sampleDir = value;
    } else if (flag == "--data") {
      options.dataDir = value;
    } else if (flag == "--credential-file") {
      credentialFile = value;
    } else if (flag == "--credential-header") {
      options.credentialHeader = value;
    } else {
      std::cerr << "unknown option " << flag << "\n" << kUsage << "\n";
      return 2;
    }
  }
  std::string error;
  // Checked after the loop so that options may come in any order.
  if (credentialFile.empty()) {
    std::cerr << "--credential-file is required\n" << kUsage << "\n";
    return 2;
  }
  if (!ReadCredential(credentialFile, options.credential, error)) {
    std::cerr << error << "\n";
    return 2;
  }
  options.wallClockMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };

  // Signals are taken by sigwait below, so every thread must block them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask, so it must be set before Start creates the io thread. Otherwise
  // a signal could land there and end the process without reaching Stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared before the host, which takes it by reference, so that it is destroyed after it.
  ps::Log log;
  log.AddSink(std::make_shared<ps::StderrSink>());
  devhost::Host host(options, log);
  if (!host.Start(error)) {
    log.Error(error);
    return 1;
  }
  int signal = 0;
  // A signal that arrived during Start stays pending and is taken here at once.
  sigwait(&stopSignals, &signal);
  log.Info("pawnstride-devhost stopping");
  host.Stop();
  return 0;
}
