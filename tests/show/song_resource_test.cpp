// The intro's song: resource 244 through the resource-backed callbacks.
#include "music/music.h"
#include "show/song_resource.h"
#include "show/state.h"
#include "tests/music/xm_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(SongResource, LoadsResource244IntoTheSong) {
    EXPECT_EQ(songResourceId, 244);
    // Static because the lambda below captures nothing and can still name it; the storage also
    // outlives the call that hands out its pointer.
    static std::vector<uint8_t> bytes;
    TinySong t;
    bytes = writeXm(t.module);
    loadSongResource([](int id, uint32_t& size) -> const unsigned char* {
        if (id != songResourceId) return nullptr;
        size = uint32_t(bytes.size());
        return bytes.data();
    });
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->channelCount, 2);
    releaseSong(song);
    // Cleared so that the null check after the second load cannot meet the pointer of the song
    // just released.
    song = nullptr;
    loadSongResource([](int, uint32_t&) -> const unsigned char* { return nullptr; });
    EXPECT_EQ(song, nullptr) << "a missing resource leaves the show silent";
}

} // namespace
