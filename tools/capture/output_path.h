// The capture's outputs are written through the tools' one output-file
// module: outputPath() and OutputPath are there.
#pragma once
#include "tools/common/output_file.h"
