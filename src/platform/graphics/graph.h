// The classic immediate-mode graphics operations, drawing into one window of
// 256 colours through the platform's window driver.
#pragma once

#include <cstdint>

#include "platform/program.h"
#include "platform/runtime/text.h"

// Drivers and modes.
constexpr std::int16_t Detect = 0;
constexpr std::int16_t D8bit = 1;  // 256 colours at the largest drawing area the screen offers
constexpr std::int16_t DetectedMode = 0;

// Results.
constexpr std::int16_t grOk = 0;
constexpr std::int16_t grInvalidDriver = -4;
constexpr std::int16_t grNoLoadMem = -5;
constexpr std::int16_t grInvalidMode = -10;
constexpr std::int16_t grError = -11;

// Fill patterns.
constexpr std::uint16_t EmptyFill = 0;
constexpr std::uint16_t SolidFill = 1;
constexpr std::uint16_t LineFill = 2;
constexpr std::uint16_t LtSlashFill = 3;
constexpr std::uint16_t SlashFill = 4;
constexpr std::uint16_t BkSlashFill = 5;
constexpr std::uint16_t LtBkSlashFill = 6;
constexpr std::uint16_t HatchFill = 7;
constexpr std::uint16_t XHatchFill = 8;
constexpr std::uint16_t InterleaveFill = 9;
constexpr std::uint16_t WideDotFill = 10;
constexpr std::uint16_t CloseDotFill = 11;
constexpr std::uint16_t UserFill = 12;

// Colours of the default palette that have names.
constexpr std::uint16_t Black = 0;
constexpr std::uint16_t White = 15;
constexpr std::uint16_t MaxColor = 255;

void DetectGraph(std::int16_t& graphDriver, std::int16_t& graphMode);
void InitGraph(std::int16_t& graphDriver, std::int16_t& graphMode, const Text& pathToDriver);
void CloseGraph();
std::int16_t GraphResult();

void SetFillStyle(std::uint16_t pattern, std::uint16_t color);
void ClearDevice();
void OutTextXY(std::int16_t x, std::int16_t y, const Text& text);
void Bar(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void Rectangle(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);

std::int16_t GetMaxX();
std::int16_t GetMaxY();
std::int16_t GetX();
std::int16_t GetY();
std::uint16_t GetColor();
std::uint16_t GetBkColor();
void GetFillSettings(std::uint16_t& pattern, std::uint16_t& color);

// What the program tells the graphics library at its start: the name the
// desktop knows it by (the Wayland app id, the X11 class, the Windows window
// class: its menu entry's name), and what its picture takes of the drawing
// area (program.h), which the window's geometry keeps whole wherever it can.
struct ProgramWindow {
    const char* appId;
    PictureExtent picture;
};

// Platform start and exit steps of the graphics library. Drawing reaches the
// window in batches: the library hands the runtime its flush, which runs
// before every line of output and every pause, so no line ever runs ahead of
// its picture.
void StartGraphics(const ProgramWindow& program);
void StopGraphics();
