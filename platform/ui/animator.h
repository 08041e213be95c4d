#pragma once
// Animator: takes the triggers and parameters that game code sets and keeps
// them; it plays no clips. What it does with them:
//   - every set is appended to `log()` (kind, name, value), in order;
//   - bools, ints and floats are kept and read back with Get*;
//   - a trigger stays set until a transition consumes it or ResetTrigger;
//   - transitions added with AddTransition move the current state: on each
//     Update (and at once when the trigger is set), the first transition whose
//     `from` is the current state (or empty: any state) and whose trigger is
//     set fires, consumes the trigger and sets the current state;
//   - Play(state) sets the current state directly.
// The log lets tests and game code check what was asked of the animation.
// A disabled animator keeps taking sets (they are logged) but fires no
// transition until it is enabled again.
// Thread: main thread only.

#include <map>
#include <string>
#include <vector>

#include "platform/scene/component.h"

namespace ps::ui {

class Animator : public Behaviour<Animator> {
 public:
  enum class Kind { Trigger, ResetTrigger, Bool, Int, Float, Play };
  struct Entry {
    Kind kind;
    std::string name;
    float value = 0.0f;  // the bool (0/1), int or float set
  };

  explicit Animator(std::string initialState = "Idle") : state_(std::move(initialState)) {}

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  void Play(const std::string& state);

  void AddTransition(std::string from, std::string trigger, std::string to);
  const std::string& currentState() const { return state_; }
  const std::vector<Entry>& log() const { return log_; }
  int TriggerCount(const std::string& name) const;
  void ClearLog() { log_.clear(); }

  void Update() override { Evaluate(); }

 private:
  void Evaluate();
  struct Transition {
    std::string from, trigger, to;
  };
  std::string state_;
  std::vector<Transition> transitions_;
  std::map<std::string, bool, std::less<>> triggers_;
  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, int, std::less<>> ints_;
  std::map<std::string, float, std::less<>> floats_;
  std::vector<Entry> log_;
};

}  // namespace ps::ui
