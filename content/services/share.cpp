/*
 * Shares a screenshot with a result message and wires this to a button. A click starts a sequence
 * that captures the screen, passes picture and text to the worker (or writes them at once when
 * there is none), waits for the answer and then shows a timed notice. Capture function, worker,
 * opener and running count live in the device's ShareLayer, so the components of one device share
 * them. AttachShareButton builds the hidden notice that the sequence later fills.
 */
#include "content/services/share.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "match/board/links.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/text/utf8.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"

extern char** environ;

namespace pawnstride {

namespace fs = std::filesystem;

namespace {

// Carries the outcome from the worker back to the sequence; `error` is filled when `ok` stays
// false.
struct Written {
  bool ok = false;
  std::string error;
};

// Uses just its arguments and no component, so it can run on the worker. The picture goes first:
// when it fails, no text file is written.
Written WriteShare(const ps::Image& picture, const std::string& png, const std::string& text,
                   const std::string& message) {
  Written w;
  std::error_code ec;
  // `ec` is not examined; a folder that could not be made shows up as a failed picture write.
  fs::create_directories(fs::path(png).parent_path(), ec);
  std::string error;
  if (!ps::SavePngFile(picture, png, &error)) {
    w.error = error;
    return w;
  }
  std::ofstream out(text, std::ios::binary | std::ios::trunc);
  out << message;
  // A failed open also leaves the stream in a failed state, so this test covers it too.
  if (!out) {
    w.error = "cannot write " + text;
    return w;
  }
  w.ok = true;
  return w;
}

// One character from the Hebrew and Arabic blocks, or from their presentation forms, is enough:
// U+05D0 makes the whole wording count as right to left.
bool HasRightToLeftLetters(const std::string& text) {
  for (char32_t c : ps::DecodeUtf8(text))
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFEFC)) return true;
  return false;
}

// `wording` with its "{0}" replaced by the path; a wording without one gets
// the path after it. In a right-to-left sentence the path is marked left to
// right on both sides, so that its first slash stays in front of it.
std::string FillPath(const std::string& wording, const std::string& path) {
  const std::string marked = HasRightToLeftLetters(wording) ? "\u200E" + path + "\u200E" : path;
  const std::size_t at = wording.find("{0}");
  if (at == std::string::npos) return wording + " " + marked;
  // In "Picture saved to {0}" `at` is 17, and the 3 skipped characters are the placeholder itself.
  // A second "{0}" would stay as it is.
  return wording.substr(0, at) + marked + wording.substr(at + 3);
}

// Starts `program` with `path` as its one argument, without a shell; the
// child is not waited for beyond reaping it when it has already ended.
bool Open(const std::string& program, const std::string& path, std::string* error) {
  pid_t pid = 0;
  // argv needs writable character pointers and a null at its end, hence the local copies.
  std::string arg0 = program;
  std::string arg1 = path;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number instead of setting errno, so `rc` goes to strerror.
  if (rc != 0) {
    if (error) *error = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, WNOHANG);
  return true;
}

}  // namespace

NativeShare::NativeShare() {
  RegisterSequence("ShareScreenShot", &NativeShare::ShareScreenShot);
  // HideNotice takes an argument, so just its name is registered; ShowNotice passes the ready
  // sequence along with it.
  RegisterSequenceName("HideNotice");
}

std::string NativeShare::Worded(std::string_view identifier, std::string_view english) const {
  std::string worded;
  if (auto* texts = device().Instance<InterfaceTexts>())
    worded = texts->GetUITextByIndentifier(identifier);
  return worded.empty() ? std::string(english) : worded;
}

void NativeShare::ShowNotice(const std::string& text) {
  if (!sharedNotice) return;
  if (sharedNoticeText) {
    sharedNoticeText->supportRichText = false;
    sharedNoticeText->text = text;
  }
  sharedNotice->SetActive(true);
  // Without this, the timer of an earlier notice would hide the new one: shown at 0 s and again at
  // 3 s, it would vanish at 5 s instead of 8 s.
  StopSequence("HideNotice");
  StartSequence("HideNotice", HideNotice(noticeSeconds));
}

ps::Seq NativeShare::HideNotice(double seconds) {
  co_await ps::WaitSeconds(seconds);
  // Tested again because the object may have gone during the wait.
  if (sharedNotice) sharedNotice->SetActive(false);
}

ShareLayer& NativeShare::Layer(ps::Device& device) {
  return device.Service<ShareLayer>();
}

void NativeShare::ShareScreenShotBtn() {
  StartSequence("ShareScreenShot");
}

