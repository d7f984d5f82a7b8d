#pragma once

// This test binary run again in processes of its own, so that a crash or a hang of what runs there
// fails a test instead of ending the runner.
//
// runCasesInChildProcesses serves a test with a table of cases: the test's own process runs each
// case as this binary again, with only the current test selected and an environment variable
// naming the case; the case's process, seeing the variable, runs that one case.
//
// Header-only: every test binary (the GUI ones compile only a few files of support/) can use it.

#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace vorltest
{

// This test binary run again for one test (--gtest_filter), with an extra environment entry
// ("NAME=value"); its standard output and error go to the given file, or to this process's when
// none is given. A process still running when the object goes is killed.
class ChildProcess
{
public:
    ChildProcess (const std::string& testName, const std::string& environmentEntry, const juce::File& output = {})
    {
        std::vector<std::string> environment { environmentEntry };
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back (*entry);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back (entry.data());
        envp.push_back (nullptr);

        std::string filter = "--gtest_filter=" + testName;
        std::string program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        char* argv[] = { program.data(), filter.data(), nullptr };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (output != juce::File())
        {
            posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        }
        if (posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
        startedAt = juce::Time::getMillisecondCounter();
    }

    ~ChildProcess() { kill(); }

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    bool hasStarted() const noexcept { return pid != 0; }

    // Whether it has ended; getStatus() then gives its wait status.
    bool hasEnded()
    {
        if (pid != 0 && ! ended && waitpid (pid, &status, WNOHANG) == pid)
            ended = true;
        return ended;
    }

    // Waits until it has ended or the given time since its start has passed; whether it has ended.
    bool waitForEnd (int millisecondsFromStart)
    {
        while (! hasEnded() && pid != 0 && juce::Time::getMillisecondCounter() - startedAt < (juce::uint32) millisecondsFromStart)
            juce::Thread::sleep (20);
        return hasEnded();
    }

    // Ends it with SIGKILL when it still runs.
    void kill()
    {
        if (pid != 0 && ! hasEnded())
        {
            ::kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            ended = true;
        }
    }

    int getStatus() const noexcept { return status; }

private:
    pid_t pid = 0;
    bool ended = false;
    int status = 0;
    juce::uint32 startedAt = 0;
};

// How the cases of a table run.
struct ChildCaseOptions
{
    // All cases' processes at once, instead of one after another.
    bool sideBySide = false;
    // How long each case's process may take from its start (a busy machine's share included).
    int timeoutMilliseconds = 120000;
};

// The test's side of runCasesInChildProcesses: runs every named case in a process of its own and
// checks that each one started, ended within its time, was not ended by a signal and exited with
// 0. A failed case shows what its process printed.
inline void runNamedCasesInChildProcesses (const char* variable, const std::vector<std::string>& names,
                                           const ChildCaseOptions& options)
{
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE (test, nullptr);
    const std::string testName = std::string (test->test_suite_name()) + "." + test->name();
    const TempFolder outputs ("vorl-child-output");
    ASSERT_TRUE (outputs.isValid());
    const auto outputOf = [&] (size_t i) { return outputs.get().getChildFile (juce::String ((int) i)); };

    std::vector<std::unique_ptr<ChildProcess>> children (names.size());
    const auto start = [&] (size_t i)
    {
        children[i] = std::make_unique<ChildProcess> (testName, std::string (variable) + "=" + names[i], outputOf (i));
    };
    const auto finish = [&] (size_t i)
    {
        SCOPED_TRACE (names[i]);
        auto& child = *children[i];
        if (! child.hasStarted())
        {
            ADD_FAILURE() << "the process did not start";
            return;
        }
        const bool ended = child.waitForEnd (options.timeoutMilliseconds);
        child.kill();
        const auto output = outputOf (i).loadFileAsString();
        EXPECT_TRUE (ended) << "the process did not end within " << options.timeoutMilliseconds / 1000 << " s\n" << output;
        if (! ended)
            return;
        const auto status = child.getStatus();
        EXPECT_FALSE (WIFSIGNALED (status)) << "ended by signal " << WTERMSIG (status) << "\n" << output;
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the process failed\n" << output;
    };

    if (options.sideBySide)
    {
        for (size_t i = 0; i < names.size(); ++i)
            start (i);
        for (size_t i = 0; i < names.size(); ++i)
            finish (i);
    }
    else
    {
        for (size_t i = 0; i < names.size(); ++i)
        {
            start (i);
            finish (i);
        }
    }
}

// A test whose cases (a table of entries with a `name`, each unique) run in processes of their
// own. Called from the test's body: in the test's process it runs every case as this binary again,
// with only this test and `variable` set to the case's name, and fails for a case whose process
// did not start, did not end in time (it is killed then), was ended by a signal or exited with
// anything but 0; in a case's process it runs that case here, through runCase.
template <typename Cases, typename RunCase>
void runCasesInChildProcesses (const char* variable, const Cases& cases, RunCase&& runCase,
                               const ChildCaseOptions& options = {})
{
    if (const char* chosen = std::getenv (variable); chosen != nullptr)
    {
        for (const auto& c : cases)
            if (std::string (c.name) == chosen)
            {
                runCase (c);
                return;
            }
        FAIL() << "no case " << chosen;
    }

    std::vector<std::string> names;
    for (const auto& c : cases)
        names.emplace_back (c.name);
    runNamedCasesInChildProcesses (variable, names, options);
}

} // namespace vorltest
