/*
 * Turns voice channel events into screen rows and builds the canvas they appear on. A text message
 * passes through the line formatter into a new row of the text screen, and participant events add
 * or remove roster rows, which then follow speech and mute states themselves. Both read the
 * connected channels from the device's VivoxVoiceManager and copy hidden row templates.
 * BuildVoiceChat creates the managers first and the canvas last, because the canvas wires its
 * buttons to them and gives them references to its objects.
 */
#include "session/voice/voice_panel.h"

#include "platform/scene/object.h"
#include "platform/system/wall_clock.h"
#include "platform/ui/rect_transform.h"
#include "session/chat/ui_kit.h"
#include "session/voice/local_hosting.h"

namespace pawnstride {

using namespace ui_kit;

// Puts a zero-width space after every '<', so text typed by players shows as written and cannot
// open a rich text tag. Working byte by byte is correct for UTF-8, where '<' never occurs inside a
// longer sequence. Example: "a<b>" grows from 4 to 7 bytes and looks the same. The reserve is
// therefore only a lower bound.
std::string EscapeMarkup(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '<') out += "\xE2\x80\x8B";  // U+200B: no tag can start here
  }
  return out;
}

// Builds the rich text of one row. Sender, body and time are escaped before they are joined to the
// tags written here; escaping the finished line would break those tags too.
PanelLine FormatPanelLine(const std::string& senderDisplayName, const std::string& text, bool own,
                          const std::string& time) {
  const std::string sender = EscapeMarkup(senderDisplayName);
  const std::string when = EscapeMarkup(time);
  // The raw text is parsed, because escaping would put a character inside a leading "<Open>" or
  // "<Closed>". Announcements are tested before `own`, so one sent by this device is returned with
  // own = false and is aligned left like the others.
  if (auto a = ParseAnnouncement(text, senderDisplayName)) {
    const char* what = a->status == VivoxVoiceManager::MatchStatus::Open
                           ? " has begun hosting a match."
                           : "'s match has ended.";
    return {"<color=#FFFFFF>" + sender + what + "</color>\n<color=#FFFFFF><size=0>" + when +
                "</size></color>",
            false};
  }
  const std::string body = EscapeMarkup(text);
  // Own lines put the body first, since the row is aligned right: "hi" from Ann reads "hi :Ann" as
  // an own line and "Ann : hi" as somebody else's. The time follows on a second line in size 15.
  if (own)
    return {body + " :<color=#FFFFFF>" + sender + " </color>\n<color=#FFFFFF><size=15>" + when +
                "</size></color>",
            true};
  return {"<color=#FFFFFF>" + sender + " </color>: " + body + "\n<color=#FFFFFF><size=15>" + when +
              "</size></color>",
          false};
}

// ---- TextChatUI --------------------------------------------------------------------

void TextChatUI::Start() {
  // BuildVoiceCanvas sets this reference itself, because its scroll view is a child object that a
  // lookup on this component's own object would not find.
  if (!_textChatScrollRect)
    _textChatScrollRect = ps::Ref<ps::ui::ScrollRect>(GetComponent<ps::ui::ScrollRect>());
  _vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
  if (MessageInputField) {
    MessageInputField->SetText("");
    MessageInputField->Select();
    MessageInputField->ActivateInputField();
    // Ending the edit and pressing the button both submit. If both happen for one message, the
    // first send empties the field and the second call returns at its empty check.
    MessageInputField->onEndEdit.AddListener(this,
                                             [this](const std::string&) { SubmitTextToVivox(); });
  }
  if (EnterButton) EnterButton->onClick.AddListener(this, [this] { SubmitTextToVivox(); });
  // Takes the first channel in key order, whichever channel the participant came to. It is
  // provisional: SubmitTextToVivox picks again by room name before it sends.
  Subscribe<VoiceParticipantAdded>([this](const VoiceParticipantAdded&) {
    if (!_vivoxVoiceManager) return;
    const auto* channels = _vivoxVoiceManager->ActiveChannels();
    if (channels && !channels->empty()) _lobbyChannelId = channels->begin()->first;
  });
  Subscribe<VoiceTextMessageReceived>(
      [this](const VoiceTextMessageReceived& m) { OnTextMessage(m); });
  // Covers a channel that was connected before this component subscribed.
  PickLobbyChannel();
}

