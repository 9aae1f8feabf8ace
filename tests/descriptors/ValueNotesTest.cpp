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
          "[19.2\u00B0 E]", "polarization : 0 (2 bits)", "[linear - horizontal]",
          "modulation_type : 1 (2 bits)", "[QPSK]", "symbol_rate : 2576384 (28 bits)",
          "[27.5000 Msymbol/s]", "FEC_inner : 15 (4 bits)", "[no conv. coding]"}},
        // Component descriptors: H.264 HD video, then HE-AAC stereo.
        {"50 06 F5 0B 01 66 72 61 50 06 F6 03 02 66 72 61",
         {"component_type : 11 (8 bits)",
          "[H.264/AVC high definition video, 16:9 aspect ratio, 25 Hz]",
          "component_type : 3 (8 bits)", "[HE-AAC audio, stereo]"}},
        {"48 03 19 00 00",
         {"service_type : 25 (8 bits)", "[H.264/AVC HD digital television service]"}},
        // Every service_type is named, the ranges included.
        {"41 0C 00 01 1F 00 02 13 00 03 80 00 04 FF",
         {"service_type : 31 (8 bits)", "[HEVC digital television service]",
          "service_type : 19 (8 bits)", "[reserved for future use]", "service_type : 128 (8 bits)",
          "[user defined]", "service_type : 255 (8 bits)", "[reserved for future use]"}},
        // 0.8 W: the position's BCD digits and the flag together.
        {"43 0B 01 17 50 00 00 08 01 02 75 00 0F", {"west_east_flag : 0 (1 bit)", "[0.8\u00B0 W]"}},
        // Terrestrial centre_frequency counts 10 Hz units.
        {"5A 0B 05 03 F9 44 1F FF FF FF FF FF FF",
         {"centre_frequency : 84146500 (32 bits)", "[841 465 000 Hz]"}},
        // The frequency list codes its frequencies as coding_type says: 3 terrestrial.
        {"62 05 FF 05 03 F9 44", {"centre_frequency : 84146500 (32 bits)", "[841 465 000 Hz]"}},
        // Both genre nibbles; the reserved and user-defined values of level 2 by genre.
        {"54 08 91 00 1B 00 F3 00",
         {"content_nibble_level_1 : 9 (4 bits)", "[Education/Science/Factual topics]",
          "content_nibble_level_2 : 1 (4 bits)", "[nature/animals/environment]",
          "content_nibble_level_2 : 11 (4 bits)", "[reserved for future use]",
          "content_nibble_level_1 : 15 (4 bits)", "[user defined]"}},
        // Linkage types past 0x0D: extended event linkage up to 0x1F, then the ranges.
        {"4A 08 00 01 00 02 00 03 1F 00 4A 07 00 01 00 02 00 03 20 4A 07 00 01 00 02 00 03 90",
         {"linkage_type : 31 (8 bits)", "[extended event linkage]", "linkage_type : 32 (8 bits)",
          "[downloadable font info linkage]", "linkage_type : 144 (8 bits)", "[user defined]"}},
        // AC-3 component types: stream_content 4 and the AC-3 descriptors' own field.
        {"50 06 F4 C2 01 65 6E 67 6A 02 80 12 7A 03 80 04 2C",
         {"component_type : 194 (8 bits)",
          "[E-AC-3, full service, complete main, 2 channels (stereo)]",
          "component_type : 18 (8 bits)",
          "[AC-3, associated service, visually impaired, 2 channels (stereo)]",
          "component_type : 4 (8 bits)",
          "[AC-3, associated service, complete main, multichannel (more than 2)]"}},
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
