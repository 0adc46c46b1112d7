// The page's online game: its room, its transport through the page's relay client, its session.
#include "hosts/web/page_online.h"

#include <emscripten.h>

#include <string>
#include <vector>

#include "hosts/web/web_host.h"
#include "online/room_code.h"
#include "online/room_subjects.h"
#include "online/seal.h"
#include "online/watch.h"
#include "program/replay.h"

// The page's relay client (page_online.js, Module.qxOnline).
EM_JS(void, qx_online_publish, (const char* subject, const std::uint8_t* bytes, int size),
      { Module.qxOnline.publish(UTF8ToString(subject), HEAPU8.slice(bytes, bytes + size)); });
// The size of the next message received and of its subject, -1 when none waits; then the message and its subject.
// Each lane is a room's: 0 the match's, 1 its watchers'.
EM_JS(int, qx_online_next_size, (int lane), {
  const next = Module.qxOnline.next(lane);
  return next ? next.bytes.length : -1;
});
EM_JS(int, qx_online_subject_size, (int lane), { return lengthBytesUTF8(Module.qxOnline.next(lane).subject); });
EM_JS(void, qx_online_take, (int lane, std::uint8_t* bytes, char* subject, int subjectSize), {
  const next = Module.qxOnline.take(lane);
  HEAPU8.set(next.bytes, bytes);
  stringToUTF8(next.subject, subject, subjectSize + 1);
});
EM_JS(int, qx_online_link_up, (), { return Module.qxOnline.link() ? 1 : 0; });
EM_JS(int, qx_online_reconnects, (), { return Module.qxOnline.reconnects(); });
EM_JS(void, qx_online_stop, (int lane), { Module.qxOnline.stop(lane); });
EM_JS(void, qx_online_watching, (const char* news),
      { Module.qxOnline.watching(news == 0 ? true : UTF8ToString(news)); });
EM_JS(void, qx_online_refused, (const char* message), { Module.qxOnline.refused(UTF8ToString(message)); });
// The seal's primitives from the module's tweetnacl, the same as libsodium's in the window and the runner
// (online.js, `seal`: the page's memory and the places in it).
EM_JS(void, qx_seal_hash, (const std::uint8_t* bytes, int size, std::uint8_t* digest),
      { Module.qxOnline.seal().hash(HEAPU8, bytes, size, digest); });
EM_JS(void, qx_seal_box,
      (const std::uint8_t* message, int size, const std::uint8_t* nonce, const std::uint8_t* key, std::uint8_t* box),
      { Module.qxOnline.seal().box(HEAPU8, message, size, nonce, key, box); });
EM_JS(int, qx_seal_open,
      (const std::uint8_t* box, int size, const std::uint8_t* nonce, const std::uint8_t* key, std::uint8_t* message),
      { return Module.qxOnline.seal().open(HEAPU8, box, size, nonce, key, message); });
EM_JS(void, qx_seal_public_key, (const std::uint8_t* secret, std::uint8_t* key),
      { Module.qxOnline.seal().publicKey(HEAPU8, secret, key); });
EM_JS(int, qx_seal_shared, (const std::uint8_t* theirs, const std::uint8_t* mine, std::uint8_t* key),
      { return Module.qxOnline.seal().shared(HEAPU8, theirs, mine, key); });

