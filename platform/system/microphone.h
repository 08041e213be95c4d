#pragma once
// The microphone permission of a phone, on a desktop: granted. Tests set
// the answer (SetGrantedForTest) to walk the refused paths; every request
// is counted.
//
// Thread: main thread.

#include <string_view>

namespace ps {

inline constexpr std::string_view kMicrophonePermission = "android.permission.RECORD_AUDIO";

class MicrophonePermission {
 public:
  bool HasUserAuthorizedPermission() const { return granted_; }
  // Asks for the permission; the answer does not arrive here (callers go on
  // without waiting, as on the phone), it shows in later checks.
  void RequestUserPermission() {
    ++requests_;
    if (grantOnRequest_) granted_ = true;
  }
  int requests() const { return requests_; }

  // Tests: the current answer, and whether a request grants it.
  void SetGrantedForTest(bool granted, bool grantOnRequest = false) {
    granted_ = granted;
    grantOnRequest_ = grantOnRequest;
  }

 private:
  bool granted_ = true;
  bool grantOnRequest_ = true;
  int requests_ = 0;
};

}  // namespace ps