// Chooses the channel named after the current room, and only if it is connected. If other channels
// are connected but not that one, the id becomes empty, which makes SubmitTextToVivox stop instead
// of sending to a wrong channel.
void TextChatUI::PickLobbyChannel() {
  if (!_vivoxVoiceManager) return;
  const auto* channels = _vivoxVoiceManager->ActiveChannels();
  if (!channels || channels->empty()) return;
  const std::string room = CreatedRoomNameForVivox(device());
  _lobbyChannelId = channels->count(room) ? room : std::string();
}

// Sends the field's text to the room's channel. It draws no row: own messages are shown by
// OnTextMessage as well, when their event arrives. When no channel is found the text stays in the
// field, so the player can submit it again.
void TextChatUI::SubmitTextToVivox() {
  if (!MessageInputField || MessageInputField->text().empty()) return;
  log().Error("TextChatUI 1: SubmitTextToVivox");
  PickLobbyChannel();
  if (_lobbyChannelId.empty() || !_vivoxVoiceManager) {
    const auto* channels = _vivoxVoiceManager ? _vivoxVoiceManager->ActiveChannels() : nullptr;
    log().Error("lobbychannelid not found! " + std::to_string(channels ? channels->size() : 0));
    return;
  }
  _vivoxVoiceManager->SendTextMessage(MessageInputField->text(), _lobbyChannelId);
  MessageInputField->SetText("");
  MessageInputField->Select();
}

void TextChatUI::OnTextMessage(const VoiceTextMessageReceived& m) {
  // Stored before the check for the row objects, so the message is kept even when no row can be
  // made.
  _lobbyMessages.emplace_back(m.senderDisplayName, m.message.text, std::to_string(m.key));
  if (!MessageObject || !ChatContentObj) return;
  std::string time;
  // Without a wall clock service the time stays empty and the row is still made.
  if (const auto* clock = device().FindService<ps::WallClock>()) time = clock->LocalNow().Text();
  // Compared by account and not by display name, which two players may share.
  const bool own =
      _vivoxVoiceManager && m.message.senderAccount == _vivoxVoiceManager->accountName();
  const PanelLine line = FormatPanelLine(m.senderDisplayName, m.message.text, own, time);
  ps::GameObject* row = device().Instantiate(*MessageObject, ChatContentObj.get());
  // The template is kept inactive, so its copy has to be switched on.
  row->SetActive(true);
  _messageObjPool.push_back(ps::Ref<ps::GameObject>(row));
  // The text may sit on the row itself or on a child named "Text"; a template with neither still
  // gives a row, but an empty one.
  ps::ui::Text* text = row->GetComponent<ps::ui::Text>();
  if (!text)
    if (ps::GameObject* child = row->Find("Text")) text = child->GetComponent<ps::ui::Text>();
  if (text) {
    // Needed for the colour and size tags that FormatPanelLine adds.
    text->supportRichText = true;
    text->text = line.text;
    text->alignment = line.own ? ps::TextAnchor::MiddleRight : ps::TextAnchor::MiddleLeft;
  }
  // The content grows with its rows (one column).
  if (auto* grid = ChatContentObj->GetComponent<ps::ui::GridLayoutGroup>()) {
    if (auto* rt = ChatContentObj->GetComponent<ps::ui::RectTransform>()) {
      const float rows = static_cast<float>(_messageObjPool.size());
      // Each row counts one cell plus one spacing. With the cell height of 100 set in
      // BuildVoiceCanvas, three rows give 300 plus three spacings. The layout call comes after
      // this so that it works with the new height.
      rt->sizeDelta.y = rows * (grid->cellSize.y + grid->spacing.y);
    }
    grid->SetLayout();
  }
  // Only an own message moves the view to the newest line; messages from others leave the reader's
  // scroll position alone.
  if (line.own && _textChatScrollRect) _textChatScrollRect->SetNormalizedPosition({0, 0});
  if (VoiceChatManager* chat = VoiceChatManager::Instance(device())) chat->ShowNewMsgNotification();
}

// ---- roster ------------------------------------------------------------------------------