namespace qx::web {

namespace {

class PageKit : public online::SealKit {
 public:
  online::Digest hash(std::span<const std::uint8_t> bytes) const override {
    online::Digest digest{};
    qx_seal_hash(bytes.data(), static_cast<int>(bytes.size()), digest.data());
    return digest;
  }
  void box(std::span<const std::uint8_t> message, const online::SealNonce& nonce, const online::SealKey& key,
           std::span<std::uint8_t> box) const override {
    qx_seal_box(message.data(), static_cast<int>(message.size()), nonce.data(), key.data(), box.data());
  }
  bool open(std::span<const std::uint8_t> box, const online::SealNonce& nonce, const online::SealKey& key,
            std::span<std::uint8_t> message) const override {
    return qx_seal_open(box.data(), static_cast<int>(box.size()), nonce.data(), key.data(), message.data()) != 0;
  }
  online::PublicKey publicKey(const online::SecretKey& secret) const override {
    online::PublicKey key{};
    qx_seal_public_key(secret.data(), key.data());
    return key;
  }
  bool shared(const online::PublicKey& theirs, const online::SecretKey& mine, online::SealKey& key) const override {
    return qx_seal_shared(theirs.data(), mine.data(), key.data()) != 0;
  }
};

const PageKit pageKit;

struct Room {
  std::string code;
  online::Role side = online::Role::host;
  std::string guestName;
  online::RoomSecrets secrets;
  std::unique_ptr<online::Transport> transport;
  std::unique_ptr<online::Session> session;
  // A watcher's room is the match's watchers' (watching): its code the watch code, its transport the one.
  bool watching = false;
  // A host's watchers' room beside the match's: the host gives them its recording there.
  std::string watchCode;
  online::RoomSecrets watchSecrets;
  std::unique_ptr<online::Transport> watchTransport;
  std::unique_ptr<online::WatchServer> watchers;
  std::unique_ptr<online::WatchClient> watched;
  bool watchBegun = false;
};

// The lanes of the page's relay client.
constexpr int matchLane = 0;
constexpr int watchLane = 1;

std::unique_ptr<Room>& room() {
  static std::unique_ptr<Room> theRoom;
  return theRoom;
}

std::int64_t realUs() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

}  // namespace

PageTransport::PageTransport(std::string roomName, online::Role side, const std::string& guestName, int lane)
    : roomName_(std::move(roomName)), side_(side), lane_(lane) {
  if (side_ == online::Role::guest) sendSubject_ = online::guestSendsOn(roomName_, guestName);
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
  const std::string subject = online::hostSendsTo(roomName_, peer);
  qx_online_publish(subject.c_str(), bytes.data(), static_cast<int>(bytes.size()));
}

void PageTransport::stopReading() { qx_online_stop(lane_); }

void PageTransport::choose(const std::string& peer) {
  if (side_ == online::Role::host) sendSubject_ = online::hostSendsTo(roomName_, peer);
}

std::optional<online::Received> PageTransport::receive() {
  for (;;) {
    const int size = qx_online_next_size(lane_);
    if (size < 0) return std::nullopt;
    online::Received received;
    received.bytes.resize(static_cast<std::size_t>(size));
    std::string subject(static_cast<std::size_t>(qx_online_subject_size(lane_)) + 1, '\0');
    qx_online_take(lane_, received.bytes.data(), subject.data(), static_cast<int>(subject.size()) - 1);
    subject.resize(subject.size() - 1);
    if (side_ == online::Role::host) {
      // The host reads qxroom.ROOM.g.*: the sender is the subject's last part.
      std::optional<std::string> guest = online::guestOfSubject(roomName_, subject);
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

online::WatchServer* roomWatchers() {
  const std::unique_ptr<Room>& current = room();
  return current ? current->watchers.get() : nullptr;
}

online::WatchClient* roomWatch() {
  const std::unique_ptr<Room>& current = room();
  return current && current->watchBegun ? current->watched.get() : nullptr;
}

RoomNews pollRoom() {
  if (const std::unique_ptr<Room>& current = room(); current && current->watched && !current->watchBegun) {
    // A match to watch: it starts once its first lines are in, or says why none come.
    online::WatchClient& watched = *current->watched;
    watched.poll();
    if (watched.started()) {
      current->watchBegun = true;
      qx_online_watching(nullptr);
      return RoomNews::watching;
    }
    if (watched.ended().empty()) return RoomNews::none;
    qx_online_refused(watched.ended().c_str());
    room().reset();
    return RoomNews::refused;
  }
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
// (in the code buffer) for a guest (role 2, with a fresh name of its own), or
// the match of the typed watch code (or room code) for a watcher (role 0, with
// a fresh name too). As JSON: the code and the subject to read (a host's
// watchers' code and subject beside them, a watcher's on the watchers' lane),
// or why there is none.
EMSCRIPTEN_KEEPALIVE const char* qx_online_room(int role) {
  static std::string answer;
  const std::string_view typed = typedCode;
  using qx::online::Role;
  auto made = std::make_unique<qx::web::Room>();
  made->side = role == 1 ? Role::host : Role::guest;
  made->watching = role == 0;
  if (role == 1) {
    const std::optional<qx::online::RoomBytes> bytes = qx::online::secureRoomBytes();
    if (!bytes) return (answer = "{\"error\":\"This browser gives no secure random numbers for a room code\"}").c_str();
    made->code = qx::online::roomCode(*bytes);
  } else {
    std::optional<std::string> code = role == 0 ? qx::online::normalWatchCode(typed) : std::nullopt;
    if (const std::optional<std::string> roomCode = code ? code : qx::online::normalRoomCode(typed);
        !code && roomCode) {
      code = role == 0 ? qx::online::watchCodeOf(qx::web::pageKit, *roomCode) : *roomCode;
    }
    if (!code) {
      return (answer = role == 0
                           ? "{\"error\":\"That is not a watch code (20 letters and digits) or a room code (16)\"}"
                           : "{\"error\":\"That is not a room code: it has 16 letters and digits\"}")
          .c_str();
    }
    made->code = *code;
    const std::optional<std::string> name = qx::online::secureGuestName();
    if (!name) {
      return (answer = role == 0 ? "{\"error\":\"This browser gives no secure random numbers for a watcher's name\"}"
                                 : "{\"error\":\"This browser gives no secure random numbers for a guest's name\"}")
          .c_str();
    }
    made->guestName = *name;
  }
  // The code never travels: the room is named by its hash and its messages go sealed with its keys.
  made->secrets = qx::online::roomSecrets(qx::web::pageKit, made->code);
  answer = "{";
  const auto field = [](const char* name, const std::string& value) {
    answer.append("\"").append(name).append("\":\"").append(value).append("\",");
  };
  field("code", made->code);
  field("reads", made->side == Role::host ? qx::online::hostReads(made->secrets.name)
                                          : qx::online::guestReads(made->secrets.name, made->guestName));
  if (made->side == Role::host) {
    // The host's watchers come to a room of their own, named by the watch code.
    made->watchCode = qx::online::watchCodeOf(qx::web::pageKit, made->code);
    made->watchSecrets = qx::online::roomSecrets(qx::web::pageKit, made->watchCode);
    field("watchCode", made->watchCode);
    field("watchReads", qx::online::hostReads(made->watchSecrets.name));
  }
  // Codes and subjects of our own: no quote or backslash to escape.
  answer += made->watching ? "\"lane\":1}" : "\"lane\":0}";
  qx::web::room() = std::move(made);
  return answer.c_str();
}

// The page's relay client reads the room's subject: the session begins (the
// guest says hello, the host waits for one), or the watching (the watcher asks for the match).
EMSCRIPTEN_KEEPALIVE void qx_online_begin() {
  std::unique_ptr<qx::web::Room>& current = qx::web::room();
  if (!current || current->session || current->watched) return;
  const auto sealed = [&current](const qx::online::RoomSecrets& secrets, int lane) {
    return std::make_unique<qx::online::SealedTransport>(
        std::make_unique<qx::web::PageTransport>(secrets.name, current->side, current->guestName, lane),
        qx::web::pageKit, secrets, current->side, current->guestName);
  };
  if (current->watching) {
    current->transport = sealed(current->secrets, qx::web::watchLane);
    current->watched = std::make_unique<qx::online::WatchClient>(*current->transport, qx::buildId(), qx::web::realUs);
    return;
  }
  if (!current->watchCode.empty()) {
    current->watchTransport = sealed(current->watchSecrets, qx::web::watchLane);
    current->watchers = std::make_unique<qx::online::WatchServer>(*current->watchTransport, qx::web::realUs);
  }
  current->transport = sealed(current->secrets, qx::web::matchLane);
  current->session = std::make_unique<qx::online::Session>(
      *current->transport,
      qx::online::SessionOptions{current->side, qx::buildId(), qx::web::pageTimeOfDay(), qx::web::realUs});
}

// The player gave up the room before a game began in it.
EMSCRIPTEN_KEEPALIVE void qx_online_cancel() {
  const qx::online::Session* session = qx::web::roomSession();
  const bool watchingNow = qx::web::roomWatch() != nullptr;
  if (!watchingNow && (session == nullptr || session->state() != qx::online::State::playing)) qx::web::room().reset();
}

}  // extern "C"
