/*
 * Stores delivered messages and their levels in two parallel lists under one mutex. takeLogs hands
 * out the messages and sets their levels aside, so lastLevels describes that batch until the next
 * take.
 */
#include "log_capture.h"

#include <mutex>
#include <utility>

namespace NolvoTest {

namespace {
std::mutex mutex;
std::vector<std::string> messages;
std::vector<int> levels;
std::vector<int> takenLevels;
}  // namespace

void captureLog(const char* message, int level) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.emplace_back(message);
    levels.push_back(level);
}

std::vector<std::string> takeLogs() {
    std::lock_guard<std::mutex> lock(mutex);
    takenLevels = std::move(levels);
    // A moved-from vector is left in an unspecified state, so clearing it guarantees an empty
    // list.
    levels.clear();
    auto taken = std::move(messages);
    messages.clear();
    return taken;
}

std::vector<int> lastLevels() {
    std::lock_guard<std::mutex> lock(mutex);
    return takenLevels;
}

}  // namespace NolvoTest
