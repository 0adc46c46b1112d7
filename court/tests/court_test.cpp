// The court: its geometry in the game state, the outlines on the screen, and the five wall flashes.
#include "court/court.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/game.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_host.h"

namespace qx {
namespace {

struct Point {
  int x = 0;
  int y = 0;
};

struct Line {
  Point from;
  Point to;
};

// The court's lines on the screen, in the order and directions they are drawn.
const Line courtLines[] = {
    // Front outline.
    {{23, 39}, {295, 39}},
    {{295, 39}, {295, 159}},
    {{295, 159}, {23, 159}},
    {{23, 159}, {23, 39}},
    // Back-wall outline.
    {{134, 86}, {184, 86}},
    {{184, 86}, {184, 112}},
    {{184, 112}, {134, 112}},
    {{134, 112}, {134, 86}},
    // The four edges.
    {{23, 39}, {134, 86}},
    {{295, 39}, {184, 86}},
    {{23, 159}, {134, 112}},
    {{295, 159}, {184, 112}},
};

const Line rightWallFlash = {{304, 39}, {304, 159}};
const Line leftWallFlash = {{14, 39}, {14, 159}};
const Line ceilingFlash = {{23, 29}, {295, 29}};
const Line floorFlash = {{23, 169}, {295, 169}};

Pixels drawnAlone(const std::vector<Line>& lines, int colour) {
  GraphicsScreen screen;
  screen.clear();
  for (const Line& l : lines) screen.drawLine(l.from.x, l.from.y, l.to.x, l.to.y, colour);
  return screen.pixels();
}

std::uint8_t at(const Pixels& pixels, int x, int y) { return pixels[static_cast<std::size_t>(y * screenWidth + x)]; }

class CourtTest : public testing::Test {
 protected:
  CourtTest() { platform.clearScreen(); }

  // A screen on which every pixel holds some colour, so that a flash that
  // touched anything but its line would show.
  void fillWithPattern() {
    for (int y = 0; y < screenHeight; ++y) {
      for (int x = 0; x < screenWidth; ++x) platform.screen().setPixel(x, y, (x + 2 * y) % 4);
    }
  }

