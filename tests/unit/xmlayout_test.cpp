// The layout check of the music module: the shipped module is whole, the same cut anywhere is
// refused as cut short, and headers no XM module has are named.
#include "timeline/xmlayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using ::testing::HasSubstr;

namespace {

std::string shipped()
{
    std::ifstream in("./data/music.xm", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(XmLayout, TheShippedModuleIsWholeAndEveryCutOfItIsNot)
{
    const std::string module = shipped();
    ASSERT_GT(module.size(), 100000u) << "the build writes data/music.xm";
    EXPECT_EQ(xmLayoutDamage(module), "");
    EXPECT_EQ(xmFileDamage("./data/music.xm"), "");
    // Cut in the header, the patterns, the instruments and the last sample's data.
    for (size_t size : {size_t(17), size_t(70), size_t(1000), size_t(5000), module.size() / 2, module.size() - 1}) {
        EXPECT_THAT(xmLayoutDamage(module.substr(0, size)),
                    HasSubstr("it is cut short: its headers declare at least"))
            << size;
    }
    EXPECT_THAT(xmLayoutDamage(module.substr(0, 5000)), HasSubstr("and it holds 5000"));
}

TEST(XmLayout, HeadersNoModuleHasAreNamed)
{
    std::string module = shipped();
    const int patterns = uint8_t(module[70]) | uint8_t(module[71]) << 8;
    module[72] = char(200);   // instruments
    EXPECT_THAT(xmLayoutDamage(module), HasSubstr("declares " + std::to_string(patterns) +
                                                  " patterns and 200 instruments, more than an XM module"));
    EXPECT_THAT(xmLayoutDamage("RIFF....WAVEfmt "), HasSubstr("not an XM module"));
    EXPECT_THAT(xmFileDamage("./data/no-such-module.xm"), HasSubstr("it cannot be opened (No such file or directory)"));
}

} // namespace