void RosterItem::SetupRosterItem(const std::string& channelName,
                                 const ps::net::VoiceParticipant& p) {
  // Binds a fresh copy of the row template to one participant. Meant to run once per row, as
  // RosterManager::Add does: the click listener and the subscription are added here, so a second
  // call would add them again.
  _vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
  Participant = p;
  channel = channelName;
  // A copied row still points at its template's children: take its own.
  if (ps::GameObject* nameObject = gameObject().Find("Name"))
    PlayerNameText = ps::Ref<ps::ui::Text>(nameObject->GetComponent<ps::ui::Text>());
  if (ps::GameObject* stateObject = gameObject().Find("State"))
    ChatStateImage = ps::Ref<ps::ui::Image>(stateObject->GetComponent<ps::ui::Image>());
  // Rich text is off, so a name containing tags is shown literally and needs no EscapeMarkup.
  if (PlayerNameText) {
    PlayerNameText->supportRichText = false;
    PlayerNameText->text = p.displayName;
  }
  // The flag has two meanings: on the player's own row it is the microphone mute, on other rows it
  // is whether this device has stopped hearing that participant.
  isMuted = p.isSelf ? (_vivoxVoiceManager && _vivoxVoiceManager->InputMuted())
                     : (_vivoxVoiceManager && _vivoxVoiceManager->LocallyMuted(p.account));
  isSpeaking = p.speechDetected;
  if (auto* button = GetComponent<ps::ui::Button>())
    button->onClick.AddListener(this, [this] { SetIsMuted(!isMuted); });
  // Every row receives every speech event on the bus, so each one filters by account and channel.
  Subscribe<VoiceSpeechDetected>([this](const VoiceSpeechDetected& e) {
    if (e.account == Participant.account && e.channel == channel) SetIsSpeaking(e.speaking);
  });
  UpdateImage();
}

// The own row mutes the microphone for the whole device, another row only that participant on this
// device. Button clicks arrive here with the opposite of the current flag.
void RosterItem::SetIsMuted(bool muted) {
  if (_vivoxVoiceManager) {
    if (Participant.isSelf) {
      _vivoxVoiceManager->SetInputMuted(muted);
    } else {
      // Only while the participant is in audio, as the service reports it.
      bool inAudio = Participant.inAudio;
      // Participant is a copy from the time the row was set up, so its inAudio may be out of date.
      // The manager's current list decides, and the copy serves only when the channel or the
      // account is not found there.
      if (const auto* channels = _vivoxVoiceManager->ActiveChannels()) {
        auto it = channels->find(channel);
        if (it != channels->end())
          for (const auto& p : it->second.participants)
            if (p.account == Participant.account) inAudio = p.inAudio;
      }
      if (inAudio) _vivoxVoiceManager->SetLocalMute(Participant.account, muted);
    }
  }
  isMuted = muted;
  UpdateImage();
}

// Mute wins over speech: while the row is muted the event is dropped and isSpeaking keeps its
// earlier value. UpdateImage follows the same order when it picks the colour.
void RosterItem::SetIsSpeaking(bool speaking) {
  if (!ChatStateImage || isMuted) return;
  isSpeaking = speaking;
  UpdateImage();
}

void RosterItem::UpdateImage() {
  if (!ChatStateImage) return;
  ChatStateImage->color = isMuted ? MutedImage : isSpeaking ? SpeakingImage : NotSpeakingImage;
}

// Subscribes first, then adds the participants who are already in the channel, whose events came
// before this Start. Events arrive on the main thread, so none can slip in between the two steps.
void RosterManager::Start() {
  _vivoxVoiceManager = ps::Ref<VivoxVoiceManager>(VivoxVoiceManager::Instance(device()));
  Subscribe<VoiceParticipantAdded>(
      [this](const VoiceParticipantAdded& e) { Add(e.channel, e.participant); });
  Subscribe<VoiceParticipantRemoved>(
      [this](const VoiceParticipantRemoved& e) { Remove(e.channel, e.participant); });
  Subscribe<VoiceUserLoggedOut>([this](const VoiceUserLoggedOut&) { ClearAllRosters(); });
  if (!_vivoxVoiceManager) return;
  if (const auto* channels = _vivoxVoiceManager->ActiveChannels()) {
    auto it = channels->find(LobbyChannelName);
    if (it != channels->end())
      for (const auto& p : it->second.participants) Add(it->first, p);
  }
}

// Without a content object the rows go under this component's own object.
ps::GameObject& RosterManager::content() {
  return rosterContent ? *rosterContent : gameObject();
}