  test::TestHost host;
  Platform platform{host};
  Game game{platform};
};

TEST_F(CourtTest, DrawCourtSetsTheGeometryOfTheGameState) {
  drawCourt(game);
  const GameState& s = game.state;
  EXPECT_EQ(s.backWallZ, 15);
  EXPECT_EQ(s.perspectiveDivisor, 100);
  EXPECT_EQ(s.backWallShrink, 1 - 15.0F / 100.0F);
  EXPECT_FLOAT_EQ(s.backWallShrink, 0.85F);
  EXPECT_EQ(s.courtLeft, -130);
  EXPECT_EQ(s.courtRight, 130);
  EXPECT_EQ(s.courtTop, -55);
  EXPECT_EQ(s.courtBottom, 55);
  EXPECT_EQ(s.courtCenterX, 0);
  EXPECT_EQ(s.courtCenterY, 0);
  EXPECT_EQ(s.courtOffsetLeft, -130);
  EXPECT_EQ(s.courtOffsetRight, 130);
  EXPECT_EQ(s.courtOffsetTop, -55);
  EXPECT_EQ(s.courtOffsetBottom, 55);
  EXPECT_EQ(s.backLeft, -19);
  EXPECT_EQ(s.backRight, 19);
  EXPECT_EQ(s.backTop, -8);
  EXPECT_EQ(s.backBottom, 8);
}

TEST_F(CourtTest, DrawingTheCourtAgainGivesTheSameGeometryAndPicture) {
  drawCourt(game);
  const Pixels first = platform.screen().pixels();
  const std::string firstState = toJson(game.state);
  drawCourt(game);
  EXPECT_EQ(platform.screen().pixels(), first);
  EXPECT_EQ(toJson(game.state), firstState);
}

TEST_F(CourtTest, TheCornersAreWhiteAndTheBackWallsCentreIsBackground) {
  drawCourt(game);
  const GraphicsScreen& screen = platform.screen();
  for (const Point p :
       {Point{23, 39}, Point{295, 159}, Point{134, 86}, Point{184, 112}, Point{23, 159}, Point{295, 39}}) {
    SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
    EXPECT_EQ(screen.pixel(p.x, p.y), 3);
  }
  EXPECT_EQ(screen.pixel(159, 99), 0);
}

TEST_F(CourtTest, TheCourtIsTheTwelveLinesOfTheTableInColourThreeAndNothingElse) {
  drawCourt(game);
  const std::vector<Line> lines(std::begin(courtLines), std::end(courtLines));
  EXPECT_EQ(platform.screen().pixels(), drawnAlone(lines, 3));
}

TEST_F(CourtTest, TheBackWallIsCutTowardTheCentre) {
  drawCourt(game);
  const GraphicsScreen& screen = platform.screen();
  // -19 and -8, not -20 and -9: the left side at x 134 and the top at y 86.
  EXPECT_EQ(screen.pixel(134, 99), 3);
  EXPECT_EQ(screen.pixel(133, 99), 0);
  EXPECT_EQ(screen.pixel(159, 86), 3);
  EXPECT_EQ(screen.pixel(159, 85), 0);
  // And symmetrically on the right and at the bottom.
  EXPECT_EQ(screen.pixel(184, 99), 3);
  EXPECT_EQ(screen.pixel(185, 99), 0);
  EXPECT_EQ(screen.pixel(159, 112), 3);
  EXPECT_EQ(screen.pixel(159, 113), 0);
}

TEST_F(CourtTest, TheDiagonalEdgesAreSteppedAlongXByTheLineRule) {
  // dx 111, dy 47: each edge is stepped along x, the error starting at 55 and
  // growing by 47, so the edge runs two pixels to a row with the odd single one.
  struct Edge {
    const char* name;
    Line line;
    std::vector<Point> pixels;  // the first eight and the last four
  };
  const Edge edges[] = {
      {"top-left",
       courtLines[8],
       {{23, 39},
        {24, 39},
        {25, 40},
        {26, 40},
        {27, 41},
        {28, 41},
        {29, 42},
        {30, 42},
        {131, 85},
        {132, 85},
        {133, 86},
        {134, 86}}},
      {"top-right",
       courtLines[9],
       {{295, 39},
        {294, 39},
        {293, 40},
        {292, 40},
        {291, 41},
        {290, 41},
        {289, 42},
        {288, 42},
        {187, 85},
        {186, 85},
        {185, 86},
        {184, 86}}},
      {"bottom-left",
       courtLines[10],
       {{23, 159},
        {24, 159},
        {25, 158},
        {26, 158},
        {27, 157},
        {28, 157},
        {29, 156},
        {30, 156},
        {131, 113},
        {132, 113},
        {133, 112},
        {134, 112}}},
      {"bottom-right",
       courtLines[11],
       {{295, 159},
        {294, 159},
        {293, 158},
        {292, 158},
        {291, 157},
        {290, 157},
        {289, 156},
        {288, 156},
        {187, 113},
        {186, 113},
        {185, 112},
        {184, 112}}},
  };
  drawCourt(game);
  const GraphicsScreen& screen = platform.screen();
  for (const Edge& edge : edges) {
    SCOPED_TRACE(edge.name);
    for (const Point p : edge.pixels) {
      EXPECT_EQ(screen.pixel(p.x, p.y), 3) << "(" << p.x << ", " << p.y << ")";
    }
    // Between the two outlines the screen holds this edge and nothing else.
    const Pixels alone = drawnAlone({edge.line}, 3);
    const int left = std::min(edge.line.from.x, edge.line.to.x);
    const int right = std::max(edge.line.from.x, edge.line.to.x);
    const int top = std::min(edge.line.from.y, edge.line.to.y);
    const int bottom = std::max(edge.line.from.y, edge.line.to.y);
    for (int y = top + 1; y < bottom; ++y) {
      for (int x = left + 1; x < right; ++x) {
        ASSERT_EQ(screen.pixel(x, y), at(alone, x, y)) << "(" << x << ", " << y << ")";
      }
    }
  }
  // Off the edge, below the front outline's top: the pixels beside its first steps are background.
  EXPECT_EQ(screen.pixel(24, 40), 0);
  EXPECT_EQ(screen.pixel(27, 40), 0);
  EXPECT_EQ(screen.pixel(26, 41), 0);
}

struct FlashCase {
  const char* name;
  std::function<void(Game&)> flash;
  std::vector<Line> lines;
};

class FlashTest : public CourtTest, public testing::WithParamInterface<FlashCase> {};

TEST_P(FlashTest, LeavesItsLinesInColourZeroAndChangesNothingElse) {
  drawCourt(game);
  fillWithPattern();
  const Pixels before = platform.screen().pixels();
  GetParam().flash(game);

  const Pixels lines = drawnAlone(GetParam().lines, 1);
  const Pixels& after = platform.screen().pixels();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const int x = static_cast<int>(i) % screenWidth;
    const int y = static_cast<int>(i) / screenWidth;
    ASSERT_EQ(after[i], lines[i] != 0 ? 0 : before[i]) << "(" << x << ", " << y << ")";
  }
}

TEST_P(FlashTest, ShowsItsLinesLitBeforeClearingThem) {
  drawCourt(game);
  fillWithPattern();
  const Pixels before = platform.screen().pixels();
  const int shownBefore = host.picturesShown;
  GetParam().flash(game);

  ASSERT_GT(host.picturesShown, shownBefore);
  // The last picture shown holds every line lit in colour 1 at once, the rest as it was.
  const Pixels lines = drawnAlone(GetParam().lines, 1);
  for (std::size_t i = 0; i < host.shown.size(); ++i) {
    const int x = static_cast<int>(i) % screenWidth;
    const int y = static_cast<int>(i) / screenWidth;
    ASSERT_EQ(host.shown[i], lines[i] != 0 ? 1 : before[i]) << "(" << x << ", " << y << ")";
  }
}

TEST_P(FlashTest, EndsWithOneBounceTone) {
  drawCourt(game);
  GetParam().flash(game);
  ASSERT_EQ(host.tones.size(), 1U);
  EXPECT_EQ(host.tones[0].frequencyHz, 880);
  EXPECT_EQ(host.tones[0].durationTicks, 0.5F);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, FlashTest,
    testing::Values(FlashCase{"right", flashRightWall, {rightWallFlash}},
                    FlashCase{"left", flashLeftWall, {leftWallFlash}},
                    FlashCase{"ceiling", flashCeiling, {ceilingFlash}}, FlashCase{"floor", flashFloor, {floorFlash}},
                    FlashCase{"back", flashBackWall, {rightWallFlash, leftWallFlash, ceilingFlash, floorFlash}}),
    [](const testing::TestParamInfo<FlashCase>& test) { return std::string(test.param.name); });

TEST_F(CourtTest, TheFlashLinesLieClearOfTheCourt) {
  drawCourt(game);
  const Pixels court = platform.screen().pixels();
  flashBackWall(game);
  EXPECT_EQ(platform.screen().pixels(), court);
}

TEST_F(CourtTest, TwoBouncesInOneFrameGiveTwoCompleteFlashesEachWithItsTone) {
  drawCourt(game);
  platform.frameBegins();
  flashRightWall(game);
  flashCeiling(game);
  ASSERT_EQ(host.tones.size(), 2U);
  // The second tone waits for the first to end.
  EXPECT_EQ(host.tones[1].startUs, host.tones[0].startUs + host.tones[0].durationUs);
  // The ceiling's line was shown lit; the right wall's line was cleared before it.
  EXPECT_EQ(at(host.shown, 100, 29), 1);
  EXPECT_EQ(at(host.shown, 304, 100), 0);
  EXPECT_EQ(platform.screen().pixel(100, 29), 0);
}

}  // namespace
}  // namespace qx
