// The window's list of kept replays: its rows newest first, each one's end found by playing it (the players, the
// score and the picture there, as the runner has them), a file that cannot be read said so, and the small picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/sdl/replay_list.h"
#include "platform/replay_file.h"
#include "tests/support/headless_run.h"

namespace qx::sdl {
namespace {

using test::Scratch;

// A game of players (1 or 2) with paddle keys, ended by F8 after the ball has gone by; its state at the end.
std::string game(int players) {
  std::string script = "key b\nkey " + std::to_string(players) + "\nkey 0 Enter\n";
  for (int i = 0; i < 30; ++i) script += "wait 150\nkey " + std::string(i % 2 == 0 ? "a" : "l") + "\n";
  return script + "wait 6000\nstate end.json\n";
}

int field(const std::string& json, const std::string& name) {
  const std::size_t at = json.find("\"" + name + "\":");
  return at == std::string::npos ? -1 : std::stoi(json.substr(at + name.size() + 3));
}

TEST(ReplayList, RowsNewestFirstEachWithTheEndTheRunnerHas) {
  Scratch scratch;
  const std::string folder = scratch.path("replays");
  std::filesystem::create_directory(folder);
  struct Made {
    std::string name;
    int players;
    std::string state;
    std::string endDump;
  };
  std::vector<Made> made = {{"quorvix-2026-12-20-100000.qxr", 2, {}, {}}, {"quorvix-2026-12-21-090000.qxr", 1, {}, {}}};
  for (Made& each : made) {
    const auto run = scratch.run(game(each.players), {"--record", "replays/" + each.name, "--end-dump", "end.bin"});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    each.state = scratch.read("end.json");
    each.endDump = scratch.read("end.bin");
  }
  scratch.write("replays/quorvix-2026-12-21-090000-2.qxr", "not a replay\n");
  scratch.write("replays/notes.txt", "quorvix replay 2\n");

  std::vector<ReplayRow> rows = replayRows(folder);
  ASSERT_EQ(rows.size(), 3U);
  EXPECT_EQ(rows[0].name, "quorvix-2026-12-21-090000-2.qxr");
  EXPECT_FALSE(rows[0].problem.empty());
  EXPECT_EQ(rows[1].name, made[1].name);
  EXPECT_EQ(rows[1].when, "2026-12-21 09:00:00");
  EXPECT_EQ(rows[2].name, made[0].name);
  EXPECT_EQ(rowLines(rows[1])[1], "...");

  for (std::size_t i = 1; i < rows.size(); ++i) {
    ReplayRow& row = rows[i];
    const Made& game = made[2 - i];
    findEnd(row, scratch.directory());
    ASSERT_TRUE(row.endKnown) << row.problem;
    EXPECT_EQ(row.players, game.players);
    EXPECT_EQ(row.score1, field(game.state, "score1"));
    EXPECT_EQ(row.score2, field(game.state, "score2"));
    EXPECT_EQ(row.lengthUs, replay::parse(scratch.read("replays/" + game.name)).end->atUs);
    Pixels pixels{};
    ASSERT_EQ(game.endDump.size(), pixels.size());
    std::copy(game.endDump.begin(), game.endDump.end(), pixels.begin());
    EXPECT_EQ(row.end, thumbnailOf(pixels));
  }
  EXPECT_EQ(rowLines(rows[2])[1],
            "2 players, " + std::to_string(rows[2].score1) + "-" + std::to_string(rows[2].score2));
  EXPECT_EQ(rowLines(rows[1])[1], "1 player, " + std::to_string(rows[1].score1));
  findEnd(rows[0], scratch.directory());
  EXPECT_FALSE(rows[0].endKnown);
}

// Each block of 5 by 5 takes its most common colour other than the background once 3 of its pixels have one.
TEST(ReplayList, TheSmallPictureKeepsThinLinesAndText) {
  struct Case {
    std::vector<std::pair<int, int>> pixels;  // (how many, colour) from the block's top left
    int colour;
  };
  const std::vector<Case> cases = {
      {{}, 0}, {{{2, 3}}, 0}, {{{3, 3}}, 3}, {{{5, 1}}, 1}, {{{4, 1}, {5, 2}}, 2}, {{{25, 2}}, 2},
  };
  for (const Case& c : cases) {
    Pixels pixels{};
    int at = 0;
    for (const auto& [count, colour] : c.pixels) {
      for (int i = 0; i < count; ++i, ++at) {
        pixels[static_cast<std::size_t>((at / 5) * screenWidth + at % 5 + 5)] = static_cast<std::uint8_t>(colour);
      }
    }
    const Thumbnail small = thumbnailOf(pixels);
    EXPECT_EQ(small[1], c.colour) << c.pixels.size();
    EXPECT_EQ(small[0], 0);
  }
}

}  // namespace
}  // namespace qx::sdl
