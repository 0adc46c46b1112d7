// The unit tests' host: delivers scheduled keys as program time passes.
#include "tests/support/test_host.h"

namespace qx::test {

void TestHost::waitUntilUs(std::int64_t untilUs) {
  while (!scheduled_.empty() && scheduled_.front().first <= untilUs) {
    nowUs_ = std::max(nowUs_, scheduled_.front().first);
    platform_->keyboard().press(scheduled_.front().second);
    scheduled_.pop_front();
  }
  nowUs_ = std::max(nowUs_, untilUs);
  if (nowUs_ > limitUs) throw TestTimeLimit{};
}

}  // namespace qx::test
