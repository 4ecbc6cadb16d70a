// Collects what the runtime's C-interface logger delivers, for assertions on
// the logged texts.
#pragma once

#include <string>
#include <vector>

namespace NolvoTest {

// A NolvoLogCallback.
void captureLog(const char* message, int level);
// Everything captured since the last call, in order; clears the list.
std::vector<std::string> takeLogs();
// Levels of the messages returned by the last takeLogs().
std::vector<int> lastLevels();

}  // namespace NolvoTest