void RosterManager::Add(const std::string& channel, const ps::net::VoiceParticipant& p) {
  log().Info("OnPartAdded: " + p.account);
  if (!rosterItemPrefab) return;
  ps::GameObject* row = device().Instantiate(*rosterItemPrefab, &content());
  row->SetActive(true);
  auto* item = row->GetComponent<RosterItem>();
  if (!item) return;
  item->SetupRosterItem(channel, p);
  auto& rows = rosterObjects[channel];
  rows.push_back(ps::Ref<RosterItem>(item));
  // The row is already in the list, so its size is this row's number counted from one. With a
  // height of 80, the first row's centre is at -40 and the third's at -200.
  if (auto* rt = row->GetComponent<ps::ui::RectTransform>())
    rt->anchoredPosition.y = -rowHeight * (static_cast<float>(rows.size()) - 0.5f);
  Resize(channel);
}

// Finds the row by account, destroys it and closes the gap. When the last row goes, the channel
// keeps an empty list, so rowsOf then returns an empty vector and not null.
void RosterManager::Remove(const std::string& channel, const ps::net::VoiceParticipant& p) {
  log().Info("OnPartRemoved: " + p.account);
  auto it = rosterObjects.find(channel);
  if (it == rosterObjects.end()) return;
  auto& rows = it->second;
  for (auto row = rows.begin(); row != rows.end(); ++row) {
    if (*row && (*row)->Participant.account == p.account) {
      device().Destroy(&(*row)->gameObject());
      // Erasing invalidates the loop's iterator, which is why the function returns from inside the
      // loop once the others have moved up.
      rows.erase(row);
      // Same positions as in Add, here counted from zero: with a height of 80, index 2 is again at
      // -200.
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i])
          if (auto* rt = rows[i]->gameObject().GetComponent<ps::ui::RectTransform>())
            rt->anchoredPosition.y = -rowHeight * (static_cast<float>(i) + 0.5f);
      Resize(channel);
      return;
    }
  }
  log().Error("Trying to remove a participant that has no roster item.");
}

// Sets the content height to the channel's row count times rowHeight, for example 240 for three
// rows of 80. Both callers pass a channel that already has an entry; the index operator would
// create one for an unknown name.
void RosterManager::Resize(const std::string& channel) {
  auto* rt = content().GetComponent<ps::ui::RectTransform>();
  if (!rt) return;
  rt->sizeDelta = {0, rowHeight * static_cast<float>(rosterObjects[channel].size())};
}

void RosterManager::ClearAllRosters() {
  for (auto& [channel, rows] : rosterObjects)
    for (auto& row : rows)
      if (row) device().Destroy(&row->gameObject());
  rosterObjects.clear();
}

// Null means that the channel has had no row since the last ClearAllRosters. The pointer looks
// into rosterObjects, so it must not be kept across that call.
const std::vector<ps::Ref<RosterItem>>* RosterManager::rowsOf(const std::string& channel) const {
  auto it = rosterObjects.find(channel);
  return it == rosterObjects.end() ? nullptr : &it->second;
}

void VivoxChatActivator::Start() {
  ps::Ref<ps::GameObject> target = vivoxChatGO;
  // The target is a parameter and not a capture: a coroutine copies its parameters into its own
  // frame, while captures would die with the temporary lambda before the wait is over.
  StartSequence([](ps::Ref<ps::GameObject> go) -> ps::Seq {
    co_await ps::WaitSeconds(3.0);
    // The object may have been destroyed during the three seconds, so the reference is tested
    // again.
    if (go) go->SetActive(true);
  }(target));
}

// ---- the screens ------------------------------------------------------------------------

