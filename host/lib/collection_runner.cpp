// SPDX-License-Identifier: Apache-2.0
// The job runner of a batch: workers take jobs in input order, the calling
// thread hands their results on in that order as soon as each is done.
#include <sddconv/collection.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace sddhost {
namespace {

// How long the calling thread waits for the result due next before it says
// how many others have finished meanwhile.
constexpr std::chrono::milliseconds kProgressEvery{100};

}  // namespace

unsigned PoolSize(unsigned asked, size_t jobs) {
  const unsigned threads = asked ? asked : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max<size_t>(1, std::min<size_t>({threads, kMaxJobs, jobs})));
}

size_t RunJobs(size_t count, unsigned threads, const RunHooks &hooks) {
  std::vector<char> done(count, 0);
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  size_t finished = 0;
  threads =
      static_cast<unsigned>(std::min<size_t>(std::max(1u, threads), std::max<size_t>(1, count)));
  unsigned running = threads;
  auto stopNow = [&] {
    if (stopped.load()) return true;
    if (hooks.stop && hooks.stop()) stopped = true;
    return stopped.load();
  };
  if (threads == 1) {
    // One at a time: on this thread, as a pool of one would run them,
    // without a thread started (and a second heap of the allocator set up)
    // for them, nor a hand-over to this thread and back for every job.
    size_t delivered = 0;
    while (delivered < count && !stopNow()) {
      hooks.work(delivered);
      hooks.deliver(delivered);
      ++delivered;
      if (hooks.progress) hooks.progress(delivered);
    }
    return delivered;
  }
  // The result the calling thread waits for: only the worker that finishes
  // it wakes that thread, not every one that finishes a job (a wake-up and
  // a sleep of the thread for nearly every job, in the kernel).
  size_t awaited = 0;
  std::vector<std::thread> workers;
  workers.reserve(threads);
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (size_t i; !stopNow() && (i = next.fetch_add(1)) < count;) {
        hooks.work(i);
        bool due;
        {
          std::lock_guard lock(mu);
          done[i] = 1;
          ++finished;
          due = i == awaited;
        }
        if (due) cv.notify_one();
      }
      {
        std::lock_guard lock(mu);
        --running;
      }
      cv.notify_one();
    });

  size_t delivered = 0;
  size_t shown = static_cast<size_t>(-1);
  while (delivered < count) {
    {
      std::unique_lock lock(mu);
      awaited = delivered;
      while (!done[delivered] && running != 0)
        if (cv.wait_for(lock, kProgressEvery) == std::cv_status::timeout && finished != shown)
          break;                                    // none to hand on yet, but the progress moved
      if (!done[delivered] && running == 0) break;  // stopped: the rest never started
    }
    // results leave in input order
    const size_t before = delivered;
    for (;;) {
      {
        std::lock_guard g(mu);
        if (delivered == count || !done[delivered]) break;
      }
      hooks.deliver(delivered++);
    }
    // Counted after the results went out: jobs that finished meanwhile
    // count too, so the last call says "count of count".
    size_t now;
    {
      std::lock_guard g(mu);
      now = finished;
    }
    if (hooks.progress && (now != shown || delivered != before)) hooks.progress(now);
    shown = now;
  }
  for (std::thread &t : workers) t.join();
  return delivered;
}

}  // namespace sddhost