ps::Seq NativeShare::ShareScreenShot() {
  co_await ps::EndOfFrame();
  log().Error("Sharing Screen : " + shareMessageAndroid);
  if (shareMessageAndroid.empty()) co_return;
  ShareLayer& layer = Layer(device());
  // Calling an empty std::function throws, so a missing capture is turned into an empty picture
  // and handled below.
  ps::Image picture = layer.capture ? layer.capture() : ps::Image();
  if (picture.empty()) {
    log().Error("Share: no screen to capture; nothing shared");
    co_return;
  }
  ps::PathResult folder = device().dataFolder().Join({"Outbox"});
  if (!folder.ok()) {
    log().Error("Share: no outbox folder (" + folder.error + ")");
    co_return;
  }
  // The count rises only after a successful write: with `shared` at 0 the stem ends in "_1", and a
  // failed attempt leaves that number free.
  const std::string stem =
      folder.path + "/" + screenshotName + "_" + std::to_string(layer.shared + 1);
  const std::string png = stem + ".png";
  const std::string text = stem + ".txt";
  const std::string message = shareMessageAndroid;
  // The answer callback writes to these two through references. They are declared before
  // `pending`, so they are destroyed after it.
  bool done = false;
  Written result;
  // Held by this sequence: stopping it drops the job's answer.
  ps::Pending pending;
  // The job owns its picture and copies of the strings, so it reads nothing from this sequence
  // while running.
  if (layer.worker) {
    pending =
        layer.worker->Run<Written>([picture = std::move(picture), png, text,
                                    message] { return WriteShare(picture, png, text, message); },
                                   [&done, &result](Written w) {
                                     result = std::move(w);
                                     done = true;
                                   });
    co_await ps::WaitUntil([&done] { return done; });
  } else {
    result = WriteShare(picture, png, text, message);
  }
  if (!result.ok) {
    log().Error("Share: not written: " + result.error);
    ShowNotice(Worded("pictureNotSavedTxt", "The picture could not be saved"));
    co_return;
  }
  ++layer.shared;
  layer.lastPicture = png;
  log().Info("Shared to " + png);
  ShowNotice(FillPath(Worded("pictureSavedTxt", "Picture saved to {0}"), png));
  std::string error;
  // A failing opener is just logged; the files, the count and the notice stand.
  if (!layer.opener.empty() && !Open(layer.opener, png, &error)) log().Error("Share: " + error);
}

NativeShare* AttachShareButton(ps::GameObject& button) {
  auto* clickable = button.GetComponent<ps::ui::Button>();
  if (!clickable) {
    button.device().log().Error("Share: " + button.name() + " is not a button");
    return nullptr;
  }
  // A second call for the same button returns here and adds neither another listener nor another
  // notice.
  auto* share = button.GetComponent<NativeShare>();
  if (share) return share;
  share = button.AddComponent<NativeShare>();
  clickable->onClick.AddListener(share, [share] { share->ShareScreenShotBtn(); });

  ps::GameObject* root = &button;
  while (root->parent()) root = root->parent();
  ps::GameObject* notice = ps::ui::CreateUiObject(button.device(), "ShareNotice", root);
  auto* rt = notice->GetComponent<ps::ui::RectTransform>();
  // Along the bottom, from 20 units in on the left to 220 from the right:
  // clear of the chat button in the bottom right corner (195 units wide
  // with its margin) and of the board's buttons above.
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 0};
  rt->pivot = {0.5f, 0};
  // With stretched anchors the size is relative to the parent: on a canvas 1080 wide the bar is
  // 840 wide, centred at 440, so it spans 20 to 860.
  rt->sizeDelta = {-240, 140};
  rt->anchoredPosition = {-100, 24};
  auto* bar = notice->AddComponent<ps::ui::Image>();
  bar->color = {0.08f, 0.10f, 0.18f, 0.92f};
  bar->raycastTarget = false;
  ps::GameObject* label = ps::ui::CreateUiObject(button.device(), "Text", notice);
  auto* lrt = label->GetComponent<ps::ui::RectTransform>();
  lrt->anchorMin = {0, 0};
  lrt->anchorMax = {1, 1};
  lrt->sizeDelta = {-32, -16};
  lrt->anchoredPosition = {0, 0};
  auto* text = label->AddComponent<ps::ui::Text>();
  text->fontSize = 22;
  text->color = ps::ui::Color::White();
  text->alignment = ps::TextAnchor::MiddleCenter;
  text->supportRichText = false;
  text->raycastTarget = false;
  notice->SetActive(false);
  share->sharedNotice = ps::Ref<ps::GameObject>(notice);
  share->sharedNoticeText = ps::Ref<ps::ui::Text>(text);
  return share;
}

}  // namespace pawnstride
