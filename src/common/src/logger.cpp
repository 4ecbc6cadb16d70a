#include "nolvo/common/logger.h"

#include <utility>

namespace Nolvo {

Logger::Logger(LogCallback callback, LogLevel threshold) : callback_(std::move(callback)), level_(threshold) {}

void Logger::setCallback(LogCallback callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swap so the previous callback is destroyed while the mutex is still held:
    // no delivery can be running through it at that moment.
    std::swap(callback_, callback);
    callback = nullptr;
}

void Logger::setLogLevel(LogLevel threshold) { level_.store(threshold, std::memory_order_seq_cst); }

bool Logger::isEnabled(LogLevel level) {
    return level != kLogLevelOff && static_cast<int32_t>(level) >= static_cast<int32_t>(level_.load());
}

void Logger::logImpl(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!callback_ || !isEnabled(level)) {
        return;
    }
    callback_(message, level);
}

namespace {
std::shared_ptr<ILogger> makeSilentLogger() { return std::make_shared<Logger>(LogCallback(), kLogLevelOff); }
}  // namespace

namespace AudioSdk {
std::shared_ptr<ILogger> getLogger() {
    static const std::shared_ptr<ILogger> logger = makeSilentLogger();
    return logger;
}
}  // namespace AudioSdk

}  // namespace Nolvo

namespace NOLVO::COMMON {
std::shared_ptr<Nolvo::ILogger> getLogger() {
    static const std::shared_ptr<Nolvo::ILogger> logger = Nolvo::makeSilentLogger();
    return logger;
}
}  // namespace NOLVO::COMMON
