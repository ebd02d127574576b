// The program that runs on the platform once every layer has started.
#pragma once

void ProgramMain();
