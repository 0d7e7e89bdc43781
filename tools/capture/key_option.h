// The parts of the capture's command line that the native and the web
// capture both read: comma-separated lists, plain decimals (the tools' one
// reader, parseDecimal) and the key presses of --keys.
#pragma once
#include "tools/common/decimal.h"

#include <string>
#include <vector>

// The items of a comma-separated list, empty ones included ("" is one empty
// item).
std::vector<std::string> splitList(const std::string& text);

// KEY@T (KEY one of F1, F2, F3, RETURN; T show seconds above 0): the key's
// platform code and its time. False for anything else.
bool parseKeyPress(const std::string& text, int& code, double& seconds);
