/*
 * Turns a Message into bytes and back. Both directions go field by field through a small cursor:
 * Writer appends to a vector, and Reader takes from a span and reports when it runs out. encode
 * and decode have to agree on the order and width of the fields, so a change to one needs the same
 * change in the other. encode checks no values, while decode gives nothing for input that is
 * short, too long or out of range. Only a hello may come with a version other than this side's.
 */
#include "online/protocol.h"

#include <type_traits>

namespace qx::online {
namespace {

class Writer {
 public:
  void byte(std::uint8_t value) { bytes.push_back(value); }
  void u64(std::uint64_t value) {
    // Lowest byte first, whatever the machine's own order: 258 goes out as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
  void text(const std::string& value) {
    // The length has one byte, so a caller must keep the text to 255 bytes.
    byte(static_cast<std::uint8_t>(value.size()));
    bytes.insert(bytes.end(), value.begin(), value.end());
  }
  std::vector<std::uint8_t> bytes;
};

// A read that returns false may already have taken part of its field, such as a text's length
// byte, so the caller must give up at the first false.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool byte(std::uint8_t& value) {
    if (at_ >= bytes_.size()) return false;
    value = bytes_[at_++];
    return true;
  }
  bool u64(std::uint64_t& value) {
    // at_ never passes the size, so this subtraction cannot wrap round.
    if (bytes_.size() - at_ < 8) return false;
    value = 0;
    // Each byte is widened before the shift, since shifting an int by 32 or more is undefined.
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes_[at_++]} << (8 * i);
    return true;
  }
  bool i64(std::int64_t& value) {
    std::uint64_t raw = 0;
    if (!u64(raw)) return false;
    value = static_cast<std::int64_t>(raw);
    return true;
  }
  bool text(std::string& value) {
    std::uint8_t size = 0;
    if (!byte(size) || bytes_.size() - at_ < size) return false;
    value.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
    return true;
  }
  // Asked after the last field, this is how decode refuses extra bytes at the end.
  bool done() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// A key string as the keyboard has it: one character, or character 0 and a scan code.
bool validKey(const std::string& key) { return key.size() == 1 || (key.size() == 2 && key[0] == '\0'); }

bool validClock(const TimeOfDay& clock) {
  return clock.hours >= 0 && clock.hours <= 23 && clock.minutes >= 0 && clock.minutes <= 59 && clock.seconds >= 0 &&
         clock.seconds <= 59;
}

}  // namespace

std::vector<std::uint8_t> encode(const Message& message) {
  Writer out;
  std::visit(
      [&out](const auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, Hello>) {
          // A hello carries the version given in the message, not this side's own, and returns
          // before the shared version byte below is written.
          out.byte(m.protocol);
          out.byte(static_cast<std::uint8_t>(Kind::hello));
          out.byte(static_cast<std::uint8_t>(m.role));
          out.byte(m.number);
          out.byte(static_cast<std::uint8_t>(m.clock.hours));
          out.byte(static_cast<std::uint8_t>(m.clock.minutes));
          out.byte(static_cast<std::uint8_t>(m.clock.seconds));
          out.text(m.build.substr(0, 255));
          if (m.protocol >= sessionNumberVersion) out.u64(m.session);
          // The key is left out when it is all zero, so the reader tells its presence by whether
          // bytes remain after the session's number.
          if (m.protocol >= sessionNumberVersion && m.key != PublicKey{}) {
            for (const std::uint8_t byte : m.key) out.byte(byte);
          }
          return;
        }
        out.byte(protocolVersion);
        if constexpr (std::is_same_v<M, Keys>) {
          out.byte(static_cast<std::uint8_t>(Kind::keys));
          out.byte(static_cast<std::uint8_t>(m.keys.size()));
          for (const StampedKey& key : m.keys) {
            out.i64(key.atUs);
            out.text(key.key);
          }
        } else if constexpr (std::is_same_v<M, SentUpTo>) {
          out.byte(static_cast<std::uint8_t>(Kind::sentUpTo));
          out.i64(m.upToUs);
          out.i64(m.reachedUs);
          out.i64(m.clockUs);
          out.i64(m.echoUs);
          out.i64(m.echoAgeUs);
        } else if constexpr (std::is_same_v<M, Check>) {
          out.byte(static_cast<std::uint8_t>(Kind::check));
          out.i64(m.atUs);
          out.u64(m.hash);
        } else if constexpr (std::is_same_v<M, Pause>) {
          out.byte(static_cast<std::uint8_t>(Kind::pause));
          out.byte(m.on ? 1 : 0);
        } else if constexpr (std::is_same_v<M, Leave>) {
          out.byte(static_cast<std::uint8_t>(Kind::leave));
        } else {
          // Stands for Full, but would also catch a type newly added to Message, which needs its
          // own branch above.
          out.byte(static_cast<std::uint8_t>(Kind::full));
        }
      },
      message);
  return out.bytes;
}

