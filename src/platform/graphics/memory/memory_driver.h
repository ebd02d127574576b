// Controls of the headless driver that tests link instead of a window driver.
#pragma once

// The screen (in window pixels) and desktop scale the next platform start measures.
void SetMemoryScreen(int width, int height, double desktopScale = 1);
// Makes the next window fail to open, as a display that refuses it would.
void SetMemoryWindowFails(bool fails);

bool MemoryWindowOpen();
// Whether the drawing lock was free when the core last closed the window, as
// every driver's wake-up and join need it to be.
bool MemoryClosedWithoutTheLock();
// How many times the window was cleared and how many times drawing was
// handed to the screen since the window opened.
int MemoryClearCount();
int MemoryFlushCount();
