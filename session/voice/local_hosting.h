#pragma once
// Local hosting on the room's voice channel: a device may host a match on
// its local network and announce it as "<Open>" + its display name + ":" +
// its address; the others turn announcements into join buttons.
//
// Announcements are outside input. One counts only when the sender
// announces itself (the name before the last ":" is the sender's display
// name), the address (after the last ":") is an IPv4 literal of a private,
// link-local or loopback network, and, for "<Closed>", the sender is the
// one whose "<Open>" made the button. Anything else is an ordinary chat
// line. The address is shown on the button before anyone joins.
//
// The host and client: a minimal TCP service on the local network (the
// host listens, a client connects and is greeted with the host's name);
// sockets are non-blocking and serviced once per frame.
//
// Thread: main thread only.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/scene/component.h"
#include "platform/ui/selectable.h"
#include "session/voice/vivox_voice_manager.h"

namespace pawnstride {

struct HostingAnnouncement {
  VivoxVoiceManager::MatchStatus status = VivoxVoiceManager::MatchStatus::Open;
  std::string name;
  std::string address;
};

// The announcement `text` makes when `senderDisplayName` sent it; nullopt
// for a chat line.
std::optional<HostingAnnouncement> ParseAnnouncement(const std::string& text,
                                                     const std::string& senderDisplayName);
// A dotted-quad IPv4 literal in 10/8, 172.16/12, 192.168/16, 169.254/16 or
// 127/8.
bool IsLocalIpv4Literal(const std::string& address);

// A minimal match host and client over TCP (port `port`, 0 for any).
class LocalMatchHost {
 public:
  ~LocalMatchHost();
  bool Start(const std::string& bindAddress, int port, std::string hostName, std::string& error);
  void Stop();
  // Accepts waiting clients and greets each with "HELLO " + host name.
  void Service();
  bool running() const { return listener_ >= 0; }
  int port() const { return port_; }
  int clients() const { return static_cast<int>(clients_.size()); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::string hostName_;
  std::vector<int> clients_;
};

class LocalMatchClient {
 public:
  ~LocalMatchClient();
  bool Connect(const std::string& address, int port, std::string& error);
  void Stop();
  // Reads what arrived; the greeting gives hostName().
  void Service();
  bool connected() const { return !hostName_.empty(); }
  const std::string& hostName() const { return hostName_; }

 private:
  int socket_ = -1;
  std::string buffer_;
  std::string hostName_;
};

// The local network manager of the hosting panel.
class VivoxNetworkManager : public ps::Component {
 public:
  static VivoxNetworkManager* Instance(const ps::Device& device);
  static void DestroyVivoxInstance(ps::Device& device);

  int port = 7777;
  // Where the local address is looked up from (nothing is sent there).
  std::string publicProbeAddress = "8.8.8.8";
  std::string PositionalChannelName;
  std::string networkAddress;  // the client's server address

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  void StartHost();
  void StartClient();
  void StopClient();
  void SendLobbyUpdate(VivoxVoiceManager::MatchStatus status);
  void LeaveAllChannels(bool includeLobby);
  std::string HostingIp() const;
  std::string clientLocalIpAddress() const;

  LocalMatchHost& host() { return host_; }
  LocalMatchClient& client() { return client_; }

 private:
  void OnStartClient();
  void OnStopClient();

  ps::Ref<VivoxVoiceManager> m_vivoxVoiceManager;
  LocalMatchHost host_;
  LocalMatchClient client_;
  bool clientRunning_ = false;
};

// The hosting panel: the host button and one join button per open match.
class NetworkingUI : public ps::Component {
 public:
  ps::Ref<ps::GameObject> LobbyPlayerPrefab, NetworkingContentObj;
  ps::Ref<ps::ui::Button> HostButton;

  void Start() override;
  void OnDestroy() override;
  void HostStep();

  struct JoinButton {
    ps::Ref<ps::GameObject> object;
    std::string openerAccount;
  };
  const std::map<std::string, JoinButton>& lobbyPlayers() const { return _lobbyPlayers; }

 private:
  void OnTextMessage(const VoiceTextMessageReceived& message);
  void AddJoinButton(const std::string& hostName, const std::string& address,
                     const std::string& opener);
  void RemoveJoinButton(const std::string& address);
  void Join(const std::string& address);

  ps::Ref<VivoxNetworkManager> _vivoxNetworkManager;
  ps::Ref<VivoxVoiceManager> _vivoxVoiceManager;
  std::map<std::string, JoinButton> _lobbyPlayers;
};

}  // namespace pawnstride
