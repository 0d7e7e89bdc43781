#include "show/pages.h"
#include "shell/clock.h"
#include "show/state.h"

int32_t pageLength = 0, pageLineCount = 0, pageLongestLine = 0, pageColumn = 0, pageLine = -1, typedCount = 0;
float pageStartTime = 0, pagePenX = 0, pagePenY = 0;

void startPage() {
    pageLength = 0;
    while (pageText && pageText[pageLength]) ++pageLength;
    typedCount = 0;
    pageStartTime = showTime;
    pageLineCount = 0;
    pageLongestLine = 0;
    pageColumn = 0;
    for (int32_t i = 0; i < pageLength; ++i) {
        if (pageText[i] == 13) {
            if (pageColumn > pageLongestLine) pageLongestLine = pageColumn;
            ++pageLineCount;
            pageColumn = 0;
        } else {
            ++pageColumn;
        }
    }
    if (pageColumn > pageLongestLine) pageLongestLine = pageColumn;
    globalBrightness = 1;
}

void drawPage() {}
