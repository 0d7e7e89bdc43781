// An IT of the test builder, loaded by the given rules and reset, to be
// stepped tick by tick and looked into.
#pragma once

#include "it_builder.h"

#include "music/loader.h"
#include "music/module_file.h"
#include "music/render.h"
#include "music/replay/replay.h"

#include <cstdint>
#include <vector>

struct PlayedIt {
    std::vector<uint8_t> bytes;
    LoadError error{};
    Song* song;
    explicit PlayedIt(const ItModule& m, RuleSet rules = RuleSet::tracker)
        : bytes(writeIt(m)), song(songLoad(memorySource(bytes.data(), uint32_t(bytes.size())), nullptr, nullptr, rules, &error)) {
        if (song) songReset(song);
    }
    ~PlayedIt() { releaseSong(song); }
    PlayedIt(const PlayedIt&) = delete;
    PlayedIt& operator=(const PlayedIt&) = delete;
    void ticks(int n) {
        for (int i = 0; i < n; i++) songUpdate(song);
    }
    const Channel& channel(int c = 0) const { return song->channels[c]; }
    const Voice& voice(int c = 0) const { return *song->channels[c].voice; }
    // The frequency in Hz that the channel's voice steps through its sample at.
    double frequency(int c) const { return (voice(c).stepWhole + voice(c).stepFraction / 4294967296.0) * song->rate; }
};
