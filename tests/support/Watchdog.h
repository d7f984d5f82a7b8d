#pragma once

// Ends the test process when what it watches has not finished within the limit: a host call that
// deadlocks, or a host loop that never returns, would otherwise hang the suite.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vorltest
{

class Watchdog
{
public:
    Watchdog (const char* what, int seconds)
        : thread ([this, what, seconds]
          {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "[  FAILED  ] %s did not finish within %d s: the host is deadlocked\n", what, seconds);
                  std::fflush (stderr);
                  std::_Exit (1);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread thread;
};

} // namespace vorltest
