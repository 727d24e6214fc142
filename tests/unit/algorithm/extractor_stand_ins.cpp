#include "unit/algorithm/extractor_stand_ins.h"
