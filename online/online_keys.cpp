// The online game's keys: the player's to the session, both sides' into the game by the lockstep.
#include "online/online_keys.h"

#include "platform/keyboard.h"
#include "platform/platform.h"

namespace qx::online {

bool OnlineKeys::press(Platform& platform, const std::string& key, std::int64_t nowUs) {
  if (key == scanKey(keys::f8Scan)) {
    platform.enterKeyAt(key, nowUs);
  } else {
    sending(nowUs);
    session_.steering(platform.steeringPlayer());
    session_.pressLocal(key, nowUs, platform.earliestEntryUs());
  }
  return true;
}

std::int64_t OnlineKeys::enterUpTo(Platform& platform, std::int64_t nowUs, std::int64_t untilUs) {
  platform_ = &platform;
  session_.steering(platform.steeringPlayer());
  return lockstep_.step(nowUs, untilUs, [this](const SessionKey& key) {
    entering(key);
    platform_->enterKeyAt(key.key, key.atUs);
  });
}

std::string OnlineKeys::holdText() const { return lockstep_.holdText(); }

std::optional<std::string> OnlineKeys::takeEndMessage() { return lockstep_.takeEndMessage(); }

}  // namespace qx::online
