#include "FlashromRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::vector<uint8_t> fileBytes(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

FlashromRun FlashromRun::of(const std::string &programmer, const std::string &arguments, const std::string &folder)
{
    const std::string log = folder + "/flashrom.log";
    const int status = std::system(("flashrom -p " + programmer + " " + arguments + " > " + log + " 2>&1").c_str());
    std::ifstream file(log);
    return {status, std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
}

void FlashromRun::expectReadsAndWrites(const std::string &programmer, const std::string &chip,
                                       std::vector<uint8_t> &memory)
{
    for (std::size_t at = 0; at < memory.size(); ++at)
        memory[at] = static_cast<uint8_t>(at * 7 + at / 4096);
    char folder[] = "/tmp/kavlet-flashrom-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string image = std::string(folder) + "/image.bin";

    const FlashromRun read = of(programmer, "-r " + image, folder);
    EXPECT_EQ(read.status, 0) << read.output;
    EXPECT_THAT(read.output, ::testing::HasSubstr(chip));
    EXPECT_TRUE(fileBytes(image) == memory);

    std::vector<uint8_t> other(memory.size());
    for (std::size_t at = 0; at < other.size(); ++at)
        other[at] = static_cast<uint8_t>(at * 13 + 5);
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char *>(other.data()), static_cast<std::streamsize>(other.size()));
    const FlashromRun written = of(programmer, "-w " + image, folder);
    EXPECT_EQ(written.status, 0) << written.output;
    EXPECT_THAT(written.output, ::testing::HasSubstr("VERIFIED"));
    EXPECT_TRUE(memory == other);
    std::filesystem::remove_all(folder);
}
