#pragma once
#include <functional>

// Serves events until done() holds or timeoutMs have passed; true when it holds.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);
