/*
 * Keeps named parameters and a current state, and logs each set. Only triggers drive transitions:
 * SetTrigger marks one and runs Evaluate at once, while Update tries again later, so a trigger
 * that matches nothing yet waits for a fitting state. Bools, ints and floats are stored but never
 * tested.
 */
#include "platform/ui/animator.h"

namespace ps::ui {

void Animator::SetTrigger(const std::string& name) {
  triggers_[name] = true;
  log_.push_back({Kind::Trigger, name, 1.0f});
  Evaluate();
}

void Animator::ResetTrigger(const std::string& name) {
  triggers_[name] = false;
  log_.push_back({Kind::ResetTrigger, name, 0.0f});
}

bool Animator::IsTriggerSet(const std::string& name) const {
  auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

void Animator::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
  log_.push_back({Kind::Bool, name, value ? 1.0f : 0.0f});
}

bool Animator::GetBool(const std::string& name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

// The map keeps the exact int; the log entry is a float, so 16777217 is logged as 16777216.
void Animator::SetInteger(const std::string& name, int value) {
  ints_[name] = value;
  log_.push_back({Kind::Int, name, static_cast<float>(value)});
}

int Animator::GetInteger(const std::string& name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

void Animator::SetFloat(const std::string& name, float value) {
  floats_[name] = value;
  log_.push_back({Kind::Float, name, value});
}

float Animator::GetFloat(const std::string& name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

// Leaves triggers as they are, so one still pending can fire from the new state at the next
// Update.
void Animator::Play(const std::string& state) {
  state_ = state;
  log_.push_back({Kind::Play, state, 0.0f});
}

void Animator::AddTransition(std::string from, std::string trigger, std::string to) {
  transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
}

// Counts log entries, so ClearLog resets it, and a consumed trigger still counts.
int Animator::TriggerCount(const std::string& name) const {
  int n = 0;
  for (const auto& e : log_)
    if (e.kind == Kind::Trigger && e.name == name) ++n;
  return n;
}

// Fires at most one transition per call, the first match in the order they were added, so a chain
// of two needs two calls.
void Animator::Evaluate() {
  if (!isActiveAndEnabled()) return;
  for (const auto& t : transitions_) {
    if (!t.from.empty() && t.from != state_) continue;
    auto it = triggers_.find(t.trigger);
    if (it == triggers_.end() || !it->second) continue;
    it->second = false;
    state_ = t.to;
    return;
  }
}

}  // namespace ps::ui
