// Named values and BCD values as notes under their field lines.
#include <gtest/gtest.h>

#include "descriptors/DVBDescriptors.h"
#include "tests/descriptors/DescriptorTestUtil.h"

TEST(ValueNotes, NamesAndBCDValuesUnderTheirLines) {
    const struct {
        const char* loop;
        std::vector<std::string> lines;  // unpadded lines in order: a field, then its note
    } cases[] = {
        {"43 0B 01 17 50 00 01 92 81 02 75 00 0F",
         {"frequency : 18305024 (32 bits)", "[11.75000 GHz]", "west_east_flag : 1 (1 bit)",
          "[east]", "polarization : 0 (2 bits)", "[linear - horizontal]",
          "modulation_type : 1 (2 bits)", "[QPSK]", "symbol_rate : 2576384 (28 bits)",
          "[27.5000 Msymbol/s]", "FEC_inner : 15 (4 bits)", "[no conv. coding]"}},
        // Component descriptors: H.264 HD video, then HE-AAC stereo.
        {"50 06 F5 0B 01 66 72 61 50 06 F6 03 02 66 72 61",
         {"component_type : 11 (8 bits)",
          "[H.264/AVC high definition video, 16:9 aspect ratio, 25 Hz]",
          "component_type : 3 (8 bits)", "[HE-AAC audio, stereo]"}},
        {"48 03 19 00 00",
         {"service_type : 25 (8 bits)", "[H.264/AVC HD digital television service]"}},
        {"44 0B 03 12 00 00 FF F2 05 02 74 50 07",
         {"frequency : 51511296 (32 bits)", "[312.0000 MHz]", "modulation : 5 (8 bits)",
          "[256-QAM]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        const std::vector<uint8_t> loop = Bytes(c.loop);
        TDVBdescriptors list;
        list.ParseDescriptors(loop.data(), static_cast<int32_t>(loop.size()));
        FieldTree tree;
        tree.SetNotes(true);
        list.TreeViewUpdateDescriptors(tree, FieldTree::kTop);
        const std::vector<std::string> lines = UnpaddedLines(tree);
        for (size_t i = 0; i + 1 < c.lines.size(); i += 2) {
            const auto at = std::find(lines.begin(), lines.end(), c.lines[i]);
            ASSERT_NE(at, lines.end()) << c.lines[i];
            ASSERT_NE(at + 1, lines.end());
            EXPECT_EQ(*(at + 1), c.lines[i + 1]);
        }
        // Without notes the same tree has none of them.
        FieldTree plain;
        list.TreeViewUpdateDescriptors(plain, FieldTree::kTop);
        for (const std::string& line : UnpaddedLines(plain)) EXPECT_NE(line[0], '[') << line;
    }
}
