// Whole files to a real Kermit receiver, G-Kermit, on a pseudo-terminal: its
// Send-Init answer is its own long one, and what it writes is what it decoded.
#include <gtest/gtest.h>

#include "helper/kermit/kermit.h"
#include "tests/helper/support/transfer_peers.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

struct File {
    const char* Name;
    Bytes Data;
    std::vector<std::string> Options; // G-Kermit's
    uint8_t Prefix = 0;               // the 8th-bit prefix G-Kermit asks for

    friend void PrintTo(const File& file, std::ostream* out) { *out << file.Name; }
};

class GKermit : public ::testing::TestWithParam<File> {};

TEST_P(GKermit, ReceivesTheFileByteForByte)
{
    const File& file = GetParam();
    const test::PeerRun run = test::SendToGKermit(file.Data, 90s, file.Options);
    ASSERT_TRUE(run.Started) << run.Error;
    EXPECT_EQ(run.ExitStatus, 0) << "G-Kermit ended with an error, or never ended";
    EXPECT_EQ(run.Error, "");
    EXPECT_TRUE(run.File == file.Data) << run.File.size() << " bytes received of " << file.Data.size();
    EXPECT_EQ(tessock::Kermit.DataCopy, nullptr) << "the break went out and the copies with it";
    EXPECT_EQ(tessock::Kermit.EighthBitPrefix, file.Prefix) << "the prefix G-Kermit's answer names, or none";
}

// On an 8-bit line G-Kermit leaves the 8th bit as data; with space parity its line is 7-bit, and it asks for
// the 8th-bit prefix "&". 1000 bytes take several packets, 131072 wrap the sequence number many times.
INSTANTIATE_TEST_SUITE_P(Files, GKermit, ::testing::Values(
    File{"Empty", {}, {}},
    File{"EveryByteValue", test::EveryByteValueTwice(), {}},
    File{"Binary1000", test::FileData(1000), {}},
    File{"Binary131072", test::FileData(131072), {}},
    File{"EveryByteValueSpaceParity", test::EveryByteValueTwice(), {"-p", "s"}, '&'},
    File{"Binary1000SpaceParity", test::FileData(1000), {"-p", "s"}, '&'}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
