#include "ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "ModelMemory.h"

namespace parallel_work {
namespace {

std::atomic<size_t> threshold{size_t{1} << 20};
std::atomic<unsigned> threadsSet{0};

// Helper threads started on first use and kept: starting threads for every
// load would cost more than the work saves on small models (and much more
// under some systems' thread start-up).
class Pool {
 public:
  bool Run(size_t count, unsigned threads, const std::function<bool(size_t, unsigned)>& work) {
    const unsigned wanted = static_cast<unsigned>(std::min<size_t>(threads, count));
    Job job{&work, count, model_memory::CurrentLoad()};
    unsigned helpers = 0;
    {
      std::unique_lock<std::mutex> hold(lock_);
      Grow(wanted > 0 ? wanted - 1 : 0);
      helpers = std::min<unsigned>(wanted > 0 ? wanted - 1 : 0, static_cast<unsigned>(started_));
      job_ = &job;
      job.helpers = helpers;
      ++generation_;
    }
    wake_.notify_all();
    Work(job, 0);
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [&] { return job.finished == helpers; });
    job_ = nullptr;
    return job.ok;
  }

 private:
  struct Job {
    const std::function<bool(size_t, unsigned)>* work;
    size_t count;
    model_memory::LoadContext* load;
    unsigned helpers = 0;   // helpers 1..helpers take part
    unsigned finished = 0;  // helpers done with it
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
  };

  static void Work(Job& job, unsigned worker) {
    model_memory::JoinLoad join(job.load);
    for (size_t item; job.ok.load(std::memory_order_relaxed) && (item = job.next.fetch_add(1)) < job.count;) {
      try {
        if (!(*job.work)(item, worker)) job.ok = false;
      } catch (const std::bad_alloc&) {
        job.ok = false;
      }
    }
  }

  // Up to `helpers` threads; fewer when the system will not start more.
  void Grow(unsigned helpers) {
    while (started_ < helpers) {
      try {
        std::thread(&Pool::Serve, this, started_ + 1).detach();
      } catch (const std::exception&) {
        return;
      }
      ++started_;
    }
  }

  void Serve(unsigned worker) {
    uint64_t seen = 0;
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock<std::mutex> hold(lock_);
        wake_.wait(hold, [&] { return generation_ != seen && job_; });
        seen = generation_;
        if (worker > job_->helpers) continue;
        job = job_;
      }
      Work(*job, worker);
      {
        std::lock_guard<std::mutex> hold(lock_);
        ++job->finished;
      }
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, done_;
  Job* job_ = nullptr;
  uint64_t generation_ = 0;
  unsigned started_ = 0;
};

Pool& ThePool() {
  // Never destroyed: its threads wait on it until the process ends.
  static Pool* pool = new Pool;
  return *pool;
}

}  // namespace

unsigned Threads() {
  if (unsigned set = threadsSet.load()) return set;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostThreads);
}

size_t Threshold() { return threshold.load(); }
void SetThreshold(size_t indices) { threshold = indices; }
void SetThreads(unsigned threads) { threadsSet = std::min(threads, kMostThreads); }

bool ForEach(size_t count, unsigned threads, const std::function<bool(size_t, unsigned)>& work) {
  // One step at a time, so that each worker number has one user.
  static std::mutex* oneStep = new std::mutex;
  std::lock_guard<std::mutex> hold(*oneStep);
  threads = std::clamp(threads, 1u, kMostThreads);
  if (threads == 1 || count <= 1) {
    for (size_t item = 0; item < count; ++item) {
      try {
        if (!work(item, 0)) return false;
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    return true;
  }
  return ThePool().Run(count, threads, work);
}

}  // namespace parallel_work
