// libFuzzer target: a room code as a person types it, and the code of arbitrary bytes.
//
// Beyond what the sanitizers catch, it stops on a typed code whose written form
// is not four groups of four of the code's letters or does not read as itself,
// and on a code of bytes that does not read back as itself, in any case.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "online/room_code.h"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "fuzz_room_code: %s\n", what);
  std::abort();
}

constexpr std::string_view letters = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

void checkWritten(const std::string& code) {
  if (code.size() != 19) fail("a written code is not 19 characters");
  for (std::size_t i = 0; i < code.size(); ++i) {
    const bool dash = i % 5 == 4;
    if (dash != (code[i] == '-')) fail("a written code's dashes are out of place");
    if (!dash && letters.find(code[i]) == std::string_view::npos) fail("a written code has a letter of no code");
  }
  const std::optional<std::string> again = qx::online::normalRoomCode(code);
  if (!again || *again != code) fail("a written code does not read as itself");
  std::string lower = code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::optional<std::string> typed = qx::online::normalRoomCode(lower);
  if (!typed || *typed != code) fail("a code typed in lower case reads otherwise");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> code =
      qx::online::normalRoomCode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (code) checkWritten(*code);
  if (size >= qx::online::roomCodeBytes) {
    qx::online::RoomBytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = data[i];
    checkWritten(qx::online::roomCode(bytes));
  }
  return 0;
}
