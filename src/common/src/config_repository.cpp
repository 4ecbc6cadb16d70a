/*
 * Holds the process-wide working directory behind a single shared instance that forwards to its
 * implementation object. Setting only computes and stores a path; the directory is checked and, if
 * need be, created on each read. A reader therefore gets either an existing directory or an empty
 * string, and must handle the latter.
 */
#include "nolvo/common/config_repository.h"

#include <exception>

#include "nolvo/common/logger.h"
#include "nolvo/common/wide_string.h"

namespace fs = std::filesystem;

namespace NOLVO::COMMON {

// An empty argument keeps the earlier setting. So does a failed conversion, since it throws before
// the member is assigned.
void ConfigRepositoryImpl::setWorkingDirectory(const std::wstring& directory) {
    if (directory.empty()) {
        return;
    }
    // Absolute against the current directory, nothing normalised or resolved:
    // the host decides what the directory is.
    const fs::path narrow(wideToUtf8(directory));
    // With the current directory /srv, "out" is stored as /srv/out/RHU, while "/data" becomes
    // /data/RHU.
    fs::path absolute = narrow.is_absolute() ? narrow : fs::current_path() / narrow;
    absolute /= "RHU";
    workingDirectory_ = std::move(absolute);
}

std::wstring ConfigRepositoryImpl::getWorkingDirectory() const {
    if (workingDirectory_.empty()) {
        return {};
    }
    if (fs::exists(workingDirectory_)) {
        // A plain file at this path is reported separately, because creating directories could not
        // replace it.
        if (!fs::is_directory(workingDirectory_)) {
            getLogger()->log(Nolvo::kLogLevelError, "The given working directory is not a directory: {}",
                             workingDirectory_.string());
            return {};
        }
    } else {
        try {
            fs::create_directories(workingDirectory_);
        } catch (const std::exception& e) {
            getLogger()->log(Nolvo::kLogLevelError, "Failed to create working directory {}: {}",
                             workingDirectory_.string(), std::string(e.what()));
            return {};
        }
    }
    return utf8ToWide(workingDirectory_.string());
}

ConfigRepository::ConfigRepository() : impl_(std::make_unique<ConfigRepositoryImpl>()) {}
ConfigRepository::~ConfigRepository() = default;

ConfigRepository& ConfigRepository::getInstance() {
    static ConfigRepository instance;
    return instance;
}

void ConfigRepository::setWorkingDirectory(const std::wstring& directory) { impl_->setWorkingDirectory(directory); }

std::wstring ConfigRepository::getWorkingDirectory() const { return impl_->getWorkingDirectory(); }

}  // namespace NOLVO::COMMON
