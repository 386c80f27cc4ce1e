#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fake /dev and /sys in a temporary folder named after prefix, as the kernel's adapters are
// found there.
class FakeSysTree : public ::testing::Test {
protected:
    explicit FakeSysTree(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        dev = root / "dev";
        sys = root / "sys";
        std::filesystem::create_directories(dev);
        std::filesystem::create_directories(sys);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root, dev, sys;

private:
    std::string prefix_;
};
