/*
 * Builds and fills cmcEeprom images for the model tests. FreshImage sizes the image to wa::kEnd
 * and writes a fixed head. The Add and Set helpers write each record through indChRecord in the
 * order Load, Set, Store, and set the matching counts with wa calls. RandomDocument draws a whole
 * document from the given generator. RandomRawDocument then overwrites record bytes with noise,
 * and PackedRegion returns the image's leading bytes for byte-for-byte comparison.
 */
#include "ModelFixtures.h"

#include <cstring>

#include "clone/model/indWorkArea.h"

namespace modeltest {

void FreshImage(cmcEeprom& image) {
    image.SetSize(wa::kEnd);
    const uint8_t head[] = {0x27, 0x21, 0x01};
    image.WriteBlock(0, head, 3);
    image.WriteBlock(0x0100, reinterpret_cast<const uint8_t*>("VEXA Inc"), 8);
    image.SetByte(0x0108, 3);
    image.SetByte(0x010A, 0x27);
    image.SetByte(0x010B, 0x25);
}

int AddChannel(cmcEeprom& image, int system, const std::string& name, uint32_t rx) {
    // A negative index from wa::AddChannel is passed back unchanged, and no record is written.
    const int index = wa::AddChannel(image, system);
    if (index < 0) return index;
    indChRecord r;
    r.Load(image, kKindChannel1, index, {system, system, index});
    r.SetText(indField::Name, name);
    // System 1 channels get Rpt set to 255; channels of other systems get both FreqR and FreqT set
    // to rx.
    if (system == 1) {
        r.Set(indField::Rpt, 255);
    } else {
        r.Set(indField::FreqR, rx);
        r.Set(indField::FreqT, rx);
    }
    r.Store(image);
    return index;
}

void AddTalkGroups(cmcEeprom& image, int system, int index, int count) {
    // Here the talk-group count byte at kTrunk is written before any group record is loaded.
    // AddRepeaters writes its count only after storing the repeaters.
    image.SetByte(wa::RecordAddress(system, index) + rec::kTrunk, static_cast<uint8_t>(count));
    indChRecord g;
    for (int t = 0; t < count; ++t) {
        g.Load(image, kKindTalkGroup, t, {system, system, index});
        g.Set(indField::GrpTxId, 100 + t);
        g.Set(indField::GrpRxId, 200 + t);
        g.SetText(indField::GrpTag, "TG" + std::to_string(t));
        g.Store(image);
    }
}

void AddRepeaters(cmcEeprom& image, int system, int index, int count) {
    indChRecord r;
    for (int n = 0; n < count; ++n) {
        r.Load(image, kKindRepeater, n, {system, system, index});
        // Repeater n is spaced 12500 above repeater n-1; for n = 2 this gives 470025000 receive
        // and 475025000 transmit.
        r.Set(indField::RptFreqR, 470000000u + 12500u * n);
        r.Set(indField::RptFreqT, 475000000u + 12500u * n);
        r.Store(image);
    }
    image.SetByte(wa::RecordAddress(system, index) + rec::kRepeaterCount,
                  static_cast<uint8_t>(count));
}

void SetBlackBit(cmcEeprom& image, int index, int bit) {
    indChRecord b;
    // The black-list record is addressed with system 0 in its context, whatever system the channel
    // at index belongs to.
    b.Load(image, kKindBlackList, bit, {0, 0, index});
    b.Set(indField::BlackBit, 1);
    b.Store(image);
}

void AddEntries(cmcEeprom& image, int encoders, int decoders, int stations) {
    indChRecord e;
    for (int i = 0; i < encoders; ++i) {
        e.Load(image, kKindEncoder, i, {});
        e.SetText(indField::EncName, "E" + std::to_string(i));
        e.SetText(indField::EncCode, "123");
        e.Store(image);
    }
    for (int i = 0; i < decoders; ++i) {
        e.Load(image, kKindDecoder, i, {});
        e.SetText(indField::DecName, "D" + std::to_string(i));
        e.SetText(indField::DecCodeP, "456");
        e.Set(indField::DecIdle, 500);
        e.Store(image);
    }
    for (int i = 0; i < stations; ++i) {
        e.Load(image, kKindStation, i, {});
        e.Set(indField::StaId, 1 + i);
        e.SetText(indField::StaName, "S" + std::to_string(i));
        e.Store(image);
    }
    // The list counts are written after the entries are stored, one count per table.
    wa::SetListCount(image, wa::kListEncoders, encoders);
    wa::SetListCount(image, wa::kListDecoders, decoders);
    wa::SetListCount(image, wa::kListStations, stations);
}

namespace {

// Returns a uniform draw with both bounds included.
uint32_t Draw(std::mt19937& random, uint32_t min, uint32_t max) {
    return std::uniform_int_distribution<uint32_t>(min, max)(random);
}

// Gives every field of the loaded record a random value in its range.
void RandomFields(indChRecord& r, std::mt19937& random) {
    for (int i = 0; i < kFieldCount; ++i) {
        const indField f = static_cast<indField>(i);
        if (!r.Has(f)) continue;
        const indFieldLayout& l = FieldLayout(f);
        // Text fields get 0 to 8 characters and CodeLen fields 0 to 10, each from printable 0x21
        // to 0x7E. Every other field gets a value inside its layout's min and max.
        if (l.form == indFieldLayout::Text || l.form == indFieldLayout::CodeLen) {
            std::string s;
            const int n =
                static_cast<int>(Draw(random, 0, l.form == indFieldLayout::Text ? 8 : 10));
            for (int k = 0; k < n; ++k) s += static_cast<char>(Draw(random, 0x21, 0x7E));
            r.SetText(f, s);
        } else {
            r.Set(f, Draw(random, l.min, l.max));
        }
    }
}

}  // namespace

void RandomDocument(cmcEeprom& image, std::mt19937& random) {
    FreshImage(image);
    const int channels = static_cast<int>(Draw(random, 1, 60));
    int trunk = 0, blocks = 0;
    bool smar = false;
    for (int k = 0; k < channels; ++k) {
        int system = static_cast<int>(Draw(random, 0, 3));
        // Once 16 channels of system 0 or 1 exist, any further draw of 0 or 1 becomes 2.
        if ((system == 0 || system == 1) && trunk >= 16) system = 2;
        // At most sixteen blocks: SmarTrunk runs are kept few.
        if (k > 0 && (system == 3) != smar && blocks >= 15) system = smar ? 3 : 2;
        // A block is a run of channels that are all SmarTrunk or all not. After 15 blocks, a draw
        // that would switch runs is forced to continue the current run: 3 inside a SmarTrunk run,
        // 2 otherwise.
        if (k == 0 || (system == 3) != smar) ++blocks;
        smar = system == 3;
        const int index = wa::AddChannel(image, system);
        indChRecord r;
        r.Load(image, kKindChannel1, index, {system, system, index});
        RandomFields(r, random);
        r.Store(image);
        if (system == 0 || system == 1) {
            ++trunk;
            const int groups = static_cast<int>(Draw(random, 0, 40));
            image.SetByte(wa::RecordAddress(system, index) + rec::kTrunk, uint8_t(groups));
            indChRecord g;
            for (int t = 0; t < groups; ++t) {
                g.Load(image, kKindTalkGroup, t, {system, system, index});
                RandomFields(g, random);
                // GrpTxId is then redrawn between 1 and 65519, overriding the value from
                // RandomFields.
                g.Set(indField::GrpTxId, Draw(random, 1, 65519));
                g.Store(image);
            }
        }
        if (system == 1) {
            const int repeaters = static_cast<int>(Draw(random, 0, 20));
            indChRecord rr;
            for (int n = 0; n < repeaters; ++n) {
                rr.Load(image, kKindRepeater, n, {1, 1, index});
                RandomFields(rr, random);
                // RptFreqR is redrawn between 1 and kMaxFrequency, so a drawn repeater never has
                // receive frequency 0.
                rr.Set(indField::RptFreqR, Draw(random, 1, rec::kMaxFrequency));
                rr.Store(image);
            }
            image.SetByte(wa::RecordAddress(1, index) + rec::kRepeaterCount, uint8_t(repeaters));
        }
        // A fair coin decides whether a system 0 channel gets five black-list bits. Each bit is
        // drawn from 0 to 126, so repeats are possible.
        if (system == 0 && Draw(random, 0, 1)) {
            for (int b = 0; b < 5; ++b)
                SetBlackBit(image, index, static_cast<int>(Draw(random, 0, 126)));
        }
    }
    const int counts[3] = {static_cast<int>(Draw(random, 0, 10)),
                           static_cast<int>(Draw(random, 0, 10)),
                           static_cast<int>(Draw(random, 0, 10))};
    const int kinds[3] = {kKindEncoder, kKindDecoder, kKindStation};
    const int lists[3] = {wa::kListEncoders, wa::kListDecoders, wa::kListStations};
    for (int t = 0; t < 3; ++t) {
        indChRecord e;
        for (int i = 0; i < counts[t]; ++i) {
            e.Load(image, kinds[t], i, {});
            RandomFields(e, random);
            e.Store(image);
        }
        wa::SetListCount(image, lists[t], counts[t]);
    }
    // Each seed slot has a one-in-four chance of a value from 0 to kMaxFrequency; the other slots
    // keep what FreshImage left.
    for (int i = 0; i < wa::kSeedCount; ++i) {
        if (Draw(random, 0, 3) == 0)
            wa::Put32(image, wa::kSeeds + 4 * i, Draw(random, 0, rec::kMaxFrequency));
    }
}

void RandomRawDocument(cmcEeprom& image, std::mt19937& random) {
    RandomDocument(image, random);
    // Each list entry's code is mapped to its system, which locates the entry's record in the
    // image.
    const int length = wa::ListLength(image);
    for (int p = 0; p < length; ++p) {
        const wa::ListEntry e = wa::Entry(image, p);
        const int system = wa::SystemOfCode(e.code);
        uint8_t* r = image.Data() + wa::RecordAddress(system, e.index);
        // The talk-group and repeater counts are saved here and restored after the random fills,
        // so the counts survive even where a filled range covers their bytes.
        const uint8_t groups = r[rec::kTrunk];
        const uint8_t repeaters = r[rec::kRepeaterCount];
        for (int32_t k = 4; k < 56; ++k) r[k] = static_cast<uint8_t>(Draw(random, 0, 255));
        for (int32_t k = rec::kRepeaterHead; k < rec::kTrunk; ++k)
            r[k] = static_cast<uint8_t>(Draw(random, 0, 255));
        r[rec::kRepeaterCount] = repeaters;
        for (int32_t k = rec::kTrunk + 1; k < rec::kTalkGroups; ++k)
            r[k] = static_cast<uint8_t>(Draw(random, 0, 255));
        r[rec::kTrunk] = groups;
    }
    // Every byte from kEncoders up to kEnd is replaced with a random value.
    for (int32_t a = wa::kEncoders; a < wa::kEnd; ++a)
        image.SetByte(a, static_cast<uint8_t>(Draw(random, 0, 255)));
}

std::string PackedRegion(const cmcEeprom& image) {
    // The end is the 16-bit value at 0x0422 plus 0x200; bytes 0 to end-1 are copied into the
    // string.
    const int32_t end = wa::Get16(image, 0x0422) + 0x200;
    return std::string(reinterpret_cast<const char*>(image.Data()), end);
}

}  // namespace modeltest
