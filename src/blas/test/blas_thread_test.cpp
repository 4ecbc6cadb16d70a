// The load-time thread rule, observed in child processes so that each run
// starts from a fresh environment.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Both fields stay at -1 when the pipe, the spawn or the read gives nothing, so a probe that never
// ran cannot satisfy a test that expects 0, 1 or more.
struct ProbeResult {
    int threads = -1;
    int limitApplied = -1;
};

// Runs the probe with this process's environment minus OPENBLAS_NUM_THREADS,
// plus OPENBLAS_NUM_THREADS=value when value is given.
ProbeResult runProbe(const char* value) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        // The search is anchored at position 0 and includes the equals sign, so a variable whose
        // name merely starts the same way is kept.
        if (std::string(*e).rfind("OPENBLAS_NUM_THREADS=", 0) != 0) {
            env.emplace_back(*e);
        }
    }
    if (value != nullptr) {
        env.push_back(std::string("OPENBLAS_NUM_THREADS=") + value);
    }
    std::vector<char*> envp;
    // envp points into the strings held by env, so env must not change from here until posix_spawn
    // has returned.
    for (std::string& s : env) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char path[] = NOLVO_BLAS_THREAD_PROBE;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read. Otherwise a child that exits without
    // printing would leave the read waiting for ever instead of seeing end of file.
    close(pipeFds[1]);
    ProbeResult result;
    if (spawned == 0) {
        // The buffer is zero-filled and one byte is held back from the read, so sscanf always
        // finds a terminator.
        std::array<char, 64> buffer{};
        const ssize_t n = read(pipeFds[0], buffer.data(), buffer.size() - 1);
        if (n > 0) {
            std::sscanf(buffer.data(), "%d %d", &result.threads, &result.limitApplied);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(pipeFds[0]);
    return result;
}

TEST(BlasThreadSetting, UnsetVariableLimitsTheLibraryToOneThread) {
    const ProbeResult r = runProbe(nullptr);
    EXPECT_EQ(r.threads, 1);
    EXPECT_EQ(r.limitApplied, 1);
}

TEST(BlasThreadSetting, SetVariableIsLeftToTheLibrary) {
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "one CPU: the library cannot show more than one thread";
    }
    const ProbeResult r = runProbe("2");
    EXPECT_EQ(r.threads, 2);
    EXPECT_EQ(r.limitApplied, 0);
}

TEST(BlasThreadSetting, EmptyValueCountsAsSet) {
    const ProbeResult r = runProbe("");
    // The thread count is left open here, because with an empty value the library picks it.
    EXPECT_EQ(r.limitApplied, 0);
    EXPECT_GE(r.threads, 1);
}

}  // namespace
