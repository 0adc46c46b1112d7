// The subjects of a room on the relay, named by the room's name (online/seal.h: a one-way hash of its code,
// which never travels). The host hears every guest of its room and answers each under the guest's own name,
// so that a third device that found the code is told the game is full and hears nothing of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx::online {

// Everything under this prefix and nothing else is open to players on the relay (tools/relay/relay.conf).
inline constexpr std::string_view roomSubjectPrefix = "qxroom";

// A guest publishes on qxroom.ROOM.g.NAME and reads qxroom.ROOM.h.NAME; the host reads qxroom.ROOM.g.* and
// answers a guest on its qxroom.ROOM.h.NAME.
inline std::string roomSubject(const std::string& room, std::string_view direction, const std::string& name) {
  return std::string(roomSubjectPrefix) + "." + room + "." + std::string(direction) + "." + name;
}
inline std::string guestSendsOn(const std::string& room, const std::string& guest) {
  return roomSubject(room, "g", guest);
}
inline std::string guestReads(const std::string& room, const std::string& guest) {
  return roomSubject(room, "h", guest);
}
inline std::string hostReads(const std::string& room) { return roomSubject(room, "g", "*"); }
inline std::string hostSendsTo(const std::string& room, const std::string& guest) {
  return roomSubject(room, "h", guest);
}

// The guest's name in a subject the host read: its last part, or nothing when the subject is not one of a
// guest of this room.
inline std::optional<std::string> guestOfSubject(const std::string& room, std::string_view subject) {
  const std::string start = roomSubject(room, "g", "");
  if (subject.size() <= start.size() || subject.substr(0, start.size()) != start) return std::nullopt;
  const std::string_view name = subject.substr(start.size());
  if (name.find('.') != std::string_view::npos) return std::nullopt;
  return std::string(name);
}

}  // namespace qx::online
