#include "tools/capture/key_option.h"
#include "platform/platform.h"

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= lets a trailing comma yield a last empty item: for "a," start reaches 2, the size,
    // and "" is added.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

bool parseKeyPress(const std::string& text, int& code, double& seconds) {
    const size_t at = text.find('@');
    if (at == std::string::npos) return false;
    const std::string name = text.substr(0, at);
    if (name == "F1") code = platform::KEY_F1;
    else if (name == "F2") code = platform::KEY_F2;
    else if (name == "F3") code = platform::KEY_F3;
    else if (name == "RETURN") code = platform::KEY_RETURN;
    else return false;
    // The code is already stored here, even when the time is then refused.
    return parseDecimal(text.substr(at + 1), seconds) && seconds > 0;
}
