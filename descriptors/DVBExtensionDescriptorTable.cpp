// Layouts of the DVB extension descriptors (tag 0x7F), one per descriptor_tag_extension. An
// extension without a row here is shown in the generic form: its tag extension and selector bytes.
#include "descriptors/DescriptorTables.h"

using namespace layout;

namespace {

// The tables are laid out by hand to show their nesting.
// clang-format off

// Each row's tag is the descriptor_tag_extension; its group text names the extension.
constexpr Step kExtensions[] = {
    Descriptor(0x06, "supplementary_audio_descriptor (extension_descriptor)", 0,
               "supplementary_audio_descriptor"),
    F("descriptor_tag_extension", 8),
    If("descriptor_length", Test::Gt, 1),
        F("mix_type", 1), F("editorial_classification", 5), F("reserved", 1),
        F("language_code_present", 1),
        If("language_code_present", Test::Eq, 1), Lang(), End(),
        Dump("private_data_byte", nullptr, kShowIfAny),
    End(),

    TableEnd(),
};

constexpr uint8_t kSupplementaryAudioExtension = 6;

// clang-format on
}  // namespace

const Step* DVBExtensionLayout(uint32_t extension) {
    static const LayoutIndex index(kExtensions);
    return index.Find(extension);
}

const Step* SupplementaryAudioLayout() {
    return DVBExtensionLayout(kSupplementaryAudioExtension);
}
