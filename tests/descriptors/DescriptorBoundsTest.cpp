// Lengths that lie, loops that end early and the list's limit: decoding stays inside the loop's
// bytes (the vectors below are exactly as long as the loop, so a stray read shows under ASan).
#include <gtest/gtest.h>

#include <random>

#include "descriptors/DVBDescriptors.h"
#include "descriptors/MPEGDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"
#include "tests/support/DebugCapture.h"

namespace {

const std::string kTruncatedNote =
    "(the data ends inside this descriptor: later fields are missing)";
const std::string kShortLengthNote =
    "(the descriptor ends inside these fields: later fields are missing)";

template <typename List>
std::vector<std::string> ParseAndDraw(const std::vector<uint8_t>& loop, bool* ok = nullptr,
                                      int32_t* count = nullptr) {
    List list;
    const bool parsed = list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size()));
    if (ok) *ok = parsed;
    if (count) *count = list.DescriptorsCount();
    FieldTree tree;
    EXPECT_TRUE(list.TreeViewUpdateDescriptors(tree, FieldTree::kTop));
    return UnpaddedLines(tree);
}

}  // namespace

TEST(DescriptorBounds, LengthsPastTheLoop) {
    struct Case {
        const char* what;
        const char* loop;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"descriptor_length past the loop",
         "48 20 01 03 41 42",
         {"service_descriptor", "service_provider_name_length : 3 (8 bits)",
          "service_provider_name", PadRightStr("41 42 ", 50) + "AB", kTruncatedNote}},
        {"inner length past the loop",
         "48 05 01 00 C8 41 42",
         {"service_name_length : 200 (8 bits)", "service_name", PadRightStr("41 42 ", 50) + "AB",
          kShortLengthNote}},
        {"subcell loop past the descriptor and the loop",
         "6C 0A 00 01 00 02 00 03 00 10 02 FF",
         {"subcell_info_loop_length : 255 (8 bits)", "subcells", kShortLengthNote}},
        // The entry stops at descriptor_length: the next descriptor's bytes are its own.
        {"service list entry reaching into the next descriptor",
         "41 07 00 01 01 00 02 19 00 52 01 09",
         {"service #2", kShortLengthNote, "stream_identifier_descriptor",
          "component_tag : 0x09 (8 bits)"}},
        {"fixed fields past the loop",
         "43 0B 01 17",
         {"satellite_delivery_system_descriptor", kTruncatedNote}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const std::vector<std::string> lines = ParseAndDraw<TDVBdescriptors>(Bytes(c.loop), &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(InOrder(lines, c.lines));
    }
    // A field that does not fit is not shown with made-up bits.
    const auto satellite = ParseAndDraw<TDVBdescriptors>(Bytes("43 0B 01 17"));
    EXPECT_EQ(std::count(satellite.begin(), satellite.end(), "frequency : 0 (32 bits)"), 0);
    EXPECT_EQ(satellite.back(), kTruncatedNote);
}

TEST(DescriptorBounds, SystemsDescriptorsPastTheLoopAreKept) {
    // The second descriptor runs past the loop: it is kept with what fits, and ends the loop.
    for (const char* loop :
         {"52 01 01 05 08 43 55 45 49", "52 01 01 09 04 0B 00 E1", "52 01 01 0A 08 65 6E 67 00",
          "52 01 01 10 06 C0 00", "52 01 01 28 04 64 00", "52 01 01 1F 03 00 01"}) {
        SCOPED_TRACE(loop);
        bool ok = false;
        int32_t count = 0;
        const std::vector<std::string> lines = ParseAndDraw<Tdescriptors>(Bytes(loop), &ok, &count);
        EXPECT_TRUE(ok);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(lines.front(), "stream_identifier_descriptor");
    }
    // A descriptor_length shorter than the fixed fields: they are not taken from the loop's next
    // bytes, which are the next descriptor.
    const auto short_length = ParseAndDraw<Tdescriptors>(Bytes("0E 00 C0 42 68"));
    EXPECT_TRUE(InOrder(short_length,
                        {"maximum_bitrate_descriptor", "descriptor_length : 0 (8 bits)",
                         kShortLengthNote, "user_defined", "descriptor_tag : 0xC0 (8 bits)"}));
    EXPECT_EQ(
        std::count(short_length.begin(), short_length.end(), "maximum_bitrate : 17000 (22 bits)"),
        0);
}

TEST(DescriptorBounds, AtMost1024Descriptors) {
    std::vector<uint8_t> loop;
    for (int i = 0; i < 1025; ++i) loop.insert(loop.end(), {0x42, 0x00});
    DebugCapture debug;
    TDVBdescriptors list;
    EXPECT_FALSE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
    EXPECT_EQ(list.DescriptorsCount(), 1024);
    EXPECT_TRUE(debug.Contains(
        "kvz: Error in TDVBdescriptors.ParseDescriptors - more than 1024 descriptors."));
    loop.resize(2048);
    EXPECT_TRUE(list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size())));
    EXPECT_EQ(list.DescriptorsCount(), 1024);
}

