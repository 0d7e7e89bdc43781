/*
 * Joins gtest's temporary folder, this process's id and the name.
 */
#include "temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

std::string tempFilePath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
}
