// Temporary files of the tests, in gtest's temporary folder under names that
// no other test program running at the same time uses (the process id is in
// each): other builds of the tree may run the same tests side by side.
#pragma once

#include <string>

std::string tempFilePath(const std::string& name);