// Every tag of both families, at several lengths, with and without the bytes it announces.
// Every tag of both families (and every tag extension of the two extension descriptors), at
// several lengths, with and without the bytes it announces.
TEST(DescriptorBounds, EveryTagAtEveryLength) {
    std::vector<std::pair<int, int>> kinds;  // tag, and tag extension or -1
#define TAG(tag, name) kinds.emplace_back(tag, -1);
    TESSALY_SYSTEMS_DESCRIPTORS(TAG)
    TESSALY_DVB_DESCRIPTORS(TAG)
#undef TAG
    kinds.emplace_back(0xFE, -1);
    for (int extension = 0; extension < 0x40; ++extension) {
        kinds.emplace_back(0x3F, extension);
        kinds.emplace_back(0x7F, extension);
    }
    DebugCapture quiet;
    for (const auto& [tag, extension] : kinds) {
        SCOPED_TRACE(testing::Message() << "tag " << tag << " extension " << extension);
        for (int length : {0, 1, 2, 5, 13, 255}) {
            for (int held : {2, length / 2 + 2, length + 2}) {
                std::vector<uint8_t> loop(static_cast<size_t>(held));
                loop[0] = static_cast<uint8_t>(tag);
                loop[1] = static_cast<uint8_t>(length);
                for (size_t i = 2; i < loop.size(); ++i)
                    loop[i] = static_cast<uint8_t>(i * 37 + 12);
                if (extension >= 0 && held > 2) loop[2] = static_cast<uint8_t>(extension);
                int32_t count = 0;
                const std::vector<std::string> lines =
                    ParseAndDraw<Tdescriptors>(loop, nullptr, &count);
                EXPECT_EQ(count, 1);
                char tagLine[40];
                std::snprintf(tagLine, sizeof tagLine, "descriptor_tag : 0x%02X (8 bits)", tag);
                ASSERT_GE(lines.size(), 2u);
                EXPECT_EQ(lines[1], tagLine);
            }
        }
        // Every kind is decoded and shown when its bytes are all there.
        std::vector<uint8_t> whole(257, 0);
        whole[0] = static_cast<uint8_t>(tag);
        whole[1] = 255;
        whole[2] = static_cast<uint8_t>(std::max(extension, 0));
        int32_t count = 0;
        const std::vector<std::string> lines = ParseAndDraw<Tdescriptors>(whole, nullptr, &count);
        EXPECT_EQ(count, 1);
        EXPECT_GE(lines.size(), 3u);
    }
}

TEST(DescriptorBounds, RandomLoops) {
    DebugCapture quiet;
    std::mt19937 random(20261212);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> loop(random() % 600);
        for (uint8_t& b : loop) b = static_cast<uint8_t>(random());
        // Mostly known tags and short lengths, so that decoding gets deep into the layouts.
        for (size_t at = 0; at + 1 < loop.size(); at += 2 + loop[at + 1]) {
            loop[at] =
                static_cast<uint8_t>(random() % 2 ? 0x40 + random() % 0x40 : random() % 0x40);
            if (random() % 4) loop[at + 1] = static_cast<uint8_t>(random() % 40);
        }
        ParseAndDraw<Tdescriptors>(loop);
        ParseAndDraw<TDVBdescriptors>(loop);
        TDVBdescriptors list;
        list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size()));
        for (int32_t i = 0; i < list.DescriptorsCount(); ++i) {
            DescriptorField(*list.GetDescriptor(i), "descriptor_length", 0);
            DescriptorString(*list.GetDescriptor(i), "data", 1);
        }
    }
}
