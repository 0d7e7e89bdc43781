// A video drawn by several capture workers at once. Each worker is this
// program again with the same options, told its span of frames: it runs the
// show from the start on the simulated clock, with the frames before its
// span computed but not drawn (nothing reaches the pixels; every piece of
// the show's state moves on as in a drawn frame), and encodes its span into
// a segment file in a scratch folder beside the target. The segments are
// then joined into the one video without re-encoding the pictures: an
// .mkv's frames are the very frames of a single run, an .mp4's sound is
// encoded once over the join.
//
// The workers report their frames on pipes of their own; the parent draws
// the one progress bar. A stop signal (stop_signals.h) is passed on to the
// workers, which remove their files; whatever is left in the scratch folder
// is removed with it, on every way out.
#pragma once
#include <cstdint>
#include <string>

struct WorkersJob {
    std::string target; // the video file
    int workers = 1;
    int64_t first = 0, last = 0; // the video's frames, as show frame numbers
    int64_t lead = 0;            // frames the first worker writes before the show (the notice card)
    int fps = 60;
    int sampleRate = 44100;
    bool quiet = false; // no progress bar
};

// Runs the workers on `argc`/`argv` (this program's own command line) and
// joins their segments; false with `error` set when a worker or the join
// failed. On a stop signal the program ends by it, once all is removed.
bool runWorkers(int argc, char** argv, const WorkersJob& job, std::string& error);
