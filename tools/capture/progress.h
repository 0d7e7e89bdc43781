// The capture's progress bar is the tools' one (tools/common/progress.h).
#pragma once
#include "tools/common/progress.h"
