#pragma once
// Screenshot share. NativeShare captures the current screen at the end of
// the frame and hands the picture with the result message to the device's
// share layer: on the desktop, the screenshot is encoded as PNG on the
// picture worker and written with the message (a ".txt" beside it) into
// the folder "Outbox" of the data folder; when an opener program is set, it
// is started with the picture's path as its one argument (no shell). With
// an empty message nothing is shared.
// Notice: when `sharedNotice` is set, it shows for `noticeSeconds` after
// each share with where the picture went ("Picture saved to <path>"), or
// that it could not be saved, in the interface texts' words
// ("pictureSavedTxt", whose "{0}" is the path, and "pictureNotSavedTxt");
// the built-in English where the table has no such text.
// Thread: main thread only (encoding and writing run on the worker).

#include <functional>
#include <string>
#include <string_view>

#include "platform/image/image.h"
#include "platform/scene/component.h"
#include "platform/system/pending.h"
#include "platform/system/worker.h"
#include "platform/ui/text.h"

namespace pawnstride {

// The desktop share layer of one device, set by the app (or a test).
struct ShareLayer {
  std::function<ps::Image()> capture;  // the current screen; empty image: none
  ps::Worker* worker = nullptr;        // null: encode and write at once
  std::string opener;                  // program started with the path; empty: none
  int shared = 0;                      // shares written so far
  std::string lastPicture;             // path of the last picture written
};

class NativeShare : public ps::Component {
 public:
  NativeShare();

  std::string screenshotName = "OneStepScreenshot";
  std::string shareMessageAndroid =
      "My result in Pawnstride\nhttps://play.google.com/store/apps/details?id=com.pawnstride.game";
  std::string shareMessageIOS = "My result in Pawnstride\nhttps://apps.apple.com/app/pawnstride";
  ps::Ref<ps::GameObject> sharedNotice;
  ps::Ref<ps::ui::Text> sharedNoticeText;
  double noticeSeconds = 5.0;

  void ShareScreenShotBtn();
  ps::Seq ShareScreenShot();

  static ShareLayer& Layer(ps::Device& device);

 private:
  std::string Worded(std::string_view identifier, std::string_view english) const;
  void ShowNotice(const std::string& text);
  ps::Seq HideNotice(double seconds);
};

// The session-end board's share button (its "ShareButton"): a NativeShare
// on the button's object, started by each click, with its notice
// "ShareNotice" (a text "Text" on a dark bar, hidden) along the bottom of
// the button's canvas, clear of its bottom right corner. Null when the object
// has no button (logged).
NativeShare* AttachShareButton(ps::GameObject& button);

}  // namespace pawnstride
