#pragma once
// Kill: captures. After the last hop of a local move the mover's device
// tests which pins of other colours stand on the mover's square outside the
// safe squares and announces each capture (bus 38); the relay sends it to
// every device, this one included, where it comes back as bus 39: the
// captured pin walks home (0.05 s per square) and its position is 0 at once.
// Outside input: every field of a received capture is range-checked; a bad
// one, or a capture of a pin that is already gone, is logged and skipped.
// Thread: main thread only.

#include <array>
#include <cstdint>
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
  void KillPinMove(int x, ps::GameObject* pin, int colour, ps::GameObject* homeSlot);
  // Ends the walk home of `pin`, if one runs (the pin is about to move).
  void StopWalkHome(ps::GameObject* pin);

  int captures() const { return captures_; }

 private:
  ps::Seq DelayJumpMove(int x, ps::Ref<ps::GameObject> pin, int colour,
                        ps::Ref<ps::GameObject> homeSlot);
  void Trace(std::string_view text) const;
  int captures_ = 0;
  std::vector<std::pair<std::uint64_t, ps::SequenceId>> walks_;  // pin object id, walk
};

}  // namespace pawnstride
