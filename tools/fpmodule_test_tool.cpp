#include <cstdio>

int main() {
    std::fputs("fpmodule-test-tool: not built yet\n", stderr);
    return 1;
}
