// The page's online game: its room, its transport through the page's relay client, its session.
#include "hosts/web/page_online.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "hosts/web/web_host.h"
#include "online/room_code.h"
#include "online/room_subjects.h"
#include "program/replay.h"

// The page's relay client (page_online.js, Module.qxOnline).
EM_JS(void, qx_online_publish, (const char* subject, const std::uint8_t* bytes, int size),
      { Module.qxOnline.publish(UTF8ToString(subject), HEAPU8.slice(bytes, bytes + size)); });
// The size of the next message received and of its subject, -1 when none waits; then the message and its subject.
EM_JS(int, qx_online_next_size, (), {
  const next = Module.qxOnline.next();
  return next ? next.bytes.length : -1;
});
EM_JS(int, qx_online_subject_size, (), { return lengthBytesUTF8(Module.qxOnline.next().subject); });
EM_JS(void, qx_online_take, (std::uint8_t * bytes, char* subject, int subjectSize), {
  const next = Module.qxOnline.take();
  HEAPU8.set(next.bytes, bytes);
  stringToUTF8(next.subject, subject, subjectSize + 1);
});
EM_JS(int, qx_online_link_up, (), { return Module.qxOnline.link() ? 1 : 0; });
EM_JS(int, qx_online_reconnects, (), { return Module.qxOnline.reconnects(); });
EM_JS(void, qx_online_refused, (const char* message), { Module.qxOnline.refused(UTF8ToString(message)); });

namespace qx::web {

namespace {

struct Room {
  std::string code;
  online::Role side = online::Role::host;
  std::string guestName;
  std::unique_ptr<PageTransport> transport;
  std::unique_ptr<online::Session> session;
};

std::unique_ptr<Room>& room() {
  static std::unique_ptr<Room> theRoom;
  return theRoom;
}

std::int64_t realUs() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

std::string jsonText(const std::string& text) {
  // Codes, subjects and messages of our own: no quote or backslash to escape.
  return "\"" + text + "\"";
}

}  // namespace

PageTransport::PageTransport(std::string code, online::Role side, const std::string& guestName)
    : code_(std::move(code)), side_(side) {
  if (side_ == online::Role::guest) sendSubject_ = online::guestSendsOn(code_, guestName);
}

void PageTransport::send(std::span<const std::uint8_t> bytes) {
  if (sendSubject_.empty()) return;
  qx_online_publish(sendSubject_.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void PageTransport::sendTo(const std::string& peer, std::span<const std::uint8_t> bytes) {
  if (side_ != online::Role::host) {
    send(bytes);
    return;
  }
  const std::string subject = online::hostSendsTo(code_, peer);
  qx_online_publish(subject.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void PageTransport::choose(const std::string& peer) {
  if (side_ == online::Role::host) sendSubject_ = online::hostSendsTo(code_, peer);
}

std::optional<online::Received> PageTransport::receive() {
  for (;;) {
    const int size = qx_online_next_size();
    if (size < 0) return std::nullopt;
    online::Received received;
    received.bytes.resize(static_cast<std::size_t>(size));
    std::string subject(static_cast<std::size_t>(qx_online_subject_size()) + 1, '\0');
    qx_online_take(received.bytes.data(), subject.data(), static_cast<int>(subject.size()) - 1);
    subject.resize(subject.size() - 1);
    if (side_ == online::Role::host) {
      // The host reads qxroom.CODE.g.*: the sender is the subject's last part.
      std::optional<std::string> guest = online::guestOfSubject(code_, subject);
      if (!guest) continue;
      received.from = std::move(*guest);
    }
    return received;
  }
}

online::Link PageTransport::link() const {
  return qx_online_link_up() != 0 ? online::Link::up : online::Link::reconnecting;
}

std::int64_t PageTransport::reconnects() const { return qx_online_reconnects(); }

online::Session* roomSession() {
  const std::unique_ptr<Room>& current = room();
  return current && current->session ? current->session.get() : nullptr;
}

RoomNews pollRoom() {
  online::Session* session = roomSession();
  if (session == nullptr || session->state() == online::State::playing) return RoomNews::none;
  if (session->state() == online::State::connecting) {
    // A host that waits for its guest starts both games from the time the guest came.
    session->setClock(pageTimeOfDay());
    session->poll();
  }
  switch (session->state()) {
    case online::State::connecting: return RoomNews::none;
    case online::State::playing: return RoomNews::playing;
    case online::State::ended: break;
  }
  qx_online_refused(session->endMessage().c_str());
  room().reset();
  return RoomNews::refused;
}

}  // namespace qx::web

// The page's relay client asks these (page_online.js).
extern "C" {

// Where the page puts the code a guest typed.
static char typedCode[64];
EMSCRIPTEN_KEEPALIVE char* qx_online_code_buffer() { return typedCode; }

// A room for this page: a new one for the host (role 1), the typed code's
// (in the code buffer) for a guest (role 2, with a fresh name of its own). As
// JSON: the code and the subject to read, or why there is none.
EMSCRIPTEN_KEEPALIVE const char* qx_online_room(int role) {
  static std::string answer;
  const char* typed = typedCode;
  using qx::online::Role;
  auto made = std::make_unique<qx::web::Room>();
  made->side = role == 2 ? Role::guest : Role::host;
  if (made->side == Role::host) {
    const std::optional<qx::online::RoomBytes> bytes = qx::online::secureRoomBytes();
    if (!bytes) return (answer = "{\"error\":\"This browser gives no secure random numbers for a room code\"}").c_str();
    made->code = qx::online::roomCode(*bytes);
  } else {
    const std::optional<std::string> code = qx::online::normalRoomCode(typed);
    if (!code) return (answer = "{\"error\":\"That is not a room code: it has 16 letters and digits\"}").c_str();
    made->code = *code;
    const std::optional<std::string> name = qx::online::secureGuestName();
    if (!name)
      return (answer = "{\"error\":\"This browser gives no secure random numbers for a guest's name\"}").c_str();
    made->guestName = *name;
  }
  const std::string reads = made->side == Role::host ? qx::online::hostReads(made->code)
                                                     : qx::online::guestReads(made->code, made->guestName);
  answer = "{\"code\":" + qx::web::jsonText(made->code) + ",\"reads\":" + qx::web::jsonText(reads) + "}";
  qx::web::room() = std::move(made);
  return answer.c_str();
}

// The page's relay client reads the room's subject: the session begins (the
// guest says hello, the host waits for one).
EMSCRIPTEN_KEEPALIVE void qx_online_begin() {
  std::unique_ptr<qx::web::Room>& current = qx::web::room();
  if (!current || current->session) return;
  current->transport = std::make_unique<qx::web::PageTransport>(current->code, current->side, current->guestName);
  current->session = std::make_unique<qx::online::Session>(
      *current->transport,
      qx::online::SessionOptions{current->side, qx::buildId(), qx::web::pageTimeOfDay(), qx::web::realUs});
}

// The player gave up the room before a game began in it.
EMSCRIPTEN_KEEPALIVE void qx_online_cancel() {
  const qx::online::Session* session = qx::web::roomSession();
  if (session == nullptr || session->state() != qx::online::State::playing) qx::web::room().reset();
}

}  // extern "C"
