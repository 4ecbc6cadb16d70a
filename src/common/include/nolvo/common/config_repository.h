// The process-wide holder of the runtime's working directory.
//
// Runtime initialisation sets the directory (made absolute, with "RHU"
// appended); reading it back creates it when missing. An empty or refused
// directory means "no working directory": callers skip their file work.
//
// Threading: no lock. The directory is set during runtime initialisation,
// which the caller serialises, before any session exists; afterwards it is
// only read. Real-time: touches the file system; never on the per-frame path
// except through an assertion report.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace NOLVO::COMMON {

class ConfigRepositoryImpl {
public:
    void setWorkingDirectory(const std::wstring& directory);
    std::wstring getWorkingDirectory() const;

private:
    std::filesystem::path workingDirectory_;
};

class ConfigRepository {
public:
    static ConfigRepository& getInstance();

    // An empty directory keeps the earlier value. Throws the file-system error
    // for a path that cannot be converted or a current directory that cannot
    // be determined; the stored value is then unchanged.
    void setWorkingDirectory(const std::wstring& directory);

    // The stored directory, created with its parents when missing; empty when
    // none is set, when the path is not a directory or cannot be created (both
    // logged at level 4 through the framework logger).
    std::wstring getWorkingDirectory() const;

    ConfigRepository(const ConfigRepository&) = delete;
    ConfigRepository& operator=(const ConfigRepository&) = delete;

private:
    ConfigRepository();
    ~ConfigRepository();

    std::unique_ptr<ConfigRepositoryImpl> impl_;
};

}  // namespace NOLVO::COMMON
