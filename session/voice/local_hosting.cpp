/*
 * Lets a device host a match on its local network and lets others join it from a list of buttons.
 * The host button starts a TCP listener and a client to it, then announces the address as text on
 * the room's voice channel. On other devices NetworkingUI parses that text into a join button, and
 * a click connects a client to the announced address. VivoxNetworkManager ties these together and
 * must be updated each frame, since accepting clients and reading the greeting happen in its
 * Update. The announcement has to be sent before the channels are left, because it travels over
 * one of them.
 */
#include "session/voice/local_hosting.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/scene/object.h"
#include "platform/ui/text.h"
#include "session/voice/voice_chat_manager.h"

namespace pawnstride {

namespace {
constexpr const char* kOpen = "<Open>";
constexpr const char* kClosed = "<Closed>";
// Limit on the bytes kept while the greeting's line end has not come, so that a peer that sends no
// newline cannot grow the buffer without end.
constexpr std::size_t kMaxGreeting = 256;

// With a start position of 0, rfind can match only at the beginning and does not search the rest
// of the text.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Reads the flags first so that the others stay set when O_NONBLOCK is added.
void NonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Takes the descriptor by reference and sets it to -1, so a second close does nothing and cannot
// hit a descriptor number the system has reused. The checks for a negative descriptor rely on
// this.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}
}  // namespace

bool IsLocalIpv4Literal(const std::string& address) {
  // Strict dotted quad: four decimal parts of 1 to 3 digits, no leading
  // zeros (which some parsers read as octal).
  unsigned parts[4];
  std::size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= address.size() || address[at] != '.') return false;
      ++at;
    }
    const std::size_t start = at;
    unsigned value = 0;
    // Stops after three digits, so value stays at 999 or less and cannot overflow. A fourth digit
    // is left in place and fails the test for '.' or for the end of the text.
    while (at < address.size() && address[at] >= '0' && address[at] <= '9' && at - start < 3)
      value = value * 10 + static_cast<unsigned>(address[at++] - '0');
    const std::size_t digits = at - start;
    // Refuses an empty part, a part above 255 and a leading zero: "0" passes, "01" does not.
    if (digits == 0 || value > 255 || (digits > 1 && address[start] == '0')) return false;
    parts[i] = value;
  }
  if (at != address.size()) return false;
  const unsigned a = parts[0], b = parts[1];
  return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
         (a == 169 && b == 254);
}

std::optional<HostingAnnouncement> ParseAnnouncement(const std::string& text,
                                                     const std::string& senderDisplayName) {
  HostingAnnouncement out;
  std::string rest;
  if (StartsWith(text, kOpen)) {
    out.status = VivoxVoiceManager::MatchStatus::Open;
    rest = text.substr(std::strlen(kOpen));
  } else if (StartsWith(text, kClosed)) {
    out.status = VivoxVoiceManager::MatchStatus::Closed;
    rest = text.substr(std::strlen(kClosed));
  } else {
    return std::nullopt;
  }
  const std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  out.name = rest.substr(0, colon);
  out.address = rest.substr(colon + 1);
  if (senderDisplayName.empty() || out.name != senderDisplayName) return std::nullopt;
  if (!IsLocalIpv4Literal(out.address)) return std::nullopt;
  return out;
}

// ---- TCP host and client --------------------------------------------------------------

LocalMatchHost::~LocalMatchHost() {
  Stop();
}

// Starting again first drops the old listener and its clients. On failure the listener is closed,
// so running() is false, and error holds the text of errno.
bool LocalMatchHost::Start(const std::string& bindAddress, int portNumber, std::string hostName,
                           std::string& error) {
  Stop();
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  int yes = 1;
  // Lets the port be bound again soon after a restart, while old connections on it are still
  // winding down.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(portNumber));
  if (inet_pton(AF_INET, bindAddress.c_str(), &addr.sin_addr) != 1 ||
      ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 8) != 0) {
    error = std::strerror(errno);
    CloseFd(listener_);
    return false;
  }
  socklen_t len = sizeof addr;
  // Reads back the port in use; with port 0 the system has picked one, and port() must report that
  // one.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  NonBlocking(listener_);
  hostName_ = std::move(hostName);
  return true;
}

