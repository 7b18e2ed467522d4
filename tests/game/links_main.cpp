// The test program of every suite that runs the game in process: the links
// are installed as the program's set-up installs them, before any test.
#include <gtest/gtest.h>

#include <cstdio>

#include "game/scenes/links.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (const auto& name : game::InstallLinks()) {
    std::fprintf(stderr, "no subsystem answers the link %s\n", name.c_str());
    return 1;
  }
  return RUN_ALL_TESTS();
}