std::optional<Message> decode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > largestMessageBytes) return std::nullopt;
  Reader in(bytes);
  std::uint8_t version = 0;
  std::uint8_t kind = 0;
  if (!in.byte(version) || !in.byte(kind)) return std::nullopt;
  // Read before the version is compared, so that a peer with another version can still be
  // recognised.
  if (kind == static_cast<std::uint8_t>(Kind::hello)) {
    Hello hello;
    std::uint8_t role = 0;
    std::uint8_t hours = 0;
    std::uint8_t minutes = 0;
    std::uint8_t seconds = 0;
    hello.protocol = version;
    if (!in.byte(role) || !in.byte(hello.number) || !in.byte(hours) || !in.byte(minutes) || !in.byte(seconds) ||
        !in.text(hello.build) || (version >= sessionNumberVersion && !in.u64(hello.session))) {
      return std::nullopt;
    }
    // Bytes after the session's number must be exactly one key: fewer than 32 fail in the loop,
    // more at the check for the end.
    if (version >= sessionNumberVersion && !in.done()) {
      std::uint8_t any = 0;
      for (std::uint8_t& byte : hello.key) {
        if (!in.byte(byte)) return std::nullopt;
        any |= byte;
      }
      // All zero is no key: a hello without one ends at the session's number.
      if (any == 0) return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    // Checked before the cast, so that Role holds only its named values.
    if (role != static_cast<std::uint8_t>(Role::host) && role != static_cast<std::uint8_t>(Role::guest)) {
      return std::nullopt;
    }
    hello.role = static_cast<Role>(role);
    hello.clock = {hours, minutes, seconds};
    if (!validClock(hello.clock)) return std::nullopt;
    return hello;
  }
  if (version != protocolVersion) return std::nullopt;
  switch (static_cast<Kind>(kind)) {
    case Kind::keys: {
      Keys keys;
      std::uint8_t count = 0;
      // A full message of 32 keys with scan codes takes 3 + 32 * (8 + 1 + 2) = 355 bytes, within
      // the limit of 512.
      if (!in.byte(count) || count == 0 || count > mostKeysInMessage) return std::nullopt;
      std::int64_t lastUs = 0;
      for (std::uint8_t i = 0; i < count; ++i) {
        StampedKey key;
        if (!in.i64(key.atUs) || !in.text(key.key) || !validKey(key.key) || key.atUs <= 0) return std::nullopt;
        // Stamps may repeat but not go back: 5, 5, 7 passes and 5, 4 is refused.
        if (i > 0 && key.atUs < lastUs) return std::nullopt;
        lastUs = key.atUs;
        keys.keys.push_back(std::move(key));
      }
      if (!in.done()) return std::nullopt;
      return keys;
    }
    case Kind::sentUpTo: {
      SentUpTo sent;
      // The two clock values may be any number; only the program times and the echo's age have a
      // lower bound, -1 being the age before anything was heard.
      if (!in.i64(sent.upToUs) || !in.i64(sent.reachedUs) || !in.i64(sent.clockUs) || !in.i64(sent.echoUs) ||
          !in.i64(sent.echoAgeUs) || !in.done() || sent.upToUs < 0 || sent.reachedUs < 0 || sent.echoAgeUs < -1) {
        return std::nullopt;
      }
      return sent;
    }
    case Kind::check: {
      Check check;
      if (!in.i64(check.atUs) || !in.u64(check.hash) || !in.done() || check.atUs <= 0) return std::nullopt;
      return check;
    }
    case Kind::pause: {
      std::uint8_t on = 0;
      if (!in.byte(on) || !in.done() || on > 1) return std::nullopt;
      return Pause{on == 1};
    }
    case Kind::leave:
      if (!in.done()) return std::nullopt;
      return Leave{};
    case Kind::full:
      if (!in.done()) return std::nullopt;
      return Full{};
    default: return std::nullopt;
  }
}

}  // namespace qx::online
