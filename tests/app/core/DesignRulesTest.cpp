// The window rules that are plain functions: program title, error box text,
// scaling and first placement, the log's select-all key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/core/ExceptionBoxText.h"
#include "app/core/FirstShowPlacement.h"
#include "app/core/LogKeys.h"
#include "app/core/ProgramTitle.h"
#include "app/core/Unit1Design.h"

using namespace dbtap;

namespace {

std::string AsciiLowerCase(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return lower;
}

struct TTitleCase {
  const char* File;
  const char* Title;
};

TEST(ProgramTitle, FileNameCutAtItsFirstDotFirstCharacterKept) {
  const TTitleCase cases[] = {
      {"/usr/bin/dbtap", "dbtap"},
      {"/opt/DBTap", "Dbtap"},
      {"C:/Tools/DBTAP.EXE", "Dbtap"},
      {"/x/my.tool.v2", "my"},
      {"/a.b/Tool", "Tool"},
      {"/x/\xC3\x9C"
       "BER.bin",
       "\xC3\x9C"
       "ber"},  // a first character of two bytes
      {"/x/.hidden", ""},
      {"dbtap", "dbtap"},
      {"/x/", ""},
  };
  for (const TTitleCase& c : cases)
    EXPECT_EQ(ProgramTitle(c.File, AsciiLowerCase), c.Title) << c.File;
}

TEST(ProgramTitle, LowerCasingIsThePlatforms) {
  const auto marker = [](std::string_view rest) { return "<" + std::string(rest) + ">"; };
  EXPECT_EQ(ProgramTitle("/x/DBTAP", marker), "D<BTAP>");
}

TEST(ExceptionBoxText, FullStopOnlyAfterACharacterAboveTheStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"Could not bind socket. Address and port are already in use.",
       "Could not bind socket. Address and port are already in use."},
      {"Socket Error # 13\r\nPermission denied", "Socket Error # 13\r\nPermission denied."},
      {"ends in a blank ", "ends in a blank "},
      {"ends in a break\r\n", "ends in a break\r\n"},
      {"(closed)", "(closed)"},
      {"fifty-%", "fifty-%"},
      {"a/", "a/."},
      {"caf\xC3\xA9", "caf\xC3\xA9."},
      {"", ""},
  };
  for (const auto& [what, shown] : cases) EXPECT_EQ(ExceptionBoxText(what), shown) << what;
}

TEST(Design, ScaledToTheScreensDpi) {
  EXPECT_EQ(ScaledToDpi(kMainFormDesign.Width, 96), 389);
  EXPECT_EQ(ScaledToDpi(kMainFormDesign.Height, 96), 268);
  EXPECT_EQ(ScaledToDpi(kMainFormDesign.Width, 144), 584);  // 583.5 rounds up
  EXPECT_EQ(ScaledToDpi(kMainFormDesign.Height, 120), 335);
}

TEST(FirstShowPosition, CentredOnTheDesktopNeverBeforeItsCorner) {
  EXPECT_EQ(FirstShowPosition(1920, 1080, 389, 268), (TWindowPosition{765, 406}));
  EXPECT_EQ(FirstShowPosition(3840, 1080, 389, 268), (TWindowPosition{1725, 406}));
  EXPECT_EQ(FirstShowPosition(300, 200, 389, 268), (TWindowPosition{0, 0}));
  EXPECT_EQ(FirstShowPosition(300, 1080, 389, 268), (TWindowPosition{0, 406}));
}

// The design size at the desktop's resolution, centred on the whole desktop.
TEST(FirstShowRect, TheDesignSizeAtTheDpiCentredOnTheDesktop) {
  const struct {
    int width;
    int height;
    double dpi;
    TWindowRect rect;
  } cases[] = {
      {1920, 1080, 96, {765, 406, 389, 268}},
      {2560, 1440, 144, {988, 519, 584, 402}},
      {1280, 800, 120, {397, 232, 486, 335}},
      {300, 200, 96, {0, 0, 389, 268}},
  };
  for (const auto& [width, height, dpi, rect] : cases)
    EXPECT_EQ(FirstShowRect(width, height, dpi), rect) << width << " x " << height << " " << dpi;
}

// Only A with Ctrl alone selects the whole log; 65 is the key code of A on
// every platform (Qt::Key_A, the virtual key 'A').
TEST(SelectsWholeLog, AWithCtrlAlone) {
  const struct {
    const char* name;
    int key;
    TShiftState shift;
    bool selects;
  } cases[] = {
      {"Ctrl+A", 65, kCtrl, true},
      {"Ctrl+Shift+A", 65, kCtrl | kShift, false},
      {"Ctrl+Alt+A", 65, kCtrl | kAlt, false},
      {"Ctrl+Shift+Alt+A", 65, kCtrl | kShift | kAlt, false},
      {"A", 65, TShiftState{}, false},
      {"Shift+A", 65, kShift, false},
      {"Ctrl+a (a character, not a key code)", 97, kCtrl, false},
      {"Ctrl+B", 66, kCtrl, false},
      {"Ctrl+@", 64, kCtrl, false},
  };
  for (const auto& c : cases) EXPECT_EQ(SelectsWholeLog(c.key, c.shift), c.selects) << c.name;
}

// Frames as window managers report them, and as they may look before the
// window manager has settled them.
TEST(FrameFits, OnlyASaneFrameComesOutOfTheOuterSize) {
  const struct {
    TFrameExtents frame;
    bool fits;
  } cases[] = {
      {{1, 20, 1, 5}, true},      // openbox
      {{5, 24, 5, 5}, true},      // icewm
      {{0, 0, 0, 0}, true},       // none (no window manager)
      {{-1, 20, 1, 5}, false},    // a negative side
      {{1, 20, -195, 5}, false},  // the window's size taken for the frame's
      {{194, 0, 194, 0}, true},   // one pixel of client left
      {{194, 0, 195, 0}, false},  // none
      {{0, 134, 0, 134}, false},
  };
  for (const auto& [frame, fits] : cases)
    EXPECT_EQ(FrameFits(frame, 389, 268), fits)
        << frame.Left << " " << frame.Top << " " << frame.Right << " " << frame.Bottom;
}

}  // namespace
