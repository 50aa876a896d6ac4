#pragma once
// Windows that start-up does not show are made the first time something needs them: the program's
// start registers a maker per form variable, and the code that shows such a window asks for it
// through `onDemand`. Without a maker (a test that sets the variable itself, or after the program's
// windows are gone) the variable is taken as it is.
#include <functional>

template <typename T> struct FormMaker {
  // Makes the window and sets its form variable.
  static inline std::function<void()> make;
};

// The form in `variable`, made now when it does not exist yet and a maker is registered.
template <typename T> T *onDemand(T *&variable) {
  if (!variable && FormMaker<T>::make) FormMaker<T>::make();
  return variable;
}
