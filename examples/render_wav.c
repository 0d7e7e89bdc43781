/* Renders a module to a 16-bit stereo WAV file with the escapement player,
 * under the intro's rules (the bytes of xmrender --rules intro):
 *   cc render_wav.c $(pkg-config --cflags --libs escapement-player) -o render_wav
 *   ./render_wav song.xm song.wav */
#include <escapement/player.h>
#include <stdio.h>

/* Writes the low byte first whatever the host's order: 44100 becomes 68, 172, 0, 0. */
static void put32(unsigned char* p, unsigned long v) { p[0] = v & 255; p[1] = v >> 8 & 255; p[2] = v >> 16 & 255; p[3] = v >> 24 & 255; }

int main(int argc, char** argv) {
    static short frames[2 * 4096];
    /* The blanks and the zeros after them are filled in below; octal 20 is 16, both the length of
       the format chunk and the bits of a sample. */
    unsigned char header[44] = "RIFF    WAVEfmt \20\0\0\0\1\0\2\0    \0\0\0\0\4\0\20\0data";
    escapement_error error;
    escapement_player* player;
    unsigned long total, done = 0;
    double seconds;
    FILE* out;
    if (argc != 3) return fprintf(stderr, "usage: render_wav MODULE OUTPUT.wav\n"), 2;
    player = escapement_open_file(argv[1], ESCAPEMENT_RULES_INTRO, &error);
    if (!player) return fprintf(stderr, "%s: %s\n", argv[1], error.reason), 1;
    if (!(out = fopen(argv[2], "wb"))) return perror(argv[2]), escapement_free(player), 1;
    seconds = escapement_length(player, 1200); /* to its end, or 20 minutes */
    /* A negative length means no end was found within the limit, so 1200 seconds are rendered;
       adding 0.5 rounds to the nearest frame. */
    total = (unsigned long)((seconds < 0 ? 1200 : seconds) * ESCAPEMENT_RATE + 0.5);
    /* The RIFF size leaves out its own first 8 bytes, hence 36 of the 44; a stereo frame takes 4
       bytes. */
    put32(header + 4, 36 + total * 4);
    put32(header + 24, ESCAPEMENT_RATE);
    put32(header + 28, ESCAPEMENT_RATE * 4UL);
    put32(header + 40, total * 4);
    fwrite(header, 1, 44, out);
    while (done < total) {
        /* The last block is cut short: 10000 frames go out as 4096, 4096 and 1808. */
        long n = total - done < 4096 ? (long)(total - done) : 4096;
        escapement_render(player, frames, n, ESCAPEMENT_INT16, ESCAPEMENT_RATE);
        fwrite(frames, 4, (size_t)n, out); /* little-endian hosts */
        done += (unsigned long)n;
    }
    /* The title belongs to the player, so it is printed before the player is freed. */
    printf("%s: \"%s\", %lu frames\n", argv[2], escapement_title(player), total);
    escapement_free(player);
    return fclose(out) == 0 ? 0 : 1;
}
