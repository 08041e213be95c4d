#pragma once
// Kill: captures. After the last hop of a local move the mover's device
// tests which pins of other colours stand on the mover's square outside the
// safe squares and announces each capture (bus 38); the relay sends it to
// every device, this one included, where it comes back as bus 39: the
// captured pin walks home (0.05 s per square) and its position is 0 at once.
// Outside input: every field of a received capture is checked, and the pin
// it names must stand on the square it names; a bad one, or a capture of a
// pin that is already gone, is logged and skipped. RefuseCapture adds the
// sender's side for the relay: a capture follows the sender's own move, of
// the current turn or of the turn that move has just passed (the capture
// is sent after the hops, the turn update before them), and takes only
// pins on that move's landing square.
// Thread: main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "match/board/board_rules.h"
#include "match/records/records.h"
#include "platform/scene/component.h"
#include "platform/sound/sound.h"

namespace pawnstride {

class Game;

class Kill : public ps::Component {
 public:
  Kill();

  ps::Ref<Game> gameRef;
  static constexpr std::array<int, 8> saveplace = kSafeSquares;
  std::array<ps::Ref<ps::GameObject>, 4> playerInitialPosition;
  ps::Ref<ps::SoundSource> audioKill;
  bool canUpdateInitial = true;

  void Start() override;
  void Update() override;

  void VerifyKill(ps::GameObject* m, int w);
  void SendMessageToKillOtherPlayer(int position, ps::GameObject* pin, int colour,
                                    ps::GameObject* homeSlot, int seat);
  void KillOwnPin(const KillPinData& data);
  // Why a capture sent by the player in seat `fromSeat` cannot be carried out
  // on this board; empty when it can.
  std::optional<std::string> RefuseCapture(const KillPinData& data, int fromSeat) const;
  void KillPinMove(int x, ps::GameObject* pin, int colour, ps::GameObject* homeSlot);
  // Ends the walk home of `pin`, if one runs (the pin is about to move).
  void StopWalkHome(ps::GameObject* pin);

  int captures() const { return captures_; }

 private:
  ps::Seq DelayJumpMove(int x, ps::Ref<ps::GameObject> pin, int colour,
                        ps::Ref<ps::GameObject> homeSlot);
  void Trace(std::string_view text) const;
  // The capture's own fields against this board (pin name, path, seat,
  // position); empty when they hold. `gone`: the pin is at home already.
  std::optional<std::string> RefuseTarget(const KillPinData& data, bool* gone = nullptr) const;
  int captures_ = 0;
  std::vector<std::pair<std::uint64_t, ps::SequenceId>> walks_;  // pin object id, walk
};

}  // namespace pawnstride
