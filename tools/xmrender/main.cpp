// xmrender: renders an XM, MOD, S3M or IT module to a stereo WAV file through the
// player's C interface (escapement/player.h), whose frames are those the
// intro plays; or prints the module's facts and length without rendering.
//   options.*       the command line, read against one table that --help prints
//   outputs.*       the checks before anything is written
//   player_setup.*  the module opened as the options say
//   render.*        the mix, its positions, events and cues
//   events.*        the row and note starts as heard, and the cues
//   stems.*         one WAV per channel
//   info.*          --info, as text or JSON
//   batch.*         many inputs in one run, on several threads
// Files are written through the tools' one output-file module
// (tools/common/output_file.h).
#include "tools/xmrender/batch.h"
#include "tools/xmrender/info.h"
#include "tools/xmrender/options.h"
#include "tools/xmrender/render.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
#if defined(__EMSCRIPTEN__)
    // WebAssembly's runtime starts with a mask of every permission bit: new files get the usual one.
    ::umask(022);
#endif
    Options options;
    if (const int status = parseOptions(argc, argv, options); status >= 0) return status;
    if (options.batch) return runBatch(options);
    return options.info ? printInfoOf(options) : renderToFiles(options);
}