// Leaves port_ as it was, so ask running() before relying on port().
void LocalMatchHost::Stop() {
  for (int& fd : clients_) CloseFd(fd);
  clients_.clear();
  CloseFd(listener_);
}

// The listener does not block, so accept returns a negative value when nobody is waiting and the
// frame goes on. Greeted sockets are kept open in clients_ until Stop; one that cannot be greeted
// is closed at once.
void LocalMatchHost::Service() {
  if (listener_ < 0) return;
  for (int i = 0; i < 8; ++i) {  // a few per frame
    const int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) break;
    NonBlocking(fd);
    const std::string hello = "HELLO " + hostName_ + "\n";
    // MSG_NOSIGNAL makes a send to a closed connection return an error instead of raising SIGPIPE,
    // which by default ends the process.
    if (::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) < 0) {
      ::close(fd);
      continue;
    }
    clients_.push_back(fd);
  }
}

LocalMatchClient::~LocalMatchClient() {
  Stop();
}

// True means that the attempt has begun, not that the host has answered: connected() turns true
// only once Service has read the greeting. Names are refused, even "localhost", so the caller must
// pass a literal.
bool LocalMatchClient::Connect(const std::string& address, int portNumber, std::string& error) {
  Stop();
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(portNumber));
  if (!IsLocalIpv4Literal(address) || inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
    error = "not a local IPv4 address";
    return false;
  }
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  NonBlocking(socket_);
  // On a non-blocking socket, EINPROGRESS is the normal result while the connection is being set
  // up, so it is not an error.
  if (::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
      errno != EINPROGRESS) {
    error = std::strerror(errno);
    CloseFd(socket_);
    return false;
  }
  return true;
}

// Clearing the host name makes connected() false, and clearing the buffer keeps a half-read
// greeting out of the next connection.
void LocalMatchClient::Stop() {
  CloseFd(socket_);
  buffer_.clear();
  hostName_.clear();
}

// Collects bytes until a full line is there, since TCP may deliver the greeting in pieces over
// several frames. "HELLO Anna" and a newline give the host name "Anna". Once that is set, nothing
// more is read.
void LocalMatchClient::Service() {
  if (socket_ < 0 || connected()) return;
  char chunk[128];
  const ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
  if (n <= 0) return;
  buffer_.append(chunk, static_cast<std::size_t>(n));
  const std::size_t end = buffer_.find('\n');
  if (end == std::string::npos) {
    if (buffer_.size() > kMaxGreeting) Stop();  // not our host
    return;
  }
  const std::string line = buffer_.substr(0, end);
  // The name must not be empty, because connected() is judged by it.
  if (StartsWith(line, "HELLO ") && line.size() > 6)
    hostName_ = line.substr(6);
  else
    Stop();
}

// ---- VivoxNetworkManager ---------------------------------------------------------------

VivoxNetworkManager* VivoxNetworkManager::Instance(const ps::Device& device) {
  return device.Instance<VivoxNetworkManager>();
}

// Removes only the device's registration of the manager; the component itself is not destroyed
// here.
void VivoxNetworkManager::DestroyVivoxInstance(ps::Device& device) {
  if (auto* m = device.Instance<VivoxNetworkManager>()) device.ClearInstance(m);
}

void VivoxNetworkManager::Awake() {
  device().SetInstance<VivoxNetworkManager>(this);
  m_vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
}

// Stopping the client leaves the voice channels, so it comes while the manager is still registered
// and its members are alive.
void VivoxNetworkManager::OnDestroy() {
  if (clientRunning_) OnStopClient();
  host_.Stop();
  device().ClearInstance<VivoxNetworkManager>(this);
}

void VivoxNetworkManager::Update() {
  host_.Service();
  client_.Service();
}

