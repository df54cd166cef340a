#include "views/proxies/run_all.h"

#include <memory>

#include "base/guarded.h"
#include "base/one_shot.h"

namespace velmora::views::proxies {

QCoro::Task<void> runAll(std::vector<Job> jobs, QString title) {
  if (jobs.empty()) co_return;
  auto done = core::OneShot<bool>::create();
  auto left = std::make_shared<std::size_t>(jobs.size());
  for (Job& job : jobs) {
    // The job is a parameter, so it lives in the frame as long as the task it made.
    auto one = [](Job job, QString title, std::shared_ptr<std::size_t> left,
                  std::shared_ptr<core::OneShot<bool>> done) -> QCoro::Task<void> {
      try {
        auto task = job();
        co_await std::move(task);
      } catch (...) {
        logFailure(title, currentExceptionText());
      }
      if (--*left == 0) done->complete(true);
    };
    detach(one(std::move(job), title, left, done), title);
  }
  if (!done->isDone()) co_await done->wait();
}

}  // namespace velmora::views::proxies
