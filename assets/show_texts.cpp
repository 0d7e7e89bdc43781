// The show's own texts: the two title lines, the six typewriter pages, the
// ring and the credits of the ticker bar, and the scroll text.
//
// They are written here in UTF-8 and turned into the font's 8-bit codes at
// compile time, so the boxes stay readable in the source. A line break in
// the source becomes CR (13), the line break of the pages. Symbols and the
// codes they become:
//   ☺ 1  ☻ 2  ♥ 3  • 7  ♫ 14  Σ 228  ≡ 240
//   │ 179  ┤ 180  ┐ 191  └ 192  ┴ 193  ┬ 194  ├ 195  ─ 196  ┼ 197
//   ┘ 217  ┌ 218  █ 219  ▄ 220  ▌ 221  ▐ 222  ▀ 223
// Any other character outside ASCII 32 to 122 does not compile.
#include "assets/texts.h"

#include <cstddef>

namespace {

// Zero-terminated bytes; the converted text is never longer than its UTF-8
// source, so N bytes always hold it and its terminator.
template <std::size_t N>
struct PcText {
    unsigned char bytes[N] = {};
};

consteval unsigned char pcCode(char32_t c) {
    if (c == U'\n') return 13;
    if (c >= 32 && c <= 122) return static_cast<unsigned char>(c);
    switch (c) {
    case U'☺': return 1;
    case U'☻': return 2;
    case U'♥': return 3;
    case U'•': return 7;
    case U'♫': return 14;
    case U'│': return 179;
    case U'┤': return 180;
    case U'┐': return 191;
    case U'└': return 192;
    case U'┴': return 193;
    case U'┬': return 194;
    case U'├': return 195;
    case U'─': return 196;
    case U'┼': return 197;
    case U'┘': return 217;
    case U'┌': return 218;
    case U'█': return 219;
    case U'▄': return 220;
    case U'▌': return 221;
    case U'▐': return 222;
    case U'▀': return 223;
    case U'Σ': return 228;
    case U'≡': return 240;
    }
    throw "character not in the font";
}

template <std::size_t N>
consteval PcText<N> pcText(const char8_t (&utf8)[N]) {
    PcText<N> text;
    std::size_t out = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        char32_t c = utf8[i];
        std::size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3F >> extra;
        for (std::size_t k = 1; k <= extra; ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        text.bytes[out++] = pcCode(c);
    }
    return text;
}

// The titles: 27 characters between two hearts, 26 between two faces.
constexpr auto title0 = pcText(u8"♥ THE ESCAPEMENT IS WOUND ♥");
constexpr auto title1 = pcText(u8"☻ EACH TOOTH ON THE BEAT ☻");

// The pages. Each begins with three line breaks (the first places the pen,
// the next two leave empty lines) and ends with three spaces.
constexpr auto page0 = pcText(u8R"(


┌──≡ ESCAPEMENT ≡─────────────────┐
│                                 │
│ This is escapement, a small     │
│ intro in one program. It opens  │
│ a window, winds its clockwork   │
│ and plays its own song, and the │
│ pictures keep time with it.     │
│                                 │
└──────────────♥ • ♥──────────────┘   )");

constexpr auto page1 = pcText(u8R"(


┌──┤ HOW IT IS BUILT ├────────────┐
│ C++ and fixed-function GL 1.1:  │
│ gears, stars and blocks come    │
│ from sines at start-up, kept in │
│ 13 display lists. The font, the │
│ logo and the song are built in. │
├────────────────┬────────────────┤
│ • no shaders   │  no files read │
└────────────────┴──────≡≡≡───────┘   )");

constexpr auto page2 = pcText(u8R"(


┌──≡ THE PLAYER ≡──────────────────┐
│                                  │
│ An XM module, read from memory,  │
│ played one tick at a time. The   │
│ voices are mixed in 32.32 fixed  │
│ point with volume ramps into a   │
│ two-second ring of 16-bit sound  │
│ that a mixing thread keeps full. │
└───────────♥ 44100 Hz ♥───────────┘   )");

constexpr auto page3 = pcText(u8R"(


┌──☻ THE CLOCKWORK ☻─────────────┐
│                                │
│ Seven gears turn in mesh; the  │
│ big wheel has sixty teeth. A   │
│ ring of letters rides on the   │
│ thirty-tooth wheel and jumps   │
│ on every beat of the song.     │
└─────────────• • •──────────────┘   )");

constexpr auto page4 = pcText(u8R"(


┌──• KEEPING TIME •────────────────┐
│                                  │
│ The pictures follow the sound:   │
│ each mixed block notes where the │
│ song has got to, and the show    │
│ reads the row you hear, not the  │
│ row being mixed. F1 shows the    │
│ frame figures, F3 the wires.     │
└──────────────☻ ≡ ☻───────────────┘   )");

constexpr auto page5 = pcText(u8R"(


   ____  ____  _____  ____    ____    ____
  / __/ / __/ / ___/ / __ \  / __ \  / __/
 / _/  _\ \  / /__  / /_/ / / ____/ / _/
/___/ /___/  \___/ /_/ /_/ /_/     /___/

        __  ___   ____  __  __  _____
       /  \/  /  / __/ /  \/ / /_  _/
      / /\_/ /  / _/  / /\  /   / /
     /_/  /_/  /___/ /_/  \/   /_/   )");

// The ticker bar: the ring around the lower-left gear (24 characters, spread
// over the whole circle), then five credit triples of caption, main line and
// lower line; the first triple is blank, so one period in five shows none.
constexpr auto ring = pcText(u8"TICK • TOCK • WIND UP • ");
constexpr auto blank = pcText(u8"");
constexpr auto credit4 = pcText(u8"CODE");
constexpr auto credit5 = pcText(u8"C++20");
constexpr auto credit6 = pcText(u8"GL 1.1");
constexpr auto credit7 = pcText(u8"SOUND");
constexpr auto credit8 = pcText(u8"XM");
constexpr auto credit9 = pcText(u8"OWN MIX");
constexpr auto credit10 = pcText(u8"PICTURE");
constexpr auto credit11 = pcText(u8"GEARS");
constexpr auto credit12 = pcText(u8"IN CODE");
constexpr auto credit13 = pcText(u8"EVERY");
constexpr auto credit14 = pcText(u8"BEAT");
constexpr auto credit15 = pcText(u8"COUNTS");

// One long line for the sine scroller (834 characters).
constexpr auto scroll = pcText(
    u8"♫♫♫  ESCAPEMENT  ♫♫♫   "
    u8"Welcome to a clockwork that keeps time with its own song. "
    u8"All you see and hear comes out of one program: the font, the logo and the module are built in.  ♥  "
    u8"The song is an XM module played by a small player of its own: a loader, a replay engine run once per "
    u8"tick, and a mixer with 32.32 fixed-point positions and volume ramps, filling a two-second ring of sound "
    u8"from its own thread.  ☻  "
    u8"The gears are built from sines when the window opens; "
    u8"the stars, the blocks and these letters are sent fresh every frame.  ♥  "
    u8"The pictures follow the row you hear, not the row being mixed, so a beat on the screen is a beat in "
    u8"your ears.  ☻  "
    u8"F1 shows the frame figures, F2 a hidden ring of letters, F3 the wires, and Escape stops the clock.  ♫  "
    u8"Thank you for watching the wheels go round ... wind it up again soon!  ♥♥♥      ");

} // namespace

const unsigned char* const titleLines[2] = {title0.bytes, title1.bytes};

const unsigned char* const pageSlots[6] = {page0.bytes, page1.bytes, page2.bytes,
                                           page3.bytes, page4.bytes, page5.bytes};

const unsigned char* const creditTable[16] = {
    ring.bytes,
    blank.bytes,    blank.bytes,    blank.bytes,
    credit4.bytes,  credit5.bytes,  credit6.bytes,
    credit7.bytes,  credit8.bytes,  credit9.bytes,
    credit10.bytes, credit11.bytes, credit12.bytes,
    credit13.bytes, credit14.bytes, credit15.bytes,
};

const unsigned char* const scrollText = scroll.bytes;
