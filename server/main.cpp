// pawnstride-server: the realtime room and text chat services over WebSocket.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "server/server.h"
#include "server/settings.h"
#include "server/ws_server.h"

// Reads the settings from the command line, then runs the server core behind a WebSocket front
// until Run returns. The exit code is 0 after help or a finished run, 2 for settings that do not
// parse and 1 when listening fails. Log, clock and core are declared before the WsServer that
// takes them, so they are destroyed after it.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << rt::SettingsUsage() << "\n";
    return 0;
  }
  rt::Settings settings;
  std::string error;
  if (!rt::ParseSettings(args, settings, error)) {
    std::cerr << error << "\n" << rt::SettingsUsage() << "\n";
    return 2;
  }
  ps::Log log;
  log.AddSink(std::make_shared<ps::StderrSink>());
  ps::RealClock clock;
  rt::Server core(settings, log);
  rt::WsServer ws(core, clock, log);
  if (!ws.Listen(settings.listenHost, settings.listenPort, error)) {
    log.Error(error);
    return 1;
  }
  ws.StopOnSignals();
  log.Info("pawnstride-server listening on " + settings.listenHost + ":" +
           std::to_string(ws.port()) + " (paths /room, /chat, /voice)");
  ws.Run();
  return 0;
}
