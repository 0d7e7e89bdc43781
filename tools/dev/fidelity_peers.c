/* Renders a module with one of the two other players through its
 * library's public C interface, as a black box, for tools/dev/fidelity.py:
 * 16-bit stereo at 44,100 Hz with linear interpolation and full stereo,
 * from the start to the song's end (no repeat) or SECONDS at most, and the
 * player's own position after every 20-ms block of 882 frames.
 *
 * usage: fidelity_peers openmpt|xmp MODULE SECONDS OUT.raw POSITIONS [SOLO]
 *   OUT.raw    the frames as interleaved little-endian 16-bit values
 *   POSITIONS  one line a block: its start in seconds, order, row at its end
 *   SOLO       a channel from 1: every other channel muted (0: none)
 * It prints the module's channel count; exit status 1 when the player
 * refuses the file, 2 on bad usage. */
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>
#include <xmp.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RATE = 44100, BLOCK = 882 };

static char* readAll(const char* path, long* size) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    *size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* data = malloc(*size > 0 ? (size_t)*size : 1);
    if (data && fread(data, 1, (size_t)*size, f) != (size_t)*size) {
        free(data);
        data = NULL;
    }
    fclose(f);
    return data;
}

static int16_t toPcm(float x) {
    const float v = roundf(x * 32768.0f);
    return (int16_t)(v > 32767.0f ? 32767.0f : v < -32768.0f ? -32768.0f : v);
}

static int renderOpenmpt(const char* data, long size, long frames, int solo, FILE* out, FILE* positions) {
    openmpt_module_ext* ext = openmpt_module_ext_create_from_memory(data, (size_t)size, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    if (!ext) return 1;
    openmpt_module* m = openmpt_module_ext_get_module(ext);
    const int channels = openmpt_module_get_num_channels(m);
    printf("%d\n", channels);
    openmpt_module_set_repeat_count(m, 0);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    openmpt_module_set_render_param(m, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
    if (solo > 0) {
        openmpt_module_ext_interface_interactive interactive;
        if (!openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive, sizeof interactive)) return 1;
        for (int c = 0; c < channels; c++) interactive.set_channel_mute_status(ext, c, c != solo - 1);
    }
    float buffer[2 * BLOCK];
    int16_t pcm[2 * BLOCK];
    for (long done = 0; done < frames;) {
        const long want = frames - done < BLOCK ? frames - done : BLOCK;
        const size_t got = openmpt_module_read_interleaved_float_stereo(m, RATE, (size_t)want, buffer);
        if (got == 0) break;
        for (size_t i = 0; i < 2 * got; i++) pcm[i] = toPcm(buffer[i]);
        fwrite(pcm, sizeof pcm[0], 2 * got, out);
        fprintf(positions, "%.3f %d %d\n", (double)done / RATE, openmpt_module_get_current_order(m), openmpt_module_get_current_row(m));
        done += (long)got;
    }
    openmpt_module_ext_destroy(ext);
    return 0;
}

static int renderXmp(char* data, long size, long frames, int solo, FILE* out, FILE* positions) {
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, data, size) != 0) return 1;
    struct xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    const int channels = info.mod->chn;
    printf("%d\n", channels);
    if (xmp_start_player(ctx, RATE, 0) != 0) return 1;
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
    if (solo > 0)
        for (int c = 0; c < channels; c++) xmp_channel_mute(ctx, c, c != solo - 1);
    int16_t pcm[2 * BLOCK];
    for (long done = 0; done < frames; done += BLOCK) {
        const long want = frames - done < BLOCK ? frames - done : BLOCK;
        if (xmp_play_buffer(ctx, pcm, (int)(want * 4), 1) != 0) break;
        fwrite(pcm, sizeof pcm[0], (size_t)(2 * want), out);
        struct xmp_frame_info frame;
        xmp_get_frame_info(ctx, &frame);
        fprintf(positions, "%.3f %d %d\n", (double)done / RATE, frame.pos, frame.row);
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 6 || (strcmp(argv[1], "openmpt") && strcmp(argv[1], "xmp"))) {
        fprintf(stderr, "usage: fidelity_peers openmpt|xmp MODULE SECONDS OUT.raw POSITIONS [SOLO]\n");
        return 2;
    }
    long size = 0;
    char* data = readAll(argv[2], &size);
    if (!data) return 1;
    const long frames = (long)(atof(argv[3]) * RATE);
    const int solo = argc > 6 ? atoi(argv[6]) : 0;
    FILE* out = fopen(argv[4], "wb");
    FILE* positions = fopen(argv[5], "w");
    if (!out || !positions) return 1;
    const int status = argv[1][0] == 'o' ? renderOpenmpt(data, size, frames, solo, out, positions)
                                         : renderXmp(data, size, frames, solo, out, positions);
    fclose(out);
    fclose(positions);
    free(data);
    return status;
}