namespace {
constexpr Color kDark{0.12f, 0.15f, 0.24f, 0.96f};
constexpr Color kRow{0.20f, 0.24f, 0.36f, 1.0f};

// A button with two overlays, "On" in green and "Off" in red, of which one is meant to show at a
// time. It starts as off, in line with a microphone and speaker that are muted until the player
// opens them.
ps::GameObject* MuteButton(ps::GameObject* parent, const std::string& name, const std::string& what,
                           Vec2 position, ps::Component* owner, std::function<void()> click) {
  auto* b = Ui(parent, name);
  At(b, {0, 0.5f}, {200, 110}, position);
  Button(b, "", kNavy, owner, std::move(click));
  auto* on = Ui(b, "On");
  Stretch(on, 6, 6, 6, 6);
  Image(on, kGreen);
  auto* onCaption = Ui(on, "Caption");
  Stretch(onCaption);
  Label(onCaption, what + " on", 30, Color::White());
  auto* off = Ui(b, "Off");
  Stretch(off, 6, 6, 6, 6);
  Image(off, kRed);
  auto* offCaption = Ui(off, "Caption");
  Stretch(offCaption);
  Label(offCaption, what + " off", 30, Color::White());
  on->SetActive(false);
  return b;
}

// A screen's close button "CloseBtn", in its top right corner.
void CloseButton(ps::GameObject* screen, ps::Component* owner, std::function<void()> click) {
  auto* close = Ui(screen, "CloseBtn");
  At(close, {1, 1}, {80, 80}, {-50, -50});
  Button(close, "X", kRed, owner, std::move(click));
}
}  // namespace

