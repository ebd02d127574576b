// Starts the platform on the memory driver with a virtual clock, and catches
// what the program writes to standard output.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/graphics/graph.h"

class PlatformTest : public ::testing::Test {
public:
    // Called at every Delay, before the virtual time moves on by the pause.
    static std::function<void(int milliseconds)> onDelay;
    // Virtual milliseconds each Delay adds on top of its pause, standing in for the cycle's own cost.
    static int cycleCost;

protected:
    void SetUp() override;
    void TearDown() override;

    // The program's picture under a name of the tests' own.
    static const ProgramWindow Program;

    // Graphics mode on the memory driver's 640 x 480 area, with the defaults.
    static void OpenGraphics();

    // Everything written to standard output since the last call.
    std::string TakeOutput();

    // Milliseconds since midnight of the virtual clock.
    static void SetTime(int hour, int minute, int second, int millisecond = 0);
private:
    int savedStdout = -1;
    int capture = -1;
};
