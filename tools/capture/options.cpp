#include "tools/capture/options.h"
#include "platform/platform.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/key_option.h"

#include <cstdlib>
#include <cstring>

const char* const captureUsage =
    "usage: escapement-capture --times T1,T2,... --out DIR [options]\n"
    "       escapement-capture --video FILE.mp4|FILE.mkv [--from S] [--to S] [options]\n"
    "Runs the real show on a simulated clock, with the song through a virtual sound\n"
    "device that follows that clock, and writes chosen frames as PNG files, a video\n"
    "of a span, or both. The same arguments give the same frames and sound, byte\n"
    "for byte. It needs an X server ('xvfb-run -a' gives it one).\n"
    "Times are show seconds, from start-up: frame n is drawn at n / fps seconds and\n"
    "a time is taken at the nearest frame (at least frame 1). Numbers are plain\n"
    "decimals. Folders named in the options are made when missing.\n"
    "The video and the WAV file are written beside their target under a temporary\n"
    "name of their own (.FILE.XXXXXX), removed on failure or stop, and take the\n"
    "target's name when complete; a symbolic link is followed (the file it names\n"
    "is replaced, the link stays), a device or pipe is written directly.\n"
    "options:\n"
    "  --times T1,T2,...   write the frames at these times as DIR/frame-T.png\n"
    "  --out DIR           the folder for those frames\n"
    "  --sheet FILE.png    also a contact sheet of those frames at half size, each\n"
    "                      labelled with its time and the song position heard\n"
    "  --video FILE        encode the frames from --from to --to with their sound by\n"
    "                      Debian's ffmpeg: .mp4 is H.264 (yuv420p) with AAC audio,\n"
    "                      .mkv is lossless FFV1 with 16-bit PCM\n"
    "  --from S            the video's first frame (default 0, the start)\n"
    "  --to S              the video's end (default: the end of the song's order\n"
    "                      position 27, where the page cycle starts over, so the\n"
    "                      whole show once, about 104 s)\n"
    "  --fade S            fade the video's last S seconds, picture and sound, to\n"
    "                      black and silence (default 2 for the default span, 0\n"
    "                      with --to; 0 for none)\n"
    "  --notice            put a 3-second card before the show in the video: \"contains\n"
    "                      flashing lights\"\n"
    "  --no-notice         no card (the default)\n"
    "  --workers N         draw the video in N processes side by side, each a span\n"
    "                      of frames, joined into one file: the same frames as one\n"
    "                      process draws (default 1; with --video alone)\n"
    "  --wav FILE.wav      the sound as the device played it, from the song's start\n"
    "                      to the last frame drawn (16-bit stereo, at --rate)\n"
    "  --size WxH          the drawing size in pixels (default 800x500; even for .mp4)\n"
    "  --fps N             frames per second of the simulated clock (default 60)\n"
    "  --rate N            the sound's frames per second, 8000 to 192000 (default\n"
    "                      44100, the show's own): at another rate the song is\n"
    "                      rendered at it and placed by the show's clock; the show\n"
    "                      itself still plays and follows the song at 44100\n"
    "  --keys KEY@T,...    press keys as the main loop would, after the frame before\n"
    "                      time T; KEY is F1, F2, F3 or RETURN\n"
    "  --off LAYER,...     hold layers off before every frame: backdrop, clockwork,\n"
    "                      emblem, letterbox, noise, scanlines, ticker, pages\n"
    "  --frame-times FILE  one line per frame: frame, seconds, order, row,\n"
    "                      milliseconds to draw and present it, allocations meanwhile\n"
    "  --quiet             no progress bar (it is shown only on a terminal anyway)\n"
    "  --help              this text\n"
    "  --version           the version\n"
    "exit status: 0 done, 1 a file could not be written or the encode failed,\n"
    "2 bad usage\n";

const char* const layerNames[] = {"backdrop", "clockwork", "emblem", "letterbox", "noise",
                                  "scanlines", "ticker",    "pages",  nullptr};

namespace {

bool parseWhole(const std::string& text, int& value) {
    if (text.empty() || text.size() > 6) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}

bool knownLayer(const std::string& name) {
    for (const char* const* l = layerNames; *l; ++l)
        if (name == *l) return true;
    return false;
}

} // namespace

