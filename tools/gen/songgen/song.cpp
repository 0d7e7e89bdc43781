/*
 * Builds the embedded song: the score's orders and patterns and the generated instruments are
 * gathered in one XmModule with its playback settings, and writeXm turns that into the bytes
 * returned.
 */
#include "tools/gen/songgen/song.h"

#include "tools/gen/songgen/instruments.h"
#include "tools/gen/songgen/score.h"
#include "tools/gen/songgen/xm_module.h"

namespace songgen {

std::vector<uint8_t> buildSong() {
    Score score = buildScore();
    XmModule m;
    m.name = "escapement";
    m.tracker = "escapement songgen";
    m.restartPosition = kRestartPosition;
    m.channels = kChannels;
    m.flags = 1;  // linear frequency table
    m.speed = 3;
    m.bpm = 125;
    m.orders = score.orders;
    m.patterns = score.patterns;
    m.instruments = buildInstruments();
    return writeXm(m);
}

}  // namespace songgen
