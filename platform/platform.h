// The installed platform: the one set of back ends that the program talks to.
//
// main() builds the real ones and installs them before anything else runs;
// tests install fakes.  The objects are owned by whoever installed them and
// must stay alive while installed.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tv::platform {

struct Platform {
  Console* console = nullptr;
  FileSystem* files = nullptr;
  Clock* clock = nullptr;
  Environment* environment = nullptr;
};

// Installs the back ends and returns the set that was installed before.
Platform install(const Platform& platform);
const Platform& installed();

// Shorthands for the installed back ends.  REQUIRES: one was installed.
Console& console();
FileSystem& files();
Clock& clock();
Environment& environment();

}  // namespace tv::platform