// Builds all voice screens, with everything below the canvas hidden at first. The panel components
// sit on the canvas and not on the screens, so they do not depend on a screen being open. The
// click handlers hold chat and lobby by reference, and each is registered with the component it
// calls as its owner.
ps::GameObject* BuildVoiceCanvas(VoiceChatManager& chat, LobbyVoice& lobby) {
  ps::Device& device = chat.device();
  ps::GameObject* canvas = Canvas(device, "VoiceCanvas", 35);

  // The chat menu: a bar at the top.
  auto* menu = Ui(canvas, "ChatMenu");
  At(menu, {0.5f, 1}, {1040, 130}, {0, -190});  // below the music button
  Image(menu, kDark);
  auto* voiceBtn = Ui(menu, "VoiceChatBtn");
  // Positions are button centres measured from the bar's left edge. A step of 210 between buttons
  // 200 wide leaves gaps of 10: this one covers 10 to 210, the next 220 to 420.
  At(voiceBtn, {0, 0.5f}, {200, 110}, {110, 0});
  Button(voiceBtn, "Voice", kGreen, &chat, [&chat] { chat.AudioChatBtnClick(); });
  auto* textBtn = Ui(menu, "TextChatBtn");
  At(textBtn, {0, 0.5f}, {200, 110}, {320, 0});
  Button(textBtn, "Text", kGold, &chat, [&chat] { chat.TextChatBtnClick(); });
  auto* mic =
      MuteButton(menu, "MicBtn", "Mic", {530, 0}, &chat, [&chat] { chat.MicBtnClick(true); });
  auto* speaker = MuteButton(menu, "SpeakerBtn", "Sound", {740, 0}, &chat,
                             [&chat] { chat.SpeakerBtnClick(true); });
  auto* logout = Ui(menu, "LogoutBtn");
  At(logout, {0, 0.5f}, {160, 110}, {945, 0});
  auto* logoutButton =
      Button(logout, "Leave", kRed, &chat, [&chat] { chat.LogoutOfVivoxService(); });
  // There is no login to leave yet, so the button starts unclickable.
  logoutButton->interactable = false;

  // The voice screen with the roster.
  auto* voiceScreen = Ui(canvas, "VoiceChatScreen");
  // The menu's lower edge is at -190 - 65 = -255 and this screen's upper edge at -480 + 210 =
  // -270, which leaves 15 between them.
  At(voiceScreen, {0.5f, 1}, {1040, 420}, {0, -480});
  Image(voiceScreen, kDark);
  auto* title = Ui(voiceScreen, "Title");
  At(title, {0.5f, 1}, {900, 60}, {0, -40});
  Label(title, "In the voice channel", 36, Color::White());
  auto* rosterObject = Ui(voiceScreen, "Roster");
  At(rosterObject, {0.5f, 1}, {0, 0}, {0, -90});
  // Rows hang from the top; the height follows their count.
  rosterObject->GetComponent<ps::ui::RectTransform>()->pivot = {0.5f, 1};
  auto* roster = canvas->AddComponent<RosterManager>();
  roster->rosterContent = ps::Ref<ps::GameObject>(rosterObject);
  // The row template is 72 high, so this step leaves 8 between rows.
  roster->rowHeight = 80.0f;
  // The template hangs under the screen and not under "Roster", which holds just the copies.
  // RosterManager::Add expects a RosterItem on it, and SetupRosterItem looks for a Button on the
  // same object.
  auto* rowTemplate = Ui(voiceScreen, "RosterRow");
  At(rowTemplate, {0.5f, 1}, {960, 72}, {0, 0});
  Image(rowTemplate, kRow);
  rowTemplate->AddComponent<ps::ui::Button>();
  auto* item = rowTemplate->AddComponent<RosterItem>();
  // SetupRosterItem finds this child and "Name" by their names in each copy, so a renamed child
  // would leave the copy using the template's own image or text.
  auto* state = Ui(rowTemplate, "State");
  At(state, {0, 0.5f}, {48, 48}, {50, 0});
  item->ChatStateImage = ps::Ref<ps::ui::Image>(Image(state, kGrey));
  auto* name = Ui(rowTemplate, "Name");
  Stretch(name, 100, 20, 0, 0);
  item->PlayerNameText =
      ps::Ref<ps::ui::Text>(Label(name, "", 34, Color::White(), ps::TextAnchor::MiddleLeft));
  rowTemplate->SetActive(false);
  roster->rosterItemPrefab = ps::Ref<ps::GameObject>(rowTemplate);
  CloseButton(voiceScreen, &chat, [&chat] { chat.CloseChat("voice"); });
  voiceScreen->SetActive(false);

  // The text screen: messages above, input and send below.
  auto* textScreen = Ui(canvas, "TextChatScreen");
  At(textScreen, {0.5f, 0}, {1040, 760}, {0, 580});  // above the room chat's button
  Image(textScreen, kDark);
  auto* view = Ui(textScreen, "Messages");
  // The 150 at the bottom keeps the messages clear of the input field, which reaches from 20 to
  // 130.
  Stretch(view, 20, 20, 20, 150);
  auto* scroll = view->AddComponent<ps::ui::ScrollRect>();
  scroll->horizontal = false;
  auto* content = Ui(view, "Content");
  // The newest line at the bottom of the view, older ones above it.
  At(content, {0.5f, 0}, {1000, 0}, {0, 0});
  // With the pivot on the lower edge, the height that OnTextMessage adds extends the content
  // upwards.
  if (auto* rt = content->GetComponent<ps::ui::RectTransform>()) rt->pivot = {0.5f, 0};
  auto* grid = content->AddComponent<ps::ui::GridLayoutGroup>();
  grid->cellSize = {1000, 100};
  grid->constraint = ps::ui::GridLayoutGroup::Constraint::FixedColumnCount;
  grid->constraintCount = 1;
  scroll->content = ps::Ref<ps::ui::RectTransform>(content->GetComponent<ps::ui::RectTransform>());
  scroll->viewport = ps::Ref<ps::ui::RectTransform>(view->GetComponent<ps::ui::RectTransform>());
  // Kept outside "Content", so the grid does not lay out the template as a message.
  auto* message = Ui(textScreen, "MessageRow");
  At(message, {0.5f, 1}, {1000, 100}, {0, 0});
  Label(message, "", 34, Color{0.80f, 0.86f, 1.0f, 1.0f}, ps::TextAnchor::MiddleLeft);
  message->SetActive(false);
  auto* input = Ui(textScreen, "Input");
  // Left margin plus half the width: the field covers 20 to 760. The send button is placed the
  // same way from the right and covers 780 to 1020 of the 1040.
  At(input, {0, 0}, {740, 110}, {20 + 370, 75});
  auto* field = Field(input, "Say something");
  field->characterLimit = 300;
  auto* enter = Ui(textScreen, "EnterBtn");
  At(enter, {1, 0}, {240, 110}, {-20 - 120, 75});
  // The click does nothing here because TextChatUI::Start adds the listener that sends.
  auto* enterButton = Button(enter, "Send", kGreen, &chat, [] {});
  auto* panel = canvas->AddComponent<TextChatUI>();
  // These references must be set before the panel's Start runs, since it adds listeners only to
  // the fields it finds.
  panel->ChatContentObj = ps::Ref<ps::GameObject>(content);
  panel->MessageObject = ps::Ref<ps::GameObject>(message);
  panel->EnterButton = ps::Ref<ps::ui::Button>(enterButton);
  panel->MessageInputField = ps::Ref<ps::ui::InputField>(field);
  panel->_textChatScrollRect = ps::Ref<ps::ui::ScrollRect>(scroll);
  CloseButton(textScreen, &chat, [&chat] { chat.CloseChat("text"); });
  textScreen->SetActive(false);

  // The hosting panel: the host button and the join buttons of others.
  auto* hosting = Ui(canvas, "HostingPanel");
  At(hosting, {0.5f, 0}, {1040, 300}, {0, 170});
  Image(hosting, kDark);
  auto* hostBtn = Ui(hosting, "HostBtn");
  At(hostBtn, {0, 1}, {320, 100}, {180, -65});
  auto* hostButton = Button(hostBtn, "Host a match", kGreen, &chat, [] {});
  auto* joins = Ui(hosting, "Joins");
  Stretch(joins, 360, 20, 20, 20);
  auto* joinGrid = joins->AddComponent<ps::ui::GridLayoutGroup>();
  joinGrid->cellSize = {640, 80};
  joinGrid->spacing = {0, 10};
  joinGrid->constraint = ps::ui::GridLayoutGroup::Constraint::FixedColumnCount;
  joinGrid->constraintCount = 1;
  // Also outside its grid, so "Joins" holds no entry for the template; NetworkingUI receives it
  // below as its prefab.
  auto* joinTemplate = Ui(hosting, "JoinBtn");
  At(joinTemplate, {0.5f, 0.5f}, {640, 80}, {0, 0});
  Button(joinTemplate, "", kGold, &chat, [] {});
  joinTemplate->SetActive(false);
  hosting->SetActive(false);

  auto* note = Ui(canvas, "HeadsetNote");
  At(note, {0.5f, 0.5f}, {800, 240}, {0, 0});
  Image(note, kGold);
  auto* noteText = Ui(note, "Text");
  // The wider right inset of 90 keeps the text off the close button, which covers the strip from
  // 10 to 80 from that edge.
  Stretch(noteText, 30, 90, 20, 20);
  Label(noteText, "Use a headset for the best voice chat experience", 36, kInk);
  auto* noteClose = Ui(note, "CloseBtn");
  At(noteClose, {1, 1}, {70, 70}, {-45, -45});
  Button(noteClose, "X", kRed, &lobby, [&lobby] { lobby.ShowHideExperiencePopup(false); });
  note->SetActive(false);

  menu->SetActive(false);

  // Chat and lobby existed before these objects did, so their references are filled in only now.
  chat.ChatMenu = ps::Ref<ps::GameObject>(menu);
  chat.voiceChatScreen = ps::Ref<ps::GameObject>(voiceScreen);
  chat.textChatScreen = ps::Ref<ps::GameObject>(textScreen);
  chat.voiceChatBtn = ps::Ref<ps::GameObject>(voiceBtn);
  chat.textChatBtn = ps::Ref<ps::GameObject>(textBtn);
  chat.micBtn = ps::Ref<ps::GameObject>(mic);
  chat.speakerBtn = ps::Ref<ps::GameObject>(speaker);
  chat.LogoutButton = ps::Ref<ps::ui::Button>(logoutButton);
  lobby.headsetExperienceNotePopupGO = ps::Ref<ps::GameObject>(note);

  auto* networking = canvas->AddComponent<NetworkingUI>();
  networking->LobbyPlayerPrefab = ps::Ref<ps::GameObject>(joinTemplate);
  networking->NetworkingContentObj = ps::Ref<ps::GameObject>(joins);
  networking->HostButton = ps::Ref<ps::ui::Button>(hostButton);
  return canvas;
}

// Creates the voice objects and returns plain pointers to them; the objects themselves live in the
// device's scene. The voice manager comes first, so that a later VivoxVoiceManager::Instance call
// finds it and does not create another.
VoiceChatScene BuildVoiceChat(ps::Device& device) {
  VoiceChatScene out;
  out.voice = device.CreateObject("VivoxVoiceManager")->AddComponent<VivoxVoiceManager>();
  out.network = device.CreateObject("VivoxNetworkManager")->AddComponent<VivoxNetworkManager>();
  out.chat = device.CreateObject("VoiceChatManager")->AddComponent<VoiceChatManager>();
  out.chat->gameObject().AddComponent<ps::SoundSource>();
  out.lobby = device.CreateObject("LobbyVoice")->AddComponent<LobbyVoice>();
  // Has to come after chat and lobby, which it dereferences.
  out.canvas = BuildVoiceCanvas(*out.chat, *out.lobby);
  return out;
}

}  // namespace pawnstride
