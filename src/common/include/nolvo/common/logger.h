// The runtime's loggers.
//
// Two process-wide loggers exist: the C-interface logger
// (Nolvo::AudioSdk::getLogger), configured by global initialisation with the
// host's callback and threshold, and the framework logger
// (NOLVO::COMMON::getLogger). Both start with no callback and threshold 6
// (off), so nothing is delivered until they are configured.
//
// Threading: any thread may log. Delivery and callback replacement are
// serialised by the logger's mutex, which is the innermost lock of the
// runtime: a callback runs under it and must neither log through the same
// logger nor wait for another runtime lock. The threshold is atomic.
// Real-time: logging composes a message and locks, so only failure paths log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "nolvo/common/format_string.h"

namespace Nolvo {

// Larger is more important; 6 switches logging off. The runtime reports its
// errors at 4.
enum LogLevel : int32_t {
    kLogLevel0 = 0,
    kLogLevel1 = 1,
    kLogLevel2 = 2,
    kLogLevel3 = 3,
    kLogLevelError = 4,
    kLogLevel5 = 5,
    kLogLevelOff = 6,
};

using LogCallback = std::function<void(const std::string& message, LogLevel level)>;

class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void setCallback(LogCallback callback) = 0;
    virtual void setLogLevel(LogLevel threshold) = 0;
    virtual bool isEnabled(LogLevel level) = 0;
    virtual void logImpl(LogLevel level, const std::string& message) = 0;

    // The message is always composed; logImpl alone decides on delivery. A
    // fixed text without arguments is passed on unchanged, "{}" included.
    template <typename... Args>
    void log(LogLevel level, const char* text, const Args&... arguments) {
        if constexpr (sizeof...(Args) == 0) {
            logImpl(level, std::string(text));
        } else {
            logImpl(level, formatString(std::string(text), arguments...));
        }
    }
};

class Logger : public ILogger {
public:
    Logger(LogCallback callback, LogLevel threshold);
    ~Logger() override = default;

    void setCallback(LogCallback callback) override;
    void setLogLevel(LogLevel threshold) override;
    bool isEnabled(LogLevel level) override;
    void logImpl(LogLevel level, const std::string& message) override;

private:
    LogCallback callback_;
    std::atomic<LogLevel> level_;
    std::mutex mutex_;
};

namespace AudioSdk {
// The C-interface logger.
std::shared_ptr<ILogger> getLogger();
}  // namespace AudioSdk

}  // namespace Nolvo

namespace NOLVO::COMMON {
// The framework logger.
std::shared_ptr<Nolvo::ILogger> getLogger();
}  // namespace NOLVO::COMMON
