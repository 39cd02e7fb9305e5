#pragma once
// Working areas for the model tests: an image of the model's size, channels of any system with
// their tables, and generated documents for the round-trip properties.
#include <cstdint>
#include <random>
#include <string>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"

namespace modeltest {

// An image of the model's size with the radio's fixed head, as an initial file has it.
void FreshImage(cmcEeprom& image);

// Adds a channel of a system with a name and a receive frequency; the record index.
int AddChannel(cmcEeprom& image, int system, const std::string& name, uint32_t rx);
// Adds talk groups, repeaters or black-list bits to a channel's record.
void AddTalkGroups(cmcEeprom& image, int system, int index, int count);
void AddRepeaters(cmcEeprom& image, int system, int index, int count);
void SetBlackBit(cmcEeprom& image, int index, int bit);
// Fills the encoder, decoder and station tables with count entries each.
void AddEntries(cmcEeprom& image, int encoders, int decoders, int stations);

// A document drawn from the generator: channels of all four systems in random order with
// random field values, talk groups, repeaters, black lists, encoders, decoders, stations and
// seeds, kept within what fits the radio's memory.
void RandomDocument(cmcEeprom& image, std::mt19937& random);
// The same with every record byte that pack copies raw filled with random bytes.
void RandomRawDocument(cmcEeprom& image, std::mt19937& random);

// The radio's region of the image up to the end of the used memory, as bytes.
std::string PackedRegion(const cmcEeprom& image);

}  // namespace modeltest
