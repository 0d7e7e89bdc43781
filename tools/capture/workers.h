// A video drawn by several capture workers at once. Each worker is this
// program again with the same options, told its span of frames: it runs the
// show from the start on the simulated clock, with the frames before its
// span computed but not drawn (nothing reaches the pixels; every piece of
// the show's state moves on as in a drawn frame), and encodes its span into
// a segment file beside the target. The segments are then joined into the
// one video without re-encoding the pictures: an .mkv's frames are the very
// frames of a single run, an .mp4's sound is encoded once over the join.
#pragma once
#include <cstdint>
#include <string>

// Frames first..last of the video (show frame numbers) in `workers` spans,
// after `lead` frames that the first worker writes before the show (the
// notice card), at `fps` with the sound at `sampleRate`; false with `error` set when a worker or the join
// failed (the segments are removed either way).
bool runWorkers(int argc, char** argv, const std::string& target, int workers, int64_t first, int64_t last,
                int64_t lead, int fps, int sampleRate, std::string& error);
