// Checks every attached fingerprint module at once and prints OK or FAIL.
#include "tools/common/TestFPModule.h"

int main() {
    trftools::runCheckTool();
}