// Listens on all interfaces and then joins its own match as a client over loopback. If the
// listener cannot start, networkAddress stays unchanged and no client is started.
void VivoxNetworkManager::StartHost() {
  std::string error;
  const std::string name = m_vivoxVoiceManager ? m_vivoxVoiceManager->displayName() : "";
  if (!host_.Start("0.0.0.0", port, name, error)) {
    log().Error("Unable to start the local host: " + error);
    return;
  }
  networkAddress = "localhost";
  StartClient();
}

void VivoxNetworkManager::StartClient() {
  OnStartClient();
  std::string error;
  // Connect takes only literals, so the "localhost" set by StartHost is translated here.
  const std::string address = networkAddress == "localhost" ? "127.0.0.1" : networkAddress;
  // A running host's real port is used, since it differs from the configured one when that is 0.
  if (!client_.Connect(address, host_.running() ? host_.port() : port, error))
    log().Error("Unable to connect to the local host " + address + ": " + error);
}

void VivoxNetworkManager::StopClient() {
  if (clientRunning_) OnStopClient();
  client_.Stop();
}

void VivoxNetworkManager::OnStartClient() {
  log().Info("Starting client");
  PositionalChannelName = "Positional" + HostingIp();
  clientRunning_ = true;
}

void VivoxNetworkManager::OnStopClient() {
  log().Info("Stopping client");
  clientRunning_ = false;
  LeaveAllChannels(false);
}

// Can send only while this device is in the room's channel and has an address to announce;
// otherwise it returns without a message.
void VivoxNetworkManager::SendLobbyUpdate(VivoxVoiceManager::MatchStatus status) {
  if (!m_vivoxVoiceManager) return;
  const auto* channels = m_vivoxVoiceManager->ActiveChannels();
  const std::string room = CreatedRoomNameForVivox(device());
  if (!channels || room.empty() || !channels->count(room)) return;
  const std::string address = HostingIp();
  if (address.empty()) return;
  m_vivoxVoiceManager->SendMatchStatusMessage(status, address, room);
}

// Leaves each channel with connected audio, the room's channel included. A channel with text only
// is left too, except the room's own when includeLobby is false, so that its chat goes on.
void VivoxNetworkManager::LeaveAllChannels(bool includeLobby) {
  if (!m_vivoxVoiceManager) return;
  const auto* channels = m_vivoxVoiceManager->ActiveChannels();
  if (!channels) return;
  const std::string room = CreatedRoomNameForVivox(device());
  // Names are gathered first and left afterwards, so the loop does not depend on what LeaveChannel
  // does to the map it walks.
  std::vector<std::string> leave;
  for (const auto& [name, c] : *channels) {
    if (c.audioState == ps::net::VoiceConnectionState::Connected)
      leave.push_back(name);
    else if (c.textState == ps::net::VoiceConnectionState::Connected &&
             (includeLobby || name != room))
      leave.push_back(name);
  }
  for (const auto& name : leave) m_vivoxVoiceManager->LeaveChannel(name);
}

// While joined to someone else's match this is that host's address; when hosting or not joined it
// is this device's own, which is empty if the lookup fails.
std::string VivoxNetworkManager::HostingIp() const {
  if (!host_.running() && clientRunning_ && !networkAddress.empty() &&
      networkAddress != "localhost")
    return networkAddress;
  return clientLocalIpAddress();
}

std::string VivoxNetworkManager::clientLocalIpAddress() const {
  // Connecting a datagram socket sends nothing; it only picks the route,
  // whose local end is this device's address on the local network.
  std::string out;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd >= 0) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(65530);
    if (inet_pton(AF_INET, publicProbeAddress.c_str(), &addr.sin_addr) == 1 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      sockaddr_in local{};
      socklen_t len = sizeof local;
      char text[INET_ADDRSTRLEN] = {};
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
          inet_ntop(AF_INET, &local.sin_addr, text, sizeof text))
        out = text;
    }
    ::close(fd);
  }
  if (out.empty() || out == "0.0.0.0") {
    log().Error("Unable to find clientLocalIpAddress");
    return {};
  }
  return out;
}

// ---- NetworkingUI ------------------------------------------------------------------------

