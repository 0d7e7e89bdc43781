// Every byte of a state record changed, as no run could leave it: what a
// reset must then undo in full.
#pragma once
#include <cstring>
#include <type_traits>

template <class Record> void scribble(Record& record) {
    static_assert(std::is_trivially_copyable_v<Record>);
    std::memset(static_cast<void*>(&record), 0xA5, sizeof record);
}
