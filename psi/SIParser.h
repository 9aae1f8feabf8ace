#pragma once
// The frame of the DVB service information parsers: each reads its section through the bit
// reader FBitStream, set over the whole section (table_id to the last byte), and decodes its
// descriptor loops with TDVBdescriptors. Lengths in the section are followed as transmitted,
// but a descriptor loop is only ever handed the bytes that lie inside the section; when one
// runs past the end, the tree says so under the table node.
#include <cstdint>

#include "core/BitStream4.h"
#include "psi/SIFields.h"
#include "psi/SectionParser.h"

class TSIParser : public TSectionParser {
  protected:
    virtual void DecodeFields(TBitStream4& BitStream) = 0;
    virtual void DrawFields(SIFieldWriter& Writer, FieldTree::Node TableNode) = 0;

    // Decodes the descriptor loop of `length` bytes at the reader's byte position into `list`
    // when the length is not 0, and moves the reader past the loop.
    void ReadDescriptorLoop(uint32_t length, TDVBdescriptors& list);

    TBitStream4 FBitStream;

  private:
    void DecodeSection(SectionBytes Section) final;
    void DrawSection(FieldTree& TreeView, FieldTree::Node TableNode) final;

    // Bytes the first loop that ran past the section's end claimed beyond it.
    int32_t FLoopOverrun = 0;
};