void NetworkingUI::Start() {
  _vivoxNetworkManager = ps::Ref<VivoxNetworkManager>(VivoxNetworkManager::Instance(device()));
  if (!_vivoxNetworkManager) log().Error("Unable to find VivoxNetworkManager object.");
  _vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
  Subscribe<VoiceTextMessageReceived>(
      [this](const VoiceTextMessageReceived& m) { OnTextMessage(m); });
  if (HostButton) HostButton->onClick.AddListener(this, [this] { HostStep(); });
}

void NetworkingUI::OnDestroy() {
  for (auto& [address, button] : _lobbyPlayers)
    if (button.object) device().Destroy(button.object.get());
  _lobbyPlayers.clear();
}

// The order matters: the announcement needs the room's channel, and LeaveAllChannels(true) gives
// that channel up.
void NetworkingUI::HostStep() {
  if (!_vivoxNetworkManager) return;
  _vivoxNetworkManager->StartHost();
  _vivoxNetworkManager->SendLobbyUpdate(VivoxVoiceManager::MatchStatus::Open);
  _vivoxNetworkManager->LeaveAllChannels(true);
}

// Ordinary chat comes through here as well and is ignored when it does not parse. A closing
// message removes the button only if it comes from the account that opened it, so another player
// cannot take a match off the list.
void NetworkingUI::OnTextMessage(const VoiceTextMessageReceived& m) {
  auto a = ParseAnnouncement(m.message.text, m.message.senderDisplayName);
  if (!a) return;
  const bool own =
      _vivoxVoiceManager && m.message.senderAccount == _vivoxVoiceManager->accountName();
  if (own) return;  // one's own match is not joined from the list
  if (a->status == VivoxVoiceManager::MatchStatus::Open) {
    AddJoinButton(a->name, a->address, m.message.senderAccount);
    return;
  }
  auto it = _lobbyPlayers.find(a->address);
  if (it == _lobbyPlayers.end()) return;
  if (it->second.openerAccount != m.message.senderAccount) {
    log().Warning("A match end for " + a->address + " from someone else than its host was ignored");
    return;
  }
  RemoveJoinButton(a->address);
}

// One button per address: a repeated announcement changes nothing, so the first opener remains the
// one who may close it. The click handler captures the address by value, because the reference is
// gone by the time of the click.
void NetworkingUI::AddJoinButton(const std::string& hostName, const std::string& address,
                                 const std::string& opener) {
  if (_lobbyPlayers.count(address) || !LobbyPlayerPrefab || !NetworkingContentObj) return;
  ps::GameObject* object = device().Instantiate(*LobbyPlayerPrefab, NetworkingContentObj.get());
  object->SetActive(true);
  object->SetName("Join " + address);
  if (ps::GameObject* child = object->Find("Text"))
    if (auto* text = child->GetComponent<ps::ui::Text>()) {
      text->supportRichText = false;  // a name is shown as typed
      text->text = hostName + "'s Game (" + address + ")";
    }
  if (auto* button = object->GetComponent<ps::ui::Button>())
    button->onClick.AddListener(this, [this, address] { Join(address); });
  _lobbyPlayers[address] = JoinButton{ps::Ref<ps::GameObject>(object), opener};
}

// Listeners are removed before the object is destroyed, so the button can no longer trigger Join.
// The map entry goes even if the object is already gone, which lets the address be announced
// again.
void NetworkingUI::RemoveJoinButton(const std::string& address) {
  auto it = _lobbyPlayers.find(address);
  if (it == _lobbyPlayers.end()) return;
  if (ps::GameObject* object = it->second.object.get()) {
    if (auto* button = object->GetComponent<ps::ui::Button>()) button->onClick.RemoveAllListeners();
    device().Destroy(object);
  }
  _lobbyPlayers.erase(it);
}

// The address must be set before StartClient, which reads it from networkAddress. The channels are
// left after that, the room's included.
void NetworkingUI::Join(const std::string& address) {
  if (!_vivoxNetworkManager) return;
  _vivoxNetworkManager->networkAddress = address;
  _vivoxNetworkManager->StartClient();
  _vivoxNetworkManager->LeaveAllChannels(true);
}

}  // namespace pawnstride
