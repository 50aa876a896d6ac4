#pragma once
// The task list's hover state: the main window's hover globals and the armed mark, read and written as one.
#include "core/TaskListMouse.h"

TaskListMouse::HoverState loadGlobals();
void storeGlobals(const TaskListMouse::HoverState &s);
