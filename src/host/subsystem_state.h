#pragma once
// How the Engine holds a subsystem's state record out of line. A subsystem's state file
// includes this (not host/engine.h) to define its record's new_state and delete_state.
#include <memory>

namespace mv {

// A subsystem's state record is created and destroyed by the subsystem: its own source file
// defines new_state and delete_state for the record (display_tree.cpp for DisplayTreeState).
template <class State>
State* new_state();
template <class State>
void delete_state(State* state) noexcept;

// Owns one subsystem's state record through a pointer, so that the Engine's users need not see
// the record: a file that reads it includes the subsystem's header itself. A const Engine
// gives a const record.
template <class State>
class SubsystemState {
 public:
  SubsystemState() : state_(new_state<State>()) {}
  State* operator->() { return state_.get(); }
  const State* operator->() const { return state_.get(); }
  State& operator*() { return *state_; }
  const State& operator*() const { return *state_; }

 private:
  struct Deleter {
    void operator()(State* state) const noexcept { delete_state<State>(state); }
  };
  std::unique_ptr<State, Deleter> state_;
};

}  // namespace mv
