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
// The seal's primitives from the module's tweetnacl, the same as libsodium's in the window and the runner.
EM_JS(void, qx_seal_hash, (const std::uint8_t* bytes, int size, std::uint8_t* digest),
      { HEAPU8.set(Module.qxOnline.nacl().hash(HEAPU8.slice(bytes, bytes + size)), digest); });
EM_JS(void, qx_seal_box,
      (const std::uint8_t* message, int size, const std::uint8_t* nonce, const std::uint8_t* key, std::uint8_t* box), {
        const nacl = Module.qxOnline.nacl();
        HEAPU8.set(nacl.secretbox(HEAPU8.slice(message, message + size), HEAPU8.slice(nonce, nonce + 24),
                                  HEAPU8.slice(key, key + 32)),
                   box);
      });
EM_JS(int, qx_seal_open,
      (const std::uint8_t* box, int size, const std::uint8_t* nonce, const std::uint8_t* key, std::uint8_t* message), {
        const opened = Module.qxOnline.nacl().secretbox.open(
            HEAPU8.slice(box, box + size), HEAPU8.slice(nonce, nonce + 24), HEAPU8.slice(key, key + 32));
        if (!opened) return 0;
        HEAPU8.set(opened, message);
        return 1;
      });
EM_JS(void, qx_seal_public_key, (const std::uint8_t* secret, std::uint8_t* key),
      { HEAPU8.set(Module.qxOnline.nacl().scalarMult.base(HEAPU8.slice(secret, secret + 32)), key); });
// As libsodium's crypto_box_beforenm: a public key of a small order shares nothing (its product is zero).
EM_JS(int, qx_seal_shared, (const std::uint8_t* theirs, const std::uint8_t* mine, std::uint8_t* key), {
  const nacl = Module.qxOnline.nacl();
  const other = HEAPU8.slice(theirs, theirs + 32);
  const own = HEAPU8.slice(mine, mine + 32);
  const product = nacl.scalarMult(own, other);
  let any = 0;
  for (let i = 0; i < 32; i++) any |= product[i];
  if (any == 0) return 0;
  HEAPU8.set(nacl.box.before(other, own), key);
  return 1;
});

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
  std::optional<online::SealKey> shared(const online::PublicKey& theirs, const online::SecretKey& mine) const override {
    online::SealKey key{};
    if (qx_seal_shared(theirs.data(), mine.data(), key.data()) == 0) return std::nullopt;
    return key;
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
  // The match's watchers' room: the host gives them its recording; a watcher's whole room is this one
  // (watching), its code the watch code.
  bool watching = false;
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

std::string jsonText(const std::string& text) {
  // Codes, subjects and messages of our own: no quote or backslash to escape.
  return "\"" + text + "\"";
}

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
  // The code never travels: the room is named by its hash and its messages go sealed with its keys.
  made->secrets = qx::online::roomSecrets(qx::web::pageKit, made->code);
  const std::string reads = made->side == Role::host ? qx::online::hostReads(made->secrets.name)
                                                     : qx::online::guestReads(made->secrets.name, made->guestName);
  answer = "{\"code\":" + qx::web::jsonText(made->code) + ",\"reads\":" + qx::web::jsonText(reads);
  if (made->side == Role::host) {
    // The host's watchers come to a room of their own, named by the watch code.
    made->watchCode = qx::online::watchCodeOf(qx::web::pageKit, made->code);
    made->watchSecrets = qx::online::roomSecrets(qx::web::pageKit, made->watchCode);
    answer += ",\"watchCode\":" + qx::web::jsonText(made->watchCode) +
              ",\"watchReads\":" + qx::web::jsonText(qx::online::hostReads(made->watchSecrets.name));
  }
  answer += "}";
  qx::web::room() = std::move(made);
  return answer.c_str();
}

// A match to watch, by the watch code or the room's code in the code buffer, under a fresh name of this
// page's own: as JSON, the watch code and the subject to read (on the watchers' lane), or why there is none.
EMSCRIPTEN_KEEPALIVE const char* qx_online_watch_room() {
  static std::string answer;
  auto made = std::make_unique<qx::web::Room>();
  made->watching = true;
  made->side = qx::online::Role::guest;
  std::optional<std::string> code = qx::online::normalWatchCode(typedCode);
  if (!code) {
    if (const std::optional<std::string> roomCode = qx::online::normalRoomCode(typedCode)) {
      code = qx::online::watchCodeOf(qx::web::pageKit, *roomCode);
    }
  }
  if (!code) {
    return (answer = "{\"error\":\"That is not a watch code (20 letters and digits) or a room code (16)\"}").c_str();
  }
  const std::optional<std::string> name = qx::online::secureGuestName();
  if (!name)
    return (answer = "{\"error\":\"This browser gives no secure random numbers for a watcher's name\"}").c_str();
  made->watchCode = made->code = *code;
  made->guestName = *name;
  made->watchSecrets = qx::online::roomSecrets(qx::web::pageKit, made->watchCode);
  answer = "{\"code\":" + qx::web::jsonText(made->code) +
           ",\"reads\":" + qx::web::jsonText(qx::online::guestReads(made->watchSecrets.name, made->guestName)) +
           ",\"lane\":1}";
  qx::web::room() = std::move(made);
  return answer.c_str();
}

// The page's relay client reads the room's subject: the session begins (the
// guest says hello, the host waits for one), or the watching (the watcher asks for the match).
EMSCRIPTEN_KEEPALIVE void qx_online_begin() {
  std::unique_ptr<qx::web::Room>& current = qx::web::room();
  if (!current || current->session || current->watched) return;
  if (!current->watchCode.empty()) {
    current->watchTransport = std::make_unique<qx::online::SealedTransport>(
        std::make_unique<qx::web::PageTransport>(current->watchSecrets.name, current->side, current->guestName,
                                                 qx::web::watchLane),
        qx::web::pageKit, current->watchSecrets, current->side, current->guestName);
    if (current->watching) {
      current->watched =
          std::make_unique<qx::online::WatchClient>(*current->watchTransport, qx::buildId(), qx::web::realUs);
      return;
    }
    current->watchers = std::make_unique<qx::online::WatchServer>(*current->watchTransport, qx::web::realUs);
  }
  current->transport = std::make_unique<qx::online::SealedTransport>(
      std::make_unique<qx::web::PageTransport>(current->secrets.name, current->side, current->guestName,
                                               qx::web::matchLane),
      qx::web::pageKit, current->secrets, current->side, current->guestName);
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
