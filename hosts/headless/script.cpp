// Parsing the headless runner's script.
#include "hosts/headless/script.h"

#include <charconv>
#include <sstream>

#include "platform/keyboard.h"

namespace qx::headless {

namespace {

struct NamedKey {
  const char* name;
  std::string key;
};

const std::vector<NamedKey>& namedKeys() {
  static const std::vector<NamedKey> table = [] {
    std::vector<NamedKey> t = {
        {"Enter", std::string(1, keys::enter)},
        {"Esc", std::string(1, keys::escape)},
        {"Backspace", std::string(1, keys::backspace)},
        {"Tab", std::string(1, keys::tab)},
        {"Space", std::string(1, keys::space)},
        {"Left", scanKey(keys::cursorLeftScan)},
        {"Right", scanKey(keys::cursorRightScan)},
        {"Up", scanKey(keys::upScan)},
        {"Down", scanKey(keys::downScan)},
        {"Home", scanKey(keys::homeScan)},
        {"End", scanKey(keys::endScan)},
        {"PgUp", scanKey(keys::pageUpScan)},
        {"PgDn", scanKey(keys::pageDownScan)},
        {"Ins", scanKey(keys::insertScan)},
        {"Del", scanKey(keys::deleteScan)},
    };
    static const char* const functionNames[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    for (int n = 1; n <= 10; ++n) t.push_back({functionNames[n - 1], scanKey(keys::functionKeyScan(n))});
    return t;
  }();
  return table;
}

[[noreturn]] void fail(int line, const std::string& what) {
  throw ScriptError{"script line " + std::to_string(line) + ": " + what};
}

std::int64_t count(const std::string& word, int line, const std::string& command) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size() || value < 0) {
    fail(line, command + " needs a whole number, not '" + word + "'");
  }
  return value;
}

}  // namespace

std::string keyFromName(const std::string& name) {
  if (name.size() == 1 && name[0] > ' ' && name[0] < 127) return name;
  for (const NamedKey& named : namedKeys()) {
    if (name == named.name) return named.key;
  }
  return {};
}

std::vector<Command> parseScript(std::istream& in) {
  std::vector<Command> commands;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#') continue;
    std::istringstream words(text.substr(first));
    std::string verb;
    words >> verb;
    Command command;
    command.line = line;
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) arguments.push_back(word);
    auto one = [&](const char* what) -> const std::string& {
      if (arguments.size() != 1) fail(line, verb + " needs one " + what);
      return arguments[0];
    };
    if (verb == "wait") {
      command.kind = CommandKind::wait;
      command.count = count(one("number of milliseconds"), line, verb);
    } else if (verb == "frames") {
      command.kind = CommandKind::frames;
      command.count = count(one("number of frames"), line, verb);
    } else if (verb == "key") {
      command.kind = CommandKind::key;
      if (arguments.empty()) fail(line, "key needs at least one key name");
      for (const std::string& name : arguments) {
        const std::string key = keyFromName(name);
        if (key.empty()) fail(line, "unknown key name '" + name + "'");
        command.keys.push_back(key);
      }
    } else if (verb == "type") {
      command.kind = CommandKind::key;
      const std::size_t start = first + verb.size() + 1;
      for (std::size_t i = start; i < text.size(); ++i) command.keys.emplace_back(1, text[i]);
    } else if (verb == "shot" || verb == "dump" || verb == "text" || verb == "state") {
      command.kind = verb == "shot"   ? CommandKind::shot
                     : verb == "dump" ? CommandKind::dump
                     : verb == "text" ? CommandKind::text
                                      : CommandKind::state;
      command.path = one("file name");
    } else {
      fail(line, "unknown command '" + verb + "'");
    }
    commands.push_back(std::move(command));
  }
  if (in.bad()) throw ScriptError{"the script cannot be read"};
  return commands;
}

}  // namespace qx::headless