bool parseCaptureOptions(int argc, char** argv, CaptureOptions& o, std::string& error) {
    static const char* const withValue[] = {"--times", "--out",  "--sheet", "--wav",  "--video",       "--from",
                                            "--to",    "--size", "--fps",   "--keys", "--frame-times", "--off",
                                            "--fade",  "--workers", "--segment", "--rate",
                                            "--report-to"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--version") {
            o.version = true;
            return true;
        }
        if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
            continue;
        }
        if (arg == "--notice" || arg == "--no-notice") {
            o.notice = arg == "--notice";
            continue;
        }
        bool known = false;
        for (const char* name : withValue) known = known || arg == name;
        if (!known) {
            error = (arg.size() > 1 && arg[0] == '-' ? "unknown option " : "unexpected argument ") + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " wants a value";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--out") o.out = value;
        else if (arg == "--sheet") o.sheet = value;
        else if (arg == "--wav") o.wav = value;
        else if (arg == "--video") o.video = value;
        else if (arg == "--frame-times") o.frameTimes = value;
        else if (arg == "--times") {
            o.times = splitList(value);
            o.seconds.clear();
            for (const std::string& t : o.times) {
                double s = 0;
                if (!parseDecimal(t, s) || s <= 0) {
                    error = "--times wants positive seconds, separated by commas: not '" + t + "'";
                    return false;
                }
                o.seconds.push_back(s);
            }
        } else if (arg == "--from" || arg == "--to") {
            double s = 0;
            if (!parseDecimal(value, s)) {
                error = arg + " wants seconds: not '" + value + "'";
                return false;
            }
            (arg == "--from" ? o.from : o.to) = s;
            if (arg == "--to") o.toGiven = true;
        } else if (arg == "--fade") {
            if (!parseDecimal(value, o.fade)) {
                error = "--fade wants seconds: not '" + value + "'";
                return false;
            }
        } else if (arg == "--workers") {
            if (!parseWhole(value, o.workers) || o.workers < 1 || o.workers > 256) {
                error = "--workers wants a whole number from 1 to 256: not '" + value + "'";
                return false;
            }
        } else if (arg == "--segment") {
            const std::vector<std::string> parts = splitList(value);
            double from = 0, to = 0;
            if (parts.size() != 3 || !parseDecimal(parts[0], from) || !parseDecimal(parts[1], to) ||
                (parts[2] != "mp4" && parts[2] != "mkv")) {
                error = "--segment wants FIRST,LAST,mp4|mkv: not '" + value + "'";
                return false;
            }
            o.segment = true;
            o.segmentFirst = int64_t(from);
            o.segmentLast = int64_t(to);
            o.segmentOfMp4 = parts[2] == "mp4";
        } else if (arg == "--report-to") {
            if (!parseWhole(value, o.reportFd)) {
                error = "--report-to wants a descriptor: not '" + value + "'";
                return false;
            }
        } else if (arg == "--size") {
            const size_t x = value.find('x');
            if (x == std::string::npos || !parseWhole(value.substr(0, x), o.width) ||
                !parseWhole(value.substr(x + 1), o.height) || o.width < 2 || o.height < 2 || o.width > 8192 ||
                o.height > 8192) {
                error = "--size wants WIDTHxHEIGHT, each from 2 to 8192: not '" + value + "'";
                return false;
            }
        } else if (arg == "--fps") {
            if (!parseWhole(value, o.fps) || o.fps < 1 || o.fps > 1000) {
                error = "--fps wants a whole number of frames per second from 1 to 1000: not '" + value + "'";
                return false;
            }
        } else if (arg == "--rate") {
            if (!parseWhole(value, o.rate) || o.rate < minRate || o.rate > maxRate) {
                error = "--rate wants a whole number of frames per second from " + std::to_string(minRate) + " to " +
                        std::to_string(maxRate) + ": not '" + value + "'";
                return false;
            }
        } else if (arg == "--keys") {
            for (const std::string& k : splitList(value)) {
                CaptureOptions::Key key{};
                if (!parseKeyPress(k, key.code, key.seconds)) {
                    error = "--keys wants KEY@SECONDS, KEY one of F1, F2, F3, RETURN: not '" + k + "'";
                    return false;
                }
                o.keys.push_back(key);
            }
        } else if (arg == "--off") {
            for (const std::string& name : splitList(value)) {
                if (!knownLayer(name)) {
                    error = "--off knows backdrop, clockwork, emblem, letterbox, noise, scanlines, ticker, pages: not '" +
                            name + "'";
                    return false;
                }
                o.off.push_back(name);
            }
        }
    }

    const VideoKind kind = o.video.empty() ? VideoKind::None : videoKindOf(o.video);
    if (o.times.empty() && o.video.empty()) error = "nothing to capture: give --times (with --out) or --video";
    else if (!o.times.empty() && o.out.empty()) error = "--times wants --out DIR for its frames";
    else if (o.times.empty() && (!o.out.empty() || !o.sheet.empty())) error = "--out and --sheet go with --times";
    else if (!o.video.empty() && kind == VideoKind::None && !o.segment) error = "--video wants a file ending in .mp4 or .mkv: not '" + o.video + "'";
    else if (o.video.empty() && (o.from != 0 || o.toGiven)) error = "--from and --to go with --video";
    else if (o.video.empty() && (o.fade >= 0 || o.notice)) error = "--fade and --notice go with --video";
    else if ((o.workers > 1 || o.segment) && (o.video.empty() || !o.times.empty() || !o.wav.empty() || !o.frameTimes.empty()))
        error = "--workers goes with --video alone, not with --times, --wav or --frame-times";
    else if (o.reportFd >= 0 && !o.segment) error = "--report-to goes with --segment";
    else if (o.toGiven && o.to <= o.from) error = "--to must be later than --from";
    else if (kind == VideoKind::Mp4 && (o.width % 2 || o.height % 2))
        error = "an .mp4 video (yuv420p) wants an even width and height";
    else return true;
    return false;
}
