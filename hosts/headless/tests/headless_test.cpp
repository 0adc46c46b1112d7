// End to end on quorvix-headless: start-up into play and out, the script's commands, exit statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/text_grid.h"
#include "tests/support/headless_run.h"

namespace qx {
namespace {

using test::Scratch;

// Title, menu (begin), two players, speed 0: into play.
constexpr const char* intoPlay = "key b\nkey 2\nkey 0 Enter\n";

// The commands after "key F8" are bait: if the program played on past the key, after.json would be
// written and its check below would fail.
TEST(Headless, RunsFromStartUpIntoPlayAndLeavesWithF8) {
  Scratch scratch;
  const auto run = scratch.run(std::string(intoPlay) +
                                   "frames 3\n"
                                   "state playing.json\n"
                                   "text playing.txt\n"
                                   "key F8\n"
                                   "wait 100\n"
                                   "state after.json\n",
                               {"--tones", "tones.txt", "--end-text", "end.txt"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::string state = scratch.read("playing.json");
  EXPECT_NE(state.find("\"frames\":3"), std::string::npos) << state;
  EXPECT_NE(state.find("\"playerCount\":2"), std::string::npos) << state;
  EXPECT_NE(state.find("\"optionsSpeedOnly\":false"), std::string::npos) << state;
  EXPECT_NE(state.find("\"ballHalfWidth\":[2,4,6,7,8,10,11,12]"), std::string::npos) << state;
  // The program ended at F8: the commands after it never ran.
  EXPECT_EQ(scratch.read("after.json"), "");
  // The file named by --end-text holds something even though the run was ended by a key in
  // mid-game.
  EXPECT_EQ(scratch.read("end.txt").size() > 0, true);
}

// The script holds no F8 and simply runs out after its last command, yet the run ends with status
// 0 and menu.txt is written.
TEST(Headless, ScriptEndEndsTheProgramAsF8Would) {
  Scratch scratch;
  const auto run = scratch.run("key b\nwait 50\ntext menu.txt\n");
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_NE(scratch.read("menu.txt").find("How many players (1 or 2)?"), std::string::npos);
}

TEST(Headless, ScriptErrorsExitWithTwoAndNameTheLine) {
  Scratch scratch;
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"wait 10\n\n# a comment\njump 3\n", "line 4"},
      {"key Foo\n", "line 1"},
      {"wait -1\n", "line 1"},
      {"frames\n", "line 1"},
      {"shot\n", "line 1"},
  };
  for (const auto& c : cases) {
    const auto run = scratch.run(c.script);
    EXPECT_EQ(run.status, 2) << c.script;
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  }
  std::system(("rm -f '" + scratch.path("script.txt") + "'").c_str());
  // The runner is started directly here, with a script name that does not exist. QX_HEADLESS_PATH
  // has to be a string literal, since it is joined to its neighbours at compile time. WEXITSTATUS
  // then takes the exit code out of the wait status that system() returns.
  const std::string missing = "cd '" + scratch.directory() + "' && '" QX_HEADLESS_PATH "' no-such-script 2>/dev/null";
  EXPECT_EQ(WEXITSTATUS(std::system(missing.c_str())), 2);
}

// Status 1 sets a program that stopped on its own error apart from a bad script or option, which
// gives 2. The message has to reach both stderr and the end text.
TEST(Headless, WithoutATitleFileTheProgramStopsWithItsMessage) {
  Scratch scratch;
  std::remove(scratch.path("qxtitle.arr").c_str());
  const auto run = scratch.run("wait 100\n", {"--end-text", "end.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.stderrText.find("File not found in line 11012"), std::string::npos) << run.stderrText;
  EXPECT_NE(scratch.read("end.txt").find("File not found in line 11012"), std::string::npos);
}

TEST(Headless, DumpShotAndTextAgreeWithTheScreen) {
  Scratch scratch;
  // No wait stands between the three commands, so the dump and the text show the same moment and
  // can be compared below.
  const auto run = scratch.run(std::string(intoPlay) + "frames 2\ndump screen.bin\nshot screen.png\ntext screen.txt\n");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const std::string dump = scratch.read("screen.bin");
  // One byte per pixel, row by row, so (x, y) is at y * 320 + x. The size has to be asserted
  // before the fixed indexes and the copy below rely on it.
  ASSERT_EQ(dump.size(), 64000U);
  // The court's front outline corners are white.
  EXPECT_EQ(dump[39 * 320 + 23], 3);
  EXPECT_EQ(dump[159 * 320 + 295], 3);
  // Player 1's paddle (colour 1) at its home place: top-left (68, 93), its left edge in row 97.
  EXPECT_EQ(dump[97 * 320 + 68], 1);
  const std::string png = scratch.read("screen.png");
  // A PNG file's signature has one non-text byte before these three letters.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  Pixels pixels{};
  std::copy(dump.begin(), dump.end(), pixels.begin());
  const std::string text = scratch.read("screen.txt");
  EXPECT_EQ(text, textGridUtf8(pixels));
  // Both scores " 0" under the labels.
  EXPECT_EQ(readText(pixels, 3, 5, 2), " 0");
  EXPECT_EQ(readText(pixels, 3, 34, 2), " 0");
}

TEST(Headless, TitleScreenShowsTheTitleFilesPictureAndTheCredit) {
  Scratch scratch;
  std::ifstream title(QX_BUILD_DATA_DIR "/qxtitle.arr", std::ios::binary);
  ASSERT_TRUE(title) << "the build's title file";
  const std::string file((std::istreambuf_iterator<char>(title)), std::istreambuf_iterator<char>());
  // Writing the build's file into the scratch directory makes the picture the program loads the
  // same one that is decoded below.
  scratch.write("qxtitle.arr", file);
  const auto run = scratch.run("wait 20\ndump title.bin\ntext title.txt\n");
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The picture's rows, put at (0, 10) on the blank screen, decoded from the file by its own layout.
  const auto byte = [&file](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
  // The width is stored low byte first and in bits, two to a pixel: bytes 128 and 2 give 640 bits,
  // so 320 pixels.
  const int widthPixels = (byte(7) | byte(8) << 8) / 2;
  const int height = byte(9) | byte(10) << 8;
  // Each row is padded to a whole byte: 5 pixels are 10 bits and take 2 bytes.
  const int rowBytes = (widthPixels * 2 + 7) / 8;
  // Text row 10 begins at pixel row 80 and is expected to be blank below, so the picture has to
  // end above it.
  ASSERT_LE(10 + height, 80);
  const std::string dump = scratch.read("title.bin");
  ASSERT_EQ(dump.size(), 64000U);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < widthPixels; ++x) {
      // Four pixels share a byte, the leftmost in the top two bits: x = 5 is in the row's second
      // byte, shifted right by 4. The shift binds before the mask.
      const int colour = byte(11 + y * rowBytes + x / 4) >> (6 - 2 * (x % 4)) & 3;
      wrong += dump[(10 + y) * 320 + x] != colour;
    }
  }
  EXPECT_EQ(wrong, 0);
  for (int i = 0; i < 320 * 10; ++i) wrong += dump[i] != 0;  // nothing above it
  EXPECT_EQ(wrong, 0);
  std::istringstream rows(scratch.read("title.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  // The rows are indexed below, so a short file has to stop the test here.
  ASSERT_EQ(lines.size(), 25U);
  EXPECT_EQ(lines[10], std::string(40, ' '));  // no "QUORVIX": the picture was read
  EXPECT_EQ(lines[12].substr(18, 2), "by");
  EXPECT_EQ(lines[13].substr(13, 11), "Orin Halvek");
  EXPECT_EQ(lines[17].substr(4, 29), "Press <I>nstructions, <B>egin");
  EXPECT_EQ(lines[24].substr(10, 17), "Press F8 to Exit.");
}

TEST(Headless, ToneLogAndClockFollowProgramTime) {
  Scratch scratch;
  const auto run = scratch.run("key i\nwait 10\nstate page.json\n", {"--tones", "tones.txt", "--clock", "12:34:56"});
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The first instruction page sounds the beep: 800 Hz for 4 ticks.
  const std::string tones = scratch.read("tones.txt");
  // The leading space ends the start time and the line break ends the tick count, so a tone of 40
  // ticks would not match.
  EXPECT_NE(tones.find(" 800 4\n"), std::string::npos) << tones;
  EXPECT_NE(scratch.read("page.json").find("\"time\":10"), std::string::npos);
  // The script is empty, so the status can only come from the hour being out of range.
  EXPECT_EQ(scratch.run("", {"--clock", "25:00:00"}).status, 2);
}

}  // namespace
}  // namespace qx
